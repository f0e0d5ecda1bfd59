// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

namespace mv
{

// The outside programs the Browse menus offer, by their menu captions.
enum class BrowseProgram { InternetExplorer, NetscapeNavigator, Notepad };

// The installed browser lookup of this platform: the program that stands for a Browse item here
// ("" when none is installed, and the item is disabled). "Internet Explorer..." is the desktop's
// web browser ($BROWSER, then the x-www-browser alternative), "Netscape Navigator..." a browser
// of its family (Netscape, SeaMonkey, Firefox), "Notepad" a plain text editor.
std::string installedProgram(BrowseProgram which);

// Starts a program with one file as its parameter, without waiting for it.
bool runProgram(const std::string &program, const std::string &file);

// Prepares a mail with the file attached and its name as the subject, in the person's mail
// program: through xdg-email, or a mailto: link where xdg-email is missing.
bool sendByMail(const std::string &file);

} // namespace mv
