// Messages, prompts and text input in the lower part of the MenuWindow: the
// message that waits for Return or a click, the line editor, the reading of a
// line from a file or from the user, and the speaker beep.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

namespace {

// Fixed places of the dialogue in the MenuWindow.
constexpr double DialogueX = 1.25;
constexpr double PromptY = -0.7;
constexpr double MessageY = -0.8;
constexpr double InputY = -0.9;

constexpr int MessageColour = 4;  // red
constexpr int PromptColour = 3;   // cyan

// The tone of every refusal of the editor.
constexpr int RefusalFrequency = 1000;
constexpr int RefusalDuration = 100;

// Longest line the file reader takes at once, as the expression texts hold.
constexpr std::size_t FileLineLimit = 1024;

// The editor shows the text from 10 characters before the cursor once the
// cursor is past character 15, so the cursor stays in the MenuWindow.
constexpr int ScrollStart = 15;
constexpr int ScrollBack = 10;

// Insert or overwrite; the Ins key flips it, and it stays as the user left it
// from one edit to the next.
bool insertMode = true;

const char* CursorMark()
{
    return insertMode ? "_" : "-";
}

// The editing code of a scan code read after a 0, or 0 for a key without one.
int ExtendedEditKey(int scan)
{
    switch (scan) {
    case PcScanLeft: return MsgKeyLeft;
    case PcScanRight: return MsgKeyRight;
    case PcScanDel: return MsgKeyDel;
    case PcScanIns: return MsgKeyIns;
    case PcScanHome: return MsgKeyHome;
    case PcScanEnd: return MsgKeyEnd;
    default: return 0;
    }
}

// The editing code of an ordinary character, or 0 for one the editor ignores.
int CharacterEditKey(int c)
{
    switch (c) {
    case 13:
    case 10: return MsgKeyReturn;
    case 8: return MsgKeyBackspace;
    case 27: return MsgKeyEsc;
    default: return (c >= 32 && c <= 126) ? c : 0;
    }
}

void Refuse()
{
    GrBeep(RefusalFrequency, RefusalDuration);
}

// Writes the shown part of the text and the cursor mark in colour, or erases
// them with colour 0: the same strings at the same places.
void ShowEditLine(const char* shown, int column, int charWidth, double x, double y,
                  int colour, int cursorColour)
{
    GrSetColor(colour);
    GrTextAt(shown, x, y);
    GrSetColor(cursorColour);
    GrMoveTo(x, y);
    moverel(column * charWidth, 0);
    outtext(CursorMark());
}

}  // namespace

// ---------------------------------------------------------------- messages

void MsgWait(const char* message)
{
    // Help pages and listings wait with an empty message: "Press Return:" alone.
    const bool hasMessage = message != nullptr && message[0] != '\0';
    GrSetColor(MessageColour);
    if (hasMessage)
        GrTextAt(message, DialogueX, MessageY);
    GrTextAt("Press Return:", DialogueX, InputY);
    if (MouseInUse())
        MouseFlushEvents();

    bool done = false;
    while (!done) {
        if (ConKeyWaiting()) {
            // Both characters of an extended key, so that none is left over
            // for whatever reads the keyboard next.
            if (ConReadKey() == 0)
                ConReadKey();
            done = true;
        }
        if (MouseInUse() && MouseQueryEvent()) {
            int x = 0, y = 0, buttons = 0;
            MouseGetEvent(x, y, buttons);
            // A bare movement in the same pass must not undo a key just read.
            done = done || buttons != 0;
        }
    }

    GrSetColor(0);
    if (hasMessage)
        GrTextAt(message, DialogueX, MessageY);
    GrTextAt("Press Return:", DialogueX, InputY);
}

void GrBeep(int frequency, int duration)
{
    ConTone(frequency, duration);
}

// ---------------------------------------------------------------- reading a line

bool MsgReadLine(std::FILE* file, bool interactive, const char* prompt, char* buffer,
                 std::size_t size)
{
    if (interactive) {
        GrSetColor(PromptColour);
        GrTextAt(prompt, DialogueX, PromptY);
        MsgEditLine(DialogueX, InputY, buffer, size, PromptColour);
        GrSetColor(0);
        GrTextAt(prompt, DialogueX, PromptY);
        return true;
    }

    // Read into a line of our own first: a failed read leaves the caller's
    // buffer as it was.
    if (file == nullptr || size == 0)
        return false;
    std::array<char, FileLineLimit> line{};
    const int limit = static_cast<int>(std::min(size, FileLineLimit));
    if (std::fgets(line.data(), limit, file) == nullptr)
        return false;
    std::size_t length = std::strlen(line.data());
    const bool lineEnded = length > 0 && line[length - 1] == '\n';
    if (length > 0)
        line[--length] = '\0';  // normally the newline
    // A file whose lines end in CR LF (written where that is the custom) reads
    // as a text-mode read there gives it: without the CR, which no expression
    // or number may hold.
    if (lineEnded && length > 0 && line[length - 1] == '\r')
        line[--length] = '\0';
    std::memcpy(buffer, line.data(), length + 1);
    return true;
}

// ---------------------------------------------------------------- the line editor

int MsgEditKey()
{
    for (;;) {
        const int c = ConReadKey();
        const int key = c == 0 ? ExtendedEditKey(ConReadKey()) : CharacterEditKey(c);
        if (key != 0)
            return key;
    }
}

void MsgEditLine(double x, double y, char* buffer, std::size_t size, int colour)
{
    if (buffer == nullptr || size == 0)
        return;
    // The text may not be longer than the caller's buffer, terminator included.
    buffer[size - 1] = '\0';
    int length = static_cast<int>(std::strlen(buffer));
    const int capacity = static_cast<int>(size) - 1;
    int cursor = 0;

    const ViewportSettings notedViewport = GrNoteViewport();
    GrSetMenuViewport();
    TextSettings notedText{};
    gettextsettings(notedText);
    settextstyle(DefaultFont, HorizontalText, GrGetState().textSize);
    const int charWidth = textwidth(" ");
    const int foreground = GrGetState().foreground;

    bool editing = true;
    while (editing) {
        const int first = cursor > ScrollStart ? cursor - ScrollBack : 0;
        ShowEditLine(buffer + first, cursor - first, charWidth, x, y, colour, foreground);
        const int key = MsgEditKey();
        ShowEditLine(buffer + first, cursor - first, charWidth, x, y, 0, 0);

        switch (key) {
        case MsgKeyLeft:
            if (cursor > 0)
                --cursor;
            else
                Refuse();
            break;
        case MsgKeyRight:
            if (cursor < length)
                ++cursor;
            else
                Refuse();
            break;
        case MsgKeyHome:
            cursor = 0;
            break;
        case MsgKeyEnd:
            cursor = length;
            break;
        case MsgKeyDel:
            if (cursor < length) {
                std::memmove(buffer + cursor, buffer + cursor + 1, length - cursor);
                --length;
            } else {
                Refuse();
            }
            break;
        case MsgKeyBackspace:
            if (cursor > 0) {
                std::memmove(buffer + cursor - 1, buffer + cursor, length - cursor + 1);
                --cursor;
                --length;
            } else {
                Refuse();
            }
            break;
        case MsgKeyEsc:
            buffer[0] = '\0';
            length = 0;
            cursor = 0;
            break;
        case MsgKeyIns:
            insertMode = !insertMode;
            break;
        case MsgKeyReturn:
            editing = false;
            break;
        default: {
            // A printable character. It is refused like the other impossible
            // edits when the text would no longer fit the caller's buffer.
            const bool grows = insertMode || cursor == length;
            if (grows && length >= capacity) {
                Refuse();
                break;
            }
            if (insertMode) {
                std::memmove(buffer + cursor + 1, buffer + cursor, length - cursor + 1);
                ++length;
            } else if (cursor == length) {
                buffer[length + 1] = '\0';
                ++length;
            }
            buffer[cursor] = static_cast<char>(key);
            ++cursor;
            break;
        }
        }
    }

    settextstyle(notedText.font, notedText.direction, notedText.size);
    GrRestoreViewport(notedViewport);
}
