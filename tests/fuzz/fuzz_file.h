// One file in memory that a fuzz target fills with each input and hands to a
// reader by name, as the program would find it on disk: a regular file, so
// every check a reader makes of what it opens applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

class MemoryFile {
public:
    MemoryFile() : handle_(memfd_create("fuzz-input", 0))
    {
        if (handle_ < 0)
            std::abort();
    }
    ~MemoryFile() { close(handle_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents by the bytes; the file reads from its start again
    // under its name.
    void Fill(const uint8_t* data, std::size_t size)
    {
        if (ftruncate(handle_, 0) != 0 || pwrite(handle_, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
    int Handle() const { return handle_; }
    std::string Name() const { return "/proc/self/fd/" + std::to_string(handle_); }

private:
    int handle_;
};

// A directory of its own for the files a target writes, made once for the
// run and left empty by the targets.
inline std::string ScratchDirectory()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/varilume-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return path;
}

// Aborts on a broken promise; the fuzzer keeps the input that did it.
inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace fuzz
