// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The Zip component's inner state, shared by its units (this header stays inside archive/).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/MVZipComponent.h"
#include "archive/MVZipFormat.h"
#include "archive/MVZipPrepare.h"

namespace mv::zip
{

using Clock = std::chrono::steady_clock;

// The identity of the archive file as last seen, so that an index read earlier is known to
// still describe it.
struct Stamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp &) const = default;
};
Stamp stampOf(const std::string &path);

// The file under the writer: we know where each entry starts and ends and why a write failed.
// Writes are gathered in a buffer that also takes the write back into an entry's local header
// once its sizes are known, so that an entry costs no system call of its own.
struct WriterFile {
    int fd = -1;
    int error = 0;
    uint64_t pos = 0;      // where the next read or write goes
    uint64_t end = 0;      // the file's size, buffered bytes included
    uint64_t bufStart = 0; // the file offset of buf's first byte
    std::string buf;       // bytes not written to the file yet (after a failed write: from failedAt)
    // Where this writer first wrote, and where a failed write began (all bytes before it are
    // on the disk); both UINT64_MAX while there is none.
    uint64_t firstWrite = UINT64_MAX;
    uint64_t failedAt = UINT64_MAX;
    uint64_t unsent = 0; // bytes written since the disk was last asked to take them
    bool isOpen() const { return fd >= 0; }
};
// Writes the buffered bytes; false (and error set) when that failed.
bool flushWriterBuffer(WriterFile &io);
// Writes size bytes at io.pos (through the buffer); false (and error set) when that failed, or
// an earlier write did.
bool writeAt(WriterFile &io, const void *bytes, size_t size);
inline bool writeAt(WriterFile &io, const std::string &bytes)
{
    return writeAt(io, bytes.data(), bytes.size());
}

// "*.*" alone or after a folder matches everything (below that folder); "*" and "?" match
// any run of characters and any one character, "/" included.
bool maskMatches(const std::string &mask, const std::string &name);
bool isMask(const std::string &text);

// FilesToProcess as a test of entry names: exact names looked up at once, masks tried in turn.
class NameMatcher
{
public:
    explicit NameMatcher(const std::vector<std::string> &items);
    bool matches(const std::string &name) const;

private:
    std::unordered_set<std::string> m_exact;
    std::vector<std::string> m_masks;
};
// The code for a failed system call.
int codeOfErrno(int err);
// An entry's path below an extract folder ("/" between folders), or "" when its name could
// lead outside the folder; without paths only the file name counts.
std::string safeRelativePath(const std::string &name, bool usePaths);
// A name for a temporary file next to path.
std::string tempPathFor(const std::string &path);

} // namespace mv::zip

struct TMVZipComponent::Impl {
    explicit Impl(TMVZipComponent &owner);
    ~Impl();

    TMVZipComponent &q;

    // The index of the archive ZipFileName: every entry of its central directory.
    std::string indexPath;
    bool indexValid = false;
    mv::zip::Stamp stamp;
    std::vector<mv::zip::Entry> entries;
    std::unordered_map<std::string, size_t> byName; // live entries
    std::vector<size_t> live;                       // live entries in archive order
    bool liveValid = false;
    size_t supersededCount = 0;
    std::string globalComment;

    // The writer of the run's adds: new entries go at io.pos, where the central directory of
    // the last checkpoint begins (each checkpoint writes it there again, after the new ones).
    bool writer = false;
    std::string writerPath;
    mv::zip::WriterFile io;
    std::string central; // the central directory's records of `entries`, while the writer is open
    mv::zip::Clock::time_point writerOpened, lastAdd; // writerOpened: or its last checkpoint
    int sinceCheckpoint = 0;
    uint64_t checkpoints = 0; // writers closed whole, their directory synced
    // The plain files (no links) the last Add put in the archive, with what they were then.
    std::vector<mv::zip::FileIdentity> addedPlain;
    // Files of the run read and compressed ahead (made on the first PrepareAhead).
    std::unique_ptr<mv::zip::Preparer> preparer;

    bool busy = false;
    bool flushPending = false;
    mv::zip::Clock::time_point lastPump;

    // Reads the index unless it still describes the file. NotFound leaves an empty index.
    int loadIndex();
    void setEntries(std::vector<mv::zip::Entry> list);
    void rebuildNames();
    const std::vector<size_t> &liveEntries();
    const mv::zip::Entry *find(const std::string &name) const;
    int openWriter();
    int closeWriter(bool compact);
    // Puts the archive on the disk whole and keeps the writer open (closed as closeWriter does
    // when a write fails).
    int checkpointWriter();
    // Writes `central` (the records of `count` entries) and the end records at io.pos, cuts
    // the file after them and syncs it; io.pos stays where the next entry goes. False when a
    // write failed.
    bool putDirectory(uint64_t count);
    // The directory just written and synced describes the file: the index is its own, and the
    // checkpoint counts.
    void noteWholeOnDisk(const std::string &path);
    // After a failed write: the archive is cut after its last whole entry and given a central
    // directory there, so that it stays readable; entries that do not fit are dropped from it.
    void salvage(const std::string &path);
    // Closing for good with few entries replaced: the directory is written again without them
    // in place, not the whole archive. False when that does not fit the case (then rewrite).
    bool dropSupersededInPlace();
    // The replaced entries are few enough against an archive of `size` bytes for that.
    bool fewSuperseded(uint64_t size) const;
    int lastWriteError = 0; // the error number of the last failed write to the archive
    // Writes the archive anew with the entries `keep` selects, copied raw.
    int rewrite(const std::function<bool(const mv::zip::Entry &)> &keep);
    // Checks the abort flag, running pending events now and then.
    bool aborted();
    TZipFileStats statsOf(const mv::zip::Entry &e) const;

    int addFiles(TZipAddMode mode);
    int extractFiles();
};

// Marks an operation: one at a time, the abort flag cleared at its start, FilesToProcess
// emptied and a pending Flush done at its end.
class TZipOperation
{
public:
    explicit TZipOperation(TMVZipComponent::Impl &d);
    ~TZipOperation();
    bool refused() const { return m_refused; }

private:
    TMVZipComponent::Impl &d;
    bool m_refused = false;
};
