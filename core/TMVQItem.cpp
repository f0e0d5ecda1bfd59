// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/TMVQItem.h"

#include <mutex>
#include <unordered_set>

#include "core/TMVTask.h"

namespace {

// File type group names are few and shared by every item: each is held once.
const std::string *internGroup(std::string_view group)
{
    static std::mutex mutex;
    // Rehashing an unordered_set leaves its elements in place and no name is erased here, so the
    // returned pointer stays good while the set grows.
    static std::unordered_set<std::string> names;
    std::lock_guard lock(mutex);
    return &*names.emplace(group).first;
}

const std::string &emptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

void TMVQItem::AssignState(QItemState s)
{
    m_state = s;
    notifyTask();
}

void TMVQItem::SetMark(uint8_t m)
{
    m_mark = m;
    notifyTask();
}

const std::string &TMVQItem::FileType() const
{
    return m_fileType ? *m_fileType : emptyText();
}

void TMVQItem::SetFileType(std::string_view group)
{
    // An empty group is kept as null, which FileType() turns back into "".
    m_fileType = group.empty() ? nullptr : internGroup(group);
    notifyTask();
}

bool TMVQItem::IsPage() const
{
    return m_fileType && *m_fileType == "HTML";
}

const TMVQItem::Texts &TMVQItem::ctext() const
{
    // One shared empty block answers const reads, so that looking at a released item allocates
    // nothing, unlike text().
    static const Texts empty;
    return m_text ? *m_text : empty;
}

void TMVQItem::ReleaseTexts()
{
    if (!m_text)
        return;
    if (m_text->BaseURL.empty() && m_text->LocalFile.empty()) {
        m_text.reset();
        return;
    }
    Texts &t = *m_text;
    // Swapping with a temporary gives the buffer back; clear() would usually keep its capacity.
    std::string().swap(t.URL);
    std::string().swap(t.DownloadResult);
    std::string().swap(t.Referrer);
    std::string().swap(t.LastModified);
    std::string().swap(t.Title);
}

void TMVQItem::notifyTask()
{
    // An item with Index -1 is in no list yet, so its setters report nothing.
    if (Task && Index >= 0)
        Task->UrlList.Changed(this);
}
