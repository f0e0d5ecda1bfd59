// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace mv::cli
{

// Turns SIGINT and SIGTERM into a call on the main thread's event loop. The handler only writes
// one byte into a pipe (a self-pipe); a socket notifier on the other end calls onStop, so no Qt
// code ever runs inside the handler. A third signal ends the process at once, for a stop that
// hangs.
class StopSignals : public QObject
{
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override; // restores the previous handlers

    // True once a signal has come (also before the event loop runs).
    static bool received();

private:
    void readPipe();
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace mv::cli
