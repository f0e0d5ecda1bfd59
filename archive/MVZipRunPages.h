// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <optional>
#include <string>

class TMVTask;

namespace mv
{

// Movrel mode, at the end of a run whose queue is empty: the text of a page file that is no
// longer in the run folder (a fast run removes what its archive holds for sure, and an earlier
// run's files leave the Temp folder), read from its entry in the task's archive, so that the
// page can be rewritten and packed again. The run's writer is closed first, so that the archive
// on disk is whole. Nothing when the archive holds no such entry or it cannot be read.
std::optional<std::string> readRunFile(TMVTask *task, const std::string &file);

} // namespace mv
