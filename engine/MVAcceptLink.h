// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include "core/TMVProfile.h"

class TMVTask;

// Whether a link the parser found belongs to the download: the task profile's rules (HTTP only,
// file types, depth for pages, exclude and include filters with their scope tags, no mail links,
// page and resource locations), always measured from the start URL's directory `startDirectory`.
// `level` is the depth at which the link is tested; `fileType` its file type group ("HTML" is a
// page, anything else a resource). Pure decision.
bool AcceptLink(const TMVTask *task,
                const std::string &url,
                const std::string &startDirectory,
                int level,
                const std::string &fileType);

// The scope tag of a filter rule's words: "[AL]", "[PL]" or "[RL]" in the first word (tried in
// that order), which then loses its first four characters; lsNone when the first word holds none.
LocationScope ExtractScopeTag(std::vector<std::string> &words);

namespace mv
{
// Whether a rule tagged `scope` covers a page (true) or a resource (false) link.
bool scopeCovers(LocationScope scope, bool page);
} // namespace mv
