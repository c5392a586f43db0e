// The graphical user interface: graphics set-up and the two screen windows
// in real coordinates, menus, messages and text input (expressions among
// them, and the report of faults), the pick cursor, the help viewer, the
// mouse, and the file listing and change of directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "expr/expr.h"

struct ViewportSettings;  // the graphics library's viewport record (platform.h)

// ---------------------------------------------------------------- graphics state and windows

// The one graphics state of the program (pixels, the real-coordinate mapping,
// the pick cursor, the mouse scale).
struct GrState {
    int16_t driver = 0;            // adapter code in use (detected when GrInit was given 0)
    int16_t mode = 0;              // graphics mode passed to initgraph
    int16_t errorCode = 0;         // graphresult after start-up
    int16_t colours = 0;           // number of colours
    int16_t foreground = 0;        // highest colour code, for cursors
    int16_t maxX = 0, maxY = 0;    // largest pixel column and row
    int16_t halfHeight = 0;        // pixels per unit of y
    double aspectRatio = 1.0;      // xasp / yasp
    double aspectFactor = 1.0;     // horizontal scale of the adapter
    double stretch = 1.0;          // extra horizontal scale of GrMoveTo/GrLineTo
    int16_t textSize = 1;          // character size for settextstyle
    int16_t frameThickness = 3;    // line thickness of menu boxes
    int16_t pages = 1;             // display pages available for drawing
    int16_t viewportX = 0, viewportY = 0;  // pixel origin of the current viewport
    int16_t penX = 0, penY = 0;    // absolute pixel of the drawing pen
    int16_t cursorX = 0, cursorY = 0;      // pick cursor position, kept between picks
    std::vector<unsigned char> cursorImage;  // the 25 x 25 pick cursor image
    unsigned char lastKey = 1;     // last key character read by the pick cursor
    int16_t mouseRangeX = 0, mouseRangeY = 0;  // extent of mouse coordinates
    double mouseScaleX = 0.0, mouseScaleY = 0.0;  // pixels per mouse unit
    bool active = false;           // graphics mode is on
    int savedOutput = -1;          // duplicate of the standard output while active
};

// The graphics state, for the modules that read its values.
const GrState& GrGetState();

// A framed screen window in real coordinates.
struct WindowRect {
    double xMin, xMax, yMin, yMax;
    int16_t frameColour;
};

extern const WindowRect MenuWindow;  // at the right: menus, messages, input
extern const WindowRect ViewWindow;  // at the left: the drawing

// A pixel position before it is cut to a whole pixel: pixel (x, y) covers
// x .. x + 1 and y .. y + 1 of it.
struct GrExactPoint {
    double x, y;
};
// Where the view window draws the real point (x, y), with its stretch; the
// lines of the view end on the pixels of this position cut to whole pixels.
GrExactPoint GrViewExactPixel(double x, double y);
// GrViewExactPixel of the count points (x[i], y[i]), into outX and outY
// (which may be x and y): the mapping read once for all of them.
void GrViewExactPixels(const double* x, const double* y, int count, double* outX, double* outY);
// Pixels across per pixel down that the view window gives one real unit.
double GrViewPixelAspect();
// The pixels of the screen, first and last of each axis, that the view window
// covers (its viewport).
struct GrPixelRect {
    int left, top, right, bottom;
};
GrPixelRect GrViewWindowPixels();
// The view window in the real coordinates the surface is drawn in (its
// stretch undone on x).
WindowRect GrViewDrawingArea();

// Brings graphics up on the adapter graphDriver (0: the one detected) or
// ends the program with code 1. Reads MouseInUse for the mouse's range.
void GrInit(int16_t graphDriver);
// Leaves graphics and gives the standard output back; safe to call twice.
void GrClose();
void GrMoveTo(double x, double y);
void GrLineTo(double x, double y);
// GrLineTo through each of the count points in turn, drawn in one library call.
void GrPolyLine(const double* x, const double* y, int count);
// Sets the drawing colour, folded for adapters with fewer colours.
void GrSetColor(int colour);
// The palette index that GrSetColor draws the colour code in.
int GrFoldColour(int colour);
// Writes text at the real point with the current colour, font and justification.
void GrTextAt(const char* text, double x, double y);
void GrSetViewportReal(double xMin, double yMin, double xMax, double yMax);
void GrClearWindow(const WindowRect& rect);
void GrClearMenuWindow();
void GrClearViewWindow();
void GrSetMenuViewport();
void GrClearScreen();
void GrDrawWindowFrame(const WindowRect& rect);
void GrDrawScreenFrame();
// Notes the library's viewport, and sets a noted one again with our pixel
// origin (Redraw and Transform Func give the caller's viewport back).
ViewportSettings GrNoteViewport();
void GrRestoreViewport(const ViewportSettings& noted);

// ---------------------------------------------------------------- messages and input

// Shows message and "Press Return:", waits for a key or a button, erases both.
void MsgWait(const char* message);
// Reads one line into buffer (of size bytes): from file, or edited after the
// prompt when interactive. False only at the end of the file.
bool MsgReadLine(std::FILE* file, bool interactive, const char* prompt, char* buffer,
                 std::size_t size);
// Edits the text in buffer (of size bytes) in place at the real point.
void MsgEditLine(double x, double y, char* buffer, std::size_t size, int colour);
// Editing key codes above 255, as returned by MsgEditKey.
enum MsgKey {
    MsgKeyLeft = 256,
    MsgKeyRight = 257,
    MsgKeyReturn = 258,
    MsgKeyDel = 259,
    MsgKeyIns = 260,
    MsgKeyBackspace = 261,
    MsgKeyEsc = 262,
    MsgKeyHome = 263,
    MsgKeyEnd = 264,
};
// The next editing key: a printable character or a MsgKey code.
int MsgEditKey();
// Why an input line gave no tree: the parse error code (0 for a parameter
// other than u and v) and the message the reader shows for it.
struct ExprInputFault {
    int parseError = 0;
    std::array<char, 32> message{};
};
// Parses one input line as the reader below takes it (the default text for
// an empty one); the tree, or null with fault filled in.
ExprTree* ExprParseInput(ExprText& text, const char* defaultText, ExprInputFault& fault);
// Reads lines (from file, or edited on the keyboard when keyboard is true)
// until one parses and uses only u and v, showing what is wrong with the
// others; null only at the end of the file.
ExprTree* ExprReadAndParse(std::FILE* file, bool keyboard, const char* prompt,
                           const char* defaultText, ExprText& text);
// After an action: shows the division-by-zero flag or the pending fault
// message, if any, in the current viewport.
void MainReportMathError();
// Lets the user pick a point with the cursor; returns it in real coordinates.
void GrPickPoint(double& x, double& y);
struct MenuGesture;
// GrPickPoint that also ends on a gesture (see MenuPickGesture), which it
// sets; a click outside the view window ends the pick as in GrPickPoint.
void GrPickPointGesture(double& x, double& y, MenuGesture& gesture);
// Reads one key of a pick; true when it ends the pick, else it may move (px, py).
bool GrPickKey(int& px, int& py);
// Sounds the speaker at frequency Hz for duration ms.
void GrBeep(int frequency, int duration);

// ---------------------------------------------------------------- menus

// A menu row: colour and a label of at most 19 characters; a menu is a
// title item followed by its entries.
struct MenuItem {
    int16_t colour;
    char label[20];
};

// Draws the menu of n entries (title first in items); returns the entry mask.
unsigned MenuDraw(int n, const MenuItem* items, bool clear);
void MenuFrame(int n, int colour);
unsigned MenuLabels(int n, const MenuItem* items);
// The entry (1..n) of the last menu drawn that the user chooses.
int MenuPick();
// What a pick may give besides a choice, over the view window.
struct MenuGesture {
    bool pressed = false;   // the left button went down inside the view window
    int px = 0, py = 0;     // there, in screen pixels; the events after it stay queued
    int wheelSteps = 0;     // or the wheel turned (away from the user positive)
    char key = 0;           // or pressed this letter of the caller's (upper case)
    bool rescaled = false;  // or the window's K-times picture changed its K
};
// MenuPick that also ends on a gesture: 0 with gesture set when the user
// pressed the left button inside the view window or turned the wheel, or
// pressed a letter of keys (upper case) that no entry starts with, or the
// window's K changed (so that a picture drawn at K is drawn again at once).
int MenuPickGesture(MenuGesture& gesture, const char* keys = "");
// Asks question (at most 19 characters) with Yes/No; true for Yes.
bool MenuConfirm(const char* question);

// ---------------------------------------------------------------- help

// Shows the section key of the help file, a page at a time.
void HelpShow(const char* fileName, const char* key);
// Longest text of a help line; the rest of a longer line is skipped.
constexpr std::size_t HelpLineLimit = 253;
// The MenuWindow is 20 characters of the 8-pixel font wide.
constexpr std::size_t HelpPieceWidth = 20;
// Reads the next line of a help file without its line end, cut at
// HelpLineLimit characters; false at the end of the file.
bool HelpReadLine(std::FILE* file, std::string& line);
// The pieces a help line is shown in, at most HelpPieceWidth characters each.
std::vector<std::string> HelpBreakLine(const std::string& line);

// ---------------------------------------------------------------- files and directories

// Lists the current directory, the files matching pattern and the subdirectories.
void DirListFiles(const char* pattern);
// Asks for a new directory and makes it current, reporting failures.
void DirChange();

// ---------------------------------------------------------------- mouse

// Whether the menus, picks, messages and the drawing read the mouse: off
// until start-up sets it from the configuration, turned off again when the
// handler cannot be set up or no driver answers to MouseInit.
void MouseSetInUse(bool inUse);
bool MouseInUse();
// True when a mouse driver answers.
bool MouseDetect();
// Installs the event handler; null on success, else a message.
const char* MouseInit();
bool MouseQueryEvent();
// Waits for and takes the oldest event; returns the overflow flag.
bool MouseGetEvent(int& x, int& y, int& buttons);
void MouseFlushEvents();
// True when an event with the right button down waits; the queue is left as it is.
bool MouseRightPressWaiting();
// The buttons held now (MouseLeft, MouseRight), as the driver's status gives them.
int MouseButtonsHeld();
// The wheel steps turned since the last call (away from the user positive).
int MouseWheelSteps();
void MouseSetPosition(int x, int y);
void MouseClose();
// Calls driver function with b, c, d; hands back the results in b, c, d.
int MouseCall(int function, int& b, int& c, int& d);
// Mouse button bits of MouseGetEvent.
constexpr int MouseLeft = 1;
constexpr int MouseRight = 2;
