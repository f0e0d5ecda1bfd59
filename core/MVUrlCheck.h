// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

// The one check of an address that a person gives (the window's address row, dropped and
// pasted addresses, movrel-cli get): the scheme, the host and the port must make an address
// that can be fetched, and nothing in it may be blank.
namespace mv
{

struct UrlCheckOptions {
    // "https://" passes as well as "http://" (the profile switch for today's web sets it).
    bool allowHttps = false;
};

// Why the complete address (scheme included) cannot be fetched; empty when it can.
std::string urlProblem(const std::string &url, const UrlCheckOptions &options = {});

} // namespace mv
