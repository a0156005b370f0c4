#pragma once
// Permission cases take an account that file modes bind; Windows has no such modes and no
// account a test can switch to: they skip there.

class AsNobody
{
public:
    static constexpr const char* unavailable =
        "Windows has no file modes, nor another account a test can take";

    AsNobody() = default;
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    bool failed() const { return true; }
};
