#pragma once

namespace tervano::app {

// When the start-up check runs. Its message is posted at the window's first showing; it
// runs once the window is active and the number box has had its entry reset, so that its
// message box stands over the window as the clerk first sees it, or once the activation
// wait is over (a window manager may never activate the window). Each event says whether
// the check's message is to be posted (again) now.
class StartupGate
{
public:
    enum class State
    {
        NotAsked, // the message has not arrived yet
        Waiting,  // it arrived too early: waiting for the activation and the entry reset
        Running,  // the check is running (its read off the window's thread)
        Done
    };

    State state() const { return m_state; }
    bool entryWasReset() const { return m_entryReset; }

    // The check's message was taken from the queue: true when the check is to run now
    // (the gate is then Running); else the gate waits.
    bool messageArrived(bool windowActive)
    {
        if (m_state == State::Running || m_state == State::Done)
            return false;
        if ((windowActive && m_entryReset) || m_waitOver) {
            m_state = State::Running;
            return true;
        }
        m_state = State::Waiting;
        return false;
    }
    // The number box was entered for the first time.
    bool entryReset()
    {
        m_entryReset = true;
        return m_state == State::Waiting;
    }
    bool activated() const { return m_state == State::Waiting; }
    bool activationWaitOver()
    {
        m_waitOver = true;
        return m_state == State::Waiting || m_state == State::NotAsked;
    }
    void checkEnded() { m_state = State::Done; }

private:
    State m_state = State::NotAsked;
    bool m_entryReset = false;
    bool m_waitOver = false;
};

} // namespace tervano::app
