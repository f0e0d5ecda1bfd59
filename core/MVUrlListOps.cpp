// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The URL list operations: building the list, items' fields, states and counters, the queue.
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

namespace {

enum Field { fState = 0, fResult = 1, fFileType = 2, fLevel = 4, fReferrer = 5, fLastModified = 6, fMark = 7,
             fTitle = 8, fSize = 9, fFrame = 10, FieldCount = 11 };

int64_t requiredNumber(const std::string &text)
{
    int64_t n = 0;
    if (!mv::tryParseInt64(text, n))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return n;
}

int64_t numberOr(const std::string &text, int64_t fallback)
{
    int64_t n = 0;
    return mv::tryParseInt64(text, n) ? n : fallback;
}

uint8_t markOf(const std::string &text)
{
    return text.empty() ? mv::mark::Download : uint8_t(numberOr(text, mv::mark::Download));
}

// The record line of an item; empty texts are taken from `stored` (a released text is never
// written back as empty). Every text is cleaned, so that no field can hold the separator or a
// line break and shift the fields behind it.
std::string buildRecord(const TMVQItem *it, std::string_view stored)
{
    std::string fields[FieldCount];
    fields[fState] = std::to_string(int(it->State()));
    fields[fResult] = CleanRecordText(it->DownloadResult());
    fields[fFileType] = CleanRecordText(it->FileType());
    fields[fLevel] = std::to_string(it->Level);
    fields[fReferrer] = CleanRecordText(it->Referrer());
    fields[fLastModified] = CleanRecordText(it->LastModified());
    fields[fMark] = std::to_string(int(it->Mark()));
    fields[fTitle] = CleanRecordText(it->Title());
    fields[fSize] = std::to_string(it->Size);
    fields[fFrame] = it->Frame();
    for (int f : {fResult, fFileType, fReferrer, fLastModified, fTitle, fFrame})
        if (fields[f].empty() && !stored.empty())
            fields[f] = RecordField(stored, f);
    std::string record;
    for (const std::string &f : fields) {
        record += f;
        record += RecordSeparator;
    }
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

std::string CleanRecordText(std::string_view text)
{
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

void LoadUrlList(TMVTask *task)
{
    const std::string path = task->DwnFile();
    if (!mv::fileExists(path))
        return;
    // Read in pieces: a list of a million URLs never sits in memory twice. Lists written by
    // older copies are in Windows-1252 (the separator is then the byte 0xB6); each line is
    // taken on its own, so that one odd line never garbles the others.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open file \"" + path + "\". " + file.errorString().toStdString());
    TUrlList &list = task->UrlList;
    list.Clear();
    std::string pending;
    std::vector<char> chunk(1 << 20);
    auto addLine = [&list](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        list.AppendLine(mv::isValidUtf8(line) ? std::string(line) : mv::windows1252ToUtf8(line));
    };
    for (;;) {
        const qint64 got = file.read(chunk.data(), qint64(chunk.size()));
        if (got < 0)
            throw std::runtime_error("Cannot read file \"" + path + "\". " + file.errorString().toStdString());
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
    if (!pending.empty())
        addLine(pending);
}

void OpenUrlList(TMVTask *task)
{
    TUrlList &list = task->UrlList;
    if (list.Empty())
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
        SetState(item, QItemState(requiredNumber(RecordField(record, fState))));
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
    return {};
}

void SaveUrlListSoon(TMVTask *task)
{
    if (task->ChangesSinceSave < App().DwnSaveInterval)
        ++task->ChangesSinceSave;
    else
        (void)SaveUrlList(task);
}

void LoadFields(TMVQItem *item)
{
    TMVTask *task = item->Task;
    if (!task || item->Index < 0 || size_t(item->Index) + 1 >= task->UrlList.Count())
        return;
    const TUrlList &list = task->UrlList;
    const std::string &record = list.Line(size_t(item->Index) + 1);
    item->URL() = list.Line(size_t(item->Index));
    item->AssignState(QItemState(requiredNumber(RecordField(record, fState))));
    item->DownloadResult() = RecordField(record, fResult);
    item->SetFileType(RecordField(record, fFileType));
    item->Level = int32_t(requiredNumber(RecordField(record, fLevel)));
    item->Referrer() = RecordField(record, fReferrer);
    item->LastModified() = RecordField(record, fLastModified);
    item->SetMark(markOf(RecordField(record, fMark)));
    item->Title() = RecordField(record, fTitle);
    item->Size = numberOr(RecordField(record, fSize), 0);
    item->SetFrame(RecordField(record, fFrame));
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
