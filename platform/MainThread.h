// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <functional>

// The one seam through which worker threads reach the model, which belongs to the main thread.
namespace mv {

// Runs fn on the main thread and waits for it; runs it at once when called there. Returns
// false, without running fn, once BeginShutdown() was called. An exception thrown by fn is
// rethrown on the caller.
bool Synchronize(const std::function<void()> &fn);
// Runs fn on the main thread later, without waiting (display-only updates).
void Queue(std::function<void()> fn);
// Main thread: processes events while busy() holds, at most `limit`; true when busy() ended.
bool WaitWhile(const std::function<bool()> &busy, std::chrono::milliseconds limit);
// From now on Synchronize refuses; calls already waiting are still run by the event loop.
void BeginShutdown();
// Undoes BeginShutdown (tests that build and tear down several engines in one process).
void EndShutdown();
bool IsMainThread();
// "Let the user interface process pending messages".
void ProcessMessages();

} // namespace mv
