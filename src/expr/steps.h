// The single steps of parsing, differentiation and printing. Other modules
// need only the operations of expr.h; the engine's tests drive these one at a
// time. Internal to the engine.
#pragma once

#include <cstdint>

#include "expr/expr.h"
#include "expr/functions.h"

// Replaces every lower-case ASCII letter of the text by its upper-case form.
void ExprUpperCase(ExprText& text);
// The next token's kind from position (advanced); a number's or parameter's value
// goes to value. An unknown character or name gives -1 and a parse error code.
int ExprNextToken(const ExprText& text, uint16_t& position, double& value);
// Positive when the stacked kind must be reduced before the incoming kind is shifted.
int ExprPrecedence(int stackKind, int incomingKind);
// The raw derivative by the letter index; unsupported nodes set the derive error code.
ExprTree* ExprDiff(const ExprTree* tree, int index);
// One simplification pass: a new tree; sets *changed when a rule fired (never clears
// it). Sums and products are rotated in the new tree; tree itself stays as it is.
ExprTree* ExprSimplify(const ExprTree* tree, bool* changed);
// Structural equality, with + * min max commutative.
bool ExprSame(const ExprTree* a, const ExprTree* b);
// Appends the node's text at a nesting level (0 root, 1 under * / % min max, 2 under ^).
void ExprPrintNode(const ExprTree* node, int level, ExprText& out);
