// The labels of the Set Parameters menu, written from the values.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "params/params.h"

namespace {

struct BoundCase {
    double value;
    const char* label;
};

// Builds the whole menu for one UMin and hands back entry 1 alone. The text is copied into a
// std::string because items ends with the call.
std::string UMinLabel(double value)
{
    MenuItem items[10] = {};
    ParamMenuLabels(items, SamplingSettings{value, 1e9, -1, 1, 50, 20, 0});
    return items[1].label;
}

TEST(ParamLabels, BoundsAreWrittenWithSevenCharacterG)
{
    const BoundCase cases[] = {
        {-1.0, "Set UMin=     -1"},
        {0.0, "Set UMin=      0"},
        {0.333333, "Set UMin=0.333333"},  // wider than seven: the label widens
        {6.283185, "Set UMin=6.28318"},  // 6.283185 is stored a hair below itself
        {1e300, "Set UMin= 1e+300"},
        {-12345.6, "Set UMin=-12345.6"},
    };
    for (const BoundCase& c : cases)
        EXPECT_EQ(UMinLabel(c.value), c.label) << c.value;
}

TEST(ParamLabels, BoundTooWideForTheLabelLosesDigitsNotCharacters)
{
    // "Set UMin=" takes nine characters, which leaves ten for the number. With six digits
    // -1.23456789e-05 would need twelve (-1.23457e-05), so it comes down to four; the three-digit
    // exponent of -1.23456789e-100 costs one digit more. Sign and exponent stay whole, since
    // cutting them would show a different value.
    const BoundCase cases[] = {
        {-1.23456789e-05, "Set UMin=-1.235e-05"},
        {-1.23456789e-100, "Set UMin=-1.23e-100"},
        {123456789.0, "Set UMin=1.2346e+08"},
        {-0.000123456, "Set UMin=-0.0001235"},
    };
    for (const BoundCase& c : cases) {
        const std::string label = UMinLabel(c.value);
        EXPECT_EQ(label, c.label) << c.value;
        EXPECT_LE(label.size(), 19u);
    }
}

TEST(ParamLabels, EveryEntryFollowsItsValue)
{
    MenuItem items[10] = {};
    ParamMenuLabels(items, SamplingSettings{-1, 1, -2.5, 2.5, 1000, 100, 1});
    EXPECT_STREQ(items[1].label, "Set UMin=     -1");
    EXPECT_STREQ(items[2].label, "Set UMax=      1");
    EXPECT_STREQ(items[3].label, "Set VMin=   -2.5");
    EXPECT_STREQ(items[4].label, "Set VMax=    2.5");
    EXPECT_STREQ(items[5].label, "Set Samples=1000");
    EXPECT_STREQ(items[6].label, "Set IsoLines= 100");
    EXPECT_STREQ(items[7].label, "Double Buffer ON");
    // The same array is filled a second time, so the new text must replace the old one completely:
    // counts are right-aligned in four columns, and 2 after 1000 gives three blanks and no
    // leftover digits.
    ParamMenuLabels(items, SamplingSettings{-1, 1, -2.5, 2.5, 2, 2, 0});
    EXPECT_STREQ(items[5].label, "Set Samples=   2");
    EXPECT_STREQ(items[6].label, "Set IsoLines=   2");
    EXPECT_STREQ(items[7].label, "Double Buffer OFF");
}

}  // namespace
