// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVQuickTask.h"

#include <cctype>

#include "core/MVTexts.h"
#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

namespace
{

// "C:" or a network share ("\\server", already turned into "//server").
bool beginsWithDrive(const std::string &url)
{
    if (url.size() >= 2 && std::isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':')
        return true;
    return mv::startsWith(url, "//");
}

bool refuse()
{
    UI().MessageDlg(mv::texts::InvalidURL, TMsgDlgType::mtError, TMsgDlgButtons::OK);
    return false;
}

std::string categoryFolder(const TQuickTaskPlace &place)
{
    const std::string category = place.category.empty() ? App().LastCategory : place.category;
    return App().TasksFolder + (category.empty() ? std::string("General") : category) + mv::PathDelim;
}

} // namespace

bool ValidateURL(std::string &url)
{
    url = BackslashesToSlashes(url);
    if (GetProtocol(url).empty())
        url.insert(0, beginsWithDrive(url) ? "file://" : "http://");
    const std::string scheme = mv::lowerCase(GetProtocol(url));
    if (GetHost(url).empty() && scheme != "file://")
        return refuse();
    if (scheme != "http://")
        return refuse();
    // A directory named without its final "/" would be saved as a file and its links resolved
    // one level too high.
    if (ParseURL(url).Extension.empty() && !mv::endsWith(url, "/") && url.find('?') == std::string::npos)
        url += '/';
    url = ReplaceText(url, "&amp;", "&", true);
    return true;
}

bool ValidateModernURL(std::string &url)
{
    std::string candidate = BackslashesToSlashes(url);
    if (!mv::startsWithNoCase(candidate, "https://"))
        return ValidateURL(url);
    // The scheme set aside, the address is checked and completed as a plain one.
    std::string rest = "http://" + candidate.substr(8);
    if (!ValidateURL(rest))
        return false;
    url = "https://" + rest.substr(7);
    return true;
}

namespace
{
// Whether the named profile file has the "Modern Web" switch on.
bool profileIsModern(const std::string &profileName)
{
    TMVProfile profile;
    profile.FileName = mv::profileFilePath(profileName);
    profile.Load();
    return profile.ModernWeb;
}
} // namespace

std::unique_ptr<TMVTask> CreateQuickTask(
    const std::string &url, const std::string &profileName, bool map, bool intranet, const TQuickTaskPlace &place)
{
    std::string address = url;
    const bool custom = profileName.empty() || profileName == mv::CustomProfileName;
    const bool modern = place.modernWeb ? *place.modernWeb : (!custom && profileIsModern(profileName));
    if (!custom && !(modern ? ValidateModernURL(address) : ValidateURL(address)))
        return nullptr;

    TMVApp &app = App();
    auto task = std::make_unique<TMVTask>();
    if (place.name.empty()) {
        const std::string category = place.category.empty() ? app.LastCategory : place.category;
        task->FileName = TMVTask::NewTaskFileName(address, category);
    } else {
        task->FileName = UniqueFileName(categoryFolder(place) + place.name + ".mvt");
    }
    task->Name = FileBaseName(task->FileName);
    task->URL = address;
    task->IntranetMode = intranet;
    if (map)
        task->RunMode = RunMode::Map;

    if (custom) {
        mv::applyProfileFileDefaults(task->Profile);
        task->Profile.Name = mv::CustomProfileName;
    } else {
        task->Profile.FileName = mv::profileFilePath(profileName);
        mv::applyProfileFileDefaults(task->Profile);
        task->Profile.Load();
        if (task->Profile.Name.empty())
            task->Profile.Name = profileName;
    }
    if (place.modernWeb)
        task->Profile.ModernWeb = *place.modernWeb;
    // The task carries its own copy of the rules, in its own file.
    task->Profile.FileName = task->FileName;

    if (!place.targetArchive.empty() && !intranet) {
        task->Destination = place.targetArchive;
        task->Profile.UseStartPageTitle = false;
    } else if (intranet) {
        task->Destination = place.intranetRoot.empty() ? app.GetIntranetFolder() : place.intranetRoot;
    } else {
        task->Destination =
            UniqueFileName(mv::includeTrailingPathDelimiter(app.GetDownloadsFolder()) + task->Name + ".zip");
    }
    return task;
}

mv::Status ScheduleQuickTask(TMVTask &task)
{
    task.Schedule = "Now";
    task.Status = TaskStatus::Scheduled;
    return task.Save();
}

namespace mv
{

std::string profileFilePath(const std::string &profileName)
{
    return includeTrailingPathDelimiter(App().ProfilesFolder) + profileName + ".mvp";
}

void applyProfileFileDefaults(TMVProfile &profile)
{
    profile.PageLocation = 1;
    profile.ResourceLocation = 2;
    profile.Depth = -1;
    profile.AggressiveParser = 1;
    profile.UseStartPageTitle = true;
}

} // namespace mv
