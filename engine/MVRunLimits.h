// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>

class TMVTask;
class TMVQItem;

// The limits that keep a run bounded on a site that makes up addresses without end: links that
// look like a crawl trap are refused, and a run takes no more than its profile's "Max URLs".
namespace mv
{

// The result text of the item that stands for the links a full run no longer took.
std::string urlCapText(int64_t maxUrls);

// Parse thread: whether an accepted link is refused by the run's limits, judged from what the
// parser knows of the list's size (`listed` items and `pending` not yet handed over). The
// refusal text is written into the new item's result; empty: the link is taken.
std::string runLimitRefusal(const TMVTask &task, const std::string &url, int64_t listed, int64_t pending);

// Main thread, for a new item whose URL the list does not hold: an item refused by the run's
// limits (its result text says why, or the list is full) is kept as an Error item, so that the
// URL list and the error report show it, or dropped once the list holds its one marker of a full
// run. True when the item was taken care of here (it is then owned by the list or freed).
bool takeRefusedItem(TMVTask *task, TMVQItem *item);

// Main thread, after a Smart Recovery set every failed item waiting again: the URLs refused as
// crawl traps stay refused (fetching them would only start the trap anew).
void keepTrapsRefused(TMVTask *task);

} // namespace mv
