// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/MVUserInterface.h"

struct TStatusValues;

namespace mv::cli
{

// The command line's user interface: information (the completion message) on standard output,
// warnings, errors and questions on standard error, questions answered Yes with --yes and No
// otherwise. It keeps one live progress line on standard error when that is a terminal, and
// takes it away before anything else is written.
class ConsoleUI : public TMVUserInterface
{
public:
    explicit ConsoleUI(bool assumeYes);
    ~ConsoleUI() override;

    TModalResult MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowStatus(const std::string &text) override;
    void ShowProgress(long long position, long long max) override;
    void Beep() override;
    bool OpenDocument(const std::string &pathOrUrl) override;
    void SetClipboardText(const std::string &text) override;

    // Messages of the command line itself ("movrel-cli: " + text on standard error).
    void error(const std::string &text);
    void note(const std::string &text);
    // Text for standard output, after the progress line is taken away.
    void print(const std::string &text);

    // Errors only (quiet), or also a line per file fetched (verbose).
    enum class Verbosity { Quiet, Normal, Verbose };
    void setVerbosity(Verbosity v) { m_verbosity = v; }
    Verbosity verbosity() const { return m_verbosity; }
    // The file that gets the lines of fetched files and the summary, appended; false (and
    // nothing opened) when it cannot be written.
    bool openLog(const std::string &path);
    // A fetched file's line: on standard error when verbose, and in the log.
    void fileLine(const std::string &text);
    // The closing summary: on standard error unless quiet, and in the log.
    void summary(const std::string &text);
    // A failed URL: shown even when quiet, and in the log.
    void failure(const std::string &text);

    bool liveProgress() const { return m_live; }
    void showProgressLine(const std::string &line); // only when liveProgress()
    void clearProgressLine();

    // Every information message shown so far (the completion message among them).
    std::vector<std::string> informationShown;

private:
    void writeErr(const std::string &text);
    void writeLog(const std::string &text);
    Verbosity m_verbosity = Verbosity::Normal;
    std::FILE *m_log = nullptr;
    bool m_assumeYes;
    bool m_live;
    bool m_lineShown = false;
    std::string m_lastLine;
};

// The progress line: pages, resources, errors, kilobytes (one decimal), rate (two decimals) and
// the elapsed time, as the status panel shows them. The rate is the bytes received over the
// elapsed time in seconds with its fraction (secondsElapsed), not over whole seconds.
std::string progressLine(const TStatusValues &v, double secondsElapsed, int64_t bytes);

// Reads a password from the terminal without echo; empty when standard input is no terminal.
std::string askPassword(const std::string &prompt);
bool stdinIsTerminal();

} // namespace mv::cli
