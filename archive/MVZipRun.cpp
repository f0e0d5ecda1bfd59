// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipRun.h"

#include <algorithm>
#include <deque>
#include <set>

#include "archive/MVZip.h"
#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

#include <unistd.h>

namespace
{

std::string entryNameOf(const std::string &file, const std::string &temp)
{
    std::string name = mv::startsWithNoCase(file, temp) ? file.substr(temp.size()) : file;
    name.erase(0, name.find_first_not_of('/'));
    return name;
}

// The files an earlier run saved but did not pack (it was stopped, or killed, before the zip
// timer reached them) go into the queue again, so that the run ends with all of them packed.
// A file that left the Temp folder (the program deletes it when it closes) is fetched again.
void queueUnpackedFiles(TMVTask *task, TMVZipComponent &archive)
{
    std::set<std::string> queued;
    for (const TZipEntry &e : task->ZipList)
        queued.insert(e.file);
    const std::string temp = App().GetTempFolder();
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
        const bool packed = queued.count(file) > 0 || archive.HasEntry(entryNameOf(file, temp));
        if (!packed && mv::fileExists(file)) {
            task->ZipList.push_back({file, item});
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

// How many files at the front of the run's ZipList were offered to the zip page to compress
// ahead. Files join the list at its back and leave it at its front, here.
struct Lookahead {
    const TMVTask *task = nullptr;
    size_t offered = 0;
};
Lookahead lookahead;

constexpr size_t LookaheadFiles = 512;

// Fast mode: the next files of the queue are compressed on worker threads while the main
// thread appends the ones that are ready.
void prepareAhead(TMVTask *task)
{
    if (!App().FastMode)
        return;
    if (lookahead.task != task)
        lookahead = {task, 0};
    const std::deque<TZipEntry> &queue = task->ZipList;
    lookahead.offered = std::min(lookahead.offered, queue.size());
    TMVZipPage &zip = ZipPage();
    while (lookahead.offered < std::min(queue.size(), LookaheadFiles)) {
        const TZipEntry &entry = queue[lookahead.offered];
        if (!entry.file.empty() && !zip.PrepareDownloadedFile(entry.file))
            break;
        ++lookahead.offered;
    }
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
    // The run's files already lie in the Temp folder: browsing needs no unpacking.
    if (node)
        node->Data->Extracted = true;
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
    prepareAhead(task);
    TMVZipPage &zip = ZipPage();
    const TZipEntry entry = task->ZipList.front();
    if (entry.item && !entry.file.empty()) {
        zip.ZipBusy = 2;
        std::string title;
        if (entry.item->Index >= 0) {
            const bool released = entry.item->URL().empty();
            LoadFields(entry.item);
            title = entry.item->Title();
            if (released)
                ReleaseFields(entry.item);
        }
        zip.PendingComment = {entry.file, title};
        TZipNode *node = taskArchiveNode(task);
        if (node) {
            if (zip.Selected != node)
                zip.SelectNode(node);
            zip.TaskZipLock = true;
            zip.AddDownloadedFile(entry.file);
        }
        zip.ZipBusy = 0;
        zip.PendingComment = {};
    }
    // Events ran while the file was added: take off the entry that was packed, not another.
    if (!task->ZipList.empty() && task->ZipList.front().file == entry.file && task->ZipList.front().item == entry.item) {
        task->ZipList.pop_front();
        if (lookahead.task == task && lookahead.offered > 0)
            --lookahead.offered;
    }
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
    if (ZipPage().RenameArchive(node, name)) {
        task->Destination = node->Data->ArchiveFileName;
        (void)task->Save();
    }
}

void endTaskZip()
{
    TMVZipComponent &zip = ZipPage().Zip;
    if (zip.Busy())
        zip.Abort = true;
    zip.Flush();
    zip.DropPrepared();
    lookahead = {};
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
