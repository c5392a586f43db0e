// Allocation failures of the writer give code 7 and leave nothing behind.
// This program replaces the non-throwing operator new, which the writer
// uses for every allocation it makes, so that a chosen one fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "gif/gif.h"
#include "gif_support.h"

using namespace gif_test;

namespace {

// Counts down the non-throwing allocations; the one that reaches 0 fails.
// Negative: none fails.
int gFailAfter = -1;

void* Allocate(std::size_t size) noexcept
{
    if (gFailAfter >= 0 && gFailAfter-- == 0) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Every replacement here takes from malloc and gives back to free; the
// compiler cannot see that the pairs match once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Memory from the replacements above goes back through these.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }

namespace {

const GifColor BlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};

TEST(GifAlloc, EachAllocationOfCreationFailsWith7)
{
    TempDir dir;
    const std::string path = dir.File("alloc.gif");
    // Writer, state, code table: three allocations.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        gFailAfter = failing;
        EXPECT_EQ(GifCreateFile(path.c_str(), GifReplaceExisting), nullptr);
        gFailAfter = -1;
        EXPECT_EQ(GifErrorCode(), GifErrNotEnoughMem);
        EXPECT_TRUE(ReadFile(path).empty());  // nothing written, handle closed
    }
    gFailAfter = 3;
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    gFailAfter = -1;
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(GifFinish(writer));
}

TEST(GifAlloc, ColourMapCopiesFailWith7AndWriteNothing)
{
    TempDir dir;
    const std::string path = dir.File("maps.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);

    gFailAfter = 0;
    EXPECT_FALSE(GifWriteScreen(writer, 2, 1, 1, 0, 1, BlackWhite));
    EXPECT_EQ(GifErrorCode(), GifErrNotEnoughMem);
    gFailAfter = 0;
    EXPECT_FALSE(GifWriteImageHeader(writer, 0, 0, 2, 1, false, 1, BlackWhite));
    EXPECT_EQ(GifErrorCode(), GifErrNotEnoughMem);
    gFailAfter = -1;
    EXPECT_FALSE(writer->GlobalMap);
    EXPECT_FALSE(writer->LocalMap);

    // Both may be tried again once memory is there.
    ASSERT_TRUE(GifWriteScreen(writer, 2, 1, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 2, 1, false, 1, BlackWhite));
    uint8_t row[2] = {1, 0};
    ASSERT_TRUE(GifWriteRow(writer, row, 2));
    ASSERT_TRUE(GifFinish(writer));
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file.size(), 6u + 7 + 6 + 10 + 6 + 1 + 1 + 2 + 1 + 1);
}

}  // namespace
