#pragma once

// The built bundle loaded as a host loads it, once per test; tests that need
// it gone before their end reset `module`.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/module.h"

namespace tidewell::testing {

class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = host::Module::load(TIDEWELL_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
    }

    std::unique_ptr<host::Module> module;
};

} // namespace tidewell::testing
