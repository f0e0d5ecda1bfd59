// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// The zip page's archive operations: adding, deleting, extracting, renaming, repairing, and
// the messages of the component's result codes.
#include <QFile>
#include <QString>

#include "archive/MVRecentZips.h"
#include "archive/MVZip.h"
#include "archive/MVZipTexts.h"
#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVTrash.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

#include <unistd.h>

namespace code = mv::zipcode;

namespace
{

// The message and value of one result code.
struct ResultText {
    // 1 goes with information, 2 with an error. The operations below test for 2 to decide whether
    // the archive tree may be updated.
    int value;
    TMsgDlgType type;
    std::string text; // empty: no message
};

// The word goes into the middle of a sentence, so callers pass forms such as "adding" or
// "repairing". Codes without a case of their own count as errors.
ResultText resultText(int c, const std::string &word)
{
    using T = TMsgDlgType;
    switch (c) {
    case 10:
    case 30:
    case 140:
        return {1, T::mtInformation, {}};
    case 40:
        return {1, T::mtInformation, "Some files were skipped while " + word + "."};
    case 50:
        return {1, T::mtInformation, mv::texts::ZipEmpty};
    case 100:
        return {2, T::mtError, mv::texts::ZipNotFound};
    case 110:
    case 160:
        return {2, T::mtError, mv::texts::ZipCorrupted};
    case 120:
        return {2, T::mtError, "Ran out of memory while " + word + "."};
    case 150:
        return {2, T::mtError, "Disk full while " + word + "."};
    case 180:
        return {2, T::mtError, mv::texts::ZipBusyElsewhere};
    case 190:
        // A failure without a message: callers still get 2 and leave the tree alone, but no dialog
        // opens.
        return {2, T::mtError, {}};
    case 200:
        return {2, T::mtError, "Test failed - Errors in the archive."};
    case 210:
        return {2, T::mtError, "No files ended up being tested in the archive."};
    case 240:
        return {2, T::mtError, "The XCDZIP32.DLL or the XCDUNZ32.DLL file could not be found."};
    case 280:
        return {2, T::mtError, "Problem with the temporary file."};
    case 350:
        return {2, T::mtError, "Attempt to remove parent directory."};
    case 370:
        return {2, T::mtError, "Names repeated in archive after discarding pathnames."};
    case 380:
        return {2, T::mtError, "Could not update the Zip archive date. Archive only contains directories or is empty."};
    case 400:
        return {2, T::mtError, mv::texts::ZipNoAccess};
    case 410:
        return {2, T::mtError, "Attempt to work with a multiple-disk Zip archive, but not in multidisk mode."};
    case 420:
        return {2, T::mtError, "Wrong disk was inserted too many times."};
    default:
        return {2, T::mtError, "An error occured while " + word + " the specified files."};
    }
}

} // namespace

// ZipBusy is cleared only after the message was closed, so the page still counts as busy while the
// dialog is open. Operations that set ZipBusy rely on this call to clear it.
int TMVZipPage::ReportZipResult(int c, const std::string &word)
{
    const int value = ShowZipResult(c, word);
    ZipBusy = 0;
    return value;
}

// Returns 0 for success, 1 for a notice and 2 for an error. Without tell the dialog is left out,
// but the value stays the same.
int TMVZipPage::ShowZipResult(int c, const std::string &word, bool tell)
{
    if (c <= 0)
        return 0;
    const ResultText r = resultText(c, word);
    if (c == mv::zipcode::DiskFull && QuietDiskFull)
        tell = false;
    if (tell && !r.text.empty())
        UI().MessageDlg(r.text, r.type, TMsgDlgButtons::OK);
    return r.value;
}

// Adds one file to the archive the component has open and, unless that failed, gives a new entry
// its node in the tree.
int TMVZipPage::AddDownloadedFile(const std::string &path, const std::string &base)
{
    // Files of a run lie below its run folder; their entry names are the paths below it.
    const std::string temp = base.empty() ? App().GetTempFolder() : base;
    std::string name;
    const bool inside = mv::entryNameBelow(path, temp, name);
    Zip.BaseDirectory = temp;
    Zip.UsePaths = true;
    Zip.Recurse = false;
    Zip.KeepWriterOpen = true;
    Zip.FilesToProcess = {inside ? name : path};
    ZipBusy = 2;
    const std::string stored = Zip.StoredExtensions;
    // The picture extensions join the stored ones for this one add. The person's own list is put
    // back right after it, since the component is shared by the page's operations.
    Zip.StoredExtensions = stored + mv::SitePictureExtensions;
    const int value = ReportZipResult(Zip.Add(TZipAddMode::AddReplace), "adding");
    Zip.StoredExtensions = stored;
    TZipObj *obj = currentObj();
    // A file that replaced an entry already has its node; only a name not yet in the tree gets
    // one.
    if (value != 2 && obj && !obj->Entries.count(name)) {
        // The pending comment belongs to one file, so it is used only when its path is the one
        // just added. The cut at 255 bytes is the same limit as MaxCommentLength.
        const bool noted = !PendingComment.FileName.empty() && PendingComment.FileName == path;
        addEntryNode(obj, name, noted ? PendingComment.Comment.substr(0, 255) : std::string());
        emit treeChanged();
    }
    return value;
}

// Brings the tree up to date with entries the run has put in its archive; the component itself is
// not touched. Nothing happens unless the page tracks run entries and the root is still open.
void TMVZipPage::NoteRunEntries(TZipNode *root, const std::vector<std::pair<std::string, std::string>> &namesAndNotes)
{
    if (!TracksRunEntries || !root || !IsOpenNode(root) || !root->Data)
        return;
    bool added = false;
    for (const auto &[name, note] : namesAndNotes) {
        // The growth of the entry map tells whether a node was really new, so a batch of known
        // names causes no redraw.
        const size_t before = root->Data->Entries.size();
        addEntryNode(root->Data, name, note.substr(0, 255));
        added = added || root->Data->Entries.size() != before;
    }
    if (!added)
        return;
    // Shown with the run's pace of updates, as files the run adds one by one.
    const bool locked = TaskZipLock;
    // Slots called directly by the signal see the lock set. The earlier value is restored rather
    // than false, so a lock that was already held survives.
    TaskZipLock = true;
    emit treeChanged();
    TaskZipLock = locked;
}

int TMVZipPage::AddFiles(const std::vector<std::string> &files, TZipAddMode mode)
{
    ZipBusy = 2;
    Zip.KeepWriterOpen = false;
    Zip.FilesToProcess = files;
    std::vector<std::string> added;
    // The wrapper below records each name and passes the call on to the handler that was there. It
    // refers to locals of this method, so the old handler must be back in place before any return.
    auto adding = Zip.OnAdding;
    Zip.OnAdding = [&](const TZipFileStats &s) {
        added.push_back(s.FileName);
        if (adding)
            adding(s);
    };
    const bool recurse = Zip.Recurse;
    const int value = ReportZipResult(Zip.Add(mode), "adding");
    Zip.OnAdding = adding;
    if (value == 2)
        return value;
    TZipObj *obj = currentObj();
    if (!obj)
        return value;
    if (recurse) {
        // Copied before CloseArchive, because obj belongs to the tree being closed and must not be
        // used after it. Reopening reads the entries that recursion found in the folders.
        const std::string path = obj->ArchiveFileName;
        CloseArchive();
        OpenArchive(path);
        return value;
    }
    // Only what went into the archive gets a node: a freshen adds no new entries, a mask
    // stands for the files it matched.
    for (const std::string &name : added)
        if (!obj->Entries.count(name))
            addEntryNode(obj, name, std::string());
    emit treeChanged();
    RefreshEntryList();
    return value;
}

int TMVZipPage::DeleteEntry(const std::string &name)
{
    Zip.FilesToProcess = {name};
    const int value = ReportZipResult(Zip.Delete(), "deleting");
    TZipObj *obj = currentObj();
    if (value == 2 || !obj)
        return value;
    TZipNode *node = nullptr;
    if (name == "*.*") {
        node = obj->Folders[std::string()];
    } else if (mv::endsWith(name, "*.*")) {
        const auto it = obj->Folders.find(name.substr(0, name.size() - 3));
        node = it == obj->Folders.end() ? nullptr : it->second;
    } else {
        const auto it = obj->Entries.find(name);
        node = it == obj->Entries.end() ? nullptr : it->second;
    }
    if (!node)
        return value;
    // Read before the node is removed, since the node cannot be asked afterwards. The climb below
    // needs it: when "a/b/c.txt" was the only entry, "b" goes, then "a", and the root stays.
    TZipNode *parent = node->Parent;
    if (node->IsRoot()) {
        // The root itself stays for the emptied archive. The loop ends because removeNode takes
        // the child out of this list.
        while (!node->Children.empty())
            removeNode(node->Children.back().get());
    } else {
        removeNode(node);
    }
    // Folders left empty go too, up to the archive's root, which stays.
    while (parent && !parent->IsRoot() && parent->Children.empty()) {
        TZipNode *up = parent->Parent;
        removeNode(parent);
        parent = up;
    }
    emit treeChanged();
    return value;
}

int TMVZipPage::ExtractEntry(const std::string &folder, const std::string &name, TZipOverwrite overwrite)
{
    ZipBusy = 5;
    Zip.FilesToProcess = {name};
    Zip.ExtractDirectory = folder;
    Zip.UsePaths = true;
    Zip.Overwrite = overwrite;
    const int value = ReportZipResult(Zip.Extract(), "extracting");
    UI().ShowStatus("Unzipped: " + name + ".");
    return value;
}

// Also returns 0 when there is nothing to do: no archive, one already unpacked, or a task holding
// the lock. Extracted is set only when the unpacking did not fail, so a failed one is tried again
// next time.
int TMVZipPage::ExtractAllToTemp()
{
    TZipObj *obj = currentObj();
    if (!obj || obj->Extracted || TaskZipLock)
        return 0;
    ZipBusy = 5;
    Zip.FilesToProcess.clear();
    for (const auto &entry : obj->Entries)
        Zip.FilesToProcess.push_back(entry.first);
    Zip.ExtractDirectory = App().GetTempFolder();
    Zip.UsePaths = true;
    Zip.Overwrite = TZipOverwrite::xowAlways;
    const int value = ReportZipResult(Zip.Extract(), "extracting");
    if (value != 2) {
        obj->Extracted = true;
        UI().ShowStatus(mv::texts::AllExtracted);
    }
    return value;
}

// Gives the path of the unpacked file to show, or an empty string when there is no entry, no
// archive or the unpacking failed. The folder and the name are joined as they are, so the temp
// folder must end in a slash.
std::string TMVZipPage::PrepareBrowse(const std::string &entryName)
{
    if (entryName.empty() || !currentObj())
        return {};
    const std::string temp = App().GetTempFolder();
    // A page needs the files it links: the whole archive is unpacked, once.
    const int value =
        mv::isHtmlEntry(entryName) ? ExtractAllToTemp() : ExtractEntry(temp, entryName, TZipOverwrite::xowAlways);
    return value == 2 ? std::string() : temp + entryName;
}

int TMVZipPage::UnzipFiles(bool allFiles, const std::string &folder, bool usePaths, bool overwriteAll)
{
    TZipObj *obj = currentObj();
    if (!obj)
        return 0;
    Zip.FilesToProcess.clear();
    if (allFiles) {
        for (const auto &entry : obj->Entries)
            Zip.FilesToProcess.push_back(entry.first);
    } else {
        // For a folder EntryPath gives a mask ending in "*.*", so one item covers all its
        // contents.
        Zip.FilesToProcess.push_back(EntryPath(Selected));
    }
    Zip.ExtractDirectory = folder;
    Zip.UsePaths = usePaths;
    Zip.Overwrite = overwriteAll ? TZipOverwrite::xowAlways : TZipOverwrite::xowAsk;
    ZipBusy = 5;
    return ReportZipResult(Zip.Extract(), "extracting");
}

void TMVZipPage::DeleteSelection(TZipFocus focus, const std::vector<size_t> &selectedRows)
{
    if (focus == TZipFocus::List) {
        // The names are collected before the first deletion: each DeleteEntry signals a changed
        // tree, and rows counted in the old list could then mean other entries. Rows past the end
        // of the list are skipped.
        std::vector<std::string> names;
        for (const size_t r : selectedRows)
            if (r < EntryList.size())
                names.push_back(EntryList[r].Path + EntryList[r].Name);
        for (const std::string &name : names)
            DeleteEntry(name);
        RefreshEntryList();
        return;
    }
    TZipNode *node = focus == TZipFocus::Tree ? Selected : nullptr;
    if (!node)
        return;
    if (node->IsRoot()) {
        // The archive itself goes to the trash, where the person can take it back from.
        const std::string path = node->Data->ArchiveFileName;
        if (UI().MessageDlg("Are you sure you want to send \"" + node->Text + "\" to the Recycle Bin?",
                            TMsgDlgType::mtConfirmation,
                            TMsgDlgButtons::YesNo)
            != TModalResult::mrYes)
            return;
        // What the component still holds for this archive must be out before the file moves away.
        if (Zip.ZipFileName == path)
            Zip.Flush();
        // A file that is already gone only needs its node closed. When the trash refuses the file,
        // the archive stays open in the tree.
        if (!mv::fileExists(path) || mv::moveFileToTrash(path).ok())
            closeRoot(node);
        return;
    }
    const std::string entry = EntryPath(node);
    const std::string question = mv::endsWith(entry, "*.*") ? "Are you sure you want to delete the folder " + node->Text
                                                                  + " and all its contents?"
                                                            : "Are you sure you want to delete " + node->Text + "?";
    if (UI().MessageDlg(question, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo) != TModalResult::mrYes)
        return;
    // Removing the node can move the selection. Only the pointers are compared, as the old node
    // may no longer exist.
    TZipNode *before = Selected;
    DeleteEntry(entry);
    if (Selected != before)
        afterSelectionChange();
}

// The callback tells a task the archive's new path and returns false when the task could not take
// it. The file is moved first; the node, the component and the recent list follow only once that
// worked. Keeping the same name counts as success.
bool TMVZipPage::RenameArchive(TZipNode *node,
                               const std::string &newName,
                               const std::function<bool(const std::string &)> &named)
{
    if (!node)
        return false;
    TZipNode *root = node->Root();
    TZipObj *obj = root->Data;
    const std::string old = obj->ArchiveFileName;
    std::string target = mv::extractFilePath(old) + newName;
    // Holds target by reference, so the message names the path as it stands when the failure
    // happens, including a number added by UniqueFileName.
    auto fail = [&] {
        UI().MessageDlg(std::string(mv::texts::RenameFailed) + target + "\n" + mv::texts::RenameCharacters + "\n"
                            + mv::texts::InvalidFileNameChars,
                        TMsgDlgType::mtError,
                        TMsgDlgButtons::OK);
        return false;
    };
    if (newName.empty() || newName == "." || newName == ".."
        || newName.find_first_of(mv::texts::InvalidFileNameChars) != std::string::npos)
        return fail();
    // Its own name again is no change (and no "(0)").
    if (target == old)
        return true;
    // A second name for the very same file, such as the link below leaves when the program ends
    // before the old name is removed. It is dropped so that UniqueFileName finds the name free.
    if (named && mv::sameFile(target, old))
        (void)::unlink(target.c_str());
    // The name may come back changed, so everything from here on uses target and not newName.
    target = UniqueFileName(target);
    if (Zip.ZipFileName == old)
        Zip.Flush();
    if (mv::fileExists(old)) {
        // The file has both names while the task is told, so whichever path the task has recorded
        // exists at every moment. A hard link also fails on an existing target instead of
        // replacing it.
        if (named && ::link(old.c_str(), target.c_str()) == 0) {
            if (!named(target)) {
                (void)::unlink(target.c_str()); // the task still names the old one
                return false;
            }
            (void)::unlink(old.c_str());
        } else if (!mv::renameFile(old, target)) {
            return fail();
        } else if (named) {
            (void)named(target); // a file system without links: moved, then told
        }
    } else if (named) {
        (void)named(target);
    }
    root->Text = mv::extractFileName(target);
    obj->ArchiveFileName = target;
    // The component follows only when this archive is its current one; another archive it has open
    // is left as it is.
    if (Zip.ZipFileName == old)
        Zip.ZipFileName = target;
    mv::recentZipFiles().Replace(old, target);
    emit treeChanged();
    return true;
}

// An empty path means the current archive; with neither there is nothing to repair and 0 is
// returned.
int TMVZipPage::FixArchive(const std::string &path)
{
    TZipObj *obj = currentObj();
    const std::string archive = path.empty() && obj ? obj->ArchiveFileName : path;
    if (archive.empty())
        return 0;
    // The nodes show the entries from before the repair, so the root is closed first and the
    // archive read anew afterwards. From here on obj may be gone; only the copied path is used.
    if (TZipNode *open = RootOf(archive))
        closeRoot(open);
    // Kept so that a failed repair leaves the component pointing at the archive it had before.
    const std::string previous = Zip.ZipFileName;
    Zip.ZipFileName = archive;
    UI().ShowStatus("Repairing Zip: " + mv::extractFileName(archive));
    const int value = ReportZipResult(Zip.Repair(), "repairing");
    if (value == 2) {
        Zip.ZipFileName = previous;
        return value;
    }
    OpenArchive(archive);
    return value;
}
