// Input for the user-interface tests that read the keyboard and the mouse.
//
// A test program has one input script, read by the platform in order. Each
// test's input is one segment of it, opened by a marker byte that no test
// types; a test starts by reading up to its own marker, so it finds its input
// even when it runs alone (a filter, a death test's own process).
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ui/ui_test_support.h"

namespace uitest {

struct ScriptSegment {
    int marker;                       // 200 .. 254
    std::vector<std::string> lines;   // script lines of this test
};

inline std::string TracePath()
{
    static const std::string path =
        ::testing::TempDir() + "varilume-ui-" + std::to_string(::getpid()) + ".trace";
    return path;
}

// Writes the script of all segments and points the platform at it and at a trace.
inline void UseScript(const std::vector<ScriptSegment>& segments, bool mouse)
{
    std::ofstream script(ScriptPath(), std::ios::trunc);
    for (const ScriptSegment& segment : segments) {
        script << "key #" << segment.marker << "\n";
        for (const std::string& line : segment.lines)
            script << line << "\n";
    }
    script.close();
    std::remove(TracePath().c_str());
    ::setenv("VARILUME_TRACE", TracePath().c_str(), 1);
    UseScriptedPlatform(mouse);
    if (!mouse)
        ::unsetenv("VARILUME_MOUSE");
}

// Reads keys up to the marker of this test's segment.
inline void SkipToSegment(int marker)
{
    while (ConReadKey() != marker) {
    }
    if (MouseInUse())
        MouseFlushEvents();
}

// The trace lines written so far.
inline std::vector<std::string> TraceLines()
{
    std::ifstream in(TracePath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline int CountLines(const std::vector<std::string>& lines, std::size_t from, const std::string& text)
{
    int n = 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        n += lines[i] == text;
    return n;
}

// A text line of the trace: position, colour and the text drawn.
struct TracedText {
    int x, y, colour;
    std::string text;
};

inline std::vector<TracedText> TracedTexts(const std::vector<std::string>& lines, std::size_t from)
{
    std::vector<TracedText> texts;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind("text ", 0) != 0)
            continue;
        std::istringstream in(lines[i].substr(5));
        TracedText t{};
        in >> t.x >> t.y >> t.colour;
        in.get();
        std::getline(in, t.text);
        texts.push_back(t);
    }
    return texts;
}

// The viewport in force is the one noted before (library and our origin both).
inline void ExpectViewportUnchanged(const ViewportSettings& before)
{
    ViewportSettings after{};
    getviewsettings(after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(GrGetState().viewportX, before.left);
}

}  // namespace uitest
