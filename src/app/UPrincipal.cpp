/*
 * Builds the main window from fixed design coordinates and carries a typed number through search,
 * display and printing. The first show posts an event whose handler checks the data file and gives
 * its path to t1, the table that later searches read. A search writes its results into nine
 * read-only boxes and enables the print button only when a record is found; entering the number
 * box again clears them and disables it. Printing reads the texts back from those same boxes.
 * Button, number box, key and startup handlers run through runHandler, so what they throw reaches
 * runGuarded, and the ways of leaving meet in requestQuit.
 */
#include "app/UPrincipal.h"

#include "app/centring.h"
#include "app/errorguard.h"
#include "app/glyphs.h"
#include "app/numberedit.h"
#include "app/recordsearch.h"
#include "common/failure.h"
#include "common/messagebox.h"
#include "report/showreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>

namespace tervano::app {

// registerEventType gives the requested number only if it is still free and otherwise picks
// another, so event() must compare with this constant and never with QEvent::User + 1 itself.
const QEvent::Type TfrmPrincipal::VerificaArquivoEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1));

namespace {

// "MS Sans Serif" 8 pt, or the closest sans-serif face this system has.
QFont windowFont(bool bold = false)
{
    // Starting from the application's font keeps the attributes not set here. The families are
    // tried in order, and the style hint matters only when none of them is installed.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// The window font's text height on this screen over its height at 96 dots per inch:
// with the original face that is the measured height over 13.
double measuredLayoutScale(const QFont& font)
{
    // The image is never drawn on; it only serves as a paint device with a known resolution. 96
    // dots per inch over 0.0254 m per inch is 3779.5, hence 3780 dots per metre.
    QImage at96Dpi(1, 1, QImage::Format_ARGB32);
    at96Dpi.setDotsPerMeterX(3780);
    at96Dpi.setDotsPerMeterY(3780);
    return layoutScale(QFontMetricsF(font).height(), QFontMetricsF(font, &at96Dpi).height());
}

// Disabled controls keep their normal look: the disabled colours are the active ones.
void keepLookWhenDisabled(QPalette& palette)
{
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
}

// A colour set for one group alone would change when the window loses activation or the control is
// disabled, so the same colour goes into the three groups.
void setColorInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}

// The classic Windows look the window's layout was drawn for: etched group frame through
// its caption, sunken edit borders. Shared by the window's controls for the whole run;
// message boxes and other windows keep the desktop's style.
QStyle* classicStyle()
{
    // Created once and then reused, including a null result when the style is not available, which
    // the constructor checks for. QWidget::setStyle does not take ownership, so the application
    // object is made the parent and deletes it.
    static QStyle* style = [] {
        QStyle* created = QStyleFactory::create(QStringLiteral("Windows"));
        if (created)
            created->setParent(qApp);
        return created;
    }();
    return style;
}

} // namespace

// The order of steps matters: the font is set first because m_scale is measured from it, and
// m_scale must be known before buildControls() places anything through scaled().
TfrmPrincipal::TfrmPrincipal(StartupFolders folders, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_folders(std::move(folders))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Tervano"));
    setFont(windowFont());
    m_scale = measuredLayoutScale(font());

    QPalette face = palette();
    setColorInAllGroups(face, QPalette::Window, face.color(QPalette::Active, QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    buildControls();
    // A style set on a widget does not pass to its children, so it is set on each one, and only
    // after buildControls() has created them. A control added later would need it set separately.
    if (QStyle* classic = classicStyle()) {
        setStyle(classic);
        for (QWidget* child : findChildren<QWidget*>())
            child->setStyle(classic);
    }
    // The height matches the status bar's design position: top 424 plus height 19 gives 443.
    setFixedSize(scaled(0, 0, 340, 443).size());

    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TfrmPrincipal::~TfrmPrincipal() = default;

// Turns design units into pixels, rounding each of the four values by itself. At a scale of 1.25,
// (28, 33, 105, 21) becomes (35, 41, 131, 26). Because the width is rounded apart from the left
// edge, neighbouring controls can end a pixel off the exact scaled position.
QRect TfrmPrincipal::scaled(int left, int top, int width, int height) const
{
    return {qRound(left * m_scale), qRound(top * m_scale), qRound(width * m_scale), qRound(height * m_scale)};
}

void TfrmPrincipal::buildControls()
{
    const auto placeLabel = [this](QLabel* label, const QString& name, QRect at) {
        label->setObjectName(name);
        label->setFont(windowFont());
        label->setTextFormat(Qt::PlainText);
        // The design size is a minimum: the label grows when the font in use needs more room, so
        // its text is not cut. The font and text format must be set before this, since sizeHint()
        // depends on them.
        at.setWidth(std::max(at.width(), label->sizeHint().width()));
        at.setHeight(std::max(at.height(), label->sizeHint().height()));
        label->setGeometry(at);
    };
    const auto makeButton = [this](const QString& name, const QString& text, const QIcon& icon, QRect at) {
        auto* button = new QPushButton(icon, text, this);
        button->setObjectName(name);
        button->setIconSize(QSize(16, 16));
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setGeometry(at);
        return button;
    };

    // Created in tab order: the window's focus chain follows creation.
    Label1 = new QLabel(QStringLiteral("Nosso Número:"), this);
    EdtNossoNro = new NumberEdit(this);
    EdtNossoNro->setObjectName(QStringLiteral("EdtNossoNro"));
    EdtNossoNro->setGeometry(scaled(28, 33, 105, 21));
    placeLabel(Label1, QStringLiteral("Label1"), scaled(28, 17, 73, 13));
    Label1->setBuddy(EdtNossoNro);

    BtnBuscar = makeButton(QStringLiteral("BtnBuscar"), QStringLiteral("Buscar"),
                           glyphs::buttonIcon(glyphs::magnifier(), false), scaled(138, 32, 79, 25));
    BtnImprimir = makeButton(QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir"),
                             glyphs::buttonIcon(glyphs::printer(), true), scaled(232, 32, 75, 25));
    // Stays disabled until BtnBuscarClick() finds a record, so empty boxes cannot be printed.
    BtnImprimir->setEnabled(false);
    BtnSair = makeButton(QStringLiteral("BtnSair"), QStringLiteral("Sair"),
                         glyphs::buttonIcon(glyphs::door(), true), scaled(232, 384, 75, 25));
    // EdtNossoNroKeyPress() relies on this chain: Enter in the number box moves the focus to the
    // next control, which has to be BtnBuscar.
    setTabOrder(EdtNossoNro, BtnBuscar);
    setTabOrder(BtnBuscar, BtnImprimir);
    setTabOrder(BtnImprimir, BtnSair);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(scaled(8, 64, 321, 309));
    QPalette panelPalette = Panel1->palette();
    keepLookWhenDisabled(panelPalette);
    Panel1->setPalette(panelPalette);
    // Disabling the panel disables the group box and the display boxes inside it. That is why
    // their palettes carry the active colours in the disabled group too; without that they would
    // be drawn greyed.
    Panel1->setEnabled(false);

    GroupBox1 = new QGroupBox(QStringLiteral("Dados de identificação"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(windowFont(true));
    GroupBox1->setGeometry(scaled(22, 16, 277, 288));

    // One line of the form: a label and its box. The double pointers are the addresses of the
    // window's members, which the loop below fills with the widgets it creates.
    struct Row
    {
        QLabel** label;
        const char16_t* labelName;
        const char16_t* text;
        int labelLeft, labelTop, labelWidth;
        QLineEdit** box;
        const char16_t* boxName;
        int boxTop;
        QColor background; // invalid: the system's window colour
    };
    // Positions are design units relative to GroupBox1, not to the window. The boxes share left
    // 80, width 121 and height 21, so only their top varies.
    const Row rows[] = {
        {&Label2, u"Label2", u"Código:", 27, 31, 36, &JvEdtCodigo, u"JvEdtCodigo", 29, QColor(255, 255, 0)},
        {&Label3, u"Label3", u"Unid.:", 27, 59, 28, &JvEdtUnid, u"JvEdtUnid", 55, {}},
        {&Label4, u"Label4", u"Trib.:", 27, 87, 24, &JvEdtTrib, u"JvEdtTrib", 82, {}},
        {&Label5, u"Label5", u"Ano:", 27, 113, 22, &JvEdtAno, u"JvEdtAno", 109, {}},
        {&Label6, u"Label6", u"Sub-Trib.:", 27, 139, 46, &JvEdtSubTrib, u"JvEdtSubTrib", 136, {}},
        {&Label7, u"Label7", u"Parcela:", 27, 166, 39, &JvEdtParcela, u"JvEdtParcela", 163,
         QColor(255, 255, 128)},
        {&Label8, u"Label8", u"Valor:", 26, 192, 27, &JvEdtValor, u"JvEdtValor", 189, QColor(255, 198, 198)},
        {&Label9, u"Label9", u"Dt. Venc.:", 27, 219, 48, &JvEdtDtVenc, u"JvEdtDtVenc", 216, {}},
        {&Label10, u"Label10", u"Dt. Emiss.:", 27, 246, 50, &JvEdtDtEmissao, u"JvEdtDtEmissao", 243, {}},
    };
    for (const Row& row : rows) {
        auto* box = new QLineEdit(GroupBox1);
        box->setObjectName(QString::fromUtf16(row.boxName));
        box->setFont(windowFont(true));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setReadOnly(true);
        // With the boxes out of the focus chain, Tab moves only between the number box and the
        // buttons.
        box->setFocusPolicy(Qt::NoFocus);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setGeometry(scaled(80, row.boxTop, 121, 21));
        QPalette boxPalette = box->palette();
        // An empty colour in the table falls back to the active base colour, which is still
        // written to the three groups because the box sits in a disabled panel.
        setColorInAllGroups(boxPalette, QPalette::Base,
                            row.background.isValid() ? row.background
                                                     : boxPalette.color(QPalette::Active, QPalette::Base));
        setColorInAllGroups(boxPalette, QPalette::Text, QColor(128, 128, 128));
        box->setPalette(boxPalette);
        *row.box = box;

        auto* label = new QLabel(QString::fromUtf16(row.text), GroupBox1);
        placeLabel(label, QString::fromUtf16(row.labelName),
                   scaled(row.labelLeft, row.labelTop, row.labelWidth, 13));
        label->setBuddy(box);
        *row.label = label;
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFont(QApplication::font("QStatusBar"));
    StatusBar1->setGeometry(scaled(0, 424, 340, 19));
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1Panel"));
    m_statusPanel->setTextFormat(Qt::PlainText);
    m_statusPanel->setWordWrap(false);
    m_statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_statusPanel->setIndent(2);
    // A long path is cut at the panel's right edge; it never widens the bar.
    m_statusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusPanel->setMinimumWidth(1);
    QPalette statusPalette = m_statusPanel->palette();
    setColorInAllGroups(statusPalette, QPalette::WindowText, statusPalette.color(QPalette::ButtonText));
    m_statusPanel->setPalette(statusPalette);
    // The stretch of 1 gives the label the bar's width. Its own text contributes none, because its
    // horizontal size policy is Ignored.
    StatusBar1->addWidget(m_statusPanel, 1);

    connect(BtnBuscar, &QPushButton::clicked, this, [this] { runHandler([this] { BtnBuscarClick(); }); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { runHandler([this] { BtnImprimirClick(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { runHandler([this] { BtnSairClick(); }); });
    connect(EdtNossoNro, &NumberEdit::entered, this, [this] { runHandler([this] { EdtNossoNroEnter(); }); });
    connect(EdtNossoNro, &NumberEdit::exited, this, [this] { runHandler([this] { EdtNossoNroExit(); }); });
    // The key is passed by reference through both lambdas, so a change made in
    // EdtNossoNroKeyPress() gets back to the number box.
    EdtNossoNro->setKeyPressHandler([this](QChar& key) { runHandler([&] { EdtNossoNroKeyPress(key); }); });
}

// The order is a contract: runSearch() addresses the boxes by index, 0 for JvEdtCodigo up to 8 for
// JvEdtDtEmissao, and BtnImprimirClick() hands their texts to the report in the same sequence.
// Reordering the list would put values under the wrong labels or in the wrong place on the sheet.
QList<QLineEdit*> TfrmPrincipal::displayBoxes() const
{
    return {JvEdtCodigo,  JvEdtUnid,  JvEdtTrib,   JvEdtAno,      JvEdtSubTrib,
            JvEdtParcela, JvEdtValor, JvEdtDtVenc, JvEdtDtEmissao};
}

QString TfrmPrincipal::statusText() const
{
    return m_statusPanel->text();
}

void TfrmPrincipal::setStatusText(const QString& text)
{
    m_statusPanel->setText(text);
}

void TfrmPrincipal::focusNumberEntry()
{
    EdtNossoNro->enterFromCode();
}

void TfrmPrincipal::requestQuit()
{
    // A handler stored in m_quit replaces the default exit entirely.
    if (m_quit) {
        m_quit();
        return;
    }
    // Queued so that the handler asking to quit returns first. It also covers a request made
    // before the event loop runs, when a direct exit() would have no effect.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Handlers may throw, as BtnBuscarClick() does with Failure. Calling them through here keeps the
// exception from passing straight into Qt's event dispatch, which does not support it.
bool TfrmPrincipal::runHandler(const std::function<void()>& handler)
{
    return runGuarded(this, handler);
}

void TfrmPrincipal::BtnBuscarClick()
{
    // QLocale() follows the user's settings as they stand now (tests set a default).
    const QList<QLineEdit*> boxes = displayBoxes();
    // The callback writes each text into its box while the search is still running, so a search
    // that fails midway can leave some boxes already changed.
    const SearchResult result =
        runSearch(t1, EdtNossoNro->text(), QLocale(),
                  [&](int box, const QString& text) { boxes.at(box)->setText(text); });
    switch (result.outcome) {
    case SearchOutcome::Found:
        BtnImprimir->setEnabled(true);
        break;
    case SearchOutcome::NotFound:
        showMessage(this, QStringLiteral("Atenção"), QStringLiteral("Nosso número não encontrado."),
                    MessageIcon::Error);
        BtnImprimir->setEnabled(false);
        focusNumberEntry();
        break;
    case SearchOutcome::Failed:
        // The boxes may now hold parts of two records: nothing of them may be printed.
        BtnImprimir->setEnabled(false);
        // Thrown only after the print button is disabled, since nothing below this line runs. The
        // exception leaves through runHandler().
        throw Failure(result.failure);
    }
}

void TfrmPrincipal::BtnImprimirClick()
{
    // The sheet is built from what the boxes show rather than from the table, so the printout
    // matches the screen even if the table has changed since the search.
    QStringList shown;
    for (const QLineEdit* box : displayBoxes())
        shown.append(box->text());
    frxReport1.setValues(report::SheetValues::fromTexts(EdtNossoNro->text(), shown));
    report::showReport(this, frxReport1, m_reportSession);
}

void TfrmPrincipal::BtnSairClick()
{
    requestQuit();
}

void TfrmPrincipal::setNumberEntryBackground(const QColor& color)
{
    QPalette p = EdtNossoNro->palette();
    setColorInAllGroups(p, QPalette::Base, color);
    EdtNossoNro->setPalette(p);
}

void TfrmPrincipal::EdtNossoNroEnter()
{
    // The number and the result are cleared together with disabling the print button, so an old
    // record can never be printed beside a new number.
    EdtNossoNro->clear();
    for (QLineEdit* box : displayBoxes())
        box->clear();
    if (BtnImprimir->isEnabled())
        BtnImprimir->setEnabled(false);
    setNumberEntryBackground(highlightColor());
}

void TfrmPrincipal::EdtNossoNroExit()
{
    // The colour comes from the application's palette because the box's own palette still holds
    // the highlight set on entering.
    setNumberEntryBackground(QApplication::palette().color(QPalette::Active, QPalette::Base));
}

void TfrmPrincipal::EdtNossoNroKeyPress(QChar& key)
{
    // Only Enter is handled; other keys go back unchanged. After the focus moves, the key is
    // overwritten with a null character so the caller no longer sees an Enter. A second Enter then
    // reaches BtnBuscar and is turned into a click by eventFilter().
    if (key != u'\r')
        return;
    // Runs the box's leaving behaviour before returning; from the box this is BtnBuscar.
    focusNextChild();
    key = QChar(0);
}

void TfrmPrincipal::FormShow()
{
    // Posted rather than called, so the check, which may open a message box, runs from the event
    // loop after the show event has been handled. The event queue takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(VerificaArquivoEvent));
}

void TfrmPrincipal::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        requestQuit();
}

void TfrmPrincipal::WMVerificaArquivo()
{
    const DataFileCheck check = checkDataFile(m_folders);
    if (!check.found) {
        showMessage(this, QStringLiteral("Atenção"), missingDataFileMessage(check.dataPath),
                    MessageIcon::Error);
        requestQuit();
    }
    // The table is closed before its path changes. BtnBuscarClick() searches this same t1, so the
    // path set here decides which file is read.
    t1.close();
    t1.setTablePath(check.dataPath);
    setStatusText(check.dataPath);
}

bool TfrmPrincipal::event(QEvent* event)
{
    if (event->type() == VerificaArquivoEvent) {
        runHandler([this] { WMVerificaArquivo(); });
        return true;
    }
    return QWidget::event(event);
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the application and so sees events for objects of other windows
    // too. The widget test also makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* target = static_cast<QWidget*>(watched);
    // Only the first delivery, to the focused control; a key the control passes on to
    // its parents comes through here again.
    QWidget* focus = QApplication::focusWidget();
    // With no focused control the window itself receives the key, so it counts as the first
    // delivery. Without this test, Escape in a control that ignores it would call FormKeyDown()
    // again for each parent. The window comparison leaves keys typed in message boxes alone.
    const bool firstDelivery = focus ? target == focus : target == this;
    if (!firstDelivery || target->window() != this)
        return QWidget::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    // Runs before the control gets the key but does not consume it: Escape asks to quit and is
    // still delivered.
    runHandler([&] { FormKeyDown(key); });

    // Enter clicks the focused button, and only that one: there is no default button.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set. Masking down to Shift, Ctrl and Alt lets
    // it count as a plain Enter.
    const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (enter && modifiers == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(target); button && button->isEnabled()) {
            // click() emits clicked, so the button's handler runs as it does for the mouse.
            // Returning true stops the key from also reaching the button.
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPrincipal::showEvent(QShowEvent* event)
{
    // Show events come again when the window is hidden and reshown. The flag limits the file check
    // and the centring to the first one, so a window the user has moved stays in place.
    if (!m_shownOnce) {
        m_shownOnce = true;
        runHandler([this] { FormShow(); });
        centreOnScreen();
    }
    QWidget::showEvent(event);
}

void TfrmPrincipal::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Adding the screen's top left corner keeps the result right when the primary screen does not
    // start at (0, 0). The frame's size is used so that the title bar counts in the centring.
    move(area.topLeft() + centredPosition(area.size(), frameGeometry().size()));
}

void TfrmPrincipal::closeEvent(QCloseEvent* event)
{
    // The title bar's close button takes the same way out as Sair and Escape. With the default
    // exit, which is queued, the close finishes before the application ends.
    requestQuit();
    event->accept();
}

} // namespace tervano::app
