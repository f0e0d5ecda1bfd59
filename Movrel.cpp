// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The desktop program: one running copy per settings folder, its main window and the
// parameter it was started with.
#include <csignal>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "core/TMVApp.h"
#include "ui/MVMain.h"
#include "ui/MVSingleInstance.h"

int main(int argc, char **argv)
{
    // A file-size limit fails a write with EFBIG (the run stops as on a full disk).
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movrel"));
    QApplication::setQuitOnLastWindowClosed(true);
    // Files are named by their full paths: the running copy that takes them over has its own
    // current folder.
    QStringList parameters;
    for (const QString &p : QApplication::arguments().mid(1)) {
        const bool file = p.endsWith(QStringLiteral(".mvt"), Qt::CaseInsensitive)
                          || p.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
        parameters << (file && !p.contains(QStringLiteral("://")) ? QFileInfo(p).absoluteFilePath() : p);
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
