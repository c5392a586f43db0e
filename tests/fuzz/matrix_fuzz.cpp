// Any bytes as a matrix file. The reader either takes all sixteen elements or
// stops at the first text that is no number; what it stored is a prefix of
// the elements, each a finite number, and the elements after it are as they
// were. A matrix it read is written and read back to the same values as the
// writer rounds them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_file.h"
#include "view/view.h"

namespace {

fuzz::MemoryFile input;
const std::string output = fuzz::ScratchDirectory() + "/out.mat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    input.Fill(data, size);
    Matrix4 M{};
    for (auto& row : M.m)
        for (double& element : row)
            element = NAN;  // never a value the reader stores
    const bool read = MatReadFile(input.Name().c_str(), M);

    bool storing = true;
    int stored = 0;
    for (const auto& row : M.m)
        for (double element : row) {
            if (std::isnan(element)) {
                storing = false;
                continue;
            }
            fuzz::Check(storing && std::isfinite(element));
            ++stored;
        }
    fuzz::Check(read ? stored == 16 : stored < 16);
    if (!read)
        return 0;

    if (!MatWriteFile(output.c_str(), M)) {
        // Only the system can refuse this write; say what it said.
        std::perror(output.c_str());
        fuzz::Check(false);
    }
    Matrix4 again{};
    fuzz::Check(MatReadFile(output.c_str(), again));
    std::remove(output.c_str());
    // "%12lf" keeps six decimals: half a unit of the last is the most an
    // element moves, besides the rounding of the number read back.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double error = std::fabs(again.m[i][j] - M.m[i][j]);
            fuzz::Check(error <= 5e-7 + 4.5e-16 * std::fabs(M.m[i][j]));
        }
    return 0;
}
