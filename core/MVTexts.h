// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The system's fixed user texts that the core needs; the desktop program and the command line
// both show them from here.
namespace mv::texts {

inline constexpr const char *InvalidURL = "Invalid URL.";
inline constexpr const char *TaskAlreadyRunning = "This task is already running";

} // namespace mv::texts
