// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

namespace mv::cli
{

struct Options;
class ConsoleUI;

// The commands; each returns the exit status.
int commandGet(const Options &options, ConsoleUI &ui);
int commandRun(const Options &options, ConsoleUI &ui);
int commandSelfTest(ConsoleUI &ui);

} // namespace mv::cli
