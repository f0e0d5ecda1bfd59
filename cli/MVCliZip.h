// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

// The Zip subcommands of movrel-cli: "zip list|add|extract|delete|rename|fix ARCHIVE ...", on
// the same zip page the desktop program shows.
namespace mv::cli
{

// args[0] is "zip"; returns the exit status.
int zipMain(const std::vector<std::string> &args);

// The --help lines of the Zip subcommands.
std::string zipCommandsHelp();

} // namespace mv::cli
