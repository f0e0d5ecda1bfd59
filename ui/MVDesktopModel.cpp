// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVDesktopModel.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"

#ifndef MOVREL_MAKER_SITE
// Turns settings and folders into the names, paths and sizes that the windows show. The functions
// keep no state: each call reads the folders afresh, so a profile or skin added meanwhile appears
// at the next call.
#define MOVREL_MAKER_SITE "https://movrel.example/"
#endif

namespace mv
{

QString startParameter(const QString &parameter)
{
    const QUrl url(parameter);
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (parameter.contains(QStringLiteral("://")))
        return parameter;
    const bool file = parameter.endsWith(QStringLiteral(".mvt"), Qt::CaseInsensitive)
                      || parameter.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
    return file ? QFileInfo(parameter).absoluteFilePath() : parameter;
}

QStringList profileNames()
{
    QStringList names;
    const QDir dir(QString::fromStdString(App().ProfilesFolder));
    // Only the last extension is cut off: "my.site.mvp" gives "my.site".
    for (const QString &file : dir.entryList({QStringLiteral("*.mvp")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        names << QFileInfo(file).completeBaseName();
    return names;
}

QStringList autoMovrelButtonCaptions(const QStringList &profiles)
{
    QStringList captions = profiles;
    captions << QLatin1String(AutoMovrelWizardCaption) << QLatin1String(AutoMovrelCancelCaption);
    return captions;
}

int autoMovrelClientHeight(int profileCount, int buttonHeight, int headerHeight)
{
    // The 2 stands for the two captions that autoMovrelButtonCaptions() appends. Three profiles,
    // buttons of 25 and a header of 40 give 5 * 25 + 40 + 16 = 181.
    return (profileCount + 2) * buttonHeight + headerHeight + 16;
}

QString wrapAtSlashes(const QString &url)
{
    QString shown = url;
    // The result is for display only: with the invisible characters in it, it is no longer the
    // same address.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return shown;
}

QStringList installedSkins()
{
    QStringList names;
    const std::string folders[] = {mv::programDataFolder() + "Skins/",
                                   mv::includeTrailingPathDelimiter(mv::assetFolder()) + "Skins/"};
    for (const std::string &folder : folders)
        for (const QString &name : QDir(QString::fromStdString(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!names.contains(name))
                names << name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString skinFile(const char *file)
{
    const QString own = QString::fromStdString(App().SkinFolder()) + QLatin1String(file);
    if (QFileInfo::exists(own))
        return own;
    // The fallback is not checked, so the path returned may name a file that does not exist.
    return QString::fromStdString(mv::includeTrailingPathDelimiter(mv::assetFolder()))
           + QStringLiteral("Skins/Default/") + QLatin1String(file);
}

QString helpFile(const QString &page)
{
    return QString::fromStdString(mv::includeTrailingPathDelimiter(mv::assetFolder())) + QStringLiteral("help/") + page;
}

QString iconFile(const QString &name)
{
    return QString::fromStdString(mv::includeTrailingPathDelimiter(mv::assetFolder())) + QStringLiteral("icons/")
           + name;
}

std::string makerPage(const std::string &page)
{
    // The parts are joined as they are, so the site address needs its closing slash.
    return std::string(MOVREL_MAKER_SITE) + page;
}

DropBarLogic::Move DropBarLogic::mouseMove(int x, int y, int barLeft)
{
    Move m;
    if (x < barLeft) {
        m.raiseBevel = true;
        // A relative (80, 205) folds, as 205 is above 200; (80, 200) does not, nor does a negative
        // y. unfold stays true beside fold, so the caller must weigh the two.
        m.fold = y > UnfoldedHeight || x < 0 || x > Width;
    }
    return m;
}

} // namespace mv
