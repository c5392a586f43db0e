// Reading one coordinate expression, from a function file or the keyboard:
// parse it, refuse parameters other than u and v, show what is wrong, and try
// again until a usable tree comes out (or the file has no more lines).
#include <cstdio>
#include <cstring>

#include "ui/ui.h"

namespace {

// The faulty text is shown where the prompt stands, over the input line.
constexpr double PromptX = 1.25;
constexpr double PromptY = -0.7;

constexpr int FaultyTextColour = 14;

// The first character is replaced by the letter found.
constexpr char InvalidParameterText[] = "  - Invalid Parameter";

// Puts the default text into an empty buffer; a default too long for the
// buffer is cut at its last character.
void ExprUseDefault(ExprText& text, const char* defaultText)
{
    if (text[0] != '\0' || defaultText == nullptr)
        return;
    std::size_t length = strnlen(defaultText, text.size() - 1);
    std::memcpy(text.data(), defaultText, length);
    text[length] = '\0';
}

// Clears everything behind the text: the scanner looks ahead past the end.
void ExprClearTail(ExprText& text)
{
    std::size_t length = strnlen(text.data(), text.size() - 1);
    std::memset(text.data() + length, 0, text.size() - length);
}

// The first letter in alphabetical order, other than u and v, that the tree
// uses as a parameter; -1 when there is none.
int ExprForeignParam(const ExprTree* tree)
{
    for (int letter = 0; letter < 26; ++letter) {
        if (letter == ExprParamU || letter == ExprParamV)
            continue;
        if (ExprHasParam(tree, letter) != 0)
            return letter;
    }
    return -1;
}

void ExprShowParseError(const ExprText& text, int code)
{
    const char* message = ExprParseErrorMessage(code);
    GrSetColor(FaultyTextColour);
    GrTextAt(text.data(), PromptX, PromptY);
    MsgWait(message != nullptr ? message : "");
    GrSetColor(0);
    GrTextAt(text.data(), PromptX, PromptY);
}

}  // namespace

ExprTree* ExprParseInput(ExprText& text, const char* defaultText, ExprInputFault& fault)
{
    fault = ExprInputFault{};
    ExprParseError();
    ExprUseDefault(text, defaultText);
    ExprClearTail(text);

    ExprTree* tree = ExprParse(text);
    if (tree == nullptr) {
        fault.parseError = ExprParseError();
        const char* message = ExprParseErrorMessage(fault.parseError);
        std::snprintf(fault.message.data(), fault.message.size(), "%s", message != nullptr ? message : "");
        return nullptr;
    }
    int letter = ExprForeignParam(tree);
    if (letter < 0)
        return tree;
    ExprFree(tree);
    std::memcpy(fault.message.data(), InvalidParameterText, sizeof InvalidParameterText);
    fault.message[0] = static_cast<char>('A' + letter);
    return nullptr;
}

ExprTree* ExprReadAndParse(std::FILE* file, bool keyboard, const char* prompt,
                           const char* defaultText, ExprText& text)
{
    ExprParseError();
    for (;;) {
        ExprUseDefault(text, defaultText);
        if (!MsgReadLine(file, keyboard, prompt, text.data(), text.size()))
            return nullptr;
        ExprInputFault fault;
        if (ExprTree* tree = ExprParseInput(text, defaultText, fault))
            return tree;
        if (fault.parseError != 0)
            ExprShowParseError(text, fault.parseError);
        else
            MsgWait(fault.message.data());
    }
}
