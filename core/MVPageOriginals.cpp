// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVPageOriginals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/MVFiles.h"

namespace mv {

namespace {

constexpr std::string_view Magic = "MVO1 ";
// A log larger than this that is mostly released bodies is written anew with the live ones.
constexpr int64_t CompactAt = 8 << 20;

// A 9-byte path with a 120-byte body gives "MVO1 9 120 ", the identity and a newline. The lengths
// let open() step over path and body without searching them, so both may hold any bytes.
std::string recordHead(const std::string &page, size_t bodySize, const std::string &identity)
{
    return std::string(Magic) + std::to_string(page.size()) + " " + std::to_string(bodySize) + " " + identity + "\n";
}

} // namespace

PageOriginals::~PageOriginals()
{
    closeLocked();
}

std::string PageOriginals::FileIdentity(const std::string &path)
{
    struct statx st {
    };
    // A symbolic link is identified as itself, not by its target.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return {};
    // Where the file system gives no birth time, that part becomes "0.0" and the identity rests on
    // device and inode alone.
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    char text[96];
    std::snprintf(text, sizeof text, "%u.%u:%llu:%lld.%u", st.stx_dev_major, st.stx_dev_minor,
                  static_cast<unsigned long long>(st.stx_ino), born ? static_cast<long long>(st.stx_btime.tv_sec) : 0LL,
                  born ? st.stx_btime.tv_nsec : 0u);
    return text;
}

// Callers hold the mutex, except the destructor. Only the descriptor and the index are dropped;
// the log file stays on disk and open() can rebuild the index from it.
void PageOriginals::closeLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_entries.clear();
    m_end = m_live = 0;
}

bool PageOriginals::open(const std::string &logPath)
{
    // The index of a log that is already open is kept as it is. Another path closes the current
    // log first, so one object serves one log at a time.
    if (m_fd >= 0 && m_path == logPath)
        return true;
    closeLocked();
    m_fd = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0 && errno == ENOENT && forceDirectories(extractFilePath(logPath)))
        m_fd = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return false;
    m_path = logPath;
    // What a killed run left: the last record of a page counts; a record cut short ends the log.
    struct stat st {
    };
    const int64_t size = ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : 0;
    int64_t at = 0;
    while (at < size) {
        char head[160];
        // One byte is held back for the terminating zero, which keeps sscanf inside the buffer.
        const size_t want = size_t(std::min<int64_t>(sizeof head - 1, size - at));
        if (!readAllAt(m_fd, head, want, at))
            break;
        head[want] = '\0';
        const char *eol = static_cast<const char *>(std::memchr(head, '\n', want));
        unsigned long long pageSize = 0, bodySize = 0;
        char identity[100] = {};
        if (!eol || std::strncmp(head, Magic.data(), Magic.size()) != 0
            || std::sscanf(head + Magic.size(), "%llu %llu %99[^\n]", &pageSize, &bodySize, identity) != 3)
            break;
        // For a 20-byte head at offset 0, a 9-byte path and a 120-byte body, the path starts at
        // 20, the body at 29 and the next record at 150, after the closing newline.
        const int64_t pageAt = at + (eol - head) + 1;
        const int64_t next = pageAt + int64_t(pageSize) + int64_t(bodySize) + 1;
        if (pageSize == 0 || pageSize > 65536 || next > size || next < pageAt)
            break;
        std::string page(size_t(pageSize), '\0');
        // The closing newline is the last byte of a record, so finding it shows the record reached
        // its end without reading the body.
        char end = 0;
        if (!readAllAt(m_fd, page.data(), page.size(), pageAt) || !readAllAt(m_fd, &end, 1, next - 1) || end != '\n')
            break;
        Entry &entry = m_entries[page];
        // A page seen for the first time has size 0 here. For a later record the older body stops
        // counting: 100 live bytes with a 40-byte body replaced by a 60-byte one make 120.
        m_live += int64_t(bodySize) - entry.size;
        entry = Entry{pageAt + int64_t(pageSize), int64_t(bodySize), identity};
        at = next;
    }
    if (at < size && ::ftruncate(m_fd, off_t(at)) != 0) {
        // A damaged tail that cannot be cut off: the next record would follow it unreadably.
        closeLocked();
        return false;
    }
    m_end = at;
    return true;
}

Status PageOriginals::Keep(const std::string &logPath, const std::string &page, std::string_view body)
{
    const std::string identity = FileIdentity(page);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!open(logPath)) {
        // errno is copied at once, because building the message may change it.
        const int err = errno;
        return Status::fail("Cannot open " + logPath + ": " + std::strerror(err), err);
    }
    if (identity.empty())
        return Status::fail("Cannot read " + page);
    const std::string head = recordHead(page, body.size(), identity);
    std::string record;
    record.reserve(head.size() + page.size() + body.size() + 1);
    record.append(head).append(page).append(body).push_back('\n');
    if (!writeAllAt(m_fd, record, m_end)) {
        const int err = errno;
        // Nothing half written stays behind the last whole record.
        (void)::ftruncate(m_fd, off_t(m_end));
        return Status::fail("Cannot write " + logPath + ": " + std::strerror(err), err);
    }
    // The index changes only after the write succeeded, so a failed Keep leaves an earlier body of
    // the page findable.
    Entry &entry = m_entries[page];
    m_live += int64_t(body.size()) - entry.size;
    entry = Entry{m_end + int64_t(head.size() + page.size()), int64_t(body.size()), identity};
    m_end += int64_t(record.size());
    return {};
}

std::optional<std::string> PageOriginals::Find(const std::string &logPath, const std::string &page, bool *held)
{
    if (held)
        *held = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_path != logPath) {
        // A log is read only when there is one: most runs never left any behind.
        if (!fileExists(logPath) || !open(logPath))
            return std::nullopt;
    }
    const auto found = m_entries.find(page);
    if (found == m_entries.end())
        return std::nullopt;
    if (held)
        *held = true;
    // Only the index forgets the body; its record stays in the log until that is emptied or
    // compacted. `held` is already true, so the caller still learns that something was there.
    if (found->second.identity != FileIdentity(page)) {
        // The page was fetched again since: what was kept is of an older file.
        m_live -= found->second.size;
        m_entries.erase(found);
        return std::nullopt;
    }
    std::string body(size_t(found->second.size), '\0');
    if (!readAllAt(m_fd, body.data(), body.size(), found->second.offset))
        return std::nullopt;
    return body;
}

void PageOriginals::Release(const std::string &logPath, const std::vector<std::string> &pages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A log that is not open is left alone; this call does not open it to release pages.
    if (m_fd < 0 || m_path != logPath)
        return;
    for (const std::string &page : pages) {
        const auto found = m_entries.find(page);
        if (found == m_entries.end())
            continue;
        m_live -= found->second.size;
        m_entries.erase(found);
    }
    if (m_entries.empty()) {
        // If the cut fails, m_end stays where it was and new records go on after the dead ones.
        if (m_end > 0 && ::ftruncate(m_fd, 0) == 0)
            m_end = m_live = 0;
    } else if (m_end > CompactAt && m_live < m_end / 4) {
        compact();
    }
}

void PageOriginals::compact()
{
    // The live records go into a fresh log that then takes the old one's place; a failure
    // leaves the old log in use.
    const std::string temp = m_path + ".~new";
    // O_TRUNC clears whatever an interrupted compaction left under this name.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    std::unordered_map<std::string, Entry> moved;
    int64_t end = 0;
    bool ok = true;
    for (const auto &[page, entry] : m_entries) {
        std::string body(size_t(entry.size), '\0');
        const std::string head = recordHead(page, body.size(), entry.identity);
        std::string record = head + page;
        if (!readAllAt(m_fd, body.data(), body.size(), entry.offset)) {
            ok = false;
            break;
        }
        record.append(body).push_back('\n');
        if (!writeAllAt(fd, record, end)) {
            ok = false;
            break;
        }
        // The new offsets are gathered separately, so m_entries stays valid for the old log until
        // the rename has succeeded.
        moved[page] = Entry{end + int64_t(head.size() + page.size()), entry.size, entry.identity};
        end += int64_t(record.size());
    }
    if (!ok || ::rename(temp.c_str(), m_path.c_str()) != 0) {
        ::close(fd);
        (void)::unlink(temp.c_str());
        return;
    }
    ::close(m_fd);
    // The descriptor follows the file through the rename, so it now refers to the log under its
    // usual name. m_live needs no change, since the same bodies were carried over.
    m_fd = fd;
    m_entries = std::move(moved);
    m_end = end;
}

void PageOriginals::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closeLocked();
}

void PageOriginals::Remove(const std::string &logPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Whichever log is open gets closed, even if logPath names another one.
    closeLocked();
    (void)::unlink(logPath.c_str());
}

} // namespace mv
