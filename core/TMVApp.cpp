// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/TMVApp.h"

#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <QDir>
#include <QtGlobal>

#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVLock.h"
#include "platform/MVRegistry.h"
#include "platform/MVSecrets.h"
#include "platform/MVText.h"

namespace mv
{
namespace
{

constexpr const char *ActiveTasksFile = "ActiveTasks.lst";
constexpr const char *DefaultCategory = "General";
constexpr const char *MakerHomePage = "http://www.movrel.example/";

std::string defaultDownloadsFolder()
{
    return programDataFolder() + "Downloads/";
}

// The Temp folder of this user's data: runs keep their files in private folders below it, so
// no other user or home can put files into a run (a shared /tmp path could be made by anyone).
std::string defaultTempFolder()
{
    return programDataFolder() + "Temp/";
}

std::string defaultIntranetFolder()
{
    return intranetRootFolder() + "My Intranet/";
}

// A folder setting: read it, fall back to (and write back) the default, make the folder exist.
std::string folderSetting(const char *name, const std::string &fallback, bool writeBack)
{
    std::string folder = ReadSetting(SettingsKey, name, std::string());
    if (folder.empty()) {
        folder = fallback;
        if (writeBack)
            WriteSetting(SettingsKey, name, folder);
    }
    folder = includeTrailingPathDelimiter(folder);
    if (!directoryExists(folder))
        forceDirectories(folder);
    return folder;
}

// Reads one value at start-up; a value of another type keeps the default and is reported.
template <class T> T startupSetting(TMVApp &app, const char *name, T fallback)
{
    try {
        return ReadSetting(SettingsKey, name, fallback);
    } catch (const ERegistryError &e) {
        app.SettingsErrors.push_back(e.what());
        return fallback;
    }
}

// A skin name names one folder: anything that would lead elsewhere is the default skin.
bool isPlainFolderName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace
} // namespace mv

TMVApp::TMVApp()
{
    TasksFolder = mv::programDataFolder() + "Tasks/";
    ProfilesFolder = mv::programDataFolder() + "Profiles/";
    BeepOnCompletion = mv::startupSetting(*this, "Beep On Completion", BeepOnCompletion);
    TaskScreenFirst = mv::startupSetting(*this, "Zip Properties First", TaskScreenFirst);
    Connections = mv::startupSetting(*this, "Connections", Connections.load());
    Priority = mv::startupSetting(*this, "Priority", Priority.load());
    UseProxy = mv::startupSetting(*this, "Use Proxy", UseProxy);
    ProxyAddress = mv::startupSetting(*this, "Proxy Address", ProxyAddress);
    ProxyPort = mv::startupSetting(*this, "Proxy Port", ProxyPort);
    // Stored protected; a plain value written by an older copy is read as it is.
    const auto proxyAuth = mv::unprotectSecret(mv::startupSetting(*this, "Proxy Authorization", std::string()));
    if (proxyAuth.ok())
        ProxyAuthorization = proxyAuth.value();
    else
        SettingsErrors.push_back("The stored proxy password cannot be read: " + proxyAuth.error());
    Skin = mv::startupSetting(*this, "Skin", Skin);
    NoAds = mv::startupSetting(*this, "No Ads", NoAds);
    MaxURLHistory = mv::startupSetting(*this, "Max URL History", MaxURLHistory);
    MaxFileHistory = mv::startupSetting(*this, "Max File History", MaxFileHistory);
    DwnSaveInterval = 10;
    LastCategory = mv::startupSetting(*this, "Last Category", LastCategory);
    if (LastCategory.empty())
        LastCategory = mv::DefaultCategory;
    ActiveTasks.clear();
    UserAgent = UserAgentText(mv::startupSetting(*this, "User Agent", std::string()));
    FastMode = mv::startupSetting(*this, "Fast Mode", FastMode);
    CAFile = mv::startupSetting(*this, "CA File", CAFile);
    // Without a display the program counts as having more than 256 colours; the desktop
    // program chooses again once it knows the screen.
    ChooseColors(32);
}

TMVApp::~TMVApp() = default;

std::string TMVApp::GetDownloadsFolder()
{
    return mv::folderSetting("Downloads Folder", mv::defaultDownloadsFolder(), true);
}

void TMVApp::SetDownloadsFolder(const std::string &path)
{
    const std::string folder = path.empty() ? mv::defaultDownloadsFolder() : path;
    WriteSetting(SettingsKey, "Downloads Folder", mv::includeTrailingPathDelimiter(folder));
}

std::string TMVApp::GetIntranetFolder()
{
    return mv::folderSetting("Local Intranet Folder", mv::defaultIntranetFolder(), true);
}

void TMVApp::SetIntranetFolder(const std::string &path)
{
    const std::string folder = path.empty() ? mv::defaultIntranetFolder() : path;
    WriteSetting(SettingsKey, "Local Intranet Folder", mv::includeTrailingPathDelimiter(folder));
}

std::string TMVApp::GetTempFolder()
{
    // A run asks for it for every file it saves and packs: it is looked up again when the
    // store has changed (another process's change within a fifth of a second) and checked on
    // disk at most that often.
    struct Cache {
        std::mutex mutex;
        const mv::RegistryStore *store = nullptr;
        uint64_t generation = 0;
        std::chrono::steady_clock::time_point checked;
        std::string folder;
    };
    static Cache cache;
    mv::RegistryStore &store = mv::RegistryStore::instance();
    std::lock_guard lock(cache.mutex);
    const uint64_t generation = store.generation(std::chrono::milliseconds(200));
    const auto now = std::chrono::steady_clock::now();
    if (cache.store != &store || cache.generation != generation || cache.folder.empty()
        || now - cache.checked >= std::chrono::milliseconds(200)) {
        if (ReadSetting(SettingsKey, "Temp Folder", std::string()).empty()) {
            cache.folder = mv::defaultTempFolder();
            (void)mv::ensurePrivateFolder(cache.folder); // a run says so when its folder cannot be made
        } else {
            cache.folder = mv::folderSetting("Temp Folder", mv::defaultTempFolder(), false);
        }
        cache.store = &store;
        cache.generation = generation;
        cache.checked = now;
    }
    return cache.folder;
}

void TMVApp::SetTempFolder(const std::string &path)
{
    if (path.empty())
        return;
    // Downloads are unpacked and deleted below this folder, so it is always one of our own.
    std::string folder = mv::includeTrailingPathDelimiter(path);
    if (!mv::containsNoCase(folder, "movrel"))
        folder += "Movrel/";
    WriteSetting(SettingsKey, "Temp Folder", folder);
}

void TMVApp::SetLastCategory(const std::string &name)
{
    LastCategory = name.empty() ? mv::DefaultCategory : name;
    WriteSetting(SettingsKey, "Last Category", LastCategory);
}

uint8_t TMVApp::GetSaveMode()
{
    return uint8_t(std::clamp(ReadSetting(SettingsKey, "Save Mode", 0), 0, 255));
}

void TMVApp::SetSaveMode(uint8_t mode)
{
    WriteSetting(SettingsKey, "Save Mode", int(mode));
}

void TMVApp::SetBeepOnCompletion(bool on)
{
    BeepOnCompletion = on;
    WriteSetting(SettingsKey, "Beep On Completion", on);
}

void TMVApp::SetConnections(int n)
{
    Connections = n;
    WriteSetting(SettingsKey, "Connections", n);
}

void TMVApp::SetPriority(int n)
{
    Priority = n;
    WriteSetting(SettingsKey, "Priority", n);
    // The dispatcher balances by these counters: starting them afresh applies the new balance at once.
    if (ActiveTask) {
        ActiveTask->PagesDispatched = 0;
        ActiveTask->ResourcesDispatched = 0;
    }
}

void TMVApp::SetUseProxy(bool on)
{
    UseProxy = on;
    WriteSetting(SettingsKey, "Use Proxy", on);
}

void TMVApp::SetProxyAddress(const std::string &address)
{
    ProxyAddress = address;
    WriteSetting(SettingsKey, "Proxy Address", address);
}

void TMVApp::SetProxyPort(const std::string &port)
{
    ProxyPort = port;
    WriteSetting(SettingsKey, "Proxy Port", port);
}

void TMVApp::SetProxyAuthorization(const std::string &userColonPassword)
{
    ProxyAuthorization = userColonPassword;
    WriteSetting(SettingsKey, "Proxy Authorization", mv::protectSecret(userColonPassword));
}

void TMVApp::SetSkin(const std::string &skin)
{
    Skin = skin;
    WriteSetting(SettingsKey, "Skin", skin);
}

void TMVApp::SetNoAds(bool on)
{
    NoAds = on;
    WriteSetting(SettingsKey, "No Ads", on);
}

void TMVApp::SetMaxURLHistory(int n)
{
    MaxURLHistory = n;
    WriteSetting(SettingsKey, "Max URL History", n);
}

void TMVApp::SetMaxFileHistory(int n)
{
    MaxFileHistory = n;
    WriteSetting(SettingsKey, "Max File History", n);
}

void TMVApp::SetUserAgent(const std::string &choice)
{
    WriteSetting(SettingsKey, "User Agent", choice);
    UserAgent = UserAgentText(choice);
}

void TMVApp::SetCAFile(const std::string &path)
{
    CAFile = path;
    WriteSetting(SettingsKey, "CA File", path);
}

void TMVApp::SetFastMode(bool on)
{
    FastMode = on;
    WriteSetting(SettingsKey, "Fast Mode", on);
}

std::string TMVApp::SkinFolder() const
{
    const std::string skin = mv::isPlainFolderName(Skin) ? Skin : std::string("Default");
    // A skin of the user's own wins; otherwise the skins that come with the program.
    const std::string own = mv::programDataFolder() + "Skins/" + skin + "/";
    if (mv::directoryExists(own))
        return own;
    return mv::includeTrailingPathDelimiter(mv::assetFolder()) + "Skins/" + skin + "/";
}

std::string TMVApp::UserAgentText(const std::string &choice)
{
    if (choice.empty() || choice == "Movrel")
        return std::string("Movrel/") + MovrelVersion + " (" + mv::MakerHomePage + ")";
    if (choice == "Internet Explorer 4.01")
        return "Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)";
    if (choice == "Netscape Navigator 4.05")
        return "Mozilla/4.05 [en] (Win95; I)";
    if (choice == "Anonymous")
        return std::string();
    return choice;
}

void TMVApp::ChooseColors(int colorDepthBits)
{
    const bool rich = colorDepthBits > 8;
    ColorDark = rich ? 0x00663300 : 0x005f4000;
    ColorMedium = rich ? 0x00996633 : 0x00804000;
    ColorAccent = rich ? 0x009C6531 : 0x00A16000;
    ColorLight = rich ? 0x00BDCFCE : 0x00C0DCC0;
}

int TMVApp::IndexOfActiveTask(const std::string &path) const
{
    for (size_t i = 0; i < ActiveTasks.size(); ++i)
        if (mv::sameText(ActiveTasks[i].path, path))
            return int(i);
    return -1;
}

void TMVApp::SaveActiveTasks() const
{
    std::string text;
    for (const auto &entry : ActiveTasks)
        text += entry.path + "\r\n";
    mv::forceDirectories(TasksFolder);
    const mv::Status saved = mv::writeFileAtomic(TasksFolder + mv::ActiveTasksFile, text);
    if (!saved)
        qWarning("%s", saved.error().c_str());
}

namespace mv
{

bool isTaskFileBelow(const std::string &path, const std::string &tasksFolder)
{
    const std::string folder = includeTrailingPathDelimiter(tasksFolder);
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 || !sameText(std::string_view(path).substr(path.size() - 4), ".mvt"))
        return false;
    // Every step below the Tasks folder is a real name (no "." or "..", no empty step).
    size_t from = folder.size();
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        if (!isSafeStoredName(path.substr(from, end - from)))
            return false;
        from = end + 1;
    }
    return true;
}

} // namespace mv

// A line of "ActiveTasks.lst" that names no task file of the Tasks folder is not taken, and
// told once.
void TMVApp::noteRefusedActiveLine(const std::string &line) const
{
    if (!m_refusedActiveLines.insert(line).second)
        return;
    mv::warnRefusedName("\"" + TasksFolder + mv::ActiveTasksFile + "\" lists \"" + line
                        + "\", which is no task file of the Tasks folder; the line is not taken.");
}

std::vector<std::string> TMVApp::LoadActiveTaskPaths() const
{
    std::vector<std::string> paths;
    const auto text = mv::readWholeFile(TasksFolder + mv::ActiveTasksFile);
    if (!text)
        return paths;
    size_t from = 0;
    const std::string &all = text.value();
    while (from < all.size()) {
        size_t end = all.find('\n', from);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            line = mv::toUtf8Text(line);
            if (mv::isTaskFileBelow(line, TasksFolder))
                paths.push_back(std::move(line));
            else
                noteRefusedActiveLine(line);
        }
        from = end + 1;
    }
    return paths;
}

namespace
{
std::mutex g_appMutex;
std::unique_ptr<TMVApp> g_app;
std::atomic<TMVApp *> g_appPointer{nullptr};
} // namespace

TMVApp &App()
{
    if (TMVApp *app = g_appPointer.load(std::memory_order_acquire))
        return *app;
    std::lock_guard lock(g_appMutex);
    if (!g_app) {
        g_app = std::make_unique<TMVApp>();
        g_appPointer.store(g_app.get(), std::memory_order_release);
    }
    return *g_app;
}

void ResetApp()
{
    std::lock_guard lock(g_appMutex);
    g_appPointer.store(nullptr, std::memory_order_release);
    g_app.reset();
}

namespace mv
{
namespace
{

// Task and URL list files lying directly in the Tasks folder belong to the default category.
// A file whose name is taken there already stays where it is: nothing is overwritten.
std::vector<std::pair<std::string, std::string>> moveLooseTaskFiles(const std::string &tasksFolder)
{
    std::vector<std::pair<std::string, std::string>> moved;
    const QDir dir(QString::fromStdString(tasksFolder));
    if (!dir.exists())
        return moved;
    const QStringList files =
        dir.entryList({QStringLiteral("*.mvt"), QStringLiteral("*.dwn")}, QDir::Files, QDir::Name);
    const std::string general = tasksFolder + DefaultCategory + "/";
    if (!files.isEmpty())
        forceDirectories(general);
    for (const QString &file : files) {
        const std::string name = file.toStdString();
        if (!renameFile(tasksFolder + name, general + name)) {
            qWarning(
                "%s was left in %s: %s holds a file of that name", name.c_str(), tasksFolder.c_str(), general.c_str());
            continue;
        }
        moved.emplace_back(tasksFolder + name, general + name);
    }
    return moved;
}

// Older copies listed their active tasks with the files' old places: point those lines at the
// files' new places, so that the scheduler finds them again.
void retargetActiveTasks(TMVApp &app, const std::vector<std::pair<std::string, std::string>> &moved)
{
    std::vector<std::string> paths = app.LoadActiveTaskPaths();
    bool changed = false;
    for (auto &path : paths)
        for (const auto &[from, to] : moved)
            if (sameText(path, from)) {
                path = to;
                changed = true;
            }
    if (!changed)
        return;
    std::string text;
    for (const auto &path : paths)
        text += path + "\r\n";
    const Status saved = writeFileAtomic(app.TasksFolder + ActiveTasksFile, text);
    if (!saved)
        qWarning("%s", saved.error().c_str());
    for (auto &entry : app.ActiveTasks)
        for (const auto &[from, to] : moved)
            if (sameText(entry.path, from))
                entry.path = to;
}

} // namespace
} // namespace mv

namespace mv
{
namespace
{
// The profiles shipped with the program (assets/Profiles) that the Profiles folder lacks; a
// profile the person has, changed or not, is never replaced.
void installShippedProfiles(const std::string &profilesFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path shipped = fs::path(includeTrailingPathDelimiter(assetFolder())) / "Profiles";
    if (!fs::is_directory(shipped, ec))
        return;
    fs::create_directories(profilesFolder, ec);
    for (const fs::directory_entry &entry : fs::directory_iterator(shipped, ec)) {
        if (entry.path().extension() != ".mvp")
            continue;
        const fs::path target = fs::path(profilesFolder) / entry.path().filename();
        if (!fs::exists(target, ec))
            fs::copy_file(entry.path(), target, ec);
    }
}
} // namespace
} // namespace mv

bool FirstRunSetup()
{
    std::string version;
    try {
        version = ReadSetting("", "Version", std::string());
    } catch (const mv::ERegistryError &) {
        version.clear(); // a marker of another type counts as an older version
    }
    if (version == FirstRunVersion)
        return false;

    TMVApp &app = App();
    // The default file-type groups; without them every item would count as a resource.
    const std::string regFile = mv::includeTrailingPathDelimiter(mv::assetFolder()) + "FTypes.reg";
    mv::Status imported = mv::Status::fail("");
    try {
        imported = mv::RegistryStore::instance().importRegFile(regFile);
    } catch (const mv::ERegistryError &e) {
        imported = mv::Status::fail(e.what());
    }
    if (!imported)
        qWarning("The file types could not be imported from %s: %s", regFile.c_str(), imported.error().c_str());

    (void)app.GetDownloadsFolder();
    mv::installShippedProfiles(app.ProfilesFolder);
    const auto moved = mv::moveLooseTaskFiles(app.TasksFolder);
    if (!moved.empty())
        mv::retargetActiveTasks(app, moved);

    // Without its file types the set-up is not complete: the next start tries again.
    if (imported)
        WriteSetting("", "Version", FirstRunVersion);
    return true;
}
