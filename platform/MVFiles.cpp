// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Wraps POSIX file calls for replacing files whole, reading them, transferring at offsets and
// managing folders, and adds path and text-decoding helpers. Both ways of replacing a file follow
// one path: create a temporary file beside the target, write, sync, close, rename, then sync the
// folder. Calls that return a Status or Result put the system's error text in the message, while
// the bool helpers just report false. Since a later system call may overwrite errno, it is saved
// before any cleanup. The path helpers work on the string alone, and decodeFileText on bytes
// already in memory.
std::string errorText(int err)
{
    return std::strerror(err);
}

// A name for a temporary file next to `path` that no other writer (thread or process) picks.
std::string tempNameFor(const std::string &path)
{
    // The process id separates processes, the atomic counter separates threads, and the random
    // salt separates processes that have the same id. The name extends the target's own path
    // because rename works only within one file system.
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    char tail[64];
    std::snprintf(tail, sizeof tail, ".~mv%ld.%x.%u", static_cast<long>(::getpid()), salt, counter.fetch_add(1));
    return path + tail;
}

bool writeAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write may be interrupted before it moves anything or may take only part of the data;
        // the loop retries the first and goes on from done after the second.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable: without this a power cut may bring back the old name.
void syncFolderOf(const std::string &path)
{
    // A bare file name has no folder part, so the current folder is synced. Failures are ignored,
    // as the rename has already taken place.
    std::string folder = extractFilePath(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeAllAt(int fd, std::string_view data, long long offset)
{
    size_t done = 0;
    while (done < data.size()) {
        // pwrite leaves the descriptor's own position alone. If 600 of 1000 bytes go out at offset
        // 4096, the next call sends 400 at 4696.
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, off_t(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool readAllAt(int fd, char *data, size_t size, long long offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, off_t(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the file pread returns 0 without setting errno, so errno explains only a
        // failed call. The buffer may already be partly filled.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

Status writeFileAtomic(const std::string &path, std::string_view data)
{
    if (path.empty())
        return Status::fail("no file name given");
    // The new contents go to a fresh file beside the target; only a complete, synced file is
    // renamed over the old one, so a crash at any point leaves either the old or the new file.
    struct stat old {
    };
    // Only a regular file passes on its permissions; otherwise the new file keeps the mode given
    // at creation.
    const bool hadOld = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = tempNameFor(path);
        // O_EXCL guarantees that this call made the file, so the unlink after a failure cannot
        // remove someone else's. Only a name already taken is worth another attempt.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int err = errno;
        return Status::fail("Cannot create " + path + ": " + errorText(err), err);
    }
    // The descriptor is already open for writing, so even a read-only mode does not stop the
    // writes that follow.
    if (hadOld)
        (void)::fchmod(fd, old.st_mode & 07777); // a rewrite keeps the file's permissions
    // err keeps the first failure. The close runs in every case, but the rename only when write,
    // sync and close all succeeded.
    int err = 0;
    if (!writeAll(fd, data))
        err = errno;
    else if (::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Status::fail("Cannot write " + path + ": " + errorText(err), err);
    }
    syncFolderOf(path);
    return {};
}

AtomicFileWriter::AtomicFileWriter(const std::string &path)
    : m_path(path)
{
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_temp = tempNameFor(path);
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_errno = errno;
        // No file was created, so the destructor must have no name to unlink; m_errno keeps the
        // reason for commit.
        m_temp.clear();
        return;
    }
    struct stat old {
    };
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(m_fd, old.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    // Without a successful commit the temporary file is still there and is removed; commit clears
    // both members once it has dealt with them.
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool AtomicFileWriter::write(std::string_view data)
{
    // An error sticks: accepting later pieces after a failed one would leave a gap in the
    // contents.
    if (m_fd < 0 || m_errno != 0)
        return false;
    if (!writeAll(m_fd, data)) {
        // m_errno must not stay 0 here, because commit takes 0 to mean that every write succeeded.
        m_errno = errno ? errno : EIO;
        return false;
    }
    return true;
}

Status AtomicFileWriter::commit()
{
    // Covers a constructor that could not create its file. A failed write leaves the descriptor
    // open and goes on below, where the file is closed and removed.
    if (m_fd < 0 && m_errno != 0)
        return Status::fail("Cannot create " + m_path + ": " + errorText(m_errno), m_errno);
    int err = m_errno;
    if (err == 0 && ::fsync(m_fd) != 0)
        err = errno;
    if (::close(m_fd) != 0 && err == 0)
        err = errno;
    // The descriptor is gone even if close reported an error. Left in place, its number might
    // belong to another file by the time the destructor closed it.
    m_fd = -1;
    if (err == 0 && ::rename(m_temp.c_str(), m_path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return Status::fail("Cannot write " + m_path + ": " + errorText(err), err);
    }
    // The temporary name was consumed by the rename, so the destructor has nothing left to remove.
    m_temp.clear();
    syncFolderOf(m_path);
    return {};
}

namespace
{

// The rest of an open file, which it closes.
Result<std::string> readAndClose(int fd, const struct stat &st, const std::string &path)
{
    std::string text;
    // The size is only a hint for the allocation. Reading goes on until read returns 0, so a file
    // that grows or reports size 0 is still read to its end.
    if (st.st_size > 0)
        text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return Result<std::string>::fail("Cannot read " + path + ": " + errorText(err));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace

Result<std::string> readWholeFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result<std::string>::fail("Cannot open " + path + ": " + errorText(errno));
    struct stat st {
    };
    // Opening a folder for reading succeeds, so it is turned away here. Pipes and devices are let
    // through, unlike in readRegularFile.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Result<std::string>::fail("Cannot open " + path + ": " + errorText(EISDIR));
    }
    return readAndClose(fd, st, path);
}

Result<std::string> readRegularFile(const std::string &path, bool &found)
{
    found = false;
    // Opened without waiting: a pipe in the file's place must not hold the caller up.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        // A missing name or a path through a non-folder means not found. Other errors, such as
        // denied permission, leave it to stat to tell whether a regular file is there.
        found = err != ENOENT && err != ENOTDIR && !path.empty();
        if (found) {
            // Something is there that cannot be opened: a regular file the caller may not read.
            struct stat st {
            };
            found = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        return Result<std::string>::fail("Cannot open " + path + ": " + errorText(err));
    }
    struct stat st {
    };
    // Checks the open descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result<std::string>::fail("Cannot open " + path + ": not a file");
    }
    // Set before reading, so a read error is reported with found still true.
    found = true;
    return readAndClose(fd, st, path);
}

bool fileExists(const std::string &path)
{
    struct stat st {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string &path)
{
    struct stat st {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool forceDirectories(const std::string &path)
{
    // With its final separator kept, "/a/b/" would yield itself as its parent and the recursion
    // below would stop early.
    std::string folder = excludeTrailingPathDelimiter(path);
    if (folder.empty())
        return false;
    if (directoryExists(folder))
        return true;
    std::string parent = excludeTrailingPathDelimiter(extractFilePath(folder));
    // Parents are made first, from the top down. The recursion ends at an existing folder, at a
    // relative path's first part, whose parent is empty, or at the root, which is its own parent.
    if (!parent.empty() && parent != folder && !forceDirectories(parent))
        return false;
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && directoryExists(folder); // made at the same moment by someone else
}

bool deleteFile(const std::string &path)
{
    struct stat st {
    };
    // lstat looks at a link itself, so a link is removed and its target stays, even when that
    // target is a folder.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool renameFile(const std::string &from, const std::string &to)
{
    if (from.empty() || to.empty())
        return false;
    // renameat2(RENAME_NOREPLACE) refuses an existing target in one step; where the file system
    // does not offer it, fall back to a check followed by the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the flag is not supported; any other, such as an existing
    // target, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {
    };
    // lstat also counts a link whose target is missing as an existing name.
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa {
    }, sb{};
    // Device and inode numbers together identify a file, so two hard links match. A symbolic link
    // does not match its target, because lstat sees the link, which is not a regular file.
    return !a.empty() && !b.empty() && ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0
           && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

long long fileSize(const std::string &path)
{
    struct stat st {
    };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

std::string includeTrailingPathDelimiter(const std::string &path)
{
    if (!path.empty() && path.back() == PathDelim)
        return path;
    // An empty path becomes "/", the root folder.
    return path + PathDelim;
}

std::string excludeTrailingPathDelimiter(const std::string &path)
{
    // The root folder keeps its separator: without it the path would name the current folder.
    if (path.size() > 1 && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string extractFilePath(const std::string &path)
{
    size_t slash = path.rfind(PathDelim);
    // "/a/b.txt" gives "/a/" and a bare name gives an empty string, so this part followed by
    // extractFileName is the path again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extractFileName(const std::string &path)
{
    size_t slash = path.rfind(PathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extractFileExt(const std::string &path)
{
    size_t slash = path.rfind(PathDelim);
    size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "/a.b/c" has no extension. A name such
    // as ".profile" is all extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string changeFileExt(const std::string &path, const std::string &ext)
{
    std::string old = extractFileExt(path);
    // ext brings its own dot: "/a/b.txt" with ".bak" gives "/a/b.bak". A name without an extension
    // has ext appended, and an empty ext removes the old one.
    return path.substr(0, path.size() - old.size()) + ext;
}

} // namespace mv

namespace mv
{

namespace
{

// Windows-1252 characters 0x80 to 0x9F; the five unassigned bytes keep their own code points.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Expects a code point up to 0x10FFFF that is not a surrogate; the callers see to that. 0x20AC
// takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool validUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Continuation bytes cannot start a character, and C0 and C1 could only start overlong
        // forms, so they all get length 0.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > s.size())
            return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three
        // or four bytes.
        uint32_t cp = c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses what the bit patterns alone let through: overlong forms such as E0 80 80,
        // surrogates and values above 0x10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string fromCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes outside 0x80 to 0x9F equal their code points, so E9 becomes C3 A9. The unsigned
        // copy matters because a plain char may be negative and would spoil the index.
        appendUtf8(out, c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c);
    }
    return out;
}

std::string fromUtf16(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size());
    auto unit = [&](size_t i) {
        auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
    };
    // An odd last byte is ignored.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
                // of 2 then skips the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character, since encoding it
        // directly would produce invalid UTF-8.
        appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

} // namespace

std::string decodeFileText(std::string_view bytes)
{
    // The UTF-16 marks are tested first: their bytes are not valid UTF-8, so such text would
    // otherwise be taken for Windows-1252.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return fromUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return fromUtf16(bytes.substr(2), true);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The choice covers the whole text: a single invalid sequence sends every byte through
    // Windows-1252, even after a UTF-8 mark.
    return validUtf8(bytes) ? std::string(bytes) : fromCp1252(bytes);
}

} // namespace mv
