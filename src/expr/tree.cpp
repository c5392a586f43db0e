// Tree utilities shared by the whole engine: copy, release and the parameter test.
// Every operation follows both links of binary, number and parameter nodes and
// the operand link of functions and unary minus, so a node's unused links must
// stay empty (the parser and the simplifier keep to that).
//
// A derivative links a node from several places instead of copying it (see
// derive.cpp); such a node counts its extra owners, and each owner's release
// takes one of them away until the last one releases the node itself.
#include "expr/expr.h"
#include "expr/functions.h"

#include <cmath>
#include <unordered_map>

namespace {

// The copies already made of shared nodes, so that the copy shares them too.
using CopyMemo = std::unordered_map<const ExprTree*, ExprTree*>;

ExprTree* CopyNode(const ExprTree* tree, CopyMemo& shared) {
    if (tree == nullptr) return nullptr;
    if (tree->ExtraOwners > 0) {
        if (const auto found = shared.find(tree); found != shared.end()) {
            if (found->second != nullptr) ++found->second->ExtraOwners;
            return found->second;
        }
    }
    const int kind = tree->Kind;
    ExprTree* copy = nullptr;
    if (ExprIsFunction(kind)) {
        // A function carries only its operand; a stray Left link is not copied.
        copy = new ExprTree{CopyNode(tree->Right, shared), nullptr, tree->Kind, 0.0};
    } else if (ExprIsBinary(kind) || kind == KindNegate || kind == KindNumber ||
               kind == KindParam) {
        const bool hasValue = kind == KindNumber || kind == KindParam;
        ExprTree* right = CopyNode(tree->Right, shared);
        copy = new ExprTree{right, CopyNode(tree->Left, shared), tree->Kind,
                            hasValue ? tree->Value : 0.0};
    }
    // Parser-only kinds never belong to a tree and copy to null.
    if (tree->ExtraOwners > 0) shared.emplace(tree, copy);
    return copy;
}

}  // namespace

ExprTree* ExprCopy(const ExprTree* tree) {
    CopyMemo shared;
    return CopyNode(tree, shared);
}

void ExprFree(ExprTree* tree) {
    if (tree == nullptr) return;
    const int kind = tree->Kind;
    const bool treeNode = ExprIsFunction(kind) || kind == KindNegate || kind == KindNumber ||
                          kind == KindParam || ExprIsBinary(kind);
    // Any other kind is not a tree node; whoever made it releases it.
    if (!treeNode) return;
    if (tree->ExtraOwners > 0) {
        --tree->ExtraOwners;  // another owner still links it
        return;
    }
    if (ExprIsFunction(kind) || kind == KindNegate) {
        ExprFree(tree->Right);
    } else if (ExprIsBinary(kind)) {
        ExprFree(tree->Right);
        ExprFree(tree->Left);
    }
    delete tree;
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
