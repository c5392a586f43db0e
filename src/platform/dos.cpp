// Directory services: the current directory, the search along PATH and the
// program's own location.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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
