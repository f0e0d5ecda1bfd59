// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliSignals.h"

#include <csignal>

#include <QSocketNotifier>

#include "cli/MVCliOptions.h"

#include <fcntl.h>
#include <unistd.h>

namespace mv::cli
{

namespace
{

// Counts stop signals and passes them to the event loop through one process-wide pipe. onSignal
// raises g_count and writes a byte; the notifier made in the constructor then runs readPipe, which
// calls onStop. The destructor puts the previous handlers back but keeps the pipe and the count
// for a later object.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_count = 0;
struct sigaction g_oldInt {
};
struct sigaction g_oldTerm {
};

void onSignal(int)
{
    // Only async-signal-safe calls here.
    g_count = g_count + 1;
    if (g_count >= 3)
        _exit(ExitStopped);
    const char byte = 1;
    if (g_pipe[1] >= 0)
        (void)!write(g_pipe[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    if (g_pipe[0] < 0 && pipe(g_pipe) == 0) {
        for (int fd : g_pipe) {
            // Both ends are non-blocking: a full pipe must not hang the handler's write, and
            // readPipe's loop has to end once the pipe is empty.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (g_pipe[0] >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::readPipe);
    }
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

bool StopSignals::received()
{
    return g_count > 0;
}

void StopSignals::readPipe()
{
    char buffer[16];
    // Signals that came close together are drained in one go and give a single onStop call.
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_onStop)
        m_onStop();
}

} // namespace mv::cli
