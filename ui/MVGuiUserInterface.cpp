// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVGuiUserInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "ui/MVStatus.h"

namespace mv
{

namespace
{

// Turns the core's requests to the person and the desktop into Qt calls. For a message box, iconOf
// and buttonsOf translate the request, MessageDlg runs the box modally, and resultOf translates
// the button back into a TModalResult. Status texts and progress go to the status panel while
// there is one, and are dropped otherwise. Busy cursors are counted in m_busy, so that nested
// requests have to be ended as often as they were begun.
QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(TMsgDlgButtons buttons)
{
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return QMessageBox::Ok;
    case TMsgDlgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMsgDlgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TMsgDlgButtons::YesNoCancelAll:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll;
    }
    return QMessageBox::Ok;
}

// Cancel has no case of its own: it is offered only in the two larger sets, so the default branch
// turns it into mrCancel. The button set is needed because the same branch must give mrNo for
// YesNo and mrOK for OK.
TModalResult resultOf(int button, TMsgDlgButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return TModalResult::mrOK;
    case QMessageBox::Yes:
        return TModalResult::mrYes;
    case QMessageBox::No:
        return TModalResult::mrNo;
    case QMessageBox::YesToAll:
        return TModalResult::mrAll;
    default:
        // Closing the box answers as its safest button does.
        return buttons == TMsgDlgButtons::OK      ? TModalResult::mrOK
               : buttons == TMsgDlgButtons::YesNo ? TModalResult::mrNo
                                                  : TModalResult::mrCancel;
    }
}

} // namespace

QString GuiUserInterface::captionOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    }
    return QString();
}

TModalResult GuiUserInterface::MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox box(iconOf(type), captionOf(type), QString::fromStdString(text), buttonsOf(buttons), m_window);
    box.setObjectName(QStringLiteral("MessageDlg"));
    // Only this set contains YesToAll; for the others button() would return null. The new caption
    // leaves the button's identity alone, so resultOf still sees YesToAll and answers mrAll.
    if (buttons == TMsgDlgButtons::YesNoCancelAll)
        box.button(QMessageBox::YesToAll)->setText(QStringLiteral("All"));
    // A question never waits behind a busy cursor.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow is pushed over the busy cursor here and popped
    // after the box, which brings the busy cursor back.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return resultOf(box.standardButton(box.clickedButton()), buttons);
}

void GuiUserInterface::ShowStatus(const std::string &text)
{
    if (m_status)
        m_status->SetStatusText(QString::fromStdString(text));
}

// Hands the panel its own present text again, so that the bar moves while the status line stays as
// it is.
void GuiUserInterface::ShowProgress(long long position, long long max)
{
    if (m_status)
        m_status->ShowProgress(m_status->StatusText(), position, max);
}

void GuiUserInterface::Beep()
{
    QApplication::beep();
}

bool GuiUserInterface::OpenDocument(const std::string &pathOrUrl)
{
    const QString target = QString::fromStdString(pathOrUrl);
    // The disk is asked first, so an existing file or folder opens as a local file; anything else
    // is read as an address, where a bare host name gets a scheme.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

void GuiUserInterface::SetClipboardText(const std::string &text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

// Each true pushes one wait cursor and each false pops one: after true, true, false m_busy is 1
// and the wait cursor still shows. A false at 0 does nothing, so it cannot pop a cursor that
// someone else pushed.
void GuiUserInterface::SetBusyCursor(bool busy)
{
    if (busy) {
        ++m_busy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busy > 0) {
        --m_busy;
        QApplication::restoreOverrideCursor();
    }
}

} // namespace mv
