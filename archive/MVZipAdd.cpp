// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// Adding files: which local files FilesToProcess names, the entry name each gets, and the
// appends to the archive.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "archive/MVZipBytes.h"
#include "archive/MVZipComponentImpl.h"
#include "archive/MVZipPrepare.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace mv::zip;
namespace code = mv::zipcode;
namespace fs = std::filesystem;

namespace
{

constexpr size_t AddChunk = 256 * 1024;
constexpr uLong VersionMadeBy = (3u << 8) | 20u; // Unix, so that other tools keep the file modes

// One local file to add and the entry name it gets.
struct Source {
    std::string path;
    std::string name;
    uint64_t size = 0;
    std::time_t mtime = 0;
    mode_t mode = 0;
    FileIdentity identity;
    bool plain = false; // looked at by its own name (lstat): a regular file, not a link to one
};

bool storedExtension(const std::string &stored, const std::string &name)
{
    const std::string ext = mv::extractFileExt(name);
    if (ext.empty())
        return false;
    size_t start = 0;
    while (start <= stored.size()) {
        const size_t end = std::min(stored.find(';', start), stored.size());
        if (mv::sameText(std::string_view(stored).substr(start, end - start), ext))
            return true;
        start = end + 1;
    }
    return false;
}

// The deflate level of a file's entry, 0 when it is stored.
int levelFor(const TMVZipComponent &q, const std::string &name)
{
    if (q.Compression <= 0 || storedExtension(q.StoredExtensions, name))
        return 0;
    return std::clamp(q.Compression, 1, 9);
}

// Up to 255 bytes, never cutting a UTF-8 character in two.
std::string clipComment(std::string text)
{
    if (text.size() <= MaxCommentLength)
        return text;
    size_t n = MaxCommentLength;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

// The collection of the files FilesToProcess names.
class SourceList
{
public:
    SourceList(const TMVZipComponent &zip)
        : m_zip(zip)
    {
        std::error_code ec;
        const std::string base = zip.BaseDirectory.empty() ? fs::current_path(ec).string() : zip.BaseDirectory;
        // A run's packer adds one file at a time below the same folder.
        thread_local std::pair<std::string, fs::path> normal;
        if (normal.first != base || normal.second.empty())
            normal = {base, fs::path(base).lexically_normal()};
        m_base = normal.second;
        m_baseText = m_base.string();
        if (m_baseText.size() > 1 && m_baseText.back() == '/')
            m_baseText.pop_back();
        else if (m_baseText == "/")
            m_baseText.clear();
    }

    void collect(const std::string &item)
    {
        // A plain name below the base folder ("host/dir/page.htm", as a run's packer gives)
        // is its own normal form and its own entry name: one look at the file does.
        if (m_base.is_absolute() && plainRelative(item)) {
            const std::string path = m_baseText + "/" + item, leaf = mv::extractFileName(item);
            struct stat st {
            };
            // lstat: a link goes the long way below (its target is added, the link itself
            // is no plain file).
            if (!isMask(leaf) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                add(path, m_zip.UsePaths ? item : leaf, st, true);
                return;
            }
        }
        const bool relative = item.empty() || item.front() != '/';
        const fs::path path = (relative ? m_base / item : fs::path(item)).lexically_normal();
        const std::string leaf = path.filename().string();
        std::error_code ec;
        if (isMask(leaf)) {
            walk(path.parent_path(), leaf, relative);
        } else if (fs::is_regular_file(path, ec)) {
            add(path, relative);
        } else if (fs::is_directory(path, ec) && m_zip.Recurse) {
            walk(path, std::string(), relative);
        } else if (fs::is_directory(path, ec)) {
            skip(item, "a folder (its files are added with recursion)");
        } else if (!fs::exists(fs::symlink_status(path, ec))) {
            skip(item, "no such file");
        } else {
            skip(item, "not a regular file");
        }
    }

    void skip(const std::string &file, const std::string &reason)
    {
        ++skipped;
        if (m_zip.OnSkipping)
            m_zip.OnSkipping(file, reason);
    }

    std::vector<Source> files;
    int skipped = 0;

private:
    void walk(const fs::path &folder, const std::string &pattern, bool relative)
    {
        std::error_code ec;
        std::vector<fs::path> found;
        auto take = [&](const fs::directory_entry &e) {
            std::error_code fec;
            if (e.is_regular_file(fec)
                && (pattern.empty() || fnmatch(pattern.c_str(), e.path().filename().c_str(), 0) == 0))
                found.push_back(e.path());
        };
        const auto options = fs::directory_options::skip_permission_denied;
        if (m_zip.Recurse) {
            for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec))
                take(*it);
        } else {
            for (fs::directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec))
                take(*it);
        }
        std::sort(found.begin(), found.end());
        for (const fs::path &p : found)
            add(p, relative);
    }

    void add(const fs::path &path, bool relative)
    {
        struct stat st {
        };
        if (::stat(path.c_str(), &st) != 0) {
            skip(path.string(), std::strerror(errno));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            skip(path.string(), "not a regular file");
            return;
        }
        add(path.string(), entryName(path, relative), st);
    }

    void add(std::string path, std::string name, const struct stat &st, bool plain = false)
    {
        Source s;
        s.plain = plain;
        s.path = std::move(path);
        s.size = uint64_t(st.st_size);
        s.mtime = st.st_mtime;
        s.mode = st.st_mode;
        s.identity = identityOf(st);
        s.name = std::move(name);
        if (!s.name.empty() && m_paths.insert(s.path).second)
            files.push_back(std::move(s));
    }

    // Not empty, not from the root, no empty, "." or ".." part, no "/" at the end.
    static bool plainRelative(const std::string &item)
    {
        if (item.empty() || item.front() == '/' || item.back() == '/')
            return false;
        size_t from = 0;
        for (;;) {
            const size_t end = std::min(item.find('/', from), item.size());
            const std::string_view part(item.data() + from, end - from);
            if (part.empty() || part == "." || part == "..")
                return false;
            if (end == item.size())
                return true;
            from = end + 1;
        }
    }

    // With paths: below the base folder for a file named relatively, else the whole path
    // without its root; without paths: the bare name.
    std::string entryName(const fs::path &path, bool relative) const
    {
        if (!m_zip.UsePaths)
            return path.filename().string();
        if (relative) {
            const fs::path rel = path.lexically_relative(m_base);
            if (!rel.empty() && *rel.begin() != "..")
                return rel.generic_string();
        }
        std::string whole = path.generic_string();
        whole.erase(0, whole.find_first_not_of('/'));
        return whole;
    }

    const TMVZipComponent &m_zip;
    fs::path m_base;
    std::string m_baseText; // m_base without a "/" at its end ("" for the root)
    std::set<std::string> m_paths;
};

// Files that would get the same entry name: the first one counts. Without paths that is an
// error of its own.
bool dropRepeatedNames(const TMVZipComponent &zip, std::vector<Source> &files, int &skipped)
{
    std::set<std::string> seen;
    std::vector<Source> kept;
    for (Source &s : files) {
        if (seen.insert(s.name).second) {
            kept.push_back(std::move(s));
        } else {
            ++skipped;
            if (zip.OnSkipping)
                zip.OnSkipping(s.path, "another file of this add has the entry name " + s.name);
        }
    }
    const bool repeated = kept.size() != files.size();
    files = std::move(kept);
    return repeated;
}

// How one file is stored: its entry as far as it is known before the data is written.
struct EntryPlan {
    Entry entry;
    int level = 0;     // the deflate level, 0 when stored
    std::string extra; // the local header's extra field, without the Zip64 block
    bool zip64 = false;

    EntryPlan(const TMVZipComponent &q, const Source &src, std::string text)
        : level(levelFor(q, src.name))
    {
        Entry &e = entry;
        e.name = e.rawName = src.name;
        e.comment = e.rawComment = clipComment(std::move(text));
        e.dosTime = dosTimeOf(src.mtime);
        e.externalAttr = uint32_t(src.mode & 0xFFFF) << 16;
        e.method = level == 0 ? 0 : Z_DEFLATED;
        // The deflate level's bits, as other tools show them.
        const uint16_t levelBits = level >= 8 ? 2 : level == 2 ? 4 : level == 1 ? 6 : 0;
        e.flag = uint16_t((isAscii(e.rawName) && isAscii(e.rawComment) ? 0 : FlagUtf8) | levelBits);
        e.versionMadeBy = uint16_t(VersionMadeBy);
        zip64 = src.size >= Max32;
        e.versionNeeded = zip64 ? 45 : 20;
        extra = commentExtra(e.rawComment);
    }
    // The local header for the sizes and CRC of `e`.
    std::string header(const Entry &e) const
    {
        std::string local = extra;
        if (zip64) {
            put16(local, Zip64ExtraId);
            put16(local, 16);
            put64(local, e.size);
            put64(local, e.packed);
        }
        return localHeader(e, e.rawName, local, zip64);
    }
};

// What writing a file's data gave.
struct DataOutcome {
    bool written = true; // every write to the archive succeeded
    uint64_t processed = 0, packed = 0;
    uint32_t crc = 0;
    bool partial = false, readFailed = false;
    bool tooLarge = false; // grew past 4 GiB as it was read, without the Zip64 header for that
};

// Deflates what the add reads into the archive as it comes.
class DeflateOut
{
public:
    DeflateOut(WriterFile &io, int level)
        : m_io(io)
    {
        m_ok = deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        m_open = m_ok;
    }
    ~DeflateOut()
    {
        if (m_open)
            deflateEnd(&m_z);
    }
    DeflateOut(const DeflateOut &) = delete;
    DeflateOut &operator=(const DeflateOut &) = delete;

    bool put(const char *bytes, size_t n, uint64_t &packed) { return run(bytes, n, Z_NO_FLUSH, packed); }
    bool finish(uint64_t &packed) { return run(nullptr, 0, Z_FINISH, packed); }

private:
    bool run(const char *bytes, size_t n, int flush, uint64_t &packed)
    {
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
        m_z.avail_in = uInt(n);
        while (m_ok) {
            m_z.next_out = reinterpret_cast<Bytef *>(m_out);
            m_z.avail_out = sizeof m_out;
            const int rc = deflate(&m_z, flush);
            const size_t made = sizeof m_out - m_z.avail_out;
            m_ok = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && writeAt(m_io, m_out, made);
            packed += made;
            if (rc == Z_STREAM_END || (flush == Z_NO_FLUSH && m_z.avail_out != 0))
                break;
        }
        return m_ok;
    }

    WriterFile &m_io;
    z_stream m_z{};
    bool m_ok = false, m_open = false;
    char m_out[64 * 1024];
};

DataOutcome writeData(TMVZipComponent::Impl &d, int fd, const EntryPlan &plan, TZipFileStats &st)
{
    DataOutcome out;
    std::optional<DeflateOut> deflater;
    if (plan.level > 0)
        deflater.emplace(d.io, plan.level);
    // Room for a small file and the look past its end, uninitialised (the reads fill it): a
    // zeroed chunk for every small file cost more than its read.
    const size_t room = size_t(std::clamp<int64_t>(st.Size + 1, 4096, int64_t(AddChunk)));
    const auto buf = std::make_unique_for_overwrite<char[]>(room);
    while (out.written) {
        const ssize_t n = ::read(fd, buf.get(), room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.readFailed = n < 0;
            break;
        }
        out.written = deflater ? deflater->put(buf.get(), size_t(n), out.packed) : writeAt(d.io, buf.get(), size_t(n));
        if (!deflater)
            out.packed += uint64_t(n);
        out.crc = uint32_t(crc32(out.crc, reinterpret_cast<const Bytef *>(buf.get()), uInt(n)));
        out.processed += uint64_t(n);
        st.ProcessedBytes = int64_t(out.processed);
        st.PercentDone = uint8_t(st.Size ? std::min<uint64_t>(100, out.processed * 100 / uint64_t(st.Size)) : 100);
        if (d.q.OnStatus)
            d.q.OnStatus(st);
        if (d.aborted()) {
            out.partial = true;
            break;
        }
    }
    // A file cut short still ends as a whole stream: the entry is sound, and left out later.
    if (out.written && deflater)
        out.written = deflater->finish(out.packed);
    out.tooLarge = !plan.zip64 && (out.processed >= Max32 || out.packed >= Max32);
    return out;
}

// The data a worker read and compressed ahead, written as it is.
DataOutcome writePrepared(TMVZipComponent::Impl &d, const PreparedData &ready, TZipFileStats &st)
{
    DataOutcome out;
    out.written = writeAt(d.io, ready.bytes);
    out.crc = ready.crc;
    out.processed = ready.file.size;
    out.packed = ready.bytes.size();
    st.ProcessedBytes = int64_t(out.processed);
    st.PercentDone = 100;
    if (out.written && d.q.OnStatus)
        d.q.OnStatus(st);
    return out;
}

// Records the entry just written in the index and in the directory to come.
int recordEntry(TMVZipComponent::Impl &d, const Source &src, Entry e, const DataOutcome &data, bool replacing)
{
    e.end = d.io.pos;
    e.broken = data.partial || data.readFailed;
    d.central += centralRecord(e);
    d.entries.push_back(std::move(e));
    d.liveValid = false;
    const size_t at = d.entries.size() - 1;
    // A file cut short (aborted, or unreadable half-way) must not look whole: its entry goes
    // when the archive is next closed for good.
    if (data.partial || data.readFailed) {
        d.entries[at].superseded = true;
        ++d.supersededCount;
        if (data.readFailed && d.q.OnSkipping)
            d.q.OnSkipping(src.path, "could not be read to its end");
        return data.partial ? code::Aborted : code::FilesSkipped;
    }
    if (replacing) {
        d.entries[d.byName[src.name]].superseded = true;
        ++d.supersededCount;
    }
    d.byName[src.name] = at;
    ++d.sinceCheckpoint;
    d.lastAdd = Clock::now();
    return code::Success;
}

// Adds one file through the open writer: its local header, its data, and, for data written as
// it was read, the header again with the sizes and CRC then known.
int addOne(TMVZipComponent::Impl &d, const Source &src, bool replacing)
{
    TMVZipComponent &q = d.q;
    TZipFileStats st;
    st.FileName = src.name;
    st.Size = int64_t(src.size);
    st.DateTime = dateTimeOfDos(dosTimeOf(src.mtime));
    if (auto &event = replacing ? q.OnUpdating : q.OnAdding)
        event(st);
    TZipFileComment request{src.path, std::string()};
    if (q.OnFileComment)
        q.OnFileComment(request);
    const EntryPlan plan(q, src, request.Comment);
    std::optional<PreparedData> ready;
    if (d.preparer)
        ready = d.preparer->take(src.path, src.identity, plan.level);
    const int fd = ready ? -1 : ::open(src.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!ready && fd < 0) {
        if (q.OnSkipping)
            q.OnSkipping(src.path, std::string("cannot be read: ") + std::strerror(errno));
        return code::FilesSkipped;
    }
    Entry e = plan.entry;
    e.localOffset = d.io.pos;
    // Prepared data has its sizes and CRC: the header is whole at once.
    if (ready) {
        e.crc = ready->crc;
        e.size = ready->file.size;
        e.packed = ready->bytes.size();
    }
    DataOutcome data;
    data.written = writeAt(d.io, plan.header(e));
    if (data.written)
        data = ready ? writePrepared(d, *ready, st) : writeData(d, fd, plan, st);
    if (!ready) {
        e.crc = data.crc;
        e.size = data.processed;
        e.packed = data.packed;
        if (data.written && !data.tooLarge) {
            const uint64_t end = d.io.pos;
            d.io.pos = e.localOffset;
            data.written = writeAt(d.io, plan.header(e));
            d.io.pos = end;
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (!data.written || d.io.error != 0) {
        if (d.io.error != 0)
            d.lastWriteError = d.io.error;
        return d.io.error ? codeOfErrno(d.io.error) : code::Other;
    }
    if (data.tooLarge) {
        // Nothing of it counts: the next entry takes its place.
        d.io.pos = e.localOffset;
        if (q.OnSkipping)
            q.OnSkipping(src.path, "grew past 4 GiB while it was added");
        return code::FilesSkipped;
    }
    const int rc = recordEntry(d, src, std::move(e), data, replacing);
    if (rc == code::Success && data.processed == 0 && q.OnStatus)
        q.OnStatus(st);
    return rc;
}

} // namespace

int TMVZipComponent::Impl::addFiles(TZipAddMode mode)
{
    if (q.ZipFileName.empty())
        return code::NotFound;
    SourceList sources(q);
    for (const std::string &item : q.FilesToProcess)
        sources.collect(item);
    int skipped = sources.skipped;
    if (dropRepeatedNames(q, sources.files, skipped) && !q.UsePaths)
        return code::RepeatedNames;
    if (sources.files.empty())
        return skipped ? code::FilesSkipped : code::NothingToDo;
    if (const int rc = loadIndex(); rc != code::Success && rc != code::NotFound)
        return rc;
    int result = code::Success, added = 0;
    addedPlain.clear();
    for (const Source &src : sources.files) {
        if (aborted()) {
            result = code::Aborted;
            break;
        }
        const Entry *old = find(src.name);
        // DOS times have two-second steps: a file is newer only beyond that.
        const bool newer = !old || src.mtime > timeOfDos(old->dosTime) + 1;
        if ((mode == TZipAddMode::Freshen && (!old || !newer)) || (mode == TZipAddMode::Update && !newer))
            continue;
        if ((result = openWriter()) != code::Success)
            break;
        const int rc = addOne(*this, src, old != nullptr);
        if (rc == code::FilesSkipped) {
            ++skipped;
            continue;
        }
        if ((result = rc) != code::Success)
            break;
        ++added;
        if (src.plain)
            addedPlain.push_back(src.identity);
        // Each checkpoint writes the whole central directory: on a growing archive they come
        // further apart, so that their cost stays in step with the files added.
        const size_t everyFiles = std::max(size_t(std::max(q.CheckpointFiles, 1)), entries.size() / 4);
        if (size_t(sinceCheckpoint) >= everyFiles || Clock::now() - writerOpened >= q.CheckpointInterval)
            if ((result = checkpointWriter()) != code::Success)
                break;
    }
    // What was added is in the file when Add returns (a killed program loses only the
    // central directory, which Repair rebuilds), unless the caller flushes it itself.
    if (writer && !q.DeferWrites && !io.buf.empty() && !flushWriterBuffer(io) && result == code::Success) {
        // The last file is not on the disk after all: the archive is closed (and cut after its
        // last whole entry) below.
        lastWriteError = io.error ? io.error : EIO;
        result = codeOfErrno(lastWriteError);
    }
    const bool hold = q.HoldFailedWriter && writer && io.error != 0;
    if (!hold && (!q.KeepWriterOpen || result != code::Success)) {
        // Dropping a file cut short by the abort is part of leaving the archive sound.
        if (result == code::Aborted)
            q.Abort = false;
        const int rc = closeWriter(true);
        if (result == code::Success)
            result = rc;
    }
    if (result != code::Success)
        return result;
    if (skipped > 0)
        return code::FilesSkipped;
    return added > 0 ? code::Success : code::NothingToDo;
}

bool mv::entryNameBelow(const std::string &path, const std::string &base, std::string &name)
{
    const bool inside = mv::startsWithNoCase(path, base);
    name = inside ? path.substr(base.size()) : path;
    name.erase(0, name.find_first_not_of('/'));
    return inside;
}

bool TMVZipComponent::PrepareAhead(const std::string &path)
{
    if (!d->preparer)
        d->preparer = std::make_unique<Preparer>();
    return d->preparer->submit(path, levelFor(*this, path));
}

bool TMVZipComponent::AddedPlainFile(mv::zip::FileIdentity &identity) const
{
    if (d->addedPlain.size() != 1)
        return false;
    identity = d->addedPlain.front();
    return true;
}

void TMVZipComponent::DropPrepared()
{
    if (d->preparer)
        d->preparer->clear();
}
