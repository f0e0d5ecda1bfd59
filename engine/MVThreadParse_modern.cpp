// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The parse thread's work for "Modern Web" tasks: the modern page elements, STYLE blocks and
// style attributes, saved style sheets, scheme-relative links and refused links kept online.
#include <QtDebug>

#include "core/MVURL.h"
#include "core/MVURLClean.h"
#include "core/MVURLModern.h"
#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "engine/MVAcceptLink.h"
#include "engine/MVModernPage.h"
#include "engine/MVParser.h"
#include "engine/MVRunLimits.h"
#include "engine/MVThreadParse.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MainThread.h"

bool TThreadParse::modern() const
{
    return m_run && m_run->Profile.ModernWeb;
}

std::string TThreadParse::resolveFor(const std::string &link, const std::string &base) const
{
    // Links are valid UTF-8 as a rule: only another one is escaped (copied) first.
    const bool valid = mv::isValidUtf8(link);
    const std::string escaped = valid ? std::string() : mv::escapeNonUtf8(link);
    const std::string &text = valid ? link : escaped;
    if (!modern())
        return ResolveAndNormalize(text, base);
    // A link to the start host by the other scheme names the same file: it takes the start
    // URL's scheme, so that the list holds it once.
    return mv::sameSiteForm(mv::resolveAndNormalizeModern(text, base), m_info.startURL);
}

std::string TThreadParse::localLinkFor(const std::string &url, const std::string &base) const
{
    // Only a URL with a query is named otherwise in a Modern Web task.
    if (modern() && url.find('?') != std::string::npos)
        return LocalLink(mv::modernNamingURL(url), base);
    return LocalLink(url, base);
}

void TThreadParse::keepOnline(TMVParser &scanner, const std::string &url)
{
    // A link that stays on the web must still work from the disk: written back absolute.
    if (mv::isWebURL(url) && url != scanner.Value)
        scanner.ReplaceValue(url);
}

std::optional<std::string> TThreadParse::modernLink(const mv::ModernLink &found,
                                                    const std::string &base,
                                                    const std::string &rewriteBase,
                                                    const std::string &startDirectory)
{
    const std::string &link = found.URL;
    if (link.empty() || link[0] == '#' || mv::hasForeignScheme(link))
        return std::nullopt;
    const auto known = m_rewritten.find(link);
    const std::string url = known != m_rewritten.end() ? known->second : resolveFor(link, base);
    std::string group = fileTypeGroup(url);
    // What the element says wins over the name: a LINK rel=stylesheet or an @import target is
    // a style sheet whatever its address ends with.
    if (found.StyleSheet)
        group = mv::StyleSheetGroup;
    const bool page = group == "HTML";
    uint8_t mark = m_info.mark;
    if (!page && mark == mv::mark::Map)
        mark = mv::mark::None;
    // Inline frames are tested at the page's own level, as frames are.
    const bool sameLevel = page && found.Attribute == "SRC";
    const int level = sameLevel ? m_info.level : m_info.level + 1;
    if (!AcceptLink(m_run, url, startDirectory, level, group)) {
        if (mv::isWebURL(url) && url != link)
            return url;
        return std::nullopt;
    }
    const std::string address = StripAnchor(url);
    const bool frame = found.Tag == "IFRAME";
    // The run's own limits hold for these links as for the classic ones.
    if (std::string refusal = mv::runLimitRefusal(*m_run, url, m_listCount, pendingCount());
        !refusal.empty()) {
        const bool trap = refusal == mv::CrawlTrapText;
        pendLink(address, base, group, mark, frame, std::string(), std::move(refusal));
        if (trap || !mv::isWebURL(url) || url == link)
            return std::nullopt;
        return url;
    }
    const std::string local = localLinkFor(url, rewriteBase).append(GetAnchor(url));
    m_rewritten[local] = url;
    ++LinkCount;
    if (handedBefore(address))
        return local == link ? std::nullopt : std::optional<std::string>(local);
    pendLink(address, base, group, mark, frame, std::string(), std::string());
    if (m_pending.size() >= 256)
        flushNewItems();
    return local == link ? std::nullopt : std::optional<std::string>(local);
}

void TThreadParse::processModernLinks(const std::string &startDirectory)
{
    LinkCount = 0;
    NewLinkCount = 0;
    const std::string &base = BaseHref.empty() ? m_pageDirectory : BaseHref;
    Page = mv::rewriteModernPage(Page, [&](const mv::ModernLink &found) {
        std::optional<std::string> out = modernLink(found, base, m_pageDirectory, startDirectory);
        if (!App().FastMode) // as in the classic passes: no status text per link in fast mode
            ShowParseProgress();
        return out;
    });
    if (!App().FastMode)
        flushNewItems();
    LastPassResults.push_back(TPassResult{"MODERN", LinkCount.load(), NewLinkCount.load()});
    ClearParseProgress();
}

// A saved style sheet: its url() and @import addresses resolve from the sheet's own address
// and are rewritten relative to the sheet's own file; the sheet's bytes stay as they came
// apart from the rewritten addresses.
void TThreadParse::ParseStyleSheet()
{
    m_run = Task.load();
    if (!m_run || !CurrentItem)
        return;
    m_parsing = true;
    try {
        if (beginParse()) {
            const std::string startDirectory = DirectoryURL(m_info.startURL);
            const std::string &sheetDirectory = m_pageDirectory;
            showStatus("Loading Page: " + m_info.localFile);
            mv::Result<std::string> text = mv::readWholeFile(m_info.localFile);
            if (!text) {
                const std::string result = "Style sheet not read: " + text.error();
                sync([&] { failPage(result); });
            } else {
                LinkCount = 0;
                NewLinkCount = 0;
                Page = mv::rewriteCss(text.value(), [&](const mv::TextLink &found) -> std::optional<std::string> {
                    mv::ModernLink link{"STYLE", std::string(), found.url, found.import, found.import};
                    return modernLink(link, sheetDirectory, sheetDirectory, startDirectory);
                });
                if (!App().FastMode) // fast mode: with the sheet's save
                    flushNewItems();
                LastPassResults.push_back(TPassResult{"CSS", LinkCount.load(), NewLinkCount.load()});
                m_info.title.clear();
                const bool saved = SavePage();
                queueSavedPage(saved);
            }
        }
    } catch (const std::exception &e) {
        const std::string text = std::string("Style sheet not parsed: ") + e.what();
        qWarning("Movrel: %s", text.c_str());
        try {
            sync([&] { failPage(text); });
        } catch (...) {
        }
    } catch (...) {
        // the program is closing, or the sheet left the list
    }
    m_pending.clear();
    m_pendingPass.clear();
    m_rewritten.clear();
    Page.clear();
    m_parsing = false;
}
