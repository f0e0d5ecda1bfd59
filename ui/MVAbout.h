// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

class QLabel;

// The about box: the logo, the program's name and version line, and the maker's home page.
class TdlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgAbout(QWidget *parent = nullptr);

    QLabel *imgLogo = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblHome = nullptr;
};

namespace mv
{
inline constexpr const char *AboutVersionLine = "Version 2.47 (Build 80) (22 October 1998)";
// The program's own icon at the usual sizes, for the windows and the tray.
QIcon programIcon();
} // namespace mv
