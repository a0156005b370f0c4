// Another program that keeps the collection table open and rewrites one of its records, as an
// xBase tax system does: the table opened for reading and writing, shared with everyone; the
// record locked, written in one piece, held locked a moment, then released. Prints "pronto"
// once the table is open, and at the end how many times it wrote the record.
//   lockingwriter TABLE OFFSET VERSION_A VERSION_B MILLISECONDS
// The two versions are files holding the record's bytes; they are written in turn. Any failed
// call ends the program with exit code 1 and the call's name and error number.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int failed(const char* call)
{
    std::printf("falhou: %s (%lu)\n", call, GetLastError());
    std::fflush(stdout);
    return 1;
}

bool readWhole(const wchar_t* path, std::string* bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes->append(buffer, got);
    CloseHandle(file);
    return ok;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count != 6) {
        std::printf("uso: lockingwriter TABELA POSICAO VERSAO_A VERSAO_B MILISSEGUNDOS\n");
        return 2;
    }
    const unsigned long long offset = std::wcstoull(argv[2], nullptr, 10);
    std::vector<std::string> versions(2);
    if (!readWhole(argv[3], &versions[0]) || !readWhole(argv[4], &versions[1]) ||
        versions[0].size() != versions[1].size() || versions[0].empty())
        return failed("ler as versões");
    const DWORD length = DWORD(versions[0].size());
    const ULONGLONG until = GetTickCount64() + std::wcstoul(argv[5], nullptr, 10);

    HANDLE table = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (table == INVALID_HANDLE_VALUE)
        return failed("CreateFileW");
    std::printf("pronto\n");
    std::fflush(stdout);

    long writes = 0;
    while (GetTickCount64() < until) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(offset >> 32);
        if (!LockFileEx(table, LOCKFILE_EXCLUSIVE_LOCK, 0, length, 0, &at))
            return failed("LockFileEx");
        const std::string& version = versions[size_t(writes % 2)];
        DWORD written = 0;
        OVERLAPPED writeAt = at;
        if (!WriteFile(table, version.data(), length, &written, &writeAt) || written != length)
            return failed("WriteFile");
        Sleep(2);
        if (!UnlockFileEx(table, 0, length, 0, &at))
            return failed("UnlockFileEx");
        ++writes;
        Sleep(3);
    }
    if (!CloseHandle(table))
        return failed("CloseHandle");
    std::printf("escritas: %ld\n", writes);
    return 0;
}
