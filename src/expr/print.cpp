// The printer: a tree back as text in the parser's syntax, with a fixed nesting
// rule for the parentheses (not the user's own), names in lower case, parameters
// in upper case and numbers in "%lg" form. The texts the program shows and saves
// are always this normalised form.
//
// The buffer holds 1023 characters. A long typed expression grows by the added
// parentheses, so a print can want more: the text is then cut at 1023
// characters and ExprPrint says so. Mostly a cut text no longer parses, but a
// cut that falls behind a complete operand (or inside a number) leaves a
// shorter expression that does, so callers keep the text they had instead.
// Writing past the buffer is never an option.
#include "expr/expr.h"
#include "expr/functions.h"
#include "expr/steps.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The last index that may hold a character; out[MaxLength] stays the terminator.
constexpr size_t MaxLength = std::tuple_size_v<ExprText> - 1;

// Set by Append when characters did not fit; cleared and read by ExprPrint.
// One per thread, as the engine's other state.
thread_local bool TextCut = false;

void Append(ExprText& out, const char* text) {
    size_t length = strnlen(out.data(), MaxLength);
    while (*text != '\0' && length < MaxLength) out[length++] = *text++;
    out[length] = '\0';
    if (*text != '\0') TextCut = true;
}

// A binary node: its text, enclosed when enclose says so, operands at operandLevel.
void PrintBinary(const ExprTree* node, const char* name, bool enclose, int operandLevel,
                 ExprText& out) {
    if (enclose) Append(out, "(");
    ExprPrintNode(node->Left, operandLevel, out);
    Append(out, name);
    ExprPrintNode(node->Right, operandLevel, out);
    if (enclose) Append(out, ")");
}

}  // namespace

void ExprPrintNode(const ExprTree* node, int level, ExprText& out) {
    if (node == nullptr) return;
    if (node->Kind == KindNumber) {
        std::array<char, 32> number{};
        std::snprintf(number.data(), number.size(), "%lg", node->Value);
        Append(out, number.data());
        return;
    }
    if (node->Kind == KindParam) {
        const bool known = node->Value >= 0.0 && node->Value < 26.0;
        const char letter[2] = {known ? static_cast<char>('A' + static_cast<int>(node->Value)) : '?', '\0'};
        Append(out, letter);
        return;
    }
    const ExprFunction* function = ExprFunctionOf(node->Kind);
    if (function == nullptr) return;
    switch (function->form) {
    case ExprForm::Function:
        Append(out, function->printed);
        Append(out, "(");
        ExprPrintNode(node->Right, 0, out);
        Append(out, ")");
        break;
    case ExprForm::Sum:
        PrintBinary(node, function->printed, true, 0, out);
        break;
    case ExprForm::Product:
        PrintBinary(node, function->printed, level >= 1, 1, out);
        break;
    case ExprForm::Power:
        PrintBinary(node, function->printed, level >= 2, 2, out);
        break;
    case ExprForm::Negate:
        // The operand goes at the level of a power's operand, not at the root's:
        // the parser binds a unary minus tighter than any binary operator, so
        // -(u^2) written as (-U^2) would read back as (-U)^2. Sums, functions,
        // numbers and parameters print as they would at level 0.
        Append(out, "(");
        Append(out, function->printed);
        ExprPrintNode(node->Right, 2, out);
        Append(out, ")");
        break;
    }
}

bool ExprPrint(const ExprTree* tree, ExprText& out) {
    out.fill('\0');
    TextCut = false;
    ExprPrintNode(tree, 0, out);
    return !TextCut;
}
