// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVQuickTask.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/MVTexts.h"
#include "core/MVURL.h"
#include "core/MVUrlCheck.h"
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

bool ValidateURL(std::string &url, const mv::UrlCheckOptions &options)
{
    url = BackslashesToSlashes(url);
    if (GetProtocol(url).empty())
        url.insert(0, beginsWithDrive(url) ? "file://" : "http://");
    // The scheme, the host and the port, for both front ends alike.
    if (!mv::urlProblem(url, options).empty())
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
    url = BackslashesToSlashes(url);
    if (mv::startsWithNoCase(url, "https://"))
        url = "https://" + url.substr(8);
    mv::UrlCheckOptions options;
    options.allowHttps = true;
    return ValidateURL(url, options);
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

namespace
{

// "name(3)" -> "name": the base the unique-name rule counts from.
std::string uniqueBase(const std::string &name)
{
    if (name.size() < 3 || name.back() != ')')
        return name;
    const size_t open = name.rfind('(');
    if (open == std::string::npos || open == 0 || open + 2 >= name.size())
        return name;
    for (size_t i = open + 1; i + 1 < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return name;
    return name.substr(0, open);
}

} // namespace

// Claims the new task's file by creating it exclusively: two programs that chose the same
// free name at once get two names, never one file. A lost race moves the task (and the
// archive named after it) on to the next free name.
mv::Status ReserveQuickTaskFile(TMVTask &task)
{
    const std::string folder = mv::extractFilePath(task.FileName);
    if (!folder.empty() && !mv::forceDirectories(folder))
        return mv::Status::fail("Cannot create the folder " + folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(task.FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return {};
        }
        if (errno != EEXIST)
            return mv::Status::fail("Cannot create " + task.FileName + ": " + std::strerror(errno));
        const std::string oldName = task.Name;
        task.FileName = UniqueFileName(folder + uniqueBase(oldName) + ".mvt");
        task.Name = FileBaseName(task.FileName);
        task.Profile.FileName = task.FileName;
        const std::string downloads = mv::includeTrailingPathDelimiter(App().GetDownloadsFolder());
        if (!task.IntranetMode && mv::startsWith(task.Destination, downloads + oldName)
            && mv::endsWith(task.Destination, ".zip"))
            task.Destination = UniqueFileName(downloads + task.Name + ".zip");
    }
    return mv::Status::fail("Cannot find a free name for the task " + task.FileName);
}

mv::Status ScheduleQuickTask(TMVTask &task)
{
    if (!mv::fileExists(task.FileName)) {
        if (mv::Status reserved = ReserveQuickTaskFile(task); !reserved)
            return reserved;
    }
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
