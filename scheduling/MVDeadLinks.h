// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TMVTask;
class TMVQItem;

namespace mv
{

// The end of a run: every link of a saved page that leads to the local copy of an item that
// failed or was never fetched points to the site again (its absolute URL), so that the copy holds
// no dead local link; and a link written back so by an earlier run becomes local again once its
// item has been fetched (a Smart Recovery). Only the pages that hold such links are written.
// The URLs written back, with the page files that hold them, are kept beside the task's URL list
// ("<list>.links"). `readMissing` gives the text of a page whose file is missing (Movrel mode:
// from the archive). Main thread. Returns the page items whose files were rewritten
// (Movrel mode packs them again).
std::vector<TMVQItem *>
fixDeadLinks(TMVTask *task,
             const std::function<std::optional<std::string>(const std::string &file)> &readMissing = nullptr);

} // namespace mv
