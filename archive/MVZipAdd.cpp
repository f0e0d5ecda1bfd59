// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// Adding files: which local files FilesToProcess names, the entry name each gets, and the
// appends through minizip.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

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

// How one file is stored: the entry's header fields as minizip takes them.
struct EntryPlan {
    zip_fileinfo info{};
    bool store = false;
    int level = 0;
    uint16_t flagBase = 0;
    std::string comment, extra;
    bool zip64 = false;

    EntryPlan(const TMVZipComponent &q, const Source &src, std::string text)
        : comment(clipComment(std::move(text)))
    {
        info.dosDate = dosTimeOf(src.mtime);
        info.external_fa = uLong(src.mode & 0xFFFF) << 16;
        level = levelFor(q, src.name);
        store = level == 0;
        flagBase = isAscii(src.name) && isAscii(comment) ? 0 : FlagUtf8;
        extra = commentExtra(comment);
        zip64 = src.size >= 0xFFFFFFFFull;
    }
    // The flags minizip writes: ours and the deflate level's.
    uint16_t flag() const { return uint16_t(flagBase | (level >= 8 ? 2 : level == 2 ? 4 : level == 1 ? 6 : 0)); }
    uint64_t headerSize(const std::string &name) const { return 30 + name.size() + extra.size() + (zip64 ? 20 : 0); }
};

// What writing a file's data gave.
struct DataOutcome {
    int rc = ZIP_OK;
    uint64_t processed = 0;
    uint32_t crc = 0;
    bool partial = false, readFailed = false;
};

DataOutcome writeData(TMVZipComponent::Impl &d, int fd, TZipFileStats &st)
{
    DataOutcome out;
    // Room for a small file and the look past its end, uninitialised (the reads fill it): a
    // zeroed chunk for every small file cost more than its read.
    const size_t room = size_t(std::clamp<int64_t>(st.Size + 1, 4096, int64_t(AddChunk)));
    const auto buf = std::make_unique_for_overwrite<char[]>(room);
    while (out.rc == ZIP_OK) {
        const ssize_t n = ::read(fd, buf.get(), room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.readFailed = n < 0;
            break;
        }
        out.rc = zipWriteInFileInZip(d.writer, buf.get(), unsigned(n));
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
    return out;
}

// The data a worker read and compressed ahead, written as it is.
DataOutcome writePrepared(TMVZipComponent::Impl &d, const PreparedData &ready, TZipFileStats &st)
{
    DataOutcome out;
    size_t done = 0;
    while (out.rc == ZIP_OK && done < ready.bytes.size()) {
        const size_t n = std::min(ready.bytes.size() - done, AddChunk * 4);
        out.rc = zipWriteInFileInZip(d.writer, ready.bytes.data() + done, unsigned(n));
        done += n;
    }
    out.crc = ready.crc;
    out.processed = ready.file.size;
    st.ProcessedBytes = int64_t(out.processed);
    st.PercentDone = 100;
    if (out.rc == ZIP_OK && d.q.OnStatus)
        d.q.OnStatus(st);
    return out;
}

// Records the entry just written in the index.
int recordEntry(TMVZipComponent::Impl &d,
                const Source &src,
                const EntryPlan &plan,
                const DataOutcome &data,
                uint64_t start,
                bool replacing)
{
    const uint64_t end = d.io.pos;
    Entry e;
    e.name = e.rawName = src.name;
    e.comment = e.rawComment = plan.comment;
    e.size = data.processed;
    e.crc = data.crc;
    e.dosTime = uint32_t(plan.info.dosDate);
    e.method = plan.store ? 0 : Z_DEFLATED;
    e.flag = plan.flag();
    e.versionMadeBy = uint16_t(VersionMadeBy);
    e.versionNeeded = plan.zip64 ? 45 : 20;
    e.externalAttr = uint32_t(plan.info.external_fa);
    e.localOffset = start;
    e.end = end;
    e.broken = data.partial || data.readFailed;
    e.packed = end - start - plan.headerSize(src.name);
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

// Adds one file through the open writer.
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
    const uint64_t start = d.io.pos;
    DataOutcome data;
    data.rc = zipOpenNewFileInZip4_64(d.writer,
                                      src.name.c_str(),
                                      &plan.info,
                                      plan.extra.data(),
                                      uInt(plan.extra.size()),
                                      nullptr,
                                      0,
                                      plan.comment.empty() ? nullptr : plan.comment.c_str(),
                                      plan.store ? 0 : Z_DEFLATED,
                                      plan.level,
                                      ready ? 1 : 0, // prepared data goes in as it is
                                      -MAX_WBITS,
                                      DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY,
                                      nullptr,
                                      0,
                                      VersionMadeBy,
                                      plan.flagBase,
                                      plan.zip64 ? 1 : 0);
    if (data.rc == ZIP_OK && ready) {
        data = writePrepared(d, *ready, st);
        if (data.rc == ZIP_OK)
            data.rc = zipCloseFileInZipRaw64(d.writer, data.processed, data.crc);
    } else if (data.rc == ZIP_OK) {
        data = writeData(d, fd, st);
        if (data.rc == ZIP_OK)
            data.rc = zipCloseFileInZip(d.writer);
    }
    if (fd >= 0)
        ::close(fd);
    if (data.rc != ZIP_OK || d.io.error != 0) {
        if (d.io.error != 0)
            d.lastWriteError = d.io.error;
        return d.io.error ? codeOfErrno(d.io.error) : code::Other;
    }
    const int rc = recordEntry(d, src, plan, data, start, replacing);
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
            if ((result = closeWriter(false)) != code::Success)
                break;
    }
    // What was added is in the file when Add returns (a killed program loses only the
    // central directory, which Repair rebuilds).
    if (writer && !io.buf.empty() && !flushWriterBuffer(io) && result == code::Success) {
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
