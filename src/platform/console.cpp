// The console: the key-waiting test, the key read without echo, the speaker
// and the delay, each handed to the backend in use — the script, the window,
// or (while no window is open) the terminal the program was started from.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// The terminal's own settings while a key is read without echo.
class RawTerminal {
public:
    RawTerminal()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios raw = saved_;
        // No echo, no line editing, and Return read as 13 as the keyboard gives it.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

bool ScriptMode()
{
    static const bool scripted = [] {
        const char* path = std::getenv("VARILUME_SCRIPT");
        return path != nullptr && *path != '\0';
    }();
    return scripted;
}

bool TerminalKeyWaiting()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

int TerminalReadKey()
{
    RawTerminal raw;
    unsigned char c = 0;
    // A closed input answers as Return would, so a prompt cannot hang the run.
    if (read(STDIN_FILENO, &c, 1) != 1)
        return 13;
    return c;
}

void RequestQuit()
{
    MainExit(0);
}

// The file name and the note of the title, kept for PlatformSetTitleNote
// (made at their first use: backends make their first title at start-up).
std::string& TitleName()
{
    static std::string name;
    return name;
}

std::string& TitleNote()
{
    static std::string note;
    return note;
}

std::string WindowTitle(const char* fileName)
{
    constexpr const char* ProgramTitle = "Varilume";
    std::string name = fileName != nullptr ? fileName : "";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    TitleName() = name;
    std::string title = name.empty() ? ProgramTitle : std::string(ProgramTitle) + " - " + name;
    if (!TitleNote().empty())
        title += " [" + TitleNote() + "]";
    return title;
}

}  // namespace platform

void PlatformSetTitleNote(const char* note)
{
    platform::TitleNote() = note != nullptr ? note : "";
    const std::string name = platform::TitleName();
    PlatformSetTitle(name.empty() ? nullptr : name.c_str());
}

bool ConKeyWaiting()
{
    if (platform::Headless())
        return false;
    if (platform::ScriptMode())
        return platform::ScriptKeyWaiting();
    if (platform::WindowIsOpen())
        return platform::WindowKeyWaiting();
    return platform::TerminalKeyWaiting();
}

int ConReadKey()
{
    // Nobody is there to press a key; Return lets any prompt go on at once.
    if (platform::Headless())
        return 13;
    if (platform::ScriptMode())
        return platform::ScriptReadKey();
    if (platform::WindowIsOpen())
        return platform::WindowReadKey();
    return platform::TerminalReadKey();
}

void ConTone(int frequency, int milliseconds)
{
    char line[64];
    std::snprintf(line, sizeof line, "beep %d %d", frequency, milliseconds);
    platform::TraceLine(line);
    if (platform::NoWindow())
        return;
    platform::WindowTone(frequency, milliseconds);
}

void ConDelay(int milliseconds)
{
    if (platform::NoWindow() || milliseconds <= 0)
        return;
    if (platform::WindowIsOpen())
        platform::WindowDelay(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
