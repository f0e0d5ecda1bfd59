// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// The walk over local headers that recovers the entries of an archive whose central directory
// is lost (a program killed while it added files), and the raw writer that rewrites archives.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "archive/MVZipBytes.h"
#include "archive/MVZipFormat.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace mv::zip
{

namespace
{

// Reading starts in scanLocalEntries, which steps through the file from its beginning and lets
// recoverAt parse one local header and find where its data ends. Lengths missing from a header are
// worked out by measureDeflated or measureStored; after an entry that fails, the walk searches for
// the next local signature. On the writing side, RawWriter copies entries one by one into a new
// file and finish adds the directory, so every copy must come before it. writeDirectoryAt puts the
// same kind of directory behind entries already in an open file. Both build it with centralRecord
// and endRecords.
constexpr size_t ScanChunk = 1 << 20;
constexpr size_t CopyChunk = 256 * 1024;

// The first position at or after `from` where the signature begins; the file's size if none.
uint64_t findSignature(const ReadFile &file, uint64_t from, uint32_t signature)
{
    std::string sig;
    put32(sig, signature);
    // The three extra bytes are the overlap between two reads. A full read of 1048579 bytes moves
    // on by 1048576, so a signature split over the edge is seen whole the next time.
    std::vector<char> buf(ScanChunk + 3);
    while (from < file.size() && file.size() - from >= 4) {
        const size_t n = size_t(std::min<uint64_t>(buf.size(), file.size() - from));
        if (!file.readAt(from, buf.data(), n))
            break;
        const void *hit = memmem(buf.data(), n, sig.data(), 4);
        if (hit)
            return from + uint64_t(static_cast<const char *>(hit) - buf.data());
        // At least four bytes were read, so this always moves forward, by one byte at the least.
        from += n - 3;
    }
    return file.size();
}

// Another record begins at pos, or the file ends there.
bool recordBoundary(const ReadFile &file, uint64_t pos)
{
    if (pos == file.size())
        return true;
    unsigned char sig[4];
    if (!file.readAt(pos, sig, sizeof sig))
        return false;
    const uint32_t s = get32(sig);
    return s == LocalSignature || s == CentralSignature || s == EndSignature || s == Zip64EndSignature;
}

// Inflates the stream that begins at pos to learn where it ends.
bool measureDeflated(const ReadFile &file, uint64_t pos, Entry &e, const std::function<bool()> &aborted)
{
    z_stream z{};
    // Negative window bits select raw deflate, since a Zip entry has no zlib header or trailer
    // around its stream.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<char> in(CopyChunk), out(CopyChunk);
    uint64_t at = pos, size = 0;
    uint32_t crc = 0;
    int rc = Z_OK;
    // Only the end of the stream counts as success. Running out of file, a read error or an abort
    // leaves rc at Z_OK, which is refused after the loop.
    while (rc == Z_OK && !aborted()) {
        if (z.avail_in == 0) {
            const size_t n = size_t(std::min<uint64_t>(in.size(), file.size() - at));
            if (n == 0 || !file.readAt(at, in.data(), n))
                break;
            at += n;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(n);
        }
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(out.data()), uInt(produced)));
        size += produced;
    }
    // Input that was read but not used lies behind the stream. With pos 100, 262144 bytes read and
    // 262000 of them left over, at is 262244 and the packed size is 144.
    const uint64_t packed = at - z.avail_in - pos;
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return false;
    e.crc = crc;
    e.size = size;
    e.packed = packed;
    return true;
}

// A data descriptor at pos (its signature is optional); its length goes to `length`.
bool readDescriptor(const ReadFile &file, uint64_t pos, bool zip64, Entry &d, uint64_t &length)
{
    unsigned char b[24];
    const size_t want = zip64 ? 24 : 16;
    // The inner min keeps the subtraction from wrapping when pos lies beyond the end of the file.
    const size_t have = size_t(std::min<uint64_t>(want, file.size() - std::min(pos, file.size())));
    // Four bytes less than the full form are enough, because the descriptor may come without its
    // signature at the very end of the file.
    if (have < want - 4 || !file.readAt(pos, b, have))
        return false;
    size_t at = 0;
    if (have >= 4 && get32(b) == DescriptorSignature)
        at = 4;
    // With 12 bytes left that begin with the signature, only 8 remain for the values, and the 12
    // needed are not there.
    if (have - at < (zip64 ? 20u : 12u))
        return false;
    d.crc = get32(b + at);
    // The packed size comes before the unpacked one. Zip64 makes each of them 8 bytes wide, which
    // puts the second at offset 12 instead of 8.
    d.packed = zip64 ? get64(b + at + 4) : get32(b + at + 4);
    d.size = zip64 ? get64(b + at + 12) : get32(b + at + 8);
    length = at + (zip64 ? 20 : 12);
    return true;
}

// A stored entry of unknown length: the data ends at the first descriptor signature whose
// values match the bytes before it.
bool measureStored(
    const ReadFile &file, uint64_t pos, bool zip64, Entry &e, uint64_t &length, const std::function<bool()> &aborted)
{
    uint32_t crc = 0;
    // The CRC covers the bytes from pos up to here. It is carried on from one candidate to the
    // next, so a signature that was only part of the data is counted in and nothing is read twice.
    uint64_t covered = pos;
    std::vector<char> buf(CopyChunk);
    for (uint64_t q = findSignature(file, pos, DescriptorSignature); q < file.size() && !aborted();
         q = findSignature(file, q + 1, DescriptorSignature)) {
        while (covered < q) {
            const size_t n = size_t(std::min<uint64_t>(buf.size(), q - covered));
            if (!file.readAt(covered, buf.data(), n))
                return false;
            crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(buf.data()), uInt(n)));
            covered += n;
        }
        Entry d;
        // All values must agree, as stored data may hold the signature by chance. For data at 1000
        // and a signature at 1500, the descriptor must give 500 for both sizes and the CRC of
        // those 500 bytes.
        if (readDescriptor(file, q, zip64, d, length) && d.crc == crc && d.packed == q - pos && d.size == d.packed) {
            e.crc = crc;
            e.packed = e.size = d.packed;
            return true;
        }
    }
    return false;
}

bool unpacksWhole(const ReadFile &file, const Entry &e, const std::function<bool()> &aborted)
{
    EntryReader reader(file, e, false);
    if (!reader.open())
        return false;
    std::vector<char> buf(CopyChunk);
    long n;
    while ((n = reader.read(buf.data(), buf.size())) > 0)
        if (aborted())
            return false;
    // A negative n is a read failure. Reaching the end is not enough either: the reader must also
    // report the entry intact.
    return n == 0 && reader.intact();
}

// The entry whose local header is at pos, and where it ends; false when its data is not whole.
bool recoverAt(const ReadFile &file, uint64_t pos, Entry &e, uint64_t &end, const std::function<bool()> &aborted)
{
    LocalHeader h;
    // The data offset is checked here so that the subtractions from the file's size further down
    // cannot wrap.
    if (!readLocalHeader(file, pos, h) || h.dataOffset > file.size())
        return false;
    e.rawName = h.name;
    e.name = decodeName(h.name, h.flag);
    if (e.name.empty())
        return false;
    e.flag = h.flag;
    e.method = h.method;
    e.dosTime = h.dosTime;
    e.crc = h.crc;
    e.packed = h.packed;
    e.size = h.size;
    e.versionNeeded = h.versionNeeded;
    // What system wrote the entry is known only to the lost directory: a regular Unix file,
    // so that tools take its name as the flags say and give it ordinary permissions.
    e.versionMadeBy = (3u << 8) | 20u;
    e.externalAttr = uint32_t(0100644) << 16;
    e.localOffset = pos;
    // The usual place of an entry's comment is the central directory, so it is taken from a block
    // in the local header's extra field.
    e.rawComment = extraBlock(h.extra, CommentExtraId);
    e.comment = decodeText(e.rawComment);
    const bool encrypted = h.flag & FlagEncrypted;
    uint64_t dataEnd = 0;
    // This flag says that the CRC and sizes follow the data, so the end of the data has to be
    // found before they can be read.
    if (h.flag & FlagDescriptor) {
        // A Zip64 block in the header decides whether the descriptor's sizes are read as 8 or 4
        // bytes each.
        const bool zip64 = !extraBlock(h.extra, Zip64ExtraId).empty();
        uint64_t length = 0;
        Entry d;
        if (h.method == Z_DEFLATED && !encrypted) {
            // The descriptor must stand exactly where the stream ended and agree with what was
            // measured. A stream that merely happens to inflate is not accepted.
            if (!measureDeflated(file, h.dataOffset, e, aborted)
                || !readDescriptor(file, h.dataOffset + e.packed, zip64, d, length) || d.crc != e.crc
                || d.packed != e.packed || d.size != e.size)
                return false;
        } else if (h.method == 0 && !encrypted) {
            if (!measureStored(file, h.dataOffset, zip64, e, length, aborted))
                return false;
        } else {
            // Encrypted data and other methods give no way here to find the end of the data, so
            // the entry counts as not recovered.
            return false;
        }
        dataEnd = h.dataOffset + e.packed + length;
    } else {
        if (file.size() - h.dataOffset < e.packed)
            return false;
        dataEnd = h.dataOffset + e.packed;
        // An encrypted entry is accepted on the length in its header alone; others are unpacked to
        // the end as proof.
        if (!encrypted && !unpacksWhole(file, e, aborted))
            return false;
    }
    // A header whose file was still being written holds zero sizes: an empty entry counts only
    // when another record follows it.
    if (e.size == 0 && !recordBoundary(file, dataEnd))
        return false;
    end = dataEnd;
    return true;
}

} // namespace

// With zip64 both 32-bit sizes hold the marker value, and the real ones must already be in the
// extra field that the caller passes. The name and extra lengths are written as 16-bit numbers.
std::string localHeader(const Entry &w, const std::string &name, const std::string &extra, bool zip64)
{
    std::string head;
    put32(head, LocalSignature);
    put16(head, w.versionNeeded);
    put16(head, w.flag);
    put16(head, w.method);
    put32(head, w.dosTime);
    put32(head, w.crc);
    put32(head, zip64 ? Max32 : uint32_t(w.packed));
    put32(head, zip64 ? Max32 : uint32_t(w.size));
    put16(head, uint16_t(name.size()));
    put16(head, uint16_t(extra.size()));
    return head + name + extra;
}

// The last entry of a name is the current one. For the names a, b, a only the first a is marked.
// Marks are reset along the way, so the function can run again after the list has changed.
void markSuperseded(std::vector<Entry> &entries)
{
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].superseded = false;
        auto [it, fresh] = last.try_emplace(entries[i].name, i);
        if (!fresh) {
            entries[it->second].superseded = true;
            it->second = i;
        }
    }
}

std::vector<Entry> scanLocalEntries(const ReadFile &file, const std::function<bool()> &aborted)
{
    std::vector<Entry> found;
    uint64_t pos = 0;
    // 30 bytes is the fixed part of a local header, so a shorter rest cannot hold another entry.
    while (file.size() - std::min(pos, file.size()) >= 30 && !aborted()) {
        unsigned char sig[4];
        if (!file.readAt(pos, sig, sizeof sig))
            break;
        const uint32_t s = get32(sig);
        // The central directory follows the last entry: nothing of value lies behind it.
        if (s == CentralSignature || s == EndSignature || s == Zip64EndSignature)
            break;
        Entry e;
        uint64_t end = 0;
        if (s == LocalSignature && recoverAt(file, pos, e, end, aborted)) {
            found.push_back(std::move(e));
            // Going on behind the data keeps the headers of an archive stored inside this entry
            // from being taken for entries of this one.
            pos = end;
        } else {
            // Starting one byte further keeps the walk from finding the same broken header again.
            // When no signature is left, the position becomes the file's size and the loop ends.
            pos = findSignature(file, pos + 1, LocalSignature);
        }
    }
    markSuperseded(found);
    return found;
}

RawWriter::RawWriter(const std::string &path)
{
    // O_EXCL makes an existing file an error, so the writer never overwrites one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_errno = errno;
        return;
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        // The error number is saved before close, which may change it.
        m_errno = errno;
        ::close(fd);
    }
}

RawWriter::~RawWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool RawWriter::put(const std::string &bytes)
{
    if (!ok())
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        m_errno = errno ? errno : EIO;
        return false;
    }
    // The position is counted here and not asked from the stream. Entry offsets and the
    // directory's start come from it, so all output has to go through put.
    m_pos += bytes.size();
    return true;
}

// Copies one entry without unpacking it. After a failure m_readFailed tells whether the source
// could not be read; it stays false when the write failed or the caller aborted.
bool RawWriter::copy(const ReadFile &from, const Entry &entry, const std::function<bool()> &aborted)
{
    LocalHeader h;
    m_readFailed = !readLocalHeader(from, entry.localOffset, h);
    if (m_readFailed || !ok())
        return false;
    Entry w = entry;
    w.localOffset = m_pos;
    w.superseded = false;
    // A value equal to Max32 needs Zip64 too, because that number in a 32-bit field is the marker
    // that sends readers to the extra block.
    const bool zip64 = entry.size >= Max32 || entry.packed >= Max32;
    // An encrypted entry checks its password against the descriptor's form of the header, so
    // it keeps its descriptor; every other entry gets its sizes in its header.
    const bool descriptor = (entry.flag & FlagEncrypted) && (entry.flag & FlagDescriptor);
    if (!descriptor)
        w.flag = uint16_t(entry.flag & ~FlagDescriptor);
    if (zip64)
        w.versionNeeded = std::max<uint16_t>(w.versionNeeded, 45);
    // The old Zip64 block goes in any case: it may hold the placeholders of an entry written with
    // a descriptor, and a new one is added only when the sizes need it.
    std::string extra = withoutExtraBlock(h.extra, Zip64ExtraId);
    if (zip64) {
        std::string block;
        put16(block, Zip64ExtraId);
        put16(block, 16);
        // In this block the unpacked size comes first, the reverse of the header fields and the
        // descriptor. The 16 above is the length of the two values.
        put64(block, entry.size);
        put64(block, entry.packed);
        extra = block + extra;
    }
    if (!put(localHeader(w, h.name, extra, zip64)))
        return false;
    EntryReader reader(from, entry, true);
    m_readFailed = !reader.open();
    std::vector<char> buf(CopyChunk);
    long n = 0;
    while (!m_readFailed && (n = reader.read(buf.data(), buf.size())) > 0) {
        // Stopping here leaves the bytes written so far in the output, but the entry is not added
        // to m_written.
        if (aborted() || !put(std::string(buf.data(), size_t(n))))
            return false;
    }
    m_readFailed = m_readFailed || n < 0;
    if (m_readFailed)
        return false;
    if (descriptor) {
        std::string d;
        put32(d, DescriptorSignature);
        put32(d, w.crc);
        zip64 ? put64(d, w.packed) : put32(d, uint32_t(w.packed));
        zip64 ? put64(d, w.size) : put32(d, uint32_t(w.size));
        if (!put(d))
            return false;
    }
    // Added only after its last byte is out, so finish lists no entry that was cut short.
    m_written.push_back(std::move(w));
    return true;
}

// One entry's record of the central directory, with a Zip64 block for what does not fit.
std::string centralRecord(const Entry &e)
{
    std::string block, r;
    // Only values that do not fit go into the block, in this fixed order. With a size of
    // 5368709120 and a packed size of 100, the block holds just the size; its 32-bit field gets
    // Max32 and the packed field keeps 100.
    if (e.size >= Max32)
        put64(block, e.size);
    if (e.packed >= Max32)
        put64(block, e.packed);
    if (e.localOffset >= Max32)
        put64(block, e.localOffset);
    std::string extra = e.centralExtra;
    if (!block.empty()) {
        std::string head;
        put16(head, Zip64ExtraId);
        put16(head, uint16_t(block.size()));
        // The Zip64 block goes in front, so that the cut to the 16-bit length limit below takes
        // bytes from the other blocks and not from it.
        extra = head + block + extra;
    }
    extra = extra.substr(0, 65535);
    const std::string text = e.rawComment.substr(0, 65535);
    put32(r, CentralSignature);
    put16(r, e.versionMadeBy);
    put16(r, e.versionNeeded);
    put16(r, e.flag);
    put16(r, e.method);
    put32(r, e.dosTime);
    put32(r, e.crc);
    put32(r, uint32_t(std::min<uint64_t>(e.packed, Max32)));
    put32(r, uint32_t(std::min<uint64_t>(e.size, Max32)));
    put16(r, uint16_t(e.rawName.size()));
    put16(r, uint16_t(extra.size()));
    put16(r, uint16_t(text.size()));
    put16(r, 0);
    put16(r, e.internalAttr);
    put32(r, e.externalAttr);
    put32(r, uint32_t(std::min<uint64_t>(e.localOffset, Max32)));
    return r + e.rawName + extra + text;
}

// The end records: Zip64 ones when the counts or offsets need them, then the classic one.
std::string endRecords(uint64_t count, uint64_t cdStart, uint64_t cdSize, uint64_t at, const std::string &comment)
{
    std::string end;
    // The limits themselves count as too large, since they are the markers in the classic record:
    // 65534 entries still fit there, 65535 need the Zip64 records.
    if (count >= 0xFFFF || cdStart >= Max32 || cdSize >= Max32) {
        put32(end, Zip64EndSignature);
        // The length of the rest of this record, without the signature and this field: 2 + 2 + 4 +
        // 4 and four values of 8 bytes make 44.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, cdSize);
        put64(end, cdStart);
        put32(end, Zip64LocatorSignature);
        put32(end, 0);
        // The locator points to the Zip64 end record just above, so `at` must be the file position
        // where this string will be written.
        put64(end, at);
        put32(end, 1);
    }
    const std::string text = comment.substr(0, 65535);
    put32(end, EndSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, uint16_t(std::min<uint64_t>(count, 0xFFFF)));
    put16(end, uint16_t(std::min<uint64_t>(count, 0xFFFF)));
    put32(end, uint32_t(std::min<uint64_t>(cdSize, Max32)));
    put32(end, uint32_t(std::min<uint64_t>(cdStart, Max32)));
    put16(end, uint16_t(text.size()));
    return end + text;
}

// Replaces everything from `at` on with a directory for the given entries, whose local offsets
// must already be right for this file. Returns 0 or an error number. The records are built in
// memory first, so the file is not touched before they are complete.
int writeDirectoryAt(int fd, uint64_t at, const std::vector<Entry> &entries, const std::string &comment)
{
    std::string records;
    for (const Entry &e : entries)
        records += centralRecord(e);
    // Taken before the end records are appended, as it must count the directory alone. With `at`
    // 1000 and 300 bytes of records, the end records begin at 1300.
    const uint64_t cdSize = records.size();
    records += endRecords(entries.size(), at, cdSize, at + cdSize, comment);
    // Cutting first gives back the space of what lay beyond, a full disk's only room.
    if (::ftruncate(fd, off_t(at)) != 0)
        return errno ? errno : EIO;
    size_t done = 0;
    int err = 0;
    while (done < records.size()) {
        const ssize_t n = ::pwrite(fd, records.data() + done, records.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk; otherwise the
            // loop would go round without progress.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    // Success is reported only once the system has confirmed the data on the disk.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    // A directory written in part is cut off again, so the file ends behind its entries, where the
    // directory can be written anew. The first error is the one returned.
    if (err != 0)
        (void)::ftruncate(fd, off_t(at));
    return err;
}

bool RawWriter::finish(const std::string &comment)
{
    const uint64_t cdStart = m_pos;
    for (const Entry &e : m_written)
        if (!put(centralRecord(e)))
            return false;
    // The directory's size is what the puts above added to m_pos. A failed put returns with the
    // file still open, and the destructor closes it.
    if (!put(endRecords(m_written.size(), cdStart, m_pos - cdStart, m_pos, comment)))
        return false;
    // The flush has to come first, because fsync knows nothing of bytes still in the stream's own
    // buffer.
    if (std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0)
        m_errno = errno ? errno : EIO;
    // The stream is closed even after an error, and an error found earlier is not replaced by that
    // of the close.
    if (std::fclose(m_file) != 0 && m_errno == 0)
        m_errno = errno ? errno : EIO;
    // Cleared because the stream is gone even when fclose failed; the destructor would otherwise
    // close it a second time.
    m_file = nullptr;
    return m_errno == 0;
}

} // namespace mv::zip
