// The program as a user could start it, with Qt's own options on its command line: the
// application object passes none of them to Qt.
#include "windowfixture.h"

#include "app_gui/numberedit.h"
#include "app_gui/shellapplication.h"

#include <QApplication>
#include <QTest>

using namespace tervano::app;
using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT
public:
    explicit TestCommandLine(QByteArray programName) : m_programName(std::move(programName)) {}

private slots:
    void qtOptionsAreNotHonoured()
    {
        QCOMPARE(QCoreApplication::arguments(), QStringList{QString::fromLocal8Bit(m_programName)});
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QCOMPARE(f.window->windowTitle(), u"Tervano"_s);
        QCOMPARE(f.window->windowHandle()->title(), u"Tervano"_s);
        QCOMPARE(f.window->layoutDirection(), Qt::LeftToRight);
    }

    // Typed through the window system: "1", "2", Home, Right, "3" reads "132" left to
    // right; a mirrored box would move the caret the other way and read "312".
    void keysMoveTheCaretLeftToRight()
    {
        WindowFixture f;
        QVERIFY(f.showAndSettle());
        QWindow* window = f.window->windowHandle();
        QCOMPARE(QApplication::focusWidget(), f.numberBox());
        QTest::keyClick(window, Qt::Key_1);
        QTest::keyClick(window, Qt::Key_2);
        QTest::keyClick(window, Qt::Key_Home);
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_3);
        QCOMPARE(f.numberBox()->text(), u"132"_s);
    }

private:
    QByteArray m_programName;
};

int main(int argc, char* argv[])
{
    char reverse[] = "-reverse", title[] = "-qwindowtitle", other[] = "Outro", style[] = "-style",
         fusion[] = "fusion";
    char* userLine[] = {argv[0], reverse, title, other, style, fusion, nullptr};
    ShellApplication app(6, userLine);
    TestCommandLine test(argv[0]);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandline.moc"
