// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVExplore.h"

#include "core/MVUrlList.h"
#include "core/TMVQItem.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "engine/MVThreadParse.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace mv::explore
{

namespace
{

// What one marking command does to each item it acts on.
struct MarkRule {
    MarkCommand command;
    bool all;                          // every item of the list, else the selected ones
    bool (*applies)(const TMVQItem *); // which of those it acts on
    uint8_t mark;
    bool waitAgain;   // the state goes back to waiting
    bool blankResult; // the row's download result is blanked (the stored one stays)
    bool saveTask;
};

bool anyItem(const TMVQItem *)
{
    return true;
}
bool inError(const TMVQItem *item)
{
    return item->State() == QItemState::Error;
}
bool unmarked(const TMVQItem *item)
{
    return item->Mark() == mv::mark::None;
}
bool fetched(const TMVQItem *item)
{
    // Relies on the order of QItemState: every state from Saved upwards counts as fetched. A state
    // added or moved in that enum can change which items the update commands accept.
    return int(item->State()) >= int(QItemState::Saved);
}
bool isPage(const TMVQItem *item)
{
    return item->FileType() == "HTML";
}
bool waiting(const TMVQItem *item)
{
    return item->State() == QItemState::None;
}

// One row for each command. For example, DownloadAllErrors takes only items in state Error, puts
// them back to waiting and marks them for download but keeps the row's result text, while
// DownloadAll blanks it. The unmark rows take waiting items only and leave the state alone.
constexpr MarkRule Rules[] = {
    {MarkCommand::DownloadSelected, false, anyItem, mv::mark::Download, true, true, true},
    {MarkCommand::DownloadAll, true, anyItem, mv::mark::Download, true, true, true},
    {MarkCommand::DownloadAllErrors, true, inError, mv::mark::Download, true, false, true},
    {MarkCommand::DownloadAllUnmarked, true, unmarked, mv::mark::Download, true, false, true},
    {MarkCommand::UpdateSelected, false, fetched, mv::mark::Update, true, false, false},
    {MarkCommand::UpdateAll, true, fetched, mv::mark::Update, true, false, true},
    {MarkCommand::MapSelected, false, isPage, mv::mark::Map, true, false, false},
    {MarkCommand::MapAll, true, isPage, mv::mark::Map, true, false, true},
    {MarkCommand::UnmarkSelected, false, waiting, mv::mark::None, false, false, true},
    {MarkCommand::UnmarkAll, true, waiting, mv::mark::None, false, false, true},
};

const MarkRule &ruleOf(MarkCommand command)
{
    for (const MarkRule &rule : Rules)
        if (rule.command == command)
            return rule;
    // A command without a row is handled as DownloadSelected, so a new MarkCommand value needs its
    // own row in the table.
    return Rules[0];
}

void markItem(TMVQItem *item, const MarkRule &rule)
{
    // The fields are loaded before any change, and UpdateItem comes last, once state, mark and
    // result are set; ToggleMark keeps the same order.
    LoadFields(item);
    // The state first: taking a result out of the counters reads the item's download result.
    if (rule.waitAgain)
        SetState(item, QItemState::None);
    item->SetMark(rule.mark);
    if (rule.blankResult)
        item->DownloadResult().clear();
    UpdateItem(item, true);
}

// Marks live in the URL list: it is written now, so that they outlast the list in memory.
void writeList(TMVTask *task)
{
    // An unchanged list is not written again. The outcome of the save is dropped, so what Mark and
    // ToggleMark return speaks of the items in memory, not of the file.
    if (task->Dirty)
        (void)SaveUrlList(task);
}

} // namespace

void ensureItems(TMVTask *task)
{
    const TUrlList &list = task->UrlList;
    // An empty list counts as incomplete, and so does one with a single null item: the loop stops
    // at the first gap and the list is opened.
    bool complete = !list.Empty();
    for (size_t k = 0; complete && k < list.ItemCount(); ++k)
        complete = list.ItemAt(k) != nullptr;
    if (!complete)
        OpenUrlList(task);
}

TMVQItem *findItem(TMVTask *task, const std::string &url)
{
    const TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount() && 2 * k < list.Count(); ++k)
        if (list.Line(2 * k) == url)
            return list.ItemAt(k);
    return nullptr;
}

int Mark(TMVTask *task, MarkCommand command, const std::vector<TMVQItem *> &selected)
{
    const MarkRule &rule = ruleOf(command);
    int changed = 0;
    auto act = [&](TMVQItem *item) {
        if (item && rule.applies(item)) {
            markItem(item, rule);
            ++changed;
        }
    };
    if (rule.all) {
        ensureItems(task);
        for (size_t k = 0; k < task->UrlList.ItemCount(); ++k)
            act(task->UrlList.ItemAt(k));
    } else {
        // Rows of another task are passed over, because the task save and the list write below
        // concern this task alone.
        for (TMVQItem *item : selected)
            if (item && item->Task == task)
                act(item);
    }
    // The marks live in the list file, so those of UpdateSelected and MapSelected, which skip the
    // task save, are still written by writeList.
    if (rule.saveTask)
        (void)task->Save();
    writeList(task);
    return changed;
}

bool ToggleMark(TMVQItem *item)
{
    if (item->State() != QItemState::None)
        return false;
    uint8_t mark = 0;
    if (item->Mark() == mv::mark::None)
        mark = mv::mark::Download;
    else if (item->Mark() == mv::mark::Download)
        mark = mv::mark::None;
    else
        return false;
    LoadFields(item);
    item->SetMark(mark);
    UpdateItem(item, true);
    if (item->Task)
        writeList(item->Task);
    return true;
}

int MarkImageIndex(const TMVQItem *item)
{
    const int state = int(item->State());
    // Error is tested before the comparison by order, so it gets its own image wherever it stands
    // in QItemState.
    if (state == int(QItemState::Error))
        return 4;
    if (state >= int(QItemState::Saved))
        return 5;
    // Waiting and in progress show the mark; a downloaded item keeps the image it had, which
    // was its mark while it was fetched.
    return item->Mark();
}

// Blue is the high byte and red the low one: 0x0000FF for Error is pure red, 0x000080 for Updated
// is dark red, and the default 0x800000 is dark blue. Saved has no case of its own and takes the
// default.
uint32_t RowColor(QItemState state)
{
    switch (state) {
    case QItemState::None:
        return 0x808080;
    case QItemState::Downloading:
    case QItemState::Updating:
        return 0x008000;
    case QItemState::Error:
        return 0x0000FF;
    case QItemState::Updated:
        return 0x000080;
    default:
        return 0x800000;
    }
}

std::string markWord(uint8_t mark)
{
    switch (mark) {
    case mv::mark::None:
        return "none";
    case mv::mark::Download:
        return "download";
    case mv::mark::Map:
        return "map";
    case mv::mark::Update:
        return "update";
    }
    return std::to_string(mark);
}

int markOfWord(const std::string &word)
{
    for (uint8_t m : {mv::mark::None, mv::mark::Download, mv::mark::Map, mv::mark::Update})
        if (mv::sameText(word, markWord(m)))
            return m;
    int64_t n = 0;
    // Digits are taken too: "2" gives 2, while "7", "-1" and text that is no number give -1.
    return mv::tryParseInt64(word, n) && n >= 0 && n <= 3 ? int(n) : -1;
}

} // namespace mv::explore

namespace mv::explore
{

std::vector<std::string> RowColumns(const TMVTask *task, const TMVQItem *item)
{
    std::vector<std::string> columns(10);
    // Index is the URL's line and the record follows it, so Index 6 needs at least 8 lines. The
    // test for a negative index must stay: -1 cast to size_t plus one wraps to 0 and would pass
    // the range check.
    if (!task || !item || item->Index < 0 || size_t(item->Index) + 1 >= task->UrlList.Count())
        return columns;
    const std::string &record = task->UrlList.Line(size_t(item->Index) + 1);
    columns[1] = StateText(item->State());
    using namespace mv::record;
    columns[2] = RecordField(record, fTitle);
    columns[3] = task->UrlList.Line(size_t(item->Index));
    columns[4] = item->FileType();
    columns[5] = std::to_string(item->Size);
    columns[6] = RecordField(record, fLastModified);
    columns[7] = RecordField(record, fResult);
    columns[8] = std::to_string(item->Level);
    columns[9] = RecordField(record, fReferrer);
    return columns;
}

std::string WriteFramePage(const std::string &url)
{
    const std::string path = mv::includeTrailingPathDelimiter(App().GetTempFolder()) + "Movrel.htm";
    // Both addresses stand inside quoted src attributes, hence the escaping.
    const std::string page
        = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n<html>\r\n<head><title>Movrel</title></head>\r\n"
          "<frameset rows=\"60,*\" frameborder=\"0\" border=\"0\" framespacing=\"0\">\r\n"
          "<frame src=\""
          + mv::htmlEscape(adBannerURL())
          + "\" scrolling=\"no\" marginwidth=\"0\" marginheight=\"0\">\r\n"
            "<frame src=\""
          + mv::htmlEscape(url)
          + "\" scrolling=\"YES\" marginwidth=\"0\" marginheight=\"0\">\r\n"
            "<noframes>\r\n<body bgcolor=\"#FFFFFF\"><font face=\"Verdana, Arial, Helvetica\" size=\"2\">"
            "<b>Movrel: the page opens in a frame below the banner.</b><br>\r\n"
            "Your browser does not support frames.</font></body>\r\n</noframes>\r\n</frameset>\r\n</html>\r\n";
    return mv::writeFileAtomic(path, page).ok() ? path : std::string();
}

} // namespace mv::explore
