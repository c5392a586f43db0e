// The window backend: an SDL window showing the page in view at K times the
// adapter's resolution, K the largest whole factor that fits, centred in the
// window and never stretched across (a screen whose pixels are not square is
// stretched down to 4:3), so that every thin line is one pixel wide; the keyboard translated to PC key codes, the pointer handed to
// the mouse driver, and a square wave for the speaker. Input events are taken
// only when the program tests or reads input, which is the mouse driver's
// interrupt time; the picture is refreshed then, and while the program draws
// at most 60 times a second. What the window does just as the page does (the
// key queue, the buttons and the wheel, the sleep of a loop waiting for the
// user) is window_input.cpp's; this file holds the SDL calls.
#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int RefreshIntervalMs = 1000 / 60;
// Longest sleep of an input test that finds the program idle; short enough
// that a key still feels immediate.
constexpr int IdleWaitMs = 10;
// Room left on the desktop for the window's title bar when the window's
// first size is chosen.
constexpr int TitleBarAllowance = 48;
constexpr int AudioRate = 44100;
constexpr int16_t ToneAmplitude = 4000;

// PC scan codes of the keys that read as 0 and a scan code.
struct ExtendedKey {
    SDL_Keycode sym;
    int scan;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {SDLK_UP, PcScanUp}, {SDLK_DOWN, PcScanDown}, {SDLK_LEFT, PcScanLeft}, {SDLK_RIGHT, PcScanRight},
    {SDLK_HOME, PcScanHome}, {SDLK_END, PcScanEnd}, {SDLK_PAGEUP, PcScanPgUp}, {SDLK_PAGEDOWN, PcScanPgDn},
    {SDLK_INSERT, PcScanIns}, {SDLK_DELETE, PcScanDel},
    {SDLK_F1, PcScanF1}, {SDLK_F2, PcScanF2}, {SDLK_F3, PcScanF3}, {SDLK_F4, PcScanF4}, {SDLK_F5, PcScanF5},
    {SDLK_F6, PcScanF6}, {SDLK_F7, PcScanF7}, {SDLK_F8, PcScanF8}, {SDLK_F9, PcScanF9}, {SDLK_F10, PcScanF10},
};

// Keys that give one character whatever the keyboard layout says.
struct PlainKey {
    SDL_Keycode sym;
    int code;
};
constexpr PlainKey PlainKeys[] = {
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_BACKSPACE, 8}, {SDLK_ESCAPE, 27}, {SDLK_TAB, 9},
};

// The window; WindowOpen creates it, WindowClose destroys it.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int screenWidth = 0, screenHeight = 0;
// The size of the texture: the K-times picture's, or the screen's.
int textureWidth = 0, textureHeight = 0;
// The window's title; PlatformSetTitle changes it.
std::string title = WindowTitle(nullptr);

// Refresh bookkeeping: the drawing count last shown and when.
uint64_t shownChanges = ~0ULL;
uint64_t lastPresent = 0;

// A key already given by its key-down whose text event is still to come.
bool dropNextText = false;

// The speaker; opened at the first tone, silent when there is no device.
SDL_AudioDeviceID audioDevice = 0;
bool audioTried = false;
std::atomic<int> toneFrequency{0};
double tonePhase = 0.0;

void AudioCallback(void*, Uint8* stream, int length)
{
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(int16_t));
    const int frequency = toneFrequency.load();
    for (int i = 0; i < count; ++i) {
        if (frequency <= 0) {
            samples[i] = 0;
            continue;
        }
        tonePhase += static_cast<double>(frequency) / AudioRate;
        tonePhase -= static_cast<int>(tonePhase);
        samples[i] = tonePhase < 0.5 ? ToneAmplitude : static_cast<int16_t>(-ToneAmplitude);
    }
}

// The sound system's own libraries print their failures on the error
// stream, which is the user's terminal; a machine without sound is no error
// of ours. The stream goes to the null device while the device is opened.
class QuietErrorStream {
public:
    QuietErrorStream()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~QuietErrorStream()
    {
        std::fflush(stderr);
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietErrorStream(const QuietErrorStream&) = delete;
    QuietErrorStream& operator=(const QuietErrorStream&) = delete;

private:
    int saved_ = -1;
};

// Tried once: a failure is remembered and every later tone is silent.
bool OpenAudio()
{
    if (audioTried)
        return audioDevice != 0;
    audioTried = true;
    QuietErrorStream quiet;
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_LOG_PRIORITY_CRITICAL);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = AudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return audioDevice != 0;
}

// The largest whole K (at least 1) at which the screen, K times its width
// across and 3/4 of that down, fits width x height.
int ScaleFitting(int width, int height)
{
    if (screenWidth <= 0)
        return 1;
    const long long fitsAcross = width / screenWidth;
    const long long fitsDown = static_cast<long long>(height) * 4 / 3 / screenWidth;
    return static_cast<int>(std::max(1LL, std::min(fitsAcross, fitsDown)));
}

// The window's drawable size in pixels (more than its size in points on a
// high-density display).
void OutputSize(int& width, int& height)
{
    width = 0;
    height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
}

int FitScale()
{
    int outW = 0, outH = 0;
    OutputSize(outW, outH);
    return ScaleFitting(outW, outH);
}

// Where the picture lies in the window's pixels: the screen at K, centred.
// VGA's square pixels fill it exactly; the other adapters' rows are stretched
// to 3/4 of the width, as their pixels are taller or flatter than wide.
SDL_Rect PictureRect()
{
    int outW = 0, outH = 0;
    OutputSize(outW, outH);
    const int k = ScaleFitting(outW, outH);
    SDL_Rect rect{0, 0, k * screenWidth, k * screenWidth * 3 / 4};
    rect.x = (outW - rect.w) / 2;
    rect.y = (outH - rect.h) / 2;
    return rect;
}

// What the texture shows, so that a refresh copies and uploads only the
// rectangle that changed: the page's colour indices as they were copied
// into it, the colours they were shown in, and the layer's count of changes
// and its place then.
struct TextureShows {
    bool known = false;  // false: it holds nothing of ours yet, or lost it
    std::vector<uint8_t> page;
    int colours = 0;
    uint64_t layerChanges = 0;
    SDL_Rect layer{};
};
TextureShows textureShows;

// Where two rows of count pixels that differ first and last differ, looked
// at a word at a time.
int FirstDifference(const uint8_t* a, const uint8_t* b, int count)
{
    int at = 0;
    for (uint64_t x = 0, y = 0; at + 8 <= count; at += 8) {
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y)
            break;
    }
    while (a[at] == b[at])
        ++at;
    return at;
}

int LastDifference(const uint8_t* a, const uint8_t* b, int count)
{
    int end = count;
    for (uint64_t x = 0, y = 0; end >= 8; end -= 8) {
        std::memcpy(&x, a + end - 8, 8);
        std::memcpy(&y, b + end - 8, 8);
        if (x != y)
            break;
    }
    while (a[end - 1] == b[end - 1])
        --end;
    return end - 1;
}

// The rectangle of the texture, width x height, that must be copied again
// for the page and the layer as they stand (empty for none); what it shows
// is then taken to be them.
SDL_Rect ChangedRect(const uint8_t* page, int width, int height, int colours, const SDL_Rect& layer)
{
    TextureShows& shows = textureShows;
    const size_t size = static_cast<size_t>(width) * height;
    const SDL_Rect whole{0, 0, width, height};
    const uint64_t layerChanges = HiResLayerChanges();
    SDL_Rect changed{};
    if (!shows.known || shows.page.size() != size || shows.colours != colours) {
        shows.page.assign(page, page + size);
        changed = whole;
    } else {
        // The rows whose pixels changed, each from its first changed column to its last.
        int top = height, bottom = -1, left = width, right = -1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* now = page + static_cast<size_t>(y) * width;
            uint8_t* was = shows.page.data() + static_cast<size_t>(y) * width;
            if (std::memcmp(now, was, static_cast<size_t>(width)) == 0)
                continue;
            const int first = FirstDifference(now, was, width);
            const int last = LastDifference(now, was, width);
            std::memcpy(was + first, now + first, static_cast<size_t>(last - first + 1));
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        SDL_Rect onPage{};
        if (bottom >= 0)
            onPage = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
        // With where the layer was and where it is now.
        SDL_Rect layers{}, all = onPage;
        if (layerChanges != shows.layerChanges) {
            SDL_UnionRect(&shows.layer, &layer, &layers);
            SDL_UnionRect(&onPage, &layers, &all);
        }
        if (!SDL_IntersectRect(&all, &whole, &changed))
            changed = SDL_Rect{};
    }
    shows.known = true;
    shows.colours = colours;
    shows.layerChanges = layerChanges;
    shows.layer = layer;
    return changed;
}

// Pixels from .. to - 1 of row y of the texture, into out (out[0] being
// column from): the page's colours, with the true-colour layer over them
// where it is opaque. The texture's pixels are the layer's bytes (red,
// green, blue, alpha), so that the layer's rows go in as they are.
void ComposeRow(uint32_t* out, const uint8_t* pageRow, int y, int from, int to, const std::array<uint32_t, 256>& shown,
                const GraphicsLayer* layer)
{
    int layerFrom = to, layerTo = to;
    if (layer != nullptr && y >= layer->top && y < layer->top + layer->height) {
        layerFrom = std::clamp(layer->left, from, to);
        layerTo = std::clamp(layer->left + layer->width, layerFrom, to);
    }
    for (int x = from; x < layerFrom; ++x)
        out[x - from] = shown[pageRow[x]];
    if (layerFrom < layerTo) {
        const uint8_t* c =
            &layer->rgba[(static_cast<size_t>(y - layer->top) * layer->width + static_cast<size_t>(layerFrom - layer->left)) * 4];
        std::memcpy(out + (layerFrom - from), c, static_cast<size_t>(layerTo - layerFrom) * 4);
        // Where it is not opaque, the page shows.
        for (int x = layerFrom; x < layerTo; ++x, c += 4)
            if (c[3] != 255)
                out[x - from] = shown[pageRow[x]];
    }
    for (int x = layerTo; x < to; ++x)
        out[x - from] = shown[pageRow[x]];
}

// Brings the texture to the page of colour indices, width x height, as the
// colours shown, with the true-colour layer over it (there is none while no
// K-times page is kept): only the rectangle that changed is copied.
void CopyPageToTexture(const uint8_t* page, int width, int height)
{
    const int colours = Graphics().adapter != nullptr ? Graphics().adapter->colours : DefaultAdapter().colours;
    const GraphicsLayer* layer = GraphicsShownLayer();
    const SDL_Rect layerRect = layer != nullptr ? SDL_Rect{layer->left, layer->top, layer->width, layer->height} : SDL_Rect{};
    const SDL_Rect changed = ChangedRect(page, width, height, colours, layerRect);
    if (SDL_RectEmpty(&changed))
        return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, &changed, &pixels, &pitch) != 0) {
        textureShows.known = false;
        return;
    }
    std::array<uint32_t, 256> shown{};
    for (int i = 0; i < 256; ++i) {
        const Rgb c = ShownColour(i, colours);
        const uint8_t bytes[4] = {c.r, c.g, c.b, 255};
        std::memcpy(&shown[static_cast<size_t>(i)], bytes, sizeof bytes);
    }
    for (int y = changed.y; y < changed.y + changed.h; ++y)
        ComposeRow(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y - changed.y) * pitch),
                   page + static_cast<size_t>(y) * width, y, changed.x, changed.x + changed.w, shown, layer);
    SDL_UnlockTexture(texture);
}

// A texture of width x height in place of the one there, or false.
bool SizeTexture(int width, int height)
{
    if (texture != nullptr && width == textureWidth && height == textureHeight)
        return true;
    if (texture != nullptr)
        SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
    // Every pixel copied in is opaque; nothing is blended.
    if (texture != nullptr)
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    textureShows.known = false;
    textureWidth = texture != nullptr ? width : 0;
    textureHeight = texture != nullptr ? height : 0;
    return texture != nullptr;
}

void Present()
{
    if (renderer == nullptr || InputPictureHeld())
        return;
    if (Graphics().on)
        WindowFitHiRes();
    int width = 0;
    int height = 0;
    const uint8_t* page = GraphicsHiResPage(width, height);
    const GraphicsState& g = Graphics();
    if (page == nullptr && !g.pages.empty()) {
        page = g.pages[static_cast<size_t>(g.visual)].data();
        width = screenWidth;
        height = screenHeight;
    }
    if (page != nullptr && SizeTexture(width, height))
        CopyPageToTexture(page, width, height);
    const SDL_Rect picture = PictureRect();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &picture);
    SDL_RenderPresent(renderer);
    shownChanges = Graphics().changes;
    lastPresent = SDL_GetTicks64();
}

void RefreshIfChanged()
{
    if (window != nullptr && shownChanges != Graphics().changes)
        Present();
}

// The screen pixel under window point (x, y), in points, clamped to the screen.
void WindowToPixel(int x, int y, int& px, int& py)
{
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    int outW = 0, outH = 0;
    OutputSize(outW, outH);
    const SDL_Rect picture = PictureRect();
    const long long ox = width > 0 ? static_cast<long long>(x) * outW / width : x;
    const long long oy = height > 0 ? static_cast<long long>(y) * outH / height : y;
    px = std::clamp(static_cast<int>((ox - picture.x) * screenWidth / std::max(picture.w, 1)), 0, screenWidth - 1);
    py = std::clamp(static_cast<int>((oy - picture.y) * screenHeight / std::max(picture.h, 1)), 0,
                    screenHeight - 1);
}

// The smallest window that shows the screen at K = 1, and the first size:
// the largest whole K of it that the desktop holds.
void WindowSizes(int& minW, int& minH, int& firstW, int& firstH)
{
    minW = std::max(640, screenWidth);
    minH = std::max(480, screenWidth * 3 / 4);
    int k = 1;
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0)
        k = std::max(1, std::min(desktop.w / minW, (desktop.h - TitleBarAllowance) / minH));
    firstW = k * minW;
    firstH = k * minH;
}

void KeyDown(const SDL_Keysym& key)
{
    dropNextText = false;
    const SDL_Keycode sym = key.sym;
    const bool alt = (key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_MODE) == 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (sym >= SDLK_a && sym <= SDLK_z && (alt || ctrl)) {
        InputLetterChord(static_cast<int>(sym - SDLK_a), alt);
        dropNextText = true;
        return;
    }
    for (const PlainKey& k : PlainKeys)
        if (k.sym == sym) {
            InputKey(k.code);
            return;
        }
    for (const ExtendedKey& k : ExtendedKeys)
        if (k.sym == sym) {
            InputExtendedKey(k.scan);
            return;
        }
    // Keypad digits are digits with Num Lock on or off; with it on the text
    // event repeats the digit, and is dropped.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) {
        InputKey('1' + static_cast<int>(sym - SDLK_KP_1));
        dropNextText = true;
    } else if (sym == SDLK_KP_0) {
        InputKey('0');
        dropNextText = true;
    }
}

void TextInput(const char* text)
{
    if (dropNextText) {
        dropNextText = false;
        return;
    }
    InputText(text);
}

// At the event's own position, where the arrow was drawn when it came.
void MouseButton(const SDL_MouseButtonEvent& event)
{
    const int bit = event.button == SDL_BUTTON_LEFT ? 1 : event.button == SDL_BUTTON_RIGHT ? 2 : 0;
    int px = 0, py = 0;
    WindowToPixel(event.x, event.y, px, py);
    InputButton(bit, event.state == SDL_PRESSED, px, py);
}

}  // namespace

double WindowNow()
{
    return static_cast<double>(SDL_GetTicks64());
}

// Takes every waiting event: interrupt time for the mouse driver.
int WindowTakeEvents()
{
    int taken = 0;
    SDL_Event event;
    while (window != nullptr && SDL_PollEvent(&event)) {
        ++taken;
        switch (event.type) {
        case SDL_QUIT:
            RequestQuit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                shownChanges = ~0ULL;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The texture's pixels may be gone: all of them again.
            textureShows = TextureShows{};
            shownChanges = ~0ULL;
            break;
        case SDL_KEYDOWN:
            KeyDown(event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            TextInput(event.text.text);
            break;
        case SDL_MOUSEMOTION: {
            int px = 0, py = 0;
            WindowToPixel(event.motion.x, event.motion.y, px, py);
            InputPointer(px, py);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            MouseButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            InputWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
            break;
        default:
            break;
        }
    }
    return taken;
}

void WindowSleepIdle()
{
    SDL_WaitEventTimeout(nullptr, IdleWaitMs);
}

// The window shows nothing of it; the trace has it.
void WindowNoteWaiting(bool) {}

bool DisplayAvailable()
{
    static const bool available = [] {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0'))
            return false;
        // Ctrl-C in the terminal still ends the program the ordinary way.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        std::atexit(SDL_Quit);
        return true;
    }();
    return available;
}

bool WindowOpen(int width, int height)
{
    WindowClose();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    screenWidth = width;
    screenHeight = height;
    int minW = 0, minH = 0, firstW = 0, firstH = 0;
    WindowSizes(minW, minH, firstW, firstH);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, firstW, firstH,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr)
        return false;
    SDL_SetWindowMinimumSize(window, minW, minH);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr || !SizeTexture(width, height)) {
        WindowClose();
        return false;
    }
    // The program draws its own cursor.
    SDL_ShowCursor(SDL_DISABLE);
    shownChanges = ~0ULL;
    InputReset();
    return true;
}

void WindowClose()
{
    if (texture != nullptr)
        SDL_DestroyTexture(texture);
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (window != nullptr)
        SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    textureWidth = 0;
    textureHeight = 0;
    textureShows = TextureShows{};
    // The K-times picture is kept only while a window shows it.
    GraphicsSetHiResScale(0);
}

// A window resized to another K draws the K-times picture again at the new K
// from the drawing steps kept (GraphicsKeepSteps), at once and without the
// program's help: every thin line is one pixel wide at the next refresh.
void WindowFitHiRes()
{
    // At K = 1 the K-times picture is the adapter's screen itself, which is shown.
    if (renderer != nullptr) {
        const int k = FitScale();
        GraphicsSetHiResScale(k > 1 ? k : 0);
    }
}

bool WindowIsOpen()
{
    return window != nullptr;
}

// At most 60 times a second while the program draws; a picture whole after
// a hold (a drag's step) at once, so that a drag shows each step as soon as
// it is drawn.
void WindowMaybeRefresh()
{
    if (window != nullptr && shownChanges != Graphics().changes && !InputPictureHeld() &&
        (InputTakeWholePicture() || SDL_GetTicks64() - lastPresent >= static_cast<uint64_t>(RefreshIntervalMs)))
        Present();
}

int WindowReadKey()
{
    for (;;) {
        WindowTakeEvents();
        if (int key = 0; InputTakeKey(key))
            return key;
        if (window == nullptr)
            return TerminalReadKey();
        RefreshIfChanged();
        // A key read waits for the user.
        SDL_WaitEventTimeout(nullptr, 100);
    }
}

void WindowDelay(int milliseconds)
{
    const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(milliseconds);
    for (;;) {
        RefreshIfChanged();
        const uint64_t now = SDL_GetTicks64();
        if (now >= end)
            return;
        // Events wait in SDL's queue for the next input test; the window
        // system only needs to see that we are alive.
        SDL_PumpEvents();
        SDL_Delay(static_cast<Uint32>(std::min<uint64_t>(end - now, 10)));
    }
}

void WindowTone(int frequency, int milliseconds)
{
    const bool sound = frequency > 0 && OpenAudio();
    if (sound) {
        toneFrequency.store(frequency);
        SDL_PauseAudioDevice(audioDevice, 0);
    }
    if (window != nullptr)
        WindowDelay(milliseconds);
    else if (milliseconds > 0)
        SDL_Delay(static_cast<Uint32>(milliseconds));
    if (sound) {
        toneFrequency.store(0);
        SDL_PauseAudioDevice(audioDevice, 1);
    }
}

}  // namespace platform

void PlatformSetTitle(const char* fileName)
{
    platform::title = platform::WindowTitle(fileName);
    if (platform::window != nullptr)
        SDL_SetWindowTitle(platform::window, platform::title.c_str());
}
