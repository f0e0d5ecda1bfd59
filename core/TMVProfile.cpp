// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/TMVProfile.h"

#include "core/TMVTask.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include <algorithm>
#include <limits>

#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVRegistry.h"
#include "platform/MVText.h"

namespace mv
{
namespace
{

// A comma-text list; an empty value leaves the list as it is.
void readList(const IniFile &ini, const char *key, std::vector<std::string> &list)
{
    const std::string text = ini.readString(ProfileSection, key, std::string());
    if (!text.empty())
        list = splitCommaText(text);
}

// A small choice (location, parser mode): a value outside its choices takes the key's default.
uint8_t readChoice(const IniFile &ini, const char *key, int64_t last, uint8_t fallback)
{
    const int64_t value = ini.readInteger(ProfileSection, key, fallback);
    return value >= 0 && value <= last ? uint8_t(value) : fallback;
}

int64_t readSize(const IniFile &ini, const char *key)
{
    return std::max<int64_t>(0, ini.readInteger(ProfileSection, key, 0));
}

} // namespace
} // namespace mv

void TMVProfile::Load()
{
    const mv::IniFile ini(FileName);
    LoadFrom(ini);
}

void TMVProfile::LoadFrom(const mv::IniFile &ini)
{
    Name = ini.readString(ProfileSection, "Profile Name", std::string());
    if (!Name.empty() && !mv::isSafeStoredName(Name)) {
        mv::warnRefusedName("The profile in \"" + FileName + "\" is named \"" + Name
                            + "\": a profile name may not hold \"/\" or \"\\\" nor be \".\" or \"..\"; the name is not "
                              "taken.");
        Name.clear();
    }
    mv::readList(ini, "File Types", FileTypes);
    PageLocation = mv::readChoice(ini, "Page Location", 2, 1);
    ResourceLocation = mv::readChoice(ini, "Resource Location", 2, 2);
    // -1 follows every level; nothing below it means more.
    const int64_t depth = ini.readInteger(ProfileSection, "Depth", -1);
    Depth = int32_t(std::clamp<int64_t>(depth, -1, std::numeric_limits<int32_t>::max()));
    AggressiveParser = mv::readChoice(ini, "Aggressive Parser", 2, 1);
    UseStartPageTitle = ini.readBool(ProfileSection, "Use Start Page Title", true);
    ModernWeb = ini.readBool(ProfileSection, "Modern Web", false);
    mv::readList(ini, "URL Filters Exclude", ExcludeFilters);
    mv::readList(ini, "URL Filters Include", IncludeFilters);
    PageSizeMin = mv::readSize(ini, "Page File Size Min");
    PageSizeMax = mv::readSize(ini, "Page File Size Max");
    ResourceSizeMin = mv::readSize(ini, "Resource File Size Min");
    ResourceSizeMax = mv::readSize(ini, "Resource File Size Max");
    MaxUrls = std::max<int64_t>(0, ini.readInteger(ProfileSection, "Max URLs", 1000000));
}

mv::Status TMVProfile::Save() const
{
    if (FileName.empty())
        return mv::Status::fail("The profile has no file name.");
    const std::string folder = mv::extractFilePath(FileName);
    if (!folder.empty() && !mv::directoryExists(folder) && !mv::forceDirectories(folder))
        return mv::Status::fail("Unable to create the folder " + folder);
    mv::IniFile ini(FileName);
    SaveTo(ini);
    return ini.save();
}

void TMVProfile::SaveTo(mv::IniFile &ini) const
{
    ini.writeString(ProfileSection, "Profile Name", Name);
    ini.writeString(ProfileSection, "File Types", mv::commaText(FileTypes));
    ini.writeInteger(ProfileSection, "Page Location", PageLocation);
    ini.writeInteger(ProfileSection, "Resource Location", ResourceLocation);
    ini.writeInteger(ProfileSection, "Depth", Depth);
    ini.writeInteger(ProfileSection, "Aggressive Parser", AggressiveParser);
    ini.writeBool(ProfileSection, "Use Start Page Title", UseStartPageTitle);
    // Written only when on, so that a profile or task of the classic rules keeps its bytes.
    if (ModernWeb)
        ini.writeBool(ProfileSection, "Modern Web", true);
    else
        ini.deleteKey(ProfileSection, "Modern Web");
    ini.writeString(ProfileSection, "URL Filters Exclude", mv::commaText(ExcludeFilters));
    ini.writeString(ProfileSection, "URL Filters Include", mv::commaText(IncludeFilters));
    ini.writeInteger(ProfileSection, "Page File Size Min", PageSizeMin);
    ini.writeInteger(ProfileSection, "Page File Size Max", PageSizeMax);
    ini.writeInteger(ProfileSection, "Resource File Size Min", ResourceSizeMin);
    ini.writeInteger(ProfileSection, "Resource File Size Max", ResourceSizeMax);
    ini.writeInteger(ProfileSection, "Max URLs", MaxUrls);
}

namespace
{

// Every link of every page asks for the groups: they are read again only when the store has
// changed (in this process at once, by another process within a fifth of a second).
struct FileTypeCache {
    std::mutex mutex;
    const mv::RegistryStore *store = nullptr;
    uint64_t generation = 0;
    std::vector<std::string> names, extensions;
};

// The cache, brought up to date; its mutex is held by `lock`.
FileTypeCache &fileTypeCache(std::unique_lock<std::mutex> &lock)
{
    static FileTypeCache cache;
    mv::RegistryStore &store = mv::RegistryStore::instance();
    lock = std::unique_lock(cache.mutex);
    const uint64_t generation = store.generation(std::chrono::milliseconds(200));
    if (cache.store != &store || cache.generation != generation) {
        cache.names.clear();
        cache.extensions.clear();
        std::vector<std::pair<std::string, mv::RegValue>> values;
        try {
            values = store.values(std::string(mv::HKCU) + "\\" + FileTypesKey);
        } catch (const mv::ERegistryError &) {
            values.clear(); // no readable key: no groups
        }
        for (const auto &[name, value] : values) {
            if (value.type != mv::RegType::String || name.empty())
                continue;
            cache.names.push_back(name);
            cache.extensions.push_back(value.text);
        }
        cache.store = &store;
        cache.generation = generation;
    }
    return cache;
}

} // namespace

void TMVProfile::FileTypeGroups(std::vector<std::string> &names, std::vector<std::string> &extensions)
{
    std::unique_lock<std::mutex> lock;
    const FileTypeCache &cache = fileTypeCache(lock);
    names = cache.names;
    extensions = cache.extensions;
}

std::string TMVProfile::FileTypeGroupOf(std::string_view extension)
{
    if (extension.empty())
        return {};
    std::string wanted(extension);
    wanted += ';';
    // Each thread keeps the groups it found until the store changes: the parsers ask on every
    // link, and a shared memo would have them wait for one another's lock.
    struct ThreadMemo {
        const mv::RegistryStore *store = nullptr;
        uint64_t generation = 0;
        std::unordered_map<std::string, std::string> groupOf;
    };
    thread_local ThreadMemo memo;
    mv::RegistryStore &store = mv::RegistryStore::instance();
    const uint64_t generation = store.generation(std::chrono::milliseconds(200));
    if (memo.store != &store || memo.generation != generation) {
        memo.groupOf.clear();
        memo.store = &store;
        memo.generation = generation;
    }
    if (const auto known = memo.groupOf.find(wanted); known != memo.groupOf.end())
        return known->second;
    // A site uses a few extensions, asked for on every link: each thread searches the groups'
    // lists once for each.
    std::unique_lock<std::mutex> lock;
    const FileTypeCache &cache = fileTypeCache(lock);
    std::string group;
    for (size_t i = 0; i < cache.names.size() && i < cache.extensions.size(); ++i)
        if (cache.extensions[i].find(wanted) != std::string::npos) {
            group = cache.names[i];
            break;
        }
    // The cache may have been brought up to a newer generation than the one read above: what
    // it found is kept only under the generation it was found for.
    if (cache.generation != memo.generation) {
        memo.groupOf.clear();
        memo.generation = cache.generation;
    }
    if (memo.groupOf.size() >= 4096)
        memo.groupOf.clear(); // a site of made-up extensions: the memo stays small
    memo.groupOf.emplace(std::move(wanted), group);
    return group;
}
