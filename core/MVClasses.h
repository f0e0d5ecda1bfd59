// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The records that every subsystem shares.
#include "core/MVURL.h"
#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVProfile.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
