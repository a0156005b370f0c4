#pragma once
// A write that fails part-way comes from a limit on the size of the files a process writes;
// Windows sets no such limit: those cases skip there.

class FileSizeLimit
{
public:
    static constexpr const char* unavailable = "Windows sets no limit on the size of a file a process writes";

    explicit FileSizeLimit(long long) {}
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return false; }
};
