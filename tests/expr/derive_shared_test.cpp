// Derivatives with shared nodes against the plain copying derivation, the
// reference because each of its steps can be checked by hand: every rule
// copies its operands whole and the simplifier rotates sums and products in
// place. Both run over the derive tests' cases, the examples' expressions and
// generated expressions with every operator and function, and must give the
// same tree node for node, the same error code, the same fault, and the same
// double at every sample point. Further tests hold the ownership of shared
// trees (copy, release, the simplifier leaving its input alone) and their size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "expr/expr.h"
#include "expr/steps.h"
#include "expr/expr_test_support.h"

namespace {

// ---------------------------------------------------------------- the plain derivation

namespace plain {

// Holds the code of the last unsupported operation met. Derive clears it at its start, while a
// direct call of Diff does not, so such a caller must reset it first. It is read with an exchange
// to 0, so that no code carries over into the next derivation.
int16_t DeriveError = 0;

struct TreeDeleter {
    void operator()(ExprTree* tree) const { ExprFree(tree); }
};
using Tree = std::unique_ptr<ExprTree, TreeDeleter>;

// Both functions return a new tree that the caller owns and leave the input with its owner. Diff
// does not alter its input, but Simplify rotates the nodes of its input in place.
ExprTree* Diff(const ExprTree* tree, int index);
ExprTree* Simplify(ExprTree* tree, bool* changed);

Tree Number(double value) { return Tree(new ExprTree{nullptr, nullptr, KindNumber, value}); }

// The first field of ExprTree is Right, so the single operand of a function or a negation sits in
// Right and Left stays null. The other functions here rely on that.
Tree Unary(int16_t kind, Tree operand) {
    return Tree(new ExprTree{operand.release(), nullptr, kind, 0.0});
}

// The links are set by name because the field order, Right before Left, is the reverse of the
// parameters. An operand may be null, as it is after an unsupported derivative.
Tree Binary(int16_t kind, Tree left, Tree right) {
    ExprTree* node = new ExprTree{nullptr, nullptr, kind, 0.0};
    node->Left = left.release();
    node->Right = right.release();
    return Tree(node);
}

// A deep copy; the plain trees never share a node.
ExprTree* CopyTree(const ExprTree* tree) {
    if (tree == nullptr) return nullptr;
    const int kind = tree->Kind;
    // A function node keeps just its right link and gets the value 0. SameNodes compares the value
    // bits of operators too, so a stray value copied here would count as a difference.
    if (ExprIsFunction(kind)) return new ExprTree{CopyTree(tree->Right), nullptr, tree->Kind, 0.0};
    if (ExprIsBinary(kind) || kind == KindNegate || kind == KindNumber || kind == KindParam) {
        const bool hasValue = kind == KindNumber || kind == KindParam;
        return new ExprTree{CopyTree(tree->Right), CopyTree(tree->Left), tree->Kind,
                            hasValue ? tree->Value : 0.0};
    }
    // An unknown kind is copied as a missing operand.
    return nullptr;
}

Tree Copy(const ExprTree* tree) { return Tree(CopyTree(tree)); }
Tree DiffTree(const ExprTree* tree, int index) { return Tree(Diff(tree, index)); }

// The comparison is by number, so -0 counts as 0. The rules that find a zero must therefore hand
// on the operand itself if its sign is to survive.
bool IsNumber(const ExprTree* tree, double k) {
    return tree != nullptr && tree->Kind == KindNumber && tree->Value == k;
}
bool Is(const ExprTree* tree, int kind) { return tree != nullptr && tree->Kind == kind; }

// Compares shapes, with the operands of the four commutative operators tried both ways round at
// every level: u*v equals v*u. Grouping still counts: (u+v)+w and u+(v+w) differ, because w
// matches neither v+w nor u. Two null trees are equal, and a node of an unknown kind is not equal
// even to itself.
bool Same(const ExprTree* a, const ExprTree* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->Kind != b->Kind) return false;
    const int kind = a->Kind;
    if (ExprIsFunction(kind) || kind == KindNegate) return Same(a->Right, b->Right);
    switch (kind) {
    case KindPlus:
    case KindMult:
    case KindMin:
    case KindMax:
        return (Same(a->Right, b->Right) && Same(a->Left, b->Left)) ||
               (Same(a->Right, b->Left) && Same(a->Left, b->Right));
    case KindMinus:
    case KindDiv:
    case KindMod:
    case KindPower:
        return Same(a->Right, b->Right) && Same(a->Left, b->Left);
    case KindNumber:
    case KindParam:
        return a->Value == b->Value;
    default:
        return false;
    }
}

// Builds (1 op x^2)^exponent, the outer factor of the three arc functions: with minus and -0.5 it
// is (1-x^2)^-0.5, negated for arccos, and with plus and -1 it is (1+x^2)^-1 for arctan. It takes
// x over, so callers pass a copy.
Tree ArcFactor(bool negate, int16_t op, double exponent, Tree x) {
    Tree sum = Binary(op, Number(1.0), Unary(KindSqr, std::move(x)));
    Tree power = Binary(KindPower, std::move(sum), Number(exponent));
    return negate ? Unary(KindNegate, std::move(power)) : std::move(power);
}

// The outer factor goes on the left and the derivative of x on the right. The order matters
// although a product is commutative, because the tests compare the links node for node.
Tree Chain(Tree factor, const ExprTree* x, int index) {
    Tree inner = DiffTree(x, index);
    return Binary(KindMult, std::move(factor), std::move(inner));
}

// A later code overwrites an earlier one, so the order in which Diff visits operands decides which
// error is reported.
Tree Unsupported(int16_t code) {
    DeriveError = code;
    return nullptr;
}

// Returns the raw derivative, with its zeros and ones still in it: u*v by u becomes u*0+1*v. Under
// an unsupported operation the result may be a tree with null links rather than null, so the error
// code, and not the pointer, tells whether it is usable.
ExprTree* Diff(const ExprTree* tree, int index) {
    if (tree == nullptr) return nullptr;
    // The names x and r stand for the same link: x reads as the operand of a function, r as the
    // right operand of an operator.
    const ExprTree* x = tree->Right;
    const ExprTree* l = tree->Left;
    const ExprTree* r = tree->Right;
    Tree result;
    switch (tree->Kind) {
    case KindNumber: result = Number(0.0); break;
    // A parameter node stores its letter index as a double, which is truncated before it is
    // compared with the letter of the derivation.
    case KindParam: result = Number(std::trunc(tree->Value) == index ? 1.0 : 0.0); break;
    case KindPlus:
    case KindMinus: {
        // The left operand is derived first, in a statement of its own, since C++ leaves the order
        // of arguments within one call open. With abs(u) on the left and u%2 on the right, the
        // code ends as DeriveErrMod because the right side is visited last.
        Tree dl = DiffTree(l, index);
        Tree dr = DiffTree(r, index);
        result = Binary(tree->Kind, std::move(dl), std::move(dr));
        break;
    }
    case KindMult: {
        Tree dl = DiffTree(l, index);
        Tree dr = DiffTree(r, index);
        // The rule is l*r' + l'*r. Both operands are copied whole, which makes this derivation
        // grow quickly on long products.
        result = Binary(KindPlus, Binary(KindMult, Copy(l), std::move(dr)),
                        Binary(KindMult, std::move(dl), Copy(r)));
        break;
    }
    case KindDiv: {
        Tree dl = DiffTree(l, index);
        Tree dr = DiffTree(r, index);
        // The quotient rule is (l'*r - l*r')/r^2. The divisor is copied twice, once into the
        // numerator and once under the square.
        Tree numerator = Binary(KindMinus, Binary(KindMult, std::move(dl), Copy(r)),
                                Binary(KindMult, Copy(l), std::move(dr)));
        result = Binary(KindDiv, std::move(numerator), Unary(KindSqr, Copy(r)));
        break;
    }
    case KindPower: {
        // Only a single number node is accepted as the exponent; a subtree such as 1+1 is refused,
        // as nothing has been folded yet. The test comes before the base is derived, so a fault of
        // the base's own kind is not reported in its place.
        if (!Is(r, KindNumber)) return Unsupported(DeriveErrPower).release();
        const double n = r->Value;
        // The new exponent is computed at once: u^3 by u becomes (3*u^2)*1, and the simplifier
        // later drops the factor 1.
        Tree factor = Binary(KindMult, Number(n), Binary(KindPower, Copy(l), Number(n - 1.0)));
        result = Chain(std::move(factor), l, index);
        break;
    }
    case KindNegate: result = Unary(KindNegate, DiffTree(x, index)); break;
    case KindArcCos: result = Chain(ArcFactor(true, KindMinus, -0.5, Copy(x)), x, index); break;
    case KindArcSin: result = Chain(ArcFactor(false, KindMinus, -0.5, Copy(x)), x, index); break;
    case KindArcTan: result = Chain(ArcFactor(false, KindPlus, -1.0, Copy(x)), x, index); break;
    case KindCos: result = Chain(Unary(KindNegate, Unary(KindSin, Copy(x))), x, index); break;
    case KindExp: result = Chain(Unary(KindExp, Copy(x)), x, index); break;
    case KindLn: result = Binary(KindDiv, DiffTree(x, index), Copy(x)); break;
    case KindLog: {
        Tree quotient = Binary(KindDiv, DiffTree(x, index), Copy(x));
        // The logarithm to base 10 is the natural one times log10(e), about 0.4343. The exact bits
        // of this constant count in the comparison with the other derivation.
        result = Binary(KindMult, std::move(quotient), Number(std::log10(std::exp(1.0))));
        break;
    }
    case KindSin: result = Chain(Unary(KindCos, Copy(x)), x, index); break;
    case KindSqr:
        // The derivative of x sits inside the inner product here, 2*(x*x'), and not on the outside
        // as Chain would put it. The rotations start from this shape, so regrouping it would
        // change the final tree.
        result = Binary(KindMult, Number(2.0), Binary(KindMult, Copy(x), DiffTree(x, index)));
        break;
    case KindSqrt: {
        Tree factor = Binary(KindMult, Number(0.5), Binary(KindPower, Copy(x), Number(-0.5)));
        result = Chain(std::move(factor), x, index);
        break;
    }
    case KindTan:
        result = Binary(KindDiv, DiffTree(x, index), Unary(KindSqr, Unary(KindCos, Copy(x))));
        break;
    // These operations stop without visiting their operands, so an unsupported operation nested
    // inside them leaves no code of its own.
    case KindAbs: return Unsupported(DeriveErrAbs).release();
    case KindMin: return Unsupported(DeriveErrMin).release();
    case KindMax: return Unsupported(DeriveErrMax).release();
    case KindMod: return Unsupported(DeriveErrMod).release();
    default: return nullptr;
    }
    return result.release();
}

Tree SimplifyTree(ExprTree* tree, bool* changed) { return Tree(Simplify(tree, changed)); }

// The right operand is simplified before the left one, which decides whose fault is seen first.
// One pass over u*ln(0-1)+arcsin(2)*v folds arcsin(2) first and stops with its fault, before
// ln(0-1) is reached.
Tree Rebuild(ExprTree* tree, bool* changed) {
    Tree right = SimplifyTree(tree->Right, changed);
    Tree left = SimplifyTree(tree->Left, changed);
    ExprTree* node = new ExprTree{nullptr, nullptr, tree->Kind,
                                  Is(tree, KindNumber) || Is(tree, KindParam) ? tree->Value : 0.0};
    node->Right = right.release();
    node->Left = left.release();
    return Tree(node);
}

// Turns three operands round in place: u+(v+w) becomes w+(u+v), and (u+v)+w becomes (v+w)+u.
// Repeated, the first form runs through w+(u+v) and v+(w+u) back to u+(v+w). This brings constants
// together: 2*(3*u) becomes u*(2*3), whose product then folds to 6. It writes to the child node as
// well, so the input must not share nodes.
void Rotate(ExprTree* tree) {
    if (tree->Kind != KindPlus && tree->Kind != KindMult) return;
    ExprTree* r = tree->Right;
    if (r != nullptr && r->Kind == tree->Kind) {
        ExprTree* oldLeft = tree->Left;
        tree->Left = r->Right;
        r->Right = r->Left;
        r->Left = oldLeft;
    }
    // The left operand is read again, because the first step may have put another node of the same
    // kind there. Then both steps apply: a+(b+(d+e)) becomes (d+e)+(a+b) and then (e+(a+b))+d.
    ExprTree* l = tree->Left;
    if (l != nullptr && l->Kind == tree->Kind) {
        ExprTree* oldRight = tree->Right;
        tree->Right = l->Left;
        l->Left = l->Right;
        l->Right = oldRight;
    }
}

// Returns null when no rule fits, which sends Simplify on to Rebuild. The rules are tried from the
// top and the first match wins, so their order is part of the result.
Tree ApplyRule(ExprTree* tree, bool* changed) {
    ExprTree* l = tree->Left;
    ExprTree* r = tree->Right;
    switch (tree->Kind) {
    case KindPlus:
        if (IsNumber(r, 0.0)) return SimplifyTree(l, changed);
        if (IsNumber(l, 0.0)) return SimplifyTree(r, changed);
        // The null tests are needed because Same calls two missing operands equal. The sum u+u
        // becomes u*2, with the number on the right.
        if (l != nullptr && r != nullptr && Same(l, r)) {
            Tree twice = SimplifyTree(r, changed);
            return Binary(KindMult, std::move(twice), Number(2.0));
        }
        if (Is(r, KindNegate)) {
            Tree left = SimplifyTree(l, changed);
            Tree right = SimplifyTree(r->Right, changed);
            // The operands are simplified once on their own and then again as parts of the new
            // difference, all within one pass. The intermediate tree is released on return, which
            // is possible because Simplify gives back new nodes.
            Tree difference = Binary(KindMinus, std::move(left), std::move(right));
            return SimplifyTree(difference.get(), changed);
        }
        if (Is(l, KindNegate)) {
            // The operands change places: -a+b becomes b-a, so the right operand of the sum is
            // simplified first here.
            Tree left = SimplifyTree(r, changed);
            Tree right = SimplifyTree(l->Right, changed);
            Tree difference = Binary(KindMinus, std::move(left), std::move(right));
            return SimplifyTree(difference.get(), changed);
        }
        break;
    case KindMinus:
        if (IsNumber(r, 0.0)) return SimplifyTree(l, changed);
        if (IsNumber(l, 0.0)) return Unary(KindNegate, SimplifyTree(r, changed));
        // The result is a new +0, unlike the product rules below, which hand on the zero they
        // found.
        if (l != nullptr && r != nullptr && Same(l, r)) return Number(0.0);
        if (Is(r, KindNegate)) {
            Tree left = SimplifyTree(l, changed);
            Tree right = SimplifyTree(r->Right, changed);
            Tree sum = Binary(KindPlus, std::move(left), std::move(right));
            return SimplifyTree(sum.get(), changed);
        }
        break;
    case KindMult:
        if (IsNumber(r, 1.0)) return SimplifyTree(l, changed);
        // The zero operand itself is returned, so its sign is kept. In (-0)*u the first pass folds
        // the negation to the number -0, and the next one returns that -0 and not +0.
        if (IsNumber(r, 0.0)) return SimplifyTree(r, changed);
        if (IsNumber(l, 1.0)) return SimplifyTree(r, changed);
        if (IsNumber(l, 0.0)) return SimplifyTree(l, changed);
        if (l != nullptr && r != nullptr && Same(l, r)) {
            return Unary(KindSqr, SimplifyTree(r, changed));
        }
        break;
    case KindDiv:
        if (IsNumber(r, 1.0)) return SimplifyTree(l, changed);
        if (IsNumber(l, 0.0)) return SimplifyTree(l, changed);
        if (l != nullptr && r != nullptr && Same(l, r)) return Number(1.0);
        break;
    case KindPower:
        if (IsNumber(r, 0.0)) return Number(1.0);
        if (IsNumber(r, 1.0)) return SimplifyTree(l, changed);
        break;
    case KindNegate:
        if (Is(r, KindNegate)) return SimplifyTree(r->Right, changed);
        if (Is(r, KindNumber)) return Number(-r->Value);
        break;
    default:
        break;
    }
    return nullptr;
}

// One pass from the top down: fold a constant subtree, else rotate, try the rules, and otherwise
// rebuild the node from simplified operands. The result is made of new nodes. Folding evaluates
// the subtree and may throw MainJumpPoint; the partly built trees are then released by their Tree
// owners.
ExprTree* Simplify(ExprTree* tree, bool* changed) {
    if (tree == nullptr) return nullptr;
    // A bare number is left out of the folding. Otherwise it would raise the changed flag on every
    // pass, and the loop in Derive would not end.
    if (tree->Kind != KindNumber && !ExprHasParam(tree, -1)) {
        Tree folded = Number(ExprEval(tree));
        *changed = true;
        return folded.release();
    }
    // The rotation comes before the rules so that they see the new neighbours, and it does not set
    // changed. A tree can therefore go on turning while the passes report no change.
    Rotate(tree);
    Tree rule = ApplyRule(tree, changed);
    if (rule) {
        *changed = true;
        return rule.release();
    }
    return Rebuild(tree, changed).release();
}

// The derivation with extraPasses after the one that changed nothing (ten in
// the derivation itself), and the number of passes until no change.
ExprTree* Derive(const ExprTree* tree, int index, int extraPasses = 10, int* passes = nullptr) {
    DeriveError = 0;
    Tree derivative = DiffTree(tree, index);
    // The raw derivative, possibly with null links, is released here. The code stays set for the
    // caller to collect.
    if (DeriveError != 0) return nullptr;
    bool changed = true;
    int count = 0;
    while (changed) {
        changed = false;
        // The new tree is complete before the assignment releases the old one that it was made
        // from.
        derivative = SimplifyTree(derivative.get(), &changed);
        ++count;
    }
    // The count includes the last pass, the one that found nothing to change, so it is at least 1.
    if (passes != nullptr) *passes = count;
    for (int pass = 0; pass < extraPasses; ++pass) {
        // The flag of an extra pass is dropped, so the number of these passes is fixed. Since the
        // rotations go on, that number decides how the operands of the result are grouped.
        bool ignored = false;
        derivative = SimplifyTree(derivative.get(), &ignored);
    }
    return derivative.release();
}

}  // namespace plain

// ---------------------------------------------------------------- comparing the two

struct TreeDeleter {
    void operator()(ExprTree* tree) const { ExprFree(tree); }
};
using Owned = std::unique_ptr<ExprTree, TreeDeleter>;

// Node for node: the same kinds, the same value bits, the same links.
bool SameNodes(const ExprTree* shared, const ExprTree* tree) {
    // The walk follows links, so a shared node is compared once for each place it stands in.
    // Comparing bits tells -0 from 0, also in the value field of operators.
    if (shared == nullptr || tree == nullptr) return shared == tree;
    return shared->Kind == tree->Kind &&
           std::bit_cast<uint64_t>(shared->Value) == std::bit_cast<uint64_t>(tree->Value) &&
           SameNodes(shared->Left, tree->Left) && SameNodes(shared->Right, tree->Right);
}

std::string Printed(const ExprTree* tree) {
    ExprText out{};
    ExprPrint(tree, out);
    return out.data();
}

// What one evaluation gave: the double's bits, or the fault's message, and the
// division-by-zero flag.
struct Outcome {
    // Empty after a fault, so that a value and a fault cannot compare equal.
    std::optional<uint64_t> bits;
    std::string fault;
    int divByZero = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome EvalOutcome(const ExprTree* tree) {
    Outcome outcome;
    // Reading the flag also clears it, so this call drops what an earlier evaluation left behind.
    ExprEvalError();
    try {
        outcome.bits = std::bit_cast<uint64_t>(ExprEval(tree));
    } catch (const MainJumpPoint&) {
        const char* message = FpeTakeMessage();
        // A jump without a message gets a text of its own, because an empty fault string means
        // that a value was given.
        outcome.fault = message != nullptr ? message : "(stop)";
    }
    // The flag is read on both ways out, so a division by zero that came before a fault is
    // recorded with it.
    outcome.divByZero = ExprEvalError();
    return outcome;
}

// What a derivation gave: its tree, or its error code, or the fault it raised.
struct Derived {
    Owned tree;
    int error = 0;
    std::string fault;
    int divByZero = 0;
};

// Runs either derivation under the same conditions. Division flags raised while constants are
// folded are collected as well, since folding evaluates subtrees.
template <typename DeriveFn, typename ErrorFn>
Derived DeriveWith(DeriveFn derive, ErrorFn error, const ExprTree* tree, int index) {
    Derived result;
    ExprEvalError();
    try {
        result.tree.reset(derive(tree, index));
        // Skipped when the derivation faults, so the error stays 0. In the plain derivation that
        // loses nothing: faults come from simplifying, which starts only after the code was found
        // to be 0.
        result.error = error();
    } catch (const MainJumpPoint&) {
        const char* message = FpeTakeMessage();
        result.fault = message != nullptr ? message : "(stop)";
    }
    result.divByZero = ExprEvalError();
    return result;
}

Derived SharedDerive(const ExprTree* tree, int index) {
    return DeriveWith(ExprDerive, ExprDeriveError, tree, index);
}

Derived PlainDerive(const ExprTree* tree, int index) {
    // Lambdas are needed here because the default arguments of plain::Derive are not part of its
    // function type, and because its code must be fetched and cleared in one step.
    return DeriveWith([](const ExprTree* from, int by) { return plain::Derive(from, by); }, [] { return static_cast<int>(std::exchange(plain::DeriveError, 0)); },
                      tree, index);
}

// The points include zeros and a negative u, so that not just values are compared: the derivative
// 1/u of ln(u) divides by zero at the third point.
constexpr double SamplePoints[][2] = {{0.3, 0.7}, {-1.2, 2.5}, {0.0, 0.0}, {1.0, -1.0}, {2.75, 0.125}};

// Both derivations of source by both letters agree in everything they give.
void ExpectSameDerivatives(const std::string& source) {
    ExprTree* tree = Parse(source.c_str());
    if (tree == nullptr) return;
    for (const int index : {ExprParamU, ExprParamV}) {
        SCOPED_TRACE(source + (index == ExprParamU ? " by u" : " by v"));
        const Derived plainResult = PlainDerive(tree, index);
        const Derived sharedResult = SharedDerive(tree, index);
        EXPECT_EQ(sharedResult.error, plainResult.error);
        EXPECT_EQ(sharedResult.fault, plainResult.fault);
        EXPECT_EQ(sharedResult.divByZero, plainResult.divByZero);
        // A fatal check, because the code below reads both trees.
        ASSERT_EQ(sharedResult.tree == nullptr, plainResult.tree == nullptr);
        // Neither side has a tree, which means an error code or a fault, and those were compared
        // above.
        if (plainResult.tree == nullptr) continue;
        EXPECT_EQ(Printed(sharedResult.tree.get()), Printed(plainResult.tree.get()));
        EXPECT_TRUE(SameNodes(sharedResult.tree.get(), plainResult.tree.get()));
        for (const auto& point : SamplePoints) {
            // The evaluator reads the letters from a shared table, so both trees are evaluated
            // with the same two settings.
            ExprSetParam(point[0], ExprParamU);
            ExprSetParam(point[1], ExprParamV);
            EXPECT_EQ(EvalOutcome(sharedResult.tree.get()), EvalOutcome(plainResult.tree.get()))
                << "at u = " << point[0] << ", v = " << point[1];
        }
    }
    ExprFree(tree);
}

// The single steps agree too: the raw derivative, and one pass with its flag.
void ExpectSameSteps(const std::string& source) {
    SCOPED_TRACE(source);
    Owned tree(Parse(source.c_str()));
    if (!tree) return;
    for (const int index : {ExprParamU, ExprParamV}) {
        // Calling Diff directly skips the reset that Derive does.
        plain::DeriveError = 0;
        Owned plainRaw(plain::Diff(tree.get(), index));
        const int plainError = std::exchange(plain::DeriveError, 0);
        ExprDeriveError();
        Owned sharedRaw(ExprDiff(tree.get(), index));
        EXPECT_EQ(ExprDeriveError(), plainError);
        // The raw trees are compared even after an error. Null links left by unsupported operands
        // must then stand in the same places.
        EXPECT_TRUE(SameNodes(sharedRaw.get(), plainRaw.get()));
    }
    bool plainChanged = false;
    bool sharedChanged = false;
    // The plain pass rotates its input in place, so it works on a copy and the other one still
    // gets the tree as parsed.
    Owned plainInput(plain::CopyTree(tree.get()));
    try {
        Owned plainPass(plain::Simplify(plainInput.get(), &plainChanged));
        Owned sharedPass(ExprSimplify(tree.get(), &sharedChanged));
        EXPECT_TRUE(SameNodes(sharedPass.get(), plainPass.get()));
        EXPECT_EQ(sharedChanged, plainChanged);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();  // a constant that faults; the derivations compare faults
    }
}

// ---------------------------------------------------------------- the expressions

// Random expressions with every operator and function. A subexpression is now
// and then used again, as it stands or with its commutative operands swapped,
// so that the rules for equal operands fire and operands are shared.
class ExpressionMaker {
public:
    // The seed fixes the sequence of random numbers, but the standard does not fix how
    // uniform_int_distribution uses them. The same seed can give other expressions with another
    // standard library.
    explicit ExpressionMaker(unsigned seed) : random_(seed) {}

    std::string Make(int depth) {
        // Subexpressions are reused within one expression, not from one to the next.
        reused_.clear();
        return Node(depth);
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string Leaf() {
        // Four of the ten leaves are letters. The constants 0 and 1 are there to set off the
        // simplifier's rules.
        static const char* const leaves[] = {"u", "v", "u", "v", "0", "1", "2", "0.5", "3", "0.001"};
        return leaves[Pick(std::size(leaves))];
    }

    std::string Node(int depth) {
        if (depth <= 0 || Pick(6) == 0) return Leaf();
        // A reused text may be deeper than the depth still left, so the depth does not bound the
        // length of the result. The test with generated expressions checks the length for that
        // reason.
        if (!reused_.empty() && Pick(5) == 0) return reused_[Pick(static_cast<int>(reused_.size()))];
        static const char* const functions[] = {"abs",  "arccos", "arcsin", "arctan", "cos",  "exp",
                                                "ln",   "log",    "sin",    "sqr",    "sqrt", "tan"};
        static const char* const operators[] = {"+", "-", "*", "/", "^", "%", " min ", " max "};
        std::string text;
        // One in five nodes is a function, one in five a negation and three in five a binary
        // operator.
        switch (Pick(5)) {
        case 0: {
            const char* name = functions[Pick(std::size(functions))];
            // abs has no derivative: keep it rare, or most expressions fail.
            if (std::strcmp(name, "abs") == 0 && Pick(4) != 0) name = "sin";
            text = std::string(name) + "(" + Node(depth - 1) + ")";
            break;
        }
        case 1:
            text = "-(" + Node(depth - 1) + ")";
            break;
        default: {
            // One time in three the operator comes from all eight, otherwise from the first five.
            // So %, min and max together make up 1/3 * 3/8, or one in eight, of the binary nodes,
            // enough to meet their error codes while most nodes stay derivable.
            const char* op = operators[Pick(Pick(3) == 0 ? 8 : 5)];
            // The left operand is drawn in a statement of its own, before the right one, so the
            // order of the random draws does not depend on the compiler.
            const std::string left = Node(depth - 1);
            // Powers mostly have a number exponent (a non-number one cannot be derived).
            static const char* const exponents[] = {"2", "3", "0.5", "1", "0", "-1"};
            const std::string right = std::strcmp(op, "^") == 0 && Pick(6) != 0
                                          ? exponents[Pick(std::size(exponents))]
                                          : Node(depth - 1);
            text = "(" + left + op + right + ")";
            // The swapped form is kept for every operator. For +, *, min and max it equals the
            // original under Same; for the others it is a different expression, such as 2^u from
            // u^2.
            if (Pick(3) == 0) reused_.push_back("(" + right + op + left + ")");
            break;
        }
        }
        reused_.push_back(text);
        return text;
    }

    std::mt19937 random_;
    std::vector<std::string> reused_;
};

std::vector<std::string> DeriveTestSources() {
    // Besides the plain rules, the list holds unsupported operations in different orders,
    // constants that fault or divide by zero while folding, equal operands in swapped order, and
    // zeros of both signs.
    return {"u^3", "sin(u)", "u*v", "v", "5", "u+u", "u*u", "ln(u)", "log(u)", "exp(2*u)",
            "sqrt(u)", "u-v", "-u", "sqr(u)", "cos(u)", "exp(2*u)*3", "(2*u)*(3*u)",
            "u+v*u", "u-3*u", "u*sin(u)", "u/(1+sqr(u))", "(u+2)^3", "(u+3)^0.5", "-(u*u)",
            "arccos(u/2)", "arcsin(u/2)", "arctan(3*u)", "cos(u*u)", "exp(u/3)", "ln(u+2)",
            "log(u+2)", "sin(2*u)", "sqr(sin(u))", "sqrt(u+2)", "tan(u/2)", "u*v+v/u",
            "exp(u)*ln(u+3)/(u+4)", "u^v", "abs(u)", "u min v", "u max v", "u%2", "2^u",
            "u^-2", "abs(u)+u%2", "sin(u%2)*abs(u)", "u*ln(0-1)+arcsin(2)*v", "u*(1/0)",
            "v*u+u*v", "u+(v+(w+x))", "abs(u)+u%2+abs(u)", "u%2+abs(u)+u%2", "(u*0)-0*u",
            "u*0-(-0)", "(-0)*u"};
}

// The expressions of every function file in the examples.
std::vector<std::string> ExampleSources() {
    std::vector<std::string> sources;
    const std::filesystem::path examples = std::filesystem::path(VARILUME_SOURCE_DIR) / "examples";
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".fun") continue;
        std::ifstream file(entry.path());
        std::string line;
        int taken = 0;
        // The count is tested before a line is read. The expressions are the first three lines
        // that are neither empty nor comments; the bounds follow them.
        while (taken < 3 && std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            sources.push_back(line);
            ++taken;
        }
    }
    return sources;
}

// A chain of u and v joined by op, as long as the editor allows.
std::string LongChain(char op, size_t length) {
    std::string text = "u";
    // Each step adds two characters to the first one, so the length is odd: 241 gives 241
    // characters, 120 gives 119.
    while (text.size() + 2 <= length) {
        text += op;
        // The length is taken after the operator was added. It is 2 at first, which gives v, then
        // 4, which gives u, so the letters alternate as in u*v*u.
        text += text.size() % 4 == 2 ? 'v' : 'u';
    }
    return text;
}

class DeriveSharedTest : public ::testing::Test {
protected:
    void SetUp() override {
        FpeSetTrap();
        // What an earlier test left pending is dropped here: the message, the division flag and
        // the error code.
        FpeTakeMessage();
        ExprEvalError();
        ExprDeriveError();
    }
};

TEST_F(DeriveSharedTest, GivesTheDerivativesOfTheDeriveTests) {
    for (const std::string& source : DeriveTestSources()) {
        ExpectSameDerivatives(source);
        ExpectSameSteps(source);
    }
}

TEST_F(DeriveSharedTest, GivesTheDerivativesOfTheExamples) {
    const std::vector<std::string> sources = ExampleSources();
    ASSERT_GE(sources.size(), 9u);
    for (const std::string& source : sources) {
        ExpectSameDerivatives(source);
        ExpectSameSteps(source);
    }
}

TEST_F(DeriveSharedTest, GivesTheDerivativesOfGeneratedExpressions) {
    ExpressionMaker maker(20261223);
    std::set<int> errors;
    for (int k = 0; k < 600; ++k) {
        // The depth runs from 2 to 6 in turn.
        const std::string source = maker.Make(2 + k % 5);
        if (source.size() > 1023) continue;
        ExpectSameDerivatives(source);
        ExpectSameSteps(source);
        Owned tree(Parse(source.c_str()));
        try {
            Owned derivative(ExprDerive(tree.get(), ExprParamU));
            // Code 0 stands for an expression that was derived. A faulting one adds nothing to the
            // set.
            errors.insert(ExprDeriveError());
        } catch (const MainJumpPoint&) {
            FpeTakeMessage();
        }
    }
    // The expressions reach every error code, and derivatives too.
    EXPECT_EQ(errors, (std::set<int>{0, DeriveErrPower, DeriveErrAbs, DeriveErrMin, DeriveErrMax,
                                     DeriveErrMod}));
}

TEST_F(DeriveSharedTest, GivesTheDerivativesOfLongChains) {
    // Long enough that copying shows, short enough for the plain derivation.
    // (The plain derivation of a product chain takes long: many passes over a
    // tree that grows with the square of the chain.)
    for (const char op : {'/', '+', '-'}) ExpectSameDerivatives(LongChain(op, 241));
    ExpectSameDerivatives(LongChain('*', 161));
    ExpectSameDerivatives("sin(" + LongChain('*', 120) + ")/cos(" + LongChain('/', 120) + ")");
    ExpectSameDerivatives("sqrt(" + LongChain('/', 120) + ")^3*ln(" + LongChain('*', 120) + ")");
}

TEST_F(DeriveSharedTest, DerivingADerivativeAgain) {
    // The input of the second derivation shares nodes already.
    for (const char* source : {"u*v*u*v*u", "sin(u*v)/(u+v)", "exp(u*u)*ln(v+3)", "sqrt(u)*u^3"}) {
        SCOPED_TRACE(source);
        Owned tree(Parse(source));
        Owned plainFirst(plain::Derive(tree.get(), ExprParamU));
        Owned sharedFirst(ExprDerive(tree.get(), ExprParamU));
        ASSERT_TRUE(plainFirst && sharedFirst);
        // Each derivation goes on from its own first derivative, so the plain one works on a tree
        // without shared nodes and the other on a tree with them.
        Owned plainSecond(plain::Derive(plainFirst.get(), ExprParamV));
        Owned sharedSecond(ExprDerive(sharedFirst.get(), ExprParamV));
        ASSERT_TRUE(plainSecond && sharedSecond);
        EXPECT_TRUE(SameNodes(sharedSecond.get(), plainSecond.get()));
    }
}

TEST_F(DeriveSharedTest, RunsAsManyPassesAsThePlainDerivation) {
    // In these the rotations go on turning sums and products round after the
    // last change, so one pass more or less gives another tree: a derivation
    // that stopped a pass early or late (a changed flag lost or kept with a
    // node's simplification) shows here.
    const std::vector<std::string> sources = {"u*v*v*u*u", LongChain('*', 9), LongChain('*', 21),
                                              LongChain('*', 41), LongChain('*', 81),
                                              LongChain('*', 161)};
    for (const std::string& source : sources) {
        Owned tree(Parse(source.c_str()));
        for (const int index : {ExprParamU, ExprParamV}) {
            SCOPED_TRACE(source + (index == ExprParamU ? " by u" : " by v"));
            int passes = 0;
            Owned expected(plain::Derive(tree.get(), index, 10, &passes));
            Owned fewer(plain::Derive(tree.get(), index, 9));
            Owned more(plain::Derive(tree.get(), index, 11));
            ASSERT_TRUE(expected && fewer && more);
            // If nine, ten and eleven extra passes gave the same tree, the source could not tell
            // the number of passes, and the last check would prove nothing.
            ASSERT_FALSE(SameNodes(fewer.get(), expected.get()));
            ASSERT_FALSE(SameNodes(more.get(), expected.get()));
            // The count includes the final pass without change, so more than 2 means that at least
            // two passes changed something.
            EXPECT_GT(passes, 2);
            Owned shared(ExprDerive(tree.get(), index));
            EXPECT_TRUE(SameNodes(shared.get(), expected.get()));
        }
    }
}

// ---------------------------------------------------------------- shared trees

// The distinct nodes of a tree.
std::unordered_set<const ExprTree*> NodesOf(const ExprTree* tree) {
    std::unordered_set<const ExprTree*> nodes;
    std::vector<const ExprTree*> pending{tree};
    while (!pending.empty()) {
        const ExprTree* node = pending.back();
        pending.pop_back();
        // A node met again is not followed further, so the walk takes time in the number of
        // distinct nodes and not in the size of the written-out tree, which can be far larger. The
        // explicit stack also keeps long chains from recursing deeply.
        if (node == nullptr || !nodes.insert(node).second) continue;
        pending.push_back(node->Left);
        pending.push_back(node->Right);
    }
    return nodes;
}

TEST_F(DeriveSharedTest, TheLongestExpressionsGiveDerivativesOfLinearSize) {
    // A product chain needs hundreds of passes; a shorter one keeps the test
    // short and shows the size as well.
    for (const auto& [op, length] : {std::pair{'/', size_t{1023}}, std::pair{'*', size_t{301}}}) {
        const std::string source = LongChain(op, length);
        // Both lengths are odd, so LongChain fills them exactly.
        ASSERT_EQ(source.size(), length);
        Owned tree(Parse(source.c_str()));
        for (const int index : {ExprParamU, ExprParamV}) {
            Owned derivative(ExprDerive(tree.get(), index));
            ASSERT_TRUE(derivative) << op;
            // Copied operands would make about a hundred thousand nodes here.
            EXPECT_LT(NodesOf(derivative.get()).size(), 8 * source.size()) << op;
            // The value is that of the derivative: compare with a difference quotient.
            ExprSetParam(1.01, ExprParamU);
            // Both letters are close to 1, so products and quotients of hundreds of them stay at a
            // moderate size. The slope must be taken before the letter is moved below.
            ExprSetParam(0.99, ExprParamV);
            const double slope = ExprEval(derivative.get());
            const double h = 1e-7;
            ExprSetParam((index == ExprParamU ? 1.01 : 0.99) + h, index);
            const double above = ExprEval(tree.get());
            ExprSetParam((index == ExprParamU ? 1.01 : 0.99) - h, index);
            const double below = ExprEval(tree.get());
            // The tolerance grows with the slope: for a slope of 100 it is about 0.01.
            EXPECT_NEAR(slope, (above - below) / (2 * h), 1e-4 * (1 + std::fabs(slope))) << op;
        }
    }
}

TEST_F(DeriveSharedTest, ADerivativeSharesRepeatedOperands) {
    // The product and chain rules name each operand twice.
    Owned tree(Parse("sin(u*v)*cos(u*v)"));
    Owned derivative(ExprDerive(tree.get(), ExprParamU));
    ASSERT_TRUE(derivative);
    size_t shared = 0;
    // ExtraOwners counts the owners beyond the first, so any value above 0 marks a shared node.
    for (const ExprTree* node : NodesOf(derivative.get())) shared += node->ExtraOwners > 0;
    EXPECT_GT(shared, 0u);
}

TEST_F(DeriveSharedTest, ACopyOfASharedTreeIsIndependentAndSharesAlike) {
    Owned tree(Parse(LongChain('/', 101).c_str()));
    // A plain pointer, because the tree is released in the middle of the test while the copy is
    // still in use.
    ExprTree* derivative = ExprDerive(tree.get(), ExprParamV);
    ASSERT_NE(derivative, nullptr);
    const std::string text = Printed(derivative);
    ExprSetParam(0.8, ExprParamU);
    ExprSetParam(1.3, ExprParamV);
    const Outcome value = EvalOutcome(derivative);

    Owned copy(ExprCopy(derivative));
    const auto original = NodesOf(derivative);
    const auto copied = NodesOf(copy.get());
    // Equal numbers of distinct nodes show that the copy shares as the original does. Written out
    // without sharing, it would have more.
    EXPECT_EQ(copied.size(), original.size());
    for (const ExprTree* node : copied) EXPECT_EQ(original.count(node), 0u);
    EXPECT_TRUE(SameNodes(copy.get(), derivative));

    ExprFree(derivative);  // the copy stays whole (the sanitizer sees any use after release)
    EXPECT_EQ(Printed(copy.get()), text);
    EXPECT_EQ(EvalOutcome(copy.get()), value);
}

TEST_F(DeriveSharedTest, ReleasingOneOwnerOfASharedNodeKeepsItForTheOthers) {
    // A caller may keep a subtree of a derivative by counting itself an owner.
    Owned tree(Parse("sin(u*v)*u*v"));
    ExprTree* derivative = ExprDerive(tree.get(), ExprParamU);
    ASSERT_NE(derivative, nullptr);
    ExprTree* kept = derivative->Left;
    ASSERT_NE(kept, nullptr);
    // The count must go up before the derivative is released, or the subtree would be released
    // along with it.
    ++kept->ExtraOwners;
    const std::string text = Printed(kept);
    ExprFree(derivative);
    EXPECT_EQ(Printed(kept), text);
    ExprFree(kept);  // the last owner: the leak check sees every node released
}

TEST_F(DeriveSharedTest, ASimplificationPassLeavesItsInputAsItWas) {
    // The rotations build new nodes: the input's operands may have other owners.
    for (const char* source : {"u+(v+w)", "(u+v)+w", "u*(v*w)", "u+(v+(w+x))", "(u*v)*(w*x)"}) {
        Owned tree(Parse(source));
        const std::string before = Printed(tree.get());
        bool changed = false;
        Owned simplified(ExprSimplify(tree.get(), &changed));
        EXPECT_EQ(Printed(tree.get()), before) << source;
        // One pass regroups each of these, u+(v+w) into w+(u+v) for instance, so the unchanged
        // input is not just the result of a pass that did nothing.
        EXPECT_NE(Printed(simplified.get()), before) << source;
    }
}

TEST_F(DeriveSharedTest, AFaultWhileFoldingReleasesEverySharedNode) {
    // The folded constant stands twice in the product rule's terms.
    Owned tree(Parse("(u*v)*ln(0-1)*(u*v)"));
    EXPECT_THROW(ExprDerive(tree.get(), ExprParamU), MainJumpPoint);
    const char* message = FpeTakeMessage();
    ASSERT_NE(message, nullptr);
    // The 17 characters end after "func.", so the name of the function is left open.
    EXPECT_EQ(std::string(message).substr(0, 17), "DOMAIN err, func.");
}

TEST(ExprSameShared, AnswersAsThePlainComparisonOverManyPairs) {
    ExpressionMaker maker(7);
    std::vector<Owned> pool;
    for (int k = 0; k < 120; ++k) pool.emplace_back(Parse(maker.Make(1 + k % 3).c_str()));
    int equal = 0;
    for (const Owned& a : pool) {
        // Each pair is met in both orders and each tree also with itself, 120 * 120 = 14400
        // comparisons.
        for (const Owned& b : pool) {
            const bool same = plain::Same(a.get(), b.get());
            EXPECT_EQ(ExprSame(a.get(), b.get()), same) << Printed(a.get()) << " vs " << Printed(b.get());
            // The owners are compared by pointer, so a tree paired with itself does not count.
            equal += same && a != b;
        }
    }
    EXPECT_GT(equal, 0);  // the pool holds equal pairs, not only identical ones
}

}  // namespace
