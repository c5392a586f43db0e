// The node table of the derivation: one node per structure, so that an
// operand the rules name twice is one node linked twice and a subtree met
// twice is worked on once, with what the passes ask of a node kept beside it.
// Only derive.cpp includes this header.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expr/expr.h"
#include "expr/functions.h"

namespace derive {

// A node of the table: the tree node the rules and ExprEval read, and what the
// passes ask of it again and again, kept beside it so that asking costs no
// lookup. Nodes live in the table's own storage; the caller gets a copy.
struct Node {
    ExprTree tree;  // first, so that a table tree node is its Node
    // What a pass makes of the node, once known (see the simplifier).
    ExprTree* simplified = nullptr;
    // A hash of what ExprSame compares: the kind, the value (0 and -0 alike)
    // and the operands' shapes, in either order for the commutative operators.
    // Nodes that ExprSame finds equal have equal shapes.
    uint64_t shape = 0;
    uint32_t movedTo = 0;       // 1 + the node's new place, once Collect has moved it
    bool hasParam = false;      // ExprHasParam(node, -1)
    bool simplifiedKnown = false;
    bool simplifyChanges = false;  // whether simplifying the node fires a rule
};
static_assert(std::is_standard_layout_v<Node> && offsetof(Node, tree) == 0);

inline Node* NodeOf(const ExprTree* tree) {
    return reinterpret_cast<Node*>(const_cast<ExprTree*>(tree));
}

// Pointers and small codes hash badly as they are (the standard hash of an
// integer is the integer): each part goes through a full 64-bit mix.
inline uint64_t Mix(uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Open addressing with linear probing over a power-of-two array. A slot is in
// use when it carries the table's epoch, so emptying the table between passes
// is one increment, not a clearing of the whole array.
template <typename Entry>
class EpochTable {
public:
    struct Slot {
        Entry entry{};
        uint32_t hash = 0;
        uint32_t epoch = 0;
    };

    explicit EpochTable(size_t capacity) : slots_(std::bit_ceil(std::max<size_t>(capacity, MinSlots))) {}

    // The slot whose entry matches, or the free slot where it belongs.
    template <typename Match>
    Slot& Probe(uint32_t hash, Match matches) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.epoch != epoch_) return slot;
            if (slot.hash == hash && matches(slot.entry)) return slot;
        }
    }

    bool InUse(const Slot& slot) const { return slot.epoch == epoch_; }

    // Fills the free slot that Probe gave.
    void Fill(Slot& slot, uint32_t hash, const Entry& entry) {
        slot = Slot{entry, hash, epoch_};
        if (++count_ * 2 > slots_.size()) Grow();
    }

    struct Item {
        uint32_t hash;
        Entry entry;
    };

    // Empties the table and fills it with items, each of which is known to be
    // absent from the others. They go in in the order of their home slots, so
    // that the filling walks the table once instead of jumping about in it.
    void Refill(const std::vector<Item>& items) {
        // Room for as many again as the items before the table must grow;
        // a table left large by a pass that made many nodes is made small
        // again, so that its probes stay in the cache.
        const size_t wanted = std::bit_ceil(std::max<size_t>(4 * (items.size() + 1), MinSlots));
        if (wanted != slots_.size()) {
            slots_.assign(wanted, Slot{});
            epoch_ = 1;
        } else {
            Clear();
        }
        const int shift = std::max(static_cast<int>(std::bit_width(slots_.size() - 1)) - SortBits, 0);
        const size_t mask = slots_.size() - 1;
        std::array<uint32_t, (1 << SortBits) + 1> starts{};
        for (const Item& item : items) ++starts[((item.hash & mask) >> shift) + 1];
        for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
        sorted_.resize(items.size());
        for (const Item& item : items) sorted_[starts[(item.hash & mask) >> shift]++] = item;
        for (const Item& item : sorted_) {
            size_t i = item.hash & mask;
            while (slots_[i].epoch == epoch_) i = (i + 1) & mask;
            slots_[i] = Slot{item.entry, item.hash, epoch_};
        }
        count_ = items.size();
    }

    void Clear() {
        count_ = 0;
        if (++epoch_ != 0) return;
        // After four billion clearings the stamps come round: start afresh.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        epoch_ = 1;
    }

private:
    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.epoch != epoch_) continue;
            size_t i = slot.hash & mask;
            while (slots_[i].epoch == epoch_) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    static constexpr int SortBits = 10;  // the refill sorts by 1024 parts of the table
    static constexpr size_t MinSlots = 16;

    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t epoch_ = 1;
    std::vector<Item> sorted_;  // the refill's items in order, kept for the next
};

inline bool CarriesValue(int kind) { return kind == KindNumber || kind == KindParam; }

inline bool IsCommutative(int kind) {
    return kind == KindPlus || kind == KindMult || kind == KindMin || kind == KindMax;
}

// The parts are spread by odd multipliers, which keep every bit of each,
// and mixed once.
inline uint32_t NodeHash(int16_t kind, uint64_t valueBits, const ExprTree* left, const ExprTree* right) {
    const uint64_t parts = (valueBits ^ static_cast<uint64_t>(kind)) +
                           reinterpret_cast<uintptr_t>(left) * 0x9e3779b97f4a7c15ULL +
                           reinterpret_cast<uintptr_t>(right) * 0xc2b2ae3d27d4eb4fULL;
    return static_cast<uint32_t>(Mix(parts));
}

// The shape of a node from its parts (see Node::shape).
inline uint64_t ShapeOf(const ExprTree& tree) {
    const int kind = tree.Kind;
    if (CarriesValue(kind)) {
        const double value = tree.Value == 0.0 ? 0.0 : tree.Value;  // -0 equals 0
        return Mix(Mix(std::bit_cast<uint64_t>(value)) ^ static_cast<uint64_t>(kind));
    }
    uint64_t left = tree.Left == nullptr ? 0 : NodeOf(tree.Left)->shape;
    uint64_t right = tree.Right == nullptr ? 0 : NodeOf(tree.Right)->shape;
    if (IsCommutative(kind) && left > right) std::swap(left, right);
    return Mix(static_cast<uint64_t>(kind) * 0xd6e8feb86659fd93ULL + left * 0x9e3779b97f4a7c15ULL +
               right * 0xc2b2ae3d27d4eb4fULL);
}

// The nodes of one derivation, one node per structure, so that a node's
// address is its structure's identity. No node is released during a pass;
// between passes Collect keeps the nodes that the root still reaches. The
// storage goes with the table, also when constant folding unwinds with a math
// fault. What the caller keeps is a copy (Export).
class NodeTable {
public:
    NodeTable() = default;
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    // The node of this structure: the one already made, or a new one linking the
    // operands. Links the node kind does not use stay empty.
    ExprTree* Make(int16_t kind, double value, ExprTree* left, ExprTree* right) {
        if (!CarriesValue(kind)) value = 0.0;
        if (ExprIsFunction(kind) || kind == KindNegate) left = nullptr;
        if (CarriesValue(kind)) left = right = nullptr;
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        const uint32_t hash = NodeHash(kind, bits, left, right);
        auto& slot = nodes_.Probe(hash, [&](const Node* node) {
            const ExprTree& tree = node->tree;
            return tree.Kind == kind && tree.Left == left && tree.Right == right &&
                   std::bit_cast<uint64_t>(tree.Value) == bits;
        });
        if (nodes_.InUse(slot)) return &slot.entry->tree;

        Node* node = Allocate();
        // Every table node counts as shared, so that a copy keeps each node one.
        node->tree = ExprTree{right, left, kind, value, 1};
        node->hasParam = kind == KindParam || (left != nullptr && NodeOf(left)->hasParam) ||
                         (right != nullptr && NodeOf(right)->hasParam);
        node->shape = ShapeOf(node->tree);
        nodes_.Fill(slot, hash, node);
        return &node->tree;
    }

    // Moves the nodes that root reaches to fresh chunks, operands before the
    // nodes that link them, and lets go of the rest; gives root's new place.
    // Packed in that order, the next pass walks its nodes about in the order
    // they lie, and new nodes are handed out one after the other. What a node
    // simplifies to is kept when that result moves too. The table is made
    // again from the moved nodes.
    ExprTree* Collect(const ExprTree* root) {
        scratchUsed_ = 0;
        std::vector<std::unique_ptr<Node[]>> from;
        from.swap(chunks_);
        used_ = 0;
        std::vector<std::pair<Node*, bool>> pending;  // a node, and whether its operands moved
        if (root != nullptr) pending.emplace_back(NodeOf(root), false);
        while (!pending.empty()) {
            const auto [node, operandsMoved] = pending.back();
            pending.pop_back();
            if (node->movedTo != 0) continue;  // reached before by another link
            ExprTree* left = node->tree.Left;
            ExprTree* right = node->tree.Right;
            if (!operandsMoved) {
                pending.emplace_back(node, true);
                if (left != nullptr) pending.emplace_back(NodeOf(left), false);
                if (right != nullptr) pending.emplace_back(NodeOf(right), false);
                continue;
            }
            Node* copy = Allocate();
            *copy = *node;
            copy->tree.Left = MovedPlace(left);
            copy->tree.Right = MovedPlace(right);
            node->movedTo = static_cast<uint32_t>(used_);
        }
        live_.clear();
        for (size_t k = 0; k < used_; ++k) {
            Node* node = At(chunks_, k);
            // What the node simplifies to is forgotten with that result.
            if (node->simplifiedKnown && node->simplified != nullptr) {
                ExprTree* simplified = MovedPlace(node->simplified);
                node->simplified = simplified;
                node->simplifiedKnown = simplified != nullptr;
            }
            const ExprTree& tree = node->tree;
            const uint64_t bits = std::bit_cast<uint64_t>(tree.Value);
            live_.push_back({NodeHash(tree.Kind, bits, tree.Left, tree.Right), node});
        }
        nodes_.Refill(live_);
        for (auto& chunk : from) spare_.push_back(std::move(chunk));
        return MovedPlace(root);
    }

    // A node for the rest of this pass only, outside the table: a rotated
    // operand, which a pass reads but never returns (what a pass returns is
    // made over simplified operands). The next Collect drops it.
    ExprTree* Scratch(int16_t kind, ExprTree* left, ExprTree* right) {
        if (scratchUsed_ == scratch_.size() * ChunkSize) {
            scratch_.push_back(std::make_unique<Node[]>(ChunkSize));
        }
        Node* node = At(scratch_, scratchUsed_++);
        *node = Node{};
        node->tree = ExprTree{right, left, kind, 0.0, 1};
        node->hasParam = (left != nullptr && NodeOf(left)->hasParam) ||
                         (right != nullptr && NodeOf(right)->hasParam);
        node->shape = ShapeOf(node->tree);
        return &node->tree;
    }

    ExprTree* Number(double value) { return Make(KindNumber, value, nullptr, nullptr); }
    ExprTree* Unary(int16_t kind, ExprTree* operand) { return Make(kind, 0.0, nullptr, operand); }
    ExprTree* Binary(int16_t kind, ExprTree* left, ExprTree* right) {
        return Make(kind, 0.0, left, right);
    }

    // The table's node for a caller's tree, read as ExprCopy reads it (a
    // function's stray Left and nodes of other kinds are not taken).
    ExprTree* Take(const ExprTree* tree) {
        std::unordered_map<const ExprTree*, ExprTree*> taken;
        return TakeNode(tree, taken);
    }

    // ExprSame of two table nodes (or empty links). Different shapes answer at
    // once, so only operands that are equal or nearly so are compared down.
    static bool Same(const ExprTree* a, const ExprTree* b) {
        if (a == nullptr || b == nullptr) return a == b;
        if (a == b) return true;  // one node per structure
        if (NodeOf(a)->shape != NodeOf(b)->shape || a->Kind != b->Kind) return false;
        const int kind = a->Kind;
        if (CarriesValue(kind)) return a->Value == b->Value;
        if (IsCommutative(kind)) {
            return (Same(a->Right, b->Right) && Same(a->Left, b->Left)) ||
                   (Same(a->Right, b->Left) && Same(a->Left, b->Right));
        }
        return Same(a->Right, b->Right) && Same(a->Left, b->Left);
    }

    static bool HasParam(const ExprTree* tree) { return NodeOf(tree)->hasParam; }

    // A tree of the caller's own, of the same shape and sharing, released with ExprFree.
    static ExprTree* Export(const ExprTree* tree) { return ExprCopy(tree); }

private:
    ExprTree* TakeNode(const ExprTree* tree, std::unordered_map<const ExprTree*, ExprTree*>& taken) {
        if (tree == nullptr) return nullptr;
        // A caller's tree may itself share nodes (a derivative derived again).
        if (const auto found = taken.find(tree); found != taken.end()) return found->second;
        const int kind = tree->Kind;
        ExprTree* node = nullptr;
        if (ExprIsFunction(kind)) {
            node = Unary(tree->Kind, TakeNode(tree->Right, taken));
        } else if (ExprIsBinary(kind) || kind == KindNegate) {
            ExprTree* right = TakeNode(tree->Right, taken);
            node = Binary(tree->Kind, TakeNode(tree->Left, taken), right);
        } else if (CarriesValue(kind)) {
            node = Make(tree->Kind, tree->Value, nullptr, nullptr);
        }
        taken.emplace(tree, node);
        return node;
    }

    static Node* At(const std::vector<std::unique_ptr<Node[]>>& chunks, size_t k) {
        return &chunks[k / ChunkSize][k % ChunkSize];
    }

    // Where Collect moved the node of tree (null when it did not move it).
    ExprTree* MovedPlace(const ExprTree* tree) const {
        if (tree == nullptr) return nullptr;
        const uint32_t movedTo = NodeOf(tree)->movedTo;
        return movedTo == 0 ? nullptr : &At(chunks_, movedTo - 1)->tree;
    }

    Node* Allocate() {
        if (used_ == chunks_.size() * ChunkSize) {
            if (spare_.empty()) {
                chunks_.push_back(std::make_unique<Node[]>(ChunkSize));
            } else {
                chunks_.push_back(std::move(spare_.back()));
                spare_.pop_back();
            }
        }
        Node* node = At(chunks_, used_++);
        *node = Node{};
        return node;
    }

    // Nodes are made in chunks, so that their addresses stay put.
    static constexpr size_t ChunkSize = 512;
    // Most derivatives are small: the table grows for the long ones.
    static constexpr size_t TableStartSize = 256;

    EpochTable<Node*> nodes_{TableStartSize};
    std::vector<EpochTable<Node*>::Item> live_;  // the nodes in use, found by Collect
    std::vector<std::unique_ptr<Node[]>> chunks_;
    size_t used_ = 0;  // nodes handed out of the chunks so far
    std::vector<std::unique_ptr<Node[]>> spare_;  // chunks let go of, to be used again
    std::vector<std::unique_ptr<Node[]>> scratch_;
    size_t scratchUsed_ = 0;  // scratch nodes handed out in this pass
};

}  // namespace derive
