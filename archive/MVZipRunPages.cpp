// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipRunPages.h"

#include "archive/MVZip.h"
#include "archive/MVZipComponent.h"
#include "archive/MVZipRun.h"
#include "core/MVRunFolders.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"

namespace mv
{

bool restoreRunFile(TMVTask *task, const std::string &file)
{
    if (task->IntranetMode || fileExists(file))
        return fileExists(file);
    const std::string folder = runFolder(*task);
    std::string name;
    if (!entryNameBelow(file, folder, name))
        return false;
    TZipNode *node = taskArchiveNode(task);
    if (!node || !node->Data)
        return false;
    // The run's own writer lets go of the archive, so that a reader sees every entry.
    endTaskZip();
    ZipPage().Zip.Flush();
    TMVZipComponent reader;
    reader.ZipFileName = node->Data->ArchiveFileName;
    reader.ProcessMessages = false;
    if (!reader.HasEntry(name))
        return false;
    reader.FilesToProcess = {name};
    reader.ExtractDirectory = folder;
    reader.UsePaths = true;
    reader.Overwrite = TZipOverwrite::xowAlways;
    return reader.Extract() == 0 && fileExists(file);
}

} // namespace mv
