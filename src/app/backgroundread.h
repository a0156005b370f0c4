#pragma once

#include "lookup/collectiontable.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tervano::app {

// Thrown inside a read that is to stop (the clerk cancelled, the server went silent, the
// program ends). Deliberately not a std::exception: the search's own failure handling must
// not turn it into an error box.
struct ReadStopped
{
};

// What a read off the window's thread and the window share: how far the read has come,
// each sign of life it gave, and whether it is to stop.
class ReadControl
{
public:
    // Between two blocks of the table (0 of 0: a new reading starts). Throws ReadStopped
    // once stop() has been called.
    void progress(qint64 done, qint64 total);
    // A sign of life where nothing is counted; throws ReadStopped once stopped.
    void alive();
    // The pause before reading a changing table again, cut short by stop().
    void pause(int milliseconds);

    void stop();
    bool stopped() const { return m_stop.load(); }
    qint64 done() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }
    // Grows with every progress or sign of life.
    quint64 signs() const { return m_signs.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<quint64> m_signs{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// How long the window waits on a read before it does something about it.
struct ReadTiming
{
    int progressAfterMs = 500; // then the progress window opens
    int silentAfterMs = 15000; // without a sign of life: the server does not answer
    int stopWaitMs = 150;      // after a cancel, the wait for the read to stop before leaving it
    int lookEveryMs = 15;      // how often the window looks at the read
    int proofEveryMs = 2000;   // how often the indexes' proof looks at the files again
    // How long a search waits for a proof of the indexes under way, which reads far less than
    // the scan it would otherwise take; well below silentAfterMs, since the wait gives no sign.
    int proofWaitMs = 10000;
};

enum class ReadEnd
{
    Done,      // the work returned (or threw something other than ReadStopped)
    Cancelled, // cancel() was called
    Silent     // no sign of life within silentAfterMs
};

// One read of the table on a thread of its own, so the window keeps painting. The thread
// owns everything it reads with (the work's captures and the control); a read the window
// stops waiting for (cancelled, or stuck in the system on a server that does not answer)
// runs on alone and whatever it finds is dropped. The window's thread looks at it through a
// timer: nothing is ever posted to an object that may be gone.
class BackgroundRead : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(ReadControl&)>;

    explicit BackgroundRead(ReadTiming timing, QObject* parent = nullptr);
    ~BackgroundRead() override;

    void start(Work work);
    // Asks the read to stop: ended(Cancelled) follows within stopWaitMs (plus one look).
    void cancel();
    // The read's thread has not returned (after an end other than Done: it was left behind).
    bool stillRunning() const;
    const ReadControl& control() const;
    // Reads of the whole program whose thread has not returned: the program then ends
    // without waiting for them (one may be stuck in the system for good).
    static int running();

signals:
    // The read has run for progressAfterMs.
    void progressDue();
    void progressed(qint64 done, qint64 total);
    void ended(tervano::app::ReadEnd end);

private:
    void look();
    void end(ReadEnd end);

    struct Shared;
    ReadTiming m_timing;
    std::shared_ptr<Shared> m_shared;
    QTimer m_looks;
    QElapsedTimer m_running;
    QElapsedTimer m_sinceSign;
    QElapsedTimer m_sinceCancel;
    quint64 m_lastSigns = 0;
    qint64 m_lastDone = -1;
    bool m_progressDue = false;
    bool m_ended = false;
};

// Runs `work` on a thread of its own that nothing waits for, counted in
// BackgroundRead::running() while it runs.
void runDetached(std::function<void()> work);

// Proves in the background that the indexes kept with the table cover it, so that no search
// has to count their keys: a table component of its own searches once, counting where no
// count holds for the files as they are now. The window hands what it learnt to its own
// table component (CollectionTable::adoptIndexProofs) while no read uses that.
class IndexProof
{
public:
    IndexProof(const QString& tablePath, const QStringList& indexFiles);

    // Starts a proof unless one is running.
    void start();
    bool running() const;
    // The table component that proved, once its proof has ended; null while one runs.
    const lookup::CollectionTable* prover() const;
    // Inside a read: waits up to `milliseconds` while the proof runs (ReadStopped when the
    // read is stopped), then gives `table` what the proof has learnt, if it has ended.
    void waitAndAdopt(ReadControl& control, int milliseconds, lookup::CollectionTable& table) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The progress window's text: what is being done and how much of the table has been read.
QString searchProgressText(qint64 done, qint64 total);

} // namespace tervano::app
