// Directory services: the current directory, the search along PATH, the
// program's own location, the directory search by pattern and attribute, and
// standard output sent to the null device and back.
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// argv[0] as the program was started; set once by DosSetProgramName.
std::string programName;

bool IsReadableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The full path of a file found; the name as given when the current
// directory cannot be read, which still opens the same file.
std::string FullPath(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    return error ? name : full.lexically_normal().string();
}

// '*' any run of characters, '?' any one; letters match in either case.
bool MatchPattern(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (MatchPattern(pattern + 1, rest))
                return true;
            if (*rest == '\0')
                return false;
        }
    }
    if (*name == '\0')
        return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return MatchPattern(pattern + 1, name + 1);
}

// A trailing ".*" also matches a name without an extension, so that "*.*",
// which the file listing and the change of directory ask for, is every name.
bool MatchesSearch(const std::string& pattern, const std::string& name)
{
    if (MatchPattern(pattern.c_str(), name.c_str()))
        return true;
    return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
           name.find('.') == std::string::npos &&
           MatchPattern(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The open flags of an fopen mode, for a file that must not block the open:
// a pipe with no one at the other end answers at once instead of waiting.
int OpenFlags(const char* mode)
{
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (mode[0]) {
    case 'r': return flags | (update ? O_RDWR : O_RDONLY);
    case 'w': return flags | (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return flags | (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

// Opens a path longer than the system takes in one call one directory at a
// time, each step relative to the one before: a current directory deeper
// than that limit still holds files the program finds there.
int OpenStepByStep(const std::string& path, int flags)
{
#ifdef O_PATH
    constexpr int DirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int dir = open(path[0] == '/' ? "/" : ".", DirFlags);
    if (dir < 0)
        return -1;
    std::size_t start = 0;
    for (;;) {
        while (start < path.size() && path[start] == '/')
            ++start;
        const std::size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const bool last = end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
        const int next = last ? openat(dir, part.c_str(), flags, 0666) : openat(dir, part.c_str(), DirFlags);
        const int saved = errno;
        close(dir);
        errno = saved;
        if (next < 0 || last)
            return next;
        dir = next;
        start = end;
    }
}

// The file a chain of symbolic links ends at (a link relative to the
// directory it stands in); path itself when it is no link.
std::string FollowLinks(const std::string& path)
{
    std::string at = path;
    // The system itself gives up on a chain longer than this.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error)
            return at;
        if (next.is_relative())
            next = std::filesystem::path(at).parent_path() / next;
        at = next.string();
    }
    return at;
}

// The start of a temporary's name beside a target called file: only the
// start of a long file name goes into it, so that the temporary's name is
// never longer than a directory entry may be when the target's is not.
std::string TemporaryPrefix(const std::string& file)
{
    std::string prefix = ".";
    prefix.append(file, 0, 64);
    return prefix + ".";
}

// A hidden name beside target for its temporary, one of this process:
// ".NAME.PID.N.tmp".
std::string TemporaryBeside(const std::string& target, unsigned attempt)
{
    const std::filesystem::path path(target);
    const std::string name = TemporaryPrefix(path.filename().string()) + std::to_string(getpid()) + "." +
                             std::to_string(attempt) + ".tmp";
    return (path.parent_path() / name).string();
}

// The process number in the name of a temporary made after prefix
// (prefix, digits, ".", digits, ".tmp"); 0 for a name of another form.
pid_t TemporaryOwner(const std::string& name, const std::string& prefix)
{
    constexpr char Digits[] = "0123456789";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::size_t owner = name.find_first_not_of(Digits, prefix.size());
    if (owner == std::string::npos || owner == prefix.size() || owner - prefix.size() > 9 || name[owner] != '.')
        return 0;
    const std::size_t attempt = name.find_first_not_of(Digits, owner + 1);
    if (attempt == std::string::npos || attempt == owner + 1 || name.compare(attempt, std::string::npos, ".tmp") != 0)
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(prefix.size(), owner - prefix.size())));
}

// Removes the temporaries of target that runs ended by force (a kill, a power
// cut) left behind: those of processes that no longer exist. One of a live
// process may be a save in progress and stays.
void RemoveStrayTemporaries(const std::string& target)
{
    const std::filesystem::path path(target);
    const std::string prefix = TemporaryPrefix(path.filename().string());
    const std::string dirName = path.parent_path().empty() ? "." : path.parent_path().string();
    std::unique_ptr<DIR, DirCloser> dir(opendir(dirName.c_str()));
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get())) {
        const pid_t owner = TemporaryOwner(entry->d_name, prefix);
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            unlinkat(dirfd(dir.get()), entry->d_name, 0);
    }
}

// May the regular file at path (or a new one there) be written by us, and a
// new entry be made beside it? errno says why not.
bool MayReplace(const std::string& path)
{
    if (path.empty() || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            errno = EINVAL;
            return false;
        }
        if (access(path.c_str(), W_OK) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool DosCanReplace(const std::string& target)
{
    return MayReplace(FollowLinks(target));
}

DosReplacingFile::DosReplacingFile(const std::string& target, const char* mode) : target_(FollowLinks(target))
{
    // Only a regular file is replaced, and only one the user may write: a
    // file made read-only stays as it is, as it would if written in place.
    if (!MayReplace(target_))
        return;
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    RemoveStrayTemporaries(target_);
    const int direction = std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryBeside(target_, attempt);
        // A new file of our own: never one that is there already, nor the
        // file a link put in its place leads to. Created as a new file is,
        // so the umask applies to a new name.
        const int handle = open(candidate.c_str(), direction | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (handle < 0 && errno == EEXIST)
            continue;  // left by an earlier run of the same process number
        if (handle < 0)
            return;
        struct stat made {};
        fstat(handle, &made);
        device_ = made.st_dev;
        inode_ = made.st_ino;
        temporary_ = candidate;
        slot_ = MainNoteTemporary(temporary_);
        // The permissions only: a set-user-id, set-group-id or sticky bit
        // given by the old owner is not the saving user's to give.
        if (exists)
            fchmod(handle, old.st_mode & 0777);
        file_.reset(fdopen(handle, mode));
        if (file_ == nullptr) {
            close(handle);
            Remove();
        }
        return;
    }
}

DosReplacingFile::~DosReplacingFile()
{
    file_.reset();
    Remove();
}

void DosReplacingFile::Remove()
{
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    MainForgetTemporary(slot_);
    slot_ = -1;
}

int DosReplacingFile::DuplicateHandle() const
{
    return file_ == nullptr ? -1 : fcntl(fileno(file_.get()), F_DUPFD_CLOEXEC, 0);
}

bool DosReplacingFile::Close()
{
    if (file_ == nullptr)
        return false;
    return DosFileClose(file_);
}

bool DosReplacingFile::StillReplaceable() const
{
    // The name still leads to the file we wrote (not one put in its place,
    // nor a link), and the target may still be written by us: a file made
    // read-only while its save was under way stays as it is.
    struct stat now {};
    return !temporary_.empty() && lstat(temporary_.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == device_ && now.st_ino == inode_ && MayReplace(target_);
}

bool DosReplacingFile::Rename()
{
    const bool renamed = rename(temporary_.c_str(), target_.c_str()) == 0;
    if (renamed)
        temporary_.clear();
    Remove();
    return renamed;
}

bool DosReplacingFile::Commit()
{
    const bool ready = Close() && StillReplaceable();
    if (!ready) {
        Remove();
        return false;
    }
    return Rename();
}

DosReplacingFile* DosCommitTogether(DosReplacingFile& first, DosReplacingFile& second)
{
    // Both are closed whatever happens, and neither is renamed unless both
    // are whole and still ours.
    const bool firstWritten = first.Close();
    const bool secondWritten = second.Close();
    DosReplacingFile* failed = nullptr;
    if (!firstWritten || !first.StillReplaceable())
        failed = &first;
    else if (!secondWritten || !second.StillReplaceable())
        failed = &second;
    else if (!first.Rename())
        failed = &first;
    else if (!second.Rename())
        failed = &second;
    first.Remove();
    second.Remove();
    return failed;
}

DosFile DosOpenRegular(const std::string& path, const char* mode)
{
    const int flags = OpenFlags(mode);
    if (path.empty() || flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    int handle = open(path.c_str(), flags, 0666);
    if (handle < 0 && errno == ENAMETOOLONG)
        handle = OpenStepByStep(path, flags);
    if (handle < 0)
        return nullptr;
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(handle);
        errno = EINVAL;
        return nullptr;
    }
    // Reads and writes of the file itself may wait for the disk as usual.
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    DosFile file(fdopen(handle, mode));
    if (file == nullptr)
        close(handle);
    return file;
}

std::string DosGetCurrentDir()
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

bool DosSetCurrentDir(const std::string& path)
{
    return !path.empty() && chdir(path.c_str()) == 0;
}

std::string DosSearchPath(const std::string& name)
{
    if (name.empty())
        return {};
    if (IsReadableFile(name))
        return FullPath(name);
    const char* searchPath = std::getenv("PATH");
    if (searchPath == nullptr || name.find('/') != std::string::npos)
        return {};
    std::string dirs = searchPath;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry of PATH stands for the current directory, already tried.
        if (end > start) {
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (IsReadableFile(candidate))
                return FullPath(candidate);
        }
        start = end + 1;
    }
    return {};
}

void DosSetProgramName(const char* argv0)
{
    programName = argv0 != nullptr ? argv0 : "";
}

std::string DosProgramDir()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        if (programName.find('/') == std::string::npos)
            return {};
        self = std::filesystem::absolute(programName, error);
        if (error)
            return {};
    }
    return self.parent_path().string();
}

std::vector<DosDirEntry> DosFindFiles(const char* pattern, uint16_t attributes)
{
    std::vector<DosDirEntry> found;
    const std::string wanted = pattern != nullptr && *pattern != '\0' ? pattern : "*.*";
    std::unique_ptr<DIR, DirCloser> dir(opendir("."));
    if (!dir)
        return found;
    // The root directory has no "." and ".." entries to offer, as on the
    // systems with drives; elsewhere they lead back up.
    const bool root = DosGetCurrentDir() == "/";
    constexpr uint16_t Special = DosHidden | DosSystem | DosDirectory;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        const bool dots = name == "." || name == "..";
        if (dots && root)
            continue;
        if (!MatchesSearch(wanted, name))
            continue;
        struct stat info {};
        if (stat(name.c_str(), &info) != 0)
            continue;  // a dangling link or an entry gone meanwhile
        uint16_t bits = 0;
        if (S_ISDIR(info.st_mode))
            bits |= DosDirectory;
        else if (!S_ISREG(info.st_mode))
            bits |= DosSystem;  // devices, pipes and sockets are no files to load
        if (name[0] == '.' && !dots)
            bits |= DosHidden;
        // No write permission for anyone counts even for a user whom the
        // system would let write anyway.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(name.c_str(), W_OK) != 0)
            bits |= DosReadOnly;
        // An entry with a special bit is found only when the caller asked for it.
        if ((bits & Special & ~attributes) != 0)
            continue;
        const auto size = static_cast<unsigned long long>(info.st_size);
        found.push_back({name, static_cast<uint32_t>(std::min<unsigned long long>(size, 0xFFFFFFFFULL)), bits});
    }
    return found;
}

bool DosRedirectOutputToNull(int& savedHandle)
{
    savedHandle = -1;
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0)
        return false;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(null, STDOUT_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        close(null);
        return false;
    }
    close(null);
    savedHandle = saved;
    return true;
}

void DosRestoreOutput(int savedHandle)
{
    if (savedHandle < 0)
        return;
    std::fflush(stdout);
    dup2(savedHandle, STDOUT_FILENO);
    close(savedHandle);
}
