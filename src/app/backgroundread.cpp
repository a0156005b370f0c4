/*
 * Runs table reads on detached threads while the window's thread polls them. start() hands the
 * work a share of the state; the work reports through ReadControl, and look(), driven by a timer,
 * compares counters and clocks to emit the signals. Stopping is cooperative: stop() sets a flag
 * that the work meets as a ReadStopped exception at its next report. IndexProof runs on the same
 * kind of thread, and a read takes over its results through waitAndAdopt().
 */
#include "app/backgroundread.h"

#include <QElapsedTimer>

#include <QLocale>

#include <chrono>
#include <thread>

namespace tervano::app {

void ReadControl::progress(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    alive();
}

void ReadControl::alive()
{
    ++m_signs;
    if (m_stop)
        throw ReadStopped{};
}

void ReadControl::pause(int milliseconds)
{
    // The predicate is tested before sleeping, so a stop() that came earlier ends the pause at
    // once. The pause returns normally either way; the caller must check for the stop itself.
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop.load(); });
}

void ReadControl::stop()
{
    {
        // Set under the mutex: otherwise the flag could change between pause()'s test and its
        // sleep, and the wake-up would be lost.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

namespace {
std::atomic<int> readsRunning{0};
} // namespace

int BackgroundRead::running()
{
    return readsRunning.load();
}

struct BackgroundRead::Shared
{
    ReadControl control;
    std::atomic<bool> finished{false};
};

BackgroundRead::BackgroundRead(ReadTiming timing, QObject* parent)
    : QObject(parent), m_timing(timing), m_shared(std::make_shared<Shared>())
{
    m_looks.setInterval(m_timing.lookEveryMs);
    connect(&m_looks, &QTimer::timeout, this, &BackgroundRead::look);
}

BackgroundRead::~BackgroundRead()
{
    // A read still running is told to stop and left to end alone.
    m_shared->control.stop();
}

void BackgroundRead::start(Work work)
{
    m_running.start();
    m_sinceSign.start();
    m_looks.start();
    // The thread keeps its own share of the state: the window may be gone when it returns.
    runDetached([shared = m_shared, work = std::move(work)] {
        try {
            work(shared->control);
        } catch (...) {
            // ReadStopped, or a fault the work did not catch: either way the window
            // decides from what it sees.
        }
        shared->finished = true;
    });
}

void BackgroundRead::cancel()
{
    // m_sinceCancel is valid only once started, so it doubles as the cancelled flag; a second
    // cancel() cannot prolong the wait.
    if (m_ended || m_sinceCancel.isValid())
        return;
    m_shared->control.stop();
    m_sinceCancel.start();
    look();
}

bool BackgroundRead::stillRunning() const
{
    return !m_shared->finished;
}

const ReadControl& BackgroundRead::control() const
{
    return m_shared->control;
}

void BackgroundRead::look()
{
    if (m_ended)
        return;
    const ReadControl& control = m_shared->control;
    // Tested before the plain finished case, so a cancelled read never ends as Done, even when its
    // work completed.
    if (m_sinceCancel.isValid()) {
        if (m_shared->finished || m_sinceCancel.elapsed() >= m_timing.stopWaitMs)
            end(ReadEnd::Cancelled);
        return;
    }
    if (m_shared->finished) {
        end(ReadEnd::Done);
        return;
    }
    if (control.signs() != m_lastSigns) {
        m_lastSigns = control.signs();
        m_sinceSign.start();
    } else if (m_sinceSign.elapsed() >= m_timing.silentAfterMs) {
        m_shared->control.stop();
        end(ReadEnd::Silent);
        return;
    }
    if (!m_progressDue && m_running.elapsed() >= m_timing.progressAfterMs) {
        m_progressDue = true;
        emit progressDue();
    }
    if (m_progressDue && control.done() != m_lastDone) {
        m_lastDone = control.done();
        emit progressed(control.done(), control.total());
    }
}

void BackgroundRead::end(ReadEnd end)
{
    // Set before the signal, so a slot that calls cancel() finds the read ended and no second end
    // follows.
    m_ended = true;
    m_looks.stop();
    emit ended(end);
}

void runDetached(std::function<void()> work)
{
    // Counted before the thread exists, so running() already includes it when this function
    // returns.
    ++readsRunning;
    std::thread([work = std::move(work)] {
        work();
        --readsRunning;
    }).detach();
}

struct IndexProof::Shared
{
    lookup::CollectionTable prover{QStringLiteral("t1")};
    std::atomic<bool> running{false};
};

IndexProof::IndexProof(const QString& tablePath, const QStringList& indexFiles)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->prover.setTablePath(tablePath);
    m_shared->prover.setIndexFiles(indexFiles);
}

void IndexProof::start()
{
    // Test and set in one step, so two calls cannot both start work on the same prover.
    if (m_shared->running.exchange(true))
        return;
    runDetached([shared = m_shared] {
        try {
            // Any number will do: the count is made on the way to the answer, hit or miss.
            shared->prover.open(lookup::SearchCondition{QStringLiteral("pa_arrec"), QStringLiteral("0")});
        } catch (...) {
            // A table the proof cannot read is the searches' to report.
        }
        // Closed before the flag falls, because prover() hands the table out as soon as it does.
        shared->prover.close();
        shared->running = false;
    });
}

bool IndexProof::running() const
{
    return m_shared->running;
}

const lookup::CollectionTable* IndexProof::prover() const
{
    return m_shared->running ? nullptr : &m_shared->prover;
}

void IndexProof::waitAndAdopt(ReadControl& control, int milliseconds, lookup::CollectionTable& table) const
{
    QElapsedTimer waited;
    waited.start();
    while (running() && waited.elapsed() < milliseconds) {
        control.pause(20);
        if (control.stopped())
            throw ReadStopped{};
    }
    // When the wait timed out, prover() is null and the table keeps what it had.
    if (const lookup::CollectionTable* proven = prover())
        table.adoptIndexProofs(*proven);
}

QString searchProgressText(qint64 done, qint64 total)
{
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    // 1500000 bytes give "1,5": a megabyte is 1e6 bytes here, written with the Brazilian decimal
    // comma.
    const auto megabytes = [&](qint64 bytes) { return portuguese.toString(double(bytes) / 1e6, 'f', 1); };
    QString text = QStringLiteral("Procurando o nosso número…");
    if (total > 0)
        text += QStringLiteral("\n%1 MB de %2 MB lidos").arg(megabytes(done), megabytes(total));
    return text;
}

} // namespace tervano::app
