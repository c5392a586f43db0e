// The plain LZW coder, kept as the reference for the writer's fast one: the
// string table is the flat hash table of 8192 words (key in bits 31..12, code
// in 11..0, linear probing from ((key >> 12) ^ key) & 0x1FFF), and the codes
// are packed and blocked one step at a time, where each step can be checked
// against the format by eye.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif_test {

// ---------------------------------------------------------------- the hash table

using PlainTable = std::array<uint32_t, 8192>;

constexpr uint32_t PlainEmpty = 0xFFFFFFFF;

inline int PlainTableHash(uint32_t key) { return static_cast<int>(((key >> 12) ^ key) & 0x1FFF); }

inline void PlainTableClear(PlainTable& table) { table.fill(PlainEmpty); }

inline bool PlainSlotIsEmpty(const PlainTable& table, uint32_t slot)
{
    return (table[slot] >> 12) == 0xFFFFF;
}

// Stores (key, code) in the first empty slot from the key's hash.
inline void PlainTableInsert(PlainTable& table, uint32_t key, int code)
{
    uint32_t slot = static_cast<uint32_t>(PlainTableHash(key));
    while (!PlainSlotIsEmpty(table, slot)) slot = (slot + 1) & 0x1FFF;
    table[slot] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
}

// The code stored with key, or -1.
inline int PlainTableFind(const PlainTable& table, uint32_t key)
{
    uint32_t slot = static_cast<uint32_t>(PlainTableHash(key));
    while (!PlainSlotIsEmpty(table, slot)) {
        if ((table[slot] >> 12) == key) return static_cast<int>(table[slot] & 0xFFF);
        slot = (slot + 1) & 0x1FFF;
    }
    return -1;
}

// ---------------------------------------------------------------- the coder

// The image data of one image as the coder writes it for these (masked)
// pixels: the minimum code size byte, the sub-blocks and the terminator.
class PlainLzwCoder {
public:
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int bits)
    {
        baseBits_ = bits < 2 ? 2 : bits;
        out_ = {static_cast<uint8_t>(baseBits_)};
        block_.clear();
        clearCode_ = 1 << baseBits_;
        endCode_ = clearCode_ + 1;
        Restart();
        bitCount_ = 0;
        accumulator_ = 0;
        PlainTableClear(table_);
        EmitCode(clearCode_);

        int prefix = -1;
        for (uint8_t pixel : pixels) {
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            const uint32_t key = static_cast<uint32_t>(prefix) * 256 + pixel;
            const int code = PlainTableFind(table_, key);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            EmitCode(prefix);
            prefix = pixel;
            if (nextCode_ >= 4095) {
                EmitCode(clearCode_);
                Restart();
                PlainTableClear(table_);
            } else {
                PlainTableInsert(table_, key, nextCode_++);
            }
        }
        if (prefix >= 0) EmitCode(prefix);
        EmitCode(endCode_);
        Flush();
        return out_;
    }

private:
    void Restart()
    {
        nextCode_ = endCode_ + 1;
        width_ = baseBits_ + 1;
        limit_ = 1 << width_;
    }

    // A full block goes out when the next byte comes, or at the flush.
    void EmitByte(uint8_t byte)
    {
        if (block_.size() == 255) WriteBlock();
        block_.push_back(byte);
    }

    void WriteBlock()
    {
        out_.push_back(static_cast<uint8_t>(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }

    void EmitCode(int code)
    {
        accumulator_ |= static_cast<uint32_t>(code) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            EmitByte(static_cast<uint8_t>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
        if (nextCode_ >= limit_) {
            ++width_;
            limit_ = 1 << width_;
        }
    }

    void Flush()
    {
        while (bitCount_ > 0) {
            EmitByte(static_cast<uint8_t>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
        if (!block_.empty()) WriteBlock();
        out_.push_back(0);
    }

    PlainTable table_{};
    std::vector<uint8_t> out_;
    std::vector<uint8_t> block_;
    int baseBits_ = 2;
    int clearCode_ = 4;
    int endCode_ = 5;
    int nextCode_ = 6;
    int width_ = 3;
    int limit_ = 8;
    int bitCount_ = 0;
    uint32_t accumulator_ = 0;
};

}  // namespace gif_test
