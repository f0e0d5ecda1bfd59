// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The URL list operations: building the list, items' fields, states and counters, the queue.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include <QFile>

#include "core/MVURL.h"
#include "core/MVUrlList.h"
#include "core/MVURLModern.h"
#include "core/MVWriteFailure.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MainThread.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

namespace {

using namespace mv::record;

int64_t numberOr(std::string_view text, int64_t fallback)
{
    int64_t n = 0;
    return mv::tryParseInt64(text, n) ? n : fallback;
}

uint8_t markOf(std::string_view text)
{
    return text.empty() ? mv::mark::Download : uint8_t(numberOr(text, mv::mark::Download));
}

// Every field of a record in one walk, each as RecordField gives it (empty behind the last
// separator).
std::array<std::string_view, FieldCount> recordFields(std::string_view record)
{
    std::array<std::string_view, FieldCount> fields{};
    size_t start = 0;
    for (size_t n = 0; n < fields.size(); ++n) {
        const size_t end = record.find(RecordSeparator, start);
        if (end == std::string_view::npos)
            break;
        fields[n] = record.substr(start, end - start);
        start = end + RecordSeparator.size();
    }
    return fields;
}

// The record line of an item; empty texts are taken from `stored` (a released text is never
// written back as empty). Every text is cleaned, so that no field can hold the separator or a
// line break and shift the fields behind it.
std::string buildRecord(const TMVQItem *it, std::string_view stored)
{
    std::array<std::string_view, FieldCount> before{};
    bool split = false;
    std::string record;
    record.reserve(stored.size() + 64 + it->DownloadResult().size() + it->Referrer().size() + it->Title().size());
    // Each field goes straight into the line, in the order of its place; a text field that
    // added nothing since `at` takes the stored line's.
    const auto endText = [&](int field, size_t at) {
        if (record.size() == at && !stored.empty()) {
            if (!std::exchange(split, true))
                before = recordFields(stored);
            record += before[size_t(field)];
        }
        record += RecordSeparator;
    };
    const auto text = [&](int field, std::string_view value) {
        const size_t at = record.size();
        AppendCleanRecordText(record, value);
        endText(field, at);
    };
    const auto number = [&](int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        record.append(digits, end);
        record += RecordSeparator;
    };
    number(int(it->State()));
    text(fResult, it->DownloadResult());
    text(fFileType, it->FileType());
    record += RecordSeparator; // the unused field
    number(it->Level);
    text(fReferrer, it->Referrer());
    text(fLastModified, it->LastModified());
    number(int(it->Mark()));
    text(fTitle, it->Title());
    number(it->Size);
    // The frame mark is written as it is (never cleaned).
    const size_t at = record.size();
    record += it->Frame();
    endText(fFrame, at);
    return record;
}

int64_t incompleteBytes(const std::string &result)
{
    return numberOr(TextBetween(result, "Incomplete (", " bytes)"), 0);
}

} // namespace

std::string RecordField(std::string_view record, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        size_t sep = record.find(RecordSeparator, start);
        if (sep == std::string_view::npos)
            return {};
        start = sep + RecordSeparator.size();
    }
    size_t end = record.find(RecordSeparator, start);
    if (end == std::string_view::npos)
        return {};
    return std::string(record.substr(start, end - start));
}

namespace
{

// Plain ASCII without line breaks (the separator is not ASCII): most fields, only trimmed.
bool plainRecordText(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n')
            return false;
    return true;
}

std::string_view trimmedView(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; }; // as mv::trim
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

void AppendCleanRecordText(std::string &out, std::string_view text)
{
    if (plainRecordText(text))
        out += trimmedView(text);
    else
        out += CleanRecordText(text);
}

std::string CleanRecordText(std::string_view text)
{
    if (plainRecordText(text))
        return mv::trim(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n')
            continue;
        if (text.compare(i, RecordSeparator.size(), RecordSeparator) == 0) {
            i += RecordSeparator.size() - 1;
            continue;
        }
        out += text[i];
    }
    // Text from servers and pages may come in any character set: what is not UTF-8 is taken as
    // Windows-1252, so the list file stays readable as UTF-8.
    return mv::trim(mv::toUtf8Text(out));
}

void StartFresh(TMVTask *task)
{
    task->RemovePageOriginals(); // of an earlier run: every page is fetched again
    task->LastRun = task->RunStart = TDateTime::Now();
    task->Elapsed = TDateTime();
    task->PagesDispatched = task->ResourcesDispatched = 0;
    task->ChangesSinceSave = 0;
    auto *item = new TMVQItem;
    item->Task = task;
    item->URL() = task->URL;
    item->BaseURL() = DirectoryURL(task->URL);
    item->SetFileType(FileTypeGroupOfURL(task->URL));
    item->AssignState(QItemState::None);
    item->Level = 0;
    if (task->RunMode == RunMode::Map) {
        item->SetMark(mv::mark::Map);
        task->RunMode = RunMode::Rerun;
    } else {
        item->SetMark(mv::mark::Download);
    }
    AddItem(task, item);
}

void AddItem(TMVTask *task, TMVQItem *item)
{
    std::unique_ptr<TMVQItem> owned(item);
    item->Task = task;
    if (item->IsPage())
        ++task->TotalPages;
    else
        ++task->TotalResources;
    std::string url = item->URL();
    std::string record = buildRecord(item, {});
    task->UrlList.Append(std::move(url), std::move(record), std::move(owned));
    task->UrlList.IndexAdd(task->UrlList.ItemCount() - 1);
    task->Dirty = true;
    ShowItem(task, item);
    ReleaseFields(item);
}

namespace {

// A list file is read line by line into sound pairs of a URL line and its record line. What is
// damaged (a record whose numbers are not numbers, a stray line, a list cut off in the middle of
// a record) is told by file name and line number and mended: a URL whose record is lost waits
// to be fetched again, a line that is no URL is dropped.
class ListReader
{
public:
    ListReader(TMVTask *task, std::string path)
        : m_task(task)
        , m_list(task->UrlList)
        , m_path(std::move(path))
    {
    }

    // The next line is the file's last and has no line end: the file was cut off there.
    void lastLineCut() { m_cutNext = true; }

    void line(std::string text)
    {
        ++m_lineNo;
        if (m_cutNext) {
            cutLine(std::move(text));
            return;
        }
        if (!m_hasUrl) {
            if (urlProblem(text).empty()) {
                m_url = std::move(text);
                m_urlLine = m_lineNo;
                m_hasUrl = true;
            } else {
                damaged(m_lineNo, "not a URL line (" + urlProblem(text) + ")", text, "the line is dropped");
            }
            return;
        }
        const std::string problem = mv::urlListRecordProblem(text);
        if (problem.empty()) {
            m_list.AppendLine(std::move(m_url));
            m_list.AppendLine(std::move(text));
            m_hasUrl = false;
            return;
        }
        if (urlProblem(text).empty()) {
            // The record line is missing: the URL waits again, the line read is the next URL.
            damaged(m_urlLine + 1, "the record of " + m_url + " is missing", text, "the URL is fetched again");
            refetch(std::move(m_url), {});
            m_url = std::move(text);
            m_urlLine = m_lineNo;
            return;
        }
        damaged(m_lineNo, "damaged record (" + problem + ")", text, "the URL is fetched again");
        refetch(std::move(m_url), text);
        m_hasUrl = false;
    }

    // The end of the file.
    void end()
    {
        if (m_hasUrl) {
            // A final URL line without its record line is not taken.
            note("\"" + mv::escapedText(m_path) + "\" ends inside a record: line " + std::to_string(m_urlLine)
                 + " holds a URL without its record; the URL is dropped");
            m_hasUrl = false;
        }
        if (m_hidden > 0)
            m_task->UrlListDamage.push_back("... and " + std::to_string(m_hidden) + " more damaged lines in \""
                                            + mv::escapedText(m_path) + "\"");
        settle();
    }

private:
    void cutLine(std::string text)
    {
        const std::string where = "\"" + mv::escapedText(m_path) + "\" ends inside a record: line " + std::to_string(m_lineNo)
                                  + " has no line end; ";
        if (m_hasUrl) {
            note(where + "the URL is fetched again");
            refetch(std::move(m_url), text);
            m_hasUrl = false;
        } else {
            note(where + "its unfinished URL is dropped");
        }
    }

    static std::string urlProblem(std::string_view text)
    {
        if (!mv::startsWithNoCase(text, "http://") && !mv::startsWithNoCase(text, "https://"))
            return "no http address";
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7F)
                return "a control character";
        return {};
    }

    void note(std::string text)
    {
        if (m_task->UrlListDamage.size() < MaxNotes)
            m_task->UrlListDamage.push_back(std::move(text));
        else
            ++m_hidden;
    }

    void damaged(size_t lineNo, const std::string &what, std::string_view text, const std::string &outcome)
    {
        constexpr size_t Excerpt = 60;
        std::string shown = mv::escapedText(text.substr(0, Excerpt));
        if (text.size() > Excerpt)
            shown += "...";
        note("\"" + mv::escapedText(m_path) + "\", line " + std::to_string(lineNo) + ": " + mv::escapedText(what)
             + ": \"" + shown + "\"; " + outcome);
    }

    // What can be trusted of a damaged record: the sound texts that tell where the URL was
    // found and how; the item waits, as a new one does.
    static std::string freshRecord(const std::string &url, std::string_view damaged)
    {
        std::string fields[FieldCount];
        fields[fState] = "0";
        fields[fFileType] = FileTypeGroupOfURL(url);
        fields[fLevel] = "1"; // settled below
        const std::string referrer = RecordField(damaged, fReferrer);
        if (urlProblem(referrer).empty())
            fields[fReferrer] = referrer;
        const std::string mark = RecordField(damaged, fMark);
        int64_t m = 0;
        fields[fMark] = mv::tryParseInt64(mark, m) && m >= 0 && m <= 3 ? mark : std::string("1");
        if (RecordField(damaged, fFrame) == "Y")
            fields[fFrame] = "Y";
        std::string record;
        for (const std::string &f : fields) {
            record += f;
            record += RecordSeparator;
        }
        return record;
    }

    void refetch(std::string url, std::string_view damaged)
    {
        std::string record = freshRecord(url, damaged);
        m_list.AppendLine(std::move(url));
        m_list.AppendLine(std::move(record));
        m_fresh.push_back(m_list.ItemCount() - 1);
    }

    static std::string withField(const std::string &record, int n, const std::string &value)
    {
        size_t start = 0;
        for (int i = 0; i < n; ++i)
            start = record.find(RecordSeparator, start) + RecordSeparator.size();
        const size_t stop = record.find(RecordSeparator, start);
        std::string out = record;
        out.replace(start, stop - start, value);
        return out;
    }

    // A URL whose record was lost is best found again where it was found first: it leaves the
    // list, and the page that referred to it waits to be fetched and parsed again, which adds
    // it anew with its level, mark and frame flag (and changes the page as its first parse
    // did). When that page is not known (its address was damaged too), every page waits to be
    // fetched and parsed again. The start URL, which no page led to, waits itself.
    void settle()
    {
        if (m_fresh.empty())
            return;
        const size_t count = m_list.ItemCount();
        std::unordered_map<std::string, size_t> pairs;
        for (size_t k = 0; k < count; ++k)
            pairs.emplace(mv::lowerCase(m_list.Line(2 * k)), k);
        std::vector<char> drop(count, 0), reset(count, 0);
        bool everyPage = false;
        for (size_t pair : m_fresh) {
            const std::string &record = m_list.Line(2 * pair + 1);
            const auto at = pairs.find(mv::lowerCase(RecordField(record, fReferrer)));
            const bool known = pair > 0 && at != pairs.end() && at->second < pair;
            if (known) {
                drop[pair] = 1;
                if (!drop[at->second])
                    reset[at->second] = 1;
                continue;
            }
            if (pair > 0) {
                // Which page led to it is lost too: every page is fetched and parsed again.
                drop[pair] = 1;
                if (!everyPage)
                    note("\"" + mv::escapedText(m_path) + "\": the page that led to " + mv::escapedText(m_list.Line(2 * pair))
                         + " is not known; every page is fetched and parsed again");
                everyPage = true;
                continue;
            }
            m_list.SetLine(2 * pair + 1, withField(record, fLevel, "0")); // the start URL
        }
        if (everyPage)
            for (size_t k = 0; k < count; ++k) {
                const std::string &record = m_list.Line(2 * k + 1);
                int64_t state = 0;
                if (!drop[k] && RecordField(record, fFileType) == "HTML" && mv::tryParseInt64(RecordField(record, fState), state)
                    && state >= int64_t(QItemState::Saved))
                    reset[k] = 1;
            }
        std::vector<std::string> lines;
        lines.reserve(2 * count);
        for (size_t k = 0; k < count; ++k) {
            if (drop[k])
                continue;
            lines.push_back(m_list.Line(2 * k));
            lines.push_back(reset[k] ? withField(m_list.Line(2 * k + 1), fState, "0") : m_list.Line(2 * k + 1));
        }
        m_list.Clear();
        for (std::string &line : lines)
            m_list.AppendLine(std::move(line));
    }

    static constexpr size_t MaxNotes = 10;
    TMVTask *m_task;
    TUrlList &m_list;
    std::string m_path;
    std::string m_url;
    size_t m_urlLine = 0, m_lineNo = 0, m_hidden = 0;
    bool m_hasUrl = false, m_cutNext = false;
    std::vector<size_t> m_fresh; // pairs whose record was made anew
};

} // namespace

namespace mv
{

std::string urlListRecordProblem(std::string_view record)
{
    if (record.size() < RecordSeparator.size()
        || record.compare(record.size() - RecordSeparator.size(), RecordSeparator.size(), RecordSeparator) != 0)
        return "it does not end with the field separator";
    for (unsigned char c : record)
        if (c < 0x20 && c != '\t')
            return "a control character";
    auto number = [&record](int field, bool emptyOk, int64_t low, int64_t high) {
        const std::string text = RecordField(record, field);
        int64_t n = 0;
        if (text.empty())
            return emptyOk;
        return mv::tryParseInt64(text, n) && n >= low && n <= high;
    };
    size_t fields = 0;
    for (size_t at = record.find(RecordSeparator); at != std::string_view::npos; at = record.find(RecordSeparator, at + 1))
        ++fields;
    if (fields <= size_t(fLevel))
        return "fewer fields than a record has";
    if (!number(fState, false, 0, int64_t(QItemState::Zipped)))
        return "the state is no state number";
    if (!number(fLevel, false, 0, std::numeric_limits<int32_t>::max()))
        return "the level is no number";
    if (!number(fMark, true, 0, 3))
        return "the mark is no mark number";
    if (!number(fSize, true, 0, std::numeric_limits<int64_t>::max()))
        return "the size is no number";
    return {};
}

std::string escapedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (c >= 0x20 && c != 0x7F && c != '\\' && len > 0 && i + len <= text.size()
            && (len == 1 || isValidUtf8(text.substr(i, len)))) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, c == '\\' ? "\\\\" : "\\x%02X", c);
        out += hex;
        ++i;
    }
    return out;
}

} // namespace mv

void LoadUrlList(TMVTask *task)
{
    const std::string path = task->DwnFile();
    task->UrlListDamage.clear();
    if (!mv::fileExists(path))
        return;
    // Read in pieces: a list of a million URLs never sits in memory twice. Lists written by
    // older copies are in Windows-1252 (the separator is then the byte 0xB6); each line is
    // taken on its own, so that one odd line never garbles the others.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open file \"" + mv::escapedText(path) + "\". " + file.errorString().toStdString());
    TUrlList &list = task->UrlList;
    list.Clear();
    ListReader reader(task, path);
    std::string pending;
    std::vector<char> chunk(1 << 20);
    auto addLine = [&reader](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        reader.line(mv::isValidUtf8(line) ? std::string(line) : mv::windows1252ToUtf8(line));
    };
    for (;;) {
        const qint64 got = file.read(chunk.data(), qint64(chunk.size()));
        if (got < 0)
            throw std::runtime_error("Cannot read file \"" + mv::escapedText(path) + "\". " + file.errorString().toStdString());
        if (got == 0)
            break;
        std::string_view data(chunk.data(), size_t(got));
        size_t pos = 0;
        for (size_t nl; (nl = data.find('\n', pos)) != std::string_view::npos; pos = nl + 1) {
            if (pending.empty()) {
                addLine(data.substr(pos, nl - pos));
            } else {
                pending.append(data.substr(pos, nl - pos));
                addLine(pending);
                pending.clear();
            }
        }
        pending.append(data.substr(pos));
    }
    if (!pending.empty()) {
        reader.lastLineCut();
        addLine(pending);
    }
    reader.end();
}

void ReportUrlListDamage(TMVTask *task)
{
    if (task->UrlListDamage.empty())
        return;
    std::string text = "The URL list of the task \"" + mv::escapedText(task->Name) + "\" is damaged:";
    for (const std::string &line : task->UrlListDamage)
        text += "\n" + line;
    // Told after the operation that read the list, never from inside it (a message box lets
    // events through, and the run it belongs to is not yet under way).
    mv::Queue([text] { UI().MessageDlg(text, TMsgDlgType::mtWarning, TMsgDlgButtons::OK); });
}

void OpenUrlList(TMVTask *task)
{
    TUrlList &list = task->UrlList;
    const bool read = list.Empty();
    if (read)
        LoadUrlList(task);
    TMVExploreView *view = task->ExploreView;
    if (view)
        view->BeginUpdate();
    const size_t lines = list.Count();
    const size_t pairs = list.ItemCount();
    for (size_t k = 0; k < pairs; ++k) {
        if (list.ItemAt(k))
            continue; // already built
        const size_t i = 2 * k + 1;
        const std::string &record = list.Line(i);
        list.IndexAdd(k);
        auto owned = std::make_unique<TMVQItem>();
        TMVQItem *item = owned.get();
        item->Task = task;
        // Every record was checked when the list was read (a damaged one was made anew).
        SetState(item, QItemState(numberOr(RecordField(record, fState), 0)));
        item->SetFileType(RecordField(record, fFileType));
        item->SetMark(markOf(RecordField(record, fMark)));
        // What an item keeps at all times is read at once; its texts stay in the record line.
        item->Level = int32_t(numberOr(RecordField(record, fLevel), 0));
        item->Size = numberOr(RecordField(record, fSize), 0);
        item->SetFrame(RecordField(record, fFrame));
        list.Attach(k, std::move(owned));
        if (view && !view->FillsOnDemand())
            LoadFields(item);
        if (int(item->State()) < int(QItemState::Error))
            SetState(item, QItemState::None);
        ShowItem(task, item);
        if (i % 100 == 1 || i + 1 >= lines) {
            task->progress("Opening task....", int64_t(i), int64_t(lines) - 1);
            mv::ProcessMessages();
        }
    }
    if (view)
        view->EndUpdate();
    if (read)
        ReportUrlListDamage(task);
}

mv::Status SaveUrlList(TMVTask *task)
{
    const std::string path = task->DwnFile();
    mv::forceDirectories(mv::extractFilePath(path));
    // Written in pieces through a temporary file and a rename: a crash or a full disk never
    // leaves half a list, and a large list is never copied whole into one string.
    mv::AtomicFileWriter file(path);
    std::string buffer;
    buffer.reserve(1 << 20);
    const TUrlList &list = task->UrlList;
    for (size_t i = 0; i < list.Count(); ++i) {
        buffer += list.Line(i);
        buffer += "\r\n";
        if (buffer.size() >= (1 << 20) - 4096) {
            if (!file.write(buffer))
                break;
            buffer.clear();
        }
    }
    (void)file.write(buffer);
    if (const mv::Status written = file.commit(); !written) {
        const int err = written.errorNumber();
        if (mv::isWriteFailure(err))
            mv::reportWriteFailure(task, mv::writeFailureText(err, path, "the URL list"));
        return mv::Status::fail("Cannot write file \"" + path + "\". " + written.error(), err);
    }
    task->Dirty = false;
    task->ChangesSinceSave = 0;
    task->DwnSavedAt = std::chrono::steady_clock::now();
    // The pages parsed since the last write are now known as parsed: their originals go.
    task->Originals.Release(task->PageOriginalsLog(), task->PendingOriginals);
    task->PendingOriginals.clear();
    return {};
}

void SaveUrlListSoon(TMVTask *task)
{
    // Every eleventh call, and at least every half minute however few the changes.
    const bool due = std::chrono::steady_clock::now() - task->DwnSavedAt >= std::chrono::seconds(30);
    if (task->ChangesSinceSave < App().DwnSaveInterval && !due)
        ++task->ChangesSinceSave;
    else
        (void)SaveUrlList(task);
}

void RecountFromUrlList(TMVTask *task)
{
    const TUrlList &list = task->UrlList;
    int64_t pages = 0, resources = 0, pagesSaved = 0, resourcesSaved = 0, pageErrors = 0, resourceErrors = 0,
            bytes = 0;
    for (size_t k = 0; k < list.ItemCount() && 2 * k + 1 < list.Count(); ++k) {
        const std::string &record = list.Line(2 * k + 1);
        const TMVQItem *item = list.ItemAt(k);
        const int state = item ? int(item->State()) : int(numberOr(RecordField(record, fState), 0));
        const bool page = item ? item->IsPage() : RecordField(record, fFileType) == "HTML";
        ++(page ? pages : resources);
        if (state == int(QItemState::Error)) {
            ++(page ? pagesSaved : resourcesSaved);
            ++(page ? pageErrors : resourceErrors);
        } else if (state >= int(QItemState::Saved)) {
            ++(page ? pagesSaved : resourcesSaved);
            // What a reset to waiting would take back (SetState).
            const std::string result = RecordField(record, fResult);
            bytes += mv::startsWith(result, "Incomplete") ? incompleteBytes(result)
                                                          : item ? item->Size : numberOr(RecordField(record, fSize), 0);
        }
    }
    task->TotalPages = pages;
    task->TotalResources = resources;
    task->PagesSaved = pagesSaved;
    task->ResourcesSaved = resourcesSaved;
    task->PageErrors = pageErrors;
    task->ResourceErrors = resourceErrors;
    task->TotalBytes = bytes;
    // The start page's title is kept in its record once it is parsed: a run that was killed
    // before the task file learnt it still names its archive after it.
    if (list.ItemCount() > 0 && list.Count() > 1) {
        const std::string &record = list.Line(1);
        const TMVQItem *start = list.ItemAt(0);
        const int state = start ? int(start->State()) : int(numberOr(RecordField(record, fState), 0));
        const int64_t level = start ? start->Level : numberOr(RecordField(record, fLevel), -1);
        if (state == int(QItemState::Parsed) && level == 0)
            task->StartPageTitle = RecordField(record, fTitle);
    }
}

void LoadFields(TMVQItem *item)
{
    TMVTask *task = item->Task;
    if (!task || item->Index < 0 || size_t(item->Index) + 1 >= task->UrlList.Count())
        return;
    const TUrlList &list = task->UrlList;
    const std::array<std::string_view, FieldCount> field = recordFields(list.Line(size_t(item->Index) + 1));
    const auto at = [&](int f) { return field[size_t(f)]; };
    item->URL() = list.Line(size_t(item->Index));
    // The records were checked when the list was read; no record in memory is damaged. State,
    // group and mark are set where they differ from what the item holds: each change has the
    // list look at the item's queues again, and a load mostly finds them as they are.
    if (const auto state = QItemState(numberOr(at(fState), int64_t(item->State()))); state != item->State())
        item->AssignState(state);
    item->DownloadResult().assign(at(fResult));
    if (at(fFileType) != item->FileType())
        item->SetFileType(at(fFileType));
    item->Level = int32_t(numberOr(at(fLevel), item->Level));
    item->Referrer().assign(at(fReferrer));
    item->LastModified().assign(at(fLastModified));
    if (const uint8_t mark = markOf(at(fMark)); mark != item->Mark())
        item->SetMark(mark);
    item->Title().assign(at(fTitle));
    item->Size = numberOr(at(fSize), 0);
    item->SetFrame(at(fFrame));
}

void ReleaseFields(TMVQItem *item)
{
    item->ReleaseTexts();
}

void StoreItem(TMVTask *task, TMVQItem *item)
{
    if (task->UrlList.Empty())
        LoadUrlList(task);
    if (item->Index < 0 || size_t(item->Index) + 1 >= task->UrlList.Count())
        return;
    const size_t line = size_t(item->Index) + 1;
    task->UrlList.SetLine(line, buildRecord(item, task->UrlList.Line(line)));
    task->Dirty = true;
}

void ShowItem(TMVTask *task, TMVQItem *item)
{
    if (task && task->ExploreView)
        task->ExploreView->ShowItem(item);
}

void UpdateItem(TMVQItem *item, bool release)
{
    StoreItem(item->Task, item);
    ShowItem(item->Task, item);
    if (release)
        ReleaseFields(item);
}

void SetState(TMVQItem *item, QItemState state)
{
    TMVTask *task = item->Task;
    const int old = int(item->State());
    if (task && state == QItemState::None) {
        const bool page = item->IsPage();
        if (old == int(QItemState::Error)) {
            --(page ? task->PageErrors : task->ResourceErrors);
            --(page ? task->PagesSaved : task->ResourcesSaved);
        } else if (old >= int(QItemState::Saved)) {
            --(page ? task->PagesSaved : task->ResourcesSaved);
            if (mv::startsWith(item->DownloadResult(), "Incomplete"))
                task->TotalBytes -= incompleteBytes(item->DownloadResult());
            else
                task->TotalBytes -= item->Size;
        }
    }
    item->AssignState(state);
    if (task)
        task->progress({}, 0, 0);
}

std::string StateText(QItemState state)
{
    static const char *const texts[] = {"None",   "Downloading", "Updating", "Error",  "Downloaded", "Saved",
                                        "Updated", "Mapping",    "Parsing",  "Mapped", "Parsed",     "Zipped"};
    const unsigned s = unsigned(state);
    return s < sizeof(texts) / sizeof(texts[0]) ? texts[s] : "Unknown";
}

std::string StateText(const TMVQItem *item)
{
    return StateText(item->State());
}

TMVQItem *NextPageToDownload(TMVTask *task)
{
    return task->UrlList.Next(TUrlList::SelPageToDownload);
}

TMVQItem *NextResourceToDownload(TMVTask *task)
{
    return task->UrlList.Next(TUrlList::SelResourceToDownload);
}

bool mv::isParsedStyleSheet(const TMVQItem *item)
{
    return item->Task && item->Task->Profile.ModernWeb && item->FileType() == mv::StyleSheetGroup;
}

TMVQItem *NextPageToParse(TMVTask *task)
{
    return task->UrlList.Next(TUrlList::SelPageToParse);
}

namespace {
void resetWhere(TMVTask *task, bool (*matches)(QItemState))
{
    TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount(); ++k) {
        TMVQItem *item = list.ItemAt(k);
        if (!item || !matches(item->State()))
            continue;
        LoadFields(item);
        SetState(item, QItemState::None);
        UpdateItem(item, true);
    }
}
} // namespace

void ReleaseInProgress(TMVTask *task)
{
    resetWhere(task, [](QItemState s) { return s == QItemState::Downloading || s == QItemState::Updating; });
}

void ResetErrors(TMVTask *task)
{
    resetWhere(task, [](QItemState s) { return s == QItemState::Error; });
}
