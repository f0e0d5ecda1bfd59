// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVSecrets.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/MVFiles.h"
#include "platform/MVFolders.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Seals secrets with libsodium's secretbox under a key kept in a file, and opens them again.
// protectSecret starts the library, fetches the key through readKey, has createKey make the file
// when there is none, and returns the tag plus Base64 text. unprotectSecret goes the same way back
// but does not create a key, since a new key could not open old data. The tag alone decides
// whether a stored value counts as sealed, so changing it would make existing sealed values pass
// for plain text.
constexpr std::string_view Tag = "mvsecret1:";
constexpr size_t KeySize = crypto_secretbox_KEYBYTES;

// When the start fails, the exception leaves the once flag unset, so the next call tries again.
// Threads that arrive together wait for the one running it.
void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw ESecretError("The encryption library cannot be started");
    });
}

std::string keyPath()
{
    return configFolder() + "secret.key";
}

// The key, wiped from memory when it goes.
struct Key {
    // Left uninitialised: the bytes are a key only after readKey returned no error and did not set
    // missing. Copying is deleted so that no second copy escapes the wipe.
    unsigned char bytes[KeySize];
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Succeeds only when the file holds exactly size bytes. The loop is needed because read may
// deliver fewer bytes than asked for or be interrupted by a signal.
bool readExact(int fd, unsigned char *out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0; // a longer file is no key of ours
}

// Reads the key file; an error text when it exists but cannot serve as the key, and
// `missing` when there is none.
std::string readKey(const std::string &path, Key &key, bool &missing)
{
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file returns an empty text, just as success does, so callers must look at
        // missing before they trust an empty error.
        missing = errno == ENOENT;
        return missing ? std::string() : "Cannot open " + path + ": " + std::strerror(errno);
    }
    struct stat st {
    };
    // The checks work on the open descriptor, not the path, so they concern the very file that is
    // read. Mode 0644, for example, has bits in 077 and is cut to 0600 before the key is read.
    std::string error;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = path + " is not a key file";
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        error = "Cannot restrict the permissions of " + path + ": " + std::strerror(errno);
    else if (!readExact(fd, key.bytes, sizeof key.bytes))
        error = path + " is damaged: it does not hold a key";
    ::close(fd);
    return error;
}

// Makes a new key file. The key is written to a private temporary file first and then linked
// to its name, which fails when another process made the file meanwhile: then that key counts.
// So no process ever sees a half-written key file.
std::string createKey(const std::string &path)
{
    if (!forceDirectories(extractFilePath(path)))
        return "Cannot create the folder " + extractFilePath(path);
    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // Process id and random number keep the names of concurrent creators apart, and O_EXCL refuses
    // a file that already exists.
    std::string temp = path + ".new" + std::to_string(::getpid()) + "." + std::to_string(randombytes_random());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return "Cannot create " + path + ": " + std::strerror(errno);
    bool written = ::write(fd, key.bytes, sizeof key.bytes) == static_cast<ssize_t>(sizeof key.bytes);
    // The data is flushed before the link below gives it its final name. A short write counts as a
    // failure.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // Stays empty also when another process won the link. The key made here is then discarded, so
    // the caller has to read the file to learn the key that counts.
    std::string error;
    if (!written)
        error = "Cannot write " + path;
    else if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        error = "Cannot create " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return error;
}

std::string toBase64(const unsigned char *bytes, size_t size)
{
    // The length macro counts the terminating zero, which the resize below cuts off.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool fromBase64(std::string_view text, std::string &out)
{
    // Four characters decode to at most three bytes, so the text's own length is room enough. As
    // no end pointer is passed, stray characters after the Base64 text make the decoding fail.
    out.assign(text.size(), '\0');
    size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()),
                          out.size(),
                          text.data(),
                          text.size(),
                          " \t\r\n",
                          &size,
                          nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return false;
    out.resize(size);
    return true;
}

} // namespace

std::string protectSecret(const std::string &plain)
{
    if (plain.empty())
        return {};
    initSodium();
    std::string path = keyPath();
    Key key;
    bool missing = false;
    std::string error = readKey(path, key, missing);
    if (missing) {
        error = createKey(path);
        if (error.empty())
            error = readKey(path, key, missing);
    }
    if (!error.empty() || missing)
        throw ESecretError(error.empty() ? "Cannot create " + path : error);
    // Layout: nonce, authentication code, ciphertext. Ten plain bytes give 24 + 16 + 10 = 50
    // bytes, which become 68 Base64 characters behind the tag.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key, so each call draws a new one; sealing the same text
    // twice gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()),
                          plain.size(),
                          nonce,
                          key.bytes);
    return std::string(Tag) + toBase64(nonce, sealed.size());
}

Result<std::string> unprotectSecret(const std::string &stored)
{
    if (!isProtectedSecret(stored))
        return stored; // a plain value written by an older copy
    initSodium();
    std::string sealed;
    // The minimum size keeps the subtractions below from wrapping around.
    if (!fromBase64(std::string_view(stored).substr(Tag.size()), sealed)
        || sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return Result<std::string>::fail("The stored password is damaged");
    Key key;
    bool missing = false;
    std::string path = keyPath();
    std::string error = readKey(path, key, missing);
    if (missing)
        return Result<std::string>::fail("The key of the stored password is missing: " + path);
    if (!error.empty())
        return Result<std::string>::fail(error);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.data());
    size_t cipherSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // The authentication code is verified too, so a changed byte or a different key ends here
    // instead of yielding garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   cipherSize,
                                   nonce,
                                   key.bytes)
        != 0) {
        sodium_memzero(plain.data(), plain.size());
        return Result<std::string>::fail("The stored password cannot be opened with this user's key");
    }
    return plain;
}

bool isProtectedSecret(const std::string &stored)
{
    return stored.starts_with(Tag);
}

} // namespace mv
