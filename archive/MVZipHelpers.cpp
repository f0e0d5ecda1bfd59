// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
//
// Helpers of the Zip component: the identity of an archive file, entry name masks, and the
// result codes of failed system calls.
#include <atomic>
#include <cerrno>
#include <string>

#include "archive/MVZipComponentImpl.h"

#include <sys/stat.h>
#include <unistd.h>

namespace code = mv::zipcode;

namespace mv::zip
{

// A path that stat cannot reach gives the default Stamp, with none of the fields below filled in.
// Symbolic links are followed, so the stamp is that of the file they lead to.
Stamp stampOf(const std::string &path)
{
    struct stat st {
    };
    Stamp s;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = uint64_t(st.st_size);
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

namespace
{
// On a mismatch the last star takes one more byte of the name and matching resumes behind it. With
// "a*c" and "abcc" the star first takes "b", then "bc", and the last "c" ends both.
bool matchFrom(const char *m, const char *n)
{
    // Iterative wildcard match with one back-track point: linear in practice.
    const char *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*m == '?' || *m == *n) {
            ++m, ++n;
        } else if (*m == '*') {
            star = m++;
            resume = n;
        } else if (star) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up here, so only stars, which may stand for nothing, can be left: "ab*"
    // matches "ab".
    while (*m == '*')
        ++m;
    return *m == 0;
}
} // namespace

bool isMask(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

bool maskMatches(const std::string &mask, const std::string &name)
{
    if (!isMask(mask))
        return mask == name;
    // "*.*" means every file, those without an extension too.
    if (mask == "*.*")
        return true;
    if (mask.size() > 3 && mask.compare(mask.size() - 4, 4, "/*.*") == 0)
        return name.compare(0, mask.size() - 3, mask, 0, mask.size() - 3) == 0;
    return matchFrom(mask.c_str(), name.c_str());
}

// No items at all means every entry. Plain names go to a set, so that a long list costs one
// look-up per entry and only masks are tried in turn.
NameMatcher::NameMatcher(const std::vector<std::string> &items)
{
    if (items.empty())
        m_masks.push_back("*.*");
    for (const std::string &item : items) {
        if (isMask(item))
            m_masks.push_back(item);
        else
            m_exact.insert(item);
    }
}

bool NameMatcher::matches(const std::string &name) const
{
    if (m_exact.count(name))
        return true;
    for (const std::string &m : m_masks)
        if (maskMatches(m, name))
            return true;
    return false;
}

int codeOfErrno(int err)
{
    switch (err) {
    case 0:
        return code::Success;
    case ENOENT:
        return code::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return code::NoAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return code::DiskFull;
    case ENOMEM:
        return code::NoMemory;
    case EWOULDBLOCK:
        return code::Busy;
    default:
        return code::Other;
    }
}

// Only a suffix is added, so the file lies beside its target. The process id keeps processes apart
// and the counter keeps calls within one apart: "a.zip" in process 812 gives "a.zip.~mvzip812.0"
// first.
std::string tempPathFor(const std::string &path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".~mvzip" + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

} // namespace mv::zip
