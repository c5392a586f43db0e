// The stand-ins for the machine services the program was designed around:
// the graphics library, the console, the mouse driver and the operating
// system's directory services, over two display backends (a window, or a
// script without a window).
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

// ---------------------------------------------------------------- directories and files

// A stdio stream that closes itself on every way out, an unwinding included.
struct DosFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using DosFile = std::unique_ptr<std::FILE, DosFileCloser>;
// Closes file now; false when anything written to it was lost. A full disk
// shows only as a stream error or, for text still in the buffer, at the close.
inline bool DosFileClose(DosFile& file)
{
    std::FILE* stream = file.release();
    if (stream == nullptr) return false;
    const bool written = std::ferror(stream) == 0;
    return std::fclose(stream) == 0 && written;
}

// Opens path as std::fopen does with mode, but only a regular file: a
// directory, a device or a pipe fails at once (errno EINVAL), never waits for
// the other end. A path longer than the system takes in one call is opened
// one directory at a time. None on failure, errno saying why.
DosFile DosOpenRegular(const std::string& path, const char* mode);

// A file written under a temporary name beside its target and put in the
// target's place only when all of it was written: a save that fails (a full
// disk, a size limit, an unwinding, a signal) leaves the old file as it was
// and no partial file behind. A symbolic link is followed, so the file it
// names is replaced and the link stays. The new file keeps the old file's
// permission bits (never a set-id or sticky bit); a new name gets 0666 less
// the umask. Temporaries that a run ended by force left beside the target
// are removed when its next one is made.
class DosReplacingFile {
public:
    // Creates the temporary for target; test with bool. A target that exists
    // and is not a regular file (a directory, a device, a pipe), or that we
    // may not write, is refused.
    DosReplacingFile(const std::string& target, const char* mode);
    ~DosReplacingFile();  // removes the temporary unless committed
    DosReplacingFile(const DosReplacingFile&) = delete;
    DosReplacingFile& operator=(const DosReplacingFile&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    // The stream on the temporary; a writer with a stream of its own takes a
    // duplicate of its handle, never the temporary's name.
    std::FILE* get() const { return file_.get(); }
    // A new handle on the temporary, the caller's to close; -1 when none.
    int DuplicateHandle() const;
    // Closes the temporary and renames it over the target; false, with the
    // temporary removed and the target untouched, when anything was lost,
    // when the temporary's name no longer leads to the file written, or when
    // the target may no longer be written by us.
    bool Commit();

private:
    friend DosReplacingFile* DosCommitTogether(DosReplacingFile& first, DosReplacingFile& second);
    bool Close();                   // false when anything written was lost
    bool StillReplaceable() const;  // the checks Commit makes before the rename
    bool Rename();                  // then removes the temporary if it is still there
    void Remove();

    DosFile file_;
    std::string temporary_;  // empty once renamed or removed
    std::string target_;     // the file the links lead to
    dev_t device_ = 0;       // of the temporary made, to know it again
    ino_t inode_ = 0;
    int slot_ = -1;          // on the list of temporaries in progress
};

// Commits two files that belong together (a mesh and its matrix file): both
// are renamed only when both were written whole and may replace their
// targets; otherwise neither is, and both temporaries go. None on success,
// else the file that failed.
DosReplacingFile* DosCommitTogether(DosReplacingFile& first, DosReplacingFile& second);

// True when DosReplacingFile would take target now: a regular file we may
// write, or a new name in a directory we may write. A writer asks this
// before its questions and makes its temporary after them.
bool DosCanReplace(const std::string& target);

// The current directory as a full path; empty when it cannot be read.
std::string DosGetCurrentDir();
// Makes path the current directory; false when it does not exist.
bool DosSetCurrentDir(const std::string& path);
// Looks for name in the current directory, then in each directory of PATH;
// the path under which it was found, or empty.
std::string DosSearchPath(const std::string& name);
// The directory the running program was started from (from argv[0] and the
// system), or empty when unknown.
std::string DosProgramDir();
// Remembers argv[0] for DosProgramDir.
void DosSetProgramName(const char* argv0);

// ---------------------------------------------------------------- files and handles

// Attribute bits of a directory entry.
enum DosAttribute : uint16_t {
    DosReadOnly = 1,   // not writable by us
    DosHidden = 2,     // name begins with "." (but "." and "..")
    DosSystem = 4,
    DosDirectory = 16,
};

// One entry of a directory search.
struct DosDirEntry {
    std::string name;
    uint32_t size;        // bytes, saturated at 4 GiB - 1
    uint16_t attributes;  // DosAttribute bits
};

// The entries of the current directory matching pattern ('*' and '?', case
// ignored), in directory order. Ordinary files always; hidden, system and
// directory entries only when their bits are in attributes.
std::vector<DosDirEntry> DosFindFiles(const char* pattern, uint16_t attributes);

// Standard output sent to the null device (true on success) and given back.
bool DosRedirectOutputToNull(int& savedHandle);
void DosRestoreOutput(int savedHandle);

// ---------------------------------------------------------------- console

// True when a key can be read without waiting.
bool ConKeyWaiting();
// Reads a key without echo: a character, or 0 and then a scan code.
int ConReadKey();
// Sounds the speaker at frequency Hz for milliseconds, then stops.
void ConTone(int frequency, int milliseconds);
// Waits milliseconds (no real time in a scripted run).
void ConDelay(int milliseconds);

// The scan codes ConReadKey gives after a 0 for the keys that are no
// character, as the PC keyboard numbers them; every backend types them and
// the program reads them by these names.
enum PcScanCode {
    PcScanF1 = 59,
    PcScanF2 = 60,
    PcScanF3 = 61,
    PcScanF4 = 62,
    PcScanF5 = 63,
    PcScanF6 = 64,
    PcScanF7 = 65,
    PcScanF8 = 66,
    PcScanF9 = 67,
    PcScanF10 = 68,
    PcScanHome = 71,
    PcScanUp = 72,
    PcScanPgUp = 73,
    PcScanLeft = 75,
    PcScanRight = 77,
    PcScanEnd = 79,
    PcScanDown = 80,
    PcScanPgDn = 81,
    PcScanIns = 82,
    PcScanDel = 83,
};
// The scan codes of the letter keys A to Z, which Alt and a letter give
// after the 0.
inline constexpr int PcScanLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The scan code of Alt and letter, 'A' to 'Z'.
constexpr int PcScanAlt(char letter)
{
    return PcScanLetters[letter - 'A'];
}

// ---------------------------------------------------------------- mouse driver

// The user interrupts free for a program's own routines.
constexpr int FirstUserVector = 0x60;
constexpr int LastUserVector = 0x66;

// A user interrupt routine reached through the vector table 60h..66h; the
// driver calls it with the button bits, x and y in mouse units.
using DosInterruptHandler = void (*)(int buttons, int x, int y);
DosInterruptHandler DosGetVector(int number);
void DosSetVector(int number, DosInterruptHandler handler);

// True when a mouse driver is installed (its vector is set and not a bare return).
bool MouseDriverPresent();
// The driver's software interrupt: function in ax, arguments and results in
// bx, cx, dx; function 0Ch takes the event mask in cx and the user interrupt
// number whose routine it calls in dx.
void MouseDriverCall(int& ax, int& bx, int& cx, int& dx);

// The driver functions, as passed in ax.
enum MouseDriverFunction {
    MouseReset = 0x00,        // reset; ax non-zero when installed
    MouseStatus = 0x03,       // bx buttons, cx x, dx y (takes the events waiting)
    MouseSetPointer = 0x04,   // cx x, dx y
    MouseSetRangeX = 0x07,    // cx lowest, dx highest
    MouseSetRangeY = 0x08,    // cx lowest, dx highest
    MouseSetHandler = 0x0C,   // cx event mask, dx user interrupt number
    MouseSetMickeys = 0x0F,   // cx horizontal, dx vertical mickeys per 8 units
    MouseReadWheel = 0x20,    // bx wheel steps since the last read (away from the user
                              // positive), and the count starts again at 0
};

// ---------------------------------------------------------------- graphics library

// Driver codes and modes accepted by detectgraph and initgraph.
enum GraphDriverCode {
    DriverCga = 1,
    DriverEga = 3,
    DriverEga64 = 4,
    DriverEgaMono = 5,
    DriverHercules = 7,
    DriverVga = 9,
};

// Codes of the line, text and image operations.
constexpr int SolidLine = 0;        // setlinestyle
constexpr int DefaultFont = 0;      // settextstyle: the 8x8 bitmap font
constexpr int HorizontalText = 0;   // settextstyle: direction
constexpr int LeftText = 0, CentreText = 1, RightText = 2;   // settextjustify, horizontal
constexpr int BottomText = 0, TopText = 2;                   // settextjustify, vertical (centre 1)
constexpr int CopyPut = 0, XorPut = 1;                       // putimage

struct ViewportSettings {
    int left, top, right, bottom, clip;
};
struct LineSettings {
    int style;
    unsigned pattern;
    int thickness;
};
struct TextSettings {
    int font, direction, size, horizontal, vertical;
};

int registerbgidriver(int driver);
void detectgraph(int& driver, int& mode);
void initgraph(int& driver, int& mode, const char* path);
int graphresult();
const char* grapherrormsg(int code);
void closegraph();
int getmaxx();
int getmaxy();
int getmaxcolor();
void getaspectratio(int& xasp, int& yasp);
void setactivepage(int page);
void setvisualpage(int page);
void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(ViewportSettings& settings);
void clearviewport();
void cleardevice();
void setcolor(int colour);
int getcolor();
void setlinestyle(int style, unsigned pattern, int thickness);
void getlinesettings(LineSettings& settings);
void moveto(int x, int y);
void moverel(int dx, int dy);
int getx();
int gety();
void line(int x1, int y1, int x2, int y2);
// The numPoints - 1 connected segments through the x, y pairs of polyPoints,
// the same pixels as line() from each point to the next; like line(), it
// leaves the current position where it was.
void drawpoly(int numPoints, const int* polyPoints);
void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);
void gettextsettings(TextSettings& settings);
void outtext(const char* text);
int textwidth(const char* text);
int textheight(const char* text);
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buffer);
void putimage(int left, int top, const void* buffer, int op);
int getpixel(int x, int y);
void putpixel(int x, int y, int colour);

// The Hercules page 0 video memory (4 interleaved banks of 0x2000 bytes, 90
// bytes a row, leftmost pixel in the high bit), refreshed from the screen.
const uint8_t* HerculesVideoMemory();
// The video BIOS pixel read of page, column x, row y.
int BiosReadPixel(int page, int x, int y);
// The video BIOS pixel reads of page, columns 0 .. count - 1 of row y, into out.
void BiosReadRow(int page, int y, uint8_t* out, int count);

// ---------------------------------------------------------------- the orderly exit

// The steps of the exit that the layers above register, in the order taken:
// graphics off (with the standard output given back), then the mouse handler
// removed. The start directory is given back after them.
enum MainExitStep {
    MainExitGraphics,
    MainExitMouse,
    MainExitStepCount,
};
// Sets the action of a step (null: nothing to do at that step).
void MainSetExitStep(MainExitStep step, void (*action)());
// The directory MainExit makes current again.
void MainSetStartDir(const std::string& dir);
// Removes the temporaries in progress, takes the registered steps, restores
// the start directory, exits with code. Closing the window ends the program
// through it, with code 0, as Alt-Q does.
[[noreturn]] void MainExit(int16_t code);

// Called once at the start: a file-size limit makes a write fail instead of
// ending the run, and an interrupt, a termination or a hang-up removes the
// temporaries in progress before it ends the program with its own status;
// so does every exit.
void MainHandleSignals();
// The longest temporary's path the list holds, its end included.
constexpr std::size_t MainTemporaryPathSize = 4096;
// Puts path on the list of temporaries in progress; its slot, or -1 when it
// could not be noted.
int MainNoteTemporary(const std::string& path);
// Takes slot off the list (the temporary was renamed or removed); -1 is none.
void MainForgetTemporary(int slot);
// Removes every temporary on the list; safe inside a signal handler.
void MainRemoveTemporaries();

// ---------------------------------------------------------------- the picture at K times the resolution

// Keeps, beside the adapter's screen, the same picture at k times its
// resolution (1 .. 8; 0 stops keeping it), drawn by every operation from now
// on: positions, blocks of pixels, text dots and thick lines scale by k, thin
// lines stay one pixel wide. Taken up, it starts as the adapter's pages scaled.
// A window keeps it at the largest k that fits; a scripted run has none
// unless asked. Nothing the program reads back comes from it.
void GraphicsSetHiResScale(int k);
// Keeps the drawing of each page since it was last cleared, so that a new k
// draws the picture again at k instead of scaling up the adapter's pages: a
// thin line is one pixel wide at once after a window is resized. A page drawn
// on before this was asked is scaled up until it is next cleared. A window
// and the page keep them; a scripted run does not unless asked.
void GraphicsKeepSteps(bool on);
// The k in use, 0 when none is kept.
int GraphicsHiResScale();
// The page in view at k times the resolution, as colour indices row by row
// (width x height, the drawable rows only; colours as on the screen), or
// null when none is kept. Valid until the next graphics call.
const uint8_t* GraphicsHiResPage(int& width, int& height);

// A true-colour layer over the K-times picture: width x height RGBA pixels
// with their top left corner at K-times pixel (left, top). The window and the
// page show a pixel of it whose alpha is 255 in place of the page's; nothing
// the program reads back comes from it. It goes when K changes or is cleared.
struct GraphicsLayer {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// Shows layer in place of the one shown, and hands that one back in layer
// as it was given (empty when there was none), so that a caller drawing one
// layer after another fills the same two buffers and allocates nothing.
void GraphicsSetLayer(GraphicsLayer& layer);
void GraphicsClearLayer();
// The layer shown, or null for none.
const GraphicsLayer* GraphicsShownLayer();
// The pick cursor, put with image at adapter pixel (left, top), is on the
// screen (until hidden): the window and the page show the screen's pixels
// over the layer where the image changes them, so the cursor stays visible.
// The image must stay unchanged while shown.
void GraphicsCursorShown(const void* image, int left, int top);
void GraphicsCursorHidden();
// The K-times page in view as shown, RGB row by row, with the layer over it;
// empty (and 0 x 0) when no K-times picture is kept.
std::vector<uint8_t> GraphicsShownPicture(int& width, int& height);

// The red, green and blue of a colour index as the screen of the adapter in
// use shows it (VGA before graphics was first on).
struct GraphicsColour {
    uint8_t red, green, blue;
};
GraphicsColour GraphicsShownColour(int index);

// ---------------------------------------------------------------- without a window

// From now on graphics comes up in memory only, with neither a window nor a
// script: no display is needed, detection finds VGA, no key is ever waiting
// (a key read gives Return at once), tones and delays take no time and no
// mouse driver answers. Set before GrInit.
void PlatformSetHeadless(bool on);

// ---------------------------------------------------------------- the window

// Names the loaded file in the window's title ("Varilume - torus.fun", its
// directories left out); null or empty gives "Varilume".
void PlatformSetTitle(const char* fileName);
// From its making to the end of its scope, on every way out, the window (or
// page) goes on showing what it showed, however much is drawn meanwhile;
// after the release the picture is shown whole at the next refresh. A drag
// draws each step so, and never shows a view window half drawn. A hold within
// a hold leaves the outer one in force. Nothing changes in a scripted or
// headless run.
class PlatformPictureHold {
public:
    PlatformPictureHold();
    ~PlatformPictureHold();
    PlatformPictureHold(const PlatformPictureHold&) = delete;
    PlatformPictureHold& operator=(const PlatformPictureHold&) = delete;

private:
    bool outer_;
};
// True where the pointer and its buttons are the host's own, live: a window
// or the page. Each input test there hands the driver at most one movement,
// the newest, and the buttons' state is always known.
bool PlatformLiveInput();
// Adds "[note]" to the title after the file's name (null or "" for none).
void PlatformSetTitleNote(const char* note);

// ---------------------------------------------------------------- real coordinates

// How the program's real coordinates lie on the screen: y runs from 1 at the
// top row to -1 at row 2 x halfHeight, x from -1 at the left edge on the same
// scale times aspectFactor.
struct PlatformRealMapping {
    int halfHeight;
    double aspectFactor;
};

// A pixel coordinate truncated towards zero, as the mapping gives it; one off
// any screen (or not a number) is held inside the 16-bit range instead of
// overflowing the conversion.
inline int16_t PlatformSaturateToPixel(double value)
{
    constexpr double low = INT16_MIN;
    constexpr double high = INT16_MAX;
    // Without a branch, so that the points of a line are converted several at
    // a time: NaN fails both comparisons, and the second sends it to low.
    const double below = value >= high ? high : value;
    const double held = below > low ? below : low;
    return static_cast<int16_t>(static_cast<int>(held));
}

// Where real x and y fall before they are cut to whole pixels: pixel p
// covers p .. p + 1 of these.
inline double PlatformRealToExactX(const PlatformRealMapping& mapping, double x)
{
    const double h = mapping.halfHeight;
    return (x * h + h) * mapping.aspectFactor;
}

inline double PlatformRealToExactY(const PlatformRealMapping& mapping, double y)
{
    const double h = mapping.halfHeight;
    return -y * h + h;
}

// The pixel column of real x: trunc((x * halfHeight + halfHeight) * aspectFactor),
// saturated. Drawing at a stretch passes x times the stretch.
inline int16_t PlatformRealToPixelX(const PlatformRealMapping& mapping, double x)
{
    return PlatformSaturateToPixel(PlatformRealToExactX(mapping, x));
}

// The pixel row of real y: trunc(-y * halfHeight + halfHeight), saturated.
inline int16_t PlatformRealToPixelY(const PlatformRealMapping& mapping, double y)
{
    return PlatformSaturateToPixel(PlatformRealToExactY(mapping, y));
}

// ---------------------------------------------------------------- the program's hooks

// The program's mapping of real coordinates to pixels (PlatformRealToPixelX
// and Y with these values), which a scripted `point RX RY` click needs.
// GrInit calls it once the adapter's values are known; until then the plain
// mapping of the screen (getmaxy / 2, yasp / xasp) is used.
void PlatformSetRealMapping(int halfHeight, double aspectFactor);
// The program's pixels per mouse unit (GrState mouseScaleX, mouseScaleY), so
// that an event at a pixel reaches the program as the smallest mouse position
// it turns back into that pixel. Only needed where they differ from
// getmaxx / range and getmaxy / range (CGA lowers maxY by 2): GrInit may call
// it after setting them; 0 goes back to the driver's own ratio.
void PlatformSetMouseScale(double scaleX, double scaleY);

// ---------------------------------------------------------------- waiting on other threads

// One pause in a loop that waits for another core: it lets the core's twin
// run and saves power, and elsewhere at least gives the core up.
inline void PlatformCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() or for at most limit; whether done() came true. What
// another thread hands over usually comes within microseconds, sooner than
// a sleep and its wake-up.
template <class Done>
bool PlatformSpinFor(std::chrono::microseconds limit, Done done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            PlatformCpuRelax();
        }
        if (std::chrono::steady_clock::now() >= end)
            return done();
    }
}

// Waits until value is no longer old: spinning for at most spin first, then
// asleep until a notify_all on it.
inline void PlatformAwaitChange(const std::atomic<int>& value, int old, std::chrono::microseconds spin)
{
    if (!PlatformSpinFor(spin, [&] { return value.load(std::memory_order_acquire) != old; }))
        value.wait(old, std::memory_order_acquire);
}

// ---------------------------------------------------------------- the environment
//
// Read by the platform layer only (the program's command line is unchanged):
// VARILUME_SCRIPT=PATH   run without a window, input from the script PATH
// VARILUME_MOUSE=1       in a scripted run, a mouse driver is present
// VARILUME_TRACE=PATH    append "beep FREQ MS" per tone, "text PX PY COLOUR TEXT"
//                        per outtext, and in a window "sleep" each time a loop
//                        waiting for the user starts to sleep between its tests
// VARILUME_VECTORS_TAKEN=1  the user interrupts 60h..66h are all taken from the
//                        start (DosGetVector gives a routine for each), as when
//                        other programs hold them
//
// A script has one command a line; leading blanks are ignored, and empty lines
// and lines starting with '#' are skipped:
//   type TEXT            every character after "type " to the line end, blanks
//                        included, one key press each
//   key NAME ...         named keys, in any case: Return Esc Backspace Tab Space,
//                        Up Down Left Right Home End PgUp PgDn Ins Del, F1..F10,
//                        Alt-A..Alt-Z (0 and the PC scan code of each), a single
//                        printable character, #N for the byte N
//   mouse X Y [left] [right]  one driver event at screen pixel (X, Y) with the
//                        named buttons held; none named is a movement
//   click X Y            mouse X Y left
//   point RX RY          a left click at the pixel of real point (RX, RY), stretch 1
//   wheel N              N steps of the mouse wheel (N > 0 away from the user),
//                        where the pointer is
// A click and a point release the button once the program has taken their
// event, without an event of their own; a `mouse` line holds its buttons until
// the next one, so a drag is a run of `mouse X Y left` lines ended by a
// `mouse X Y` (or a click).
//   idle N               the next N key tests find no key waiting
//   shot PATH            the screen as shown, written to PATH as a binary PPM
//   scale K              keep the picture at K times the resolution (1..8, 0 none), as a window would
//   picture PATH         that picture as the window shows it (with the true-colour layer), as a PPM
// A pixel reaches the program as the smallest mouse position that maps back to
// it. Commands are carried out in order, each when the program tests for or
// reads input and everything of the command before it has been taken (keys
// read, the event taken or flushed); a shot at that same moment. Mouse commands
// without a driver are dropped. A bad line ends the run with status 2; so does
// a key read with the script used up, or 10,000 input tests in a row with
// nothing carried out ("Input script ended" on the error stream).
//
// The mouse driver also answers function 3 (CX = x, DX = y, BX = buttons), the
// status read; like key tests, it is a moment at which input events are taken
// and the user routine of function 0Ch may be called.
