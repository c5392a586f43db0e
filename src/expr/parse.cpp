// The parser: an operator-precedence parser over an explicit stack of 100
// entries, fed by a hand-written scanner. The scanner's quirks are part of the
// language the users' function files are written in, so they are kept: names are
// recognised from their first letters (SINH is sin followed by H), a number has
// no exponent (1E5 is 1, E, 5), and min and max are operators.
#include "expr/expr.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The parse error code; ExprParse clears it, the scanner and the parser set it.
int16_t ParseError = 0;

// The kind of the previous token (0 at the start of the text); decides whether
// a minus is unary. ExprParse clears it, ExprNextToken sets it.
int PreviousKind = 0;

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

// True (and the position moved past it) when name stands at position.
bool Match(const ExprText& text, uint16_t& position, const char* name) {
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        if (At(text, position + i) != name[i]) return false;
    }
    position = static_cast<uint16_t>(position + length);
    return true;
}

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

// True when a minus after the previous token is unary.
bool MinusIsUnary() {
    switch (PreviousKind) {
    case 0: case KindPlus: case KindMinus: case KindNegate: case KindMult: case KindDiv:
    case KindMod: case KindPower: case KindMin: case KindMax: case KindOpenParen:
        return true;
    default:
        return false;
    }
}

// A name whose first letter (already consumed) is first.
int ScanName(const ExprText& text, uint16_t& position, double& value, char first) {
    switch (first) {
    case 'A':
        if (Match(text, position, "BS")) return KindAbs;
        if (Match(text, position, "RC")) {
            // Blanks may stand between "arc" and its function, so it is a token of its own.
            switch (ExprNextToken(text, position, value)) {
            case KindCos: return KindArcCos;
            case KindSin: return KindArcSin;
            case KindTan: return KindArcTan;
            default: return Fail(ParseErrUndefFunction);
            }
        }
        break;
    case 'C':
        if (Match(text, position, "OS")) return KindCos;
        break;
    case 'E':
        if (Match(text, position, "XP")) return KindExp;
        break;
    case 'L':
        if (Match(text, position, "OG")) return KindLog;
        if (Match(text, position, "N")) return KindLn;
        break;
    case 'M':
        if (Match(text, position, "IN")) return KindMin;
        if (Match(text, position, "AX")) return KindMax;
        break;
    case 'S':
        if (Match(text, position, "IN")) return KindSin;
        if (Match(text, position, "QRT")) return KindSqrt;
        if (Match(text, position, "QR")) return KindSqr;
        break;
    case 'T':
        if (Match(text, position, "AN")) return KindTan;
        break;
    default:
        break;
    }
    return Fail(ParseErrUndefFunction);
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

    ++position;
    switch (c) {
    case '+': return KindPlus;
    case '-': return MinusIsUnary() ? KindNegate : KindMinus;
    case '*': return KindMult;
    case '/': return KindDiv;
    case '%': return KindMod;
    case '^': return KindPower;
    case '(': return KindOpenParen;
    case ')': return KindCloseParen;
    default: break;
    }
    if (IsLetter(c)) return ScanName(text, position, value, c);
    return Fail(ParseErrUndefFunction);
}

// ---------------------------------------------------------------- precedence

struct Precedence {
    int onStack;   // f: the kind as the topmost pending entry
    int incoming;  // g: the kind as the next token
};

Precedence PrecedenceOf(int kind) {
    if (ExprIsFunction(kind)) return {100, 90};
    switch (kind) {
    case KindPlus: case KindMinus: return {20, 10};
    case KindMult: case KindDiv: case KindMod: case KindMin: case KindMax: return {40, 30};
    case KindPower: return {60, 50};
    case KindNegate: return {65, 70};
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
