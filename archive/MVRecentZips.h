// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

namespace mv
{

// A list of recently used files, newest first, kept below the program's key as the string
// values "F0", "F1", ...: no duplicates (letter case ignored), an entry used again moves to the
// top, and the oldest beyond the maximum (at most 255) are dropped. Every change is written at
// once and read back.
class RecentFiles
{
public:
    RecentFiles(std::string key, int maximum);

    const std::vector<std::string> &Items() const { return m_items; }
    void Load();
    void Add(const std::string &path);
    void Replace(const std::string &oldPath, const std::string &newPath);
    void Remove(const std::string &path);
    void Clear();

private:
    void save();
    std::string m_key;
    size_t m_maximum;
    std::vector<std::string> m_items;
};

// "Recent ZIP files", as long as the setting "Max File History".
RecentFiles recentZipFiles();

} // namespace mv
