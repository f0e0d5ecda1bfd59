// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

#include "platform/MVResult.h"

// The freedesktop.org trash: a file goes to the user's home trash when that is on the file's
// volume, otherwise to the trash folder at the top of the file's own volume (".Trash/UID" or
// ".Trash-UID"), with its ".trashinfo" record so that file managers can put it back. A file
// that no trash can take stays where it is and the failure says why; it is never moved to a
// folder relative to the current one.
namespace mv
{

Status moveFileToTrash(const std::string &path);

} // namespace mv
