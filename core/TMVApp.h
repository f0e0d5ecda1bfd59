// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/MVDateTime.h"

class TMVTask;

// Registry helpers: one value below the program's key ("Software\Halvermont\Movrel\" + key)
// under the current user's root. An empty key is the program's key itself; a key beginning with
// "\" or "Software\" is a full path below the current user's root (the system's proxy switch).
// Reads of another stored type than the default's throw mv::ERegistryError. Integers and
// booleans are stored as 32-bit numbers (booleans 0/1), floating point and date-time values as
// the text of their number; a 64-bit integer that does not fit 32 bits is stored as decimal text.
void WriteSetting(const std::string &key, const std::string &name, const std::string &value);
void WriteSetting(const std::string &key, const std::string &name, const char *value);
void WriteSetting(const std::string &key, const std::string &name, int64_t value);
void WriteSetting(const std::string &key, const std::string &name, int value);
void WriteSetting(const std::string &key, const std::string &name, bool value);
void WriteSetting(const std::string &key, const std::string &name, double value);
void WriteSetting(const std::string &key, const std::string &name, TDateTime value);
std::string ReadSetting(const std::string &key, const std::string &name, const std::string &fallback);
std::string ReadSetting(const std::string &key, const std::string &name, const char *fallback);
int64_t ReadSetting(const std::string &key, const std::string &name, int64_t fallback);
int ReadSetting(const std::string &key, const std::string &name, int fallback);
bool ReadSetting(const std::string &key, const std::string &name, bool fallback);
double ReadSetting(const std::string &key, const std::string &name, double fallback);
TDateTime ReadSetting(const std::string &key, const std::string &name, TDateTime fallback);
// The same below another root ("HKEY_CLASSES_ROOT"); the key is taken as a full path there.
std::string
ReadSettingAt(const std::string &root, const std::string &key, const std::string &name, const std::string &fallback);
bool ReadBinaryFlag(const std::string &key, const std::string &name, bool fallback);
bool DeleteSetting(const std::string &key, const std::string &name);

inline constexpr const char *ProgramKey = "Software\\Halvermont\\Movrel";
inline constexpr const char *SettingsKey = "Settings";

namespace mv
{
// The full store path ("HKEY_CURRENT_USER\Software\Halvermont\Movrel\Settings") of a key as the
// registry helpers take it.
std::string programKeyPath(const std::string &key);
} // namespace mv

// The one application-wide settings object: the user's preferences (persisted in the settings
// store), the program's folders, the theme colours, the task shown on the status and Explore
// pages, and the in-memory list of active tasks.
class TMVApp
{
public:
    struct ActiveEntry {
        std::string path;
        TMVTask *task = nullptr; // not owned
    };

    TMVApp(); // Create: reads the settings in their order
    ~TMVApp();

    TMVTask *ActiveTask = nullptr;
    std::vector<ActiveEntry> ActiveTasks;
    std::string TasksFolder;
    std::string ProfilesFolder;
    std::string LastCategory = "General";
    bool BeepOnCompletion = true;
    bool TaskScreenFirst = false;
    std::atomic<int> Connections{10};
    std::atomic<int> Priority{5};
    bool UseProxy = false;
    std::string ProxyAddress;
    std::string ProxyPort;
    std::string ProxyAuthorization; // "user:password" in the clear in memory, protected in the store
    std::string Skin = "Default";
    bool NoAds = false;
    int MaxURLHistory = 20;
    int MaxFileHistory = 10;
    int DwnSaveInterval = 10;
    std::string UserAgent;                                                    // the header text
    uint32_t ColorDark = 0, ColorMedium = 0, ColorAccent = 0, ColorLight = 0; // $00BBGGRR
    bool FastMode = false;                                                    // no artificial waits in the engine
    std::string CAFile; // "CA File": the private CA of HTTPS fetches; empty: the system's store
    // Values that could not be read at start-up (another stored type, a password that does not
    // open): each took its default; the program shows these messages to the person.
    std::vector<std::string> SettingsErrors;

    std::string GetDownloadsFolder();
    void SetDownloadsFolder(const std::string &path);
    std::string GetIntranetFolder();
    void SetIntranetFolder(const std::string &path);
    std::string GetTempFolder();
    void SetTempFolder(const std::string &path);
    void SetLastCategory(const std::string &name);
    uint8_t GetSaveMode();
    void SetSaveMode(uint8_t mode);
    void SetBeepOnCompletion(bool on);
    void SetConnections(int n);
    void SetPriority(int n);
    void SetUseProxy(bool on);
    void SetProxyAddress(const std::string &address);
    void SetProxyPort(const std::string &port);
    void SetProxyAuthorization(const std::string &userColonPassword);
    void SetSkin(const std::string &skin);
    void SetNoAds(bool on);
    void SetMaxURLHistory(int n);
    void SetMaxFileHistory(int n);
    void SetUserAgent(const std::string &choice);
    void SetFastMode(bool on);
    void SetCAFile(const std::string &path);
    std::string SkinFolder() const;

    // The header text for a stored user-agent choice.
    static std::string UserAgentText(const std::string &choice);
    // Colour depth in bits of the display (more than 8 when there is none).
    void ChooseColors(int colorDepthBits);

    int IndexOfActiveTask(const std::string &path) const; // ignoring case; -1 when absent
    void SaveActiveTasks() const;                         // "ActiveTasks.lst"
    // The paths listed in "ActiveTasks.lst", in file order (empty when there is no such file).
    // Lines that name no task file of the Tasks folder (".." steps, another folder, no ".mvt")
    // are not taken; each is told once.
    std::vector<std::string> LoadActiveTaskPaths() const;

private:
    void noteRefusedActiveLine(const std::string &line) const;
    mutable std::set<std::string> m_refusedActiveLines;
};

namespace mv
{
// True when `path` is a ".mvt" file below the Tasks folder whose every step below it is a name
// (no ".", "..", empty step or backslash).
bool isTaskFileBelow(const std::string &path, const std::string &tasksFolder);
} // namespace mv

// The settings object of the process.
TMVApp &App();
// Makes a fresh settings object (program start, and tests that changed MOVREL_HOME).
void ResetApp();

// The first start of this version: "Version" marker, FTypes.reg imported, Downloads folder
// made, task and URL list files of the Tasks folder moved into "General". Returns true when it
// ran (false when the marker already holds this version).
bool FirstRunSetup();

inline constexpr const char *MovrelVersion = "2.46";
// The first-run marker: the set-up runs once for each new value.
inline constexpr const char *FirstRunVersion = "2.47";
