// Tree utilities shared by the whole engine: copy, release and the parameter test.
// Every operation follows both links of binary, number and parameter nodes and
// the operand link of functions and unary minus, so a node's unused links must
// stay empty (the parser and the simplifier keep to that).
#include "expr/expr.h"

#include <cmath>

ExprTree* ExprCopy(const ExprTree* tree) {
    if (tree == nullptr) return nullptr;
    const int kind = tree->Kind;
    if (ExprIsFunction(kind)) {
        // A function carries only its operand; a stray Left link is not copied.
        return new ExprTree{ExprCopy(tree->Right), nullptr, tree->Kind, 0.0};
    }
    if (ExprIsBinary(kind) || kind == KindNegate || kind == KindNumber || kind == KindParam) {
        const bool hasValue = kind == KindNumber || kind == KindParam;
        return new ExprTree{ExprCopy(tree->Right), ExprCopy(tree->Left), tree->Kind,
                            hasValue ? tree->Value : 0.0};
    }
    return nullptr;  // parser-only kinds never belong to a tree
}

void ExprFree(ExprTree* tree) {
    if (tree == nullptr) return;
    const int kind = tree->Kind;
    if (ExprIsFunction(kind) || kind == KindNegate) {
        ExprFree(tree->Right);
        delete tree;
    } else if (kind == KindNumber || kind == KindParam) {
        delete tree;
    } else if (ExprIsBinary(kind)) {
        ExprFree(tree->Right);
        ExprFree(tree->Left);
        delete tree;
    }
    // Any other kind is not a tree node; whoever made it releases it.
}

int ExprHasParam(const ExprTree* tree, int index) {
    if (tree == nullptr) return 0;
    const int kind = tree->Kind;
    if (ExprIsFunction(kind) || kind == KindNegate) return ExprHasParam(tree->Right, index);
    if (ExprIsBinary(kind)) {
        return ExprHasParam(tree->Right, index) || ExprHasParam(tree->Left, index) ? 1 : 0;
    }
    if (kind == KindParam) {
        if (index == -1) return 1;
        // Letter indices are small whole numbers; compare only what is in range.
        const double letter = std::trunc(tree->Value);
        return letter >= 0.0 && letter <= 25.0 && static_cast<int>(letter) == index ? 1 : 0;
    }
    return 0;
}
