// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVRunLimits.h"

#include "core/MVURL.h"
#include "core/MVURLClean.h"
#include "core/MVUrlList.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "platform/MVText.h"

namespace mv
{

std::string urlCapText(int64_t maxUrls)
{
    return "Refused: the run reached its limit of " + std::to_string(maxUrls) + " URLs (Max URLs)";
}

std::string runLimitRefusal(const TMVTask &task, const std::string &url, int64_t listed, int64_t pending)
{
    // Most URLs have no anchor to take off: those are looked at as they are, not copied.
    if (url.find('#') == std::string::npos ? looksLikeCrawlTrap(url) : looksLikeCrawlTrap(StripAnchor(url)))
        return CrawlTrapText;
    const int64_t cap = task.Profile.MaxUrls;
    if (cap > 0 && listed + pending >= cap)
        return urlCapText(cap);
    return {};
}

namespace
{

// The item becomes an Error item; it counts as saved and as an error, as a failed fetch does.
void markRefused(TMVTask *task, TMVQItem *item)
{
    SetState(item, QItemState::Error);
    ++(item->IsPage() ? task->PagesSaved : task->ResourcesSaved);
    ++(item->IsPage() ? task->PageErrors : task->ResourceErrors);
    task->progress(std::string(), 0, 0);
    UpdateItem(item, true);
}

} // namespace

void keepTrapsRefused(TMVTask *task)
{
    TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount(); ++k) {
        TMVQItem *item = list.ItemAt(k);
        if (!item || item->State() != QItemState::None)
            continue;
        LoadFields(item);
        if (item->DownloadResult() == CrawlTrapText)
            markRefused(task, item);
        else
            ReleaseFields(item);
    }
}

bool takeRefusedItem(TMVTask *task, TMVQItem *item)
{
    const int64_t cap = task->Profile.MaxUrls;
    const int64_t listed = int64_t(task->UrlList.ItemCount());
    const bool full = cap > 0 && listed >= cap;
    const bool refused = startsWith(item->DownloadResult(), "Refused: ");
    if (!full && !refused)
        return false;
    if (full && listed > cap) {
        delete item; // the marker of a full run is in the list already
        return true;
    }
    if (full && item->DownloadResult() != CrawlTrapText)
        item->DownloadResult() = urlCapText(cap);
    SetState(item, QItemState::None);
    AddItem(task, item);
    markRefused(task, item);
    return true;
}

} // namespace mv
