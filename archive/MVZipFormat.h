// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVDateTime.h"

// The Zip file format as the archive component reads it: the central directory, local headers,
// entry data (raw or unpacked, checked against its CRC), the walk over local headers that
// repairs an archive whose central directory is lost, and the raw writer that rewrites an
// archive without unpacking its entries. Every offset and length read from a file is checked
// against the file before it is used.
namespace mv::zip
{

inline constexpr uint32_t LocalSignature = 0x04034b50;
inline constexpr uint32_t CentralSignature = 0x02014b50;
inline constexpr uint32_t EndSignature = 0x06054b50;
inline constexpr uint32_t Zip64EndSignature = 0x06064b50;
inline constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t DescriptorSignature = 0x08074b50;
inline constexpr uint16_t Zip64ExtraId = 0x0001;
// Our own extra block in local headers: a copy of the entry's comment, which otherwise lives
// only in the central directory, so that repairing an archive keeps the page titles.
inline constexpr uint16_t CommentExtraId = 0x564d;
inline constexpr uint16_t FlagEncrypted = 0x0001;
inline constexpr uint16_t FlagDescriptor = 0x0008;
inline constexpr uint16_t FlagUtf8 = 0x0800;
inline constexpr size_t MaxCommentLength = 255;
// A 32-bit size or offset field at its limit: the value stands in a Zip64 block.
inline constexpr uint32_t Max32 = 0xFFFFFFFFu;

// One entry of an archive.
struct Entry {
    std::string name; // UTF-8, "/" between folders
    std::string comment;
    uint64_t size = 0;   // unpacked bytes
    uint64_t packed = 0; // stored bytes
    uint32_t crc = 0;
    uint32_t dosTime = 0;
    uint16_t method = 0;
    uint16_t flag = 0;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 20;
    uint16_t internalAttr = 0;
    uint32_t externalAttr = 0;
    uint64_t localOffset = 0; // position of the local header in the file
    std::string rawName;      // the name's bytes as stored
    std::string rawComment;   // the comment's bytes as stored
    std::string centralExtra; // without the Zip64 block
    bool superseded = false;  // a later entry of the same name replaced it
    bool broken = false;      // written cut short (aborted, or its file unreadable half-way)
    uint64_t end = 0;         // where its data ends, when this program wrote it; 0 unknown

    bool directory() const { return !name.empty() && name.back() == '/'; }
    bool symlink() const; // a Unix symbolic link
    int ratio() const;    // percent saved, 0 to 100
};

// What reading an archive can find wrong with it.
enum class Fault { None, Missing, Access, NotZip, Damaged, MultiDisk, NoMemory };

// An archive's central directory: its entries and its comment.
struct Directory {
    std::vector<Entry> entries; // archive order
    std::string comment;
    uint64_t centralOffset = 0; // where the central directory begins
};

// A file read by position.
class ReadFile
{
public:
    explicit ReadFile(const std::string &path);
    ~ReadFile();
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;

    bool ok() const { return m_fd >= 0; }
    int error() const { return m_errno; }
    uint64_t size() const { return m_size; }
    // Exactly n bytes at pos, or false.
    bool readAt(uint64_t pos, void *buf, size_t n) const;

private:
    int m_fd = -1;
    int m_errno = 0;
    uint64_t m_size = 0;
};

Fault readDirectory(const ReadFile &file, Directory &out);
// Where the central directory of an archive of ENTRIES entries begins, from its end record
// alone (Damaged when the record counts other entries).
Fault readDirectoryPlace(const ReadFile &file, uint64_t entries, uint64_t &centralOffset);
// Marks every entry that a later entry of the same name replaces.
void markSuperseded(std::vector<Entry> &entries);
// The fault of a file that is no archive at all, or an archive whose central directory is lost.
bool startsWithLocalHeader(const ReadFile &file);

// The fields of an entry's local header, and where its data begins.
struct LocalHeader {
    uint16_t versionNeeded = 0, flag = 0, method = 0;
    uint32_t dosTime = 0, crc = 0;
    uint64_t packed = 0, size = 0;
    std::string name, extra;
    uint64_t dataOffset = 0;
};
bool readLocalHeader(const ReadFile &file, uint64_t offset, LocalHeader &out);

// An extra field without the blocks of one id.
std::string withoutExtraBlock(const std::string &extra, uint16_t id);
// The data of the first block of an id, or empty.
std::string extraBlock(const std::string &extra, uint16_t id);
std::string commentExtra(const std::string &comment);

// Reads one entry's data, raw (as stored) or unpacked; the unpacked data is checked against the
// entry's size and CRC when its end is reached.
class EntryReader
{
public:
    enum class Problem { None, Damaged, Unsupported };

    EntryReader(const ReadFile &file, const Entry &entry, bool raw);
    ~EntryReader();
    EntryReader(const EntryReader &) = delete;
    EntryReader &operator=(const EntryReader &) = delete;

    bool open();
    // Up to n bytes; 0 at the end; -1 when the data is damaged (problem() tells).
    long read(char *buf, size_t n);
    bool intact() const { return m_done && m_problem == Problem::None; }
    Problem problem() const { return m_problem; }
    uint64_t processed() const { return m_out; }

private:
    long fail(Problem p);
    const ReadFile &m_file;
    const Entry &m_entry;
    bool m_raw;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflate;
    uint64_t m_pos = 0, m_left = 0, m_out = 0;
    uint32_t m_crc = 0;
    bool m_done = false;
    Problem m_problem = Problem::None;
    std::vector<char> m_in;
};

// DOS date and time: local time, two-second steps, years 1980 to 2107.
uint32_t dosTimeOf(std::time_t t);
std::time_t timeOfDos(uint32_t dos);
// An out-of-range date or time reads as 1 January 1980.
TDateTime dateTimeOfDos(uint32_t dos);

// The whole entries found by walking the local headers from the start of the file, for an
// archive whose central directory is missing or damaged. An entry is kept only when its data
// unpacks to its recorded size and CRC.
std::vector<Entry> scanLocalEntries(const ReadFile &file, const std::function<bool()> &aborted);

// Writes a new archive from entries copied raw out of other archives, without unpacking them.
class RawWriter
{
public:
    explicit RawWriter(const std::string &path);
    ~RawWriter();
    RawWriter(const RawWriter &) = delete;
    RawWriter &operator=(const RawWriter &) = delete;

    bool ok() const { return m_file != nullptr && m_errno == 0; }
    int error() const { return m_errno; }
    // Copies the entry's local header fields and data; false when its data cannot be read
    // (readFailed() is then true) or written.
    bool copy(const ReadFile &from, const Entry &entry, const std::function<bool()> &aborted);
    bool readFailed() const { return m_readFailed; }
    // Writes the central directory and closes the file.
    bool finish(const std::string &comment);
    const std::vector<Entry> &written() const { return m_written; }

private:
    bool put(const std::string &bytes);
    std::FILE *m_file = nullptr;
    int m_errno = 0;
    bool m_readFailed = false;
    uint64_t m_pos = 0;
    std::vector<Entry> m_written;
};

// The records this program writes: an entry's local header (with the sizes in it, or Zip64
// markers there and the sizes in the Zip64 block of `extra`), its record of the central
// directory (a Zip64 block added for what does not fit), and the end records of a directory of
// `count` entries and `cdSize` bytes at `cdStart` whose end records begin at `at` (Zip64 ones
// when the counts or offsets need them, then the classic one).
std::string localHeader(const Entry &e, const std::string &name, const std::string &extra, bool zip64);
std::string centralRecord(const Entry &e);
std::string endRecords(uint64_t count, uint64_t cdStart, uint64_t cdSize, uint64_t at, const std::string &comment);

// Ends an archive in place after its whole entries: the file is cut at `at` and the central
// directory of `entries` (with the archive comment) written there, then synced. Returns 0, or
// the error number of the write that failed (the file is then cut at `at` again).
int writeDirectoryAt(int fd, uint64_t at, const std::vector<Entry> &entries, const std::string &comment);

// Names as stored: UTF-8 when flagged or valid, else taken as Windows-1252; "\" becomes "/".
std::string decodeName(const std::string &raw, uint16_t flag);
// Comments as stored: UTF-8 when valid, else taken as Windows-1252.
std::string decodeText(const std::string &raw);
bool isAscii(const std::string &s);

} // namespace mv::zip
