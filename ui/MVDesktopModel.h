// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What the drop bar, the auto-download dialog, the skin dialog and the help menu decide, kept
// apart from their widgets (QtCore only) so that it can be driven and checked on its own.
namespace mv
{

// A parameter of the program's start as the running copy takes it: a file (also one that a
// desktop passes as a "file:" address) by its full path, since the copy that takes it over has
// a current folder of its own; an address as it is.
QString startParameter(const QString &parameter);

// The names of the profile files of the Profiles folder ("*.mvp" without the extension), by name.
QStringList profileNames();

// The auto-download dialog's buttons from the top down: one per profile in list order, then
// "Use Movrel Wizard..." and "Cancel".
inline constexpr const char *AutoMovrelWizardCaption = "Use Movrel Wizard...";
inline constexpr const char *AutoMovrelCancelCaption = "Cancel";
QStringList autoMovrelButtonCaptions(const QStringList &profiles);
// The dialog's client height for its buttons below its header.
int autoMovrelClientHeight(int profileCount, int buttonHeight, int headerHeight);
// An address shown so that it may wrap after every "/" (a zero-width space follows each one).
QString wrapAtSlashes(const QString &url);

// The installed skins: the subfolders of the program's "Skins" folder and of the person's own,
// each name once, by name.
QStringList installedSkins();
// A picture of the current skin; a skin that lacks it borrows the one of the skin "Default",
// so that a half-made skin still gives every button a face.
QString skinFile(const char *file);

// The bundled help pages and the pictures of the program's own.
QString helpFile(const QString &page);
QString iconFile(const QString &name);
// The maker's pages: one address, set when the program is built.
std::string makerPage(const std::string &page);

// The folding and unfolding of the drop bar: how its height steps and what a pointer position
// means. Heights in pixels; positions either relative to the bar (a mouse move) or on the
// screen (a drag over it).
class DropBarLogic
{
public:
    static constexpr int Width = 170;
    static constexpr int Height = 210;
    static constexpr int FoldedHeight = 2;
    static constexpr int UnfoldedHeight = 200;

    // Top right of the desktop, 60 pixels in from its right edge.
    static QPoint placement(const QRect &desktop) { return {desktop.right() + 1 - Width - 60, desktop.top()}; }
    // One step of folding (4 pixels while above 2) and of unfolding (5 pixels until 200).
    static int foldStep(int height) { return height > FoldedHeight ? height - 4 : height; }
    static int unfoldStep(int height) { return height < UnfoldedHeight ? height + 5 : height; }
    static bool folded(int height) { return height <= FoldedHeight; }
    static bool unfolded(int height) { return height >= UnfoldedHeight; }

    struct Move {
        bool unfold = true;      // every move over the bar unfolds it
        bool raiseBevel = false; // the pointer's position is the bar's own, not the screen's
        bool fold = false;       // ... and it lies below or beside the bar
    };
    // A position X, Y fed to the bar whose left edge is at barLeft on the screen. A relative
    // position is always left of barLeft (the bar sits at the right of the desktop), a drag's
    // screen position over the bar never is: so a drag only unfolds the bar.
    static Move mouseMove(int x, int y, int barLeft);
};

} // namespace mv
