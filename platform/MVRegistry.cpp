// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVRegistry.h"

#include <chrono>

#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include <QLoggingCategory>

#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVRegistryText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRegistry, "movrel.registry")

namespace mv
{

namespace
{

using regtext::foldName;

struct ValueEntry {
    std::string name;
    std::string fold;
    RegValue value;
};

struct KeyEntry {
    std::string path;
    std::string fold;
    std::vector<ValueEntry> values;

    ValueEntry *find(const std::string &nameFold)
    {
        for (ValueEntry &v : values)
            if (v.fold == nameFold)
                return &v;
        return nullptr;
    }
};

// All keys of the store in the order they were made; a key's parents always come before it.
struct Tree {
    std::vector<KeyEntry> keys;
    std::unordered_map<std::string, size_t> index; // folded path -> position in keys

    KeyEntry *find(const std::string &canonical)
    {
        auto it = index.find(foldName(canonical));
        return it == index.end() ? nullptr : &keys[it->second];
    }

    // The key, made with its missing parents (roots are not keys of their own).
    KeyEntry &ensure(const std::string &canonical)
    {
        std::string fold = foldName(canonical);
        if (auto it = index.find(fold); it != index.end())
            return keys[it->second];
        size_t slash = canonical.rfind('\\');
        if (slash != std::string::npos && !regtext::isRootKey(canonical.substr(0, slash)))
            ensure(canonical.substr(0, slash));
        index.emplace(fold, keys.size());
        keys.push_back({canonical, std::move(fold), {}});
        return keys.back();
    }

    // Removes the key and everything below it; false when there was no such key.
    bool erase(const std::string &canonical)
    {
        std::string fold = foldName(canonical);
        std::string below = fold + '\\';
        size_t before = keys.size();
        std::erase_if(keys, [&](const KeyEntry &k) { return k.fold == fold || k.fold.starts_with(below); });
        if (keys.size() == before)
            return false;
        index.clear();
        for (size_t i = 0; i < keys.size(); ++i)
            index.emplace(keys[i].fold, i);
        return true;
    }

    void set(const std::string &canonical, const std::string &name, const RegValue &value)
    {
        KeyEntry &key = ensure(canonical);
        std::string fold = foldName(name);
        if (ValueEntry *v = key.find(fold))
            v->value = value; // a rewritten value keeps its name and its place
        else
            key.values.push_back({name, std::move(fold), value});
    }

    bool drop(const std::string &canonical, const std::string &name)
    {
        KeyEntry *key = find(canonical);
        if (!key)
            return false;
        std::string fold = foldName(name);
        return std::erase_if(key->values, [&](const ValueEntry &v) { return v.fold == fold; }) > 0;
    }

    void apply(const regtext::RegOp &op)
    {
        switch (op.kind) {
        case regtext::RegOp::AddKey:
            ensure(op.key);
            break;
        case regtext::RegOp::DropKey:
            erase(op.key);
            break;
        case regtext::RegOp::SetValue:
            set(op.key, op.name, op.value);
            break;
        case regtext::RegOp::DropValue:
            drop(op.key, op.name);
            break;
        }
    }

    std::string text() const
    {
        std::vector<regtext::KeyText> out;
        out.reserve(keys.size());
        for (const KeyEntry &k : keys) {
            regtext::KeyText kt{&k.path, {}};
            for (const ValueEntry &v : k.values)
                kt.values.emplace_back(&v.name, &v.value);
            out.push_back(std::move(kt));
        }
        return regtext::formatRegText(out);
    }
};

// What identifies one version of the store file: a rewrite always makes a new file (new inode,
// new times), so any change by another process shows here.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    long long ctimeNs = 0;
    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const struct stat &st)
    {
        return {true,
                st.st_dev,
                st.st_ino,
                st.st_size,
                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    }
};

FileStamp stampOf(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? FileStamp::of(st) : FileStamp{};
}

// One reading of the store file.
struct Loaded {
    Tree tree;
    FileStamp stamp;
    std::string raw;      // the file's bytes
    bool damaged = false; // some lines could not be read
    std::string error;    // the file exists but cannot be read
};

Loaded loadStoreFile(const std::string &path)
{
    Loaded out;
    // The stamp comes from the open file itself, so it always matches the bytes read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            out.error = "Cannot open " + path + ": " + std::strerror(errno);
        return out;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) == 0)
        out.stamp = FileStamp::of(st);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            out.error = "Cannot read " + path + ": " + std::strerror(errno);
        if (n <= 0)
            break;
        out.raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!out.error.empty() || out.raw.empty())
        return out;
    regtext::ParsedText parsed = regtext::parseRegText(decodeFileText(out.raw), false);
    for (const regtext::RegOp &op : parsed.ops)
        out.tree.apply(op);
    out.damaged = !parsed.errors.empty();
    for (const std::string &e : parsed.errors)
        qCWarning(lcRegistry, "%s: %s", path.c_str(), e.c_str());
    return out;
}

// An exclusive lock on "<store>.lock", held while a change reads, merges and writes the store.
// flock locks belong to the open file, so two store objects of one process exclude each other
// as well as two processes do.
class StoreLock
{
public:
    explicit StoreLock(const std::string &storePath)
    {
        std::string lockPath = storePath + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = "Cannot open " + lockPath + ": " + std::strerror(errno);
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = "Cannot lock " + lockPath + ": " + std::strerror(errno);
                break;
            }
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    const std::string &error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace

struct RegistryStore::Data {
    Tree tree;
    FileStamp stamp;
    bool loaded = false;
    uint64_t generation = 0; // counts every change of the tree in memory
    std::chrono::steady_clock::time_point lastCheck;
};

RegistryStore::RegistryStore(std::string filePath)
    : m_path(std::move(filePath))
    , m_data(std::make_unique<Data>())
{
}

RegistryStore::~RegistryStore() = default;

RegistryStore &RegistryStore::instance()
{
    // One store per settings folder. Stores of folders no longer current stay alive, so that a
    // reference taken before MOVREL_HOME changed never dangles.
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<RegistryStore>> stores;
    std::string path = configFolder() + "registry.reg";
    // Each thread remembers its last store: the engine's threads ask for it on every link,
    // and the lock of the map would have them wait for one another.
    thread_local std::string lastPath;
    thread_local RegistryStore *last = nullptr;
    if (last && path == lastPath)
        return *last;
    std::lock_guard lock(guard);
    auto &slot = stores[path];
    if (!slot)
        slot = std::make_unique<RegistryStore>(path);
    last = slot.get();
    lastPath = std::move(path);
    return *slot;
}

void RegistryStore::reloadIfChanged()
{
    if (m_data->loaded && stampOf(m_path) == m_data->stamp)
        return;
    Loaded fresh = loadStoreFile(m_path);
    if (!fresh.error.empty()) {
        // Keep what was read before: an unreadable file must not look like an empty store.
        qCWarning(lcRegistry, "%s", fresh.error.c_str());
        return;
    }
    m_data->tree = std::move(fresh.tree);
    m_data->stamp = fresh.stamp;
    m_data->loaded = true;
    ++m_data->generation;
    publish();
}

template <class F> Status RegistryStore::change(F &&apply)
{
    std::lock_guard guard(m_mutex);
    std::string folder = extractFilePath(m_path);
    if (!folder.empty() && !forceDirectories(folder))
        return Status::fail("Cannot create the folder " + folder);
    StoreLock lock(m_path);
    if (!lock.error().empty())
        return Status::fail(lock.error());
    // Always merge into the file as it is now, under the lock: another process may have
    // written it a moment ago, and its values must survive this change.
    Loaded now = loadStoreFile(m_path);
    if (!now.error.empty())
        return Status::fail(now.error);
    ++m_data->generation;
    publish();
    if (!apply(now.tree)) {
        m_data->tree = std::move(now.tree);
        m_data->stamp = now.stamp;
        m_data->loaded = true;
        return {};
    }
    if (now.damaged) {
        // Lines that could not be read are dropped by this rewrite; keep the file as it was.
        std::string keep = m_path + ".damaged";
        if (writeFileAtomic(keep, now.raw))
            qCWarning(lcRegistry, "%s had unreadable lines; the old file is kept as %s", m_path.c_str(), keep.c_str());
    }
    Status written = writeFileAtomic(m_path, now.tree.text());
    if (!written) {
        m_data->loaded = false; // the next read takes the file as it is on disk
        publish();
        return written;
    }
    m_data->tree = std::move(now.tree);
    m_data->stamp = stampOf(m_path);
    m_data->loaded = true;
    return {};
}

uint64_t RegistryStore::generation(std::chrono::milliseconds maxAge)
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const int64_t checked = m_checkedAt.load(std::memory_order_acquire);
    if (checked != 0 && nowNs - checked < std::chrono::nanoseconds(maxAge).count())
        return m_generation.load(std::memory_order_acquire);
    std::lock_guard guard(m_mutex);
    if (!m_data->loaded || now - m_data->lastCheck >= maxAge) {
        reloadIfChanged();
        m_data->lastCheck = now;
    }
    publish();
    return m_data->generation;
}

void RegistryStore::publish()
{
    m_generation.store(m_data->generation, std::memory_order_release);
    const int64_t checked =
        std::chrono::duration_cast<std::chrono::nanoseconds>(m_data->lastCheck.time_since_epoch()).count();
    m_checkedAt.store(m_data->loaded ? std::max<int64_t>(checked, 1) : 0, std::memory_order_release);
}

bool RegistryStore::keyExists(const std::string &key)
{
    std::string path = regtext::canonicalKey(key, true);
    if (path.empty())
        return false;
    if (regtext::isRootKey(path))
        return true;
    std::lock_guard guard(m_mutex);
    reloadIfChanged();
    return m_data->tree.find(path) != nullptr;
}

std::optional<RegValue> RegistryStore::value(const std::string &key, const std::string &name)
{
    std::string path = regtext::canonicalKey(key, true);
    std::lock_guard guard(m_mutex);
    reloadIfChanged();
    KeyEntry *k = path.empty() ? nullptr : m_data->tree.find(path);
    ValueEntry *v = k ? k->find(foldName(name)) : nullptr;
    if (!v)
        return std::nullopt;
    return v->value;
}

std::vector<std::pair<std::string, RegValue>> RegistryStore::values(const std::string &key)
{
    std::vector<std::pair<std::string, RegValue>> out;
    std::string path = regtext::canonicalKey(key, true);
    std::lock_guard guard(m_mutex);
    reloadIfChanged();
    if (KeyEntry *k = path.empty() ? nullptr : m_data->tree.find(path)) {
        out.reserve(k->values.size());
        for (const ValueEntry &v : k->values)
            out.emplace_back(v.name, v.value);
    }
    return out;
}

std::vector<std::string> RegistryStore::subKeys(const std::string &key)
{
    std::vector<std::string> out;
    std::string path = regtext::canonicalKey(key, true);
    if (path.empty())
        return out;
    std::string below = foldName(path) + '\\';
    std::lock_guard guard(m_mutex);
    reloadIfChanged();
    for (const KeyEntry &k : m_data->tree.keys) {
        if (k.fold.starts_with(below) && k.fold.find('\\', below.size()) == std::string::npos)
            out.push_back(k.path.substr(below.size()));
    }
    return out;
}

Status RegistryStore::setValue(const std::string &key, const std::string &name, const RegValue &value)
{
    std::string path = regtext::canonicalKey(key, true);
    if (path.empty())
        return Status::fail("Invalid registry key: " + key);
    if (!regtext::storableName(name))
        return Status::fail("Invalid registry value name in " + path);
    return change([&](Tree &tree) {
        KeyEntry *k = tree.find(path);
        ValueEntry *v = k ? k->find(foldName(name)) : nullptr;
        if (v && v->value == value)
            return false; // nothing to write
        tree.set(path, name, value);
        return true;
    });
}

bool RegistryStore::deleteValue(const std::string &key, const std::string &name)
{
    std::string path = regtext::canonicalKey(key, true);
    if (path.empty())
        return false;
    bool found = false;
    Status s = change([&](Tree &tree) { return found = tree.drop(path, name); });
    return found && s.ok();
}

bool RegistryStore::deleteKey(const std::string &key)
{
    std::string path = regtext::canonicalKey(key, true);
    if (path.empty() || regtext::isRootKey(path))
        return false;
    bool found = false;
    Status s = change([&](Tree &tree) { return found = tree.erase(path); });
    return found && s.ok();
}

Status RegistryStore::importRegText(const std::string &text)
{
    // The whole text is read before anything is applied: a malformed line leaves the store as
    // it was.
    regtext::ParsedText parsed = regtext::parseRegText(decodeFileText(text), true);
    if (!parsed.errors.empty())
        return Status::fail(parsed.errors.front());
    return change([&](Tree &tree) {
        for (const regtext::RegOp &op : parsed.ops)
            tree.apply(op);
        return !parsed.ops.empty();
    });
}

Status RegistryStore::importRegFile(const std::string &path)
{
    Result<std::string> text = readWholeFile(path);
    if (!text)
        return Status::fail(text.error());
    Status s = importRegText(text.value());
    if (!s)
        return Status::fail(path + ", " + s.error());
    return s;
}

std::string RegistryStore::exportText()
{
    std::lock_guard guard(m_mutex);
    reloadIfChanged();
    return m_data->tree.text();
}

} // namespace mv
