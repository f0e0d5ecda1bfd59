// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// The file-zip wizard and the extract dialog without their widgets: what they show, what they
// check, and the settings values they read and store.

#include <set>
#include <string>
#include <vector>

class TMVZipComponent;
class TMVZipPage;

// The three ways files go into an archive, as the wizard's "Action:" choices.
enum class TFileZipAction : int { AddReplace = 0, Freshen = 1, UpdateAdd = 2 };

// One row of the wizard's file list: a file shows its name and its folder (ending in "/"),
// a folder an empty name and its own path + "/".
struct TFileZipRow {
    std::string Filename, Path;
};

class TFileZipWizardModel
{
public:
    // Reads "Action", "Use Paths", "Compression" and "Zip Folder"; the file name edit shows
    // the component's archive or, when it has none, the first folder of the file dialogs.
    void FormShow(const TMVZipComponent &zip, const std::string &currentDirectory);

    // Files dropped on the window: they fill the list and name the caption.
    void SetDroppedFiles(const std::vector<std::string> &files);
    std::string Caption() const;

    // The new-archive button: a chosen file that exists is deleted at once; only "Add &&
    // replace files" stays possible. False when the existing file could not be deleted.
    bool NewZipChosen(const std::string &path);
    // The open button: the archive is opened later, every action is possible.
    void OpenZipChosen(const std::string &path);

    void AddFiles(const std::vector<std::string> &paths);
    void RemoveRows(const std::vector<size_t> &rows);
    std::vector<TFileZipRow> Rows() const;
    const std::set<std::string> &Files() const { return m_files; }
    // "Recurse Folders" shows (checked) once the list holds a folder.
    bool HasFolder() const;

    // Next on the first page: the edit must hold a folder and a file name that is more than an
    // extension. A name without extension gets ".zip" in the edit either way.
    bool ValidateFilename();
    static constexpr const char *InvalidFilenameText =
        "A valid Zip filename is required.\nHint:  Movrel requires the full path and filename.";

    // Finish: the choices go to the component and into the settings values.
    void Finish(TMVZipComponent &zip) const;

    std::string Filename;
    TFileZipAction Action = TFileZipAction::AddReplace;
    bool ActionsEnabled = true; // freshen and update are offered
    bool OpenFlag = false;      // the archive was picked with the open button, or preset
    bool UsePaths = false;
    bool Recurse = false;
    int Compression = 0;
    std::string DialogFolder; // the first folder of the new, open and add dialogs

private:
    std::set<std::string> m_files; // sorted, each once
    size_t m_dropped = 0;
};

class TExtractDialogModel
{
public:
    // Reads "Extract Use Paths", "Extract Overwrite" and "Unzip Folder".
    void FormShow(bool rootSelected);
    bool CanUnzip() const { return !ExtractTo.empty(); }
    // "&Unzip": both options are stored, and the folder when "Last Unzip Folder" is set.
    void UnzipClick() const;

    std::string ExtractTo;
    bool AllFiles = true;
    bool UsePaths = false;
    bool Overwrite = false;
};

// The main window's step after the wizard's OK: the archive is opened (open flag) or made, the
// name goes to the recent ZIP files, and the listed files are added to it with the wizard's
// action. Returns the add's value (0 done, 1 warned, 2 failed).
int ApplyFileZipWizard(TMVZipPage &page, const TFileZipWizardModel &wizard);
