// Before start-up has set the trap, a fault still unwinds but leaves no message.
// A program of its own: in every other test program the trap is set.
#include <gtest/gtest.h>

#include <cmath>

#include "expr/expr.h"

TEST(FpeSetTrap, UntilItIsCalledFaultsUnwindWithoutAMessage) {
    EXPECT_THROW(FpeMathError(FpeDomain, "log"), MainJumpPoint);
    EXPECT_THROW(FpeSignalHandler(FpeInvalid), MainJumpPoint);
    EXPECT_THROW(FpeCheck(std::nan("")), MainJumpPoint);
    EXPECT_EQ(FpeTakeMessage(), nullptr);
    FpeSetTrap();
    EXPECT_THROW(FpeMathError(FpeDomain, "log"), MainJumpPoint);
    EXPECT_STREQ(FpeTakeMessage(), "DOMAIN err, func. log");
}
