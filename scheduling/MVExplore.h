// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMVTask;
class TMVQItem;
enum class QItemState : uint8_t;

// The Explore page's commands on a task's URL list, without the page: marking URLs for the next
// run (download, update, map), removing marks, and the mark image of a row. The desktop page
// calls them with its selected rows, the command line with the URLs it was given.
namespace mv::explore
{

enum class MarkCommand {
    DownloadSelected,
    DownloadAll,
    DownloadAllErrors,
    DownloadAllUnmarked,
    UpdateSelected,
    UpdateAll,
    MapSelected,
    MapAll,
    UnmarkSelected,
    UnmarkAll,
};

// Builds the items of a list that was read but not opened, so that every URL has its item.
void ensureItems(TMVTask *task);
// The item of a URL of the task's list (the URL as the list holds it), or nullptr.
TMVQItem *findItem(TMVTask *task, const std::string &url);

// Runs a marking command on the selected items ("Selected" commands) or on every item of the
// list in list order ("All" commands, which ignore `selected`). Each item it acts on gets its
// new mark and, where the command says so, the waiting state, which takes its earlier result
// out of the task's counters. The task is saved where the command says so, and the URL list file
// is written, so the marks are there for the next run whichever task is shown meanwhile.
// Returns how many items it changed.
int Mark(TMVTask *task, MarkCommand command, const std::vector<TMVQItem *> &selected = {});

// A click on a row's mark image: a waiting item without a mark is marked for download, a waiting
// item marked for download loses its mark; anything else is left alone (false).
bool ToggleMark(TMVQItem *item);

// The "Mark" column's image: 0 none, 1 download, 2 map, 3 update, 4 error, 5 done.
int MarkImageIndex(const TMVQItem *item);
// The text colour of a row by the item's state, as $00BBGGRR.
uint32_t RowColor(QItemState state);
// The columns of an Explore row from an item's record line: Mark (empty), Status, Title, URL,
// Type, Size, Last Modified, Download Result, Level, Referrer. Read from the list, so that
// showing a row never touches texts the item holds for a fetch in progress.
std::vector<std::string> RowColumns(const TMVTask *task, const TMVQItem *item);
// Writes "Movrel.htm" into the Temp folder: a frame page with the maker's banner above the URL,
// for browsing a URL online. Returns its path ("" when it could not be written).
std::string WriteFramePage(const std::string &url);
// Words for marks, and back (none, download, map, update); -1 for an unknown word.
std::string markWord(uint8_t mark);
int markOfWord(const std::string &word);

} // namespace mv::explore
