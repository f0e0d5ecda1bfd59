// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipRunPages.h"

#include "archive/MVZip.h"
#include "archive/MVZipComponent.h"
#include "archive/MVZipRun.h"
#include "core/MVRunFolders.h"
#include "core/TMVTask.h"

namespace mv
{

std::optional<std::string> readRunFile(TMVTask *task, const std::string &file)
{
    if (task->IntranetMode)
        return std::nullopt;
    const std::string folder = runFolder(*task);
    std::string name;
    if (!entryNameBelow(file, folder, name))
        return std::nullopt;
    TZipNode *node = taskArchiveNode(task);
    if (!node || !node->Data)
        return std::nullopt;
    // The run's own writer lets go of the archive, so that a reader sees every entry.
    endTaskZip();
    ZipPage().Zip.Flush();
    // One reader for the pages of a pass: its index is read again only when the archive changed.
    static TMVZipComponent reader;
    reader.ZipFileName = node->Data->ArchiveFileName;
    reader.ProcessMessages = false;
    std::string text;
    if (reader.ReadEntry(name, text) != zipcode::Success)
        return std::nullopt;
    return text;
}

} // namespace mv
