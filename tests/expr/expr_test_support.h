// What the expression tests share: a text parsed that must parse.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "expr/expr.h"

// The tree of source, which the test expects to parse (null and a failure if not).
inline ExprTree* Parse(const char* source)
{
    ExprText text{};
    std::strncpy(text.data(), source, text.size() - 1);
    ExprTree* tree = ExprParse(text);
    EXPECT_NE(tree, nullptr) << source << " error " << ExprParseError();
    return tree;
}
