// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZip.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "archive/MVRecentZips.h"
#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

namespace
{

// Keeps a tree of open archives, an entry list and a list of HTML pages in step with one zip
// component, which works on a single archive at a time. Listing runs through callbacks: a method
// sets ListingTarget and FilesToProcess and calls Zip.List, and onListing sorts each reported
// entry into the tree, the list or the pages. The nodes are owned by their parents, while the
// Folders and Entries maps and Selected hold plain pointers into the tree, so these have to be
// cleared before a node is freed.
TMVZipPage *g_page = nullptr;

// The folder part of an entry name ("a/b/" of "a/b/c.htm", "" at the top).
std::string folderOf(const std::string &name)
{
    // Always shorter than the name, so that the walk up the folders ends for any name ("/x",
    // "a//b" and "../c" included).
    if (name.size() < 2)
        return {};
    // The search starts before the last character, so a trailing slash is skipped: "a/b/" gives
    // "a/", and "a/" gives "".
    const size_t slash = name.rfind('/', name.size() - 2);
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The last part of the name for entries and folders alike: "a/b/c.htm" gives "c.htm", "a/b/" gives
// "b".
std::string leafOf(const std::string &name)
{
    std::string leaf = name;
    if (!leaf.empty() && leaf.back() == '/')
        leaf.pop_back();
    const size_t slash = leaf.rfind('/');
    return slash == std::string::npos ? leaf : leaf.substr(slash + 1);
}

bool samePath(const std::string &a, const std::string &b)
{
    namespace fs = std::filesystem;
    // Compares the spelling only, without the disk: "/a/./b" equals "/a/b", but a symbolic link
    // and its target differ.
    return a == b || fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

} // namespace

TZipNode *TZipNode::Root()
{
    TZipNode *n = this;
    while (n->Parent)
        n = n->Parent;
    return n;
}

namespace mv
{

std::string zipNodeText(const std::string &fileName, const std::string &note)
{
    return note.empty() ? fileName : fileName + "   (" + note + ")";
}

bool isHtmlEntry(const std::string &name)
{
    // Taking the leaf first keeps a dot in a folder name from counting: "v1.2/readme" has no
    // extension and is judged as "page.htm".
    std::string ext = extractFileExt(leafOf(name));
    if (ext.empty())
        ext = ".htm";
    return FileTypeGroupOfFile("page" + ext) == "HTML";
}

} // namespace mv

TMVZipPage &ZipPage()
{
    if (g_page)
        return *g_page;
    // Made at the first call that finds no page set, and kept until the program ends.
    static TMVZipPage own;
    return own;
}

void SetZipPage(TMVZipPage *page)
{
    g_page = page;
}

// Connects the component to the page. The handlers hold `this` and mark the running operation in
// ZipBusy, which Busy() reads; none of them sets it back to 0.
TMVZipPage::TMVZipPage()
{
    Zip.Compression = 6;
    Zip.UseTempFile = false;
    Zip.OnListing = [this](const TZipFileStats &s) { onListing(s); };
    Zip.OnAdding = [this](const TZipFileStats &s) {
        ZipBusy = 2;
        UI().ShowStatus("Adding: " + s.FileName);
    };
    Zip.OnUpdating = [this](const TZipFileStats &s) {
        ZipBusy = 3;
        UI().ShowStatus("Updating: " + s.FileName);
    };
    Zip.OnExtracting = [this](const TZipFileStats &s) {
        ZipBusy = 5;
        UI().ShowStatus("Extracting \"" + s.FileName + "\".");
    };
    Zip.OnDeleting = [](const std::string &name) { UI().ShowStatus("Deleting: " + name); };
    Zip.OnStatus = [](const TZipFileStats &s) {
        UI().ShowProgress(s.PercentDone, 100);
        // The file is complete, so its status text and progress bar are cleared.
        if (s.ProcessedBytes == s.Size) {
            UI().ShowStatus(std::string());
            UI().ShowProgress(0, 0);
        }
    };
    Zip.OnFileComment = [this](TZipFileComment &request) {
        // The pending comment goes only to the file it was meant for; other files of the same add
        // keep the request as it came.
        if (!PendingComment.FileName.empty() && samePath(request.FileName, PendingComment.FileName))
            request.Comment = PendingComment.Comment;
    };
    Zip.OnReplace = [](const std::string &existing, const std::string &incoming, TZipReplaceAction &action) {
        // An answer not listed below leaves `action` as the component passed it in.
        switch (UI().MessageDlg("Replace File : " + existing + "\r" + "With File: " + incoming,
                                TMsgDlgType::mtConfirmation,
                                TMsgDlgButtons::YesNoCancelAll)) {
        case TModalResult::mrYes:
        case TModalResult::mrOK:
            action = TZipReplaceAction::Replace;
            break;
        case TModalResult::mrAll:
            action = TZipReplaceAction::ReplaceAll;
            break;
        case TModalResult::mrCancel:
            action = TZipReplaceAction::Cancel;
            break;
        case TModalResult::mrNo:
            action = TZipReplaceAction::Skip;
            break;
        }
    };
}

TMVZipPage::~TMVZipPage()
{
    // Without this ZipPage() would hand out a destroyed page. A page that is not the current one
    // leaves the pointer alone.
    if (g_page == this)
        g_page = nullptr;
}

TZipNode *TMVZipPage::RootOf(const std::string &path) const
{
    for (const auto &root : Roots)
        if (root->Data->ArchiveFileName == path)
            return root.get();
    return nullptr;
}

bool TMVZipPage::IsOpenNode(const void *node) const
{
    // Only addresses are compared and `node` is never read through, so a pointer to a root closed
    // meanwhile can be asked about. Folders and entries give false.
    for (const auto &root : Roots)
        if (root.get() == node)
            return true;
    return false;
}

TZipObj *TMVZipPage::currentObj() const
{
    return Selected ? Selected->Root()->Data : nullptr;
}

int TMVZipPage::IconIndexOf(const std::string &fileName)
{
    const std::string ext = mv::lowerCase(mv::extractFileExt(fileName));
    const auto it = std::find(IconKeys.begin(), IconKeys.end(), ext);
    if (it != IconKeys.end())
        return int(it - IconKeys.begin());
    // New extensions go to the end, so the indexes already stored in nodes and rows stay right.
    // Names without an extension share the key "".
    IconKeys.push_back(ext);
    return int(IconKeys.size() - 1);
}

TZipNode *TMVZipPage::OpenArchive(const std::string &path, bool repairDamaged)
{
    emit showZipProperties();
    if (TZipNode *root = RootOf(path)) {
        // Selecting comes before the check because Zip.Check looks at the component's current
        // archive, which the selection sets.
        SelectNode(root);
        // The run's archive may have been damaged since it was listed: it is opened anew.
        if (!repairDamaged || Zip.Check() != mv::zipcode::Corrupted)
            return root;
        closeRoot(root);
    }
    // An archive that cannot be read is reported and left as it is; the task run's own archive
    // is rebuilt from its entries when a killed run left it without its directory.
    const std::string previous = Zip.ZipFileName;
    // Check and Repair work on the component's current archive, so the name is set before the
    // result is known and put back below on failure. `previous` is read after closeRoot, which may
    // have moved the component to a neighbouring archive.
    Zip.ZipFileName = path;
    int state = Zip.Check();
    if (state == mv::zipcode::Corrupted && repairDamaged) {
        UI().ShowStatus("Repairing Zip: " + mv::extractFileName(path));
        state = Zip.Repair();
    }
    // A missing file is no error here: it gets an empty root, ready for its first add.
    if (state != mv::zipcode::Success && state != mv::zipcode::NotFound) {
        Zip.ZipFileName = previous;
        ReportZipResult(state, "opening");
        return nullptr;
    }
    UI().ShowStatus("Opening Zip: " + mv::extractFileName(path));
    TZipNode *root = NewArchiveNode(path);
    // Lets onListing show the opening progress, measured against EntryCount, and makes SelectNode
    // refuse clicks until the listing is done.
    ZipBusy = 1;
    mv::recentZipFiles().Add(path);
    EntryCount = Zip.EntryCount();
    listIntoTree();
    UI().ShowProgress(0, 0);
    ZipBusy = 0;
    // The pages need a listing of their own, since onListing serves one target at a time.
    ListPages();
    return root;
}

TZipNode *TMVZipPage::NewArchiveNode(const std::string &path)
{
    emit showZipsTab();
    mv::forceDirectories(mv::extractFilePath(path));
    auto root = std::make_unique<TZipNode>();
    root->Owned = std::make_unique<TZipObj>();
    root->Data = root->Owned.get();
    root->Data->ArchiveFileName = path;
    root->Text = mv::extractFileName(path);
    root->ImageIndex = IconIndexOf(path);
    // The root stands under "", which is where the recursion of folderNode ends.
    root->Data->Folders[std::string()] = root.get();
    Zip.ZipFileName = path;
    // The plain pointer is taken before the move empties `root`; the node itself keeps its address
    // inside Roots.
    TZipNode *node = root.get();
    Roots.push_back(std::move(root));
    // Selected without a listing of its own: the caller lists the new archive.
    Selected = node;
    emit selectionChanged(node);
    emit showZipProperties();
    emit treeChanged();
    return node;
}

void TMVZipPage::listIntoTree()
{
    UI().SetBusyCursor(true);
    EntryList.clear();
    ListedCount = ListedSize = ListedPacked = 0;
    ListingTarget = 1;
    Zip.FilesToProcess = {"*.*"};
    Zip.List();
    // Sorting waits until List has reported the entries. Names that compare equal keep their order
    // from the archive.
    std::stable_sort(EntryList.begin(), EntryList.end(), [](const TZipListRow &a, const TZipListRow &b) {
        return mv::compareText(a.Name, b.Name) < 0;
    });
    UI().ShowStatus(TotalsLine());
    UI().SetBusyCursor(false);
    ListingTarget = 0;
    emit treeChanged();
    emit entryListChanged();
}

TZipNode *TMVZipPage::folderNode(TZipObj *obj, const std::string &folder)
{
    const auto it = obj->Folders.find(folder);
    if (it != obj->Folders.end())
        return it->second;
    // Missing parents are made first: for "a/b/" in an empty tree this makes "a/", whose own
    // parent is the root. folderOf shortens the name at each step, so the recursion ends.
    TZipNode *parent = folderNode(obj, folderOf(folder));
    auto node = std::make_unique<TZipNode>();
    node->Parent = parent;
    node->Data = obj;
    node->Text = leafOf(folder);
    node->Key = folder;
    node->ImageIndex = IconIndexOf(std::string()); // the Temp folder's icon
    TZipNode *made = node.get();
    parent->Children.push_back(std::move(node));
    obj->Folders[folder] = made;
    return made;
}

TZipNode *TMVZipPage::addEntryNode(TZipObj *obj, const std::string &name, const std::string &note)
{
    // One search of the map, which a run's archive grows to tens of thousands of long names.
    const auto it = obj->Entries.lower_bound(name);
    // An entry listed again keeps its node and its old note.
    if (it != obj->Entries.end() && it->first == name)
        return it->second;
    TZipNode *parent = folderNode(obj, folderOf(name));
    auto node = std::make_unique<TZipNode>();
    node->Parent = parent;
    node->Data = obj;
    node->IsEntry = true;
    node->Key = name;
    node->Text = mv::zipNodeText(leafOf(name), note);
    node->ImageIndex = IconIndexOf(leafOf(name));
    TZipNode *made = node.get();
    parent->Children.push_back(std::move(node));
    // `it` still marks the right place, because folderNode changes only the Folders map.
    obj->Entries.emplace_hint(it, name, made);
    return made;
}

// Called by the component for each listed entry. Target 4 collects HTML pages, 1 fills the tree
// and the list, 2 the list alone, and anything else is dropped. Folder entries can make a node but
// never a row.
void TMVZipPage::onListing(const TZipFileStats &s)
{
    const bool folderEntry = !s.FileName.empty() && s.FileName.back() == '/';
    if (ListingTarget == 4) {
        if (!folderEntry && FileTypeGroupOfFile(leafOf(s.FileName)) == "HTML")
            Pages.push_back({s.FileName, mv::zipNodeText(leafOf(s.FileName), s.Comment)});
        return;
    }
    if (ListingTarget != 1 && ListingTarget != 2)
        return;
    if (ListingTarget == 1) {
        // Nodes go to the archive of the selected node, so the archive being listed must be
        // selected first, as NewArchiveNode does.
        TZipObj *obj = currentObj();
        if (!obj)
            return;
        if (folderEntry) {
            folderNode(obj, s.FileName);
            return;
        }
        addEntryNode(obj, s.FileName, s.Comment);
    }
    if (folderEntry)
        return;
    TZipListRow row;
    row.Name = leafOf(s.FileName);
    row.Path = folderOf(s.FileName);
    row.Size = s.Size;
    row.Packed = s.CompressedSize;
    row.Ratio = s.Ratio;
    row.Modified = s.DateTime;
    row.Comment = s.Comment;
    row.ImageIndex = IconIndexOf(row.Name);
    EntryList.push_back(std::move(row));
    ++ListedCount;
    ListedSize += s.Size;
    ListedPacked += s.CompressedSize;
    if (ZipBusy == 1) {
        UI().ShowStatus("Opening Zip File...");
        UI().ShowProgress(ListedCount, EntryCount);
    }
}

std::string TMVZipPage::EntryPath(const TZipNode *node) const
{
    if (!node)
        return {};
    if (node->IsRoot())
        return "*.*";
    if (!node->IsEntry || !node->Children.empty())
        return node->Key + "*.*";
    return node->Key;
}

void TMVZipPage::RefreshEntryList()
{
    EntryList.clear();
    ListedCount = ListedSize = ListedPacked = 0;
    if (Selected) {
        ListingTarget = 2;
        Zip.FilesToProcess = {EntryPath(Selected)};
        Zip.List();
        // Reset before the signal, so that its receivers do not find the page busy with this
        // listing.
        ListingTarget = 0;
    }
    UI().ShowStatus(TotalsLine());
    emit entryListChanged();
}

void TMVZipPage::ListPages()
{
    Pages.clear();
    if (Selected) {
        ListingTarget = 4;
        Zip.FilesToProcess = {"*.*"};
        Zip.List();
        ListingTarget = 0;
    }
    emit pagesChanged();
}

std::string TMVZipPage::TotalsLine()
{
    // Also avoids dividing by zero below. The count is then that of the whole archive, not of the
    // listed rows.
    if (ListedSize == 0)
        return "Total: " + std::to_string(Zip.EntryCount()) + " files  ";
    char saving[32];
    // The share saved: 1000 bytes packed to 250 give "75". It goes below zero when packing made
    // the files larger.
    std::snprintf(saving, sizeof saving, "%.0f", 100.0 - double(ListedPacked) / double(ListedSize) * 100.0);
    return "Total: " + std::to_string(ListedCount) + " files  " + std::to_string(ListedSize) + " / "
           + std::to_string(ListedPacked) + " bytes (" + saving + "%)";
}

std::string TMVZipPage::SelectionLine(const std::vector<size_t> &selectedRows) const
{
    int64_t size = 0, packed = 0;
    size_t n = 0;
    for (const size_t r : selectedRows) {
        // Row numbers beyond the list are left out of the count as well as the sums.
        if (r >= EntryList.size())
            continue;
        ++n;
        size += EntryList[r].Size;
        packed += EntryList[r].Packed;
    }
    if (size == 0)
        return "Selected " + std::to_string(n) + " files ";
    return "Selected " + std::to_string(n) + " files  " + std::to_string(size) + " / " + std::to_string(packed)
           + " bytes";
}

bool TMVZipPage::SelectNode(TZipNode *node, bool byUser)
{
    // Choosing the selected node again succeeds even while the page is busy, and lists nothing
    // anew.
    if (node == Selected)
        return true;
    const bool otherArchive = !node || !Selected || node->Root() != Selected->Root();
    if (byUser) {
        // No change while an operation or a listing runs, nor away from the task's archive
        // while the run adds a file to it.
        if (Busy() || (TaskZipLock && otherArchive))
            return false;
        if (otherArchive)
            emit showZipProperties();
    }
    Selected = node;
    afterSelectionChange();
    return true;
}

void TMVZipPage::afterSelectionChange()
{
    emit selectionChanged(Selected);
    if (Selected) {
        const std::string &path = Selected->Root()->Data->ArchiveFileName;
        // The component has to hold the new archive before RefreshEntryList lists from it. The
        // pages cover a whole archive, so moving between its folders leaves them alone.
        if (!mv::sameText(path, Zip.ZipFileName)) {
            Zip.ZipFileName = path;
            ListPages();
        }
    }
    RefreshEntryList();
}

void TMVZipPage::CloseArchive()
{
    if (Selected)
        closeRoot(Selected->Root());
}

void TMVZipPage::closeRoot(TZipNode *root)
{
    const auto it = std::find_if(Roots.begin(), Roots.end(), [&](const auto &r) { return r.get() == root; });
    if (it == Roots.end())
        return;
    // Flush runs while the component still has the name. The cleared name then makes
    // afterSelectionChange set the next archive and list its pages.
    if (Zip.ZipFileName == root->Data->ArchiveFileName) {
        Zip.Flush();
        Zip.ZipFileName.clear();
    }
    // Worked out before the erase, which frees the whole tree of this archive, possibly with the
    // selected node in it.
    const bool wasSelected = Selected && Selected->Root() == root;
    const size_t at = size_t(it - Roots.begin());
    Roots.erase(it);
    if (wasSelected) {
        Selected = nullptr;
        // The archive that moved into the gap is selected, or the last one: closing index 2 of
        // three leaves two, and min(2, 1) picks index 1.
        if (!Roots.empty())
            Selected = Roots[std::min(at, Roots.size() - 1)].get();
        if (Selected) {
            afterSelectionChange();
        } else {
            emit selectionChanged(nullptr);
            EntryList.clear();
            ListedCount = ListedSize = ListedPacked = 0;
            emit entryListChanged();
            ListPages();
        }
    }
    emit treeChanged();
}

void TMVZipPage::forget(TZipNode *node)
{
    // Children go first, so a selection deep in the branch climbs one parent at a time and ends at
    // the parent of the removed node.
    for (const auto &child : node->Children)
        forget(child.get());
    TZipObj *obj = node->Data;
    if (node->IsEntry)
        obj->Entries.erase(node->Key);
    else if (!node->IsRoot())
        obj->Folders.erase(node->Key);
    if (Selected == node)
        Selected = node->Parent;
}

// Takes out a folder or entry with all below it; roots are left to closeRoot. No signal is sent,
// though the selection may have moved.
void TMVZipPage::removeNode(TZipNode *node)
{
    TZipNode *parent = node->Parent;
    if (!parent)
        return;
    // Must come before the erase, which frees the nodes that the maps and Selected still point to.
    forget(node);
    auto &siblings = parent->Children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto &c) { return c.get() == node; }),
                   siblings.end());
}
