// The LZW string table: one flat array of 8192 32-bit words, open addressing
// with linear probing. Flat so that compressing never allocates and a clear
// is one fill of 32 KB.
#include <new>

#include "gif/gif.h"

namespace {

constexpr uint32_t EmptyEntry = 0xFFFFFFFF;
constexpr uint32_t EmptyKey = 0xFFFFF;  // no real key reaches it: 4094 * 256 + 255 < 0xFFFFF
constexpr uint32_t SlotMask = LzwTableSize - 1;

bool IsEmpty(uint32_t entry) { return (entry >> 12) == EmptyKey; }

}  // namespace

std::unique_ptr<LzwTable> LzwTableNew()
{
    std::unique_ptr<LzwTable> table(new (std::nothrow) LzwTable);
    if (table) LzwTableClear(*table);
    return table;
}

void LzwTableClear(LzwTable& table) { table.fill(EmptyEntry); }

int LzwTableHash(uint32_t key) { return static_cast<int>(((key >> 12) ^ key) & SlotMask); }

// At most 4089 entries are ever in use, under half of the slots, so every
// probe sequence ends at an empty slot.
void LzwTableInsert(LzwTable& table, uint32_t key, int code)
{
    uint32_t slot = static_cast<uint32_t>(LzwTableHash(key));
    while (!IsEmpty(table[slot])) slot = (slot + 1) & SlotMask;
    table[slot] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
}

int LzwTableFind(const LzwTable& table, uint32_t key)
{
    uint32_t slot = static_cast<uint32_t>(LzwTableHash(key));
    while (!IsEmpty(table[slot])) {
        if ((table[slot] >> 12) == key) return static_cast<int>(table[slot] & 0xFFF);
        slot = (slot + 1) & SlotMask;
    }
    return -1;
}
