// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The system's fixed user texts that the core needs; the desktop program and the command line
// both show them from here.
namespace mv::texts {

inline constexpr const char *InvalidURL = "Invalid URL.";
inline constexpr const char *TaskAlreadyRunning = "This task is already running";
// A run stopped because a file could not be written; the file's path follows.
inline constexpr const char *DiskFull = "Disk full: ";

} // namespace mv::texts
