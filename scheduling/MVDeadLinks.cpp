// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVDeadLinks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/MVURL.h"
#include "core/MVUrlList.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "engine/MVParser.h"
#include "engine/MVThreadParse.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace fs = std::filesystem;

namespace mv
{
namespace
{

bool fetched(QItemState s)
{
    return s == QItemState::Saved || s == QItemState::Updated || s == QItemState::Parsed || s == QItemState::Zipped
           || s == QItemState::Downloaded;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A local link's text as the file name it names: each %XX once decoded.
std::string percentDecoded(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string normalPath(const std::string &path)
{
    return fs::path(path).lexically_normal().generic_string();
}

// The last part of a path, or empty where the path's normal form could end in another one
// (".", "..", a closing "/").
std::string_view lastName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "." || last == ".." ? std::string_view() : last;
}

std::string linksFile(TMVTask *task)
{
    return task->DwnFile() + ".links";
}

// What earlier runs wrote back: the URL and the page file that holds it, a tab between.
using WrittenBack = std::set<std::pair<std::string, std::string>>;

WrittenBack readWrittenBack(TMVTask *task)
{
    WrittenBack pairs;
    std::ifstream in(linksFile(task));
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0)
            pairs.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return pairs;
}

void writeWrittenBack(TMVTask *task, const WrittenBack &pairs)
{
    const std::string path = linksFile(task);
    std::error_code ec;
    if (pairs.empty()) {
        fs::remove(path, ec);
        return;
    }
    const std::string temp = path + ".~new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto &[url, page] : pairs)
            out << url << '\t' << page << '\n';
        if (!out)
            return;
    }
    fs::rename(temp, path, ec);
}

bool replaceFile(const std::string &path, const std::string &data)
{
    const std::string temp = path + ".~mvlinks";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        out.close();
    }
    std::error_code ec;
    // A page that cannot be written (a full disk) stays as it was.
    if (!fs::exists(temp, ec) || fs::file_size(temp, ec) != data.size() || ec) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

struct Pass {
    const std::unordered_map<std::string, std::string> &dead; // local file -> URL
    // The last names of the dead files: a link that ends in none of them is no dead link, and
    // needs no normal form of its path (most links of a page). Null: every link is looked up.
    const std::unordered_set<std::string_view> *deadNames;
    const std::unordered_map<std::string, bool> &live;        // URL written back, now fetched
    WrittenBack &writtenBack;
    std::string pageFile;
    std::string pageFolder;    // the page's local folder, with "/"
    std::string pageDirectory; // the page's URL directory
    bool changed = false;
    bool broughtTag = false; // a mended link brought a "<" into the page

    // The link as it should stand now, or empty when it stays.
    std::string mended(const std::string &link)
    {
        const size_t hash = link.find('#');
        const std::string target = link.substr(0, hash);
        const std::string anchor = hash == std::string::npos ? std::string() : link.substr(hash);
        if (target.empty())
            return {};
        if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://")) {
            if (!live.count(target) || !writtenBack.erase({target, pageFile}))
                return {};
            return LocalLink(target, pageDirectory) + anchor;
        }
        if (target.find(':') != std::string::npos || target[0] == '/')
            return {};
        const std::string decoded = percentDecoded(target);
        if (deadNames) {
            const std::string_view last = lastName(decoded);
            if (!last.empty() && !deadNames->count(last))
                return {};
        }
        const auto it = dead.find(normalPath(pageFolder + decoded));
        if (it == dead.end())
            return {};
        writtenBack.emplace(it->second, pageFile);
        return it->second + anchor;
    }

    void run(std::string &page, const char *tag, const char *tagEnd, const char *attribute, uint8_t mode)
    {
        TMVParser scanner;
        scanner.Text = std::move(page);
        scanner.EndPosition = 0;
        scanner.Tag = tag;
        scanner.TagEnd = tagEnd;
        scanner.Attribute = attribute;
        scanner.QuoteMode = mode;
        do {
            const std::string link = scanner.NextValue();
            if (!link.empty() && link[0] != '#') {
                const std::string now = mended(link);
                if (!now.empty() && now != link) {
                    scanner.ReplaceValue(now);
                    changed = true;
                    broughtTag = broughtTag || now.find('<') != std::string::npos;
                }
            }
        } while (scanner.EndPosition != 0 && scanner.Position != 0);
        page = std::move(scanner.Text);
    }
};

// The dead files' last names as words of a page. A page can hold a link to mend only where
// such a name stands in it as a word of its own, or percent-encoded (a page with a "%" counts
// as holding one): a look at the page's words with a "." spares the passes of most pages. A
// link's last name is bounded by what ends a value, a path or an address (the characters of
// `m_bounds`), so a name without them is a whole word wherever a link holds it; with names of
// such characters, or without an extension, or not known, the look is not usable.
class DeadWords
{
public:
    explicit DeadWords(const std::unordered_set<std::string_view> *names)
        : m_names(names)
    {
        for (unsigned char c : std::string_view("/\\\"'= \t\r\n><#"))
            m_bounds[c] = true;
        m_usable = names != nullptr;
        if (!names)
            return;
        for (const std::string_view name : *names) {
            // A local file's name has an extension ("index.htm" for a folder).
            m_usable = m_usable && !name.empty() && name.find('.') != std::string_view::npos;
            if (!m_usable)
                return;
            for (const char c : name)
                m_usable = m_usable && !m_bounds[static_cast<unsigned char>(c)];
            m_shortest = std::min(m_shortest, name.size());
            m_longest = std::max(m_longest, name.size());
            m_lastChars[static_cast<unsigned char>(name.back())] = true;
        }
    }

    bool Usable() const { return m_usable; }

    bool In(std::string_view page) const
    {
        if (page.find('%') != std::string_view::npos)
            return true;
        // Each word with a "." in it, found by a search for the "." (most words have none).
        const char *const data = page.data();
        size_t i = 0;
        while (i < page.size()) {
            const void *hit = std::memchr(data + i, '.', page.size() - i);
            if (!hit)
                return false;
            const size_t dot = size_t(static_cast<const char *>(hit) - data);
            size_t from = dot, to = dot + 1;
            while (from > 0 && !m_bounds[static_cast<unsigned char>(page[from - 1])])
                --from;
            while (to < page.size() && !m_bounds[static_cast<unsigned char>(page[to])])
                ++to;
            const size_t length = to - from;
            if (length >= m_shortest && length <= m_longest && m_lastChars[static_cast<unsigned char>(page[to - 1])]
                && m_names->count(page.substr(from, length)))
                return true;
            i = to;
        }
        return false;
    }

private:
    const std::unordered_set<std::string_view> *m_names;
    bool m_usable = false;
    bool m_bounds[256] = {};
    bool m_lastChars[256] = {};
    size_t m_shortest = SIZE_MAX, m_longest = 0;
};

// A parsed page to look at, and what came of it.
struct PageJob {
    TMVQItem *item = nullptr;
    std::string file;
    std::string directory;   // the page's URL directory
    WrittenBack writtenBack; // the page's links written back, as they stand after its passes
    bool done = false;       // its file was read and scanned
    bool rewritten = false;  // and written again
};

} // namespace

std::vector<TMVQItem *>
fixDeadLinks(TMVTask *task, const std::function<std::optional<std::string>(const std::string &file)> &readMissing)
{
    std::vector<TMVQItem *> rewritten;
    WrittenBack writtenBack = readWrittenBack(task);
    std::set<std::string> urlsBack;
    for (const auto &[url, page] : writtenBack)
        urlsBack.insert(url);
    std::unordered_map<std::string, std::string> dead;
    std::unordered_map<std::string, bool> live;
    std::vector<PageJob> pages; // the parsed pages
    std::unordered_map<std::string, size_t> jobOfFile;
    TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount(); ++k) {
        TMVQItem *item = list.ItemAt(k);
        if (!item)
            continue;
        const QItemState state = item->State();
        const bool page = item->IsPage() && state == QItemState::Parsed;
        const bool failed = state == QItemState::Error || state == QItemState::None;
        if (!page && !failed && !(fetched(state) && !urlsBack.empty()))
            continue;
        LoadFields(item);
        const std::string url = item->URL();
        const std::string file = item->LocalFile().empty() ? ComputeLocalFile(task, url) : item->LocalFile();
        if (failed)
            dead[normalPath(file)] = url;
        else if (urlsBack.count(url))
            live[url] = true;
        if (page && jobOfFile.emplace(file, pages.size()).second) // one job a file: two would write it at once
            pages.push_back(PageJob{item, file, DirectoryURL(url), {}, false, false});
        ReleaseFields(item);
    }
    if (dead.empty() && live.empty()) {
        writeWrittenBack(task, writtenBack);
        return rewritten;
    }
    std::unordered_set<std::string_view> deadNames;
    bool namesKnown = true;
    for (const auto &entry : dead) {
        const std::string_view last = lastName(entry.first);
        namesKnown = namesKnown && !last.empty();
        deadNames.insert(last);
    }
    // What earlier runs wrote back in a page goes with the page's job: a pass touches only the
    // entries of its own page.
    for (auto it = writtenBack.begin(); it != writtenBack.end();) {
        const auto job = jobOfFile.find(it->second);
        if (job == jobOfFile.end()) {
            ++it;
            continue;
        }
        pages[job->second].writtenBack.insert(*it);
        it = writtenBack.erase(it);
    }

    const DeadWords deadWords(namesKnown ? &deadNames : nullptr);
    const auto mayHoldLinkToMend = [&](const PageJob &job, std::string_view page) {
        if (!live.empty() && !job.writtenBack.empty())
            return true;
        if (dead.empty())
            return false;
        return !deadWords.Usable() || deadWords.In(page);
    };

    const uint8_t mode = task->Profile.AggressiveParser;
    const std::span<const TLinkPass> passes = LinkPasses(task->Profile);
    // One page's passes; its text from the file, or from `text` when given.
    const auto mend = [&](PageJob &job, std::optional<std::string> text) {
        if (!text) {
            Result<std::string> read = readWholeFile(job.file);
            if (!read)
                return false;
            text = std::move(read).value();
        }
        if (!mayHoldLinkToMend(job, *text))
            return true;
        Pass pass{dead,
                  namesKnown ? &deadNames : nullptr,
                  live,
                  job.writtenBack,
                  job.file,
                  fs::path(job.file).parent_path().generic_string() + "/",
                  job.directory};
        std::string page = std::move(*text);
        // A pass for a tag the page lacks finds nothing: one look at the page's tag names spares
        // a search of the whole page per pass (read again when a mended link brought a "<").
        std::vector<std::string> tags = TMVParser::TagNamesOf(page);
        for (const TLinkPass &p : passes) {
            if (std::string_view(p.Attribute) == "CODE") // an applet's code stays beside its CODEBASE
                continue;
            if (!TMVParser::MayHold(tags, p.Tag))
                continue;
            pass.run(page, p.Tag, p.TagEnd, p.Attribute, 0);
            if (std::exchange(pass.broughtTag, false))
                tags = TMVParser::TagNamesOf(page);
        }
        if (mode > 0) {
            pass.run(page, "'", "'", "", mode);
            pass.run(page, "\"", "\"", "", mode);
        }
        job.rewritten = pass.changed && replaceFile(job.file, page);
        return true;
    };
    // The pages are independent of each other: a few threads take them in turn, so that the
    // end of a large run does not wait for one thread to read and scan every page. A page whose
    // file is missing is left for this thread, which alone may ask `readMissing`.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < pages.size(); i = next++) {
            try {
                pages[i].done = mend(pages[i], std::nullopt);
            } catch (const std::exception &) {
                pages[i].done = false; // out of memory: the page stays as it is
            }
        }
    };
    const size_t workers =
        std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), pages.size() / 32 + 1});
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no thread to be had: this one does the rest
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
    for (PageJob &job : pages) {
        // A page packed into the archive may have left the run folder (a fast run removes what
        // the archive holds for sure; the Temp folder of an earlier run is gone).
        if (!job.done && readMissing)
            if (std::optional<std::string> packed = readMissing(job.file))
                (void)mend(job, std::move(packed));
        if (job.rewritten)
            rewritten.push_back(job.item);
        writtenBack.insert(job.writtenBack.begin(), job.writtenBack.end());
    }
    writeWrittenBack(task, writtenBack);
    return rewritten;
}

} // namespace mv
