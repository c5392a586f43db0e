// The trace of what a person would hear or read (VARILUME_TRACE): one line
// per tone and per text drawn, appended, so that tests can follow messages,
// prompts and their erasure without looking at pixels.
#include <cstdio>
#include <cstdlib>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// Opened on the first line traced and kept open for the run; every line is
// flushed, because the run may end anywhere (an exit from deep inside).
std::FILE* traceFile = nullptr;
bool traceTried = false;
// Set by the backend that listens (TraceListen); null when none does.
TraceListener listener = nullptr;

}  // namespace

void TraceListen(TraceListener newListener)
{
    listener = newListener;
}

void TraceLine(const std::string& line)
{
    if (listener != nullptr)
        listener(line);
    if (!traceTried) {
        traceTried = true;
        const char* path = std::getenv("VARILUME_TRACE");
        if (path != nullptr && *path != '\0')
            traceFile = std::fopen(path, "a");
    }
    if (traceFile == nullptr)
        return;
    std::fputs(line.c_str(), traceFile);
    std::fputc('\n', traceFile);
    std::fflush(traceFile);
}

}  // namespace platform
