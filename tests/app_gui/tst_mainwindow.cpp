/*
 * Checks the main window from the outside: its controls and their places, colours, tab order,
 * start-up check, error messages, ending keys and accessible texts. Most tests build a
 * WindowFixture, show it with showAndSettle and then read the window together with the fixture's
 * `messages` and `quitRequests`, which record what was told and how often the end was asked for.
 * The start-up check runs from the event loop after the window is shown, so its results are
 * awaited with the QTRY macros. Tests that install their own message handler keep the previous one
 * and set it back.
 */
#include "windowfixture.h"

#include "app/apptitle.h"
#include "app/centring.h"
#include "app_gui/errorguard.h"
#include "app_gui/numberedit.h"
#include "common/failure.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

using namespace tervano;
using namespace tervano::app;
using namespace tervano::common;
using namespace Qt::StringLiterals;

namespace {
// An object without an accessibility interface gives an empty string, so the comparison in the
// test fails with a readable message instead of a null access.
QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Every text the accessibility tree below `iface` offers, names and values.
QStringList accessibleTexts(QAccessibleInterface* iface)
{
    QStringList texts;
    // Ends the recursion for a child that offers no interface; the caller then appends an empty
    // list.
    if (!iface)
        return texts;
    texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Value)
          << iface->text(QAccessible::Description);
    // Depth first: a node's own three texts come before those of its children, in child order.
    for (int i = 0; i < iface->childCount(); ++i)
        texts << accessibleTexts(iface->child(i));
    return texts;
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void everyControlByName()
    {
        WindowFixture f;
        const QStringList names{u"Label1"_s,        u"EdtNossoNro"_s,  u"BtnBuscar"_s,  u"BtnImprimir"_s,
                                u"BtnSair"_s,       u"StatusBar1"_s,   u"Panel1"_s,     u"GroupBox1"_s,
                                u"JvEdtCodigo"_s,   u"JvEdtUnid"_s,    u"JvEdtTrib"_s,  u"JvEdtAno"_s,
                                u"JvEdtSubTrib"_s,  u"JvEdtParcela"_s, u"JvEdtValor"_s, u"JvEdtDtVenc"_s,
                                u"JvEdtDtEmissao"_s};
        for (const QString& name : names)
            QVERIFY2(f.window->findChild<QWidget*>(name), qPrintable(name));
        // Label1 is already in the list above, so the loop covers Label2 to Label10.
        for (int i = 2; i <= 10; ++i)
            QVERIFY(f.window->findChild<QLabel*>(u"Label"_s + QString::number(i)));
        QCOMPARE(f.window->windowTitle(), u"Tervano"_s);
        auto* group = f.control<QGroupBox>(u"GroupBox1"_s);
        QCOMPARE(group->title(), u"Dados de identificação"_s);
        QCOMPARE(TfrmPrincipalTesting::table(*f.window).name(), u"t1"_s);
        // The nine display boxes inside the group, one below the other in their order.
        int above = -1;
        // Starting from -1 lets the first box stand at y 0, and the strict comparison also rejects
        // two boxes at the same height.
        for (QLineEdit* box : f.displayBoxes()) {
            QCOMPARE(box->parentWidget(), group);
            QVERIFY2(box->y() > above, qPrintable(box->objectName()));
            above = box->y();
        }
    }

    void geometry()
    {
        WindowFixture f;
        TfrmPrincipal& w = *f.window;
        // The tests run on the offscreen platform at 96 dots per inch, where the layout is
        // the drawn one: any other size here is a fault, not a reason to look away.
        QCOMPARE(w.size(), QSize(340, 443));
        QCOMPARE(w.minimumSize(), w.maximumSize()); // not resizable
        QCOMPARE(f.numberBox()->geometry(), QRect(28, 33, 105, 21));
        QCOMPARE(f.button(u"BtnBuscar"_s)->geometry(), QRect(138, 32, 79, 25));
        QCOMPARE(f.button(u"BtnImprimir"_s)->geometry(), QRect(232, 32, 75, 25));
        QCOMPARE(f.button(u"BtnSair"_s)->geometry(), QRect(232, 384, 75, 25));
        // The bar closes the window exactly: 424 + 19 = 443, the height checked above.
        QCOMPARE(f.control(u"StatusBar1"_s)->geometry(), QRect(0, 424, 340, 19));
        QCOMPARE(f.control(u"Panel1"_s)->geometry(), QRect(8, 64, 321, 309));
        QWidget* group = f.control(u"GroupBox1"_s);
        QCOMPARE(group->geometry(), QRect(22, 16, 277, 288));
        // geometry() is relative to the parent, so this checks the sum down to the window: Panel1
        // at (8, 64) plus the group at (22, 16) gives (30, 80).
        QCOMPARE(group->mapTo(&w, QPoint(0, 0)), QPoint(30, 80));
        // The same sum one level deeper: the first box at (80, 29) inside the group at (30, 80)
        // gives (110, 109).
        QCOMPARE(f.control(u"JvEdtCodigo"_s)->mapTo(&w, QPoint(0, 0)), QPoint(110, 109));
        // Listed one by one because the distance is not constant: 26 pixels from the first box to
        // the second and from the sixth to the seventh, 27 between the others.
        const int tops[] = {29, 55, 82, 109, 136, 163, 189, 216, 243};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(f.displayBoxes()[i]->geometry(), QRect(80, tops[i], 121, 21));
        QCOMPARE(f.label(1)->pos(), QPoint(28, 17));
        // The group's labels stand as drawn, or all moved left together when the face that
        // stands in for "MS Sans Serif" draws them wider.
        const int shift = 27 - f.label(2)->x();
        // A label 2 at x 24 gives a shift of 3, and labels 8 and 10 are then expected at 23 and
        // 24. A negative shift would mean that the labels had moved right, towards their boxes.
        QVERIFY(shift >= 0);
        QCOMPARE(f.label(8)->pos(), QPoint(26 - shift, 192));
        QCOMPARE(f.label(10)->pos(), QPoint(27 - shift, 246));
    }

    void look()
    {
        WindowFixture f;
        TfrmPrincipal& w = *f.window;
        // Widgets inside a disabled panel are disabled too, which is why the colours below are
        // read from the Disabled group of the palettes.
        QVERIFY(!f.control(u"Panel1"_s)->isEnabled());
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(f.control(u"GroupBox1"_s)->font().bold());
        QVERIFY(!f.label(2)->font().bold());
        QCOMPARE(w.font().pointSize(), 8);
        // One entry for each display box, in the order of displayBoxes(). An empty entry is an
        // invalid QColor and stands for the application's ordinary base colour, so only positions
        // 0, 5 and 6 have a colour of their own.
        const QList<QColor> backgrounds{QColor(255, 255, 0),   {}, {}, {}, {}, QColor(255, 255, 128),
                                        QColor(255, 198, 198), {}, {}};
        for (int i = 0; i < 9; ++i) {
            QLineEdit* box = f.displayBoxes()[i];
            QVERIFY(box->font().bold());
            // alignment() also carries the vertical flag, so the mask is needed before comparing.
            QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            // Disabled yet drawn with its own colours: the disabled group is the active one.
            QCOMPARE(box->palette().color(QPalette::Disabled, QPalette::Text), QColor(128, 128, 128));
            const QColor base = box->palette().color(QPalette::Disabled, QPalette::Base);
            QCOMPARE(base, backgrounds[i].isValid() ? backgrounds[i]
                                                    : QApplication::palette().color(QPalette::Base));
            // Keeps the boxes from taking the focus even if the panel around them becomes enabled.
            QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        }
        // The labels must not turn grey with the disabled panel: their text colour is the same in
        // both groups.
        QCOMPARE(f.label(2)->palette().color(QPalette::Disabled, QPalette::WindowText),
                 f.label(2)->palette().color(QPalette::Active, QPalette::WindowText));
        QCOMPARE(f.numberBox()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(f.button(u"BtnBuscar"_s)->iconSize(), QSize(16, 16));
        QVERIFY(!f.button(u"BtnBuscar"_s)->isDefault() && !f.button(u"BtnBuscar"_s)->autoDefault());
        // Asks for the Disabled form of the icon because that is the state in which the button
        // starts.
        QVERIFY(!f.button(u"BtnImprimir"_s)->icon().pixmap(16, 16, QIcon::Disabled).isNull());
    }

    void longStatusTextIsCutNotWrapped()
    {
        // A first window without the long text supplies the bar's normal geometry for the
        // comparison further down.
        WindowFixture shortText;
        QVERIFY(shortText.showAndSettle());
        const QRect oneLine = shortText.control(u"StatusBar1"_s)->geometry();

        WindowFixture f;
        const QString longPath = u"/"_s + QString(400, u'd') + u"/arrec.dbf"_s;
        QLabel* panel = f.statusPanel();
        // Set before showing, so that the first layout already meets the long text, and again
        // afterwards, because the start-up check writes the table's path into the status bar.
        panel->setText(longPath);
        QVERIFY(f.showAndSettle());
        panel->setText(longPath);
        // A changed label text asks for a new layout through a posted event; without this call the
        // sizes would be read before it could have any effect.
        QCoreApplication::processEvents();
        // Neither the window nor its bar grows, wider or taller, for the text.
        QCOMPARE(f.window->size(), QSize(340, 443));
        QWidget* bar = f.control(u"StatusBar1"_s);
        QCOMPARE(bar->geometry(), oneLine);
        QCOMPARE(bar->width(), 340);
        QCOMPARE(panel->geometry(), bar->rect());
        QVERIFY(!panel->wordWrap());
    }

    // The path's whole line shows in the panel: accents above capitals, the cedilla and the
    // underscore. The text's ink in the rendered bar must be as tall as the same text
    // drawn alone with no limit, and lie inside the panel's border.
    void statusPanelShowsWholeLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accented capitals and underscore") << u"/home/ÁÉÇ_Ãgua/arrec.dbf"_s;
        QTest::newRow("descenders") << u"/dados/gj_py_Q/arrec.dbf"_s;
    }
    void statusPanelShowsWholeLines()
    {
        QFETCH(QString, text);
        WindowFixture f;
        TfrmPrincipal& w = *f.window;
        QLabel* panel = f.statusPanel();
        panel->setText(text);
        QWidget* bar = f.control(u"StatusBar1"_s);
        // One panel across the whole bar, with its own border only.
        QCOMPARE(panel->geometry(), bar->rect());
        QCOMPARE(panel->frameWidth(), 1);
        const QFontMetrics metrics(panel->font());
        // At least one full line of the font must fit inside the border, or accents and descenders
        // would be cut.
        QVERIFY(panel->contentsRect().height() >= metrics.height());
        QCOMPARE(bar->geometry().bottom(), w.height() - 1);

        const QImage barImage = bar->grab().toImage();
        const QRect inside = panel->contentsRect();
        // Sampled at the right end of the panel, halfway down. This needs a text short enough not
        // to reach that point, so keep new rows short.
        const QColor background = barImage.pixelColor(inside.right() - 1, inside.center().y());
        // Returns the first and last row that hold ink, or {-1, -1} if there is none. A pixel
        // counts as ink when its red, green and blue differences from the background add up to
        // more than 60: against (240, 240, 240), a pixel of (220, 220, 220) gives exactly 60 and
        // does not count, while (219, 219, 219) gives 63 and does.
        const auto inkRows = [](const QImage& image, QRect area, QColor background) {
            int top = -1, bottom = -1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                            std::abs(c.blue() - background.blue()) >
                        60) {
                        top = top < 0 ? y : top;
                        bottom = y;
                        // One ink pixel settles the row, so the scan goes on with the next row.
                        break;
                    }
                }
            return std::pair{top, bottom};
        };
        const int textWidth = metrics.horizontalAdvance(text);
        // The area is a little wider than the text but stays 4 pixels short of the panel's inner
        // width, and contentsRect already leaves out the border, whose pixels would otherwise
        // count as ink.
        const auto [top, bottom] = inkRows(
            barImage,
            QRect(inside.left(), inside.top(), std::min(textWidth + 4, inside.width() - 4), inside.height()),
            background);
        // Fails with -1 when no ink was found at all, which would otherwise make the height
        // comparison meaningless.
        QVERIFY(top > 0);

        // Three line heights tall, with the text in the middle one, so nothing of it can be cut at
        // the top or bottom; 10 pixels stay free on either side.
        QImage alone(textWidth + 20, metrics.height() * 3, QImage::Format_ARGB32);
        alone.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&alone);
            painter.setFont(panel->font());
            painter.setPen(Qt::black);
            painter.drawText(10, metrics.height() + metrics.ascent(), text);
        }
        const auto [aloneTop, aloneBottom] = inkRows(alone, alone.rect(), Qt::white);
        // Compares heights and not rows, since the text stands at a different y in each image. A
        // cut accent or descender would make the span in the bar the shorter one.
        QCOMPARE(bottom - top, aloneBottom - aloneTop);
    }

    // Each label shows its whole text and ends before its display box, whatever face stands
    // in for "MS Sans Serif".
    void labelsNeverRunIntoTheirBox()
    {
        WindowFixture f;
        for (int i = 0; i < 9; ++i) {
            // Label2 belongs to the first display box, hence the offset of 2.
            QLabel* label = f.label(i + 2);
            const QRect box = f.displayBoxes()[i]->geometry();
            // QRect::right() is the last column that belongs to the label. With a box at x 80 it
            // must be 77 or less, which leaves at least columns 78 and 79 free.
            QVERIFY2(label->geometry().right() < box.left() - 2, qPrintable(label->text()));
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
        }
        // Records which face was really used, since the widths measured here depend on it.
        qInfo("window face: %s", qPrintable(QFontInfo(f.label(10)->font()).family()));
        QLabel* label1 = f.label(1);
        QVERIFY(label1->width() >= label1->fontMetrics().horizontalAdvance(label1->text()));
    }

    // The taskbar's name for the window is the application title; its caption stays.
    void taskbarNameIsTheApplicationTitle()
    {
        WindowFixture f;
        QCOMPARE(f.window->windowIconText(), runningApplicationTitle());
        QCOMPARE(f.window->windowTitle(), u"Tervano"_s);
    }

    // The whole frame is centred, title bar included, once the window is on screen.
    void frameIsCentred()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        // Waits for the start-up check to finish either way, with a message or with the table's
        // path in the status bar, before measuring.
        QTRY_VERIFY(!f.messages.isEmpty() ||
                    f.window->statusText() == QDir::toNativeSeparators(f.tablePath()));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = f.window->frameGeometry();
        // centredPosition works from the two sizes alone, so the screen's own origin is added. It
        // is the whole screen, not the part left free by desktop panels.
        QCOMPARE(frame.topLeft(), screen.topLeft() + centredPosition(screen.size(), frame.size()));
    }

    void unreadableExecutableFolderIsToldAndEnds()
    {
        QTemporaryDir work;
        WindowFixture f(true, u"/unused"_s);
        // The executable folder is left empty, and only the form to show is filled in. U+FFFD is
        // the character that replaces bytes which could not be decoded.
        StartupFolders unknown{QString(), work.path()};
        unknown.shownExecutableFolder = u"/tmp/pasta\uFFFD"_s;
        f.open(unknown);
        QVERIFY(f.showAndSettle());
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, u"Atenção"_s);
        QVERIFY(f.messages[0].text.contains(u"'/tmp/pasta\uFFFD'"_s));
        QCOMPARE(f.quitRequests, 1);
        QCOMPARE(f.window->statusText(), QString());
        // Nothing may be created in the working folder when the executable folder is unknown.
        // Hidden files are listed too, so that none goes unnoticed.
        QVERIFY(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void tabOrder()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QWidget* number = f.numberBox();
        QPushButton* search = f.button(u"BtnBuscar"_s);
        QPushButton* print = f.button(u"BtnImprimir"_s);
        QPushButton* leave = f.button(u"BtnSair"_s);
        QCOMPARE(QApplication::focusWidget(), number);
        QTest::keyClick(number, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClick(search, Qt::Key_Tab); // BtnImprimir is disabled
        QCOMPARE(QApplication::focusWidget(), leave);
        QTest::keyClick(leave, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), number);
        // Enabled by hand to show the button's place in the order, between BtnBuscar and BtnSair,
        // without needing a search result.
        print->setEnabled(true);
        QTest::keyClick(number, Qt::Key_Tab);
        QTest::keyClick(search, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), print);
        QTest::keyClick(print, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), search);
        // BtnSair had the focus on the way round; that alone must not ask to quit.
        QCOMPARE(f.quitRequests, 0);
    }

    void startupWithTable()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QTRY_COMPARE(f.window->statusText(), QDir::toNativeSeparators(f.tablePath()));
        QCOMPARE(TfrmPrincipalTesting::table(*f.window).tablePath(), QDir::toNativeSeparators(f.tablePath()));
        // Start-up sets the table's path but does not leave the table open.
        QVERIFY(!TfrmPrincipalTesting::table(*f.window).isOpen());
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.quitRequests, 0);
        // Runs once: showing the window again does not repeat it.
        f.window->hide();
        f.window->show();
        QCoreApplication::processEvents();
        QVERIFY(f.messages.isEmpty());
    }

    void startupWithoutTable()
    {
        WindowFixture f(false);
        QVERIFY(f.showAndSettle());
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, u"Atenção"_s);
        QCOMPARE(f.messages[0].icon, MessageIcon::Error);
        // The request carries bare carriage returns. messageBoxTextIsAccessible checks that the
        // box itself shows them as line feeds.
        QCOMPARE(f.messages[0].text,
                 u"Não foi encontrado o arquivo '"_s + QDir::toNativeSeparators(f.tablePath()) +
                     u"'.\r\rLocalize o arquivo 'arrec.dbf' e adicione em 'tervano.ini'"_s);
        QCOMPARE(f.quitRequests, 1);
        // The handler ran on to its end after asking to quit.
        QCOMPARE(f.window->statusText(), QDir::toNativeSeparators(f.tablePath()));
        QCOMPARE(TfrmPrincipalTesting::table(*f.window).tablePath(), QDir::toNativeSeparators(f.tablePath()));
    }

    // The start-up check's message stands over the window as the user first sees it: the
    // window active, the focus in the number box, the box already entered (empty and
    // highlighted), not showing "0" on white.
    void startupCheckSeesTheBoxEntered()
    {
        // Without a table the start-up check has to send a message, and that gives the test a
        // moment at which to sample the window.
        WindowFixture f(false);
        struct Seen
        {
            bool active = false;
            QWidget* focus = nullptr;
            QString text;
            QColor background;
        };
        QList<Seen> seen;
        // The state is copied inside the handler because it matters at the moment of the message;
        // read after the wait, it could already have changed. The message is still added to
        // f.messages.
        const auto previous = setMessageHandler([&](QWidget*, const MessageRequest& r) {
            f.messages << r;
            seen << Seen{f.window->isActiveWindow(), QApplication::focusWidget(), f.numberBox()->text(),
                         f.numberBox()->palette().color(QPalette::Active, QPalette::Base)};
        });
        f.window->show();
        QTRY_COMPARE(seen.size(), 1);
        // The handler refers to local variables, so it is taken out before they go out of scope.
        setMessageHandler(previous);
        QVERIFY(seen[0].active);
        QCOMPARE(seen[0].focus, f.numberBox());
        QCOMPARE(seen[0].text, QString());
        QCOMPARE(seen[0].background, TfrmPrincipal::highlightColor());
    }

    // A window that does not stay active still gets its check, after a bounded wait, with
    // the box entered (highlighted; leaving for another window shows the normal form "0").
    void startupCheckRunsWithoutActivation()
    {
        WindowFixture f(false);
        // A start value that the box cannot hold, so a handler that never ran is not mistaken for
        // an empty box.
        QString textAtMessage = u"not shown"_s;
        QColor backgroundAtMessage;
        const auto previous = setMessageHandler([&](QWidget*, const MessageRequest& r) {
            f.messages << r;
            textAtMessage = f.numberBox()->text();
            backgroundAtMessage = f.numberBox()->palette().color(QPalette::Active, QPalette::Base);
        });
        // Started before show(), so the measured time includes the whole wait for activation.
        QElapsedTimer clock;
        clock.start();
        f.window->show();
        QWidget other; // takes the activation from the main window at once
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!f.window->isActiveWindow());
        // The upper bound: the check must come even though the window is not active, at most 3
        // seconds after its own waiting time.
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, TfrmPrincipal::activationWaitMs + 3000);
        setMessageHandler(previous);
        // The lower bound: the check must not give up waiting early. The 100 ms allow for timer
        // inaccuracy.
        QVERIFY(clock.elapsed() >= TfrmPrincipal::activationWaitMs - 100);
        QCOMPARE(textAtMessage, u"0"_s);
        QCOMPARE(backgroundAtMessage, TfrmPrincipal::highlightColor());
        QCOMPARE(f.quitRequests, 1);
    }

    void startupWithUnwritableFolder()
    {
        QTemporaryDir parent;
        // A folder that was never created. Writing into it fails for every user, whereas removed
        // write permission would not stop an administrator.
        const QString gone = parent.filePath(u"gone"_s);
        WindowFixture f(false, gone);
        QVERIFY(f.showAndSettle());
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, runningApplicationTitle());
        // Caption and closing full stop follow the same form as the messages checked in
        // errorGuard.
        QCOMPARE(f.messages[0].text,
                 u"Unable to write to "_s + QDir::toNativeSeparators(gone + u"/tervano.ini"_s) + u"."_s);
        // Unlike a missing table, this failure does not end the program: the window stays open,
        // with no path in the status bar or in the table.
        QCOMPARE(f.quitRequests, 0);
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->statusText(), QString());
        QCOMPARE(TfrmPrincipalTesting::table(*f.window).tablePath(), QString());
    }

    void errorGuard()
    {
        WindowFixture f;
        bool after = false;
        // Every handler of the window runs through this guard.
        QVERIFY(!runGuarded(f.window.get(), [&] {
            throw Failure(u"Campo inválido"_s);
            after = true;
        }));
        QVERIFY(!after);
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, runningApplicationTitle());
        // The Failure's text is shown with a full stop added: "Campo inválido" becomes "Campo
        // inválido."
        QCOMPARE(f.messages[0].text, u"Campo inválido."_s);
        QCOMPARE(f.messages[0].icon, MessageIcon::Error);
        QVERIFY(!runGuarded(f.window.get(), [] { throw std::runtime_error("disk (full)"); }));
        QCOMPARE(f.messages.size(), 2);
        // Not the exception's own words: what the clerk does next.
        QCOMPARE(f.messages[1].text,
                 u"Não foi possível concluir a operação por um erro interno do Tervano. Tente "
                 u"novamente; se o erro continuar, avise o suporte de informática."_s);
        QVERIFY(runGuarded(f.window.get(), [] {}));
    }

    void endingKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Keys and modifiers travel through the table as plain int and are turned back into Qt's
        // types at the key click.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("quits");
        QTest::newRow("Esc in the number box") << u"EdtNossoNro"_s << int(Qt::Key_Escape) << 0 << 1;
        QTest::newRow("Shift+Esc on a button")
            << u"BtnBuscar"_s << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << 1;
        QTest::newRow("Enter on BtnSair") << u"BtnSair"_s << int(Qt::Key_Return) << 0 << 1;
        // The keypad's Enter has a key code of its own, Key_Enter, so handling Key_Return alone
        // would miss it.
        QTest::newRow("keypad Enter on BtnSair")
            << u"BtnSair"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Space on BtnSair") << u"BtnSair"_s << int(Qt::Key_Space) << 0 << 1;
        // With Ctrl held, Enter must not press the button, hence 0 requests.
        QTest::newRow("Ctrl+Enter on BtnSair")
            << u"BtnSair"_s << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("Enter on BtnBuscar is no default click")
            << u"BtnBuscar"_s << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("Enter in the number box") << u"EdtNossoNro"_s << int(Qt::Key_Return) << 0 << 0;
    }
    void endingKeys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, quits);
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        auto* target = f.window->findChild<QWidget*>(focus);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The fixture counts the requests and the application keeps running, so rows that expect 1
        // and rows that expect 0 are checked the same way.
        QCOMPARE(f.quitRequests, quits);
    }

    void closeBoxEnds()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        f.window->close();
        QCOMPARE(f.quitRequests, 1);
    }

    void escEndsTheProgramWithCodeZero()
    {
        WindowFixture f;
        // Removes the fixture's counter, so that Esc has to end the event loop for real.
        f.window->setQuitRequest({}); // the real request
        QVERIFY(f.showAndSettle());
        // Queued before exec() so that the key arrives inside the running event loop; a quit
        // requested before the loop starts would have no effect on it.
        QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
        QTimer safety;
        safety.setSingleShot(true);
        // If Esc does not end the loop, this does so after 20 seconds with a code other than 0,
        // and the test fails instead of hanging.
        connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        safety.start(20000);
        QCOMPARE(QApplication::exec(), 0);
    }

    void accessibility()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QCOMPARE(accessibleName(f.numberBox()), u"Nosso Número:"_s);
        QCOMPARE(accessibleName(f.control(u"JvEdtCodigo"_s)), u"Código:"_s);
        QCOMPARE(accessibleName(f.control(u"JvEdtDtEmissao"_s)), u"Dt. Emiss.:"_s);
        // Awaited because the path appears only once the start-up check has run.
        QTRY_COMPARE(accessibleName(f.statusPanel()), QDir::toNativeSeparators(f.tablePath()));
    }

    void messageBoxTextIsAccessible()
    {
        // An empty handler makes showMessage open a real message box; the former one is kept for
        // the end.
        tervano::common::MessageHandler previous = setMessageHandler({});
        QStringList seen;
        bool boxSeen = false;
        // Queued before showMessage, which does not return until its box is closed; the timer
        // fires inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            // Never returns with the box still open: a failure is checked once it has closed.
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            boxSeen = true;
            seen = accessibleTexts(QAccessible::queryAccessibleInterface(box));
            box->close();
        });
        showMessage(nullptr, u"Atenção"_s, u"Linha um.\r\rLinha dois"_s);
        // Set back before the checks, because a failing QVERIFY leaves the function at once.
        setMessageHandler(previous);
        QVERIFY(boxSeen);
        // The two carriage returns of the request must reach the reader as two line feeds, within
        // one single text.
        QVERIFY2(seen.join(u'|').contains(u"Linha um.\n\nLinha dois"_s), qPrintable(seen.join(u'|')));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
