// The module's entry counting and its start and stop work, in-process: the
// tasks below are registered by static initialisers, as the module's own are.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sdk/module_init.h"

namespace {

std::string log;
void* handleSeen = nullptr;
bool failStart = false;

void startB() {
    log += "B";
    handleSeen = tidewell::moduleHandle();
}
void startA() {
    log += "A";
}
void startC() {
    log += "C";
    if (failStart) throw std::runtime_error("cannot start");
}
void stopY() {
    log += "y";
}
void stopX() {
    log += "x";
}

// Registered out of order: the priorities decide.
const tidewell::ModuleInitializer initB(startB);
const tidewell::ModuleInitializer initC(startC, 200);
const tidewell::ModuleInitializer initA(startA, 10);
const tidewell::ModuleTerminator termY(stopY, 300);
const tidewell::ModuleTerminator termX(stopX);

int token;
void* const handle = &token;

class ModuleInit : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        handleSeen = nullptr;
        failStart = false;
        ASSERT_EQ(tidewell::moduleEntryCount(), 0);
    }
    void TearDown() override { EXPECT_EQ(tidewell::moduleEntryCount(), 0); }
};

TEST_F(ModuleInit, FirstEntryStartsAndLastExitStopsOnce) {
    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(log, "ABC");
    EXPECT_EQ(handleSeen, handle) << "initialisers see the module's handle";
    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(log, "ABC");

    EXPECT_TRUE(tidewell::moduleExit());
    EXPECT_EQ(log, "ABC");
    EXPECT_EQ(tidewell::moduleHandle(), handle);
    EXPECT_TRUE(tidewell::moduleExit());
    EXPECT_EQ(log, "ABCxy");
    EXPECT_EQ(tidewell::moduleHandle(), nullptr);

    EXPECT_FALSE(tidewell::moduleExit());
    EXPECT_EQ(log, "ABCxy");
}

TEST_F(ModuleInit, AnUnbalancedExitDoesNotStopALaterStart) {
    EXPECT_FALSE(tidewell::moduleExit());
    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(log, "ABC");
    EXPECT_TRUE(tidewell::moduleExit());
    EXPECT_EQ(log, "ABCxy");
}

TEST_F(ModuleInit, NullHandleIsNotCounted) {
    EXPECT_TRUE(tidewell::moduleEntry(nullptr));
    EXPECT_EQ(log, "");
    EXPECT_EQ(tidewell::moduleEntryCount(), 0);
    EXPECT_FALSE(tidewell::moduleExit());
}

TEST_F(ModuleInit, AFailedStartIsNotCountedAndCanBeRetried) {
    failStart = true;
    EXPECT_FALSE(tidewell::moduleEntry(handle));
    EXPECT_EQ(tidewell::moduleEntryCount(), 0);
    EXPECT_EQ(tidewell::moduleHandle(), nullptr);
    EXPECT_FALSE(tidewell::moduleExit());

    failStart = false;
    log.clear();
    EXPECT_TRUE(tidewell::moduleEntry(handle));
    EXPECT_EQ(log, "ABC");
    EXPECT_TRUE(tidewell::moduleExit());
}

} // namespace
