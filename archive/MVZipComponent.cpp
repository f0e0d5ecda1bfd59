// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipComponent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "archive/MVZipComponentImpl.h"
#include "platform/MVFiles.h"
#include "platform/MainThread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace mv::zip;
namespace code = mv::zipcode;

namespace
{

// The writer's buffered file, with the archive locked against other writers.
constexpr size_t WriteBuffer = 1 << 20;
constexpr uint64_t WritebackStep = 8 << 20;

bool flushBuffer(WriterFile *io)
{
    if (io->error != 0)
        return false; // what a failed write left waits for the close
    size_t done = 0;
    while (done < io->buf.size()) {
        const ssize_t n = ::pwrite(io->fd, io->buf.data() + done, io->buf.size() - done, off_t(io->bufStart + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (io->error == 0)
                io->error = n < 0 ? errno : EIO;
            io->failedAt = std::min(io->failedAt, io->bufStart + done);
            io->buf.erase(0, done);
            io->bufStart += done;
            return false;
        }
        done += size_t(n);
    }
    io->buf.clear();
    // The disk is given what was written as the archive grows, without waiting for it: the
    // sync of the next checkpoint (or the close) then waits for the last few megabytes only.
    if ((io->unsent += done) >= WritebackStep) {
        io->unsent = 0;
        (void)::sync_file_range(io->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    return true;
}

// Opens the archive for writing, locked against other writers: another program writing the
// same archive holds the lock, and a new archive must still be empty once we hold it.
bool openFile(WriterFile &io, const std::string &path, bool create)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
        io.error = errno;
        return false;
    }
    struct stat st {
    };
    int err = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0)
        err = errno;
    else if (create && st.st_size != 0)
        err = EWOULDBLOCK;
    if (err != 0) {
        io.error = err;
        ::close(fd);
        return false;
    }
    io.fd = fd;
    io.pos = 0;
    io.end = uint64_t(st.st_size);
    io.buf.clear();
    io.buf.reserve(WriteBuffer + 64 * 1024);
    return true;
}

// The bytes a failed write left, tried once more as the writer closes: room may have been made
// meanwhile. They take at most half the room there is, so that the small files saved after the
// archive (a URL list) still fit; the failure stays reported either way.
void retryFailedWrite(WriterFile *io)
{
    struct statvfs fs {
    };
    if (io->error == 0 || io->buf.empty() || io->failedAt != io->bufStart || ::fstatvfs(io->fd, &fs) != 0
        || uint64_t(fs.f_bavail) * fs.f_frsize < 2 * uint64_t(io->buf.size()))
        return;
    const int err = io->error;
    const uint64_t end = io->bufStart + io->buf.size();
    io->error = 0;
    if (flushBuffer(io))
        io->failedAt = end;
    io->error = err;
}

// Writes what is left (a failed write tried once more), syncs and closes; false when any
// write failed.
bool closeFile(WriterFile &io)
{
    retryFailedWrite(&io);
    flushBuffer(&io);
    if (::fsync(io.fd) != 0 && io.error == 0)
        io.error = errno ? errno : EIO;
    if (::close(io.fd) != 0 && io.error == 0)
        io.error = errno ? errno : EIO;
    io.fd = -1;
    std::string().swap(io.buf);
    return io.error == 0;
}

// Another program's writer holds the archive: between its checkpoints the file on disk has no
// central directory yet, which is no damage.
bool heldByAnotherWriter(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int codeOfFault(Fault f)
{
    switch (f) {
    case Fault::None:
        return code::Success;
    case Fault::Missing:
        return code::NotFound;
    case Fault::Access:
        return code::NoAccess;
    case Fault::NotZip:
    case Fault::Damaged:
        return code::Corrupted;
    case Fault::MultiDisk:
        return code::MultiDisk;
    case Fault::NoMemory:
        return code::NoMemory;
    }
    return code::Other;
}

} // namespace

bool mv::zip::flushWriterBuffer(WriterFile &io)
{
    return flushBuffer(&io);
}

bool mv::zip::writeAt(WriterFile &io, const void *data, size_t size)
{
    if (io.error != 0)
        return false;
    // A write outside the buffered bytes starts a new buffer there.
    if (!io.buf.empty() && (io.pos < io.bufStart || io.pos > io.bufStart + io.buf.size()) && !flushBuffer(&io))
        return false;
    if (io.buf.empty())
        io.bufStart = io.pos;
    io.firstWrite = std::min(io.firstWrite, io.pos);
    const size_t at = size_t(io.pos - io.bufStart);
    // Bytes over buffered ones replace them; the rest is appended (no zero fill first).
    const char *bytes = static_cast<const char *>(data);
    const size_t inside = std::min<size_t>(size, io.buf.size() - at);
    std::memcpy(io.buf.data() + at, bytes, inside);
    io.buf.append(bytes + inside, size - inside);
    io.pos += size;
    io.end = std::max(io.end, io.pos);
    return io.buf.size() < WriteBuffer || flushBuffer(&io);
}

TMVZipComponent::Impl::Impl(TMVZipComponent &owner)
    : q(owner)
{
}

TMVZipComponent::Impl::~Impl()
{
    closeWriter(true);
}

void TMVZipComponent::Impl::rebuildNames()
{
    byName.clear();
    supersededCount = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].superseded)
            ++supersededCount;
        else
            byName[entries[i].name] = i;
    }
    liveValid = false;
}

void TMVZipComponent::Impl::setEntries(std::vector<Entry> list)
{
    entries = std::move(list);
    rebuildNames();
}

const std::vector<size_t> &TMVZipComponent::Impl::liveEntries()
{
    if (!liveValid) {
        live.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].superseded)
                live.push_back(i);
        liveValid = true;
    }
    return live;
}

const Entry *TMVZipComponent::Impl::find(const std::string &name) const
{
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : &entries[it->second];
}

int TMVZipComponent::Impl::loadIndex()
{
    const std::string &path = q.ZipFileName;
    if (writer && writerPath == path)
        return code::Success; // our own writer: the index is the archive
    if (writer)
        closeWriter(true);
    const Stamp now = stampOf(path);
    if (indexValid && indexPath == path && now == stamp)
        return now.exists ? code::Success : code::NotFound;
    indexValid = false;
    indexPath = path;
    setEntries({});
    globalComment.clear();
    ReadFile file(path);
    Directory dir;
    const Fault fault = readDirectory(file, dir);
    if (fault == Fault::Missing) {
        indexValid = true;
        stamp = now;
        return code::NotFound;
    }
    if (fault != Fault::None)
        return (fault == Fault::Damaged || fault == Fault::NotZip) && heldByAnotherWriter(path) ? code::Busy
                                                                                                : codeOfFault(fault);
    setEntries(std::move(dir.entries));
    globalComment = std::move(dir.comment);
    stamp = now;
    indexValid = true;
    return code::Success;
}

int TMVZipComponent::Impl::openWriter()
{
    if (writer)
        return code::Success;
    const std::string &path = q.ZipFileName;
    const Stamp before = stampOf(path);
    const bool append = before.exists && before.size > 0;
    if (!before.exists)
        mv::forceDirectories(mv::extractFilePath(path));
    io = WriterFile();
    auto refuse = [this](int err) {
        if (io.isOpen())
            closeFile(io);
        indexValid = false;
        if (err != 0)
            lastWriteError = err;
        return err ? codeOfErrno(err) : code::Corrupted;
    };
    if (!openFile(io, path, !append))
        return refuse(io.error);
    // New entries go where the central directory begins. The index read before the lock was
    // taken may be older than the file (another program appended meanwhile): then it is read
    // again, under the lock.
    uint64_t at = 0;
    if (append) {
        const Stamp now = stampOf(path);
        ReadFile file(path);
        if (indexValid && indexPath == path && now == stamp) {
            if (readDirectoryPlace(file, entries.size(), at) != Fault::None)
                return refuse(0);
        } else {
            Directory dir;
            if (readDirectory(file, dir) != Fault::None)
                return refuse(0);
            setEntries(std::move(dir.entries));
            globalComment = std::move(dir.comment);
            at = dir.centralOffset;
            indexPath = path;
            stamp = now;
            indexValid = true;
        }
    }
    central.clear();
    for (const Entry &e : entries)
        central += centralRecord(e);
    io.pos = at;
    writer = true;
    writerPath = path;
    writerOpened = lastAdd = Clock::now();
    sinceCheckpoint = 0;
    return code::Success;
}

bool TMVZipComponent::Impl::putDirectory(uint64_t count)
{
    const uint64_t at = io.pos;
    const std::string end = endRecords(count, at, central.size(), at + central.size(), globalComment);
    const uint64_t size = at + central.size() + end.size();
    bool ok = writeAt(io, central) && writeAt(io, end) && flushBuffer(&io);
    // What lay beyond (an older directory that was longer) goes.
    if (ok && io.end > size) {
        ok = ::ftruncate(io.fd, off_t(size)) == 0;
        if (!ok)
            io.error = errno ? errno : EIO;
        else
            io.end = size;
    }
    if (ok && ::fsync(io.fd) != 0) {
        io.error = errno ? errno : EIO;
        ok = false;
    }
    io.pos = at;
    return ok;
}

void TMVZipComponent::Impl::noteWholeOnDisk(const std::string &path)
{
    indexPath = path;
    stamp = stampOf(path);
    indexValid = true;
    ++checkpoints;
}

int TMVZipComponent::Impl::checkpointWriter()
{
    if (!writer)
        return code::Success;
    if (io.error != 0 || !putDirectory(entries.size()))
        return closeWriter(false); // which salvages what is whole
    noteWholeOnDisk(writerPath);
    writerOpened = Clock::now();
    sinceCheckpoint = 0;
    return code::Success;
}

int TMVZipComponent::Impl::closeWriter(bool compact)
{
    if (writer) {
        // Closing for good with a few entries replaced: the last directory is written without
        // them, their local headers unmarked first (as dropSupersededInPlace does), rather than
        // written whole and then again.
        std::vector<Entry> live;
        const bool dropping = compact && supersededCount > 0 && io.error == 0 && fewSuperseded(io.pos);
        if (dropping) {
            const uint64_t at = io.pos;
            central.clear();
            for (const Entry &e : entries) {
                if (e.superseded) {
                    io.pos = e.localOffset;
                    (void)writeAt(io, "\0\0\0\0", 4);
                } else {
                    central += centralRecord(e);
                    live.push_back(e);
                }
            }
            io.pos = at;
        }
        const bool written = io.error == 0 && putDirectory(dropping ? live.size() : entries.size());
        const bool closed = closeFile(io);
        writer = false;
        std::string().swap(central);
        const std::string path = writerPath;
        writerPath.clear();
        if (!written || !closed) {
            // The salvage leaves the replaced entries out in any case.
            const int err = io.error;
            lastWriteError = err ? err : EIO;
            salvage(path);
            return err ? codeOfErrno(err) : code::Other;
        }
        if (dropping)
            setEntries(std::move(live));
        noteWholeOnDisk(path);
    }
    if (compact && indexValid && supersededCount > 0 && !dropSupersededInPlace()) {
        const int rc = rewrite([](const Entry &e) { return !e.superseded; });
        if (rc != code::Success)
            return rc;
    }
    return code::Success;
}

bool TMVZipComponent::Impl::fewSuperseded(uint64_t size) const
{
    // Entries replaced by a few files (the pages a run rewrote at its end) are not worth
    // copying the whole archive for: their data stays where it is, out of the directory. The
    // archive's first entry is never left so (its mark tells a repair that the file is an
    // archive).
    uint64_t stale = 0;
    for (const Entry &e : entries) {
        if (!e.superseded)
            continue;
        if (e.localOffset == 0)
            return false;
        stale += e.packed + 30 + e.rawName.size();
    }
    return size > 0 && stale <= size / 8;
}

bool TMVZipComponent::Impl::dropSupersededInPlace()
{
    if (!stamp.exists || !fewSuperseded(stamp.size))
        return false;
    const std::string path = indexPath;
    // The directory was written a moment ago from these entries: its end record tells where.
    uint64_t centralOffset = 0;
    {
        ReadFile file(path);
        if (!file.ok() || readDirectoryPlace(file, entries.size(), centralOffset) != Fault::None)
            return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    std::vector<Entry> live;
    for (const Entry &e : entries)
        if (!e.superseded)
            live.push_back(e);
    // The replaced entries lose their mark as well, so that a repair of the archive (after a
    // kill that cut the newer entry short) never takes an older file back.
    auto markReplaced = [&](const char *signature) {
        bool ok = true;
        for (const Entry &e : entries)
            if (e.superseded)
                ok = ::pwrite(fd, signature, 4, off_t(e.localOffset)) == 4 && ok;
        return ok;
    };
    bool done = markReplaced("\0\0\0\0");
    done = done && writeDirectoryAt(fd, centralOffset, live, globalComment) == 0;
    // The archive as it was, should the new directory not fit.
    if (!done) {
        (void)markReplaced("PK\x03\x04");
        (void)writeDirectoryAt(fd, centralOffset, entries, globalComment);
    }
    ::close(fd);
    if (done)
        setEntries(std::move(live));
    stamp = stampOf(path);
    indexValid = done;
    return done;
}

void TMVZipComponent::Impl::salvage(const std::string &path)
{
    indexValid = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {
    };
    const uint64_t size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    // Entries that were there before this writer end where it began to write; its own know
    // their end. Only what lies before the first failed write is surely on the disk.
    const uint64_t sound = std::min(io.failedAt, size);
    const uint64_t before = std::min(io.firstWrite, size);
    auto endOf = [before](const Entry &e) { return e.end ? e.end : before; };
    std::vector<Entry> keep;
    for (const Entry &e : entries)
        if (!e.broken && endOf(e) <= sound)
            keep.push_back(e);
    markSuperseded(keep);
    std::vector<Entry> live;
    for (Entry &e : keep)
        if (!e.superseded)
            live.push_back(std::move(e));
    std::stable_sort(
        live.begin(), live.end(), [](const Entry &a, const Entry &b) { return a.localOffset < b.localOffset; });
    // A directory that does not fit in the room left takes the place of the last entries.
    for (;;) {
        uint64_t cut = 0;
        for (const Entry &e : live)
            cut = std::max(cut, endOf(e));
        if (writeDirectoryAt(fd, cut, live, globalComment) == 0)
            break;
        if (live.empty()) {
            (void)::ftruncate(fd, 0);
            break;
        }
        live.pop_back();
    }
    ::close(fd);
    setEntries(std::move(live));
    stamp = stampOf(path);
    indexPath = path;
    indexValid = true;
}

int TMVZipComponent::Impl::rewrite(const std::function<bool(const Entry &)> &keep)
{
    if (const int rc = closeWriter(false); rc != code::Success)
        return rc;
    const std::string path = indexPath;
    ReadFile source(path);
    if (!source.ok())
        return codeOfErrno(source.error());
    // Hold the writers' lock while the new archive is made, so that no other program appends
    // to the old one meanwhile.
    const int lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (lockFd >= 0)
            ::close(lockFd);
        return codeOfErrno(err == EWOULDBLOCK ? EWOULDBLOCK : err);
    }
    const std::string temp = tempPathFor(path);
    int rc = code::Success;
    {
        RawWriter out(temp);
        if (!out.ok())
            rc = out.error() == ENOSPC ? code::DiskFull : code::TempFile;
        for (size_t i = 0; rc == code::Success && i < entries.size(); ++i) {
            if (!keep(entries[i]))
                continue;
            if (!out.copy(source, entries[i], [this] { return aborted(); }))
                rc = q.Abort                 ? code::Aborted
                     : out.readFailed()      ? code::DataDamaged
                     : out.error() == ENOSPC ? code::DiskFull
                                             : code::TempFile;
        }
        if (rc == code::Success && !out.finish(globalComment))
            rc = out.error() == ENOSPC ? code::DiskFull : code::TempFile;
        if (rc == code::Success) {
            struct stat st {
            };
            if (::stat(path.c_str(), &st) == 0)
                ::chmod(temp.c_str(), st.st_mode & 07777);
            if (::rename(temp.c_str(), path.c_str()) != 0)
                rc = code::TempFile;
            else
                setEntries(out.written());
        }
    }
    if (rc != code::Success)
        ::unlink(temp.c_str());
    ::close(lockFd);
    stamp = stampOf(path);
    indexPath = path;
    indexValid = rc == code::Success;
    return rc;
}

bool TMVZipComponent::Impl::aborted()
{
    if (q.ProcessMessages && mv::IsMainThread()) {
        const auto now = Clock::now();
        if (now - lastPump >= std::chrono::milliseconds(50)) {
            lastPump = now;
            mv::ProcessMessages();
        }
    }
    return q.Abort.load();
}

TZipFileStats TMVZipComponent::Impl::statsOf(const Entry &e) const
{
    TZipFileStats s;
    s.FileName = e.name;
    s.Size = int64_t(e.size);
    s.CompressedSize = int64_t(e.packed);
    s.DateTime = dateTimeOfDos(e.dosTime);
    s.Ratio = uint8_t(e.ratio());
    s.PercentDone = 100;
    s.Comment = e.comment;
    return s;
}

TZipOperation::TZipOperation(TMVZipComponent::Impl &impl)
    : d(impl)
{
    // One operation at a time: a call made from an event handler while another runs is refused.
    m_refused = d.busy;
    if (m_refused)
        return;
    d.busy = true;
    d.q.Abort = false;
    d.lastPump = mv::zip::Clock::now();
    if (d.writer && d.writerPath != d.q.ZipFileName)
        d.closeWriter(true);
}

TZipOperation::~TZipOperation()
{
    if (m_refused)
        return;
    d.q.FilesToProcess.clear();
    d.busy = false;
    if (d.flushPending) {
        d.flushPending = false;
        d.closeWriter(true);
    }
}

TMVZipComponent::TMVZipComponent()
    : d(std::make_unique<Impl>(*this))
{
}

TMVZipComponent::~TMVZipComponent() = default;

bool TMVZipComponent::Busy() const
{
    return d->busy;
}

int TMVZipComponent::TakeWriteError()
{
    const int err = d->lastWriteError;
    d->lastWriteError = 0;
    return err;
}

bool TMVZipComponent::WriterOpen() const
{
    return d->writer;
}

bool TMVZipComponent::HasEntry(const std::string &name)
{
    if ((!d->busy || !d->writer) && d->loadIndex() != code::Success)
        return false;
    return d->find(name) != nullptr;
}

bool TMVZipComponent::EntryDigest(const std::string &name, uint64_t &size, uint32_t &crc)
{
    if ((!d->busy || !d->writer) && d->loadIndex() != code::Success)
        return false;
    const Entry *e = d->find(name);
    if (e == nullptr)
        return false;
    size = e->size;
    crc = e->crc;
    return true;
}

int TMVZipComponent::Add(TZipAddMode mode)
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    try {
        return d->addFiles(mode);
    } catch (const std::bad_alloc &) {
        return code::NoMemory;
    }
}

int TMVZipComponent::Extract()
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    try {
        return d->extractFiles();
    } catch (const std::bad_alloc &) {
        return code::NoMemory;
    }
}

int TMVZipComponent::List()
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    if (const int rc = d->loadIndex(); rc != code::Success)
        return rc;
    const NameMatcher wanted(FilesToProcess);
    const std::vector<size_t> order = d->liveEntries(); // a copy: a handler may run other events
    size_t n = 0;
    for (const size_t i : order) {
        const Entry &e = d->entries[i];
        if (wanted.matches(e.name) && OnListing)
            OnListing(d->statsOf(e));
        if (++n % 256 == 0 && d->aborted())
            return code::Aborted;
    }
    return order.empty() ? code::EmptyZip : code::Success;
}

int TMVZipComponent::Delete()
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    if (const int rc = d->closeWriter(false); rc != code::Success)
        return rc;
    if (const int rc = d->loadIndex(); rc != code::Success)
        return rc;
    if (d->liveEntries().empty())
        return code::EmptyZip;
    if (FilesToProcess.empty())
        return code::NothingToDo;
    const NameMatcher doomedNames(FilesToProcess);
    std::vector<char> doomed(d->entries.size(), 0);
    bool any = false;
    for (const size_t i : d->liveEntries()) {
        doomed[i] = doomedNames.matches(d->entries[i].name) ? 1 : 0;
        any = any || doomed[i];
    }
    if (!any)
        return code::NothingToDo;
    for (size_t i = 0; i < doomed.size(); ++i)
        if (doomed[i] && OnDeleting)
            OnDeleting(d->entries[i].name);
    const Entry *first = d->entries.data();
    return d->rewrite([&](const Entry &e) { return !e.superseded && !doomed[size_t(&e - first)]; });
}

int64_t TMVZipComponent::EntryCount()
{
    if (d->busy && d->writer)
        return int64_t(d->liveEntries().size());
    if (d->loadIndex() != code::Success)
        return 0;
    return int64_t(d->liveEntries().size());
}

int TMVZipComponent::GetEntryInfo(int64_t index, TZipFileStats &stats)
{
    if (!d->busy || !d->writer)
        if (const int rc = d->loadIndex(); rc != code::Success)
            return rc;
    const std::vector<size_t> &order = d->liveEntries();
    if (index < 0 || size_t(index) >= order.size())
        return code::Other;
    stats = d->statsOf(d->entries[order[size_t(index)]]);
    return code::Success;
}

int TMVZipComponent::Check()
{
    if (d->busy)
        return code::Busy;
    return d->loadIndex();
}

int TMVZipComponent::Repair()
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    if (const int rc = d->closeWriter(false); rc != code::Success)
        return rc;
    const int state = d->loadIndex();
    if (state == code::Success)
        return d->closeWriter(true); // whole already; replaced entries are dropped
    if (state != code::Corrupted)
        return state;
    ReadFile file(ZipFileName);
    if (!startsWithLocalHeader(file))
        return code::Corrupted;
    std::vector<Entry> found = scanLocalEntries(file, [this] { return d->aborted(); });
    if (Abort)
        return code::Aborted;
    d->setEntries(std::move(found));
    d->globalComment.clear();
    return d->rewrite([](const Entry &e) { return !e.superseded; });
}

void TMVZipComponent::Flush()
{
    if (d->busy) {
        d->flushPending = true;
        return;
    }
    d->closeWriter(true);
}

int TMVZipComponent::FlushWrites()
{
    if (d->busy || !d->writer || d->io.buf.empty())
        return code::Success;
    if (d->io.error == 0 && flushWriterBuffer(d->io))
        return code::Success;
    const int err = d->io.error ? d->io.error : EIO;
    d->lastWriteError = err;
    // As an Add that failed: a writer held for a retry stays, any other closes after its last
    // whole entry.
    if (!HoldFailedWriter)
        (void)d->closeWriter(true);
    return codeOfErrno(err);
}

void TMVZipComponent::Checkpoint()
{
    if (!d->busy && d->writer && d->io.error == 0)
        d->checkpointWriter();
}

uint64_t TMVZipComponent::Checkpoints() const
{
    return d->checkpoints;
}

void TMVZipComponent::CheckpointIfIdle()
{
    // A writer held after a failed write waits for Flush.
    if (!d->busy && d->writer && d->io.error == 0 && Clock::now() - d->lastAdd >= IdleClose)
        d->closeWriter(false);
}
