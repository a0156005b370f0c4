/*
 * Drives showMessage along two routes. One test swaps in a handler that collects the requests, so
 * no box opens; the other lets the real QMessageBox appear, and a timer set up beforehand finds it
 * among the top-level widgets, copies its properties and closes it. The copy travels back in a
 * Seen, which the data-driven test compares with the expected icon, text, modality and buttons.
 */
#include "common_gui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::common;

namespace {

// What the real box showed, read while it is open.
struct Seen
{
    bool found = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Shows the box without a handler, reads it once it is open and presses OK.
Seen showReal(const QString& caption, const QString& text, MessageIcon icon)
{
    // The lambda below fills this by reference, which works because showMessage does not return
    // until the box closes. If the timer finds no visible box, found stays false and the caller's
    // QVERIFY reports it.
    Seen seen;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            // Everything is copied before the click, since closing the box may end its life.
            seen = {true,
                    box->windowTitle(),
                    box->text(),
                    box->icon(),
                    box->windowModality(),
                    box->textFormat(),
                    box->standardButtons()};
            reader.stop();
            // A box without an OK button is closed by done(0), so that the test fails on its
            // buttons instead of hanging.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
            return;
        }
    });
    // Must start before showMessage: the timer fires from the event loop the box runs, and the
    // next line blocks until then.
    reader.start();
    showMessage(nullptr, caption, text, icon);
    return seen;
}

} // namespace

// addColumn and QFETCH carry the enum as a meta-type. The macro has to stand at global scope, with
// the full name.
Q_DECLARE_METATYPE(tervano::common::MessageIcon)

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void handlerSeesEveryBox()
    {
        QList<MessageRequest> seen;
        const auto previous = setMessageHandler([&](QWidget*, const MessageRequest& r) { seen << r; });
        showMessage(nullptr, QStringLiteral("Atenção"), QStringLiteral("Nosso número não encontrado."));
        // Restored before the comparisons: a failing QCOMPARE returns at once and would leave a
        // handler that refers to the dead local list.
        setMessageHandler(previous);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().caption, QStringLiteral("Atenção"));
        QCOMPARE(seen.first().text, QStringLiteral("Nosso número não encontrado."));
        QCOMPARE(seen.first().icon, MessageIcon::Error);
    }

    void realBox_data()
    {
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QMessageBox::Icon>("qtIcon");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error") << MessageIcon::Error << u"Nosso número não encontrado."_s
                               << QMessageBox::Critical << u"Nosso número não encontrado."_s;
        QTest::newRow("warning, lone CR") << MessageIcon::Warning << u"Linha um\rLinha dois"_s
                                          << QMessageBox::Warning << u"Linha um\nLinha dois"_s;
        QTest::newRow("information, CR LF") << MessageIcon::Information << u"Linha um\r\nLinha dois"_s
                                            << QMessageBox::Information << u"Linha um\nLinha dois"_s;
        QTest::newRow("markup stays text")
            << MessageIcon::Error << u"<b>A & B</b>"_s << QMessageBox::Critical << u"<b>A & B</b>"_s;
    }
    void realBox()
    {
        QFETCH(MessageIcon, icon);
        QFETCH(QString, text);
        QFETCH(QMessageBox::Icon, qtIcon);
        QFETCH(QString, shown);
        const Seen seen = showReal(u"Atenção"_s, text, icon);
        QVERIFY(seen.found);
        QCOMPARE(seen.title, u"Atenção"_s);
        QCOMPARE(seen.text, shown);
        QCOMPARE(seen.icon, qtIcon);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
