// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <string_view>

namespace mv
{

// The text of a page (UTF-8) with its character references decoded: "&amp;", "&lt;", "&#8212;",
// "&#x2014;" and the common named ones; a no-break space becomes a blank. A reference that is not
// known or names no character stays as written.
std::string decodeCharacterReferences(std::string_view text);

} // namespace mv
