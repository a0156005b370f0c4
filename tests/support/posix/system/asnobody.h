#pragma once
// Permission cases need an account that file modes bind. Run as root (as CI does), the
// process takes the "nobody" account's effective ids until destroyed; otherwise it stays
// itself, already bound by the modes.

#include <sys/types.h>
#include <unistd.h>

class AsNobody
{
public:
    static constexpr uid_t nobody = 65534;
    // Why the system has no account whose rights file modes bind; null here.
    static constexpr const char* unavailable = nullptr;

    AsNobody()
    {
        if (geteuid() != 0)
            return;
        m_switched = setegid(nobody) == 0 && seteuid(nobody) == 0;
    }
    ~AsNobody()
    {
        if (m_switched) {
            (void)seteuid(0);
            (void)setegid(0);
        }
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

    // Root could not take the account: the modes would not bind.
    bool failed() const { return geteuid() == 0; }

private:
    bool m_switched = false;
};
