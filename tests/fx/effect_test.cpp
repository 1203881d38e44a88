#include <gtest/gtest.h>

#include <vector>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"

TEST(Effect, CountsFourParameters) {
    fxparams::count c;
    fxops::nothing n;
    define_effect(c, n);
    EXPECT_EQ(c.n, 4u);
}
