#include "childoutputfile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

HANDLE fileOf(ClientData handle)
{
    return static_cast<HANDLE>(handle);
}

QString systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return message.isEmpty() ? QStringLiteral("error %1").arg(code) : message;
}

} // namespace

// Opened for reading and appending only: without the right to write at a
// position, every write through the handle and the programs' duplicates of it
// lands at the end, whatever the console has read. Deleted when the last
// handle closes, the console's or a program's.
bool ChildOutputFile::createFile(ClientData *handle, QString *error)
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
    if (folderLength == 0 || folderLength > MAX_PATH || GetTempFileNameW(folder, L"ztc", 0, path) == 0) {
        *error = systemMessage(GetLastError());
        return false;
    }
    const HANDLE file = CreateFileW(path, GENERIC_READ | FILE_APPEND_DATA | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = systemMessage(GetLastError());
        DeleteFileW(path);
        return false;
    }
    // Sparse, so that the space of what was read can be given back.
    const HANDLE writable = ReOpenFile(file, FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writable != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        DeviceIoControl(writable, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        CloseHandle(writable);
    }
    *handle = file;
    return true;
}

void ChildOutputFile::closeFile(ClientData handle)
{
    CloseHandle(fileOf(handle));
}

qint64 ChildOutputFile::fileSize(ClientData handle)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(fileOf(handle), &size) ? qint64(size.QuadPart) : -1;
}

qint64 ChildOutputFile::readAt(ClientData handle, char *buffer, qint64 length, qint64 offset)
{
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD read = 0;
    const DWORD wanted = DWORD(qMin<qint64>(length, 1 << 30));
    return ReadFile(fileOf(handle), buffer, wanted, &read, &at) ? qint64(read) : -1;
}

void ChildOutputFile::releaseSpace(ClientData handle, qint64 from, qint64 to)
{
    // Through a handle of its own: the one the programs share must not get the right to write at a position.
    const HANDLE writable = ReOpenFile(fileOf(handle), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writable == INVALID_HANDLE_VALUE) {
        return;
    }
    FILE_ZERO_DATA_INFORMATION range;
    range.FileOffset.QuadPart = from;
    range.BeyondFinalZero.QuadPart = to;
    DWORD returned = 0;
    DeviceIoControl(writable, FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0, &returned, nullptr);
    CloseHandle(writable);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
