// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVDateTime.h"

namespace mv::zip
{
struct FileIdentity;
}

// What the Zip component tells of one file (an entry being listed, added or extracted).
struct TZipFileStats {
    std::string FileName; // entry name with its folder path
    int64_t Size = 0;
    int64_t CompressedSize = 0;
    int64_t ProcessedBytes = 0; // OnStatus: bytes of the file done so far
    TDateTime DateTime;         // an out-of-range DOS date or time reads as 1 January 1980
    uint8_t Ratio = 0;          // percent saved
    uint8_t PercentDone = 0;
    std::string Comment; // up to 255 characters
};

// The comment request of OnFileComment: the local file being added, and the comment to store.
struct TZipFileComment {
    std::string FileName;
    std::string Comment;
};

enum class TZipOverwrite { xowAsk, xowNever, xowAlways };
// 0 add and replace, 1 freshen existing entries, 2 update existing entries and add new ones.
enum class TZipAddMode { AddReplace = 0, Freshen = 1, Update = 2 };
// What OnReplace answers for a file that exists in the extract folder.
enum class TZipReplaceAction { Replace, Skip, ReplaceAll, Cancel };

// The component's result codes: 0 is success, positive codes are failures and warnings whose
// messages the zip page gives.
namespace mv::zipcode
{
inline constexpr int Success = 0;
inline constexpr int NothingToDo = 10;
inline constexpr int FilesSkipped = 40;
inline constexpr int EmptyZip = 50;
inline constexpr int NotFound = 100;
inline constexpr int Corrupted = 110;
inline constexpr int NoMemory = 120;
inline constexpr int DiskFull = 150;
inline constexpr int DataDamaged = 160;
inline constexpr int Busy = 180;
inline constexpr int Aborted = 190;
inline constexpr int TempFile = 280;
inline constexpr int RepeatedNames = 370;
inline constexpr int NoAccess = 400;
inline constexpr int MultiDisk = 410;
inline constexpr int Other = 500;
} // namespace mv::zipcode

namespace mv
{
// The entry name of a run's file: its path below base (the Temp folder, matched without regard
// to case), the leading "/" dropped; a path outside stays whole. True when it lies below base,
// so that Add takes it relative to base.
bool entryNameBelow(const std::string &path, const std::string &base, std::string &name);
} // namespace mv

// The Zip archive component: every archive operation of the program goes through it. One
// operation runs at a time and blocks its caller; pending events of the program run at its
// progress callbacks, so the window stays live, and the abort flag stops it there.
//
// Adding files one at a time to a growing archive costs about the size of each file: with
// KeepWriterOpen the archive stays open for appending between adds, and is checkpointed (its
// central directory written after the last entry and synced, the next entry written over it)
// every few seconds, or after CheckpointFiles files or a quarter of the entries, whichever is
// more. An archive left without its central directory by a program that was killed between
// checkpoints is mended by Repair from its local entries.
class TMVZipComponent
{
public:
    TMVZipComponent();
    ~TMVZipComponent(); // closes the archive being written

    // Properties.
    std::string ZipFileName;
    // Entry names or masks ("*.*", "folder/*.*") to list, extract or delete; local files (paths,
    // folders with Recurse, or masks in the file name) to add. Emptied after every operation.
    std::vector<std::string> FilesToProcess;
    int Compression = 6; // 0 stores, 1 to 9 deflate
    bool UsePaths = true;
    bool Recurse = false;
    std::string ExtractDirectory;
    TZipOverwrite Overwrite = TZipOverwrite::xowAsk;
    std::string StoredExtensions = ".ZIP;.LZH;.ARC;.ARJ;.ZOO"; // kept uncompressed
    bool UseTempFile = false;                                  // not used: appends never rewrite the archive
    std::atomic<bool> Abort{false};

    // Relative local paths of FilesToProcess are taken below this folder when adding (the
    // current directory of the process is never changed).
    std::string BaseDirectory;
    // The run's adds: the archive stays open for appending after Add returns.
    bool KeepWriterOpen = false;
    // A writer whose write failed (a full disk) stays open with the bytes it could not write
    // until the next Flush, which tries them once more before it cuts the archive after its
    // last whole entry: the owner makes room first (a reserve given back), so that the entry
    // being written when the disk filled is kept.
    bool HoldFailedWriter = false;
    // With KeepWriterOpen: the bytes of the last adds may stay in the writer's buffer when Add
    // returns, until FlushWrites (or a checkpoint, or the close) puts them in the file. A
    // caller that adds files one by one then writes once for many of them.
    bool DeferWrites = false;
    // Run pending events at progress callbacks (main thread only).
    bool ProcessMessages = true;
    std::chrono::milliseconds CheckpointInterval{3000};
    int CheckpointFiles = 250;
    std::chrono::milliseconds IdleClose{2000};

    // Events.
    std::function<void(const TZipFileStats &)> OnListing, OnAdding, OnUpdating, OnExtracting, OnStatus;
    std::function<void(const std::string &name)> OnDeleting;
    std::function<void(const std::string &existing, const std::string &incoming, TZipReplaceAction &action)> OnReplace;
    std::function<void(TZipFileComment &request)> OnFileComment;
    // An add left a file out: the file as named (or found) and why.
    std::function<void(const std::string &file, const std::string &reason)> OnSkipping;

    // Operations; each returns a result code.
    int Add(TZipAddMode mode);
    int Delete();
    int Extract();
    int List();
    int64_t EntryCount();
    int GetEntryInfo(int64_t index, TZipFileStats &stats); // index from 0, in archive order

    // 0 when ZipFileName is a readable archive, else the code of what is wrong with it
    // (NotFound for a file that does not exist).
    int Check();
    // Rebuilds an archive whose central directory is missing or damaged from its local entries,
    // keeping every entry whose data is whole. Corrupted when the file holds no Zip entries.
    int Repair();
    // Closes the archive being written, so that the file on disk is whole; entries replaced in
    // the meantime are dropped from it. When an operation runs, this happens when it ends.
    void Flush();
    // Puts the bytes that DeferWrites left in the writer's buffer in the file: Success, or the
    // code of the failed write (its error number from TakeWriteError), after which the archive
    // is as after a failed Add.
    int FlushWrites();
    // A checkpoint after IdleClose without adds.
    void CheckpointIfIdle();
    // A checkpoint now, when the archive is being written and no write failed.
    void Checkpoint();
    // How many checkpoints have put the archive on the disk whole (its central directory
    // written and synced): an entry added before the count grew is there for sure.
    uint64_t Checkpoints() const;
    bool Busy() const;
    bool WriterOpen() const;
    // The error number of the last write to an archive that failed (a full disk), 0 when none
    // failed since the last call; a failed write leaves the archive whole up to its last whole
    // entry.
    int TakeWriteError();
    // The archive holds an entry of this name.
    bool HasEntry(const std::string &name);
    // The size and CRC-32 of the entry of that name; false when there is none.
    bool EntryDigest(const std::string &name, uint64_t &size, uint32_t &crc);
    // The whole data of the entry of this name, unpacked into memory.
    int ReadEntry(const std::string &name, std::string &data);
    // A file that a later Add will take (with today's Compression and StoredExtensions) is read
    // and compressed ahead on a worker thread, so that the add itself only appends it. False
    // when enough files wait already: offer it again later.
    bool PrepareAhead(const std::string &path);
    // Forgets what was prepared and not added.
    void DropPrepared();
    // What the one file the last Add put in the archive was then (a regular file found by its
    // own name, no link); false when that Add put in no such file or more than one.
    bool AddedPlainFile(mv::zip::FileIdentity &identity) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
