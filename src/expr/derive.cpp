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
// walked by every pass and at every vertex. Every tree here is instead built in a node table that keeps one node
// per structure, so an operand named twice is one node linked twice, and the
// same subtree met twice is worked on once. The caller gets the result as one
// tree it owns and releases with ExprFree; nodes that it links more than once
// count their extra owners (ExprTree::ExtraOwners).
//
// Sections: the node table; differentiation; the simplifier; the entry points.
#include "expr/expr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The differentiation error code; ExprDerive clears it, ExprDiff sets it.
int16_t DeriveError = 0;

// ---------------------------------------------------------------- the node table

// What the simplifier asks of a node again and again, worked out once when
// the node is made from what its operands' answers were.
struct NodeFacts {
    bool hasParam = false;  // ExprHasParam(node, -1)
    // Equal for two nodes exactly when ExprSame finds them equal: the kind, the
    // value (0 and -0 compare equal) and the operands' classes, sorted for the
    // commutative operators. ExprSame is an equivalence, so classes serve.
    uint32_t sameClass = 0;
};

// The exact structure of a node: kind, value bits (so -0 stays apart from 0,
// it prints differently) and the operand nodes.
struct NodeKey {
    int16_t kind;
    uint64_t valueBits;
    const ExprTree* left;
    const ExprTree* right;
    bool operator==(const NodeKey&) const = default;
};

// What ExprSame compares of a node: kind, value and the operands' classes.
struct ClassKey {
    int16_t kind;
    uint64_t valueBits;
    uint32_t first;
    uint32_t second;
    bool operator==(const ClassKey&) const = default;
};

// Pointers and small codes hash badly as they are (the standard hash of an
// integer is the integer): each part goes through a full 64-bit mix.
uint64_t Mix(uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

struct NodeKeyHash {
    size_t operator()(const NodeKey& key) const {
        uint64_t hash = Mix(key.valueBits ^ static_cast<uint64_t>(key.kind));
        hash = Mix(hash ^ reinterpret_cast<uintptr_t>(key.left));
        return Mix(hash ^ reinterpret_cast<uintptr_t>(key.right));
    }
};

struct ClassKeyHash {
    size_t operator()(const ClassKey& key) const {
        const uint64_t hash = Mix(key.valueBits ^ static_cast<uint64_t>(key.kind));
        return Mix(hash ^ ((static_cast<uint64_t>(key.first) << 32) | key.second));
    }
};

// A map by open addressing: the passes look up and drop thousands of nodes
// each, and a node-based map spends more on its own allocations than on the
// work. Linear probing; an erase shifts the following entries back, so no
// tombstones are left. Pointers into it stay valid until the next insertion.
template <typename Key, typename Value, typename Hash>
class FlatMap {
public:
    explicit FlatMap(size_t capacity) : slots_(std::bit_ceil(std::max<size_t>(capacity, 16))) {}

    Value* Find(const Key& key) {
        for (size_t i = Home(key);; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }
    const Value* Find(const Key& key) const { return const_cast<FlatMap*>(this)->Find(key); }

    // The value under key, inserted as value when there was none.
    Value& Insert(const Key& key, const Value& value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        for (size_t i = Home(key);; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = Slot{key, value, true};
                ++count_;
                return slot.value;
            }
            if (slot.key == key) return slot.value;
        }
    }

    void Erase(const Key& key) {
        size_t hole = Home(key);
        while (slots_[hole].used && !(slots_[hole].key == key)) hole = Next(hole);
        if (!slots_[hole].used) return;
        // Entries behind the hole that probed past it move into it.
        for (size_t i = Next(hole); slots_[i].used; i = Next(i)) {
            const size_t home = Home(slots_[i].key);
            const bool reachable = hole <= i ? hole < home && home <= i : hole < home || home <= i;
            if (reachable) continue;  // its home lies between the hole and it
            slots_[hole] = slots_[i];
            hole = i;
        }
        slots_[hole].used = false;
        --count_;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    size_t Home(const Key& key) const { return Hash{}(key) & (slots_.size() - 1); }
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.used) Insert(slot.key, slot.value);
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

struct PointerHash {
    size_t operator()(const ExprTree* node) const { return Mix(reinterpret_cast<uintptr_t>(node)); }
};

bool CarriesValue(int kind) { return kind == KindNumber || kind == KindParam; }

bool IsCommutative(int kind) {
    return kind == KindPlus || kind == KindMult || kind == KindMin || kind == KindMax;
}

NodeKey KeyOf(const ExprTree* node) {
    return {node->Kind, std::bit_cast<uint64_t>(node->Value), node->Left, node->Right};
}

// The nodes of one derivation. The table holds one reference to every node it
// made, so none is released during a pass (a node's address stays its
// identity); between passes Collect lets go of the nodes nothing else links,
// and the destructor of the rest, also when constant folding unwinds with a
// math fault. Whatever the caller keeps has its own reference.
class NodeTable {
public:
    NodeTable() = default;
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;
    ~NodeTable() {
        for (ExprTree* node : made_) ExprFree(node);
    }

    // The node of this structure: the one already made, or a new one linking the
    // operands. Links the node kind does not use stay empty.
    ExprTree* Make(int16_t kind, double value, ExprTree* left, ExprTree* right) {
        if (!CarriesValue(kind)) value = 0.0;
        if (ExprIsFunction(kind) || kind == KindNegate) left = nullptr;
        if (CarriesValue(kind)) left = right = nullptr;
        const NodeKey key{kind, std::bit_cast<uint64_t>(value), left, right};
        if (const Entry* found = nodes_.Find(key)) return found->node;

        // The slot comes first, so that no node is made that the table does not hold.
        made_.push_back(nullptr);
        ExprTree* node = new ExprTree{right, left, kind, value};
        made_.back() = node;
        if (left != nullptr) ++left->ExtraOwners;
        if (right != nullptr) ++right->ExtraOwners;
        const ClassKey classKey = ClassKeyOf(node);
        const NodeFacts facts{HasParam(node), AddToClass(classKey)};
        nodes_.Insert(key, Entry{node, facts, classKey});
        return node;
    }

    // Releases every node that only the table holds, except root. Parents are
    // newer than their operands, so one sweep from the newest releases whole
    // subtrees that fell out of use.
    void Collect(const ExprTree* root) {
        for (auto slot = made_.rbegin(); slot != made_.rend(); ++slot) {
            ExprTree* node = *slot;
            if (node == nullptr || node->ExtraOwners > 0 || node == root) continue;
            const NodeKey key = KeyOf(node);
            const ClassKey classKey = nodes_.Find(key)->classKey;
            Class* sameClass = classes_.Find(classKey);
            if (--sameClass->nodes == 0) classes_.Erase(classKey);
            nodes_.Erase(key);
            ExprFree(node);  // its operands keep the table's reference
            *slot = nullptr;
        }
        std::erase(made_, nullptr);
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

    const NodeFacts& Facts(const ExprTree* node) const { return nodes_.Find(KeyOf(node))->facts; }

    // ExprSame of two table nodes (or empty links), in constant time.
    bool Same(const ExprTree* a, const ExprTree* b) const {
        if (a == nullptr || b == nullptr) return a == b;
        return Facts(a).sameClass == Facts(b).sameClass;
    }

    // A reference for the caller, who releases it with ExprFree.
    static ExprTree* Keep(ExprTree* node) {
        if (node != nullptr) ++node->ExtraOwners;
        return node;
    }

private:
    struct Entry {
        ExprTree* node;
        NodeFacts facts;
        ClassKey classKey;
    };

    // A class of nodes that ExprSame finds equal, and how many nodes it has.
    struct Class {
        uint32_t id;
        uint32_t nodes;
    };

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

    uint32_t ClassOf(const ExprTree* node) const {
        return node == nullptr ? 0 : Facts(node).sameClass;
    }

    // The class of a new node, counting the node in it.
    uint32_t AddToClass(const ClassKey& key) {
        Class& sameClass = classes_.Insert(key, Class{lastClass_ + 1, 0});
        if (sameClass.id == lastClass_ + 1) ++lastClass_;
        ++sameClass.nodes;
        return sameClass.id;
    }

    bool HasParam(const ExprTree* node) const {
        if (CarriesValue(node->Kind)) return node->Kind == KindParam;
        return (node->Right != nullptr && Facts(node->Right).hasParam) ||
               (node->Left != nullptr && Facts(node->Left).hasParam);
    }

    ClassKey ClassKeyOf(const ExprTree* node) const {
        const int kind = node->Kind;
        if (CarriesValue(kind)) {
            const double value = node->Value == 0.0 ? 0.0 : node->Value;  // -0 equals 0
            return {node->Kind, std::bit_cast<uint64_t>(value), 0, 0};
        }
        ClassKey key{node->Kind, 0, ClassOf(node->Left), ClassOf(node->Right)};
        if (IsCommutative(kind) && key.first > key.second) std::swap(key.first, key.second);
        return key;
    }

    // Room for the nodes of a long expression from the start.
    static constexpr size_t TableStartSize = 1 << 12;

    FlatMap<NodeKey, Entry, NodeKeyHash> nodes_{TableStartSize};
    FlatMap<ClassKey, Class, ClassKeyHash> classes_{TableStartSize};
    uint32_t lastClass_ = 0;  // class 0 stands for an empty link
    std::vector<ExprTree*> made_;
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

// One simplification pass over the table's nodes. The result of a pass depends
// only on the structure it is given, so a node met again (a shared operand)
// gives the result it gave the first time: its rules fired then and set the
// changed flag, which nothing clears during a pass, and a constant folded then
// raised any fault it raises then.
class Simplifier {
public:
    Simplifier(NodeTable& table, bool* changed) : table_(table), changed_(changed) {}

    ExprTree* Simplify(ExprTree* tree) {
        if (tree == nullptr) return nullptr;
        if (ExprTree* const* found = done_.Find(tree)) return *found;
        ExprTree* result = Pass(tree);
        done_.Insert(tree, result);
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
        if (tree->Kind != KindNumber && !table_.Facts(tree).hasParam) {
            // A constant subtree: its value, once (a math fault here unwinds).
            ExprTree* folded = table_.Number(ExprEval(tree));
            *changed_ = true;
            return folded;
        }
        const Operands node = Rotate(tree);
        if (ExprTree* rule = ApplyRule(node)) {
            *changed_ = true;
            return rule;
        }
        return Rebuild(node);
    }

    // The rotations re-order chains of sums and products so that constants
    // standing apart can meet and fold. They do not count as a change. A node
    // may have several owners, so the rotated operands are new nodes, never
    // the old ones re-linked.
    Operands Rotate(const ExprTree* tree) {
        Operands node{tree->Kind, tree->Value, tree->Left, tree->Right};
        if (node.kind != KindPlus && node.kind != KindMult) return node;
        const ExprTree* r = node.right;
        if (r != nullptr && r->Kind == node.kind) {
            // L op (RL op RR) becomes RR op (L op RL).
            ExprTree* oldLeft = node.left;
            node.left = r->Right;
            node.right = table_.Binary(node.kind, oldLeft, r->Left);
        }
        const ExprTree* l = node.left;
        if (l != nullptr && l->Kind == node.kind) {
            // (LL op LR) op R becomes (LR op R) op LL.
            ExprTree* oldRight = node.right;
            node.right = l->Left;
            node.left = table_.Binary(node.kind, l->Right, oldRight);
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

    NodeTable& table_;
    bool* changed_;
    FlatMap<const ExprTree*, ExprTree*, PointerHash> done_{1024};
};

}  // namespace

// ---------------------------------------------------------------- the entry points

ExprTree* ExprDiff(const ExprTree* tree, int index) {
    NodeTable table;
    ExprTree* operand = table.Take(tree);
    return NodeTable::Keep(Differentiator(table, index).Diff(operand));
}

ExprTree* ExprSimplify(const ExprTree* tree, bool* changed) {
    NodeTable table;
    ExprTree* operand = table.Take(tree);
    return NodeTable::Keep(Simplifier(table, changed).Simplify(operand));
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
        table.Collect(derivative);
    }
    // The rotations re-order without counting as a change; ten more passes let
    // constants that stood apart in a chain meet and fold.
    for (int pass = 0; pass < 10; ++pass) {
        bool ignored = false;
        derivative = Simplifier(table, &ignored).Simplify(derivative);
        table.Collect(derivative);
    }
    return NodeTable::Keep(derivative);
}

int ExprDeriveError() {
    const int error = DeriveError;
    DeriveError = 0;
    return error;
}
