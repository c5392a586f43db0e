// Symbolic differentiation and the rewriting simplifier that cleans its result.
//
// The polygon writer needs the partial derivatives of the surface for its
// normals. ExprDiff applies one fixed rule per node kind; ExprSimplify folds
// constants, drops neutral terms and applies a few identities; ExprDerive runs
// the passes.
//
// The rules name an operand twice (the product rule wants L and L', R and R'),
// so copying operands would make a derivative grow with the square of the
// expression: a quotient of 1000 characters would give a hundred thousand
// nodes, walked by every pass and at every vertex. Every tree here is instead built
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
// Sections: differentiation; the simplifier; the entry points. The node table
// they build in is node_table.h.
#include "expr/expr.h"
#include "expr/node_table.h"
#include "expr/steps.h"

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

using namespace derive;

// The differentiation error code; ExprDerive clears it, ExprDiff sets it. One
// per thread, so that derivations on threads of their own keep theirs apart.
thread_local int16_t DeriveError = 0;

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
