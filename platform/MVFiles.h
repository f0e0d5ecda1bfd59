// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <string_view>

#include "platform/MVResult.h"

// File and path helpers. Paths are UTF-8 byte strings with the platform separator.
namespace mv
{

inline constexpr char PathDelim = '/';

// Writes the whole file through a temporary file in the same folder and a rename, so that a
// crash never leaves half a file: readers see the old contents or the new, nothing between.
Status writeFileAtomic(const std::string &path, std::string_view data);
Result<std::string> readWholeFile(const std::string &path);
// A regular file's bytes (or a link's to one); `found` tells whether there is such a file, so
// that a missing file, a folder or a device needs no look of its own before the read.
Result<std::string> readRegularFile(const std::string &path, bool &found);

// A file written in pieces and put in place whole, as writeFileAtomic does: the old file stays
// until commit has the new one complete and synced. A writer destroyed without commit leaves
// the old file as it was. The failures carry the system's error number.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string &path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;
    bool write(std::string_view data); // false once a write failed (commit tells why)
    Status commit();

private:
    std::string m_path, m_temp;
    int m_fd = -1;
    int m_errno = 0;
};

bool fileExists(const std::string &path); // a regular file (or a link to one)
bool directoryExists(const std::string &path);
bool forceDirectories(const std::string &path); // creates the folder and its missing parents
bool deleteFile(const std::string &path);
bool renameFile(const std::string &from, const std::string &to); // fails when `to` exists
long long fileSize(const std::string &path);                     // -1 when missing
bool sameFile(const std::string &a, const std::string &b);       // two names of one regular file
// Whole writes and reads at a place in an open file, through short transfers and interrupts.
// A write that moves nothing fails with ENOSPC in errno; a read fails at the end of the file.
bool writeAllAt(int fd, std::string_view data, long long offset);
bool readAllAt(int fd, char *data, size_t size, long long offset);

std::string includeTrailingPathDelimiter(const std::string &path);
std::string excludeTrailingPathDelimiter(const std::string &path);
std::string extractFilePath(const std::string &path); // folder with its final separator
std::string extractFileName(const std::string &path);
std::string extractFileExt(const std::string &path); // from the last "." of the name on, or empty
std::string changeFileExt(const std::string &path, const std::string &ext);

// The text of a file as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 text with its mark
// (as some registry exports are) is converted, and text that is not valid UTF-8 is taken as
// Windows-1252, the code page older copies wrote their files in.
std::string decodeFileText(std::string_view bytes);

} // namespace mv
