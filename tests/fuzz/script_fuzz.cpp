// Any bytes as an input script. The reader takes every line or names the
// first wrong one: the lines before it read without a fault, and that line
// alone is wrong again, as the first line of a script of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "platform/platform_internal.h"

namespace {

constexpr char Prefix[] = "Input script line ";

// The line number the message names, or 0 when it names none.
int NamedLine(const std::string& message)
{
    if (message.compare(0, sizeof Prefix - 1, Prefix) != 0)
        return 0;
    return std::atoi(message.c_str() + sizeof Prefix - 1);
}

// The first count lines of text, each with its line end.
std::string FirstLines(const std::string& text, int count, std::string& next)
{
    std::size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t end = text.find('\n', start);
        fuzz::Check(end != std::string::npos || i + 1 == count);
        if (i + 1 == count) {
            next = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            return text.substr(0, start);
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string message = platform::ScriptLoadText(text);
    if (message.empty())
        return 0;
    const int line = NamedLine(message);
    fuzz::Check(line >= 1 && message.back() == '\n');
    std::string wrong;
    const std::string before = FirstLines(text, line, wrong);
    fuzz::Check(platform::ScriptLoadText(before).empty());
    fuzz::Check(NamedLine(platform::ScriptLoadText(wrong + "\n")) == 1);
    return 0;
}
