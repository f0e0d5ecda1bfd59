// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

class TMVTask;

namespace mv
{

// Movrel mode, at the end of a run whose queue is empty: brings back into the run folder the
// file of a page that an earlier run packed and that has left the Temp folder since, from its
// entry in the task's archive, so that the page can be rewritten and packed again. The run's
// writer is closed first, so that the archive on disk is whole. False when the archive holds no
// such entry or it cannot be read.
bool restoreRunFile(TMVTask *task, const std::string &file);

} // namespace mv
