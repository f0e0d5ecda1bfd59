// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVdlgEditProfileModel.h"

#include <QDir>

#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVScheduler.h"

// Keeps the list of .mvp files in the Profiles folder in step with the one profile being edited.
// Moving to another entry goes through Select, which first offers to save pending edits and then
// loads the new file. Dirty marks pending edits, and Filling keeps it from being set while code
// fills the controls. Rename and delete act on EditedProfile.FileName, so it must name the profile
// shown.
void TdlgEditProfileModel::listProfiles()
{
    Profiles.clear();
    const QDir dir(QString::fromStdString(App().ProfilesFolder));
    for (const QString &file : dir.entryList({QStringLiteral("*.mvp")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        Profiles.push_back(file.left(file.size() - 4).toStdString());
    Selected = -1;
}

void TdlgEditProfileModel::FormCreate()
{
    listProfiles();
    Filling = true;
}

void TdlgEditProfileModel::Select(int index)
{
    if (index == Selected)
        return;
    // The question must come before lvProfilesChange, which overwrites EditedProfile and the
    // rules. An index outside the list, such as 3 with three entries, ends as -1.
    lvProfilesChanging();
    Selected = index >= 0 && index < int(Profiles.size()) ? index : -1;
    lvProfilesChange();
}

void TdlgEditProfileModel::lvProfilesChanging()
{
    if (!Dirty)
        return;
    const std::string question = std::string(mv::texts::SaveProfileQuestion) + edProfileName + "?";
    if (UI().MessageDlg(question, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo) == TModalResult::mrYes) {
        WriteControls();
        const mv::Status saved = EditedProfile.Save();
        if (!saved)
            UI().MessageDlg(saved.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
    }
    Dirty = false;
}

void TdlgEditProfileModel::lvProfilesChange()
{
    if (Selected < 0 || Profiles[size_t(Selected)] == edProfileName)
        return;
    Dirty = false;
    // The earlier value is put back rather than false: before FormActivate, Filling has to stay
    // true.
    const bool filling = Filling;
    Filling = true;
    const std::string &caption = Profiles[size_t(Selected)];
    EditedProfile = TMVProfile();
    EditedProfile.FileName = App().ProfilesFolder + caption + ".mvp";
    EditedProfile.Load();
    edProfileName = caption;
    Rules.FillFrom(EditedProfile);
    Filling = filling;
}

void TdlgEditProfileModel::MarkDirty()
{
    if (Selected >= 0 && !Filling)
        Dirty = true;
}

void TdlgEditProfileModel::btnProfileNewClick()
{
    Profiles.push_back(mv::texts::NewProfileName);
    Select(int(Profiles.size()) - 1);
    // No file is written here, so the flag makes the next Select offer to save the entry.
    if (Selected >= 0)
        Dirty = true;
}

bool TdlgEditProfileModel::lvProfilesEdited(const std::string &text)
{
    // The name becomes a file of the Profiles folder and nothing else.
    if (!mv::isValidCategoryName(text)) {
        UI().MessageDlg(mv::texts::InvalidProfileName, TMsgDlgType::mtError, TMsgDlgButtons::OK);
        return false;
    }
    // Takes the pending rule edits along, so the rename saves them too and Dirty can be cleared.
    WriteControls();
    if (mv::fileExists(EditedProfile.FileName))
        mv::deleteFile(EditedProfile.FileName);
    EditedProfile.Name = text;
    EditedProfile.FileName = App().ProfilesFolder + text + ".mvp";
    const mv::Status saved = EditedProfile.Save();
    if (!saved)
        UI().MessageDlg(saved.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
    if (Selected >= 0)
        Profiles[size_t(Selected)] = text;
    edProfileName = text;
    Dirty = false;
    return true;
}

void TdlgEditProfileModel::btnProfileDeleteClick()
{
    Dirty = false;
    if (Selected >= 0 && mv::fileExists(EditedProfile.FileName))
        mv::deleteFile(EditedProfile.FileName);
    listProfiles();
    // With the name empty, lvProfilesChange does not take the next selected profile for the one
    // already shown.
    edProfileName.clear();
}

void TdlgEditProfileModel::WriteControls()
{
    EditedProfile.Name = edProfileName;
    Rules.WriteTo(EditedProfile);
}
