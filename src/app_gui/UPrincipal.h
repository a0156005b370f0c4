#pragma once

#include "app/backgroundread.h"
#include "app/recordsearch.h"
#include "app/startupcheck.h"
#include "app/startupgate.h"
#include "lookup/collectiontable.h"
#include "report/sheetreport.h"
#include "report_gui/reportsession.h"

#include <QEvent>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
struct TfrmPrincipalTesting;

namespace tervano::app {

class NumberEdit;

// The main window: the number entry box, the three buttons, the nine display boxes of
// "Dados de identificação" inside the disabled Panel1, and the status bar. Each control's
// object name is its name (findChild reaches it); the window alone holds the controls.
class TfrmPrincipal : public QWidget
{
    Q_OBJECT
public:
    // `reportSession` is what the print button's preview keeps from one sheet to the next
    // and the services it reaches the outside through.
    TfrmPrincipal(StartupFolders folders, report::ReportSession reportSession, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // The private message that runs the start-up check once the window is on screen.
    static const QEvent::Type VerificaArquivoEvent;

    // How long the start-up check waits for the window's activation and the entry reset
    // before it runs anyway (a window manager may never activate the window).
    static constexpr int activationWaitMs = 2000;

    // The status bar's single panel.
    QString statusText() const;

    // Moves the focus to EdtNossoNro; when it came from another control the entry reset
    // has run before this returns.
    void focusNumberEntry();

    // Replaces what the quit request does (tests count requests instead of ending).
    void setQuitRequest(std::function<void()> quit) { m_quit = std::move(quit); }

    static QColor highlightColor() { return QColor(255, 255, 221); }

    // How long the window waits on a read before it shows progress or gives the server up.
    void setReadTiming(const ReadTiming& timing) { m_readTiming = timing; }
    // Called on the read's thread before each file a read opens (with its path) and after
    // each block of the table: where a test makes the file server slow or silent.
    using ReadHook = std::function<void(const QString& path)>;
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window tests look at the table component "t1" through it.
    friend struct ::TfrmPrincipalTesting;
    // Runs an event handler through the application's error box.
    bool runHandler(const std::function<void()>& handler);
    // The window's parts, built in tab order.
    void buildControls();
    void buildNumberEntry();
    void buildButtons();
    void buildIdentificationGroup();
    void buildStatusBar();
    void connectHandlers();

    // Event handlers.
    void BtnBuscarClick();
    void BtnImprimirClick();
    void BtnSairClick();
    void EdtNossoNroEnter();
    void EdtNossoNroExit();
    void EdtNossoNroKeyPress(QChar& key);
    void FormShow();
    void FormKeyDown(QKeyEvent* event);
    void WMVerificaArquivo();

    // Posts the quit request (exit code 0); the calling handler runs on to its end.
    void requestQuit();
    // The nine display boxes in their fixed order (Codigo ... DtEmissao).
    QList<QLineEdit*> displayBoxes() const;
    void setStatusText(const QString& text);
    void centreOnScreen();
    void recentreWhenFrameKnown();
    QRect scaled(int left, int top, int width, int height) const;
    void setNumberEntryBackground(const QColor& color);
    void runStartupCheckWhenReady();
    void onActivationWaitOver();
    // Runs `work` off the window's thread and waits for it as a modal box does: the window
    // takes no input but keeps painting; after a while a progress window with "Cancelar"
    // opens. std::nullopt when the program is ending meanwhile.
    std::optional<ReadEnd> waitForRead(const std::function<QString(qint64, qint64)>& progressText,
                                       BackgroundRead::Work work);
    // After a read left running: the next one reads through a table component of its own.
    void leaveTableBehind();
    // A search that gave no answer: the boxes as after "não encontrado".
    void showNoRecord();
    // The indexes' proof runs in the background from the passed start-up check on, again
    // and again (cheap while nothing changed); what it learnt goes to t1 between reads.
    void startIndexProofs();
    void adoptIndexProofs();

    NumberEdit* EdtNossoNro = nullptr;
    QPushButton* BtnBuscar = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* BtnSair = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* JvEdtCodigo = nullptr;
    QLineEdit* JvEdtUnid = nullptr;
    QLineEdit* JvEdtTrib = nullptr;
    QLineEdit* JvEdtAno = nullptr;
    QLineEdit* JvEdtSubTrib = nullptr;
    QLineEdit* JvEdtParcela = nullptr;
    QLineEdit* JvEdtValor = nullptr;
    QLineEdit* JvEdtDtVenc = nullptr;
    QLineEdit* JvEdtDtEmissao = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* m_statusPanel = nullptr;

    StartupFolders m_folders;
    // Shared with the read that uses it, which may outlive the window.
    std::shared_ptr<lookup::CollectionTable> t1;
    report::SheetReport frxReport1;
    report::ReportSession m_reportSession;
    double m_scale = 1.0;
    // The boxes of app::kShownFields, in that order.
    std::array<QLineEdit*, app::kShownFields.size()> m_shownBoxes{};
    bool m_shownOnce = false;
    QSize m_centredFrameSize;
    StartupGate m_startup;
    QTimer* m_activationWait = nullptr;
    ReadTiming m_readTiming;
    ReadHook m_readHook;
    BackgroundRead* m_read = nullptr; // the read being waited for
    std::unique_ptr<IndexProof> m_proof;
    QTimer* m_proofTimer = nullptr;
    std::function<void()> m_quit;
};

} // namespace tervano::app
