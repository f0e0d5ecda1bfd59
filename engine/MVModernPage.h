// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/MVCssParser.h"

// The modern page elements of "Modern Web" tasks, found in one walk over a page's tags. Unlike
// the classic passes the walk reads real attribute syntax: an element name matches whole, a
// quoted value may hold blanks (srcset lists, style attributes), and nothing inside comments
// or script code counts as a tag.
namespace mv
{

// How an attribute's value holds its links.
enum class ModernValue { Link, Srcset, Style };

// One element and attribute whose links the modern walk follows. Tag "*": every element.
struct ModernPass {
    std::string_view Tag;
    std::string_view Attribute;
    ModernValue Kind;
};

inline constexpr ModernPass ModernLinkPasses[] = {
    {"LINK", "HREF", ModernValue::Link},     {"SCRIPT", "SRC", ModernValue::Link},
    {"IFRAME", "SRC", ModernValue::Link},    {"IMG", "SRCSET", ModernValue::Srcset},
    {"SOURCE", "SRC", ModernValue::Link},    {"SOURCE", "SRCSET", ModernValue::Srcset},
    {"VIDEO", "SRC", ModernValue::Link},     {"VIDEO", "POSTER", ModernValue::Link},
    {"AUDIO", "SRC", ModernValue::Link},     {"TRACK", "SRC", ModernValue::Link},
    {"EMBED", "SRC", ModernValue::Link},     {"OBJECT", "DATA", ModernValue::Link},
    {"*", "STYLE", ModernValue::Style},
};

// One link the walk found: the element and attribute ("STYLE" with an empty attribute for the
// text of a STYLE block), the address, and what the element says of it.
struct ModernLink {
    std::string Tag;       // upper case
    std::string Attribute; // upper case; empty for a STYLE block
    std::string URL;       // as written (HTML entities of the attribute value undone)
    bool StyleSheet = false; // LINK rel=stylesheet, or an @import target
    bool Import = false;
};

// What to put in place of a found address; nullopt leaves it as written.
using ModernRewrite = std::function<std::optional<std::string>(const ModernLink &link)>;

// Walks the page's tags and rewrites the links of ModernLinkPasses and of STYLE blocks.
std::string rewriteModernPage(std::string_view page, const ModernRewrite &rewrite);

// An address as written into an attribute value quoted with `quote` (0: unquoted).
std::string attributeSafe(const std::string &url, char quote);

} // namespace mv
