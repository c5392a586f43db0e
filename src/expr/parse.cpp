// The parser: an operator-precedence parser over an explicit stack of 100
// entries, fed by a hand-written scanner. The scanner's quirks are part of the
// language the users' function files are written in, so they are kept: names are
// recognised from their first letters (SINH is sin followed by H), a number has
// no exponent (1E5 is 1, E, 5), and min and max are operators.
#include "expr/expr.h"
#include "expr/functions.h"
#include "expr/steps.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The parse error code; ExprParse clears it, the scanner and the parser set it.
// One per thread, as the engine's other error codes.
thread_local int16_t ParseError = 0;

// The kind of the previous token (0 at the start of the text); decides whether
// a minus is unary. ExprParse clears it, ExprNextToken sets it; the thread's own.
thread_local int PreviousKind = 0;

// The word the names of the arc functions begin with. Blanks may stand between
// it and the function it names (arc sin), so it is read as a token of its own.
constexpr const char* ArcWord = "arc";

// The kind the scanner returns for text that begins no token.
constexpr int KindInvalid = -1;

// A number token longer than this is refused (see ScanNumber).
constexpr size_t NumberTokenMax = 255;

constexpr std::array<const char*, 7> ParseErrorMessages = {
    "Wrong syntax",         "Param. expected",   "One Operand Method!", "Two Operands Method!",
    "Internal Stack O.F.",  "Mismatch paranth.", "Undef. func, used",
};

// The character at position, NUL past the text's buffer: the scanner looks
// ahead, and a text that fills the buffer must not let it read beyond.
// Letters are compared in upper case, so the scanner also reads a text that
// was not upper-cased first.
char At(const ExprText& text, size_t position) {
    if (position >= text.size()) return '\0';
    const char c = text[position];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The length of name (in any case) when it stands at position, else 0.
size_t MatchLength(const ExprText& text, size_t position, const char* name) {
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (At(text, position + i) != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) {
            return 0;
        }
    }
    return length;
}

bool IsArcName(const char* name) { return std::strncmp(name, ArcWord, std::strlen(ArcWord)) == 0; }

int Fail(int16_t code) {
    ParseError = code;
    return KindInvalid;
}

// A run of digits and points, read as "%lf" reads it from its start (1.2.3 is
// 1.2). A run that "%lf" cannot read (only points, or points before the first
// digit such as ..5) and a run longer than 255 characters are refused as wrong
// syntax rather than guessed at; within 255 digits the value is always finite.
int ScanNumber(const ExprText& text, uint16_t& position, double& value) {
    std::array<char, NumberTokenMax + 1> token{};
    size_t length = 0;
    while (IsNumberChar(At(text, position))) {
        if (length == NumberTokenMax) return Fail(ParseErrWrongSyntax);
        token[length++] = At(text, position);
        ++position;
    }
    if (std::sscanf(token.data(), "%lf", &value) != 1) return Fail(ParseErrWrongSyntax);
    return KindNumber;
}

// True where the next token must begin an operand: at the start, after "("
// and after an operator (but not after a function's name, which wants its
// parenthesis). A minus there is unary.
bool OperandExpected() {
    if (PreviousKind == 0 || PreviousKind == KindOpenParen) return true;
    const ExprFunction* previous = ExprFunctionOf(PreviousKind);
    return previous != nullptr && previous->form != ExprForm::Function;
}

// The name at position (a letter followed by a letter): the longest name of a
// row that stands there, so that sqrt is not read as sqr followed by T. Names
// are recognised from their first letters: SINH is sin followed by H.
int ScanName(const ExprText& text, uint16_t& position, double& value) {
    const ExprFunction* found = nullptr;
    size_t foundLength = 0;
    for (const ExprFunction& function : ExprFunctions) {
        if (IsArcName(function.typed)) continue;  // read through the arc word below
        const size_t length = MatchLength(text, position, function.typed);
        if (length > foundLength) {
            found = &function;
            foundLength = length;
        }
    }
    if (found != nullptr) {
        position = static_cast<uint16_t>(position + foundLength);
        return found->kind;
    }
    if (const size_t length = MatchLength(text, position, ArcWord); length > 0) {
        position = static_cast<uint16_t>(position + length);
        const ExprFunction* named = ExprFunctionOf(ExprNextToken(text, position, value));
        if (named == nullptr) return Fail(ParseErrUndefFunction);
        for (const ExprFunction& function : ExprFunctions) {
            if (IsArcName(function.typed) &&
                std::strcmp(function.typed + std::strlen(ArcWord), named->typed) == 0) {
                return function.kind;
            }
        }
    }
    return Fail(ParseErrUndefFunction);
}

// The row of an operator symbol, or null. Where a symbol has two rows (the
// minus), the unary one stands where an operand is expected, the binary one
// elsewhere.
const ExprFunction* SymbolRow(char symbol) {
    const ExprFunction* found = nullptr;
    for (const ExprFunction& function : ExprFunctions) {
        if (function.typed[0] != symbol || function.typed[1] != '\0') continue;
        const bool unary = function.form == ExprForm::Negate;
        if (found == nullptr || unary == OperandExpected()) found = &function;
    }
    return found;
}

int ScanToken(const ExprText& text, uint16_t& position, double& value) {
    while (At(text, position) == ' ' || At(text, position) == '\t') ++position;
    if (position >= strnlen(text.data(), text.size())) return KindEnd;

    const char c = At(text, position);
    if (IsLetter(c) && !IsLetter(At(text, position + 1))) {
        ++position;
        value = c - 'A';
        return KindParam;
    }
    if (IsNumberChar(c)) return ScanNumber(text, position, value);

    if (IsLetter(c)) return ScanName(text, position, value);

    ++position;
    if (c == '(') return KindOpenParen;
    if (c == ')') return KindCloseParen;
    if (const ExprFunction* function = SymbolRow(c)) return function->kind;
    return Fail(ParseErrUndefFunction);
}

// ---------------------------------------------------------------- precedence

struct Precedence {
    int onStack;   // f: the kind as the topmost pending entry
    int incoming;  // g: the kind as the next token
};

// How the forms of the rows bind, in the order of ExprForm.
constexpr std::array<Precedence, 5> FormPrecedence = {{
    {100, 90},  // Function
    {20, 10},   // Sum
    {40, 30},   // Product
    {60, 50},   // Power
    {65, 70},   // Negate
}};

Precedence PrecedenceOf(int kind) {
    if (const ExprFunction* function = ExprFunctionOf(kind)) {
        return FormPrecedence[static_cast<size_t>(function->form)];
    }
    switch (kind) {
    case KindOpenParen: return {5, 110};
    case KindCloseParen: return {0, 0};
    case KindNumber: case KindParam: return {120, 110};
    case KindStart: return {5, 0};
    case KindEnd: return {0, 0};
    default: return {0, 0};
    }
}

// ---------------------------------------------------------------- parse stack

struct StackEntry {
    ExprTree* node = nullptr;
    bool reduced = false;  // a finished operand; pending entries wait for operands
};

// Entry 0 holds the start node; entry 99 is never used.
constexpr int StackSize = 100;

// The parse stack of one ExprParse call; whatever it still holds when the parse
// ends is released, so a failed parse leaves no nodes behind.
class ParseStack {
public:
    ParseStack() { entries_[0] = {new ExprTree{nullptr, nullptr, KindStart, 0.0}, false}; }
    ~ParseStack() {
        for (int i = 0; i <= top_; ++i) Release(entries_[i].node);
    }
    ParseStack(const ParseStack&) = delete;
    ParseStack& operator=(const ParseStack&) = delete;

    // Runs the parse loop over the text; the root, or null with ParseError set.
    ExprTree* Parse(const ExprText& text) {
        uint16_t position = 0;
        double value = 0.0;
        int token = ExprNextToken(text, position, value);
        while (ParseError == 0) {
            const int pending = TopmostPending(top_);
            const int stackKind = entries_[pending].node->Kind;
            if (ExprPrecedence(stackKind, token) <= 0) {
                if (top_ + 1 == StackSize - 1) return Error(ParseErrStackOverflow);
                const bool hasValue = token == KindNumber || token == KindParam;
                entries_[++top_] = {new ExprTree{nullptr, nullptr, static_cast<int16_t>(token),
                                                 hasValue ? value : 0.0},
                                    false};
            } else if (token == KindCloseParen && stackKind == KindOpenParen) {
                if (!CloseParen(pending)) return nullptr;
            } else if (token == KindCloseParen && stackKind == KindStart) {
                return Error(ParseErrParenMismatch);
            } else if (token == KindEnd && stackKind == KindStart) {
                if (top_ != 1) return Error(ParseErrWrongSyntax);
                ExprTree* root = entries_[1].node;
                top_ = 0;  // the destructor releases the start node only
                return root;
            } else {
                if (!Reduce(pending)) return nullptr;
                continue;  // the same token against the new topmost pending entry
            }
            token = ExprNextToken(text, position, value);
        }
        return nullptr;
    }

private:
    // Start and "(" nodes are not tree nodes, which ExprFree leaves alone.
    static void Release(ExprTree* node) {
        if (node != nullptr && (node->Kind == KindStart || node->Kind == KindOpenParen)) {
            delete node;
        } else {
            ExprFree(node);
        }
    }

    ExprTree* Error(int16_t code) {
        ParseError = code;
        return nullptr;
    }

    int TopmostPending(int from) const {
        int i = from;
        while (i > 0 && entries_[i].reduced) --i;
        return i;
    }

    // ")" meets its "(" at entry open: the group becomes one operand, or the
    // argument of the function in front of it.
    bool CloseParen(int open) {
        if (top_ != open + 1) {
            Error(ParseErrParenMismatch);
            return false;
        }
        const StackEntry operand = entries_[top_];
        StackEntry& below = entries_[open - 1];
        Release(entries_[open].node);
        if (!below.reduced && ExprIsFunction(below.node->Kind)) {
            below.node->Right = operand.node;
            below.reduced = true;
            entries_[open] = {};
            entries_[top_] = {};
            top_ -= 2;
        } else {
            entries_[open] = operand;
            entries_[top_] = {};
            top_ -= 1;
        }
        return true;
    }

    // The general reduction of the handle ending at the top, whose pending entry is p.
    bool Reduce(int p) {
        const int base = TopmostPending(p - 1);  // the next pending entry below p
        const int length = top_ - base;
        StackEntry& first = entries_[base + 1];
        if (length == 1) {
            if (first.node->Kind != KindNumber && first.node->Kind != KindParam) {
                Error(ParseErrParamExpected);
                return false;
            }
            first.reduced = true;
            return true;
        }
        if (length == 2) {
            if (!first.reduced && first.node->Kind == KindNegate) {
                first.node->Right = entries_[top_].node;
                first.reduced = true;
                entries_[top_--] = {};
                return true;
            }
            Error(!first.reduced && first.node->Kind == KindOpenParen ? ParseErrParenMismatch
                                                                       : ParseErrOneOperand);
            return false;
        }
        if (length == 3) {
            StackEntry& middle = entries_[base + 2];
            if (middle.reduced || !ExprIsBinary(middle.node->Kind)) {
                Error(ParseErrTwoOperands);
                return false;
            }
            middle.node->Left = first.node;
            middle.node->Right = entries_[top_].node;
            entries_[base + 1] = {middle.node, true};
            entries_[base + 2] = {};
            entries_[base + 3] = {};
            top_ -= 2;
            return true;
        }
        Error(ParseErrWrongSyntax);
        return false;
    }

    std::array<StackEntry, StackSize> entries_{};
    int top_ = 0;
};

}  // namespace

void ExprUpperCase(ExprText& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

int ExprNextToken(const ExprText& text, uint16_t& position, double& value) {
    const int kind = ScanToken(text, position, value);
    if (kind != KindEnd) PreviousKind = kind;
    return kind;
}

int ExprPrecedence(int stackKind, int incomingKind) {
    return PrecedenceOf(stackKind).onStack - PrecedenceOf(incomingKind).incoming;
}

ExprTree* ExprParse(ExprText& text) {
    ExprUpperCase(text);
    ParseError = 0;
    PreviousKind = 0;
    ParseStack stack;
    return stack.Parse(text);
}

int ExprParseError() {
    const int error = ParseError;
    ParseError = 0;
    return error;
}

const char* ExprParseErrorMessage(int code) {
    if (code < 1 || code > static_cast<int>(ParseErrorMessages.size())) return nullptr;
    return ParseErrorMessages[static_cast<size_t>(code - 1)];
}
