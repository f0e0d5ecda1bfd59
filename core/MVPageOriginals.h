// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/MVResult.h"

namespace mv {

// The original bodies of pages the parser rewrote while the saved URL list does not know them
// as parsed yet: should the program be killed in between, the next run parses the original
// again instead of the rewritten page, and a page is never changed twice.
//
// They are kept in one log beside the URL list file, appended to as pages are parsed and
// emptied once a saved list knows every page it holds; a page is rewritten in place, so a copy
// costs no file created or removed per page (on ext4 without a journal each removed file makes
// every later creation in its block group slower). A kept body belongs to the page file it was
// taken from: a fetch writes a new file, so a body kept for an older file of the same page is
// not used.
//
// Log records: "MVO1 <page bytes> <body bytes> <file identity>\n" + page path + body + "\n".
// A record cut short by a kill is dropped when the log is read.
//
// Thread-safe: the parse threads keep and look up bodies, the main thread releases them.
class PageOriginals
{
public:
    PageOriginals() = default;
    ~PageOriginals();
    PageOriginals(const PageOriginals &) = delete;
    PageOriginals &operator=(const PageOriginals &) = delete;

    // Keeps `body` as the original of the page file `page`, in the log at `logPath`.
    Status Keep(const std::string &logPath, const std::string &page, std::string_view body);
    // The original kept for `page`, when the page file is still the one it was taken from.
    // `held`, when given, tells whether the log held anything for the page, of this file or not:
    // a rewrite of the page was begun and not known to have ended.
    std::optional<std::string> Find(const std::string &logPath, const std::string &page, bool *held = nullptr);
    // The pages' originals are no longer needed (a saved list knows them as parsed); the log is
    // emptied when it holds no other, and written anew when mostly dead.
    void Release(const std::string &logPath, const std::vector<std::string> &pages);
    // Closes the log (before it is renamed or removed).
    void Close();
    // Removes the log and everything kept.
    void Remove(const std::string &logPath);

    // What identifies a page file: device, inode and birth time, which a write in place keeps
    // and a fetch (a new file) does not. Empty when the file is missing.
    static std::string FileIdentity(const std::string &path);

private:
    struct Entry {
        int64_t offset = 0; // of the body in the log
        int64_t size = 0;
        std::string identity;
    };
    bool open(const std::string &logPath); // with the mutex held
    void closeLocked();
    void compact();

    std::mutex m_mutex;
    std::string m_path;
    int m_fd = -1;
    int64_t m_end = 0;  // where the next record goes
    int64_t m_live = 0; // bytes of the bodies still kept
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace mv
