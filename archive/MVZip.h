// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "archive/MVZipComponent.h"
#include "platform/MVDateTime.h"

class TMVTask;
class TZipObj;

// A node of the zip tree: an archive's root, a folder or an entry.
struct TZipNode {
    std::string Text;
    TZipNode *Parent = nullptr;
    std::vector<std::unique_ptr<TZipNode>> Children;
    TZipObj *Data = nullptr; // the archive the node belongs to
    int ImageIndex = -1;     // IconIndexOf of its name; roots and folders take the folder's
    bool IsEntry = false;
    std::string Key;                // entry name, or folder path ending in "/" ("" for the root)
    std::unique_ptr<TZipObj> Owned; // roots own their archive's object

    bool IsRoot() const { return Parent == nullptr; }
    TZipNode *Root();
};

// What the zip tree keeps of one open archive.
class TZipObj
{
public:
    std::string ArchiveFileName;
    std::map<std::string, TZipNode *> Folders; // "a/b/" -> node, "" -> the root
    std::map<std::string, TZipNode *> Entries; // "a/b/c.htm" -> node
    bool Extracted = false;
};

// One row of the entry list.
struct TZipListRow {
    std::string Name, Path; // file name; its folder path ("a/b/", "" at the top)
    int64_t Size = 0, Packed = 0;
    int Ratio = 0;
    TDateTime Modified;
    std::string Comment;
    int ImageIndex = -1;
};

// One page of the Pages tree.
struct TZipPageItem {
    std::string EntryName;
    std::string Text;
};

// The file and comment the next add stores as the entry's comment.
struct TZipPendingComment {
    std::string FileName;
    std::string Comment;
};

enum class TZipFocus { None, Tree, List };

// The main window's zip page without its widgets: the open archives and their tree, the entry
// list, the Pages tree, and the archive operations that keep them in step with the archives.
// The desktop program shows it; the task run and the command line drive it.
class TMVZipPage : public QObject
{
    Q_OBJECT

public:
    TMVZipPage();
    ~TMVZipPage() override;

    TMVZipComponent Zip;

    // 0 idle, 1 opening, 2 adding, 3 updating, 5 extracting.
    int ZipBusy = 0;
    // Where listed entries go: 0 nowhere, 1 tree and list, 2 list only, 4 pages tree.
    int ListingTarget = 0;
    bool TaskZipLock = false;
    // Whether the files a fast run packs get nodes in the archive's tree as they go in (false
    // where no window shows the tree, as in movrel-cli: a copy of a large site makes tens of
    // thousands of them).
    bool TracksRunEntries = true;
    // A run's adds: a full disk is told by the run's stop, not by a message of its own.
    bool QuietDiskFull = false;
    int64_t ListedCount = 0, ListedSize = 0, ListedPacked = 0, EntryCount = 0;
    TZipPendingComment PendingComment;

    std::vector<std::unique_ptr<TZipNode>> Roots;
    TZipNode *Selected = nullptr;
    std::vector<TZipListRow> EntryList;
    std::vector<TZipPageItem> Pages;
    bool ZipPropertiesShowing = true; // the right pane shows "Zip Properties"

    // Makes the archive the selected one, opening it first; nullptr when it cannot be read
    // (the reason was shown, nothing changed). repairDamaged: an archive whose central
    // directory is lost is rebuilt from its entries first (the task run's own archive).
    TZipNode *OpenArchive(const std::string &path, bool repairDamaged = false);
    TZipNode *NewArchiveNode(const std::string &path);
    void CloseArchive();
    // Each returns ReportZipResult's value: 0 or 1 done, 2 failed.
    int AddDownloadedFile(const std::string &path, const std::string &base = {});
    // Files that a run's own packer added to the archive of `root`: their nodes, with the
    // page titles as notes, as AddDownloadedFile makes them.
    void NoteRunEntries(TZipNode *root, const std::vector<std::pair<std::string, std::string>> &namesAndNotes);
    int AddFiles(const std::vector<std::string> &files, TZipAddMode mode);
    int DeleteEntry(const std::string &name);
    int ExtractEntry(const std::string &folder, const std::string &name, TZipOverwrite overwrite);
    int ExtractAllToTemp();
    // Renames an open archive in its folder ("(0)" and on when the name is taken). With
    // `named`, the archive is there under both names while named(new path) runs (a task saves
    // the name in its file), and the old name goes only when that succeeded: a kill never
    // leaves the archive under a name its task does not know. A second name of this very file
    // (left so) is taken again rather than counted as taken.
    bool RenameArchive(TZipNode *node,
                       const std::string &newName,
                       const std::function<bool(const std::string &)> &named = {});
    int ReportZipResult(int code, const std::string &word);
    // The message (unless tell is false) and value of a result code, without ending the page's
    // operation (results of the run's packer, which may come while the page runs one).
    int ShowZipResult(int code, const std::string &word, bool tell = true);
    std::string EntryPath(const TZipNode *node) const;
    void RefreshEntryList();
    void ListPages();
    int IconIndexOf(const std::string &fileName);

    // The Delete command (menu, key Delete): list rows without a question, tree nodes after one.
    void DeleteSelection(TZipFocus focus, const std::vector<size_t> &selectedRows);
    // The extract dialog's OK: all files or the selection into a folder.
    int UnzipFiles(bool allFiles, const std::string &folder, bool usePaths, bool overwriteAll);
    // Browse: the file to open for an entry, unpacked first ("" when that failed).
    std::string PrepareBrowse(const std::string &entryName);
    // Fix: rebuilds an archive from its entries (the selected one when path is empty) and
    // opens it; the way out of the "corrupted" message.
    int FixArchive(const std::string &path = std::string());

    // Selection of a tree node; byUser applies the refusals of a click in the tree.
    bool SelectNode(TZipNode *node, bool byUser = false);
    TZipNode *RootOf(const std::string &path) const; // exact path
    bool IsOpenNode(const void *node) const;
    std::string TotalsLine();
    std::string SelectionLine(const std::vector<size_t> &selectedRows) const;
    // An operation or a listing is running.
    bool Busy() const { return ZipBusy != 0 || ListingTarget != 0; }
    std::vector<std::string> IconKeys; // extensions in the order of their icon indexes

signals:
    void treeChanged();
    void entryListChanged();
    void pagesChanged();
    void selectionChanged(TZipNode *node);
    void showZipProperties();
    void showZipsTab();

private:
    void onListing(const TZipFileStats &s);
    TZipNode *folderNode(TZipObj *obj, const std::string &folder);
    TZipNode *addEntryNode(TZipObj *obj, const std::string &name, const std::string &note);
    void listIntoTree();
    void removeNode(TZipNode *node);
    void forget(TZipNode *node);
    void afterSelectionChange();
    void closeRoot(TZipNode *root);
    TZipObj *currentObj() const;
};

// The zip page of the program (never null: a page of its own until another is set).
TMVZipPage &ZipPage();
void SetZipPage(TMVZipPage *page); // not owned; nullptr restores the page of its own

namespace mv
{
// Pictures of a site are compressed already: deflating them again costs the run more time
// than it saves room, so they go into the run's archive stored.
inline constexpr const char *SitePictureExtensions = ";.GIF;.JPG;.JPEG;.PNG;.WEBP;.ICO";
// "c.htm   (Title)": a node's text with its note.
std::string zipNodeText(const std::string &fileName, const std::string &note);
// The group of an entry name, judged as for a URL: a name without extension counts as ".htm".
bool isHtmlEntry(const std::string &name);
} // namespace mv
