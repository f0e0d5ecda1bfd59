// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// How the core talks to the person: message boxes, the status line and progress bar, the
// beep, opening a document, the clipboard. The desktop program implements it with widgets;
// the command line and the tests use ConsoleUserInterface.
enum class TMsgDlgType { mtInformation, mtWarning, mtError, mtConfirmation };
enum class TMsgDlgButtons { OK, YesNo, YesNoCancel, YesNoCancelAll };
enum class TModalResult { mrOK, mrYes, mrNo, mrCancel, mrAll };

class TMVUserInterface
{
public:
    virtual ~TMVUserInterface() = default;
    // Main thread only. Returns the button the person chose.
    virtual TModalResult MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    virtual void ShowStatus(const std::string &text) = 0;             // the status line
    virtual void ShowProgress(long long position, long long max) = 0; // max 0 hides the bar
    virtual void Beep() = 0;
    virtual bool OpenDocument(const std::string &pathOrUrl) = 0;
    virtual void SetClipboardText(const std::string &text) = 0;
    virtual void SetBusyCursor(bool busy) { (void)busy; }
};

// The user interface of the program (never null: a console one until another is set).
TMVUserInterface &UI();
void SetUI(TMVUserInterface *ui); // not owned; nullptr restores the console one

// Prints messages to an output stream (standard error by default) and answers questions from
// its settings: Yes (and OK) when assumeYes, otherwise the safe answer (No, or Cancel where
// there is no No). It also records what it was asked, for tests and the command line.
class ConsoleUserInterface : public TMVUserInterface
{
public:
    struct Message {
        std::string text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
    };

    explicit ConsoleUserInterface(std::ostream *out = nullptr, bool assumeYes = false);

    TModalResult MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowStatus(const std::string &text) override;
    void ShowProgress(long long position, long long max) override;
    void Beep() override;
    bool OpenDocument(const std::string &pathOrUrl) override;
    void SetClipboardText(const std::string &text) override;

    void setAssumeYes(bool yes) { m_assumeYes = yes; }
    void setQuiet(bool quiet) { m_quiet = quiet; } // record, print nothing
    std::vector<Message> messages;
    std::vector<std::string> statusLines;
    std::string clipboard;
    int beeps = 0;
    std::string lastStatus;
    std::vector<std::string> openedDocuments; // OpenDocument asks; the console opens nothing
    long long progressPosition = 0;
    long long progressMax = 0;

private:
    std::ostream *m_out;
    bool m_assumeYes;
    bool m_quiet = false;
};
