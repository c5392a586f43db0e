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

// As the directory search has always done, a trailing ".*" also matches a
// name without an extension, so "*.*" is every name.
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

}  // namespace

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
        return std::filesystem::absolute(name).lexically_normal().string();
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
                return std::filesystem::absolute(candidate).lexically_normal().string();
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
