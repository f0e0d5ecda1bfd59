// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVThreadParse.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtDebug>

#include "core/MVPageOriginals.h"
#include "core/MVURL.h"
#include "core/MVURLClean.h"
#include "core/MVURLModern.h"
#include "core/MVUrlList.h"
#include "core/MVWriteFailure.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "engine/MVAcceptLink.h"
#include "engine/MVHtmlText.h"
#include "engine/MVParser.h"
#include "engine/MVQuotedLinks.h"
#include "engine/MVRunLimits.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"

using namespace std::chrono_literals;

namespace mv
{
namespace
{

// Thrown when the main thread no longer takes hand-off calls (the program is closing).
struct Abandoned {
};

// Line breaks and the record separator out, blanks trimmed at both ends.
std::string withoutBreaks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n')
            continue;
        if (s.substr(i, RecordSeparator.size()) == RecordSeparator) {
            i += RecordSeparator.size() - 1;
            continue;
        }
        out += s[i];
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Text of the page for a record field: valid UTF-8 (a page in another code page is taken as
// Windows-1252, as old files are), no line break, no separator.
std::string recordText(const std::string &s)
{
    return CleanRecordText(toUtf8Text(s));
}

// What identified a page file in the kept originals of earlier versions: a fetch or a copy
// gives another.
std::string legacyIdentity(const std::string &path)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "."
           + std::to_string(st.st_mtim.tv_nsec);
}

// The original body that an earlier version kept for `page` in a file of its own, when the page
// file is still the one that version wrote from it (a kept body of another state of the file is
// removed). The folder goes when the run completes.
std::optional<std::string> readLegacyOriginal(const std::string &originalFile, const std::string &page)
{
    if (originalFile.empty() || !fileExists(originalFile))
        return std::nullopt;
    Result<std::string> kept = readWholeFile(originalFile);
    if (kept) {
        const std::string &text = kept.value();
        const size_t eol = text.find('\n');
        const std::string head = eol == std::string::npos ? std::string() : text.substr(0, eol);
        const std::string identity = legacyIdentity(page);
        if (!identity.empty() && head == page + "\t" + identity)
            return text.substr(eol + 1);
    }
    std::error_code ignored;
    std::filesystem::remove(originalFile, ignored);
    return std::nullopt;
}

// The file's bytes replaced by `data`, in place. `fileBytes` is the file's size before (npos:
// not known): when `data` is no shorter, writing it covers every old byte and needs no cut.
bool writeAt(int fd, std::string_view data, size_t fileBytes)
{
    if (!writeAllAt(fd, data, 0))
        return false;
    return (fileBytes != std::string::npos && data.size() >= fileBytes) || ::ftruncate(fd, off_t(data.size())) == 0;
}

// Replaces the page file through a fresh file beside it and a rename, so that a failed write
// leaves the page as it was: for a page file that cannot be written in place.
Status replaceThroughRename(const std::string &path, const std::string &data)
{
    namespace fs = std::filesystem;
    const std::string temp = path + ".~mvparse";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        out.close();
        if (!out) {
            const int err = errno; // of the write or close that failed
            std::error_code ignored;
            fs::remove(temp, ignored);
            return Status::fail("Cannot write " + path, err);
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return Status::fail("Cannot write " + path + ": " + ec.message(), ec.value());
    }
    return {};
}

// Writes the rewritten page over its file. The page's original body is kept first (in
// `originals`, unless it is null): should the program be killed before the URL list records
// the page as parsed, or the write fail half-way, the next run parses that body again instead
// of what the file holds, and the page is never changed twice.
// The page is written in place: a rename would free the fetched file's inode, and on ext4
// without a journal every freed inode slows each later file creation in its block group; a
// rename over an existing file also makes ext4 write the new data out at once.
Status replacePage(const std::string &path, const std::string &data, PageOriginals *originals,
                   const std::string &logPath, const std::string &original, size_t fileBytes)
{
    if (originals) {
        const Status kept = originals->Keep(logPath, path, original);
        if (!kept && isWriteFailure(kept.errorNumber()))
            return kept; // a full disk: the page stays as it was fetched
        if (!kept)
            qWarning("Movrel: %s", kept.error().c_str()); // the page is still written; a kill may then parse it twice
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return replaceThroughRename(path, data);
    if (!writeAt(fd, data, fileBytes)) {
        const int err = errno;
        // The original goes back where it fits (its blocks are the file's); the kept body
        // covers the rest.
        (void)writeAt(fd, original, std::string::npos);
        ::close(fd);
        return Status::fail("Cannot write " + path + ": " + std::strerror(err), err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        return Status::fail("Cannot write " + path + ": " + std::strerror(err), err);
    }
    return {};
}

} // namespace

std::string crlfLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        // The line ends at the first CR or LF: a search for each, not one per character.
        const size_t left = size_t(end - p);
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', left));
        const char *stop = lf ? lf : end;
        if (const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(stop - p))))
            stop = cr;
        out.append(p, stop);
        out += "\r\n";
        if (stop == end)
            break;
        p = (*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? stop + 2 : stop + 1;
    }
    return out;
}

std::string pageTitle(const std::string &page)
{
    const int64_t start = FindNoCase("<TITLE>", page, 1);
    const int64_t stop = FindNoCase("</TITLE>", page, 1);
    if (start == 0 || stop == 0)
        return {};
    const int64_t from = start + 7;
    if (stop <= from)
        return {};
    // The title names the archive and its entries: its character references are decoded, in
    // the page's text taken as UTF-8 (a page in another code page as Windows-1252).
    const std::string raw = withoutBreaks(std::string_view(page).substr(size_t(from - 1), size_t(stop - from)));
    return withoutBreaks(decodeCharacterReferences(toUtf8Text(raw)));
}

std::string escapeNonUtf8(const std::string &link)
{
    if (isValidUtf8(link))
        return link;
    std::string out;
    out.reserve(link.size() + 8);
    size_t i = 0;
    while (i < link.size()) {
        const auto c = static_cast<unsigned char>(link[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len > 0 && i + len <= link.size() && isValidUtf8(std::string_view(link).substr(i, len))) {
            out.append(link, i, len);
            i += len;
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
        ++i;
    }
    return out;
}

} // namespace mv

std::span<const TLinkPass> LinkPasses(const TMVProfile &profile)
{
    (void)profile; // further passes become a profile choice
    return PageLinkPasses;
}

struct TThreadParse::StatusLine {
    std::mutex mutex;
    std::string text;
    bool queued = false;
};

TThreadParse::TThreadParse()
    : mv::WorkerThread("Parse")
    , m_status(std::make_shared<StatusLine>())
{
}

TThreadParse::~TThreadParse()
{
    if (isRunning())
        TerminateAndWait();
    releaseClaim();
}

// Main thread: the page this parser held is free for the others (a parser that pauses or goes
// away must not keep a page from being parsed, nor leave a claim that a later item of the same
// address would seem to have).
void TThreadParse::releaseClaim()
{
    auto &claims = claimedPages();
    if (auto held = claims.find(m_claimed); held != claims.end() && held->second == this)
        claims.erase(held);
    m_claimed = nullptr;
}

void TThreadParse::Wake()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

bool TThreadParse::WakeIfIdle()
{
    if (!m_idle)
        return false;
    m_idle = false;
    Wake();
    return true;
}

void TThreadParse::idleWait()
{
    std::unique_lock lock(m_wakeMutex);
    m_wake.wait_for(lock, 20ms, [this] { return m_woken; });
    m_woken = false;
}

void TThreadParse::Execute()
{
    while (!Terminated()) {
        if (Paused) {
            m_next = Claim(); // a page chosen ahead is held no longer
            if (m_claimed)
                mv::Synchronize([this] { releaseClaim(); });
            SuspendSelf();
        }
        if (Terminated())
            break;
        bool parsed = false;
        if (!Paused)
            parsed = parseNext();
        if (App().FastMode) {
            if (!parsed && !Paused)
                idleWait();
            continue;
        }
        for (int i = 0; i < 5; ++i)
            if (!Paused)
                Sleep(100ms);
    }
}

std::unordered_map<const TMVQItem *, const TThreadParse *> &TThreadParse::claimedPages()
{
    static std::unordered_map<const TMVQItem *, const TThreadParse *> pages; // main thread only
    return pages;
}

std::atomic<uint64_t> TThreadParse::s_claimRound{0};

void TThreadParse::ReleaseClaims()
{
    claimedPages().clear();
    ++s_claimRound; // pages chosen ahead before now are no longer held
}

TThreadParse::Claim TThreadParse::claimNext(TMVTask *task)
{
    // Parsers working side by side (fast mode) each hold the page they parse; the one this
    // parser held before is done with.
    releaseClaim();
    auto &claims = claimedPages();
    TMVQItem *item = NextPageToParse(task);
    while (item && claims.count(item))
        item = task->UrlList.NextAfter(TUrlList::SelPageToParse, item);
    m_idle = !item;
    Claim next;
    if (!item)
        return next;
    claims[item] = this;
    m_claimed = item;
    next.task = task;
    next.item = item;
    next.index = item->Index;
    next.round = s_claimRound.load();
    next.styleSheet = item->FileType() == mv::StyleSheetGroup;
    // The page's fields are read in the same hand-off that chose it.
    next.listed = readPageInfoOf(task, item, next.index, next.info);
    return next;
}

bool TThreadParse::parseNext()
{
    TMVTask *task = Task.load();
    Claim claim = std::exchange(m_next, Claim());
    if (!task)
        return false;
    // A page chosen ahead, in the hand-off that saved the last one, of this run.
    if (!claim.item || claim.task != task || claim.round != s_claimRound.load()) {
        try {
            if (!mv::Synchronize([&] { claim = claimNext(task); }) || !claim.item)
                return false;
        } catch (const std::exception &e) {
            qWarning("Movrel: no page to parse: %s", e.what());
            return false;
        }
    }
    m_run = task;
    CurrentItem = claim.item;
    m_expectedIndex = claim.index;
    m_styleSheet = claim.styleSheet;
    m_info = std::move(claim.info);
    m_infoRead = claim.listed;
    if (m_styleSheet)
        ParseStyleSheet();
    else
        ParsePage();
    m_expectedIndex = -1;
    CurrentItem = nullptr;
    return true;
}

void TThreadParse::sync(const std::function<void()> &fn)
{
    if (!mv::Synchronize(fn))
        throw mv::Abandoned{};
}

void TThreadParse::pause(int ms)
{
    if (!App().FastMode)
        Sleep(std::chrono::milliseconds(ms));
}

void TThreadParse::showStatus(std::string text)
{
    std::shared_ptr<StatusLine> line = m_status;
    bool post = false;
    {
        std::lock_guard lock(line->mutex);
        line->text = std::move(text);
        post = !line->queued;
        line->queued = true;
    }
    if (!post)
        return;
    mv::Queue([line] {
        std::string shown;
        {
            std::lock_guard lock(line->mutex);
            shown = line->text;
            line->queued = false;
        }
        UI().ShowStatus(shown);
    });
}

void TThreadParse::ShowParseProgress()
{
    showStatus("Parsing... Links: " + std::to_string(LinkCount.load())
               + "  New Links: " + std::to_string(NewLinkCount.load()));
}

void TThreadParse::ClearParseProgress()
{
    showStatus(std::string());
}

bool TThreadParse::pageListed() const
{
    return m_run && CurrentItem && m_info.index >= 0 && m_run->UrlList.Item(size_t(m_info.index)) == CurrentItem;
}

void TThreadParse::failPage(const std::string &resultText)
{
    if (!pageListed())
        return;
    TMVQItem *item = CurrentItem;
    try {
        LoadFields(item);
    } catch (const std::exception &) {
        // a damaged record: it is written anew from what the item holds
    }
    item->DownloadResult() = resultText;
    if (item->State() != QItemState::Error) {
        SetState(item, QItemState::Error);
        // The fetch counted the page as saved; an Error item counts among the errors too, so
        // that a later reset takes both back.
        ++(item->IsPage() ? m_run->PageErrors : m_run->ResourceErrors);
        m_run->progress(std::string(), 0, 0);
    }
    UpdateItem(item, true);
}

bool TThreadParse::readPageInfo()
{
    return readPageInfoOf(m_run, CurrentItem, m_expectedIndex, m_info);
}

bool TThreadParse::readPageInfoOf(TMVTask *run, TMVQItem *item, int64_t expectedIndex, PageInfo &info) const
{
    // The list may have been cleared since the page was chosen: its item is then gone.
    info = PageInfo();
    if (expectedIndex >= 0 && run->UrlList.Item(size_t(expectedIndex)) != item)
        return false;
    info.index = item->Index;
    LoadFields(item);
    info.url = item->URL();
    info.level = item->Level;
    info.mark = item->Mark();
    info.frame = item->IsFrame();
    // A list reopened from its file has no local paths yet: the fetch computes the same one.
    if (item->LocalFile().empty())
        item->LocalFile() = ComputeLocalFile(run, info.url);
    info.localFile = item->LocalFile();
    info.startURL = run->UrlList.Count() > 0 ? run->UrlList.Line(0) : info.url;
    info.intranet = run->IntranetMode;
    info.originalsLog = run->PageOriginalsLog();
    info.originalFile = run->PageOriginalFile(info.localFile);
    return true;
}

bool TThreadParse::beginParse()
{
    BaseHref.clear();
    m_rewritten.clear();
    m_groupOf.clear(); // the store's groups may have changed since the last page
    LastPassResults.clear();
    bool listed = m_infoRead;
    if (!listed)
        sync([&] { listed = readPageInfo(); });
    m_infoRead = false;
    if (listed)
        m_pageDirectory = DirectoryURL(m_info.url);
    return listed;
}

std::string TThreadParse::fileTypeGroup(const std::string &url)
{
    std::string extension = FileTypeExtensionOfURL(url);
    if (const auto known = m_groupOf.find(extension); known != m_groupOf.end())
        return known->second;
    std::string group = modern() ? mv::modernGroupOfExtension(extension) : FileTypeGroupOfExtension(extension);
    m_groupOf.emplace(std::move(extension), group);
    return group;
}

void TThreadParse::ParsePage()
{
    m_run = Task.load();
    if (!m_run || !CurrentItem)
        return;
    m_parsing = true;
    try {
        if (!beginParse())
            throw mv::Abandoned{};
        const std::string startDirectory = DirectoryURL(m_info.startURL);
        LoadPage();
        if (m_info.loaded) {
            applyBaseElement();
            m_info.title = mv::recordText(mv::pageTitle(Page));
            // In fast mode a pass for a tag the page lacks is not run: one look at the page's
            // tag names spares a search of the whole page per pass (at the screen's pace every
            // pass shows its progress). A rewritten link that brings a "<" has them looked at again.
            const bool skipAbsent = App().FastMode;
            std::vector<std::string> tags;
            if (skipAbsent)
                tags = TMVParser::TagNamesOf(Page);
            for (const TLinkPass &pass : LinkPasses(m_run->Profile)) {
                if (skipAbsent && !TMVParser::MayHold(tags, pass.Tag)) {
                    SkipPass(pass.Tag);
                    continue;
                }
                if (ProcessLinks(pass.Tag, pass.TagEnd, 0, startDirectory, pass.Attribute) && skipAbsent)
                    tags = TMVParser::TagNamesOf(Page);
            }
            if (modern())
                processModernLinks(startDirectory);
            if (const uint8_t mode = m_run->Profile.AggressiveParser; mode > 0) {
                // Strings in code only (the first mode): in fast mode a page without a script or
                // an on... handler is not walked through for its quoted strings.
                const bool code = !(skipAbsent && mode == 1) || mv::holdsCode(Page);
                for (const std::string quote : {"'", "\""}) {
                    if (code)
                        ProcessLinks(quote, quote, mode, startDirectory, std::string());
                    else
                        SkipPass(quote);
                }
            }
            if (!App().FastMode) // fast mode: with the page's save
                flushNewItems();
            if (!m_info.frame && !App().NoAds && !modern())
                InsertAdBanner(Page, mv::adBannerURL());
            const bool saved = SavePage();
            Page.clear();
            queueSavedPage(saved);
        }
    } catch (const mv::Abandoned &) {
        // the program is closing, or the page left the list: nothing more to do with it
    } catch (const std::exception &e) {
        const std::string text = std::string("Page not parsed: ") + e.what();
        qWarning("Movrel: %s", text.c_str());
        try {
            sync([&] { failPage(text); });
        } catch (...) {
        }
    }
    m_pending.clear();
    m_pendingPass.clear();
    m_passedOver = 0;
    m_rewritten.clear();
    Page.clear();
    m_parsing = false;
}

void TThreadParse::LoadPage()
{
    showStatus("Loading Page: " + m_info.localFile);
    pause(300);
    Page.clear();
    m_info.loaded = false;
    const std::string &file = m_info.localFile;
    bool found = false;
    mv::Result<std::string> text = mv::readRegularFile(file, found);
    if (!found) {
        // The file has gone: the page waits to be fetched again (a kept original is stale).
        std::error_code ignored;
        if (!m_info.originalFile.empty())
            std::filesystem::remove(m_info.originalFile, ignored);
        sync([this] {
            if (!pageListed())
                return;
            LoadFields(CurrentItem);
            SetState(CurrentItem, QItemState::None);
            UpdateItem(CurrentItem, true);
        });
        return;
    }
    if (!text) {
        const std::string result = "Page not read: " + text.error();
        sync([&] { failPage(result); });
        return;
    }
    // A page this parser wrote back before the program was killed, not yet known as parsed to
    // the saved URL list: the original body is parsed again, not the rewritten page.
    const size_t onDisk = text.value().size();
    bool rewriteBegun = false;
    if (std::optional<std::string> original = m_run->Originals.Find(m_info.originalsLog, file, &rewriteBegun)) {
        text = std::move(*original);
    } else if (std::optional<std::string> legacy = mv::readLegacyOriginal(m_info.originalFile, file)) {
        text = std::move(*legacy);
        rewriteBegun = true;
    }
    if (rewriteBegun) {
        // Every rewrite keeps the original first: only a page with a kept original can have a
        // fresh file that a kill left behind.
        std::error_code ignored;
        std::filesystem::remove(file + ".~mvparse", ignored);
    }
    m_original = std::move(text).value();
    m_fileBytes = onDisk;
    Page = mv::crlfLines(m_original);
    m_info.loaded = true; // an empty file is a page without links, not one to fetch again
}

bool TThreadParse::SavePage()
{
    showStatus("Saving Changes: " + m_info.localFile);
    const mv::Status written = mv::replacePage(m_info.localFile, Page, &m_run->Originals, m_info.originalsLog, m_original,
                                                 m_fileBytes);
    m_original.clear();
    m_fileBytes = std::string::npos;
    bool saved = false;
    // Fast mode: the page's new items join the list in the hand-off that marks it parsed, and
    // the parser chooses its next page there too.
    const bool together = App().FastMode;
    std::vector<std::string> handed;
    if (together)
        handed = pendingURLs();
    sync([&] {
        if (together)
            addPendingItems();
        saved = savePageMain(written);
        if (OnListChanged)
            OnListChanged();
        if (together && saved && !Paused && Task.load() == m_run)
            m_next = claimNext(m_run);
    });
    if (together)
        noteHandedOver(std::move(handed));
    Page.clear();
    pause(300);
    showStatus(std::string());
    return saved;
}

bool TThreadParse::savePageMain(const mv::Status &written)
{
    if (!pageListed())
        return false;
    TMVQItem *item = CurrentItem;
    LoadFields(item);
    if (!m_info.title.empty())
        item->Title() = m_info.title;
    m_info.entryTitle = item->Title();
    if (m_info.level == 0)
        m_run->StartPageTitle = m_info.title;
    if (!written && mv::isWriteFailure(written.errorNumber())) {
        // A full disk: the page stays as it was fetched, for the next run to parse, and the
        // run stops.
        UpdateItem(item, true);
        mv::reportWriteFailure(m_run, mv::writeFailureText(written.errorNumber(), m_info.localFile, "the page"));
        return false;
    }
    if (!written) {
        UpdateItem(item, false);
        failPage("Page not saved: " + written.error());
        return false;
    }
    SetState(item, QItemState::Parsed);
    UpdateItem(item, true);
    // The kept original goes once a saved URL list knows the page as parsed.
    m_run->PendingOriginals.push_back(m_info.localFile);
    // In fast mode the page goes to the archive's queue in this same hand-off.
    if (App().FastMode && !m_info.intranet) {
        m_run->ZipList.push_back(TZipEntry{m_info.localFile, item, m_info.entryTitle});
        m_info.queued = true;
    }
    return true;
}

void TThreadParse::queueSavedPage(bool saved)
{
    // Movrel mode: the saved page waits for the archive (fast mode queued it as it was saved).
    if (saved && !m_info.intranet && !m_info.queued)
        sync([this] {
            if (pageListed())
                m_run->ZipList.push_back(TZipEntry{m_info.localFile, CurrentItem, m_info.entryTitle});
        });
}

void TThreadParse::applyBaseElement()
{
    TMVParser base;
    base.Text = std::move(Page);
    base.Tag = "BASE";
    base.TagEnd = ">";
    base.Attribute = "HREF";
    BaseHref = base.GetAttributeValue();
    if (!BaseHref.empty()) {
        base.Text.erase(size_t(base.TagStart - 1), size_t(base.TagClose - base.TagStart + 1));
        // The directory of the named address: a base that names a document ("http://h/b/x.htm")
        // resolves links in its folder, as browsers do.
        BaseHref = DirectoryURL(ResolveURL(mv::escapeNonUtf8(BaseHref), DirectoryURL(m_info.url)));
    }
    Page = std::move(base.Text);
}

void TThreadParse::SkipPass(const std::string &tag)
{
    LinkCount = 0;
    NewLinkCount = 0;
    LastPassResults.push_back(TPassResult{tag, 0, 0});
}

bool TThreadParse::ProcessLinks(const std::string &tag,
                                const std::string &tagEnd,
                                uint8_t mode,
                                const std::string &startDirectory,
                                const std::string &attribute)
{
    LinkCount = 0;
    NewLinkCount = 0;
    TMVParser scanner;
    scanner.Text = std::move(Page);
    scanner.Position = 1;
    scanner.EndPosition = 0; // the first search starts at the first character
    scanner.Tag = tag;
    scanner.TagEnd = tagEnd;
    scanner.Attribute = attribute;
    scanner.QuoteMode = mode;
    // At the screen's pace the status line counts the links as they come; in fast mode a page
    // takes a millisecond, and a status text per link would only keep the main thread busy.
    const bool progress = !App().FastMode;
    try {
        do {
            const std::string link = scanner.NextValue();
            if (!link.empty() && link[0] != '#')
                processLink(scanner, link, tag, attribute, startDirectory);
            if (progress)
                ShowParseProgress();
        } while (scanner.EndPosition != 0 && scanner.Position != 0);
        // The screen's pace shows each pass's new links as they come; in fast mode the page's
        // new items go over in one hand-off at its end, in the same order.
        if (!App().FastMode)
            flushNewItems();
    } catch (...) {
        Page = std::move(scanner.Text);
        throw;
    }
    const bool tagStartInserted = scanner.InsertedTagStart;
    Page = std::move(scanner.Text);
    LastPassResults.push_back(TPassResult{tag, LinkCount.load(), NewLinkCount.load()});
    ClearParseProgress();
    return tagStartInserted;
}

void TThreadParse::processLink(TMVParser &scanner,
                               const std::string &link,
                               const std::string &tag,
                               const std::string &attribute,
                               const std::string &startDirectory)
{
    // The link is worked out in plain values: an item is made only for a link handed over.
    const std::string &pageBase = BaseHref.empty() ? m_pageDirectory : BaseHref;
    // The page loses its BASE element, so its links are written relative to its own folder;
    // an applet's CODE stays relative to its CODEBASE, which stays in the page.
    std::string appletBase;
    bool inApplet = false;
    if (attribute == "CODE") {
        // A second scanner reads the same element's CODEBASE (it borrows the text, unchanged).
        TMVParser codeBase;
        codeBase.Text = std::move(scanner.Text);
        codeBase.Position = scanner.Position - 1;
        codeBase.EndPosition = scanner.EndPosition;
        codeBase.Tag = scanner.Tag;
        codeBase.TagEnd = scanner.TagEnd;
        codeBase.Attribute = "CODEBASE";
        const std::string value = codeBase.GetAttributeValue();
        scanner.Text = std::move(codeBase.Text);
        if (!value.empty()) {
            appletBase = ResolveURL(mv::escapeNonUtf8(value), pageBase);
            inApplet = true;
        }
    }
    const std::string &base = inApplet ? appletBase : pageBase;
    const std::string &rewriteBase = inApplet ? appletBase : m_pageDirectory;
    uint8_t mark = m_info.mark;

    // A link this page already holds as rewritten by the parser stands for the URL it was
    // rewritten from: resolved again it would name another place (a host folder, an index page).
    const auto known = m_rewritten.find(link);
    if (modern() && mv::hasForeignScheme(link))
        return; // mail, script and data links are no addresses to fetch
    const std::string url = known != m_rewritten.end() ? known->second : resolveFor(link, base);
    const std::string group = fileTypeGroup(url);
    const bool page = group == "HTML";
    if (!page && mark == mv::mark::Map)
        mark = mv::mark::None;
    const bool sameLevel = page && (attribute == "SRC" || attribute == "URL");
    const int level = sameLevel ? m_info.level : m_info.level + 1;
    if (!AcceptLink(m_run, url, startDirectory, level, group)) {
        if (modern())
            keepOnline(scanner, url);
        return; // refused: the link stays as written
    }
    const std::string address = StripAnchor(url);
    const bool frame = tag == "FRAME";
    if (std::string refusal = mv::runLimitRefusal(*m_run, url, m_listCount, pendingCount());
        !refusal.empty()) {
        std::string title = mv::recordText(scanner.LinkText());
        // A crawl trap keeps its text as written; a link the full run no longer takes points to
        // the site, since its local copy will never be made.
        if (refusal != mv::CrawlTrapText)
            scanner.ReplaceValue(url);
        pendLink(address, base, group, mark, frame, std::move(title), std::move(refusal));
        return;
    }
    const std::string local = localLinkFor(url, rewriteBase).append(GetAnchor(url));
    const bool handed = handedBefore(address);
    std::string title;
    if (!handed)
        title = mv::recordText(scanner.LinkText()); // the link's text before the rewrite
    scanner.ReplaceValue(local);
    m_rewritten[local] = url;
    ++LinkCount;
    if (handed)
        return;
    pendLink(address, base, group, mark, frame, std::move(title), std::string());
    if (m_pending.size() >= 256)
        flushNewItems();
}

void TThreadParse::pendLink(const std::string &address,
                            const std::string &base,
                            const std::string &group,
                            uint8_t mark,
                            bool frame,
                            std::string title,
                            std::string result)
{
    auto item = std::make_unique<TMVQItem>();
    item->Task = m_run;
    item->URL() = address;
    item->BaseURL() = base;
    item->Referrer() = m_info.url;
    item->Title() = std::move(title);
    item->DownloadResult() = std::move(result);
    if (frame)
        item->SetFrame("Y");
    item->Level = m_info.level + 1;
    item->SetMark(mark);
    item->SetFileType(group);
    m_pending.push_back(std::move(item));
    m_pendingPass.push_back(LastPassResults.size());
}

bool TThreadParse::handedBefore(const std::string &url)
{
    // A URL a parser handed over is in the list (or was refused by a full run): its link is
    // counted, and the main thread is spared an item it would only find listed and drop.
    if (!m_run->UrlList.WasHanded(url))
        return false;
    ++m_passedOver;
    return true;
}

int64_t TThreadParse::pendingCount() const
{
    // The links passed over count as the duplicates they are until the next hand-over, as the
    // items did before, so that a run's limit is met at the same link.
    return int64_t(m_pending.size()) + m_passedOver;
}

void TThreadParse::flushNewItems()
{
    m_passedOver = 0;
    if (m_pending.empty())
        return;
    std::vector<std::string> handed = pendingURLs();
    sync([this] {
        addPendingItems();
        if (OnListChanged)
            OnListChanged();
    });
    noteHandedOver(std::move(handed));
}

std::vector<std::string> TThreadParse::pendingURLs() const
{
    std::vector<std::string> handed;
    handed.reserve(m_pending.size());
    for (const auto &item : m_pending)
        handed.push_back(item->URL());
    return handed;
}

void TThreadParse::noteHandedOver(std::vector<std::string> handed)
{
    m_pending.clear();
    m_pendingPass.clear();
    m_passedOver = 0;
    m_run->UrlList.NoteHanded(std::move(handed));
}

void TThreadParse::addPendingItems()
{
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const int64_t before = NewLinkCount;
        NewItem = m_pending[i].release();
        AddNewItem();
        m_listCount = int64_t(m_run->UrlList.ItemCount());
        // A pass whose result is already recorded learns of its new links here.
        if (NewLinkCount != before && m_pendingPass[i] < LastPassResults.size()) {
            ++LastPassResults[m_pendingPass[i]].NewLinks;
            --NewLinkCount;
        }
    }
}

void TThreadParse::AddNewItem()
{
    TMVQItem *item = NewItem;
    NewItem = nullptr;
    if (!item)
        return;
    if (m_run->UrlList.Contains(item->URL())) {
        delete item; // a known URL: counted among the links, not the new links
        return;
    }
    if (mv::takeRefusedItem(m_run, item))
        return;
    SetState(item, QItemState::None);
    AddItem(m_run, item);
    ++NewLinkCount;
}
