// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

class TMVTask;
struct TZipNode;

// The Zip steps of a task's run in Movrel mode, on the program's zip page.
namespace mv
{

// Opens (or selects) the task's archive at the start of a run and makes it the task's
// ZipNode. An archive that a killed run left without its central directory is rebuilt from its
// entries first. The files that earlier runs saved but did not get into the archive are queued
// again; those no longer in the Temp folder are fetched again. False when the archive cannot
// be used: the reason was shown and the task is stopped.
bool openTaskArchive(TMVTask *task);
// The task's archive node, opened again if the person closed it meanwhile; nullptr when it
// cannot be opened.
TZipNode *taskArchiveNode(TMVTask *task);
// Packs the first file of the task's ZipList into its archive and takes it off the list.
void zipNextQueued(TMVTask *task);
// Fast mode: every queued file goes to the run's packer, which adds them to the archive on a
// thread of its own; false when the archive cannot be opened.
bool packQueuedAside(TMVTask *task);
// No file handed to the packer waits to go into the archive.
bool taskZipIdle();
// A completed run: the archive takes the start page's title as its name when the profile asks.
void renameTaskArchive(TMVTask *task);
// The end of a run: the operation in progress is aborted (the packer stopped, the files it had
// not started left unpacked) and the archive closed whole.
void endTaskZip(const TMVTask *task = nullptr);
// Between files: the archive is checkpointed once no file came for a while.
void idleTaskZip();
// The zip page runs an archive operation or a listing.
bool zipPageBusy();

} // namespace mv
