// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include "platform/MVText.h"

#include <string>
#include <vector>

#include "platform/MVResult.h"

class TMVTask;

// The error report of a task: a small HTML page listing every URL whose download ended in
// error, with the error text and the page that linked to it, read from the task's URL list
// file. Its texts come from web servers, so every one of them is escaped and a link only ever
// points at a web address.
namespace mv
{

// The report's lines (without line ends) for the lines of a URL list file.
std::vector<std::string>
errorReportLines(const std::string &name, const std::string &title, const std::vector<std::string> &listLines);
// Where the report of a task goes: the temp folder + the task name + "_errors.htm".
std::string errorReportPath(const TMVTask &task);
// A link target for the report: the address itself when it is a web address, else empty.
std::string safeLinkTarget(const std::string &url);

} // namespace mv

// Writes the report of the task (its URL list in memory is written to the file first when it
// has changes) and returns the report's path. A task without URL list file gives the file
// error and writes nothing.
mv::Result<std::string> ErrorReport(TMVTask *task);
