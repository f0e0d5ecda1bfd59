// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>

// Little-endian numbers as the Zip format stores them.
namespace mv::zip
{

// Builds and splits integers byte by byte, so neither the host's byte order nor alignment matters.
// The readers check no length: the caller must have 2, 4 or 8 bytes at p.
inline uint16_t get16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const unsigned char *p)
{
    // Widened before the shift: as an int, a top byte of 0x80 or more would run into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64(const unsigned char *p)
{
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}
inline void put16(std::string &out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
inline void put32(std::string &out, uint32_t v)
{
    // Low half first: 0x04034B50 is appended as 50 4B 03 04.
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}
inline void put64(std::string &out, uint64_t v)
{
    put32(out, uint32_t(v & 0xFFFFFFFFu));
    put32(out, uint32_t(v >> 32));
}

} // namespace mv::zip
