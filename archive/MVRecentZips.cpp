// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVRecentZips.h"

#include <algorithm>

#include "archive/MVZipTexts.h"
#include "core/TMVApp.h"
#include "platform/MVText.h"

namespace mv
{

namespace
{
// Keeps a recent-files list in memory in step with numbered settings values. Add, Replace, Remove
// and Clear change the memory list first and then call save, which writes it from "F0" up, deletes
// the leftovers and loads it again. The values must be numbered without a gap, because Load stops
// at the first empty one.
constexpr size_t MaxEntries = 255;

std::string valueName(size_t i)
{
    return "F" + std::to_string(i);
}
} // namespace

RecentFiles::RecentFiles(std::string key, int maximum)
    : m_key(std::move(key))
    , m_maximum(std::min<size_t>(size_t(std::max(maximum, 0)), MaxEntries))
{
    Load();
}

void RecentFiles::Load()
{
    m_items.clear();
    for (size_t i = 0; i < MaxEntries; ++i) {
        const std::string path = ReadSetting(m_key, valueName(i), "");
        if (path.empty())
            break;
        m_items.push_back(path);
    }
    // Only the memory list is cut here; the surplus values stay in the settings until the next
    // save.
    if (m_items.size() > m_maximum)
        m_items.resize(m_maximum);
}

void RecentFiles::save()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        WriteSetting(m_key, valueName(i), m_items[i]);
    // After going from three entries to one, "F1" and "F2" are deleted and the empty "F3" ends the
    // loop. Left in place, they would come back with the Load below.
    for (size_t i = m_items.size(); i < MaxEntries; ++i)
        if (ReadSetting(m_key, valueName(i), "").empty() || !DeleteSetting(m_key, valueName(i)))
            break;
    Load();
}

void RecentFiles::Add(const std::string &path)
{
    if (path.empty())
        return;
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(), [&](const std::string &p) { return sameText(p, path); }),
        m_items.end());
    m_items.insert(m_items.begin(), path);
    if (m_items.size() > m_maximum)
        m_items.resize(m_maximum);
    save();
}

void RecentFiles::Replace(const std::string &oldPath, const std::string &newPath)
{
    bool changed = false;
    for (std::string &p : m_items)
        if (sameText(p, oldPath)) {
            // The entry keeps its place in the list, unlike with Add.
            p = newPath;
            changed = true;
        }
    if (changed)
        save();
}

void RecentFiles::Remove(const std::string &path)
{
    const size_t before = m_items.size();
    m_items.erase(
        std::remove_if(m_items.begin(), m_items.end(), [&](const std::string &p) { return sameText(p, path); }),
        m_items.end());
    if (m_items.size() != before)
        save();
}

void RecentFiles::Clear()
{
    m_items.clear();
    save();
}

RecentFiles recentZipFiles()
{
    // Each call reads the settings anew, so a changed maximum counts from the next call on.
    return RecentFiles(texts::RecentZipFilesKey, App().MaxFileHistory);
}

} // namespace mv
