// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// Extracting entries. Entry names come from outside: nothing in them may make a file appear
// outside the chosen folder ("..", absolute paths, drive letters, symbolic links in the archive
// or already in the folder, control characters, over-long names). Such entries are skipped.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "archive/MVZipComponentImpl.h"
#include "platform/MVFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv::zip;
namespace code = mv::zipcode;

namespace
{

constexpr size_t ExtractChunk = 256 * 1024;
constexpr size_t MaxNameBytes = 255;
constexpr size_t MaxPathBytes = 4000;

bool safePart(const std::string &part, bool first)
{
    if (part == ".." || part.size() > MaxNameBytes)
        return false;
    for (const char c : part)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    // "C:" at the start is a drive on the system that wrote the archive.
    return !(first && part.size() >= 2 && part[1] == ':');
}

} // namespace

namespace mv::zip
{

// The entry's path below the extract folder, or "" when the name could lead outside it.
std::string safeRelativePath(const std::string &name, bool usePaths)
{
    if (name.empty() || name.front() == '/' || name.size() > MaxPathBytes)
        return {};
    std::string out;
    size_t start = 0;
    bool first = true;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (!safePart(part, first))
            return {};
        first = false;
        if (!usePaths)
            out.clear();
        else if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

} // namespace mv::zip

namespace
{

// Makes the folders of rel below root; false when something other than a real folder (a
// symbolic link, a file) stands in the way.
bool prepareFolders(const std::string &root, const std::string &rel, bool lastIsFolder)
{
    std::string path = root;
    size_t start = 0;
    while (true) {
        const size_t slash = rel.find('/', start);
        if (slash == std::string::npos && !lastIsFolder)
            return true;
        const size_t end = slash == std::string::npos ? rel.size() : slash;
        path += '/';
        path.append(rel, start, end - start);
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST))
                return false;
            if (::lstat(path.c_str(), &st) != 0)
                return false;
        }
        if (!S_ISDIR(st.st_mode))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// The extract folder without its final separator ("/" stays "/").
std::string extractRoot(const std::string &folder)
{
    if (folder.empty())
        return std::string(1, '.');
    const std::string root = mv::excludeTrailingPathDelimiter(folder);
    return root.empty() ? folder.substr(0, 1) : root;
}

int writeEntry(
    TMVZipComponent::Impl &d, const ReadFile &file, const Entry &e, const std::string &target, TZipFileStats &st)
{
    EntryReader reader(file, e, false);
    if (!reader.open())
        return reader.problem() == EntryReader::Problem::Unsupported ? code::FilesSkipped : code::DataDamaged;
    // The data goes to a new file beside the target, renamed over it once whole: a damaged entry
    // never leaves half a file, and a symbolic link at the target is replaced, never followed.
    const std::string temp = tempPathFor(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return codeOfErrno(errno);
    std::vector<char> buf(ExtractChunk);
    int rc = code::Success;
    for (;;) {
        const long n = reader.read(buf.data(), buf.size());
        if (n < 0) {
            rc = code::DataDamaged;
            break;
        }
        if (n == 0)
            break;
        for (long done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                rc = codeOfErrno(errno ? errno : EIO);
                break;
            }
            done += w;
        }
        if (rc != code::Success)
            break;
        st.ProcessedBytes = int64_t(reader.processed());
        st.PercentDone = uint8_t(e.size ? std::min<uint64_t>(100, reader.processed() * 100 / e.size) : 100);
        if (d.q.OnStatus)
            d.q.OnStatus(st);
        if (d.aborted()) {
            rc = code::Aborted;
            break;
        }
    }
    if (rc == code::Success && !reader.intact())
        rc = code::DataDamaged;
    if (::close(fd) != 0 && rc == code::Success)
        rc = codeOfErrno(errno);
    if (rc == code::Success) {
        const std::time_t t = timeOfDos(e.dosTime);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            rc = codeOfErrno(errno);
    }
    if (rc != code::Success)
        ::unlink(temp.c_str());
    else if (e.size == 0 && d.q.OnStatus)
        d.q.OnStatus(st);
    return rc;
}

} // namespace

namespace
{

// What one extraction came to, over its entries.
struct ExtractTally {
    int matched = 0, skipped = 0, damaged = 0;
    bool replaceAll = false;
};

// May the file at target be replaced? Success (yes), NothingToDo (keep it), FilesSkipped (no
// file can go there), Aborted (the person cancelled).
int mayReplace(TMVZipComponent &q, const std::string &target, const Entry &e, ExtractTally &tally)
{
    struct stat st {
    };
    if (::lstat(target.c_str(), &st) != 0)
        return code::Success;
    if (S_ISDIR(st.st_mode))
        return code::FilesSkipped;
    if (q.Overwrite == TZipOverwrite::xowNever)
        return code::NothingToDo;
    if (tally.replaceAll)
        return code::Success;
    TZipReplaceAction action = TZipReplaceAction::Skip;
    if (q.OnReplace)
        q.OnReplace(target, e.name, action);
    if (action == TZipReplaceAction::Cancel)
        return code::Aborted;
    if (action == TZipReplaceAction::Skip)
        return code::NothingToDo;
    tally.replaceAll = action == TZipReplaceAction::ReplaceAll;
    return code::Success;
}

// One entry into the folder; only a code that ends the extraction is returned.
int extractOne(
    TMVZipComponent::Impl &d, const ReadFile &file, const Entry &e, const std::string &root, ExtractTally &tally)
{
    ++tally.matched;
    const std::string rel = safeRelativePath(e.name, d.q.UsePaths);
    if (e.directory()) {
        if (d.q.UsePaths && !rel.empty() && !prepareFolders(root, rel, true))
            ++tally.skipped;
        return code::Success;
    }
    if (rel.empty() || e.symlink() || !prepareFolders(root, rel, false)) {
        ++tally.skipped;
        return code::Success;
    }
    const std::string target = root == "/" ? "/" + rel : root + "/" + rel;
    const int may = mayReplace(d.q, target, e, tally);
    if (may == code::Aborted)
        return may;
    if (may != code::Success) {
        tally.skipped += may == code::FilesSkipped ? 1 : 0;
        return code::Success;
    }
    TZipFileStats stats = d.statsOf(e);
    stats.PercentDone = 0;
    if (d.q.OnExtracting)
        d.q.OnExtracting(stats);
    const int rc = writeEntry(d, file, e, target, stats);
    if (rc == code::DataDamaged)
        ++tally.damaged;
    else if (rc == code::FilesSkipped)
        ++tally.skipped;
    else if (rc != code::Success)
        return rc;
    return code::Success;
}

} // namespace

int TMVZipComponent::Impl::extractFiles()
{
    if (writer && writerPath == q.ZipFileName)
        if (const int rc = closeWriter(false); rc != code::Success)
            return rc;
    if (const int rc = loadIndex(); rc != code::Success)
        return rc;
    if (liveEntries().empty())
        return code::EmptyZip;
    const NameMatcher wanted(q.FilesToProcess);
    const std::string root = extractRoot(q.ExtractDirectory);
    if (!mv::forceDirectories(root))
        return code::NoAccess;
    ReadFile file(indexPath);
    if (!file.ok())
        return codeOfErrno(file.error());
    ExtractTally tally;
    tally.replaceAll = q.Overwrite == TZipOverwrite::xowAlways;
    const std::vector<size_t> order = liveEntries();
    for (const size_t i : order) {
        if (!wanted.matches(entries[i].name))
            continue;
        if (aborted())
            return code::Aborted;
        if (const int rc = extractOne(*this, file, entries[i], root, tally); rc != code::Success)
            return rc;
    }
    if (tally.damaged > 0)
        return code::DataDamaged;
    if (tally.skipped > 0)
        return code::FilesSkipped;
    return tally.matched > 0 ? code::Success : code::NothingToDo;
}

int TMVZipComponent::ReadEntry(const std::string &name, std::string &data)
{
    TZipOperation op(*d);
    if (op.refused())
        return code::Busy;
    data.clear();
    if (d->writer && d->writerPath == ZipFileName)
        if (const int rc = d->closeWriter(false); rc != code::Success)
            return rc;
    if (const int rc = d->loadIndex(); rc != code::Success)
        return rc;
    const Entry *e = d->find(name);
    if (!e)
        return code::NotFound;
    ReadFile file(d->indexPath);
    if (!file.ok())
        return codeOfErrno(file.error());
    EntryReader reader(file, *e, false);
    if (!reader.open())
        return reader.problem() == EntryReader::Problem::Unsupported ? code::FilesSkipped : code::DataDamaged;
    try {
        // Read in place: the pages of a pass come one after another, each its own size.
        size_t have = 0;
        data.resize(size_t(std::min<uint64_t>(e->size, 64u << 20)) + 1);
        for (;;) {
            if (have == data.size())
                data.resize(data.size() * 2);
            const long n = reader.read(data.data() + have, data.size() - have);
            if (n < 0) {
                data.clear();
                return code::DataDamaged;
            }
            if (n == 0)
                break;
            have += size_t(n);
        }
        data.resize(have);
    } catch (const std::bad_alloc &) {
        data.clear();
        return code::NoMemory;
    }
    if (!reader.intact()) {
        data.clear();
        return code::DataDamaged;
    }
    return code::Success;
}
