// Graphics in memory without a window or a script, for the command-line forms
// that draw a picture only to write it to a file: they must run on a machine
// without a display and never wait for anyone.
#include "platform/platform_internal.h"

namespace platform {
namespace {

// Set by PlatformSetHeadless before graphics comes up; read by the graphics
// library, the console and the mouse driver.
bool headless = false;

}  // namespace

bool Headless()
{
    return headless;
}

}  // namespace platform

void PlatformSetHeadless(bool on)
{
    platform::headless = on;
}

GraphicsColour GraphicsShownColour(int index)
{
    const platform::GraphicsState& g = platform::Graphics();
    const platform::AdapterGeometry& adapter = g.adapter != nullptr ? *g.adapter : platform::DefaultAdapter();
    const platform::Rgb rgb = platform::ShownColour(index, adapter.colours);
    return {rgb.r, rgb.g, rgb.b};
}
