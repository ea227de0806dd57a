// The file layer over Win32 handles: the operating-system calls alone, as
// posix_file.cpp is for POSIX. The block cache (block_cache.h) is set over
// it; the process matters (the standard handles, the console events) are in
// win32_process.cpp.
//
// Every handle is a binary one: the text rules are the streams', so that a
// library and a message come out with the same CR LF bytes as on any
// system. Paths go to the ANSI calls as the bytes they are, which on a
// Japanese Windows are read as Shift-JIS, as DOS read them.
#include "file.h"
#include "win32_process.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace {

// The layer's handles are small numbers, as POSIX descriptors are: 0, 1 and
// 2 stand for the standard handles, the others index this table.
enum { handle_limit = 64, first_own_handle = 3 };

struct win32_handle {
    HANDLE file; // nullptr when the slot is free
    bool locked; // holds the lock of the whole file
};

win32_handle handles[handle_limit];

HANDLE standard_handle(int handle) {
    static const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE h = GetStdHandle(which[handle]);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// The standard handles are taken from the process when first asked for, so
// that the ones its set-up put in place of missing ones count.
HANDLE file_of(int handle) {
    if (handle < 0 || handle >= handle_limit)
        return nullptr;
    if (handle < first_own_handle && handles[handle].file == nullptr)
        handles[handle].file = standard_handle(handle);
    return handles[handle].file;
}

int take_slot(HANDLE file) {
    for (int handle = first_own_handle; handle < handle_limit; handle++) {
        if (handles[handle].file == nullptr) {
            handles[handle].file = file;
            handles[handle].locked = false;
            return handle;
        }
    }
    CloseHandle(file);
    return -1;
}

bool is_disk_file(HANDLE file) {
    return file != nullptr && GetFileType(file) == FILE_TYPE_DISK;
}

// Every open lets others read, write, rename and delete the file, as a
// POSIX open does; the lock is what keeps other runs out of a library.
const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct open_way {
    DWORD access;
    DWORD disposition;
    bool empty; // emptied once open
};

open_way way_of(file_open_how how) {
    const DWORD read_write = GENERIC_READ | GENERIC_WRITE;
    switch (how) {
    case file_open_read:
        return {GENERIC_READ, OPEN_EXISTING, false};
    case file_open_read_write:
        return {read_write, OPEN_EXISTING, false};
    case file_open_create_empty:
        return {read_write, OPEN_ALWAYS, true};
    case file_open_create_keep:
        return {read_write, OPEN_ALWAYS, false};
    case file_open_write_empty:
        return {GENERIC_WRITE, OPEN_ALWAYS, true};
    case file_open_write_keep:
        return {GENERIC_WRITE, OPEN_ALWAYS, false};
    case file_open_read_found:
        return {GENERIC_READ, OPEN_EXISTING, false};
    }
    return {0, 0, false};
}

bool is_plain_disk_file(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return is_disk_file(file) && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// A directory is refused: without FILE_FLAG_BACKUP_SEMANTICS it cannot be
// opened at all. A file found beside another is opened as the link itself
// where a link stands, and must be a file on a disk.
int win32_open(const char *path, file_open_how how) {
    open_way way = way_of(how);
    if (path == nullptr || way.access == 0)
        return -1;
    DWORD flags = how == file_open_read_found ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
    HANDLE file = CreateFileA(path, way.access, share_all, nullptr, way.disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (how == file_open_read_found && !is_plain_disk_file(file)) {
        CloseHandle(file);
        return -1;
    }
    if (way.empty && is_disk_file(file) && !SetEndOfFile(file)) {
        CloseHandle(file);
        return -1;
    }
    return take_slot(file);
}

// The most one call moves; a larger transfer is made in several.
const DWORD transfer_limit = 1u << 30;

DWORD piece_of(size_t count) {
    return count > transfer_limit ? transfer_limit : static_cast<DWORD>(count);
}

// The end of a pipe whose writer has gone is its end of file.
int64_t win32_read(int handle, void *buffer, size_t count) {
    HANDLE file = file_of(handle);
    DWORD got = 0;
    if (file == nullptr)
        return -1;
    if (!ReadFile(file, buffer, piece_of(count), &got, nullptr)) {
        DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

// Goes on after a partial write, so that fewer bytes than given means the
// file really refused the rest.
int64_t win32_write(int handle, const void *bytes, size_t count) {
    HANDLE file = file_of(handle);
    DWORD put = 0;
    if (file == nullptr || !WriteFile(file, bytes, piece_of(count), &put, nullptr))
        return -1;
    return put;
}

// Only a file on a disk has positions; a pipe, the console or NUL has none.
int64_t win32_seek(int handle, int64_t offset, int whence) {
    static const DWORD methods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    HANDLE file = file_of(handle);
    if (whence < 0 || whence > 2 || !is_disk_file(file))
        return -1;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(file, to, &now, methods[whence]))
        return -1;
    return now.QuadPart;
}

// The end is moved through the file's position, which is put back after, as
// a POSIX cut leaves it.
int win32_truncate(int handle, int64_t length) {
    HANDLE file = file_of(handle);
    if (length < 0 || !is_disk_file(file))
        return -1;
    LARGE_INTEGER zero, here, to;
    zero.QuadPart = 0;
    to.QuadPart = length;
    if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT) || !SetFilePointerEx(file, to, nullptr, FILE_BEGIN))
        return -1;
    bool cut = SetEndOfFile(file) != 0;
    bool back = SetFilePointerEx(file, here, nullptr, FILE_BEGIN) != 0;
    return cut && back ? 0 : -1;
}

// The lock goes before the handle: Windows lets a lock outlive its handle
// for a while otherwise.
int win32_close(int handle) {
    HANDLE file = file_of(handle);
    if (file == nullptr)
        return -1;
    if (handles[handle].locked) {
        OVERLAPPED whole = {};
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    handles[handle].file = nullptr;
    handles[handle].locked = false;
    return CloseHandle(file) ? 0 : -1;
}

// The console, NUL, a serial port.
int win32_is_char_device(int handle) {
    HANDLE file = file_of(handle);
    return file != nullptr && GetFileType(file) == FILE_TYPE_CHAR;
}

int win32_is_regular_file(int handle) {
    HANDLE file = file_of(handle);
    BY_HANDLE_FILE_INFORMATION info;
    return is_disk_file(file) && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A console, which a person reads; NUL is a character device but no console.
int win32_is_terminal(int handle) {
    HANDLE file = file_of(handle);
    DWORD mode;
    return file != nullptr && GetConsoleMode(file, &mode) ? 1 : 0;
}

int identity_of(HANDLE file, file_identity *id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return -1;
    id->volume = info.dwVolumeSerialNumber;
    id->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}

int win32_identity(int handle, file_identity *id) {
    HANDLE file = file_of(handle);
    return file != nullptr ? identity_of(file, id) : -1;
}

// Each path opened only to ask what it is: no access, a directory too.
int identity_of_path(const char *path, file_identity *id) {
    HANDLE file = CreateFileA(path, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    int known = identity_of(file, id);
    CloseHandle(file);
    return known;
}

int win32_same_file(const char *path_a, const char *path_b) {
    file_identity a, b;
    if (path_a == nullptr || path_b == nullptr || identity_of_path(path_a, &a) != 0 ||
        identity_of_path(path_b, &b) != 0)
        return 0;
    return a.volume == b.volume && a.file == b.file;
}

// The lock of the whole file's range of bytes. Windows locks bind every
// other handle, so that while a run holds its library no other program can
// read or write it either.
int lock_whole_file(HANDLE file, bool wait) {
    OVERLAPPED whole = {};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole))
        return 0;
    return !wait && GetLastError() == ERROR_LOCK_VIOLATION ? 1 : -1;
}

int win32_try_lock(int handle, bool wait) {
    HANDLE file = file_of(handle);
    if (file == nullptr)
        return -1;
    int held = lock_whole_file(file, wait);
    if (held == 0)
        handles[handle].locked = true;
    return held;
}

void win32_pause(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

// A file of a name no other has, in the folder Windows keeps for them (TMP,
// then TEMP, then the user's profile), that Windows removes when its handle
// closes, however the process ends.
int win32_open_temporary() {
    static unsigned made = 0;
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH)
        return -1;
    for (int tries = 0; tries < 100; tries++) {
        char path[MAX_PATH + 64];
        std::snprintf(path, sizeof path, "%stovrek-%lu-%u.tmp", folder, GetCurrentProcessId(), made++);
        HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return take_slot(file);
        if (GetLastError() != ERROR_FILE_EXISTS)
            return -1;
    }
    return -1;
}

// Every byte written has been handed to the system.
int win32_flush(int) {
    return 0;
}

int win32_sync(int handle) {
    HANDLE file = file_of(handle);
    return file != nullptr && FlushFileBuffers(file) ? 0 : -1;
}

// The file system keeps a folder's entries itself: there is nothing to ask.
int win32_sync_directory(const char *) {
    return 0;
}

int win32_remove(const char *path) {
    return path != nullptr && DeleteFileA(path) ? 0 : -1;
}

// Windows names the file with the volume's prefix for long names
// ("\\?\C:\..." or "\\?\UNC\server\..."), which is taken off where the
// plain name says the same.
int win32_own_name(int handle, const char *, char *name, size_t size) {
    HANDLE file = file_of(handle);
    if (file == nullptr || size == 0 || size > MAXDWORD)
        return -1;
    DWORD n = GetFinalPathNameByHandleA(file, name, static_cast<DWORD>(size), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= size)
        return -1;
    const char long_prefix[] = "\\\\?\\", unc_prefix[] = "\\\\?\\UNC\\";
    if (std::strncmp(name, unc_prefix, sizeof unc_prefix - 1) == 0) {
        std::memmove(name + 2, name + sizeof unc_prefix - 1, n - (sizeof unc_prefix - 1) + 1);
    } else if (std::strncmp(name, long_prefix, sizeof long_prefix - 1) == 0 && n < MAX_PATH + 4 &&
               name[5] == ':') {
        std::memmove(name, name + sizeof long_prefix - 1, n - (sizeof long_prefix - 1) + 1);
    }
    return 0;
}

// Windows has no sticky folders: who may make a file in a folder is its
// access list's matter, and the same list rules the library's.
int win32_look(const char *path, found_file *found) {
    *found = found_file{found_nothing, {0, 0}, 0, false};
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        found->kind = found_other;
        return 0;
    }
    HANDLE file = CreateFileA(path, 0, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    bool plain = GetFileType(file) == FILE_TYPE_DISK;
    int known = identity_of(file, &found->id);
    CloseHandle(file);
    found->kind = plain ? found_regular_file : found_other;
    return known;
}

// A file made anew; its access list comes from its folder, as the
// library's does.
int win32_create_beside(const char *path, int) {
    if (path == nullptr)
        return create_failed;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? create_refused_by_folder
                                                                            : create_failed;
    }
    int handle = take_slot(file);
    return handle >= 0 ? handle : create_failed;
}

uint64_t win32_running_user() {
    return 0;
}

int win32_make_folder(const char *path) {
    if (path == nullptr)
        return -1;
    if (!CreateDirectoryA(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return -1;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
}

} // namespace

const file_ops system_file_ops = {
    win32_open,
    win32_read,
    win32_write,
    win32_seek,
    win32_truncate,
    win32_close,
    win32_is_char_device,
    win32_is_regular_file,
    win32_is_terminal,
    win32_same_file,
    win32_try_lock,
    win32_pause,
    win32_identity,
    win32_open_temporary,
    win32_flush,
    win32_sync,
    win32_sync_directory,
    win32_remove,
    win32_own_name,
    win32_look,
    win32_create_beside,
    win32_running_user,
    win32_hold_stops,
    win32_pending_stop,
    win32_make_folder,
};
