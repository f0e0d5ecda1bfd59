// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <string>

#include "platform/MVLock.h"
#include "platform/MVResult.h"

class TMVTask;

// Where a run keeps what is its own: a run folder below the Temp folder for the files that wait
// to be packed (one per task, so that runs of different tasks never share a file), and the lock
// file that says the task is running. Locks live in the data folder, so every program of one
// home sees the same ones whatever the Temp folder is.
namespace mv
{

// The run's identity: the task file's name made safe, and a hash of its whole path.
std::string taskRunId(const std::string &taskFile);
std::string runFolder(const TMVTask &task); // Temp folder + "Run-" + id + "/"
std::string locksFolder();                  // data folder + "Locks/"
std::string taskLockFile(const std::string &taskFile);
std::string schedulerLockFile();

// Makes the task's run folder (private to this user) and takes the task's lock.
Result<std::unique_ptr<FileLock>> lockTaskRun(const std::string &taskFile);
Status makeRunFolder(const TMVTask &task);
// The lock of a run's archive: two tasks that pack into one archive never do so at once.
Result<std::unique_ptr<FileLock>> lockArchiveRun(const std::string &archive);
// One scheduler per home, the desktop program's or movrel-cli's: the lock it holds while it
// starts tasks. The failure names the process that holds it.
Result<std::unique_ptr<FileLock>> lockScheduler();
std::string schedulerHeldText(const std::string &lockError); // the message for the second one

// Whether a process holds the task's lock now.
bool taskRunning(const std::string &taskFile);

// Deletes the run folders of the Temp folder whose task no process runs, and what is left of run
// folders whose removal was cut short; the rest of the Temp folder is left alone. Returns how
// many were deleted.
int removeIdleRunFolders();

// Removes the run folder of a run that has served (its files are in the archive, which is on
// the disk): its name goes at once, its files in the background, together with what is left of
// such removals before. False when the folder could not be removed.
bool removeServedRunFolder(const TMVTask &task);

} // namespace mv
