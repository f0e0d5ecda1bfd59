// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVFileZipWizard.h"

#include <algorithm>
#include <cstdio>

#include "archive/MVRecentZips.h"
#include "archive/MVZip.h"
#include "archive/MVZipComponent.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace
{

// Carries the choices of the file-zip wizard and the extract dialog between the settings, the zip
// component and the zip page. FormShow loads the stored values, the user's steps change the name,
// the action and the set of files, and Finish copies the options to the component and the
// settings. ApplyFileZipWizard passes just the files and the add mode to the page, so the options
// count only if Finish ran before it. The set keeps folders without their trailing slash; Rows and
// RemoveRows convert between that form and the shown one.
std::string withSlash(const std::string &folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The path without a trailing "/" (but "/" itself stays).
std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

void TFileZipWizardModel::FormShow(const TMVZipComponent &zip, const std::string &currentDirectory)
{
    const int action = ReadSetting(SettingsKey, "Action", 0);
    // A stored number outside the enum is clamped before the cast: 7 becomes 2 (UpdateAdd), -1
    // becomes 0 (AddReplace).
    Action = TFileZipAction(std::clamp(action, 0, 2));
    UsePaths = ReadSetting(SettingsKey, "Use Paths", false);
    Compression = std::clamp(ReadSetting(SettingsKey, "Compression", 0), 0, 9);
    const std::string zipFolder = ReadSetting(SettingsKey, "Zip Folder", std::string());
    DialogFolder = zipFolder.empty() ? withSlash(currentDirectory) : withSlash(zipFolder);
    Filename = zip.ZipFileName.empty() ? DialogFolder : zip.ZipFileName;
}

void TFileZipWizardModel::SetDroppedFiles(const std::vector<std::string> &files)
{
    // Counts the paths as dropped, so the caption can name more files than the list shows: a path
    // dropped twice gives one row.
    m_dropped = files.size();
    AddFiles(files);
}

std::string TFileZipWizardModel::Caption() const
{
    if (m_dropped == 0)
        return "File Zip Wizard";
    return "File Zip Wizard - " + std::to_string(m_dropped) + (m_dropped == 1 ? " file dropped." : " files dropped.");
}

bool TFileZipWizardModel::NewZipChosen(const std::string &path)
{
    // Deleting comes first, so a failure leaves the name, flags and action as they were.
    if (mv::fileExists(path) && std::remove(path.c_str()) != 0)
        return false;
    Filename = path;
    OpenFlag = false;
    Action = TFileZipAction::AddReplace;
    ActionsEnabled = false;
    return true;
}

void TFileZipWizardModel::OpenZipChosen(const std::string &path)
{
    Filename = path;
    OpenFlag = true;
    ActionsEnabled = true;
}

void TFileZipWizardModel::AddFiles(const std::vector<std::string> &paths)
{
    // Folders lose their trailing slash here, so "/a/b/" and "/a/b" become one item of the set.
    for (const std::string &p : paths)
        if (!p.empty())
            m_files.insert(mv::directoryExists(p) ? withoutSlash(p) : p);
    if (HasFolder())
        Recurse = true;
}

void TFileZipWizardModel::RemoveRows(const std::vector<size_t> &rows)
{
    // The row numbers refer to the list as shown, so it is copied before the first erase;
    // otherwise each removal would shift the rows after it.
    const std::vector<TFileZipRow> shown = Rows();
    for (size_t r : rows) {
        if (r >= shown.size())
            continue;
        const TFileZipRow &row = shown[r];
        // Rebuilds the key in the set: {"x.txt", "/a/"} gives "/a/x.txt", and the folder row {"",
        // "/a/b/"} gives "/a/b".
        m_files.erase(row.Filename.empty() ? withoutSlash(row.Path) : row.Path + row.Filename);
    }
}

std::vector<TFileZipRow> TFileZipWizardModel::Rows() const
{
    std::vector<TFileZipRow> rows;
    for (const std::string &f : m_files) {
        if (mv::directoryExists(f)) {
            rows.push_back({std::string(), withSlash(f)});
        } else {
            const size_t slash = f.rfind('/');
            rows.push_back(slash == std::string::npos ? TFileZipRow{f, std::string()}
                                                      : TFileZipRow{f.substr(slash + 1), f.substr(0, slash + 1)});
        }
    }
    return rows;
}

bool TFileZipWizardModel::HasFolder() const
{
    return std::any_of(m_files.begin(), m_files.end(), [](const std::string &f) { return mv::directoryExists(f); });
}

bool TFileZipWizardModel::ValidateFilename()
{
    const size_t slash = Filename.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : Filename.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? Filename : Filename.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A name that is only an extension (".zip") names no file.
    const bool valid = !folder.empty() && !name.empty() && dot != 0;
    // "/a/pics" becomes "/a/pics.zip" and is valid; "pics" becomes "pics.zip" but is refused for
    // want of a folder. "/a/" has no name and stays as it is.
    if (!name.empty() && dot == std::string::npos)
        Filename += ".zip";
    return valid;
}

void TFileZipWizardModel::Finish(TMVZipComponent &zip) const
{
    zip.Compression = Compression;
    WriteSetting(SettingsKey, "Compression", Compression);
    zip.UsePaths = UsePaths;
    WriteSetting(SettingsKey, "Use Paths", UsePaths);
    // A Recurse left on from a folder since removed from the list has no effect.
    zip.Recurse = HasFolder() && Recurse;
    WriteSetting(SettingsKey, "Action", int(Action));
}

void TExtractDialogModel::FormShow(bool rootSelected)
{
    UsePaths = ReadSetting(SettingsKey, "Extract Use Paths", false);
    Overwrite = ReadSetting(SettingsKey, "Extract Overwrite", false);
    ExtractTo = ReadSetting(SettingsKey, "Unzip Folder", std::string());
    AllFiles = rootSelected;
}

void TExtractDialogModel::UnzipClick() const
{
    WriteSetting(SettingsKey, "Extract Use Paths", UsePaths);
    WriteSetting(SettingsKey, "Extract Overwrite", Overwrite);
    if (ReadSetting(SettingsKey, "Last Unzip Folder", false))
        WriteSetting(SettingsKey, "Unzip Folder", ExtractTo);
}

int ApplyFileZipWizard(TMVZipPage &page, const TFileZipWizardModel &wizard)
{
    const TZipNode *root = wizard.OpenFlag ? page.OpenArchive(wizard.Filename) : page.NewArchiveNode(wizard.Filename);
    // OpenArchive notes the name itself when it opens an archive, NewArchiveNode does not.
    if (!wizard.OpenFlag)
        mv::recentZipFiles().Add(wizard.Filename);
    // 0 also stands for nothing added: the archive could not be opened or the list is empty.
    if (!root || !page.Selected || wizard.Files().empty())
        return 0;
    const std::vector<std::string> files(wizard.Files().begin(), wizard.Files().end());
    const TZipAddMode mode = wizard.Action == TFileZipAction::Freshen     ? TZipAddMode::Freshen
                             : wizard.Action == TFileZipAction::UpdateAdd ? TZipAddMode::Update
                                                                          : TZipAddMode::AddReplace;
    return page.AddFiles(files, mode);
}
