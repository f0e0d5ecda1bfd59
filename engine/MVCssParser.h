// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The links of style sheets and of the modern page elements ("Modern Web" tasks): url() in
// every quoting form, @import "x" and @import url(x) (and so @font-face sources), and the
// candidate lists of srcset. Each finder keeps the text it does not change byte for byte.
namespace mv
{

// One link found in a text: where its address stands (0-based, without quotes) and the address
// as written, CSS escapes undone.
struct TextLink {
    size_t start = 0;
    size_t length = 0;
    std::string url;
    bool quoted = false; // the address stands between quotes
    bool import = false; // the target of an @import: a style sheet
};

// What to put in place of a found address; nullopt leaves it as written.
using LinkRewrite = std::function<std::optional<std::string>(const TextLink &link)>;

// Every url() and @import address of a style sheet, a STYLE block or a style attribute, in
// text order; comments are skipped.
std::vector<TextLink> cssLinks(std::string_view css);
std::string rewriteCss(std::string_view css, const LinkRewrite &rewrite);

// Every candidate address of a srcset value ("a.jpg 1x, b.jpg 2x"); descriptors stay.
std::vector<TextLink> srcsetLinks(std::string_view value);
std::string rewriteSrcset(std::string_view value, const LinkRewrite &rewrite);

} // namespace mv
