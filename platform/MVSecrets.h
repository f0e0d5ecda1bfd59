// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <stdexcept>
#include <string>

#include "platform/MVResult.h"

// Protected secrets (site and proxy passwords): sealed with a per-user key that lives in
// configFolder() + "secret.key" (mode 0600, made on first use), so only the same user on the
// same machine reads them back. The stored form is "mvsecret1:" followed by Base64 text.
namespace mv
{

// The key file cannot be made or read (an unwritable settings folder, a damaged key file), so
// a secret cannot be protected. Storing it in the clear instead would be a silent downgrade.
class ESecretError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Empty stays empty; throws ESecretError when the key file cannot be made or read.
std::string protectSecret(const std::string &plain);
// The plain text of a stored secret. A value without the tag is a plain value written by an
// older copy and is returned as it is; a tagged value that does not open fails.
Result<std::string> unprotectSecret(const std::string &stored);
bool isProtectedSecret(const std::string &stored);

} // namespace mv
