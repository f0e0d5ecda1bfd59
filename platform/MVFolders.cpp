// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVFolders.h"

#include <cstdlib>

#include <QDir>

#include "platform/MVFiles.h"

#include <pwd.h>
#include <unistd.h>

namespace mv
{

namespace
{

// An environment value, or empty when unset.
std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string userHome()
{
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return includeTrailingPathDelimiter(home.empty() ? std::string("/tmp") : home);
}

std::string movrelHome()
{
    std::string home = env("MOVREL_HOME");
    return home.empty() ? home : includeTrailingPathDelimiter(home);
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be
// ignored), otherwise the given folder below the user's home.
std::string xdgFolder(const char *variable, const char *fallbackBelowHome)
{
    std::string folder = env(variable);
    if (folder.empty() || folder.front() != '/')
        folder = userHome() + fallbackBelowHome;
    return includeTrailingPathDelimiter(folder);
}

std::string executableFolder()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return extractFilePath(std::string(buffer, static_cast<size_t>(n)));
}

} // namespace

std::string programDataFolder()
{
    std::string home = movrelHome();
    return home.empty() ? xdgFolder("XDG_DATA_HOME", ".local/share") + "movrel/" : home;
}

std::string configFolder()
{
    // The settings store asks on every link a page holds: each thread keeps the folder with
    // the variables it came from, and works it out again when one of them changed.
    struct Memo {
        bool known = false;
        std::string home, xdg, user; // the variables' values ("\0" when unset)
        std::string folder;
    };
    thread_local Memo memo;
    const auto value = [](const char *name) {
        const char *v = std::getenv(name);
        return v ? std::string_view(v) : std::string_view("\0", 1);
    };
    const std::string_view home = value("MOVREL_HOME");
    const bool byHome = !home.empty() && home[0] != '\0';
    const std::string_view xdg = byHome ? std::string_view() : value("XDG_CONFIG_HOME");
    const std::string_view user = byHome ? std::string_view() : value("HOME");
    if (memo.known && memo.home == home && memo.xdg == xdg && memo.user == user)
        return memo.folder;
    std::string folder = movrelHome();
    if (folder.empty())
        folder = xdgFolder("XDG_CONFIG_HOME", ".config") + "movrel/";
    memo = Memo{true, std::string(home), std::string(xdg), std::string(user), folder};
    return folder;
}

std::string intranetRootFolder()
{
    std::string home = movrelHome();
    return home.empty() ? userHome() : home;
}

std::string assetFolder()
{
    std::string assets = env("MOVREL_ASSETS");
    if (!assets.empty())
        return includeTrailingPathDelimiter(assets);
    std::string exe = executableFolder();
    if (!exe.empty()) {
        std::string installed = exe + "../share/movrel/";
        if (directoryExists(installed))
            return installed;
    }
    return includeTrailingPathDelimiter(MOVREL_SOURCE_ASSETS);
}

std::string systemTempFolder()
{
    return includeTrailingPathDelimiter(QDir::tempPath().toStdString());
}

} // namespace mv
