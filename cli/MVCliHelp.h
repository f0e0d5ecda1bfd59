// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mv::cli
{

// The usage of the command that args name, when they ask for it with --help or -h after the
// command's name: "get --help", "schedule --help", "zip extract --help", "zip --help". Nothing
// when they do not ask (or name no command).
std::optional<std::string> commandUsage(const std::vector<std::string> &args);

} // namespace mv::cli
