// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVUserInterface.h"

#include <atomic>
#include <iostream>

namespace
{

// Holds the one user interface that the rest of the program reaches through UI(), and implements
// the console version used while none is set. The console version records each call in its public
// members and, unless quiet, prints messages, changed status lines and documents to open.
// Questions are answered from a setting, without waiting for input.
std::atomic<TMVUserInterface *> g_ui{nullptr};

ConsoleUserInterface &consoleUI()
{
    // Built on first use with the default arguments, so it writes to standard error and declines
    // questions.
    static ConsoleUserInterface ui;
    return ui;
}

const char *answerText(TModalResult r)
{
    switch (r) {
    case TModalResult::mrOK:
        return "OK";
    case TModalResult::mrYes:
        return "Yes";
    case TModalResult::mrNo:
        return "No";
    case TModalResult::mrCancel:
        return "Cancel";
    case TModalResult::mrAll:
        return "All";
    }
    return "";
}

const char *kindText(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtInformation:
        return "";
    case TMsgDlgType::mtWarning:
        return "warning: ";
    case TMsgDlgType::mtError:
        return "error: ";
    case TMsgDlgType::mtConfirmation:
        return "question: ";
    }
    return "";
}

} // namespace

TMVUserInterface &UI()
{
    // Loaded once, so the null test and the returned reference use the same pointer even if SetUI
    // runs in between.
    TMVUserInterface *ui = g_ui.load();
    return ui != nullptr ? *ui : consoleUI();
}

void SetUI(TMVUserInterface *ui)
{
    g_ui.store(ui);
}

ConsoleUserInterface::ConsoleUserInterface(std::ostream *out, bool assumeYes)
    : m_out(out != nullptr ? out : &std::cerr)
    , m_assumeYes(assumeYes)
{
}

TModalResult ConsoleUserInterface::MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Recorded before the quiet test, so a silent run still keeps its messages.
    messages.push_back({text, type, buttons});
    TModalResult answer = TModalResult::mrOK;
    switch (buttons) {
    case TMsgDlgButtons::OK:
        answer = TModalResult::mrOK;
        break;
    case TMsgDlgButtons::YesNo:
        answer = m_assumeYes ? TModalResult::mrYes : TModalResult::mrNo;
        break;
    case TMsgDlgButtons::YesNoCancel:
    // mrAll is never given, so even with m_assumeYes each question is answered singly.
    case TMsgDlgButtons::YesNoCancelAll:
        answer = m_assumeYes ? TModalResult::mrYes : TModalResult::mrCancel;
        break;
    }
    if (!m_quiet) {
        *m_out << "Movrel: " << kindText(type) << text;
        // A plain OK box asks nothing, so no answer is shown; a declined Yes/No question ends in "
        // [No]".
        if (buttons != TMsgDlgButtons::OK)
            *m_out << " [" << answerText(answer) << "]";
        *m_out << std::endl;
    }
    return answer;
}

void ConsoleUserInterface::ShowStatus(const std::string &text)
{
    statusLines.push_back(text);
    // A repeated text is printed once. An empty text prints nothing but resets lastStatus, so
    // "Saving", "", "Saving" prints two lines.
    if (!m_quiet && !text.empty() && text != lastStatus)
        *m_out << "Movrel: " << text << std::endl;
    lastStatus = text;
}

void ConsoleUserInterface::ShowProgress(long long position, long long max)
{
    progressPosition = position;
    progressMax = max;
}

void ConsoleUserInterface::Beep()
{
    ++beeps;
}

bool ConsoleUserInterface::OpenDocument(const std::string &pathOrUrl)
{
    // The console opens nothing; it tells the person what to open.
    openedDocuments.push_back(pathOrUrl);
    if (!m_quiet)
        *m_out << "Movrel: open " << pathOrUrl << std::endl;
    // False tells the caller that nothing was opened.
    return false;
}

void ConsoleUserInterface::SetClipboardText(const std::string &text)
{
    // Kept in the member only; the system clipboard is not touched.
    clipboard = text;
}
