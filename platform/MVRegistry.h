// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/MVResult.h"

// The per-user settings store: keys below roots ("HKEY_CURRENT_USER\Software\..."), each
// holding typed values in the order they were first written. Everything is kept in one text
// file in the REGEDIT4 format. The file is re-read when another process changed it; every
// change is made under a lock file, merged into the file as it is now, and written atomically,
// so the desktop program and the command line can run at once without losing values.
// Key paths use "\" between their parts and are compared ignoring case, as are value names.
namespace mv
{

enum class RegType { String, DWord, Binary };

struct RegValue {
    RegType type = RegType::String;
    std::string text;    // String
    uint32_t number = 0; // DWord
    std::string bytes;   // Binary (raw bytes)

    static RegValue ofString(std::string s) { return {RegType::String, std::move(s), 0, {}}; }
    static RegValue ofDWord(uint32_t n) { return {RegType::DWord, {}, n, {}}; }
    static RegValue ofBinary(std::string b) { return {RegType::Binary, {}, 0, std::move(b)}; }
    bool operator==(const RegValue &) const = default;
};

// A read of the wrong type, or a store file that cannot be read or written.
class ERegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char *HKCU = "HKEY_CURRENT_USER";
inline constexpr const char *HKCR = "HKEY_CLASSES_ROOT";

class RegistryStore
{
public:
    explicit RegistryStore(std::string filePath);
    ~RegistryStore();

    // The store of the current user: configFolder() + "registry.reg". Follows MOVREL_HOME: a
    // changed folder gives a fresh store object.
    static RegistryStore &instance();

    const std::string &filePath() const { return m_path; }

    bool keyExists(const std::string &key);
    std::optional<RegValue> value(const std::string &key, const std::string &name);
    std::vector<std::pair<std::string, RegValue>> values(const std::string &key); // insertion order
    std::vector<std::string> subKeys(const std::string &key);                     // direct children

    Status setValue(const std::string &key, const std::string &name, const RegValue &value); // creates the key
    bool deleteValue(const std::string &key, const std::string &name);
    bool deleteKey(const std::string &key); // with its sub-keys

    // Imports REGEDIT4 or "Windows Registry Editor Version 5.00" text in one locked change:
    // [key] lines, "name"="string" (with \" and \\ escapes), "name"=dword:hex, "name"=hex:..
    // (binary, continued lines ending in "\"), @ for the default value, [-key] to delete.
    Status importRegText(const std::string &text);
    Status importRegFile(const std::string &path);

    // A number that changes whenever the values in memory change: by this process at once, by
    // another process once the file is looked at again (at most `maxAge` after the last look).
    // Lets readers of a key keep what they derived from it until it changes.
    uint64_t generation(std::chrono::milliseconds maxAge);

    // The whole store in the file's text form (for tests and export).
    std::string exportText();

private:
    struct Data;
    void reloadIfChanged();
    template <class F> Status change(F &&apply);

    void publish(); // under m_mutex: what generation() may answer without it

    std::string m_path;
    std::mutex m_mutex;
    std::unique_ptr<Data> m_data;
    // The generation and the time of the last look at the file (steady clock, nanoseconds;
    // 0: look again), for readers that ask on every link without taking the mutex.
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int64_t> m_checkedAt{0};
};

} // namespace mv
