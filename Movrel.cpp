// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The desktop program: one running copy per settings folder, its main window and the
// parameter it was started with.
#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "core/TMVApp.h"
#include "platform/MVFolders.h"
#include "ui/Browser.h"
#include "ui/MVAbout.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVMain.h"
#include "ui/MVSingleInstance.h"

namespace
{

// The pictures and pages the program cannot do without, looked up where this copy finds them.
int selfTest()
{
    TFormMovrel window;
    window.show();
    QApplication::processEvents();
    QStringList missing;
    const QString files[] = {mv::skinFile("mvanim.gif"),
                             mv::skinFile("go.bmp"),
                             mv::helpFile(QStringLiteral("index.htm")),
                             mv::iconFile(QStringLiteral("movrel-32.png")),
                             mv::iconFile(QStringLiteral("dropzone.png"))};
    for (const QString &f : files)
        if (!QFileInfo::exists(f))
            missing << f;
    window.close();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "movrel: missing %s\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("movrel self-test ok: assets in %s\n", mv::assetFolder().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit fails a write with EFBIG (the run stops as on a full disk).
    std::signal(SIGXFSZ, SIG_IGN);
    mv::PrepareWebView();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movrel"));
    QApplication::setApplicationVersion(QLatin1String(MovrelVersion));
    QApplication::setDesktopFileName(QStringLiteral("movrel"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(mv::programIcon());

    QStringList parameters;
    for (const QString &p : QApplication::arguments().mid(1)) {
        if (p == QStringLiteral("--version")) {
            std::printf("movrel %s\n", MovrelVersion);
            return 0;
        }
        if (p == QStringLiteral("--self-test")) {
            ResetApp();
            return selfTest();
        }
        parameters << mv::startParameter(p);
    }

    // A second start hands its parameters to the running copy and ends.
    if (mv::SingleInstance::HandOver(parameters))
        return 0;

    ResetApp();
    TFormMovrel window;
    if (QCoreApplication::closingDown())
        return 0;
    window.BecomeSingleInstance();
    window.show();
    if (!parameters.isEmpty())
        QTimer::singleShot(0, &window, [&window, p = parameters.front()] { window.HandleParameter(p); });
    return app.exec();
}
