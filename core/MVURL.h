// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

#include "platform/MVText.h"

// The parts of one URL.
struct ThmURL {
    std::string URL, Protocol, Host, Port, Path, Document, Extension, Query, Anchor;
};

// URL parts.
ThmURL ParseURL(const std::string &text);
std::string GetProtocol(const std::string &url);
std::string GetHost(const std::string &url);
std::string GetPath(const std::string &url);
std::string GetQuery(const std::string &url);
std::string GetAnchor(const std::string &url);
std::string GetDocumentAndQuery(const std::string &url);
std::string GetLinkExtension(const std::string &url);

// Resolution.
std::string DirectoryURL(const std::string &url);
std::string AncestorURL(const std::string &url, int n);
std::string ResolveURL(const std::string &link, const std::string &base);
bool NormalizeURL(std::string &url);
std::string ResolveAndNormalize(const std::string &link, const std::string &base);
std::string StripAnchor(const std::string &url);

// Local naming. Local paths use the platform separator; the escaping table's characters are
// the UTF-8 forms of ¡ ¿ ¦ °.
std::string RelativeURL(const std::string &target, const std::string &base);
std::string UpLevels(const std::string &path);
std::string LocalLink(const std::string &url, const std::string &base);
std::string LocalFilePath(const std::string &root, const std::string &base, const std::string &url);
std::string EscapeLocalName(const std::string &text);
std::string FileTypeGroupOfURL(const std::string &url);
// The extension a URL's group is looked up by: the document's own in lower case (".htm" for a
// name without one), or for a URL with a query the type the query asks for.
std::string FileTypeExtensionOfURL(const std::string &url);
std::string FileTypeGroupOfExtension(const std::string &extension);
std::string FileTypeGroupOfFile(const std::string &fileName);

// Name helpers.
std::string SiteNameOf(const std::string &url);
std::string UniqueFileName(const std::string &path);
std::string FileBaseName(const std::string &path);
std::string ReplaceInvalidFileChars(const std::string &text, char c);
std::string SlashesToBackslashes(const std::string &text);
std::string BackslashesToSlashes(const std::string &text);
