// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVOptionsModel.h"

#include <algorithm>
#include <cstdlib>

#include <QProcess>
#include <QStandardPaths>

#include "core/TMVApp.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

namespace
{

// The fallback serves twice, as the default handed to ReadSetting and as the answer when reading
// throws, so one unreadable value does not stop FormCreate from filling the dialog.
bool readBool(const char *name, bool fallback)
{
    try {
        return ReadSetting(SettingsKey, name, fallback);
    } catch (const std::exception &) {
        return fallback;
    }
}

std::string readText(const char *name, const char *fallback)
{
    try {
        return ReadSetting(SettingsKey, name, fallback);
    } catch (const std::exception &) {
        return fallback;
    }
}

// One value of the desktop's settings through gsettings, its quotes removed; empty when none.
std::string gsetting(const QString &schema, const QString &key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    // waitForFinished also returns false when the program could not start. After a timeout of two
    // seconds the process is killed and given up to half a second to end, since a QProcess should
    // not be destroyed while its process runs.
    if (!p.waitForFinished(2000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(500);
        return {};
    }
    QString text = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // gsettings prints strings in single quotes; a bare pair becomes empty, which
    // desktopProxySetting reads as no host. The length test keeps a lone quote from matching as
    // both ends.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2);
    // Some integers come with their type in front, so "uint32 8080" is cut to "8080".
    if (text.startsWith(QStringLiteral("uint32 ")) || text.startsWith(QStringLiteral("int32 ")))
        text = text.section(QLatin1Char(' '), 1);
    return text.toStdString();
}

} // namespace

namespace mv::texts
{
std::string proxyOffer(const std::string &proxy)
{
    return "Movrel has determined that Internet Explorer uses the following proxy server to access the Internet\n"
           + proxy
           + "\n\nMovrel will most likely also need to use this proxy server to access the Internet\n"
             "Do you want to set this proxy server for Movrel also?";
}
} // namespace mv::texts

const std::vector<std::string> &TdlgOptionsModel::UserAgents()
{
    static const std::vector<std::string> agents = {"Movrel",
                                                    "Internet Explorer 4.01",
                                                    "Netscape Navigator 4.05",
                                                    "Anonymous",
                                                    "Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)",
                                                    "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)",
                                                    "Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)",
                                                    "Mozilla/4.06 [en] (Win98; I ;Nav)",
                                                    "Mozilla/4.06 [en] (Win95; I ;Nav)",
                                                    "Mozilla/4.06 [en] (WinNT; I)"};
    return agents;
}

TdlgOptionsModel::TdlgOptionsModel()
    : Environment([](const char *name) {
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    })
    , DesktopProxy(&TdlgOptionsModel::desktopProxySetting)
{
}

void TdlgOptionsModel::FormCreate()
{
    TMVApp &app = App();
    // While this is set the folder change handlers do nothing. Without it, a change event raised
    // by filling edZipFolder or edUnzipFolder would clear the last-folder option read just before.
    Filling = true;
    cbZipLast = readBool("Zip Last", false);
    cbZipPropertiesFirst = readBool("Zip Properties First", false);
    cbBeepOnCompletion = app.BeepOnCompletion;
    cbNoAds = app.NoAds;
    cbFastMode = app.FastMode;
    edTempFolder = app.GetTempFolder();
    rbLastZipFolder = readBool("Last Zip Folder", false);
    rbLastUnzipFolder = readBool("Last Unzip Folder", false);
    edZipFolder = readText("Zip Folder", "");
    edUnzipFolder = readText("Unzip Folder", "");
    edDownloadsFolder = app.GetDownloadsFolder();
    edIntranetFolder = app.GetIntranetFolder();
    cbProxy = readBool("Use Proxy", false);
    edAddress = app.ProxyAddress;
    edPort = app.ProxyPort;
    edProxyUsername.clear();
    edProxyPassword.clear();
    if (!app.ProxyAuthorization.empty()) {
        // Split at the first colon, so "joe:a:b" gives the name joe and the password a:b. Without
        // a colon the whole text is the name.
        const size_t colon = app.ProxyAuthorization.find(':');
        edProxyUsername = app.ProxyAuthorization.substr(0, colon);
        edProxyPassword = colon == std::string::npos ? std::string() : app.ProxyAuthorization.substr(colon + 1);
    }
    cmbUserAgent = readText("User Agent", "Movrel");
    // Stored sizes outside 0 to 100 are pulled to the nearer end: 250 is shown as 100.
    edMaxURLHistory = std::clamp(app.MaxURLHistory, 0, 100);
    edMaxFileHistory = std::clamp(app.MaxFileHistory, 0, 100);
    edCAFile = app.CAFile;
    Filling = false;
}

// A folder entered by hand switches off the last-folder option. This matters in Write, which
// stores the folder only while that option is off.
void TdlgOptionsModel::edZipFolderChange()
{
    if (!Filling)
        rbLastZipFolder = false;
}

void TdlgOptionsModel::edUnzipFolderChange()
{
    if (!Filling)
        rbLastUnzipFolder = false;
}

// Reduces a proxy value to host and port by cutting scheme, path and credentials, in that order.
// The scheme must go first, because the cut for the path would otherwise stop at its slashes. For
// example, joe:pw@gate:3128/x becomes joe:pw@gate:3128 and then gate:3128; an empty value stays
// empty.
std::string TdlgOptionsModel::proxyHostPort(const std::string &value)
{
    std::string text = mv::trim(value);
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
        text = text.substr(scheme + 3);
    text = text.substr(0, text.find('/'));
    // Credentials in the value are never shown or taken over: the dialog has its own fields.
    const size_t at = text.rfind('@');
    if (at != std::string::npos)
        text = text.substr(at + 1);
    return text;
}

std::string TdlgOptionsModel::desktopProxySetting()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        return {};
    // Only a manual setting goes on to the host. A gsettings call that fails gives an empty text
    // and ends here too.
    if (gsetting(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")) != "manual")
        return {};
    const std::string host = gsetting(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"));
    if (host.empty())
        return {};
    const std::string port = gsetting(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
    // Port 0 counts as not set, and then the host goes out alone: gate with 0 gives gate, gate
    // with 3128 gives gate:3128.
    return port.empty() || port == "0" ? host : host + ":" + port;
}

std::string TdlgOptionsModel::DetectProxy() const
{
    // The environment goes before the desktop, and the lower-case name before the upper-case one.
    // A variable with nothing left after proxyHostPort does not end the search.
    for (const char *name : {"http_proxy", "HTTP_PROXY"}) {
        const std::string value = Environment ? Environment(name) : std::string();
        const std::string proxy = proxyHostPort(value);
        if (!proxy.empty())
            return proxy;
    }
    return DesktopProxy ? proxyHostPort(DesktopProxy()) : std::string();
}

bool TdlgOptionsModel::FormActivate()
{
    // Nothing is asked while a proxy is in use. Accepting the offer sets cbProxy through
    // ApplyProxy, so the next activation stays silent; a refusal leaves it off, and the question
    // can come again.
    if (cbProxy)
        return false;
    const std::string proxy = DetectProxy();
    if (proxy.empty())
        return false;
    if (ShowConnectionPage)
        ShowConnectionPage();
    if (UI().MessageDlg(mv::texts::proxyOffer(proxy), TMsgDlgType::mtInformation, TMsgDlgButtons::YesNo)
        == TModalResult::mrYes)
        ApplyProxy(proxy);
    // True means the offer was made, whatever the answer.
    return true;
}

// Changes only the dialog's fields; Write passes them on to the application. A host without a port
// empties edPort, so that an old port is not paired with the new host.
void TdlgOptionsModel::ApplyProxy(const std::string &proxy)
{
    const size_t colon = proxy.find(':');
    edAddress = proxy.substr(0, colon);
    edPort = colon == std::string::npos ? std::string() : proxy.substr(colon + 1);
    cbProxy = true;
}

int TdlgOptionsModel::historySize(const std::string &text, int fallback)
{
    return int(mv::strToInt64Def(mv::trim(text), fallback));
}

void TdlgOptionsModel::Write()
{
    TMVApp &app = App();
    WriteSetting(SettingsKey, "Zip Last", cbZipLast);
    WriteSetting(SettingsKey, "Zip Properties First", cbZipPropertiesFirst);
    WriteSetting(SettingsKey, "Last Zip Folder", rbLastZipFolder);
    WriteSetting(SettingsKey, "Last Unzip Folder", rbLastUnzipFolder);
    // With the last-folder option on, the stored folder is left as it is and not overwritten with
    // the field's text.
    if (!rbLastZipFolder)
        WriteSetting(SettingsKey, "Zip Folder", edZipFolder);
    if (!rbLastUnzipFolder)
        WriteSetting(SettingsKey, "Unzip Folder", edUnzipFolder);
    app.SetNoAds(cbNoAds);
    app.SetTempFolder(edTempFolder);
    app.SetDownloadsFolder(edDownloadsFolder);
    app.SetIntranetFolder(edIntranetFolder);
    app.SetBeepOnCompletion(cbBeepOnCompletion);
    app.SetUseProxy(cbProxy);
    std::string address = mv::trim(edAddress);
    // rfind with position 0 matches only at the very start, and 7 is the length of the prefix.
    if (address.rfind("http://", 0) == 0)
        address = address.substr(7);
    app.SetProxyAddress(address);
    app.SetProxyPort(mv::trim(edPort));
    // Name and password are stored only as a pair, joined with the colon that FormCreate splits
    // at. If either field is empty, an empty authorization is set.
    app.SetProxyAuthorization(!edProxyUsername.empty() && !edProxyPassword.empty()
                                  ? edProxyUsername + ":" + edProxyPassword
                                  : std::string());
    app.SetUserAgent(cmbUserAgent);
    app.SetMaxURLHistory(edMaxURLHistory);
    app.SetMaxFileHistory(edMaxFileHistory);
    app.SetFastMode(cbFastMode);
    app.SetCAFile(mv::trim(edCAFile));
}
