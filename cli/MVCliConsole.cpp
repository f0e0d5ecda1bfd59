// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliConsole.h"

#include <cstdio>
#include <iostream>

#include "core/MVStatus.h"

#include <termios.h>
#include <unistd.h>

namespace mv::cli
{

// Sends the command line's output to standard output, standard error and, once one is opened, a
// log file. Most text passes through print or writeErr, and both first call clearProgressLine, so
// a message never lands on top of a half-written status line. The flag m_lineShown ties this
// together: showProgressLine sets it, clearProgressLine resets it, and the progress line is drawn
// only when standard error is a terminal. Verbosity decides what the user sees, while the log gets
// its lines whatever the verbosity is.
ConsoleUI::ConsoleUI(bool assumeYes)
    : m_assumeYes(assumeYes)
    , m_live(isatty(STDERR_FILENO) == 1)
{
}

ConsoleUI::~ConsoleUI()
{
    // Takes the live line away at the end, so that whatever the terminal shows next starts on an
    // empty line.
    clearProgressLine();
    if (m_log)
        std::fclose(m_log);
}

bool ConsoleUI::openLog(const std::string &path)
{
    // The new file is opened before the old one is closed: when this fails, logging goes on into
    // the file already in use.
    std::FILE *log = std::fopen(path.c_str(), "a");
    if (!log)
        return false;
    if (m_log)
        std::fclose(m_log);
    m_log = log;
    return true;
}

void ConsoleUI::writeLog(const std::string &text)
{
    if (!m_log)
        return;
    std::fputs(text.c_str(), m_log);
    std::fputc('\n', m_log);
    // Flushed after each line, so the log is complete up to the last line even if the process ends
    // without closing it.
    std::fflush(m_log);
}

void ConsoleUI::fileLine(const std::string &text)
{
    writeLog(text);
    if (m_verbosity == Verbosity::Verbose)
        writeErr(text);
}

void ConsoleUI::summary(const std::string &text)
{
    writeLog(text);
    if (m_verbosity != Verbosity::Quiet)
        writeErr("movrel-cli: " + text);
}

void ConsoleUI::failure(const std::string &text)
{
    writeLog(text);
    writeErr("movrel-cli: " + text);
}

void ConsoleUI::writeErr(const std::string &text)
{
    clearProgressLine();
    std::cerr << text << std::endl;
}

TModalResult ConsoleUI::MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Nobody can answer here: --yes says Yes, otherwise the safe answer (No, or Cancel where
    // the question offers it).
    TModalResult answer = TModalResult::mrOK;
    if (buttons == TMsgDlgButtons::YesNo)
        answer = m_assumeYes ? TModalResult::mrYes : TModalResult::mrNo;
    else if (buttons != TMsgDlgButtons::OK)
        answer = m_assumeYes ? TModalResult::mrYes : TModalResult::mrCancel;
    const char *said = answer == TModalResult::mrYes ? " [Yes]" : answer == TModalResult::mrNo ? " [No]" : " [Cancel]";
    // A plain OK question has no choice to report. Its mrOK would otherwise fall through to "
    // [Cancel]" in the line above.
    const std::string asked = buttons == TMsgDlgButtons::OK ? std::string() : std::string(said);
    switch (type) {
    case TMsgDlgType::mtInformation:
        // Recorded before the verbosity check, so the list also holds messages that quiet mode
        // does not print.
        informationShown.push_back(text);
        if (m_verbosity != Verbosity::Quiet)
            print(text + asked);
        break;
    case TMsgDlgType::mtWarning:
        writeErr("movrel-cli: warning: " + text + asked);
        break;
    case TMsgDlgType::mtError:
        writeErr("movrel-cli: error: " + text + asked);
        break;
    case TMsgDlgType::mtConfirmation:
        writeErr("movrel-cli: " + text + asked);
        break;
    }
    return answer;
}

void ConsoleUI::ShowStatus(const std::string &) {}

void ConsoleUI::ShowProgress(long long, long long) {}

void ConsoleUI::Beep() {}

bool ConsoleUI::OpenDocument(const std::string &pathOrUrl)
{
    note("open " + pathOrUrl);
    return false;
}

void ConsoleUI::SetClipboardText(const std::string &) {}

void ConsoleUI::error(const std::string &text)
{
    writeErr("movrel-cli: " + text);
}

void ConsoleUI::note(const std::string &text)
{
    if (m_verbosity != Verbosity::Quiet)
        writeErr("movrel-cli: " + text);
}

void ConsoleUI::print(const std::string &text)
{
    clearProgressLine();
    std::cout << text << std::endl;
}

void ConsoleUI::showProgressLine(const std::string &line)
{
    // An unchanged line is skipped only while it is still on the screen. After clearProgressLine
    // the same text has to be drawn again, which is why m_lineShown is tested along with
    // m_lastLine.
    if (!m_live || (m_lineShown && line == m_lastLine))
        return;
    m_lastLine = line;
    // "\r" back to the start of the line, the text, and "erase to the end of the line".
    std::cerr << '\r' << line << "\x1b[K" << std::flush;
    m_lineShown = true;
}

void ConsoleUI::clearProgressLine()
{
    if (!m_lineShown)
        return;
    std::cerr << "\r\x1b[K" << std::flush;
    m_lineShown = false;
}

std::string progressLine(const TStatusValues &v, double secondsElapsed, int64_t bytes)
{
    // No elapsed time gives a rate of 0 instead of a division by zero. The decimals are cut, not
    // rounded: 300000 bytes in 1.5 seconds is 195.3125, so whole is 195 and hundredths 31, shown
    // as "195.31".
    const double rate = secondsElapsed > 0 ? double(bytes) / 1024.0 / secondsElapsed : 0.0;
    const auto whole = static_cast<long long>(rate);
    const int hundredths = int((rate - double(whole)) * 100.0);
    char line[256];
    std::snprintf(line,
                  sizeof line,
                  "Pages %lld/%lld  Resources %lld/%lld  Errors %lld  %lld.%d Kb  %lld.%02d Kb/sec  %d:%02d:%02d",
                  static_cast<long long>(v.pagesPosition),
                  static_cast<long long>(v.pagesMaximum),
                  static_cast<long long>(v.resourcesPosition),
                  static_cast<long long>(v.resourcesMaximum),
                  static_cast<long long>(v.errorsPosition),
                  static_cast<long long>(v.kilobytes),
                  v.kilobytesDecimal,
                  whole,
                  hundredths,
                  v.hours,
                  v.minutes,
                  v.seconds);
    return line;
}

bool stdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

std::string askPassword(const std::string &prompt)
{
    if (!stdinIsTerminal())
        return {};
    std::cerr << prompt << std::flush;
    termios old{};
    const bool haveTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops input typed but not yet read, so keys pressed before the prompt do
        // not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (haveTerm)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // With echo off the user's Enter does not move the cursor, so the line is ended here.
    std::cerr << std::endl;
    return password;
}

} // namespace mv::cli
