// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include "core/TMVProfile.h"
#include "scheduling/MVRuleEditing.h"

// The profile editor without its widgets: the profiles of the Profiles folder, the one shown
// with its rule values, whether they hold unsaved changes, and the list's commands (new, rename,
// delete, the save question when moving to another profile).
class TdlgEditProfileModel
{
public:
    TMVProfile EditedProfile;
    bool Dirty = false;
    bool Filling = true; // until the dialog is first activated
    std::vector<std::string> Profiles;
    int Selected = -1;
    std::string edProfileName;
    mv::RuleValues Rules;

    void FormCreate();
    void FormActivate() { Filling = false; }
    // The person selects another entry: the save question, then the profile is shown.
    void Select(int index);
    void lvProfilesChanging();
    void lvProfilesChange();
    void MarkDirty(); // the "Dirty" handler of every rule control
    void btnProfileNewClick();
    // The in-place rename finished; false (after a message) when the text is no file name.
    bool lvProfilesEdited(const std::string &text);
    void btnProfileDeleteClick();
    void WriteControls();

private:
    void listProfiles();
};

namespace mv::texts
{
inline constexpr const char *SaveProfileQuestion = "Save changes to profile: ";
inline constexpr const char *NewProfileName = "New Profile";
inline constexpr const char *InvalidProfileName =
    "A profile name is a file name: it cannot hold any of \\ / : * ? \" < > |";
} // namespace mv::texts
