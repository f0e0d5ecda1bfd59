// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVRecentList.h"

#include <algorithm>

#include "core/TMVApp.h"
#include "platform/MVRegistry.h"
#include "platform/MVText.h"

namespace mv
{

namespace
{
// Limits the stored names as well as the list length: Load() looks no further than "F254".
constexpr int MaxEntries = 255;
}

// A maximum of 0 becomes 1 and 300 becomes 255. The list stays empty until Load() is called.
RecentList::RecentList(std::string key, int maximum)
    : m_key(std::move(key))
    , m_maximum(std::clamp(maximum, 1, MaxEntries))
{
}

void RecentList::SetMaximum(int maximum)
{
    m_maximum = std::clamp(maximum, 1, MaxEntries);
    if (int(m_items.size()) > m_maximum)
        commit();
}

// Reading stops at the first missing or non-string value: with F0, F1 and F3 stored, F3 is not
// reached. Empty and repeated entries are skipped without stopping.
void RecentList::Load()
{
    m_items.clear();
    const auto values = RegistryStore::instance().values(programKeyPath(m_key));
    // "F0", "F1", ... in their numeric order; values of other names or types are not ours.
    for (int k = 0; k < MaxEntries; ++k) {
        const std::string name = "F" + std::to_string(k);
        auto it = std::find_if(values.begin(), values.end(), [&](const auto &v) { return sameText(v.first, name); });
        if (it == values.end() || it->second.type != RegType::String)
            break;
        const std::string &entry = it->second.text;
        const bool dup = std::any_of(m_items.begin(), m_items.end(), [&](const auto &e) { return sameText(e, entry); });
        if (!entry.empty() && !dup)
            m_items.push_back(entry);
    }
    trim();
}

// The key is deleted first because a shorter list would leave old values behind: after going from
// three entries to two, F2 would still be there for Load() to read.
void RecentList::Save() const
{
    RegistryStore &store = RegistryStore::instance();
    const std::string key = programKeyPath(m_key);
    (void)store.deleteKey(key);
    for (size_t k = 0; k < m_items.size(); ++k)
        (void)store.setValue(key, "F" + std::to_string(k), RegValue::ofString(m_items[k]));
}

void RecentList::Add(const std::string &entry)
{
    if (entry.empty())
        return;
    std::erase_if(m_items, [&](const std::string &e) { return sameText(e, entry); });
    m_items.insert(m_items.begin(), entry);
    commit();
}

void RecentList::Remove(const std::string &entry)
{
    std::erase_if(m_items, [&](const std::string &e) { return sameText(e, entry); });
    commit();
}

void RecentList::Replace(const std::string &oldEntry, const std::string &newEntry)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto &e) { return sameText(e, oldEntry); });
    if (it == m_items.end())
        return;
    *it = newEntry;
    // The new name may already be listed further down: the replaced entry keeps its place.
    for (auto j = m_items.begin(); j != m_items.end();) {
        if (j != it && sameText(*j, newEntry)) {
            // Erasing an earlier duplicate moves the replaced entry forward by one, so its
            // iterator follows: from index 3 to 2, for example.
            if (j < it)
                --it;
            j = m_items.erase(j);
        } else {
            ++j;
        }
    }
    commit();
}

void RecentList::trim()
{
    if (int(m_items.size()) > m_maximum)
        m_items.resize(size_t(m_maximum));
}

// Trimming comes before saving so that surplus entries are not stored. Loading afterwards makes
// m_items match what the store really holds.
void RecentList::commit()
{
    trim();
    Save();
    Load();
}

} // namespace mv
