/*
 * Drives the number box with keys, clipboard, context menu, clicks and window changes, and checks
 * its text, background and focus. The box shows "0" until it is first entered; entering it empties
 * and highlights it and clears the previous result. Typing drops unwanted characters, and leaving
 * turns the text into a plain integer and takes the highlight away. Switching to another window
 * normalises the text but is no exit: the highlight stays, and coming back does not empty the box.
 * The tests call showAndSettle first because focus needs an active window.
 */
#include "windowfixture.h"

#include "app_gui/numberedit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace tervano::app;
using namespace Qt::StringLiterals;

namespace {
// Reads the Active group by name, so the answer does not depend on whether the window is active at
// that moment.
QColor background(QWidget* w)
{
    return w->palette().color(QPalette::Active, QPalette::Base);
}
// The ordinary base colour, which the box must have again once it has been left.
QColor windowColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}
} // namespace

class TestNumberEdit : public QObject
{
    Q_OBJECT
private slots:
    void startsEmptyAndHighlighted()
    {
        WindowFixture f;
        QCOMPARE(f.numberBox()->text(), u"0"_s); // before it is first entered
        QVERIFY(f.showAndSettle());
        QCOMPARE(QApplication::focusWidget(), f.numberBox());
        QCOMPARE(f.numberBox()->text(), QString());
        QCOMPARE(background(f.numberBox()), TfrmPrincipal::highlightColor());
    }

    void typingThenLeaving_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("whileEditing");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("nothing") << u""_s << u""_s << u"0"_s;
        QTest::newRow("leading zeros") << u"000123"_s << u"000123"_s << u"123"_s;
        QTest::newRow("plus") << u"+45"_s << u"+45"_s << u"45"_s;
        QTest::newRow("minus and zeros") << u"-0012"_s << u"-0012"_s << u"-12"_s;
        QTest::newRow("minus alone") << u"-"_s << u"-"_s << u"0"_s;
        QTest::newRow("letters, space, comma, full stop dropped") << u"1a 2,3.4"_s << u"1234"_s << u"1234"_s;
        // The minus is typed at position 2, and a sign is accepted only at the very start, so
        // "12-3" reads "123".
        QTest::newRow("minus after first character dropped") << u"12-3"_s << u"123"_s << u"123"_s;
        QTest::newRow("second minus dropped") << u"--5"_s << u"-5"_s << u"-5"_s;
        // Twenty nines exceed the largest signed 64-bit number, 9223372036854775807. They may
        // stand while editing, but leaving gives "0" rather than the nearest possible value.
        QTest::newRow("out of range") << QString(20, u'9') << QString(20, u'9') << u"0"_s;
        QTest::newRow("largest") << u"9223372036854775807"_s << u"9223372036854775807"_s
                                 << u"9223372036854775807"_s;
    }
    void typingThenLeaving()
    {
        QFETCH(QString, keys);
        QFETCH(QString, whileEditing);
        QFETCH(QString, afterLeaving);
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->text(), whileEditing);
        // Tab is what leaves the box; the text is compared before and after it because only
        // leaving normalises.
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
        QCOMPARE(edit->text(), afterLeaving);
        QCOMPARE(background(edit), windowColour());
    }

    void typedInFront_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("inFront");
        QTest::addColumn<QString>("whileEditing");
        QTest::addColumn<QString>("afterLeaving");
        // The filter judges the key being typed and not the text that results, so "3-5" can stand
        // in the box. Leaving then drops the minus that is no longer in front: "35".
        QTest::newRow("3 in front of -5") << u"-5"_s << u"3"_s << u"3-5"_s << u"35"_s;
        // The minus goes to position 0 and is accepted, although a plus follows. On leaving, the
        // first sign counts and the plus is dropped: "-12".
        QTest::newRow("minus in front of +12") << u"+12"_s << u"-"_s << u"-+12"_s << u"-12"_s;
    }
    void typedInFront()
    {
        QFETCH(QString, first);
        QFETCH(QString, inFront);
        QFETCH(QString, whileEditing);
        QFETCH(QString, afterLeaving);
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClicks(edit, first);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, inFront);
        QCOMPARE(edit->text(), whileEditing);
        // Enter leaves the box just as Tab does, so the text is normalised here too.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), afterLeaving);
    }

    void accentedCharacterDropped()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        // Built by hand so that the event carries "é" as its text, which is what a line edit would
        // insert.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, u"é"_s);
        QApplication::sendEvent(f.numberBox(), &press);
        QCOMPARE(f.numberBox()->text(), QString());
    }

    void minusReplacesSelectedText()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClicks(edit, u"-12"_s);
        // selectAll puts the caret at the end, where a minus would normally be dropped. It is
        // accepted because the selected text is replaced, which makes it the first character.
        edit->selectAll();
        QTest::keyClicks(edit, u"-"_s);
        QCOMPARE(edit->text(), u"-"_s);
    }

    void pasteByKeyboard_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12ab34") << u"12ab34"_s << u"1234"_s;
        // A paste is normalised at once, while the box still has the focus: with no digit left the
        // box shows "0", where typing the same letters would leave it empty.
        QTest::newRow("abc") << u"abc"_s << u"0"_s;
        // The minus is judged by its place in the pasted text. It comes second there, so it is
        // dropped even though the "x" before it goes as well.
        QTest::newRow("x-5") << u"x-5"_s << u"5"_s;
        QTest::newRow("thirty zeros then 42") << QString(30, u'0') + u"42"_s << u"42"_s;
    }
    void pasteByKeyboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QApplication::clipboard()->setText(clipboard);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), shown);
        // A paste is neither an entry nor an exit: focus and highlight stay.
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(background(edit), TfrmPrincipal::highlightColor());
    }

    void pasteFromContextMenu()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QApplication::clipboard()->setText(u"7 8x9"_s);
        bool pasted = false;
        // Queued before the event is sent, because the open menu holds up the sending call until
        // it is closed.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                // Whatever popup is open instead must not keep the test waiting.
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                return;
            }
            // Finds the action by its object name, which does not change with the language of the
            // menu.
            for (QAction* action : menu->actions())
                if (action->objectName() == u"edit-paste") {
                    action->trigger();
                    pasted = true;
                }
            // Closing the menu lets the sendEvent call below return.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        QVERIFY(pasted);
        QCOMPARE(edit->text(), u"789"_s);
        // The offscreen platform does not hand the activation back by itself.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), u"789"_s);
        QCOMPARE(background(edit), TfrmPrincipal::highlightColor()); // the menu was no entry or exit
    }

    void enterMovesToSearchButton()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
        QCOMPARE(edit->text(), u"0"_s);
        QCOMPARE(background(edit), windowColour());
        QCOMPARE(f.quitRequests, 0);
    }

    void enteringAfterAResultResetsIt()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClicks(edit, u"123"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        // Stands in for a search result: the nine boxes are filled and the print button is enabled
        // by hand.
        for (QLineEdit* box : f.displayBoxes())
            box->setText(u"valor"_s);
        f.button(u"BtnImprimir"_s)->setEnabled(true);
        // Goes back from the search button into the number box, which is the entry that has to
        // reset everything.
        QTest::keyClick(f.button(u"BtnBuscar"_s), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), QString());
        // QStringList(9) is a list of nine empty strings, one for each display box.
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QCOMPARE(background(edit), TfrmPrincipal::highlightColor());
    }

    // Typed through the window system: after the entry reset nothing can be undone, by
    // key or from the context menu, so the previous number never comes back.
    void undoAfterTheEntryResetLeavesTheBoxEmpty()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QWindow* window = f.window->windowHandle();
        // Sent to the window, not to the box, so each key goes to whichever widget has the focus.
        // Enter at the end moves it to the search button.
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_Return})
            QTest::keyClick(window, key);
        QCOMPARE(QApplication::focusWidget(), f.button(u"BtnBuscar"_s));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), QString());
        QVERIFY(!edit->isUndoAvailable()); // the menu's "Desfazer" is disabled
        // If the reset had gone into the undo history, this would bring "123" back.
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        // Undo still works for what is typed afterwards.
        QTest::keyClick(window, Qt::Key_4);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
    }

    void clickIntoTheFocusedBoxChangesNothing()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QTest::keyClicks(f.numberBox(), u"55"_s);
        // The box already has the focus, so the click is no new entry and must not empty it.
        QTest::mouseClick(f.numberBox(), Qt::LeftButton);
        QCOMPARE(f.numberBox()->text(), u"55"_s);
    }

    void focusFromCodeResetsBeforeReturning()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QTest::keyClicks(edit, u"9"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        f.control<QLineEdit>(u"JvEdtValor"_s)->setText(u"1,00"_s);
        f.window->focusNumberEntry();
        // No events are processed between the call and these checks, so the reset must be complete
        // when focusNumberEntry returns.
        QCOMPARE(edit->text(), QString());
        QCOMPARE(f.control<QLineEdit>(u"JvEdtValor"_s)->text(), QString());
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void switchingWindowsKeepsTheHighlight()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        NumberEdit* edit = f.numberBox();
        QWidget other;
        auto* otherEdit = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        otherEdit->setFocus();
        QCOMPARE(edit->text(), u"0"_s); // normalised on deactivation
        QCOMPARE(background(edit), TfrmPrincipal::highlightColor());
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // The window gives the focus back to the box on activation. That looks like an entry but
        // must not be treated as one.
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), u"0"_s); // not emptied again
        QCOMPARE(background(edit), TfrmPrincipal::highlightColor());
    }
};

QTEST_MAIN(TestNumberEdit)
#include "tst_numberedit.moc"
