// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipRun.h"

#include <memory>
#include <set>
#include <vector>

#include "archive/MVZip.h"
#include "archive/MVZipPacker.h"
#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "core/MVWriteFailure.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

#include <unistd.h>
#include <zlib.h>

namespace
{

// The files an earlier run saved but did not pack (it was stopped, or killed, before the zip
// timer reached them) go into the queue again, so that the run ends with all of them packed.
// A file that left the Temp folder (the program deletes it when it closes) is fetched again.
// The file is there and holds other bytes than the archive's entry of that name.
bool differsFromEntry(TMVZipComponent &archive, const std::string &name, const std::string &file)
{
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!archive.EntryDigest(name, size, crc))
        return false;
    const mv::Result<std::string> text = mv::readWholeFile(file);
    if (!text)
        return false;
    const std::string &bytes = text.value();
    if (bytes.size() != size)
        return true;
    return ::crc32(0L, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())) != crc;
}

void queueUnpackedFiles(TMVTask *task, TMVZipComponent &archive)
{
    std::set<std::string> queued;
    for (const TZipEntry &e : task->ZipList)
        queued.insert(e.file);
    const std::string temp = mv::runFolder(*task);
    TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount(); ++k) {
        TMVQItem *item = list.ItemAt(k);
        if (!item)
            continue;
        const QItemState s = item->State();
        const bool saved = item->IsPage() ? s == QItemState::Parsed || s == QItemState::Updated
                                          : s == QItemState::Saved || s == QItemState::Updated;
        // Smart Update asks the server again for every file; a file that is not there to
        // compare with must come whole.
        const bool toUpdate = s == QItemState::None && item->Mark() == mv::mark::Update;
        if (!saved && !toUpdate)
            continue;
        LoadFields(item);
        if (item->LocalFile().empty())
            item->LocalFile() = ComputeLocalFile(task, item->URL());
        const std::string file = item->LocalFile();
        std::string name;
        mv::entryNameBelow(file, temp, name);
        bool packed = queued.count(file) > 0 || archive.HasEntry(name);
        // A page rewritten after it was packed (the end-of-run link pass, cut short by a kill
        // before its pages went in again) is packed once more.
        if (packed && !queued.count(file) && item->IsPage() && differsFromEntry(archive, name, file))
            packed = false;
        if (!packed && mv::fileExists(file)) {
            task->ZipList.push_back({file, item, std::nullopt});
            queued.insert(file);
        } else if (!packed) {
            item->SetMark(mv::mark::Download);
            if (saved)
                SetState(item, QItemState::None);
            UpdateItem(item, false);
        }
        ReleaseFields(item);
    }
}

bool archiveWritable(const std::string &path)
{
    if (mv::fileExists(path))
        return ::access(path.c_str(), W_OK) == 0;
    const std::string folder = mv::extractFilePath(path);
    return !folder.empty() && mv::forceDirectories(folder) && ::access(folder.c_str(), W_OK) == 0;
}

// Fast mode: the run's own packer and the task it packs for.
struct RunPacker {
    std::unique_ptr<mv::TaskZipPacker> packer;
    const TMVTask *task = nullptr;
};
RunPacker runPacker;

// A write to the task's archive failed: the archive was left whole up to its last whole entry,
// and the run stops.
void reportArchiveFailure(const TMVTask *task, int err)
{
    const std::string archive = task->Destination;
    mv::reportWriteFailure(task, mv::writeFailureText(err, archive, "the archive"));
}

// What the packer put into the archive: the nodes on the zip page, and the messages of failed
// adds, as the adds on the main thread give them.
void notePacked(TMVTask *task, const std::vector<mv::TaskZipPacker::Done> &done)
{
    TMVZipPage &zip = ZipPage();
    std::vector<std::pair<std::string, std::string>> entries;
    std::set<int> shown; // a failure repeated by the files of one batch is told once
    for (const mv::TaskZipPacker::Done &d : done) {
        if (d.writeError != 0) {
            reportArchiveFailure(task, d.writeError);
            continue;
        }
        if (zip.ShowZipResult(d.code, "adding", shown.insert(d.code).second) != 2)
            entries.emplace_back(d.name, d.comment);
    }
    if (zip.IsOpenNode(task->ZipNode))
        zip.NoteRunEntries(static_cast<TZipNode *>(task->ZipNode), entries);
}

// The title of the item's page, the comment of its entry.
std::string titleOf(TMVQItem *item)
{
    if (!item || item->Index < 0)
        return {};
    const bool released = item->URL().empty();
    LoadFields(item);
    std::string title = item->Title();
    if (released)
        ReleaseFields(item);
    return title;
}

} // namespace

namespace mv
{

TZipNode *taskArchiveNode(TMVTask *task)
{
    TMVZipPage &zip = ZipPage();
    if (zip.IsOpenNode(task->ZipNode))
        return static_cast<TZipNode *>(task->ZipNode);
    TZipNode *node = task->Destination.empty() ? nullptr : zip.OpenArchive(task->Destination, true);
    task->ZipNode = node;
    // The run's files lie in the Temp folder: browsing needs no unpacking. A fast run removes
    // them from there as they go into the archive, so that a browse unpacks it, once.
    if (node)
        node->Data->Extracted = !App().FastMode;
    return node;
}

bool openTaskArchive(TMVTask *task)
{
    task->ZipNode = nullptr;
    // An archive that cannot be written would lose every file of the run.
    const bool writable = !task->Destination.empty() && archiveWritable(task->Destination);
    TZipNode *node = writable ? taskArchiveNode(task) : nullptr;
    if (!node) {
        if (!writable)
            ZipPage().ReportZipResult(mv::zipcode::NoAccess, "opening");
        // Stopped rather than left due, so that the scheduler does not start it again at once.
        task->Status = TaskStatus::DownloadStopped;
        if (mv::startsWith(task->Schedule, "Now"))
            task->Schedule.clear();
        (void)task->Save();
        return false;
    }
    queueUnpackedFiles(task, ZipPage().Zip);
    return true;
}

void zipNextQueued(TMVTask *task)
{
    if (task->ZipList.empty())
        return;
    TMVZipPage &zip = ZipPage();
    const TZipEntry entry = task->ZipList.front();
    if (entry.item && !entry.file.empty()) {
        zip.ZipBusy = 2;
        zip.PendingComment = {entry.file, titleOf(entry.item)};
        TZipNode *node = taskArchiveNode(task);
        if (node) {
            if (zip.Selected != node)
                zip.SelectNode(node);
            zip.TaskZipLock = true;
            zip.QuietDiskFull = true;
            zip.AddDownloadedFile(entry.file, mv::runFolder(*task));
            zip.QuietDiskFull = false;
            if (const int err = zip.Zip.TakeWriteError(); err != 0)
                reportArchiveFailure(task, err);
        }
        zip.ZipBusy = 0;
        zip.PendingComment = {};
    }
    // Events ran while the file was added: take off the entry that was packed, not another.
    if (!task->ZipList.empty() && task->ZipList.front().file == entry.file && task->ZipList.front().item == entry.item)
        task->ZipList.pop_front();
    zip.TaskZipLock = false;
}

void renameTaskArchive(TMVTask *task)
{
    if (task->IntranetMode || !task->Profile.UseStartPageTitle || task->StartPageTitle.empty())
        return;
    TZipNode *node = taskArchiveNode(task);
    if (!node)
        return;
    const std::string name = ReplaceInvalidFileChars(task->StartPageTitle + ".zip", ' ');
    // The task file names the new path before the old one goes.
    const auto named = [task](const std::string &path) {
        const std::string was = task->Destination;
        task->Destination = path;
        if (task->Save().ok())
            return true;
        task->Destination = was;
        return false;
    };
    (void)ZipPage().RenameArchive(node, name, named);
}

bool packQueuedAside(TMVTask *task)
{
    if (runPacker.packer && runPacker.task != task)
        endTaskZip();
    if (!runPacker.packer) {
        TZipNode *node = taskArchiveNode(task);
        if (!node)
            return false;
        TMVZipPage &zip = ZipPage();
        zip.Zip.Flush(); // the page's own writer lets go of the archive first
        runPacker.packer = std::make_unique<TaskZipPacker>(
            node->Data->ArchiveFileName,
            mv::runFolder(*task),
            zip.Zip.Compression,
            zip.Zip.StoredExtensions + SitePictureExtensions,
            [task](const std::vector<TaskZipPacker::Done> &done) { notePacked(task, done); },
            App().FastMode);
        runPacker.task = task;
    }
    std::vector<TaskZipPacker::Job> jobs;
    jobs.reserve(task->ZipList.size());
    while (!task->ZipList.empty()) {
        TZipEntry entry = std::move(task->ZipList.front());
        task->ZipList.pop_front();
        if (entry.item && !entry.file.empty())
            jobs.push_back({std::move(entry.file),
                            entry.title ? std::move(*entry.title) : titleOf(entry.item),
                            entry.item->IsPage()});
    }
    runPacker.packer->Push(std::move(jobs));
    return true;
}

bool taskZipIdle()
{
    return !runPacker.packer || runPacker.packer->Idle();
}

void endTaskZip(const TMVTask *task)
{
    if (runPacker.packer) {
        runPacker.packer->Finish();
        if (const int err = runPacker.packer->FinishWriteError(); err != 0 && runPacker.task)
            reportArchiveFailure(runPacker.task, err);
        runPacker = {};
    }
    TMVZipComponent &zip = ZipPage().Zip;
    if (zip.Busy())
        zip.Abort = true;
    zip.Flush();
    // Closing the archive writes its directory, the last write of the run to it.
    if (const int err = zip.TakeWriteError(); err != 0 && task)
        reportArchiveFailure(task, err);
}

void idleTaskZip()
{
    ZipPage().Zip.CheckpointIfIdle();
}

bool zipPageBusy()
{
    return ZipPage().Busy();
}

} // namespace mv
