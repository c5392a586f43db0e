// The script backend: a run without a window, its input read from the file
// VARILUME_SCRIPT names. One line is one command; commands are carried out in
// order, each one when the program asks for input and everything of the
// command before it has been taken:
//  - key commands (type, key) and idle at key tests and key reads;
//  - mouse commands (mouse, click, point, wheel) at mouse polls, since the program
//    looks at the mouse before the keyboard in each pass of its waits, and a
//    key seen in the same pass as a click would overrule it; an event counts
//    as taken at the next mouse poll (the program has asked for more) or when
//    the program blocks on a key read (the event is left to the queue);
//  - shot at the same moment as the next command would be.
// A blocking key read carries out a mouse command at once, as a driver would
// deliver a click at interrupt time while the program waits for a key, and
// ends an idle. Mouse commands are dropped without a driver, and taken at once
// when the program has installed no routine.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

namespace platform {
namespace {

enum class CommandKind { Keys, Mouse, Point, Wheel, Idle, Shot, Picture, Scale };

struct ScriptCommand {
    CommandKind kind = CommandKind::Keys;
    std::vector<int> keys;      // Keys: the codes in order
    int x = 0, y = 0;           // Mouse: screen pixel
    int buttons = 0;            // Mouse, Point: bit 0 left, bit 1 right
    bool releases = false;      // Mouse, Point: a click, let go once taken
    long steps = 0;             // Wheel
    double realX = 0.0, realY = 0.0;  // Point
    long count = 0;             // Idle, Scale
    std::string path;           // Shot, Picture, absolute
    int lineNumber = 0;
};

// Named keys of `key`: one code, or 0 and a scan code.
struct KeyName {
    const char* name;
    int code;
    int scan;  // -1 for a plain character
};

constexpr KeyName KeyNames[] = {
    {"Return", 13, -1}, {"Esc", 27, -1}, {"Backspace", 8, -1}, {"Tab", 9, -1}, {"Space", 32, -1},
    {"Up", 0, PcScanUp}, {"Down", 0, PcScanDown}, {"Left", 0, PcScanLeft}, {"Right", 0, PcScanRight},
    {"Home", 0, PcScanHome}, {"End", 0, PcScanEnd}, {"PgUp", 0, PcScanPgUp}, {"PgDn", 0, PcScanPgDn},
    {"Ins", 0, PcScanIns}, {"Del", 0, PcScanDel},
    {"F1", 0, PcScanF1}, {"F2", 0, PcScanF2}, {"F3", 0, PcScanF3}, {"F4", 0, PcScanF4}, {"F5", 0, PcScanF5},
    {"F6", 0, PcScanF6}, {"F7", 0, PcScanF7}, {"F8", 0, PcScanF8}, {"F9", 0, PcScanF9}, {"F10", 0, PcScanF10},
};

// Input tests in a row (key tests and mouse polls) that may carry out nothing
// before the run is taken to be stuck.
constexpr long EmptyTestLimit = 10000;

// What has been asked for when the script moves on.
enum class Asker { KeyTest, KeyRead, MousePoll };

// The script, read at the first request; the delivery state below is changed
// only by Advance and the three entry points.
std::vector<ScriptCommand> commands;
bool loaded = false;
size_t nextCommand = 0;                 // first command not yet carried out
const ScriptCommand* current = nullptr;  // the command carried out last, until taken
size_t keyIndex = 0;                    // keys of *current already read
long idleLeft = 0;                      // key tests *current (an idle) still answers
bool mouseTaken = false;                // the event of *current has been taken
long emptyTests = 0;                    // tests in a row that got nothing

// The message is written whole, a byte 0 of a wrong line included.
[[noreturn]] void EndScript(const std::string& message)
{
    closegraph();
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

// A line of the script that is no command: its message, carried up to the
// reading of the whole script, which ends the run with it.
struct ScriptLineError {
    std::string message;
};

[[noreturn]] void ScriptError(int lineNumber, const std::string& what)
{
    char line[64];
    std::snprintf(line, sizeof line, "Input script line %d: ", lineNumber);
    throw ScriptLineError{line + what + "\n"};
}

bool SameName(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ParseLong(const std::string& word, long& value)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseReal(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Appends the codes of one `key` word; false when the word names no key.
bool AddNamedKey(const std::string& word, std::vector<int>& keys)
{
    for (const KeyName& k : KeyNames)
        if (SameName(word, k.name)) {
            keys.push_back(k.code);
            if (k.scan >= 0)
                keys.push_back(k.scan);
            return true;
        }
    if (word.size() == 5 && SameName(word.substr(0, 4), "Alt-") && std::isalpha(static_cast<unsigned char>(word[4]))) {
        keys.push_back(0);
        keys.push_back(PcScanAlt(static_cast<char>(std::toupper(static_cast<unsigned char>(word[4])))));
        return true;
    }
    if (word.size() > 1 && word[0] == '#') {
        long value = 0;
        if (!ParseLong(word.substr(1), value) || value < 0 || value > 255)
            return false;
        keys.push_back(static_cast<int>(value));
        return true;
    }
    if (word.size() == 1 && word[0] > 32 && word[0] < 127) {
        keys.push_back(static_cast<unsigned char>(word[0]));
        return true;
    }
    return false;
}

ScriptCommand ParseLine(const std::string& body, int lineNumber, const std::filesystem::path& base)
{
    ScriptCommand command;
    command.lineNumber = lineNumber;
    const size_t blank = body.find_first_of(" \t");
    const std::string verb = body.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : body.substr(blank + 1);
    const std::vector<std::string> args = Words(rest);

    if (verb == "type") {
        // Everything after the one blank, blanks included, one key each.
        command.kind = CommandKind::Keys;
        for (unsigned char c : rest)
            command.keys.push_back(c);
        return command;
    }
    if (verb == "key") {
        command.kind = CommandKind::Keys;
        if (args.empty())
            ScriptError(lineNumber, "key needs at least one key name");
        for (const std::string& word : args)
            if (!AddNamedKey(word, command.keys))
                ScriptError(lineNumber, "no key is named " + word);
        return command;
    }
    if (verb == "mouse" || verb == "click") {
        command.kind = CommandKind::Mouse;
        long x = 0, y = 0;
        if (args.size() < 2 || !ParseLong(args[0], x) || !ParseLong(args[1], y) || x < -32768 || x > 32767 ||
            y < -32768 || y > 32767)
            ScriptError(lineNumber, verb + " needs a pixel X Y");
        command.x = static_cast<int>(x);
        command.y = static_cast<int>(y);
        if (verb == "click") {
            if (args.size() != 2)
                ScriptError(lineNumber, "click takes X Y only");
            command.buttons = 1;
            command.releases = true;
            return command;
        }
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "left")
                command.buttons |= 1;
            else if (args[i] == "right")
                command.buttons |= 2;
            else
                ScriptError(lineNumber, "no button is named " + args[i]);
        }
        return command;
    }
    if (verb == "point") {
        command.kind = CommandKind::Point;
        command.buttons = 1;
        command.releases = true;
        if (args.size() != 2 || !ParseReal(args[0], command.realX) || !ParseReal(args[1], command.realY))
            ScriptError(lineNumber, "point needs real coordinates RX RY");
        return command;
    }
    if (verb == "wheel") {
        command.kind = CommandKind::Wheel;
        if (args.size() != 1 || !ParseLong(args[0], command.steps) || command.steps == 0 || command.steps < -100 ||
            command.steps > 100)
            ScriptError(lineNumber, "wheel needs a number of steps, -100 to 100 and not 0");
        return command;
    }
    if (verb == "idle") {
        command.kind = CommandKind::Idle;
        if (args.size() != 1 || !ParseLong(args[0], command.count) || command.count < 0)
            ScriptError(lineNumber, "idle needs a count");
        return command;
    }
    if (verb == "scale") {
        command.kind = CommandKind::Scale;
        if (args.size() != 1 || !ParseLong(args[0], command.count) || command.count < 0 || command.count > 8)
            ScriptError(lineNumber, "scale needs a number from 0 to 8");
        return command;
    }
    if (verb == "shot" || verb == "picture") {
        command.kind = verb == "shot" ? CommandKind::Shot : CommandKind::Picture;
        std::string path = rest;
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
            path.pop_back();
        while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
            path.erase(path.begin());
        if (path.empty())
            ScriptError(lineNumber, verb + " needs a file name");
        // Relative to where the run started, whatever directory the program
        // has changed to since.
        command.path = (base / path).string();
        return command;
    }
    ScriptError(lineNumber, "unknown command " + verb);
}

void ParseScript(std::istream& file)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::current_path(error);
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        const std::string body = line.substr(start);
        if (body.empty() || body[0] == '#')
            continue;
        commands.push_back(ParseLine(body, lineNumber, base));
    }
}

void LoadScript()
{
    if (loaded)
        return;
    loaded = true;
    const char* path = std::getenv("VARILUME_SCRIPT");
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file)
        EndScript(std::string("Input script cannot be read: ") + (path != nullptr ? path : "") + "\n");
    try {
        ParseScript(file);
    } catch (const ScriptLineError& error) {
        EndScript(error.message);
    }
}

bool CurrentTaken()
{
    if (current == nullptr)
        return true;
    switch (current->kind) {
    case CommandKind::Keys: return keyIndex >= current->keys.size();
    case CommandKind::Idle: return idleLeft <= 0;
    case CommandKind::Mouse:
    case CommandKind::Point:
    case CommandKind::Wheel: return mouseTaken;
    case CommandKind::Shot:
    case CommandKind::Picture:
    case CommandKind::Scale: return true;
    }
    return true;
}

bool IsMouseCommand(const ScriptCommand& command)
{
    return command.kind == CommandKind::Mouse || command.kind == CommandKind::Point ||
           command.kind == CommandKind::Wheel;
}

// The event of current has been taken: a click lets its button go.
void TakeMouse()
{
    mouseTaken = true;
    if (current->releases)
        MouseDriverRelease();
}

void DeliverMouse(const ScriptCommand& command)
{
    if (command.kind == CommandKind::Wheel) {
        MouseDriverWheel(static_cast<int>(command.steps));
        return;
    }
    int px = command.x;
    int py = command.y;
    if (command.kind == CommandKind::Point)
        RealToPixel(command.realX, command.realY, px, py);
    // A button named is pressed, held before or not; one held before and not
    // named now is let go.
    const int before = MouseDriverButtons();
    int conditions = MouseMoved;
    for (const MouseButtonConditions& button : MouseButtons) {
        if ((command.buttons & button.bit) != 0)
            conditions |= button.pressed;
        else if ((before & button.bit) != 0)
            conditions |= button.released;
    }
    MouseDriverEvent(px, py, command.buttons, conditions);
}

// Carries out the commands that may be carried out now; true when one was.
bool Advance(Asker asker)
{
    LoadScript();
    if (current != nullptr && IsMouseCommand(*current) && !mouseTaken &&
        (asker == Asker::MousePoll || asker == Asker::KeyRead))
        TakeMouse();
    if (current != nullptr && current->kind == CommandKind::Idle && asker == Asker::KeyRead)
        idleLeft = 0;

    bool carriedOut = false;
    while (CurrentTaken() && nextCommand < commands.size()) {
        const ScriptCommand& command = commands[nextCommand];
        switch (command.kind) {
        case CommandKind::Shot:
        case CommandKind::Picture:
            if (!(command.kind == CommandKind::Shot ? WriteVisiblePpm(command.path) : WriteShownPicturePpm(command.path)))
                std::fprintf(stderr, "Input script line %d: cannot write %s\n", command.lineNumber,
                             command.path.c_str());
            break;
        case CommandKind::Scale:
            GraphicsSetHiResScale(static_cast<int>(command.count));
            break;
        case CommandKind::Keys:
        case CommandKind::Idle:
            if (asker == Asker::MousePoll)
                return carriedOut;
            keyIndex = 0;
            idleLeft = command.count;
            break;
        case CommandKind::Mouse:
        case CommandKind::Point:
        case CommandKind::Wheel:
            if (MouseDriverPresent() && MouseDriverHasUserRoutine() && asker == Asker::KeyTest)
                return carriedOut;
            // Without a routine nobody takes the event; the driver still
            // follows the pointer, as it would.
            if (MouseDriverPresent())
                DeliverMouse(command);
            mouseTaken = false;
            break;
        }
        current = &command;
        ++nextCommand;
        carriedOut = true;
        if (IsMouseCommand(command)) {
            if (MouseDriverPresent() && MouseDriverHasUserRoutine() && asker != Asker::KeyRead)
                break;
            TakeMouse();
        }
    }
    return carriedOut;
}

bool KeyAvailable()
{
    return current != nullptr && current->kind == CommandKind::Keys && keyIndex < current->keys.size();
}

bool Idling()
{
    return current != nullptr && current->kind == CommandKind::Idle && idleLeft > 0;
}

bool UsedUp()
{
    return nextCommand >= commands.size() && CurrentTaken();
}

// A test that got nothing; the run ends when the program keeps testing
// with nothing left that could ever answer it.
void CountEmptyTest(bool carriedOut)
{
    if (carriedOut || Idling()) {
        emptyTests = 0;
        return;
    }
    if (++emptyTests >= EmptyTestLimit)
        EndScript("Input script ended\n");
}

}  // namespace

bool ScriptKeyWaiting()
{
    const bool carriedOut = Advance(Asker::KeyTest);
    if (Idling()) {
        --idleLeft;
        emptyTests = 0;
        return false;
    }
    if (KeyAvailable()) {
        emptyTests = 0;
        return true;
    }
    CountEmptyTest(carriedOut);
    return false;
}

int ScriptReadKey()
{
    for (;;) {
        Advance(Asker::KeyRead);
        if (KeyAvailable()) {
            emptyTests = 0;
            return current->keys[keyIndex++];
        }
        if (UsedUp())
            EndScript("Input script ended\n");
    }
}

void ScriptMousePoll()
{
    // A key waiting does not answer a mouse poll: a program that waits for
    // the mouse alone would otherwise never be found stuck.
    CountEmptyTest(Advance(Asker::MousePoll));
}

void ScriptUseText(const std::string& text)
{
    if (const std::string error = ScriptLoadText(text); !error.empty())
        EndScript(error);
}

std::string ScriptLoadText(const std::string& text)
{
    commands.clear();
    loaded = true;
    nextCommand = 0;
    current = nullptr;
    keyIndex = 0;
    idleLeft = 0;
    mouseTaken = false;
    emptyTests = 0;
    std::istringstream input(text);
    try {
        ParseScript(input);
    } catch (const ScriptLineError& error) {
        return error.message;
    }
    return {};
}

}  // namespace platform
