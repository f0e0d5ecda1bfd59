// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVUrlList.h"

#include <array>
#include <cctype>
#include <mutex>
#include <unordered_set>

#include "core/TMVQItem.h"

namespace {

// Holds a task's URLs as pairs of a URL line and a record line, and answers from them the line
// access, the duplicate test and the three queues. Line number / 2 is the pair, and an attached
// item's Index is the number of its URL line. The duplicate index stores pair numbers and reads
// the texts from the entries, so the two must change together. The queues rest on each item's
// QueueBits, which Changed compares with Eligible to move counts, cursors and the parse set. Only
// the handed URLs have locks; the rest has none.
constexpr uint32_t EmptySlot = 0xFFFFFFFFu;

// ASCII letters only: the test does not depend on the process's locale.
inline unsigned char lowerByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

uint64_t hashNoCase(std::string_view s)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a over the lower-case bytes
    for (unsigned char c : s) {
        h ^= lowerByte(c);
        h *= 1099511628211ull;
    }
    // The table uses only the low bits of the hash, so higher ones are folded into them.
    return h ^ (h >> 29);
}

bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerByte(static_cast<unsigned char>(a[i])) != lowerByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// The duplicate test's set: an open-addressing table of pair numbers, hashed by the URL text
// ignoring case, so that a million URLs cost a few bytes each beyond the lines themselves.
struct TUrlList::Index {
    std::vector<uint32_t> slots;
    size_t count = 0;

    // Probes slot by slot from the hash's place. The result is the slot of a match, a free slot
    // with bit 63 set, or SIZE_MAX when there is no table yet. The loop has no other end, so it
    // needs a free slot: add keeps at least half of them free.
    size_t find(const std::vector<Entry> &entries, std::string_view url, uint64_t h) const
    {
        if (slots.empty())
            return SIZE_MAX;
        // The size is a power of two (1024, then doubled), so the mask does the work of a modulo.
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            uint32_t k = slots[i];
            if (k == EmptySlot)
                return i | (size_t(1) << 63); // free slot, flagged
            if (sameNoCase(entries[k].url, url))
                return i;
        }
    }
    // A number's slot depends on the table size, so each one is placed anew. The old table held no
    // URL twice, so no texts need comparing.
    void grow(const std::vector<Entry> &entries)
    {
        std::vector<uint32_t> old;
        old.swap(slots);
        slots.assign(old.empty() ? 1024 : old.size() * 2, EmptySlot);
        size_t mask = slots.size() - 1;
        for (uint32_t k : old) {
            if (k == EmptySlot)
                continue;
            size_t i = hashNoCase(entries[k].url) & mask;
            while (slots[i] != EmptySlot)
                i = (i + 1) & mask;
            slots[i] = k;
        }
    }
    void add(const std::vector<Entry> &entries, uint32_t k)
    {
        // With 1024 slots, the 513th URL makes the table grow: (512 + 1) * 2 = 1026.
        if ((count + 1) * 2 > slots.size())
            grow(entries);
        size_t r = find(entries, entries[k].url, hashNoCase(entries[k].url));
        if (!(r >> 63))
            return; // already there: duplicates are ignored
        slots[r & ~(size_t(1) << 63)] = k;
        ++count;
    }
};

// Several parsers look here for every link they find: the set is split by the URL's hash, each
// part with a lock of its own, so that they seldom wait for one another.
struct TUrlList::Handed {
    struct Part {
        std::mutex mutex;
        std::unordered_set<std::string> urls;
    };
    static constexpr size_t PartCount = 16;
    std::array<Part, PartCount> parts;
    // The same text gives the same part, so one lock covers a lookup. Unlike in the index, letter
    // case counts here.
    Part &partOf(const std::string &url) { return parts[std::hash<std::string>{}(url) % PartCount]; }
};

TUrlList::TUrlList()
    : m_index(std::make_unique<Index>())
    , m_handed(std::make_unique<Handed>())
{
}

bool TUrlList::WasHanded(const std::string &url) const
{
    Handed::Part &part = m_handed->partOf(url);
    std::lock_guard lock(part.mutex);
    return part.urls.count(url) > 0;
}

void TUrlList::NoteHanded(std::vector<std::string> urls)
{
    for (std::string &url : urls) {
        Handed::Part &part = m_handed->partOf(url);
        // Taken anew for each URL, so that no two part locks are ever held together.
        std::lock_guard lock(part.mutex);
        part.urls.insert(std::move(url));
    }
}

TUrlList::~TUrlList() = default;

size_t TUrlList::Count() const
{
    return m_entries.size() * 2 + (m_hasTail ? 1 : 0);
}

const std::string &TUrlList::Line(size_t i) const
{
    if (i / 2 == m_entries.size())
        return m_tail;
    const Entry &e = m_entries.at(i / 2);
    return (i % 2) ? e.record : e.url;
}

void TUrlList::SetLine(size_t i, std::string text)
{
    Entry &e = m_entries.at(i / 2);
    if (i % 2) {
        e.record = std::move(text);
        return;
    }
    // A changed URL line: the index is rebuilt, as an entry's hash depends on its text.
    e.url = std::move(text);
    // The indexed flags stay set, as they tell which pairs go back in. Each changed URL line thus
    // costs a pass over the whole list, a changed record line nothing of the kind.
    m_index->slots.clear();
    m_index->count = 0;
    for (size_t k = 0; k < m_entries.size(); ++k)
        if (m_entries[k].indexed)
            m_index->add(m_entries, uint32_t(k));
}

TMVQItem *TUrlList::Item(size_t line) const
{
    if (line / 2 >= m_entries.size())
        return nullptr;
    return m_entries[line / 2].item.get();
}

void TUrlList::Append(std::string url, std::string record, std::unique_ptr<TMVQItem> item)
{
    // The new pair is unknown to the duplicate test until IndexAdd is called for it.
    m_entries.push_back(Entry{std::move(url), std::move(record), nullptr, false});
    if (item)
        Attach(m_entries.size() - 1, std::move(item));
}

void TUrlList::Attach(size_t pair, std::unique_ptr<TMVQItem> item)
{
    TMVQItem *it = item.get();
    // The old item must leave the counts and the parse set before the assignment below destroys
    // it.
    if (const TMVQItem *old = m_entries.at(pair).item.get())
        forget(old);
    // Changed acts only on differences from these bits: with none set, every selection the item
    // meets is counted as new.
    it->QueueBits = 0;
    m_entries.at(pair).item = std::move(item);
    // Must come before Changed, which takes the pair from Index.
    it->Index = int64_t(pair) * 2;
    Changed(it);
}

void TUrlList::Clear()
{
    for (int s = 0; s < 3; ++s)
        eligibleCount[s] = 0;
    m_toParse.clear();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_tail.clear();
    m_hasTail = false;
    IndexClear();
    ResetCursors();
    for (Handed::Part &part : m_handed->parts) {
        std::lock_guard lock(part.mutex);
        part.urls.clear();
    }
}

std::string TUrlList::ToText() const
{
    std::string out;
    size_t size = 0;
    // The 4 is for the two line ends of a pair. An odd last line is not written.
    for (const Entry &e : m_entries)
        size += e.url.size() + e.record.size() + 4;
    out.reserve(size);
    for (const Entry &e : m_entries) {
        out += e.url;
        out += "\r\n";
        out += e.record;
        out += "\r\n";
    }
    return out;
}

void TUrlList::AppendLine(std::string line)
{
    if (!m_hasTail) {
        m_tail = std::move(line);
        m_hasTail = true;
        return;
    }
    m_entries.push_back(Entry{std::move(m_tail), std::move(line), nullptr, false});
    // A moved-from string has no certain content, and Line may still give out the tail.
    m_tail.clear();
    m_hasTail = false;
}

void TUrlList::FromText(std::string_view text)
{
    Clear();
    size_t pos = 0;
    while (pos < text.size()) {
        // CR, LF and CR LF each end one line. Empty lines count, so "a\n\nb" gives three lines and
        // shifts the pairing of those behind.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        AppendLine(std::string(text.substr(pos, end - pos)));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

bool TUrlList::Contains(std::string_view url) const
{
    size_t r = m_index->find(m_entries, url, hashNoCase(url));
    return r != SIZE_MAX && !(r >> 63);
}

void TUrlList::IndexAdd(size_t pair)
{
    Entry &e = m_entries.at(pair);
    if (e.indexed)
        return;
    // Set even when add finds the same URL under another pair, so a second call for this pair does
    // nothing.
    e.indexed = true;
    m_index->add(m_entries, uint32_t(pair));
}

void TUrlList::IndexClear()
{
    m_index->slots.clear();
    m_index->slots.shrink_to_fit();
    m_index->count = 0;
    // Without this, IndexAdd would skip these pairs from now on.
    for (Entry &e : m_entries)
        e.indexed = false;
}

size_t TUrlList::IndexCount() const
{
    // Counts distinct URLs: two pairs whose URLs differ only in letter case count once.
    return m_index->count;
}

bool TUrlList::Eligible(int selection, const TMVQItem *it)
{
    const QItemState s = it->State();
    const uint8_t m = it->Mark();
    // An item marked Update stays eligible while Downloading; one marked Download drops out once
    // its state leaves None. The Map mark counts for pages only.
    switch (selection) {
    case SelPageToDownload:
        return it->IsPage()
               && (((m == mv::mark::Download || m == mv::mark::Map) && s == QItemState::None)
                   || (m == mv::mark::Update && (s == QItemState::None || s == QItemState::Downloading)));
    case SelResourceToDownload:
        return !it->IsPage()
               && ((m == mv::mark::Download && s == QItemState::None)
                   || (m == mv::mark::Update && (s == QItemState::None || s == QItemState::Downloading)));
    default:
        return s == QItemState::Saved && (it->IsPage() || mv::isParsedStyleSheet(it));
    }
}

void TUrlList::Changed(const TMVQItem *item)
{
    // An item without a place in the list is not counted; Attach gives it one and calls again.
    if (item->Index < 0)
        return;
    auto *it = const_cast<TMVQItem *>(item);
    const size_t pair = size_t(item->Index / 2);
    uint8_t bits = 0;
    for (int s = 0; s < 3; ++s)
        if (Eligible(s, item))
            bits |= uint8_t(1u << s);
    const uint8_t old = it->QueueBits;
    if (bits == old)
        return;
    // Example: a page marked Download goes from None to Saved, so its bits go from 1 to 4. Count 0
    // falls, count 2 rises and the pair joins m_toParse.
    for (int s = 0; s < 3; ++s) {
        const bool was = old & (1u << s), is = bits & (1u << s);
        if (is && !was) {
            ++eligibleCount[s];
            if (pair < cursor[s])
                cursor[s] = pair;
            if (s == SelPageToParse)
                m_toParse.insert(pair);
        } else if (was && !is) {
            --eligibleCount[s];
            if (s == SelPageToParse)
                m_toParse.erase(pair);
        }
    }
    it->QueueBits = bits;
}

// The cursors can stay, since removing an item makes no earlier one eligible.
void TUrlList::forget(const TMVQItem *item)
{
    for (int s = 0; s < 3; ++s)
        if (item->QueueBits & (1u << s))
            --eligibleCount[s];
    if ((item->QueueBits & (1u << SelPageToParse)) && item->Index >= 0)
        m_toParse.erase(size_t(item->Index / 2));
}

void TUrlList::ResetCursors()
{
    for (int s = 0; s < 3; ++s)
        cursor[s] = 0;
}

TMVQItem *TUrlList::NextAfter(int selection, const TMVQItem *item)
{
    if (!item || item->Index < 0)
        return Next(selection);
    if (selection == SelPageToParse) {
        // The given item need not be in the set any more: upper_bound finds the next higher pair
        // either way.
        for (auto k = m_toParse.upper_bound(size_t(item->Index / 2)); k != m_toParse.end(); ++k) {
            TMVQItem *it = m_entries[*k].item.get();
            if (it && Eligible(selection, it))
                return it;
        }
        return nullptr;
    }
    for (size_t k = size_t(item->Index / 2) + 1; k < m_entries.size(); ++k) {
        TMVQItem *it = m_entries[k].item.get();
        if (it && Eligible(selection, it))
            return it;
    }
    return nullptr;
}

TMVQItem *TUrlList::Next(int selection)
{
    // Items before the cursor are never eligible (every change that could make one so lowers the
    // cursor), so the scan from the start that the queue means costs O(1) amortised here.
    size_t &c = cursor[selection];
    if (eligibleCount[selection] == 0) {
        // Nothing eligible is skipped by this jump, and Changed pulls the cursor back when an
        // earlier item becomes eligible.
        c = m_entries.size();
        return nullptr;
    }
    for (; c < m_entries.size(); ++c) {
        TMVQItem *it = m_entries[c].item.get();
        // The cursor stays on the item returned, so the next call gives the same one until its
        // state or mark changes.
        if (it && Eligible(selection, it))
            return it;
    }
    return nullptr;
}
