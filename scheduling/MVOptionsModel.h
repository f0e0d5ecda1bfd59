// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <string>
#include <vector>

// The options dialog without its widgets: the settings it shows, the proxy it finds on this
// machine and offers, and the order in which OK writes the settings.
class TdlgOptionsModel
{
public:
    bool Filling = false;
    bool cbZipLast = false, cbNoAds = false, cbZipPropertiesFirst = false, cbBeepOnCompletion = true;
    bool cbFastMode = false;
    std::string edTempFolder, edDownloadsFolder, edIntranetFolder;
    bool rbLastZipFolder = false, rbLastUnzipFolder = false; // otherwise "Folder" is selected
    std::string edZipFolder, edUnzipFolder;
    bool cbProxy = false;
    std::string edAddress, edPort, edProxyUsername, edProxyPassword;
    std::string cmbUserAgent = "Movrel";
    int edMaxURLHistory = 20, edMaxFileHistory = 10;
    std::string edCAFile;
    // Called before the proxy question: the dialog shows its "Connection" page.
    std::function<void()> ShowConnectionPage;

    static const std::vector<std::string> &UserAgents();

    // Where the proxy of this machine is read: the environment, then the desktop's setting.
    std::function<std::string(const char *)> Environment;
    std::function<std::string()> DesktopProxy;

    TdlgOptionsModel();
    void FormCreate(); // fills the values from the settings
    void edZipFolderChange();
    void edUnzipFolderChange();
    // "host:port" of the proxy this machine uses, or empty.
    std::string DetectProxy() const;
    // The proxy offer; returns true when the question was asked.
    bool FormActivate();
    void ApplyProxy(const std::string &proxy);
    void Write(); // OK
    // The typed history sizes ("20" when not a number, as the settings take them).
    static int historySize(const std::string &text, int fallback);

    // The desktop's proxy setting (GNOME's, read through gsettings when it is there).
    static std::string desktopProxySetting();
    // "host:port" of a proxy URL such as "http://user:secret@host:3128/".
    static std::string proxyHostPort(const std::string &value);
};

namespace mv::texts
{
inline constexpr const char *ClearURLHistory = "Clear all items in your recently typed URL's list?";
inline constexpr const char *ClearFileHistory = "Clear all items in your recently opened files list?";
std::string proxyOffer(const std::string &proxy);
} // namespace mv::texts
