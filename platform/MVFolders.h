// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

// Where the program keeps its files. When the environment variable MOVREL_HOME is set, every
// per-user file (settings store, key file, Tasks, Profiles, Downloads, My Intranet) lives below
// it; otherwise the XDG data and config homes are used. Every returned folder ends with "/".
// The environment is read on every call, so a test may point MOVREL_HOME elsewhere at any time.
namespace mv
{

std::string programDataFolder();  // MOVREL_HOME/ or $XDG_DATA_HOME/movrel/ (Tasks, Profiles, Downloads, Skins)
std::string configFolder();       // MOVREL_HOME/ or $XDG_CONFIG_HOME/movrel/ (settings store, key file)
std::string intranetRootFolder(); // MOVREL_HOME/ or the user's home folder: "My Intranet" goes below it
std::string assetFolder();        // FTypes.reg, skins, pages: MOVREL_ASSETS, the install tree or the source tree
std::string systemTempFolder();   // the system's temporary folder

} // namespace mv
