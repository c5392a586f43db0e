// Fuzzes the expression engine with any text of up to 1023 bytes: parse, print,
// parse the print again, evaluate, differentiate, release. Besides the
// sanitizers' checks it asserts what the engine promises: an evaluation gives a
// finite value or unwinds, and a printed text reads back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expr/expr.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Evaluate(const ExprTree* tree) {
    static const double points[][2] = {{-1.0, -1.0}, {0.0, 0.0}, {0.5, -0.25}, {1.0, 1.0}};
    for (const auto& point : points) {
        ExprSetParam(point[0], ExprParamU);
        ExprSetParam(point[1], ExprParamV);
        try {
            Check(std::isfinite(ExprEval(tree)));
        } catch (const MainJumpPoint&) {
            FpeTakeMessage();
        }
    }
    ExprEvalError();
}

void Derive(const ExprTree* tree, int index) {
    try {
        ExprTree* derivative = ExprDerive(tree, index);
        if (derivative == nullptr) {
            Check(ExprDeriveError() != 0);
            return;
        }
        Evaluate(derivative);
        ExprFree(derivative);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();  // a constant such as ln(-1) faulted while folding
    }
}

bool HasExponentForm(const char* text) {
    return std::strstr(text, "e+") != nullptr || std::strstr(text, "e-") != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FpeSetTrap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExprText text{};  // NUL behind the text, as the parser requires
    std::memcpy(text.data(), data, size < text.size() - 1 ? size : text.size() - 1);

    ExprTree* tree = ExprParse(text);
    const int error = ExprParseError();
    if (tree == nullptr) {
        Check(error >= 1 && error <= 7);
        return 0;
    }
    Check(error == 0);

    ExprText printed{};
    ExprPrint(tree, printed);
    const size_t length = std::strlen(printed.data());
    Check(length <= 1023);

    ExprText again = printed;
    ExprTree* reread = ExprParse(again);
    const int rereadError = ExprParseError();
    if (length < 1023 && !HasExponentForm(printed.data())) {
        // The added parentheses can deepen the nesting past the stack; nothing else fails.
        Check(reread != nullptr || rereadError == ParseErrStackOverflow);
        if (reread != nullptr) {
            ExprText reprinted{};
            ExprPrint(reread, reprinted);
            Check(std::strcmp(reprinted.data(), printed.data()) == 0);
        }
    }
    ExprFree(reread);

    Evaluate(tree);
    Derive(tree, ExprParamU);
    Derive(tree, ExprParamV);
    ExprFree(tree);
    return 0;
}
