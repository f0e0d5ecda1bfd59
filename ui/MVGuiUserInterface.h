// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QPointer>

#include "platform/MVUserInterface.h"
#include "ui/MVStatus.h"

class QWidget;

namespace mv
{

// The desktop program's side of the core's conversation with the person: modal message boxes,
// the status panel's line and bar, the system beep, the default program and the clipboard.
class GuiUserInterface : public TMVUserInterface
{
public:
    GuiUserInterface() = default;
    // The window that message boxes belong to, and the status panel that shows status texts.
    void setWindow(QWidget *window) { m_window = window; }
    void setStatusPanel(TFormStatus *panel) { m_status = panel; }

    TModalResult MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowStatus(const std::string &text) override;
    void ShowProgress(long long position, long long max) override;
    void Beep() override;
    bool OpenDocument(const std::string &pathOrUrl) override;
    void SetClipboardText(const std::string &text) override;
    void SetBusyCursor(bool busy) override;

    // The caption of a message box of a kind ("Information", "Warning", "Error", "Confirm").
    static QString captionOf(TMsgDlgType type);

private:
    QPointer<QWidget> m_window;
    QPointer<TFormStatus> m_status;
    int m_busy = 0;
};

} // namespace mv
