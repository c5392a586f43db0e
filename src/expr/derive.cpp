// Symbolic differentiation and the rewriting simplifier that cleans its result.
//
// The polygon writer needs the partial derivatives of the surface for its
// normals. ExprDiff applies one fixed rule per node kind; ExprSimplify folds
// constants, drops neutral terms and applies a few identities; ExprDerive runs
// the passes. Every operation builds new trees; the intermediate trees are held
// by owners that release them, also when constant folding unwinds with a math
// fault (a constant such as ln(-1) inside the expression).
#include "expr/expr.h"

#include <cmath>
#include <memory>

namespace {

// The differentiation error code; ExprDerive clears it, ExprDiff sets it.
int16_t DeriveError = 0;

struct TreeDeleter {
    void operator()(ExprTree* tree) const { ExprFree(tree); }
};
// A tree under construction; released whole unless handed on with release().
using Tree = std::unique_ptr<ExprTree, TreeDeleter>;

Tree Number(double value) { return Tree(new ExprTree{nullptr, nullptr, KindNumber, value}); }

// A function or unary minus node over its operand.
Tree Unary(int16_t kind, Tree operand) {
    return Tree(new ExprTree{operand.release(), nullptr, kind, 0.0});
}

Tree Binary(int16_t kind, Tree left, Tree right) {
    // Both operands are built before the node, so nothing leaks if allocation fails.
    ExprTree* node = new ExprTree{nullptr, nullptr, kind, 0.0};
    node->Left = left.release();
    node->Right = right.release();
    return Tree(node);
}

Tree Copy(const ExprTree* tree) { return Tree(ExprCopy(tree)); }

Tree Diff(const ExprTree* tree, int index) { return Tree(ExprDiff(tree, index)); }

bool IsNumber(const ExprTree* tree, double k) {
    return tree != nullptr && tree->Kind == KindNumber && tree->Value == k;
}

bool Is(const ExprTree* tree, int kind) { return tree != nullptr && tree->Kind == kind; }

// The factor of the arc-function rules: (1 op sqr(x)) ^ exponent, under a unary
// minus when negate is set (arccos).
Tree ExprArcFactor(bool negate, int16_t op, double exponent, Tree x) {
    Tree sum = Binary(op, Number(1.0), Unary(KindSqr, std::move(x)));
    Tree power = Binary(KindPower, std::move(sum), Number(exponent));
    return negate ? Unary(KindNegate, std::move(power)) : std::move(power);
}

// A chain-rule product: factor * x'.
Tree Chain(Tree factor, const ExprTree* x, int index) {
    Tree inner = Diff(x, index);
    return Binary(KindMult, std::move(factor), std::move(inner));
}

Tree Unsupported(int16_t code) {
    DeriveError = code;
    return nullptr;
}

Tree Simplify(ExprTree* tree, bool* changed) { return Tree(ExprSimplify(tree, changed)); }

// When no rule fires: the node again, over its simplified operands. Rebuilding
// is not a change; only the rules and the folding count as one.
Tree Rebuild(ExprTree* tree, bool* changed) {
    Tree right = Simplify(tree->Right, changed);
    Tree left = Simplify(tree->Left, changed);
    ExprTree* node = new ExprTree{nullptr, nullptr, tree->Kind,
                                  Is(tree, KindNumber) || Is(tree, KindParam) ? tree->Value : 0.0};
    node->Right = right.release();
    node->Left = left.release();
    return Tree(node);
}

// The rotations re-order chains of sums and products so that constants standing
// apart can meet and fold. They do not count as a change.
void Rotate(ExprTree* tree) {
    if (tree->Kind != KindPlus && tree->Kind != KindMult) return;
    ExprTree* r = tree->Right;
    if (r != nullptr && r->Kind == tree->Kind) {
        // L op (RL op RR) becomes RR op (L op RL).
        ExprTree* oldLeft = tree->Left;
        tree->Left = r->Right;
        r->Right = r->Left;
        r->Left = oldLeft;
    }
    ExprTree* l = tree->Left;
    if (l != nullptr && l->Kind == tree->Kind) {
        // (LL op LR) op R becomes (LR op R) op LL.
        ExprTree* oldRight = tree->Right;
        tree->Right = l->Left;
        l->Left = l->Right;
        l->Right = oldRight;
    }
}

// The identities, or null when none matches. Only the first that matches fires,
// so their order matters. Conditions look at the operands as they stand (after
// the rotations), before they are simplified.
Tree ApplyRule(ExprTree* tree, bool* changed) {
    ExprTree* l = tree->Left;
    ExprTree* r = tree->Right;
    switch (tree->Kind) {
    case KindPlus:
        if (IsNumber(r, 0.0)) return Simplify(l, changed);
        if (IsNumber(l, 0.0)) return Simplify(r, changed);
        if (l != nullptr && r != nullptr && ExprSame(l, r)) {
            Tree twice = Simplify(r, changed);
            return Binary(KindMult, std::move(twice), Number(2.0));
        }
        if (Is(r, KindNegate)) {
            Tree left = Simplify(l, changed);
            Tree right = Simplify(r->Right, changed);
            Tree difference = Binary(KindMinus, std::move(left), std::move(right));
            return Simplify(difference.get(), changed);
        }
        if (Is(l, KindNegate)) {
            Tree left = Simplify(r, changed);
            Tree right = Simplify(l->Right, changed);
            Tree difference = Binary(KindMinus, std::move(left), std::move(right));
            return Simplify(difference.get(), changed);
        }
        break;
    case KindMinus:
        if (IsNumber(r, 0.0)) return Simplify(l, changed);
        if (IsNumber(l, 0.0)) return Unary(KindNegate, Simplify(r, changed));
        if (l != nullptr && r != nullptr && ExprSame(l, r)) return Number(0.0);
        if (Is(r, KindNegate)) {
            Tree left = Simplify(l, changed);
            Tree right = Simplify(r->Right, changed);
            Tree sum = Binary(KindPlus, std::move(left), std::move(right));
            return Simplify(sum.get(), changed);
        }
        break;
    case KindMult:
        if (IsNumber(r, 1.0)) return Simplify(l, changed);
        if (IsNumber(r, 0.0)) return Simplify(r, changed);
        if (IsNumber(l, 1.0)) return Simplify(r, changed);
        if (IsNumber(l, 0.0)) return Simplify(l, changed);
        if (l != nullptr && r != nullptr && ExprSame(l, r)) return Unary(KindSqr, Simplify(r, changed));
        break;
    case KindDiv:
        if (IsNumber(r, 1.0)) return Simplify(l, changed);
        if (IsNumber(l, 0.0)) return Simplify(l, changed);
        if (l != nullptr && r != nullptr && ExprSame(l, r)) return Number(1.0);
        break;
    case KindPower:
        if (IsNumber(r, 0.0)) return Number(1.0);
        if (IsNumber(r, 1.0)) return Simplify(l, changed);
        break;
    case KindNegate:
        if (Is(r, KindNegate)) return Simplify(r->Right, changed);
        if (Is(r, KindNumber)) return Number(-r->Value);
        break;
    default:
        break;
    }
    return nullptr;
}

}  // namespace

ExprTree* ExprDiff(const ExprTree* tree, int index) {
    if (tree == nullptr) return nullptr;
    const ExprTree* x = tree->Right;
    const ExprTree* l = tree->Left;
    const ExprTree* r = tree->Right;
    Tree result;
    // Operands are differentiated left before right, so when several nodes have
    // no rule the error code names the last of them in the text.
    switch (tree->Kind) {
    case KindNumber:
        result = Number(0.0);
        break;
    case KindParam:
        result = Number(std::trunc(tree->Value) == index ? 1.0 : 0.0);
        break;
    case KindPlus:
    case KindMinus: {
        Tree dl = Diff(l, index);
        Tree dr = Diff(r, index);
        result = Binary(tree->Kind, std::move(dl), std::move(dr));
        break;
    }
    case KindMult: {
        Tree dl = Diff(l, index);
        Tree dr = Diff(r, index);
        result = Binary(KindPlus, Binary(KindMult, Copy(l), std::move(dr)),
                        Binary(KindMult, std::move(dl), Copy(r)));
        break;
    }
    case KindDiv: {
        Tree dl = Diff(l, index);
        Tree dr = Diff(r, index);
        Tree numerator = Binary(KindMinus, Binary(KindMult, std::move(dl), Copy(r)),
                                Binary(KindMult, Copy(l), std::move(dr)));
        result = Binary(KindDiv, std::move(numerator), Unary(KindSqr, Copy(r)));
        break;
    }
    case KindPower: {
        if (!Is(r, KindNumber)) return Unsupported(DeriveErrPower).release();
        const double n = r->Value;
        Tree factor = Binary(KindMult, Number(n), Binary(KindPower, Copy(l), Number(n - 1.0)));
        result = Chain(std::move(factor), l, index);
        break;
    }
    case KindNegate:
        result = Unary(KindNegate, Diff(x, index));
        break;
    case KindArcCos:
        result = Chain(ExprArcFactor(true, KindMinus, -0.5, Copy(x)), x, index);
        break;
    case KindArcSin:
        result = Chain(ExprArcFactor(false, KindMinus, -0.5, Copy(x)), x, index);
        break;
    case KindArcTan:
        result = Chain(ExprArcFactor(false, KindPlus, -1.0, Copy(x)), x, index);
        break;
    case KindCos:
        result = Chain(Unary(KindNegate, Unary(KindSin, Copy(x))), x, index);
        break;
    case KindExp:
        result = Chain(Unary(KindExp, Copy(x)), x, index);
        break;
    case KindLn:
        result = Binary(KindDiv, Diff(x, index), Copy(x));
        break;
    case KindLog: {
        // d log10(x) = x'/x * log10(e); the constant is computed, not written down.
        Tree quotient = Binary(KindDiv, Diff(x, index), Copy(x));
        result = Binary(KindMult, std::move(quotient), Number(std::log10(std::exp(1.0))));
        break;
    }
    case KindSin:
        result = Chain(Unary(KindCos, Copy(x)), x, index);
        break;
    case KindSqr:
        result = Binary(KindMult, Number(2.0), Binary(KindMult, Copy(x), Diff(x, index)));
        break;
    case KindSqrt: {
        Tree factor = Binary(KindMult, Number(0.5), Binary(KindPower, Copy(x), Number(-0.5)));
        result = Chain(std::move(factor), x, index);
        break;
    }
    case KindTan:
        result = Binary(KindDiv, Diff(x, index), Unary(KindSqr, Unary(KindCos, Copy(x))));
        break;
    case KindAbs: return Unsupported(DeriveErrAbs).release();
    case KindMin: return Unsupported(DeriveErrMin).release();
    case KindMax: return Unsupported(DeriveErrMax).release();
    case KindMod: return Unsupported(DeriveErrMod).release();
    default: return nullptr;
    }
    return result.release();
}

ExprTree* ExprSimplify(ExprTree* tree, bool* changed) {
    if (tree == nullptr) return nullptr;
    if (tree->Kind != KindNumber && !ExprHasParam(tree, -1)) {
        // A constant subtree: its value, once (a math fault here unwinds).
        Tree folded = Number(ExprEval(tree));
        *changed = true;
        return folded.release();
    }
    Rotate(tree);
    Tree rule = ApplyRule(tree, changed);
    if (rule) {
        *changed = true;
        return rule.release();
    }
    return Rebuild(tree, changed).release();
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
        return (ExprSame(a->Right, b->Right) && ExprSame(a->Left, b->Left)) ||
               (ExprSame(a->Right, b->Left) && ExprSame(a->Left, b->Right));
    case KindMinus:
    case KindDiv:
    case KindMod:
    case KindPower:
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
    Tree derivative = Diff(tree, index);
    if (DeriveError != 0) return nullptr;
    bool changed = true;
    while (changed) {
        changed = false;
        derivative = Simplify(derivative.get(), &changed);
    }
    // The rotations re-order without counting as a change; ten more passes let
    // constants that stood apart in a chain meet and fold.
    for (int pass = 0; pass < 10; ++pass) {
        bool ignored = false;
        derivative = Simplify(derivative.get(), &ignored);
    }
    return derivative.release();
}

int ExprDeriveError() {
    const int error = DeriveError;
    DeriveError = 0;
    return error;
}
