// Menus: a boxed column of one-line entries under a title at the top of the
// MenuWindow, chosen by an entry's first letter or by pointing at it with the
// pick cursor. The tables belong to the callers; this file only keeps the
// last menu drawn, because MenuPick always picks from that one.
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

namespace {

// Geometry in real coordinates: every menu hangs from the same top edge, so a
// menu of any length starts where the eye expects it.
constexpr double MenuTop = 0.94;
constexpr double RowHeight = 0.11;
constexpr double TitleHeight = 0.2;
constexpr double BoxLeft = 1.225;
constexpr double BoxRight = 1.975;
constexpr double LabelX = 1.6;

// More entries than this would run into the message lines below the menu.
constexpr int MaxEntries = 14;

// The longest label a MenuItem holds; the last byte is the terminator.
constexpr std::size_t MaxLabel = sizeof(MenuItem::label) - 1;

// The menu MenuPick chooses from; set by every MenuDraw that draws.
struct CurrentMenu {
    const MenuItem* items = nullptr;
    int n = 0;
    unsigned mask = 0;  // bit i - 1 set when entry i has a label
};
CurrentMenu Current;

// The Yes/No question; MenuConfirm writes the question into the title.
MenuItem MenuConfirmItems[3] = {
    {14, ""},
    {5, "Yes"},
    {5, "No"},
};

double MenuBase(int n)
{
    return MenuTop - n * RowHeight - TitleHeight;
}

// The label of an item as a terminated text, even when a table filled all
// 20 bytes: a label is never read past its own array.
struct Label {
    char text[MaxLabel + 1];
};

Label LabelOf(const MenuItem& item)
{
    Label label{};
    std::size_t length = strnlen(item.label, MaxLabel);
    std::memcpy(label.text, item.label, length);
    label.text[length] = '\0';
    return label;
}

bool IsEntry(int row)
{
    return row >= 1 && row <= Current.n && (Current.mask & (1u << (row - 1))) != 0;
}

// The entry whose label begins with key: its row, 0 for none, -1 when two or
// more entries share the letter (pointing is then the only way to choose).
int EntryByLetter(unsigned char key)
{
    int found = 0;
    for (int row = 1; row <= Current.n; ++row) {
        if (IsEntry(row) && static_cast<unsigned char>(Current.items[row].label[0]) == key) {
            if (found != 0)
                return -1;
            found = row;
        }
    }
    return found;
}

// The entry under the picked point, 0 when the point is in the title band, on
// a blank row, or outside the box.
int EntryByPoint(double x, double y)
{
    if (!(x >= BoxLeft && x <= BoxRight))
        return 0;
    double row = std::trunc(1.0 - (y - MenuTop + TitleHeight) / RowHeight);
    if (!(row >= 1.0 && row <= MaxEntries))
        return 0;
    int entry = static_cast<int>(row);
    return IsEntry(entry) ? entry : 0;
}

}  // namespace

unsigned MenuDraw(int n, const MenuItem* items, bool clear)
{
    if (n < 1 || n > MaxEntries || items == nullptr)
        return 0;
    ViewportSettings noted = GrNoteViewport();
    GrSetMenuViewport();
    if (clear)
        GrClearMenuWindow();
    MenuFrame(n, 4);
    unsigned mask = MenuLabels(n, items);
    Current = {items, n, mask};
    if (!clear)
        GrRestoreViewport(noted);
    return mask;
}

void MenuFrame(int n, int colour)
{
    const double base = MenuBase(n);
    const double top = base + n * RowHeight + TitleHeight;
    LineSettings noted{};
    getlinesettings(noted);
    setlinestyle(SolidLine, 0, GrGetState().frameThickness);
    GrSetColor(colour);
    GrMoveTo(BoxLeft, base);
    GrLineTo(BoxLeft, top);
    GrLineTo(BoxRight, top);
    GrLineTo(BoxRight, base);
    GrLineTo(BoxLeft, base);
    for (int i = 1; i <= n; ++i) {
        double y = base + i * RowHeight;
        GrMoveTo(BoxLeft, y);
        GrLineTo(BoxRight, y);
    }
    setlinestyle(noted.style, noted.pattern, noted.thickness);
}

unsigned MenuLabels(int n, const MenuItem* items)
{
    const double base = MenuBase(n);
    TextSettings noted{};
    gettextsettings(noted);
    settextstyle(DefaultFont, HorizontalText, GrGetState().textSize);
    settextjustify(CentreText, CentreText);
    unsigned mask = 0;
    for (int i = 0; i <= n; ++i) {
        Label label = LabelOf(items[i]);
        double y = i == 0 ? base + (n + 0.7) * RowHeight : base + (n - i + 0.4) * RowHeight;
        GrSetColor(items[i].colour);
        GrTextAt(label.text, LabelX, y);
        if (i > 0 && label.text[0] != '\0')
            mask |= 1u << (i - 1);
    }
    settextstyle(noted.font, noted.direction, noted.size);
    settextjustify(noted.horizontal, noted.vertical);
    return mask;
}

namespace {

// MenuPick, and with a gesture MenuPickGesture.
int Pick(MenuGesture* gesture, const char* keys)
{
    // Nothing has been drawn to choose from: waiting would never end.
    if (Current.items == nullptr)
        return 0;
    for (;;) {
        if (MouseInUse())
            MouseFlushEvents();  // an old click must not count as this choice
        double x = 0.0, y = 0.0;
        if (gesture == nullptr)
            GrPickPoint(x, y);
        else {
            GrPickPointGesture(x, y, *gesture);
            if (gesture->pressed || gesture->wheelSteps != 0 || gesture->rescaled)
                return 0;
        }
        unsigned char key = GrGetState().lastKey;
        if (key >= 'a' && key <= 'z')
            key = static_cast<unsigned char>(key - 'a' + 'A');
        int entry = EntryByLetter(key);
        if (entry > 0)
            return entry;
        if (entry == 0 && gesture != nullptr && key >= 'A' && key <= 'Z' && std::strchr(keys, key) != nullptr) {
            gesture->key = static_cast<char>(key);
            return 0;
        }
        if (entry < 0) {
            GrBeep(2000, 100);
            GrBeep(500, 100);
            continue;
        }
        entry = EntryByPoint(x, y);
        if (entry > 0)
            return entry;
    }
}

}  // namespace

int MenuPick()
{
    return Pick(nullptr, "");
}

int MenuPickGesture(MenuGesture& gesture, const char* keys)
{
    return Pick(&gesture, keys);
}

bool MenuConfirm(const char* question)
{
    GrClearMenuWindow();
    std::size_t length = question != nullptr ? strnlen(question, MaxLabel) : 0;
    if (length > 0)
        std::memcpy(MenuConfirmItems[0].label, question, length);
    MenuConfirmItems[0].label[length] = '\0';
    MenuDraw(2, MenuConfirmItems, true);
    int answer = MenuPick();
    GrClearMenuWindow();
    return answer == 1;
}
