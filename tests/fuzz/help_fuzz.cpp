// Any bytes as a help file, read line by line as the help viewer reads it.
// Each line is the text between two line ends without a final carriage
// return, cut at the line limit; broken into pieces for the window, every
// piece fits and, with the spaces the breaks took, the pieces give the line
// back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

fuzz::MemoryFile input;

// The lines the viewer should read from the bytes.
std::vector<std::string> ExpectedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line.substr(0, HelpLineLimit));
        start = end + 1;
    }
    return lines;
}

void CheckPieces(const std::string& line)
{
    const std::vector<std::string> pieces = HelpBreakLine(line);
    fuzz::Check(!pieces.empty());
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        fuzz::Check(piece.size() <= HelpPieceWidth);
        fuzz::Check(line.compare(at, piece.size(), piece) == 0);
        at += piece.size();
        // A break at a space takes that space. A piece cut without one is
        // followed by no space, or the cut would have been made there.
        // The last piece may have been broken off at the line's last
        // character, a space, which is then not shown.
        if (at < line.size() && line[at] == ' ' && (i + 1 < pieces.size() || at + 1 == line.size()))
            ++at;
    }
    fuzz::Check(at == line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    input.Fill(data, size);
    const DosFile file = DosOpenRegular(input.Name(), "r");
    fuzz::Check(file != nullptr);
    const std::vector<std::string> expected =
        ExpectedLines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    std::size_t count = 0;
    while (HelpReadLine(file.get(), line)) {
        fuzz::Check(count < expected.size() && line == expected[count]);
        CheckPieces(line);
        ++count;
    }
    fuzz::Check(count == expected.size());
    return 0;
}
