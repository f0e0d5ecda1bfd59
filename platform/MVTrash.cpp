// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVTrash.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <QByteArray>
#include <QUrl>

#include "platform/MVFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Moves a file into a trash folder by renaming it, so the trash must lie on the file's own device.
// The entry point at the end resolves the file's folder, tries the home trash when the devices
// match, and otherwise climbs to the top of the file's volume and prepares a trash there. An empty
// string from the folder helpers means that no such trash is available. The move itself first
// reserves a name by writing its record, then renames the file.
bool isAbsolute(const std::string &path)
{
    return !path.empty() && path.front() == '/';
}

std::string homeTrashFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, so the trash can't depend on the current folder.
    if (data && isAbsolute(data))
        return includeTrailingPathDelimiter(data) + "Trash/";
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The password database is asked only when HOME is unset or relative.
    if (!isAbsolute(home)) {
        const passwd *pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    return isAbsolute(home) ? includeTrailingPathDelimiter(home) + ".local/share/Trash/" : std::string();
}

// The device of a path, or of its nearest existing parent.
bool deviceOf(std::string path, dev_t &device)
{
    for (;;) {
        struct stat st {
        };
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const std::string parent = extractFilePath(excludeTrailingPathDelimiter(path));
        // An unchanged parent ends the climb, which would otherwise repeat forever.
        if (parent.empty() || parent == path)
            return false;
        path = parent;
    }
}

// The top folder of the volume that holds `folder` (a folder that exists).
std::string volumeTop(const std::string &folder, dev_t device)
{
    // With a volume mounted at /mnt/usb, the folder /mnt/usb/docs climbs to /mnt/usb and stops
    // there, because /mnt is on another device; the result is "/mnt/usb/". At "/" the length test
    // ends the loop.
    std::string top = excludeTrailingPathDelimiter(folder);
    while (top.size() > 1) {
        const std::string parent = excludeTrailingPathDelimiter(extractFilePath(top));
        const std::string up = parent.empty() ? std::string("/") : parent;
        struct stat st {
        };
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return includeTrailingPathDelimiter(top);
}

bool makeFolder(const std::string &path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) == 0)
        return true;
    struct stat st {
    };
    // A folder that exists already is accepted only if it is a real directory of the effective
    // user. lstat makes a symbolic link fail the directory test, and errno is compared first
    // because lstat may change it.
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A trash folder with its "files" and "info" folders, ready to take a file.
bool prepareTrash(const std::string &trash)
{
    const std::string t = excludeTrailingPathDelimiter(trash);
    // Parents are created as needed, but the trash folder itself goes through makeFolder, which
    // gives it mode 0700 or checks its owner.
    if (!forceDirectories(extractFilePath(t)) || !makeFolder(t, 0700))
        return false;
    return makeFolder(trash + "files", 0700) && makeFolder(trash + "info", 0700);
}

// ".Trash/UID" of the volume when an administrator made ".Trash" (sticky, no link), else
// ".Trash-UID".
std::string volumeTrashFolder(const std::string &top)
{
    const std::string uid = std::to_string(::getuid());
    struct stat st {
    };
    const std::string shared = top + ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid + "/";
        // When the shared folder can't be used, control falls through to the user's own folder
        // below.
        if (prepareTrash(mine))
            return mine;
    }
    const std::string own = top + ".Trash-" + uid + "/";
    return prepareTrash(own) ? own : std::string();
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

Status moveInto(const std::string &trash, const std::string &file)
{
    const std::string name = extractFileName(file);
    const std::string ext = extractFileExt(name);
    const std::string stem = name.substr(0, name.size() - ext.size());
    // The record is made first and exclusively: it reserves the name in the trash.
    for (int n = 1; n < 10000; ++n) {
        // The first try keeps the name; for "a.txt" the second try puts ".2" between stem and
        // extension, and the numbers run up to 9999.
        const std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
        const std::string info = trash + "info/" + candidate + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name leads to the next number; any other error would meet every
            // candidate alike.
            if (errno == EEXIST)
                continue;
            return Status::fail("cannot write " + info + ": " + std::strerror(errno));
        }
        // The slash is excluded from the encoding, so "/home/a b" is recorded as "/home/a%20b".
        const std::string record =
            "[Trash Info]\nPath="
            + QUrl::toPercentEncoding(QString::fromStdString(file), "/").toStdString() + "\nDeletionDate="
            + deletionDate() + "\n";
        // A short write counts as a failure, so no file is moved with a truncated record.
        const bool written = ::write(fd, record.data(), record.size()) == ssize_t(record.size());
        ::close(fd);
        const std::string target = trash + "files/" + candidate;
        struct stat st {
        };
        // rename would silently replace an existing target, hence the look before it.
        if (written && ::lstat(target.c_str(), &st) != 0 && ::rename(file.c_str(), target.c_str()) == 0)
            return {};
        // Saved before unlink and lstat, which may overwrite errno, for the message below.
        const int err = errno;
        ::unlink(info.c_str());
        if (written && ::lstat(target.c_str(), &st) == 0)
            continue; // a file of that name lies in the trash without its record
        return Status::fail("cannot move " + file + " to " + trash + ": " + std::strerror(err));
    }
    return Status::fail("no free name in " + trash);
}

} // namespace

Status moveFileToTrash(const std::string &path)
{
    // Only the folder is resolved, not the last name, so a symbolic link is itself moved to the
    // trash and not the file it points to. A bare name has an empty folder and is looked up in
    // ".".
    char *resolved = ::realpath(extractFilePath(path).empty() ? "." : extractFilePath(path).c_str(), nullptr);
    if (!resolved)
        return Status::fail("cannot find " + path + ": " + std::strerror(errno));
    const std::string folder = includeTrailingPathDelimiter(resolved);
    std::free(resolved);
    const std::string file = folder + extractFileName(path);
    struct stat st {
    };
    if (::lstat(file.c_str(), &st) != 0)
        return Status::fail("cannot find " + file + ": " + std::strerror(errno));
    dev_t homeDevice = 0;
    const std::string home = homeTrashFolder();
    // The device is compared before prepareTrash, so no home trash is created for a file on
    // another volume. If preparing fails, the volume's trash is tried next.
    if (!home.empty() && deviceOf(home, homeDevice) && homeDevice == st.st_dev && prepareTrash(home))
        return moveInto(home, file);
    const std::string volume = volumeTrashFolder(volumeTop(folder, st.st_dev));
    if (volume.empty())
        return Status::fail("no trash can take " + file + " (neither " + (home.empty() ? std::string("a home trash") : home)
                            + " nor one at the top of its volume)");
    return moveInto(volume, file);
}

} // namespace mv
