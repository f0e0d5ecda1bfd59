// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVZipPrograms.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace mv
{

namespace
{

// Finds an outside program by trying candidate names in order of preference, and starts programs
// or mail with one file. A Browse choice becomes a list of names, the first one found on the PATH
// gives the full path, and an empty string carries "not found" back to the caller. That empty
// result is also what the starter refuses, so lookup and start can be chained. Nothing here waits
// for the started program.
QString firstOnPath(const QStringList &names)
{
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

} // namespace

// The order of each list is the order of preference, since the search stops at the first hit.
std::string installedProgram(BrowseProgram which)
{
    QStringList names;
    switch (which) {
    case BrowseProgram::InternetExplorer:
        // $BROWSER may list several programs; the first one found is taken.
        names = qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Appended last, so it counts only when no program in $BROWSER is found: "a:b" gives a, b,
        // x-www-browser, and an unset variable leaves this name alone.
        names << QStringLiteral("x-www-browser");
        break;
    case BrowseProgram::NetscapeNavigator:
        names = {QStringLiteral("netscape"),
                 QStringLiteral("seamonkey"),
                 QStringLiteral("firefox"),
                 QStringLiteral("firefox-esr")};
        break;
    case BrowseProgram::Notepad:
        names = {QStringLiteral("gnome-text-editor"),
                 QStringLiteral("gedit"),
                 QStringLiteral("mousepad"),
                 QStringLiteral("kwrite"),
                 QStringLiteral("kate"),
                 QStringLiteral("pluma"),
                 QStringLiteral("xed"),
                 QStringLiteral("featherpad"),
                 QStringLiteral("leafpad"),
                 QStringLiteral("geany"),
                 QStringLiteral("xedit")};
        break;
    }
    return firstOnPath(names).toStdString();
}

bool runProgram(const std::string &program, const std::string &file)
{
    if (program.empty())
        return false;
    // The file travels as one argument without a shell, so spaces in its name do not split it.
    // True means only that the program started.
    return QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(file)});
}

bool sendByMail(const std::string &file)
{
    const QString path = QString::fromStdString(file);
    // A subject is at most 255 characters long.
    const QString subject = QFileInfo(path).fileName().left(255);
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty())
        return QProcess::startDetached(
            xdgEmail,
            {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--attach"), path});
    // Mail programs that read "attach" take the file; the others get the subject and the path.
    auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // Each value is percent-encoded before the query is joined, so an "&" or "=" in a file name
    // cannot end its field early.
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setQuery(QStringLiteral("subject=") + encoded(subject) + QStringLiteral("&body=") + encoded(path)
                      + QStringLiteral("&attach=") + encoded(QUrl::fromLocalFile(path).toString()),
                  QUrl::StrictMode);
    return QDesktopServices::openUrl(mail);
}

} // namespace mv
