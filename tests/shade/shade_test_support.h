// Shared by the shaded picture's tests: a suite's tests draw on the VGA
// adapter in memory, without a window, with the floating-point traps the
// program runs with.
#pragma once

#include <gtest/gtest.h>

#include "expr/expr.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace shadetest {

class GraphicsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PlatformSetHeadless(true);
        FpeSetTrap();
        GrInit(DriverVga);
    }
    static void TearDownTestSuite() { GrClose(); }
};

}  // namespace shadetest
