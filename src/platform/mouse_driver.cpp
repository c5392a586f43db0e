// The mouse driver and the table of user interrupt vectors it calls through.
// The driver keeps the pointer in mouse units within the ranges the program
// sets; the backends hand it events at screen pixels whenever they take input
// (inside key tests, key reads and mouse polls), and it calls the routine the
// program registered with function 0Ch: that is our interrupt time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// The vectors; DosSetVector changes them. VARILUME_VECTORS_TAKEN=1 fills the
// user vectors 60h..66h when the table is first used, as if other programs had
// taken them all, so that the program's "all in use" path can be run.
std::array<DosInterruptHandler, 256> vectors{};
bool vectorsReady = false;

// Stands for another program's routine in a taken vector; never called by us.
void ForeignRoutine(int, int, int) {}

// What the driver knows; the driver functions change it, events move it.
struct DriverState {
    int minX = 0, maxX = 639;
    int minY = 0, maxY = 479;
    int x = 0, y = 0;
    int buttons = 0;
    int mask = 0;            // user event mask of function 0Ch
    int userVector = 0;      // interrupt whose routine is called
    int mickeysX = 8, mickeysY = 16;
    int wheel = 0;           // wheel steps not yet read with function 20h
};
DriverState driver;

// The program's pixels per mouse unit when it told us (PlatformSetMouseScale).
double scaleX = 0.0, scaleY = 0.0;

// The real-coordinate mapping of the program (PlatformSetRealMapping).
int realHalfHeight = 0;
double realAspectFactor = 0.0;

void PrepareVectors()
{
    if (vectorsReady)
        return;
    vectorsReady = true;
    const char* taken = std::getenv("VARILUME_VECTORS_TAKEN");
    if (taken != nullptr && std::strcmp(taken, "1") == 0)
        for (int number = FirstUserVector; number <= LastUserVector; ++number)
            vectors[static_cast<size_t>(number)] = ForeignRoutine;
}

double ScaleX()
{
    if (scaleX > 0.0)
        return scaleX;
    return driver.maxX > 0 ? static_cast<double>(getmaxx()) / driver.maxX : 1.0;
}

double ScaleY()
{
    if (scaleY > 0.0)
        return scaleY;
    return driver.maxY > 0 ? static_cast<double>(getmaxy()) / driver.maxY : 1.0;
}

void ResetDriver()
{
    driver = DriverState{};
    driver.maxX = getmaxx();
    driver.maxY = getmaxy();
    driver.x = driver.maxX / 2;
    driver.y = driver.maxY / 2;
}

// The backend's way of letting events in at a mouse poll.
void PollBackend()
{
    if (ScriptMode())
        ScriptMousePoll();
    else if (WindowIsOpen())
        WindowMousePoll();
}

}  // namespace

int MouseUnitsForPixel(int pixel, double scale, int rangeMin, int rangeMax)
{
    if (!(scale > 0.0) || rangeMax < rangeMin)
        return std::clamp(pixel, rangeMin, std::max(rangeMin, rangeMax));
    // The candidate below the exact quotient, then upwards to the first
    // position that reaches the pixel: the same products as the program's.
    long long p = static_cast<long long>(std::floor(pixel / scale)) - 2;
    p = std::max<long long>(p, rangeMin);
    while (p < rangeMax && static_cast<long long>(p * scale) < pixel)
        ++p;
    return static_cast<int>(std::min<long long>(p, rangeMax));
}

void MouseDriverEvent(int px, int py, int buttons, int conditions)
{
    driver.x = MouseUnitsForPixel(px, ScaleX(), driver.minX, driver.maxX);
    driver.y = MouseUnitsForPixel(py, ScaleY(), driver.minY, driver.maxY);
    driver.buttons = buttons;
    if ((driver.mask & conditions) == 0 || !MouseDriverHasUserRoutine())
        return;
    vectors[static_cast<size_t>(driver.userVector)](buttons, driver.x, driver.y);
}

void MouseDriverWheel(int steps)
{
    driver.wheel += steps;
    if ((driver.mask & MouseWheelTurned) != 0 && MouseDriverHasUserRoutine())
        vectors[static_cast<size_t>(driver.userVector)](driver.buttons, driver.x, driver.y);
}

void MouseDriverRelease()
{
    driver.buttons = 0;
}

bool MouseDriverHasUserRoutine()
{
    PrepareVectors();
    return driver.mask != 0 && driver.userVector > 0 && driver.userVector < 256 &&
           vectors[static_cast<size_t>(driver.userVector)] != nullptr;
}

int MouseDriverButtons()
{
    return driver.buttons;
}

void RealToPixel(double x, double y, int& px, int& py)
{
    PlatformRealMapping mapping{realHalfHeight, realAspectFactor};
    if (mapping.halfHeight <= 0) {
        // The program has not said; the plain mapping of the screen in use.
        int xasp = 1, yasp = 1;
        getaspectratio(xasp, yasp);
        mapping = PlatformRealMapping{getmaxy() / 2, static_cast<double>(yasp) / xasp};
    }
    px = PlatformRealToPixelX(mapping, x);
    py = PlatformRealToPixelY(mapping, y);
}

}  // namespace platform

using platform::driver;

void PlatformSetRealMapping(int halfHeight, double aspectFactor)
{
    platform::realHalfHeight = halfHeight;
    platform::realAspectFactor = aspectFactor;
}

void PlatformSetMouseScale(double scaleX, double scaleY)
{
    platform::scaleX = scaleX;
    platform::scaleY = scaleY;
}

DosInterruptHandler DosGetVector(int number)
{
    platform::PrepareVectors();
    return number >= 0 && number < 256 ? platform::vectors[static_cast<size_t>(number)] : nullptr;
}

void DosSetVector(int number, DosInterruptHandler handler)
{
    platform::PrepareVectors();
    if (number >= 0 && number < 256)
        platform::vectors[static_cast<size_t>(number)] = handler;
}

bool MouseDriverPresent()
{
    if (platform::Headless())
        return false;
    if (platform::ScriptMode()) {
        const char* mouse = std::getenv("VARILUME_MOUSE");
        return mouse != nullptr && std::strcmp(mouse, "1") == 0;
    }
    return platform::DisplayAvailable();
}

void MouseDriverCall(int& ax, int& bx, int& cx, int& dx)
{
    if (!MouseDriverPresent()) {
        // Nobody answers: a reset reports no driver, everything else is lost.
        if (ax == MouseReset)
            ax = 0;
        return;
    }
    switch (ax) {
    case MouseReset:
        platform::ResetDriver();
        ax = 0xFFFF;
        bx = 2;
        break;
    case MouseStatus:
        platform::PollBackend();
        bx = driver.buttons;
        cx = driver.x;
        dx = driver.y;
        break;
    case MouseSetPointer:
        driver.x = std::clamp(cx, driver.minX, driver.maxX);
        driver.y = std::clamp(dx, driver.minY, driver.maxY);
        break;
    case MouseSetRangeX:
        driver.minX = std::min(cx, dx);
        driver.maxX = std::max(cx, dx);
        driver.x = std::clamp(driver.x, driver.minX, driver.maxX);
        break;
    case MouseSetRangeY:
        driver.minY = std::min(cx, dx);
        driver.maxY = std::max(cx, dx);
        driver.y = std::clamp(driver.y, driver.minY, driver.maxY);
        break;
    case MouseSetHandler:
        driver.mask = cx;
        driver.userVector = dx;
        break;
    case MouseSetMickeys:
        driver.mickeysX = cx;
        driver.mickeysY = dx;
        break;
    case MouseReadWheel:
        bx = driver.wheel;
        driver.wheel = 0;
        break;
    default:
        break;
    }
}
