// The main menu loop, where the program lives between start-up and Quit, and
// the report of what went wrong in the action before.
#include "frame/frame.h"
#include "frame/frame_internal.h"

#include "config/config.h"
#include "expr/expr.h"
#include "io/io.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"

namespace {

// The rows of the main menu, as MenuPick returns them.
enum MainChoice {
    MainGetFunction = 1,
    MainParameters = 2,
    MainRedraw = 3,
    MainTransform = 4,
    MainSave = 5,
    MainHelp = 7,
    MainQuit = 9,
};

constexpr int MainMenuEntries = 9;

// The main menu, title first; rows 6 and 8 are spacers that cannot be chosen.
constexpr MenuItem MainMenuItems[MainMenuEntries + 1] = {
    {14, "Function Drawing"},
    {5, "Get Function"},
    {3, "Parameters set"},
    {3, "Redraw"},
    {3, "Transform Func"},
    {5, "Save Function"},
    {5, ""},
    {3, "Help"},
    {5, ""},
    {1, "Quit"},
};

// The four actions that work on a surface refuse to run without one.
bool MainNeedSurface(const SurfaceState& surface)
{
    if (surface.Loaded)
        return true;
    MsgWait("Load Surf. first");
    return false;
}

void MainRunChoice(int choice, SurfaceState& surface, SamplingSettings& settings)
{
    switch (choice) {
    case MainGetFunction:
        FunGetMenu(surface, settings);
        break;
    case MainParameters:
        if (MainNeedSurface(surface)) {
            ParamMenu(settings, surface);
            // The new settings are seen at once, even when nothing was changed.
            ViewRedraw(surface, settings);
        }
        break;
    case MainRedraw:
        if (MainNeedSurface(surface))
            ViewRedraw(surface, settings);
        break;
    case MainTransform:
        if (MainNeedSurface(surface))
            ViewTransform(surface, settings);
        break;
    case MainSave:
        if (MainNeedSurface(surface))
            SaveMenu(surface, settings);
        break;
    case MainHelp:
        HelpShow("Varilume.hlp", "MAINMENU");
        break;
    case MainQuit:
        if (MenuConfirm("Quit Program"))
            MainExit(0);
        break;
    default:
        break;
    }
}

// A drag in the view window turns a loaded surface, the wheel scales it, the
// style keys act, a new K draws the style's picture again; the menu stays as
// it is. Without a surface a drag and the wheel do nothing, as a click there.
void MainTakeGesture(const MenuGesture& gesture, SurfaceState& surface, const SamplingSettings& settings)
{
    if (gesture.key != 0) {
        MainStyleKey(gesture.key, surface, settings);
        return;
    }
    if (gesture.rescaled) {
        MainStyleRescaled(surface, settings);
        return;
    }
    if (!surface.Loaded)
        return;
    if (gesture.pressed)
        MainStyleDrag(surface, settings, gesture.px, gesture.py);
    else if (gesture.wheelSteps != 0)
        ViewWheelScale(surface, settings, gesture.wheelSteps);
}

}  // namespace

void MainMenuLoop(SurfaceState& surface, SamplingSettings& settings)
{
    MainStylesStart();
    for (;;) {
        MenuDraw(MainMenuEntries, MainMenuItems, true);
        MenuGesture gesture;
        int choice = 0;
        while ((choice = MenuPickGesture(gesture, MainStyleKeys)) == 0 &&
               (gesture.pressed || gesture.wheelSteps != 0 || gesture.key != 0 || gesture.rescaled))
            MainTakeGesture(gesture, surface, settings);
        // The jump point for this choice: a fault or a stop inside the action
        // (one that armed no point of its own) lands here, the message is
        // shown, and the same choice runs again, so the user is back in the
        // menu they were using.
        for (;;) {
            try {
                MainReportMathError();
                MainRunChoice(choice, surface, settings);
                break;
            } catch (const MainJumpPoint&) {
            }
        }
    }
}
