// Symbolic differentiation and the rewriting simplifier that cleans its result.
//
// The polygon writer needs the partial derivatives of the surface for its
// normals. ExprDiff applies one fixed rule per node kind; ExprSimplify folds
// constants, drops neutral terms and applies a few identities; ExprDerive runs
// the passes.
//
// The rules name an operand twice (the product rule wants L and L', R and R'),
// so copying operands makes a derivative grow with the square of the
// expression: a quotient of 1000 characters gave a hundred thousand nodes,
// walked by every pass and at every vertex. Every tree here is instead built
// in a node table that keeps one node per structure, so an operand named twice
// is one node linked twice, and the same subtree met twice is worked on once.
//
// A long product chain still takes hundreds of passes over thousands of nodes,
// so what the passes ask of a node (does it hold a parameter, its shape for
// the equality test, what it simplifies to) is kept in the node itself rather
// than looked up, and what a node simplifies to is kept from pass to pass. The
// table's nodes stay inside the derivation; the caller gets a copy of the
// result that it owns and releases with ExprFree, nodes it links more than
// once counting their extra owners (ExprTree::ExtraOwners).
//
// Sections: the node table; differentiation; the simplifier; the entry points.
#include "expr/expr.h"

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

namespace {

// The differentiation error code; ExprDerive clears it, ExprDiff sets it.
int16_t DeriveError = 0;

// ---------------------------------------------------------------- the node table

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

Node* NodeOf(const ExprTree* tree) {
    return reinterpret_cast<Node*>(const_cast<ExprTree*>(tree));
}

// Pointers and small codes hash badly as they are (the standard hash of an
// integer is the integer): each part goes through a full 64-bit mix.
uint64_t Mix(uint64_t value) {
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

    explicit EpochTable(size_t capacity) : slots_(std::bit_ceil(std::max<size_t>(capacity, 16))) {}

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
        Clear();
        while ((items.size() + 1) * 2 > slots_.size()) {
            slots_.assign(slots_.size() * 2, Slot{});
            epoch_ = 1;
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

    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t epoch_ = 1;
    std::vector<Item> sorted_;  // the refill's items in order, kept for the next
};

bool CarriesValue(int kind) { return kind == KindNumber || kind == KindParam; }

bool IsCommutative(int kind) {
    return kind == KindPlus || kind == KindMult || kind == KindMin || kind == KindMax;
}

uint32_t NodeHash(int16_t kind, uint64_t valueBits, const ExprTree* left, const ExprTree* right) {
    uint64_t hash = Mix(valueBits ^ static_cast<uint64_t>(kind));
    hash = Mix(hash ^ reinterpret_cast<uintptr_t>(left));
    return static_cast<uint32_t>(Mix(hash ^ reinterpret_cast<uintptr_t>(right)));
}

// The shape of a node from its parts (see Node::shape).
uint64_t ShapeOf(const ExprTree& tree) {
    const int kind = tree.Kind;
    if (CarriesValue(kind)) {
        const double value = tree.Value == 0.0 ? 0.0 : tree.Value;  // -0 equals 0
        return Mix(Mix(std::bit_cast<uint64_t>(value)) ^ static_cast<uint64_t>(kind));
    }
    uint64_t left = tree.Left == nullptr ? 0 : NodeOf(tree.Left)->shape;
    uint64_t right = tree.Right == nullptr ? 0 : NodeOf(tree.Right)->shape;
    if (IsCommutative(kind) && left > right) std::swap(left, right);
    return Mix(Mix(Mix(static_cast<uint64_t>(kind)) ^ left) ^ right);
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

bool IsNumber(const ExprTree* tree, double k) {
    return tree != nullptr && tree->Kind == KindNumber && tree->Value == k;
}

bool Is(const ExprTree* tree, int kind) { return tree != nullptr && tree->Kind == kind; }

// ---------------------------------------------------------------- differentiation

// The raw derivative of the table's nodes by one letter. A subtree met again is
// not worked on again: its derivative is the same node, and the error code it
// set the first time is set again, so the code still names the last node
// without a rule in the order the text has them.
class Differentiator {
public:
    Differentiator(NodeTable& table, int index) : table_(table), index_(index) {}

    ExprTree* Diff(const ExprTree* tree) {
        if (tree == nullptr) return nullptr;
        if (const auto found = done_.find(tree); found != done_.end()) {
            if (found->second.error != 0) DeriveError = found->second.error;
            return found->second.derivative;
        }
        const int16_t before = DeriveError;
        DeriveError = 0;
        ExprTree* derivative = Rule(tree);
        const int16_t error = DeriveError;
        if (error == 0) DeriveError = before;
        done_.emplace(tree, Done{derivative, error});
        return derivative;
    }

private:
    struct Done {
        ExprTree* derivative;
        int16_t error;  // the last code set inside the subtree, or 0
    };

    // The factor of the arc-function rules: (1 op sqr(x)) ^ exponent, under a
    // unary minus when negate is set (arccos).
    ExprTree* ExprArcFactor(bool negate, int16_t op, double exponent, ExprTree* x) {
        ExprTree* sum = table_.Binary(op, table_.Number(1.0), table_.Unary(KindSqr, x));
        ExprTree* power = table_.Binary(KindPower, sum, table_.Number(exponent));
        return negate ? table_.Unary(KindNegate, power) : power;
    }

    // A chain-rule product: factor * x'.
    ExprTree* Chain(ExprTree* factor, const ExprTree* x) {
        return table_.Binary(KindMult, factor, Diff(x));
    }

    static ExprTree* Unsupported(int16_t code) {
        DeriveError = code;
        return nullptr;
    }

    ExprTree* Rule(const ExprTree* tree) {
        NodeTable& t = table_;
        // Operands are the table's own nodes, linked again where the rules copy them.
        ExprTree* x = tree->Right;
        ExprTree* l = tree->Left;
        ExprTree* r = tree->Right;
        // Operands are differentiated left before right, so when several nodes
        // have no rule the error code names the last of them in the text.
        switch (tree->Kind) {
        case KindNumber: return t.Number(0.0);
        case KindParam: return t.Number(std::trunc(tree->Value) == index_ ? 1.0 : 0.0);
        case KindPlus:
        case KindMinus: {
            ExprTree* dl = Diff(l);
            ExprTree* dr = Diff(r);
            return t.Binary(tree->Kind, dl, dr);
        }
        case KindMult: {
            ExprTree* dl = Diff(l);
            ExprTree* dr = Diff(r);
            return t.Binary(KindPlus, t.Binary(KindMult, l, dr), t.Binary(KindMult, dl, r));
        }
        case KindDiv: {
            ExprTree* dl = Diff(l);
            ExprTree* dr = Diff(r);
            ExprTree* numerator =
                t.Binary(KindMinus, t.Binary(KindMult, dl, r), t.Binary(KindMult, l, dr));
            return t.Binary(KindDiv, numerator, t.Unary(KindSqr, r));
        }
        case KindPower: {
            if (!Is(r, KindNumber)) return Unsupported(DeriveErrPower);
            const double n = r->Value;
            ExprTree* factor =
                t.Binary(KindMult, t.Number(n), t.Binary(KindPower, l, t.Number(n - 1.0)));
            return Chain(factor, l);
        }
        case KindNegate: return t.Unary(KindNegate, Diff(x));
        case KindArcCos: return Chain(ExprArcFactor(true, KindMinus, -0.5, x), x);
        case KindArcSin: return Chain(ExprArcFactor(false, KindMinus, -0.5, x), x);
        case KindArcTan: return Chain(ExprArcFactor(false, KindPlus, -1.0, x), x);
        case KindCos: return Chain(t.Unary(KindNegate, t.Unary(KindSin, x)), x);
        case KindExp: return Chain(t.Unary(KindExp, x), x);
        case KindLn: return t.Binary(KindDiv, Diff(x), x);
        case KindLog: {
            // d log10(x) = x'/x * log10(e); the constant is computed, not written down.
            ExprTree* quotient = t.Binary(KindDiv, Diff(x), x);
            return t.Binary(KindMult, quotient, t.Number(std::log10(std::exp(1.0))));
        }
        case KindSin: return Chain(t.Unary(KindCos, x), x);
        case KindSqr: return t.Binary(KindMult, t.Number(2.0), t.Binary(KindMult, x, Diff(x)));
        case KindSqrt: {
            ExprTree* factor =
                t.Binary(KindMult, t.Number(0.5), t.Binary(KindPower, x, t.Number(-0.5)));
            return Chain(factor, x);
        }
        case KindTan: return t.Binary(KindDiv, Diff(x), t.Unary(KindSqr, t.Unary(KindCos, x)));
        case KindAbs: return Unsupported(DeriveErrAbs);
        case KindMin: return Unsupported(DeriveErrMin);
        case KindMax: return Unsupported(DeriveErrMax);
        case KindMod: return Unsupported(DeriveErrMod);
        default: return nullptr;
        }
    }

    NodeTable& table_;
    const int index_;
    std::unordered_map<const ExprTree*, Done> done_;
};

// ---------------------------------------------------------------- the simplifier

// One simplification pass over the table's nodes. What a pass makes of a node
// depends only on the node's structure, and so does whether a rule fires on
// the way: a node met again, in this pass or a later one, gives the result it
// gave the first time and sets the changed flag if a rule fired then. A
// constant folded then raised any fault it raises; the division flag it set
// stays set, as nothing in a derivation clears it.
class Simplifier {
public:
    Simplifier(NodeTable& table, bool* changed) : table_(table), changed_(changed) {}

    ExprTree* Simplify(ExprTree* tree) {
        if (tree == nullptr) return nullptr;
        Node* node = NodeOf(tree);
        if (node->simplifiedKnown) {
            if (node->simplifyChanges) Changed();
            return node->simplified;
        }
        // Whether a rule fires below this node, whatever fired before it.
        const bool before = firedBelow_;
        firedBelow_ = false;
        ExprTree* result = Pass(tree);
        node->simplified = result;
        node->simplifyChanges = firedBelow_;
        node->simplifiedKnown = true;
        firedBelow_ = before || firedBelow_;
        return result;
    }

private:
    // A node as the rules see it: its kind and (possibly rotated) operands.
    struct Operands {
        int16_t kind;
        double value;
        ExprTree* left;
        ExprTree* right;
    };

    ExprTree* Pass(ExprTree* tree) {
        if (tree->Kind != KindNumber && !NodeTable::HasParam(tree)) {
            // A constant subtree: its value, once (a math fault here unwinds).
            ExprTree* folded = table_.Number(ExprEval(tree));
            Changed();
            return folded;
        }
        const Operands node = Rotate(tree);
        if (ExprTree* rule = ApplyRule(node)) {
            Changed();
            return rule;
        }
        return Rebuild(node);
    }

    // The rotations re-order chains of sums and products so that constants
    // standing apart can meet and fold. They do not count as a change. A node
    // may have several owners, so the rotated operands are new nodes, never
    // the old ones re-linked; scratch nodes, as no result links them.
    Operands Rotate(const ExprTree* tree) {
        Operands node{tree->Kind, tree->Value, tree->Left, tree->Right};
        if (node.kind != KindPlus && node.kind != KindMult) return node;
        const ExprTree* r = node.right;
        if (r != nullptr && r->Kind == node.kind) {
            // L op (RL op RR) becomes RR op (L op RL).
            ExprTree* oldLeft = node.left;
            node.left = r->Right;
            node.right = table_.Scratch(node.kind, oldLeft, r->Left);
        }
        const ExprTree* l = node.left;
        if (l != nullptr && l->Kind == node.kind) {
            // (LL op LR) op R becomes (LR op R) op LL.
            ExprTree* oldRight = node.right;
            node.right = l->Left;
            node.left = table_.Scratch(node.kind, l->Right, oldRight);
        }
        return node;
    }

    // When no rule fires: the node again, over its simplified operands.
    // Rebuilding is not a change; only the rules and the folding count as one.
    ExprTree* Rebuild(const Operands& node) {
        ExprTree* right = Simplify(node.right);
        ExprTree* left = Simplify(node.left);
        return table_.Make(node.kind, node.value, left, right);
    }

    // The identities, or null when none matches. Only the first that matches
    // fires, so their order matters. Conditions look at the operands as they
    // stand (after the rotations), before they are simplified.
    ExprTree* ApplyRule(const Operands& node) {
        NodeTable& t = table_;
        ExprTree* l = node.left;
        ExprTree* r = node.right;
        switch (node.kind) {
        case KindPlus:
            if (IsNumber(r, 0.0)) return Simplify(l);
            if (IsNumber(l, 0.0)) return Simplify(r);
            if (l != nullptr && r != nullptr && t.Same(l, r)) {
                ExprTree* twice = Simplify(r);
                return t.Binary(KindMult, twice, t.Number(2.0));
            }
            if (Is(r, KindNegate)) {
                ExprTree* left = Simplify(l);
                ExprTree* right = Simplify(r->Right);
                return Simplify(t.Binary(KindMinus, left, right));
            }
            if (Is(l, KindNegate)) {
                ExprTree* left = Simplify(r);
                ExprTree* right = Simplify(l->Right);
                return Simplify(t.Binary(KindMinus, left, right));
            }
            break;
        case KindMinus:
            if (IsNumber(r, 0.0)) return Simplify(l);
            if (IsNumber(l, 0.0)) return t.Unary(KindNegate, Simplify(r));
            if (l != nullptr && r != nullptr && t.Same(l, r)) return t.Number(0.0);
            if (Is(r, KindNegate)) {
                ExprTree* left = Simplify(l);
                ExprTree* right = Simplify(r->Right);
                return Simplify(t.Binary(KindPlus, left, right));
            }
            break;
        case KindMult:
            if (IsNumber(r, 1.0)) return Simplify(l);
            if (IsNumber(r, 0.0)) return Simplify(r);
            if (IsNumber(l, 1.0)) return Simplify(r);
            if (IsNumber(l, 0.0)) return Simplify(l);
            if (l != nullptr && r != nullptr && t.Same(l, r)) return t.Unary(KindSqr, Simplify(r));
            break;
        case KindDiv:
            if (IsNumber(r, 1.0)) return Simplify(l);
            if (IsNumber(l, 0.0)) return Simplify(l);
            if (l != nullptr && r != nullptr && t.Same(l, r)) return t.Number(1.0);
            break;
        case KindPower:
            if (IsNumber(r, 0.0)) return t.Number(1.0);
            if (IsNumber(r, 1.0)) return Simplify(l);
            break;
        case KindNegate:
            if (Is(r, KindNegate)) return Simplify(r->Right);
            if (Is(r, KindNumber)) return t.Number(-r->Value);
            break;
        default:
            break;
        }
        return nullptr;
    }

    // The caller's flag is set at once, as each rule fires.
    void Changed() {
        firedBelow_ = true;
        *changed_ = true;
    }

    NodeTable& table_;
    bool* changed_;
    bool firedBelow_ = false;
};

}  // namespace

// ---------------------------------------------------------------- the entry points

ExprTree* ExprDiff(const ExprTree* tree, int index) {
    NodeTable table;
    ExprTree* operand = table.Take(tree);
    return NodeTable::Export(Differentiator(table, index).Diff(operand));
}

ExprTree* ExprSimplify(const ExprTree* tree, bool* changed) {
    NodeTable table;
    ExprTree* operand = table.Take(tree);
    return NodeTable::Export(Simplifier(table, changed).Simplify(operand));
}

bool ExprSame(const ExprTree* a, const ExprTree* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->Kind != b->Kind) return false;
    const int kind = a->Kind;
    if (ExprIsFunction(kind) || kind == KindNegate) return ExprSame(a->Right, b->Right);
    switch (kind) {
    case KindPlus:
    case KindMult:
    case KindMin:
    case KindMax:
        // A shared node is equal to itself; the pointer test keeps operands
        // linked twice from being compared twice over.
        if (a == b) return true;
        return (ExprSame(a->Right, b->Right) && ExprSame(a->Left, b->Left)) ||
               (ExprSame(a->Right, b->Left) && ExprSame(a->Left, b->Right));
    case KindMinus:
    case KindDiv:
    case KindMod:
    case KindPower:
        if (a == b) return true;
        return ExprSame(a->Right, b->Right) && ExprSame(a->Left, b->Left);
    case KindNumber:
    case KindParam:
        return a->Value == b->Value;
    default:
        return false;
    }
}

ExprTree* ExprDerive(const ExprTree* tree, int index) {
    DeriveError = 0;
    NodeTable table;
    ExprTree* operand = table.Take(tree);
    ExprTree* derivative = Differentiator(table, index).Diff(operand);
    if (DeriveError != 0) return nullptr;
    bool changed = true;
    while (changed) {
        changed = false;
        derivative = Simplifier(table, &changed).Simplify(derivative);
        derivative = table.Collect(derivative);
    }
    // The rotations re-order without counting as a change; ten more passes let
    // constants that stood apart in a chain meet and fold.
    for (int pass = 0; pass < 10; ++pass) {
        bool ignored = false;
        derivative = Simplifier(table, &ignored).Simplify(derivative);
        derivative = table.Collect(derivative);
    }
    return NodeTable::Export(derivative);
}

int ExprDeriveError() {
    const int error = DeriveError;
    DeriveError = 0;
    return error;
}
