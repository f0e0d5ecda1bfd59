// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

namespace mv
{

// A most-recently-used list kept in the settings store: newest first, no two entries that
// differ only in letter case, at most `maximum` entries. Stored as the string values "F0",
// "F1", ... of its key below the program's key; every change is written at once and read back.
class RecentList
{
public:
    RecentList(std::string key, int maximum);

    const std::vector<std::string> &Items() const { return m_items; }
    int Maximum() const { return m_maximum; }
    void SetMaximum(int maximum); // 1..255; lowering it drops the oldest entries

    void Load();
    void Save() const;
    void Add(const std::string &entry);    // moves an existing entry to the top
    void Remove(const std::string &entry); // ignoring case
    void Replace(const std::string &oldEntry, const std::string &newEntry);

private:
    void trim();
    void commit();

    std::string m_key;
    int m_maximum;
    std::vector<std::string> m_items;
};

} // namespace mv
