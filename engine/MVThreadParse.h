// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/MVResult.h"
#include "platform/MVThread.h"

class TMVTask;
class TMVQItem;
class TMVProfile;
class TMVStatusModel;
class TMVParser;
namespace mv {
struct ModernLink;
}

// One element and attribute whose links a pass over a page follows.
struct TLinkPass {
    const char *Tag;
    const char *TagEnd;
    const char *Attribute;
};

// What one pass over a page found: its accepted links, and how many of them were new.
struct TPassResult {
    std::string Tag;
    int64_t Links = 0;
    int64_t NewLinks = 0;
};

// The link passes over a saved page, in the order they run: each pass scans the page as the
// passes before it rewrote it. New kinds of page elements are added here as further rows.
inline constexpr TLinkPass PageLinkPasses[] = {
    {"FRAME", ">", "SRC"},
    {"A", ">", "HREF"},
    {"IMG", ">", "SRC"},
    {"INPUT", ">", "SRC"},
    {"META", ">", "URL"},
    {"BODY", ">", "BACKGROUND"},
    {"BGSOUND", ">", "SRC"},
    {"AREA", ">", "HREF"},
    {"APPLET", ">", "CODE"},
};

// The passes a page of a task with this profile gets.
std::span<const TLinkPass> LinkPasses(const TMVProfile &profile);

// Default address of the banner page that the ad banner of saved pages shows; the setting
// "Ad Banner URL" of the Settings key replaces it.
inline constexpr const char *DefaultAdBannerURL = "http://ads.movrel.example/banner.htm";

// Puts the ad banner behind the BODY start tag and its layer before the BODY end tag of `page`.
void InsertAdBanner(std::string &page, const std::string &bannerURL);

namespace mv
{
// The banner page address: the setting, or the default.
std::string adBannerURL();
// The text as read line by line: every line, the last included, ended by CR LF (a lone LF or CR
// ends a line too).
std::string crlfLines(std::string_view text);
// The page's TITLE text: between the first "<TITLE>" and the first "</TITLE>" of the page (case
// ignored), line breaks and the record separator removed, blanks trimmed; empty when either is missing.
std::string pageTitle(const std::string &page);
// The link with every byte that is not part of valid UTF-8 written as %XX, so that no link can
// make the URL list file unreadable as UTF-8.
std::string escapeNonUtf8(const std::string &link);
} // namespace mv

// The parse thread: takes the saved pages of the running task one at a time, finds and resolves
// their links, adds the accepted new ones to the URL list, rewrites the accepted links to the
// local copies, and writes each page back. Everything that touches the URL list, the items or
// the task runs on the main thread through hand-off calls; the page text and the scanning are
// the thread's own. Between pages it waits half a second (the screen's pace); in fast mode it
// takes the next page at once.
class TThreadParse : public mv::WorkerThread
{
public:
    TThreadParse();
    ~TThreadParse() override;

    TMVStatusModel *StatusPanel = nullptr; // the run's status panel; texts go to the status line of UI()
    std::atomic<TMVTask *> Task{nullptr};
    TMVQItem *CurrentItem = nullptr; // the page being parsed
    TMVQItem *NewItem = nullptr;     // the item handed to AddNewItem
    std::atomic<bool> Paused{true};  // set by run control to end a run
    std::string Page;
    std::string BaseHref;
    std::atomic<int64_t> LinkCount{0};    // accepted links of the current pass
    std::atomic<int64_t> NewLinkCount{0}; // of those, the ones added to the URL list
    // The passes of the page parsed last, in order (read it while the thread is between pages).
    std::vector<TPassResult> LastPassResults;

    // Parses CurrentItem of Task. Called by the thread; tests call it on the main thread.
    void ParsePage();
    // One pass over Page (tag mode when `mode` is 0, else quoted strings with that mode); true
    // when a rewritten link brought a "<" into the page.
    bool ProcessLinks(const std::string &tag,
                      const std::string &tagEnd,
                      uint8_t mode,
                      const std::string &startDirectory,
                      const std::string &attribute);
    // A pass not run (fast mode: nothing it could find): its result counts no link.
    void SkipPass(const std::string &tag);

    // Hand-over steps. LoadPage and SavePage read and write the page file and change the page
    // item's state on the main thread; AddNewItem runs on the main thread; the two progress
    // texts are display only and go to the status line without waiting.
    void LoadPage();
    bool SavePage(); // false when the file could not be written (the item is then an Error)
    void ShowParseProgress();
    void ClearParseProgress();
    void AddNewItem();

    // True while a page is being parsed.
    bool Parsing() const { return m_parsing.load(); }
    // A page was saved (any thread): in fast mode the thread looks for it at once.
    void Wake();
    // Main thread, when a run starts or ends: no page is held by any parser.
    static void ReleaseClaims();
    // Called on the main thread, in the hand-off that added new items or wrote a page back, so
    // that idle slots are refilled at once (fast mode).
    std::function<void()> OnListChanged;
    // Main thread: wakes the parser if its last look found no page (it was idle); false when it
    // is busy with a page or on its way to the next.
    bool WakeIfIdle();

protected:
    void Execute() override;

private:
    struct PageInfo {
        std::string url, localFile, startURL;
        int32_t level = 0;
        uint8_t mark = 0;
        bool frame = false, intranet = false, loaded = false;
        int64_t index = -1;
        std::string title;
        std::string entryTitle;   // the item's title once the page is saved (its archive entry's comment)
        bool queued = false;      // the saved page is queued for the archive
        std::string originalsLog; // where the page's original body is kept while it is rewritten
        std::string originalFile; // where an earlier version kept it
    };
    struct StatusLine; // the coalesced status text, shared with queued display calls

    // A page a parser has chosen and holds, with its fields read in the hand-off that chose it.
    struct Claim {
        TMVTask *task = nullptr;
        TMVQItem *item = nullptr;
        int64_t index = -1;
        uint64_t round = 0; // the claims' round it was chosen in
        bool styleSheet = false;
        bool listed = false; // its fields were read (false: it left the list)
        PageInfo info;
    };
    Claim claimNext(TMVTask *task); // main thread: releases the page held, holds the next one
    // Fast mode: the page chosen in the hand-off that saved the last one (no hand-off of its own).
    Claim m_next;
    static std::atomic<uint64_t> s_claimRound; // counts ReleaseClaims(): claims of earlier rounds lapse

    bool parseNext();
    bool readPageInfo();                          // false when the page item has left the list
    bool readPageInfoOf(TMVTask *run, TMVQItem *item, int64_t expectedIndex, PageInfo &info) const;
    // The start of a page's or a style sheet's parse: the passes' state cleared and the item's
    // info read (unless the hand-off that chose it did). False when the item has left the list.
    bool beginParse();
    bool pageListed() const;                      // main thread: the page item is still in the task's list
    void failPage(const std::string &resultText); // main thread
    void queueSavedPage(bool saved); // a page SavePage saved goes to the archive's queue
    void applyBaseElement();
    void processLink(TMVParser &scanner,
                     const std::string &link,
                     const std::string &tag,
                     const std::string &attribute,
                     const std::string &startDirectory);
    // The item of a link to hand over, as the parse saw the link, joins the pending items (most
    // links name URLs handed over before: none is made for them).
    void pendLink(const std::string &address,
                  const std::string &base,
                  const std::string &group,
                  uint8_t mark,
                  bool frame,
                  std::string title,
                  std::string result);
    void flushNewItems();
    std::vector<std::string> pendingURLs() const;        // the URLs of the pending items
    void noteHandedOver(std::vector<std::string> handed); // after addPendingItems: none pending
    void addPendingItems();                          // main thread: the pending items join the list
    bool savePageMain(const mv::Status &written);    // main thread: SavePage's item update
    // "Modern Web" (MVThreadParse_modern.cpp): the modern element walk, the style sheets, the
    // resolution of links and what a refused link becomes.
    bool modern() const;
    std::string resolveFor(const std::string &link, const std::string &base) const;
    void processModernLinks(const std::string &startDirectory);
    std::optional<std::string> modernLink(const mv::ModernLink &found,
                                          const std::string &base,
                                          const std::string &rewriteBase,
                                          const std::string &startDirectory);
    void keepOnline(TMVParser &scanner, const std::string &url);
    std::string localLinkFor(const std::string &url, const std::string &base) const;
    // The file-type group of a link's URL (the modern rules in a Modern Web task). A page names
    // a few extensions on many links: the store is asked once per page for each.
    std::string fileTypeGroup(const std::string &url);
    std::unordered_map<std::string, std::string> m_groupOf; // the page's extensions -> their groups
    std::string m_pageDirectory; // the folder of the page's URL: its links' base without a BASE element
    void ParseStyleSheet();
    bool m_styleSheet = false; // the item chosen by parseNext is a style sheet
    std::vector<size_t> m_pendingPass; // the pass that found each pending item
    const TMVQItem *m_claimed = nullptr; // the page this parser holds (main thread)
    void releaseClaim();
    static std::unordered_map<const TMVQItem *, const TThreadParse *> &claimedPages();
    bool m_infoRead = false;           // readPageInfo ran in the hand-off that chose the page
    bool m_idle = false;               // main thread: the last look for a page found none
    void sync(const std::function<void()> &fn);
    void pause(int ms);
    void showStatus(std::string text);
    void idleWait();

    TMVTask *m_run = nullptr;     // the task of the page being parsed
    int64_t m_listCount = 0;      // items of the list when new items were last handed over
    int64_t m_expectedIndex = -1; // where the chosen page stood in the list
    PageInfo m_info;
    std::string m_original; // the page's body as read (the original one, after a kill)
    size_t m_fileBytes = std::string::npos; // the page file's size as read (npos: not read)
    std::vector<std::unique_ptr<TMVQItem>> m_pending;         // accepted, not yet handed over
    int64_t m_passedOver = 0; // accepted links to URLs handed over before, since the last hand-over
    bool handedBefore(const std::string &url); // counts the link passed over when true
    int64_t pendingCount() const;
    std::unordered_map<std::string, std::string> m_rewritten; // local link written -> its URL
    std::shared_ptr<StatusLine> m_status;
    std::atomic<bool> m_parsing{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};
