#include "app_gui/UPrincipal.h"

#include "app/apptitle.h"
#include "app/centring.h"
#include "app/recordsearch.h"
#include "app_gui/errorguard.h"
#include "app_gui/glyphs.h"
#include "app_gui/numberedit.h"
#include "app_gui/readprogresswindow.h"
#include "app_gui/statusbar.h"
#include "app_gui/windowlook.h"
#include "common/failure.h"
#include "common_gui/messagebox.h"
#include "report/sheetvalues.h"
#include "report_gui/showreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace tervano::app {

const QEvent::Type TfrmPrincipal::VerificaArquivoEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1));

namespace {

// A label sizes itself to its text.
void placeLabel(QLabel* label, const QString& name, QRect at)
{
    label->setObjectName(name);
    label->setFont(windowFont());
    label->setTextFormat(Qt::PlainText);
    at.setWidth(label->sizeHint().width());
    at.setHeight(std::max(at.height(), label->sizeHint().height()));
    label->setGeometry(at);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, const QIcon& icon,
                        QRect at)
{
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(name);
    button->setIconSize(QSize(16, 16));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(at);
    return button;
}

// The events a modal box keeps from the window it stands over.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

QString startupProgressText(qint64, qint64)
{
    return QStringLiteral("Procurando o arquivo da tabela…");
}

} // namespace

TfrmPrincipal::TfrmPrincipal(StartupFolders folders, report::ReportSession reportSession, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_folders(std::move(folders)), t1(std::make_shared<lookup::CollectionTable>(QStringLiteral("t1"))),
      m_reportSession(std::move(reportSession))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Tervano"));
    // The taskbar's and task switcher's name for the window where the platform has one
    // (X11: the icon name); the title bar keeps "Tervano".
    setWindowIconText(runningApplicationTitle());
    setFont(windowFont());
    m_scale = measuredLayoutScale(font());

    QPalette face = palette();
    setColorInAllGroups(face, QPalette::Window, face.color(QPalette::Active, QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    buildControls();
    if (QStyle* classic = classicStyle()) {
        setStyle(classic);
        for (QWidget* child : findChildren<QWidget*>())
            child->setStyle(classic);
    }
    setFixedSize(scaled(0, 0, 340, 443).size());

    m_activationWait = new QTimer(this);
    m_activationWait->setSingleShot(true);
    m_activationWait->setInterval(activationWaitMs);
    connect(m_activationWait, &QTimer::timeout, this, &TfrmPrincipal::onActivationWaitOver);
    m_proofTimer = new QTimer(this);
    connect(m_proofTimer, &QTimer::timeout, this, &TfrmPrincipal::adoptIndexProofs);

    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TfrmPrincipal::~TfrmPrincipal() = default;

QRect TfrmPrincipal::scaled(int left, int top, int width, int height) const
{
    return {qRound(left * m_scale), qRound(top * m_scale), qRound(width * m_scale), qRound(height * m_scale)};
}

// Created in tab order: the window's focus chain follows creation.
void TfrmPrincipal::buildControls()
{
    buildNumberEntry();
    buildButtons();
    buildIdentificationGroup();
    buildStatusBar();
    connectHandlers();
}

void TfrmPrincipal::buildNumberEntry()
{
    auto* label = new QLabel(QStringLiteral("Nosso Número:"), this);
    EdtNossoNro = new NumberEdit(this);
    EdtNossoNro->setObjectName(QStringLiteral("EdtNossoNro"));
    EdtNossoNro->setGeometry(scaled(28, 33, 105, 21));
    placeLabel(label, QStringLiteral("Label1"), scaled(28, 17, 73, 13));
    label->setBuddy(EdtNossoNro);
}

void TfrmPrincipal::buildButtons()
{
    BtnBuscar = makeButton(this, QStringLiteral("BtnBuscar"), QStringLiteral("Buscar"),
                           glyphs::buttonIcon(glyphs::magnifier(), false), scaled(138, 32, 79, 25));
    BtnImprimir = makeButton(this, QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir"),
                             glyphs::buttonIcon(glyphs::printer(), true), scaled(232, 32, 75, 25));
    BtnImprimir->setEnabled(false);
    BtnSair = makeButton(this, QStringLiteral("BtnSair"), QStringLiteral("Sair"),
                         glyphs::buttonIcon(glyphs::door(), true), scaled(232, 384, 75, 25));
    setTabOrder(EdtNossoNro, BtnBuscar);
    setTabOrder(BtnBuscar, BtnImprimir);
    setTabOrder(BtnImprimir, BtnSair);
}

// The disabled Panel1 with the group box of nine labelled display boxes.
void TfrmPrincipal::buildIdentificationGroup()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(scaled(8, 64, 321, 309));
    QPalette panelPalette = Panel1->palette();
    keepLookWhenDisabled(panelPalette);
    Panel1->setPalette(panelPalette);
    Panel1->setEnabled(false);

    GroupBox1 = new QGroupBox(QStringLiteral("Dados de identificação"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(windowFont(true));
    GroupBox1->setGeometry(scaled(22, 16, 277, 288));

    struct Row
    {
        const char16_t* labelName;
        const char16_t* text;
        int labelLeft, labelTop, labelWidth;
        QLineEdit** box;
        const char16_t* boxName;
        int boxTop;
        QColor background; // invalid: the system's window colour
    };
    const Row rows[] = {
        {u"Label2", u"Código:", 27, 31, 36, &JvEdtCodigo, u"JvEdtCodigo", 29, QColor(255, 255, 0)},
        {u"Label3", u"Unid.:", 27, 59, 28, &JvEdtUnid, u"JvEdtUnid", 55, {}},
        {u"Label4", u"Trib.:", 27, 87, 24, &JvEdtTrib, u"JvEdtTrib", 82, {}},
        {u"Label5", u"Ano:", 27, 113, 22, &JvEdtAno, u"JvEdtAno", 109, {}},
        {u"Label6", u"Sub-Trib.:", 27, 139, 46, &JvEdtSubTrib, u"JvEdtSubTrib", 136, {}},
        {u"Label7", u"Parcela:", 27, 166, 39, &JvEdtParcela, u"JvEdtParcela", 163, QColor(255, 255, 128)},
        {u"Label8", u"Valor:", 26, 192, 27, &JvEdtValor, u"JvEdtValor", 189, QColor(255, 198, 198)},
        {u"Label9", u"Dt. Venc.:", 27, 219, 48, &JvEdtDtVenc, u"JvEdtDtVenc", 216, {}},
        {u"Label10", u"Dt. Emiss.:", 27, 246, 50, &JvEdtDtEmissao, u"JvEdtDtEmissao", 243, {}},
    };
    // One box per shown field, in the fields' order.
    static_assert(std::size(rows) == std::tuple_size_v<decltype(m_shownBoxes)>);
    QList<QLabel*> labels;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        auto* box = new QLineEdit(GroupBox1);
        box->setObjectName(QString::fromUtf16(row.boxName));
        box->setFont(windowFont(true));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setGeometry(scaled(80, row.boxTop, 121, 21));
        QPalette boxPalette = box->palette();
        setColorInAllGroups(boxPalette, QPalette::Base,
                            row.background.isValid() ? row.background
                                                     : boxPalette.color(QPalette::Active, QPalette::Base));
        setColorInAllGroups(boxPalette, QPalette::Text, QColor(128, 128, 128));
        box->setPalette(boxPalette);
        *row.box = box;
        m_shownBoxes[i] = box;

        auto* label = new QLabel(QString::fromUtf16(row.text), GroupBox1);
        placeLabel(label, QString::fromUtf16(row.labelName),
                   scaled(row.labelLeft, row.labelTop, row.labelWidth, 13));
        label->setBuddy(box);
        labels.append(label);
    }

    // Labels never run into their box: each ends at least 3 px (at 96 dpi) before it. A
    // substitute face may draw a text wider than that room; the column of labels then
    // starts further left, all together, so each keeps its whole text.
    int overflow = 0;
    for (const QLabel* label : labels)
        overflow = std::max(overflow, label->geometry().right() + 1 + qRound(3 * m_scale) -
                                          label->buddy()->geometry().left());
    for (const QLabel* label : labels)
        overflow = std::min(overflow, label->x() - qRound(4 * m_scale));
    if (overflow > 0)
        for (QLabel* label : labels)
            label->move(label->x() - overflow, label->y());
}

void TfrmPrincipal::buildStatusBar()
{
    auto* statusBar = new SinglePanelStatusBar(this);
    StatusBar1 = statusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFont(QApplication::font("QStatusBar"));
    m_statusPanel = statusBar->panel();
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1Panel"));
    QPalette statusPalette = m_statusPanel->palette();
    setColorInAllGroups(statusPalette, QPalette::WindowText, statusPalette.color(QPalette::ButtonText));
    m_statusPanel->setPalette(statusPalette);
    // Docked to the bottom; taller than its stored 19 px only when the desktop's status-bar
    // font needs it to show whole lines (accents above capitals, descenders, underscores).
    const QRect stored = scaled(0, 424, 340, 19);
    const int height = std::max(stored.height(), statusBar->heightForWholeLine());
    StatusBar1->setGeometry(stored.left(), stored.bottom() + 1 - height, stored.width(), height);
    m_statusPanel->setGeometry(StatusBar1->rect()); // a hidden bar gets no resize event yet
}

// Every handler runs through the application's error box.
void TfrmPrincipal::connectHandlers()
{
    connect(BtnBuscar, &QPushButton::clicked, this, [this] { runHandler([this] { BtnBuscarClick(); }); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { runHandler([this] { BtnImprimirClick(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { runHandler([this] { BtnSairClick(); }); });
    connect(EdtNossoNro, &NumberEdit::entered, this, [this] {
        runHandler([this] { EdtNossoNroEnter(); });
        if (!m_startup.entryWasReset() && m_startup.entryReset())
            QCoreApplication::postEvent(this, new QEvent(VerificaArquivoEvent));
    });
    connect(EdtNossoNro, &NumberEdit::exited, this, [this] { runHandler([this] { EdtNossoNroExit(); }); });
    EdtNossoNro->setKeyPressHandler([this](QChar& key) { runHandler([&] { EdtNossoNroKeyPress(key); }); });
}

QList<QLineEdit*> TfrmPrincipal::displayBoxes() const
{
    return {m_shownBoxes.begin(), m_shownBoxes.end()};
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
    if (m_quit) {
        m_quit();
        return;
    }
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool TfrmPrincipal::runHandler(const std::function<void()>& handler)
{
    return runGuarded(this, handler);
}

std::optional<ReadEnd> TfrmPrincipal::waitForRead(const std::function<QString(qint64, qint64)>& progressText,
                                                  BackgroundRead::Work work)
{
    BackgroundRead read(m_readTiming);
    QEventLoop loop;
    std::optional<ReadEnd> end;
    std::unique_ptr<ReadProgressWindow> progress;
    connect(&read, &BackgroundRead::progressDue, this, [&] {
        progress = std::make_unique<ReadProgressWindow>(this, progressText(0, 0));
        connect(progress.get(), &QDialog::rejected, &read, &BackgroundRead::cancel);
        progress->show();
    });
    connect(&read, &BackgroundRead::progressed, this, [&](qint64 done, qint64 total) {
        if (progress)
            progress->showProgress(done, total, progressText(done, total));
    });
    connect(&read, &BackgroundRead::ended, this, [&](ReadEnd how) {
        end = how;
        loop.quit();
    });
    m_read = &read;
    read.start(std::move(work));
    loop.exec(); // also left when the program is told to end
    m_read = nullptr;
    if (progress) {
        progress.reset();
        activateWindow(); // back from the modal window, as from a message box
    }
    if (end && *end != ReadEnd::Done && read.stillRunning())
        leaveTableBehind();
    return end;
}

void TfrmPrincipal::leaveTableBehind()
{
    auto fresh = std::make_shared<lookup::CollectionTable>(t1->name());
    fresh->setTablePath(t1->tablePath());
    fresh->setIndexFiles(t1->indexFiles());
    fresh->setIndexCountOnSearch(!m_proof);
    t1 = std::move(fresh);
}

void TfrmPrincipal::startIndexProofs()
{
    t1->setIndexCountOnSearch(false);
    m_proof = std::make_unique<IndexProof>(t1->tablePath(), t1->indexFiles());
    m_proof->start();
    m_proofTimer->start(m_readTiming.proofEveryMs);
}

void TfrmPrincipal::adoptIndexProofs()
{
    if (m_read || !m_proof)
        return; // t1 is in a read's hands
    if (const lookup::CollectionTable* prover = m_proof->prover()) {
        t1->adoptIndexProofs(*prover);
        m_proof->start();
    }
}

void TfrmPrincipal::showNoRecord()
{
    for (QLineEdit* box : displayBoxes())
        box->clear();
    BtnImprimir->setEnabled(false);
    focusNumberEntry();
}

void TfrmPrincipal::BtnBuscarClick()
{
    // What the read hands back; the window reads it only once the read has returned.
    struct Answer
    {
        QStringList texts;
        SearchResult result;
    };
    auto answer = std::make_shared<Answer>();
    adoptIndexProofs();
    // A proof still under way (the first search after start, or after the table changed) is
    // waited for inside the read: it reads the index, far less than the scan the search would
    // otherwise take.
    std::optional<IndexProof> proof;
    if (m_proof && m_proof->running())
        proof = *m_proof;
    // QLocale() follows the user's settings as they stand now (tests set a default).
    const std::optional<ReadEnd> end =
        waitForRead(&searchProgressText, [answer, table = t1, number = EdtNossoNro->text(),
                                          locale = QLocale(), hook = m_readHook, proof,
                                          proofWaitMs = m_readTiming.proofWaitMs](ReadControl& control) {
            if (hook)
                hook(table->tablePath());
            control.alive();
            if (proof)
                proof->waitAndAdopt(control, proofWaitMs, *table);
            table->setReadWatch([&control, &table, &hook](qint64 done, qint64 total) {
                if (hook)
                    hook(table->tablePath());
                control.progress(done, total);
            });
            // The watch refers to this read's control: it goes with the read.
            struct Unwatch
            {
                lookup::CollectionTable& table;
                ~Unwatch() { table.setReadWatch({}); }
            } unwatch{*table};
            answer->result =
                runSearch(*table, number, locale, [&](int, const QString& text) { answer->texts << text; });
        });
    if (!end)
        return; // the program is ending
    if (*end == ReadEnd::Cancelled) {
        showNoRecord();
        return;
    }
    if (*end == ReadEnd::Silent) {
        BtnImprimir->setEnabled(false);
        for (QLineEdit* box : displayBoxes())
            box->clear();
        common::showMessage(this, QStringLiteral("Atenção"), silentServerMessage(t1->tablePath()),
                            common::MessageIcon::Error);
        focusNumberEntry();
        return;
    }
    const QList<QLineEdit*> boxes = displayBoxes();
    for (int box = 0; box < answer->texts.size() && box < boxes.size(); ++box)
        boxes.at(box)->setText(answer->texts.at(box));
    const SearchResult& result = answer->result;
    switch (result.outcome) {
    case SearchOutcome::Found:
        BtnImprimir->setEnabled(true);
        break;
    case SearchOutcome::NotFound:
        common::showMessage(this, QStringLiteral("Atenção"), QStringLiteral("Nosso número não encontrado."),
                            common::MessageIcon::Error);
        BtnImprimir->setEnabled(false);
        focusNumberEntry();
        break;
    case SearchOutcome::Failed:
        // The boxes may now hold parts of two records: nothing of them may be printed.
        BtnImprimir->setEnabled(false);
        throw common::Failure(result.failure);
    }
}

// The sheet prints the number, then each shown field's box.
static_assert(report::SheetValues::kShownCount == app::kShownFields.size());

void TfrmPrincipal::BtnImprimirClick()
{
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
    // setText, unlike clear(), also empties the undo history: undo cannot bring back the
    // number of the previous search beside empty display boxes.
    EdtNossoNro->setText(QString());
    for (QLineEdit* box : displayBoxes())
        box->clear();
    if (BtnImprimir->isEnabled())
        BtnImprimir->setEnabled(false);
    setNumberEntryBackground(highlightColor());
}

void TfrmPrincipal::EdtNossoNroExit()
{
    setNumberEntryBackground(QApplication::palette().color(QPalette::Active, QPalette::Base));
}

void TfrmPrincipal::EdtNossoNroKeyPress(QChar& key)
{
    if (key != u'\r')
        return;
    // Runs the box's leaving behaviour before returning; from the box this is BtnBuscar.
    focusNextChild();
    key = QChar(0);
}

void TfrmPrincipal::FormShow()
{
    QCoreApplication::postEvent(this, new QEvent(VerificaArquivoEvent));
}

void TfrmPrincipal::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        requestQuit();
}

void TfrmPrincipal::WMVerificaArquivo()
{
    if (m_folders.executableFolder.isEmpty()) {
        // Without its own folder the program would have to use another folder's files.
        common::showMessage(this, QStringLiteral("Atenção"),
                            unreadableFolderMessage(m_folders.shownExecutableFolder),
                            common::MessageIcon::Error);
        requestQuit();
        return;
    }
    // What the check's read hands back; the path as soon as it is known, for the message
    // about a server that does not answer.
    struct Answer
    {
        std::mutex mutex;
        QString dataPath;
        std::optional<DataFileCheck> check;
        std::optional<QString> failure;
    };
    auto answer = std::make_shared<Answer>();
    const std::optional<ReadEnd> end = waitForRead(
        &startupProgressText, [answer, folders = m_folders, hook = m_readHook](ReadControl& control) {
            if (hook)
                hook(configurationPath(folders));
            control.alive();
            try {
                DataFileCheck check = checkDataFile(folders, [&](const QString& dataPath) {
                    {
                        const std::lock_guard lock(answer->mutex);
                        answer->dataPath = dataPath;
                    }
                    control.alive();
                    if (hook)
                        hook(dataPath);
                });
                const std::lock_guard lock(answer->mutex);
                answer->check = std::move(check);
            } catch (const common::Failure& failure) {
                const std::lock_guard lock(answer->mutex);
                answer->failure = failure.message();
            }
        });
    if (!end)
        return; // the program is ending
    DataFileCheck check;
    {
        const std::lock_guard lock(answer->mutex);
        if (*end == ReadEnd::Done && answer->failure)
            throw common::Failure(*answer->failure);
        if (*end == ReadEnd::Done && answer->check) {
            check = *answer->check;
        } else {
            // Silent or cancelled. Without the table's path there is nothing to search: the
            // program ends. With it the window stays: the server may answer again, and each
            // search tries it anew and says so when it still does not answer.
            check.dataPath = answer->dataPath;
            check.found = true;
            if (*end == ReadEnd::Silent)
                common::showMessage(this, QStringLiteral("Atenção"),
                                    silentServerMessage(check.dataPath.isEmpty()
                                                            ? configurationPath(m_folders)
                                                            : check.dataPath),
                                    common::MessageIcon::Error);
            if (check.dataPath.isEmpty()) {
                requestQuit();
                return;
            }
        }
    }
    if (!check.found) {
        common::showMessage(this, QStringLiteral("Atenção"), missingDataFileMessage(check.dataPath),
                            common::MessageIcon::Error);
        // The program ends on the way back to the event loop; until then the handler runs
        // on and still gives t1 and the status bar the path.
        requestQuit();
    }
    t1->close();
    t1->setTablePath(check.dataPath);
    t1->setIndexFiles(tervano::lookup::splitIndexEntry(check.indexEntry));
    setStatusText(check.dataPath);
    if (check.found)
        startIndexProofs();
}

// The check's message box must stand over the window as the user first sees it: shown,
// activated, the focus in the number box after its entry reset. On X11 the activation
// arrives after the show, so the message waits for it; a window manager that never
// activates the window holds the check back only for activationWaitMs.
void TfrmPrincipal::runStartupCheckWhenReady()
{
    if (!m_startup.messageArrived(isActiveWindow())) {
        if (m_startup.state() == StartupGate::State::Waiting && !m_activationWait->isActive())
            m_activationWait->start();
        return;
    }
    m_activationWait->stop();
    recentreWhenFrameKnown();
    runHandler([this] { WMVerificaArquivo(); });
    m_startup.checkEnded();
}

void TfrmPrincipal::onActivationWaitOver()
{
    const bool post = m_startup.activationWaitOver();
    if (!m_startup.entryWasReset())
        focusNumberEntry(); // the box is entered even in a window that is not active
    if (post)
        QCoreApplication::postEvent(this, new QEvent(VerificaArquivoEvent));
}

bool TfrmPrincipal::event(QEvent* event)
{
    if (event->type() == VerificaArquivoEvent) {
        runStartupCheckWhenReady();
        return true;
    }
    if (event->type() == QEvent::WindowActivate && m_startup.activated())
        QCoreApplication::postEvent(this, new QEvent(VerificaArquivoEvent));
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        recentreWhenFrameKnown();
    return QWidget::event(event);
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    // While a read runs the window takes no input, as under a modal box.
    if (m_read && isInput(event->type()) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return true;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* target = static_cast<QWidget*>(watched);
    // Only the first delivery, to the focused control; a key the control passes on to
    // its parents comes through here again.
    QWidget* focus = QApplication::focusWidget();
    const bool firstDelivery = focus ? target == focus : target == this;
    if (!firstDelivery || target->window() != this)
        return QWidget::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    runHandler([&] { FormKeyDown(key); });

    // Enter clicks the focused button, and only that one: there is no default button.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (enter && modifiers == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(target); button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPrincipal::showEvent(QShowEvent* event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        runHandler([this] { FormShow(); });
        centreOnScreen();
        // The frame may become known without the window moving: look again shortly.
        for (int ms : {100, 400, 1000})
            QTimer::singleShot(ms, this, [this] { recentreWhenFrameKnown(); });
    }
    QWidget::showEvent(event);
}

void TfrmPrincipal::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    m_centredFrameSize = frameGeometry().size();
    move(area.topLeft() + centredPosition(area.size(), m_centredFrameSize));
}

// The frame (title bar included) is what is centred, and on X11 its size is known only
// once the window manager has framed the window, some time after the show: a frame found
// larger than the one centred is centred again, until one with its decorations has been.
void TfrmPrincipal::recentreWhenFrameKnown()
{
    if (!m_shownOnce || m_centredFrameSize != size() || isMinimized() ||
        frameGeometry().size() == m_centredFrameSize)
        return;
    centreOnScreen();
}

void TfrmPrincipal::closeEvent(QCloseEvent* event)
{
    // A read in progress is not waited for: whatever it finds is dropped.
    if (m_read)
        m_read->cancel();
    requestQuit();
    event->accept();
}

} // namespace tervano::app
