// When the start-up check runs: the order in which the window's events may come.
#include "app/startupgate.h"

#include <QTest>

using tervano::app::StartupGate;
using namespace Qt::StringLiterals;

// Each row of course_data() is a script of events, and course() plays it on a fresh StartupGate,
// so no state passes from one row to the next.
class TestStartupGate : public QObject
{
    Q_OBJECT

private slots:
    void course_data()
    {
        // Events and answers pair by position: the first answer belongs to the first event, so
        // both lists need the same length.
        QTest::addColumn<QStringList>("events");
        // What each event answered: "run" (the check starts), "post" (its message is posted
        // again), "-" (nothing).
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("finalState");

        const int waiting = int(StartupGate::State::Waiting);
        const int running = int(StartupGate::State::Running);
        const int done = int(StartupGate::State::Done);
        QTest::newRow("active and entered before the message")
            << QStringList{u"entry"_s, u"message active"_s} << QStringList{u"-"_s, u"run"_s} << running;
        // Neither activation nor entry is enough alone. Each only has the message posted again,
        // and the check runs when a message finds the window active after the entry.
        QTest::newRow("message first, then activation and entry")
            << QStringList{u"message"_s, u"activate"_s, u"message"_s, u"entry"_s, u"message active"_s}
            << QStringList{u"-"_s, u"post"_s, u"-"_s, u"post"_s, u"run"_s} << running;
        QTest::newRow("active but never entered")
            << QStringList{u"message active"_s} << QStringList{u"-"_s} << waiting;
        // The end of the wait stands in for both missing events: the next message runs the check
        // though the window is inactive and was never entered.
        QTest::newRow("never activated: the wait runs out")
            << QStringList{u"message"_s, u"wait over"_s, u"message"_s}
            << QStringList{u"-"_s, u"post"_s, u"run"_s} << running;
        // Done is final: after the check has ended, neither a message nor an activation brings an
        // answer.
        QTest::newRow("runs once") << QStringList{u"entry"_s, u"message active"_s, u"ended"_s,
                                                  u"message active"_s, u"activate"_s}
                                   << QStringList{u"-"_s, u"run"_s, u"-"_s, u"-"_s, u"-"_s} << done;
        QTest::newRow("a second message while it runs")
            << QStringList{u"entry"_s, u"message active"_s, u"message active"_s, u"wait over"_s}
            << QStringList{u"-"_s, u"run"_s, u"-"_s, u"-"_s} << running;
    }

    void course()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, answers);
        QFETCH(int, finalState);

        StartupGate gate;
        QStringList got;
        for (const QString& event : events) {
            if (event == u"message active" || event == u"message")
                got << (gate.messageArrived(event == u"message active") ? u"run"_s : u"-"_s);
            else if (event == u"entry")
                got << (gate.entryReset() ? u"post"_s : u"-"_s);
            else if (event == u"activate")
                got << (gate.activated() ? u"post"_s : u"-"_s);
            else if (event == u"wait over")
                got << (gate.activationWaitOver() ? u"post"_s : u"-"_s);
            else if (event == u"ended") {
                // checkEnded() gives no answer to record, so "-" is added by hand to keep the
                // lists in step.
                gate.checkEnded();
                got << u"-"_s;
            }
        }
        QCOMPARE(got, answers);
        QCOMPARE(int(gate.state()), finalState);
    }
};

QTEST_GUILESS_MAIN(TestStartupGate)
#include "tst_startupgate.moc"
