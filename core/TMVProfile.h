// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVResult.h"

namespace mv {
class IniFile;
}

// Where links may lie, relative to the start URL's directory.
enum class LocationScope { lsAll, lsPages, lsResources, lsNone };

// A named, reusable set of retrieval rules, stored as a profile file or as the "Profile"
// section of a task file.
class TMVProfile
{
public:
    std::string FileName;
    std::string Name;
    std::vector<std::string> FileTypes; // ".htm", ".gif"; empty: every type
    uint8_t PageLocation = 0;           // 0 current directory, 1 current site, 2 anywhere
    uint8_t ResourceLocation = 0;
    int32_t Depth = 0; // -1 all levels
    uint8_t AggressiveParser = 0; // 0 off, 1 inside SCRIPT, 2 whole page
    bool UseStartPageTitle = false;
    // Copies of today's web: HTTPS, the modern page elements, parsed style sheets,
    // scheme-relative links, refused links made absolute and no banner. Off in every profile
    // made before it existed.
    bool ModernWeb = false;
    std::vector<std::string> ExcludeFilters;
    std::vector<std::string> IncludeFilters;
    int64_t PageSizeMin = 0, PageSizeMax = 0, ResourceSizeMin = 0, ResourceSizeMax = 0;
    int64_t MaxUrls = 1000000; // URLs a run takes at most, so that a site without end stays bounded; 0: no limit

    // Reads the "Profile" section of FileName; a missing file leaves the key table's defaults.
    void Load();
    void LoadFrom(const mv::IniFile &ini);
    // Writes every key into the "Profile" section of FileName, other sections untouched.
    mv::Status Save() const;
    void SaveTo(mv::IniFile &ini) const;

    // The groups of the File Types key, in the store's order: names and their extension data
    // (".gif;.jpg;.jpeg;").
    static void FileTypeGroups(std::vector<std::string> &names, std::vector<std::string> &extensions);
    // The group whose extensions (";"-ended, as stored) hold `extension` (".gif"), or empty.
    static std::string FileTypeGroupOf(std::string_view extension);
};

inline constexpr const char *ProfileSection = "Profile";
inline constexpr const char *FileTypesKey = "Software\\Halvermont\\Movrel\\File Types";
