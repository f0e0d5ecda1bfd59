// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVResult.h"

class TMVTask;
class TMVQItem;
enum class QItemState : uint8_t;

// The separator that ends every field of a record line: "¶" in UTF-8.
inline constexpr std::string_view RecordSeparator = "\xC2\xB6";

// A task's URL list: two lines per URL (the URL, then its record line), the URL line carrying
// the URL's item. It is at once the download queue, the parse queue and the record of results.
class TUrlList
{
public:
    TUrlList();
    ~TUrlList();

    size_t Count() const; // lines
    bool Empty() const { return Count() == 0; }
    const std::string &Line(size_t i) const;
    void SetLine(size_t i, std::string text);
    TMVQItem *Item(size_t line) const; // the item attached to a URL line (or to its record line's pair)
    size_t ItemCount() const { return m_entries.size(); }
    TMVQItem *ItemAt(size_t pair) const { return m_entries[pair].item.get(); }
    void Append(std::string url, std::string record, std::unique_ptr<TMVQItem> item);
    void Attach(size_t pair, std::unique_ptr<TMVQItem> item);
    void Clear();

    // The whole list as the file's text (lines ended by CR LF) and back. A final URL line
    // without its record line is dropped on reading.
    std::string ToText() const;
    void FromText(std::string_view text);
    // Reading a list line by line: URL line, record line, URL line, ... An odd last line stays
    // a line of its own and never becomes an item.
    void AppendLine(std::string line);

    // The duplicate test: every URL of the list, letter case ignored.
    bool Contains(std::string_view url) const;
    // The URLs parse threads have handed to the list (each is listed since, or was refused by a
    // run that had all the URLs it may take): a link to one needs no new item. Any thread; the
    // set goes with Clear().
    bool WasHanded(const std::string &url) const;
    void NoteHanded(std::vector<std::string> urls);
    void IndexAdd(size_t pair);
    void IndexClear();
    size_t IndexCount() const;

    // Queue cursors: no eligible item lies before them, and the list counts the eligible items
    // of each selection, so that a selection with none returns at once. Items report every
    // change of state, mark or type through Changed().
    void Changed(const TMVQItem *item);
    void ResetCursors();
    enum Selection { SelPageToDownload = 0, SelResourceToDownload = 1, SelPageToParse = 2 };
    static bool Eligible(int selection, const TMVQItem *item);
    // The first eligible item in list order, or nullptr.
    TMVQItem *Next(int selection);
    // The first eligible item behind `item` (several parsers skip the pages others hold).
    TMVQItem *NextAfter(int selection, const TMVQItem *item);

private:
    struct Entry {
        std::string url;
        std::string record;
        std::unique_ptr<TMVQItem> item;
        bool indexed = false;
    };
    std::vector<Entry> m_entries;
    std::string m_tail; // an odd last line (while reading: the URL line waiting for its record)
    bool m_hasTail = false;
    size_t cursor[3] = {0, 0, 0};
    size_t eligibleCount[3] = {0, 0, 0};
    // The pairs of the pages waiting to be parsed, in list order: parsers working side by side
    // skip the pages the others hold without scanning the resources between them.
    std::set<size_t> m_toParse;
    void forget(const TMVQItem *item);
    struct Index;
    std::unique_ptr<Index> m_index;
    struct Handed;
    std::unique_ptr<Handed> m_handed;
};

// URL list operations (they take the task, or the item whose Task gives the task).
void StartFresh(TMVTask *task);
void AddItem(TMVTask *task, TMVQItem *item); // takes ownership of item
void OpenUrlList(TMVTask *task);
// Reads the list file. Every record is checked: a damaged one is made anew (its URL waits to be
// fetched again), a line that is no URL is dropped, and each finding, with the file name and
// line number, is kept in the task's UrlListDamage (ReportUrlListDamage tells the person).
void LoadUrlList(TMVTask *task);
// Shows the findings of the last read of the task's list file, if any, once the current
// operation has ended (a queued warning).
void ReportUrlListDamage(TMVTask *task);
mv::Status SaveUrlList(TMVTask *task);
void SaveUrlListSoon(TMVTask *task); // every eleventh call, and at least every 30 s
// Sets the task's counters (totals, saved, errors, bytes of the saved files) from the states of
// its URL list, and its start page title from the start URL's record once that page is parsed:
// a run that was killed leaves counters the task file never learnt.
void RecountFromUrlList(TMVTask *task);
void LoadFields(TMVQItem *item);
void ReleaseFields(TMVQItem *item);
void StoreItem(TMVTask *task, TMVQItem *item);
void ShowItem(TMVTask *task, TMVQItem *item);
void UpdateItem(TMVQItem *item, bool release);
void SetState(TMVQItem *item, QItemState state);
std::string StateText(const TMVQItem *item);
std::string StateText(QItemState state);
TMVQItem *NextPageToDownload(TMVTask *task);
TMVQItem *NextResourceToDownload(TMVTask *task);
TMVQItem *NextPageToParse(TMVTask *task);
namespace mv
{
// A style sheet of a "Modern Web" task: parsed for its links once saved, as pages are.
bool isParsedStyleSheet(const TMVQItem *item);
} // namespace mv
void ReleaseInProgress(TMVTask *task);
void ResetErrors(TMVTask *task);

// A record field that should hold a number and does not (the list file is damaged).
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The fields of a record line, by their place (field 3 is not used).
namespace mv::record
{
enum Field : int {
    fState = 0,
    fResult = 1,
    fFileType = 2,
    fLevel = 4,
    fReferrer = 5,
    fLastModified = 6,
    fMark = 7,
    fTitle = 8,
    fSize = 9,
    fFrame = 10,
    FieldCount = 11
};
} // namespace mv::record

// A record field (0-based) of a record line; empty when the record has fewer separators.
std::string RecordField(std::string_view record, int n);
namespace mv
{
// Why a record line read from a list file cannot be taken (empty when it is sound): it must end
// with the separator, hold the fields up to the level, numbers where numbers belong (state,
// level; mark and size empty or numbers) and no control character but the tab.
std::string urlListRecordProblem(std::string_view record);
// The text with every byte that is not printable or not valid UTF-8 written as \xNN (and the
// backslash as \\), for messages that show text read from a damaged file.
std::string escapedText(std::string_view text);
} // namespace mv

// Removes CR, LF and "¶" and trims blanks and control characters at both ends.
std::string CleanRecordText(std::string_view text);
// CleanRecordText(text) added to `out`.
void AppendCleanRecordText(std::string &out, std::string_view text);
