// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

class TMVTask;

// Failures to write a run's files (a full disk or quota, a file-size limit, a failing device):
// they stop the run instead of failing one URL after another, so that nothing is reported as
// done that is not on the disk. Any thread reports one; run control stops the run on its next
// tick and shows the first report.
namespace mv
{

// The error numbers that stop a run: the disk, the quota or the file-size limit is full
// (ENOSPC, EDQUOT, EFBIG), or the device failed (EIO).
bool isWriteFailure(int err);
// The message of a write failure: "Disk full: " + path for a full disk, quota or file-size
// limit; otherwise what could not be written, where, and why.
std::string writeFailureText(int err, const std::string &path, const std::string &what);

// Reports a write failure of the task's run (any thread); only the first one counts.
void reportWriteFailure(const TMVTask *task, const std::string &text);
// A failure was reported for the task's run and not yet taken.
bool writeFailurePending(const TMVTask *task);
// Takes the report of the task's run (empty when there is none).
std::string takeWriteFailure(const TMVTask *task);

// Space kept free next to a task's URL list and task file: a file of reserved blocks that is
// given back when a write failure stops the run, so that the list and the task file can still
// be saved on a full disk.
class TaskReserve
{
public:
    // Makes or grows the reserve for the task's files as they are now: twice the URL list and
    // the task file, and at least MinimumBytes. A disk too full to hold it keeps what it has.
    static void Keep(TMVTask *task);
    // Gives the space back (removes the reserve file).
    static void Release(const TMVTask *task);
    static std::string PathOf(const TMVTask *task);
    static constexpr long long MinimumBytes = 256 * 1024;
};

} // namespace mv
