// The main menu loop, where the program lives between start-up and Quit, and
// the report of what went wrong in the action before.
#include "frame/frame.h"

#include "config/config.h"
#include "expr/expr.h"
#include "io/io.h"
#include "params/params.h"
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

constexpr int ReportColour = 4;

// The four actions that work on a surface refuse to run without one.
bool MainNeedSurface(const SurfaceState& surface)
{
    if (surface.Loaded)
        return true;
    MsgWait("Load Surf. first");
    return false;
}

void MainRedrawSurface(SurfaceState& surface)
{
    ViewRedraw(surface.Trees, surface.Texts, UMin, UMax, VMin, VMax, surface.ViewMat,
               NumOfSamples, NumOfIsoLines, surface.ULines, surface.VLines);
}

void MainRunChoice(int choice, SurfaceState& surface)
{
    switch (choice) {
    case MainGetFunction:
        FunGetMenu(surface.Trees, surface.Texts, surface.Loaded, surface.ViewMat, surface.ULines,
                   surface.VLines, UMin, UMax, VMin, VMax, NumOfIsoLines, NumOfSamples);
        break;
    case MainParameters:
        if (MainNeedSurface(surface)) {
            ParamMenu(NumOfSamples, NumOfIsoLines, UMin, UMax, VMin, VMax, DblBuffer,
                      surface.ULines, surface.VLines);
            // The new settings are seen at once, even when nothing was changed.
            MainRedrawSurface(surface);
        }
        break;
    case MainRedraw:
        if (MainNeedSurface(surface))
            MainRedrawSurface(surface);
        break;
    case MainTransform:
        if (MainNeedSurface(surface))
            ViewTransform(surface.Texts, surface.ViewMat, NumOfSamples, NumOfIsoLines,
                          DblBuffer != 0, surface.ULines, surface.VLines);
        break;
    case MainSave:
        if (MainNeedSurface(surface))
            SaveMenu(surface.Trees, surface.Texts, UMin, UMax, VMin, VMax, NumOfIsoLines,
                     NumOfSamples, surface.ViewMat);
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

}  // namespace

void MainMenuLoop(SurfaceState& surface)
{
    for (;;) {
        MenuDraw(MainMenuEntries, MainMenuItems, true);
        const int choice = MenuPick();
        // The jump point for this choice: a fault or a stop inside the action
        // (one that armed no point of its own) lands here, the message is
        // shown, and the same choice runs again, so the user is back in the
        // menu they were using.
        for (;;) {
            try {
                MainReportMathError();
                MainRunChoice(choice, surface);
                break;
            } catch (const MainJumpPoint&) {
            }
        }
    }
}

void MainReportMathError()
{
    // The division flag comes first; a fault message waiting behind it stays
    // pending and is shown by the next report.
    const char* message = nullptr;
    if (ExprEvalError() == EvalErrDivByZero)
        message = "Div by zero";
    else
        message = FpeTakeMessage();
    GrSetColor(ReportColour);
    if (message != nullptr)
        MsgWait(message);
}
