#pragma once

#include "app_gui/numberedit.h"
#include "app_gui/UPrincipal.h"
#include "common_gui/messagebox.h"
#include "support/fakereportdialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The window's table component "t1", which the user never sees but whose state (the file
// it names, whether it is held open) the tests check.
struct TfrmPrincipalTesting
{
    static const tervano::lookup::CollectionTable& table(const tervano::app::TfrmPrincipal& window)
    {
        return *window.t1;
    }
};

// A main window over temporary executable and working folders, with the message boxes
// and the quit request recorded instead of shown or acted on, and the print button's
// dialogs, printers and clock answered by doubles. Controls are reached by their names.
struct WindowFixture
{
    QTemporaryDir exeDir;
    QTemporaryDir workDir;
    QList<tervano::common::MessageRequest> messages;
    int quitRequests = 0;
    tervano::report::testing::FakeEnvironment report;
    std::unique_ptr<tervano::app::TfrmPrincipal> window;
    tervano::common::MessageHandler previousHandler;

    explicit WindowFixture(bool withTable = true, QString exeFolder = {})
    {
        if (withTable) {
            QFile table(exeDir.filePath(QStringLiteral("arrec.dbf")));
            (void)table.open(QIODevice::WriteOnly);
        }
        previousHandler = tervano::common::setMessageHandler(
            [this](QWidget*, const tervano::common::MessageRequest& r) { messages << r; });
        open(tervano::app::StartupFolders{exeFolder.isEmpty() ? exeDir.path() : exeFolder, workDir.path()});
    }
    ~WindowFixture()
    {
        window.reset();
        tervano::common::setMessageHandler(previousHandler);
    }

    // Replaces the window with one over other folders.
    void open(const tervano::app::StartupFolders& folders)
    {
        window = std::make_unique<tervano::app::TfrmPrincipal>(folders, report.session());
        window->setQuitRequest([this] { ++quitRequests; });
    }

    QString tablePath() const { return exeDir.filePath(QStringLiteral("arrec.dbf")); }

    // Shows the window, waits until it is active and the start-up check has run.
    bool showAndSettle()
    {
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    // The window's control of that name; a missing one ends the test run.
    template <class T = QWidget> T* control(const QString& name) const
    {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("the main window has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return found;
    }
    tervano::app::NumberEdit* numberBox() const
    {
        return control<tervano::app::NumberEdit>(QStringLiteral("EdtNossoNro"));
    }
    QPushButton* button(const QString& name) const { return control<QPushButton>(name); }
    QLabel* label(int number) const { return control<QLabel>(QStringLiteral("Label%1").arg(number)); }
    QLabel* statusPanel() const { return control<QLabel>(QStringLiteral("StatusBar1Panel")); }

    // The nine display boxes in the order the window shows them, top to bottom.
    QList<QLineEdit*> displayBoxes() const
    {
        QList<QLineEdit*> boxes;
        for (const char16_t* name : {u"JvEdtCodigo", u"JvEdtUnid", u"JvEdtTrib", u"JvEdtAno", u"JvEdtSubTrib",
                                     u"JvEdtParcela", u"JvEdtValor", u"JvEdtDtVenc", u"JvEdtDtEmissao"})
            boxes << control<QLineEdit>(QString::fromUtf16(name));
        return boxes;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const QLineEdit* box : displayBoxes())
            texts << box->text();
        return texts;
    }
};
