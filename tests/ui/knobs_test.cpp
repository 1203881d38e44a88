/*
 * Checks how knobs and a two-state switch turn a value into draw calls. Each picture is a needle
 * in its own colour, so the colour of a recorded call tells which layer or state was drawn and its
 * matrix tells how far it was turned. A typical test sets a value, draws into a RecordingContext
 * and reads the angle back with turnOf(); the parameterised suites repeat this over tables of
 * values. The other tests cover the dirty state, resizing, copies and texts that do not parse.
 */
#include "recording_context.h"
#include "ui/checkbox.h"
#include "ui/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace uitest;
using tidewell::Checkbox;
using tidewell::SpecialKnob;
using tidewell::SpinKnob;

// Radians in one degree; dividing by it brings an angle from atan2 back to degrees.
constexpr double degree = std::numbers::pi / 180.;

// A needle pointing up from the centre, in one colour, so that each layer is
// recognisable in the recorded calls.
std::string needle(const char* colour) {
    // The bar spans x 9 to 11 and y 2 to 10, so the middle of its lower edge is (10, 10), the
    // centre of the 20 by 20 document and the point that must stay put while turning.
    return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                       "<rect x='9' y='2' width='2' height='8' fill='") +
           colour + "'/></svg>";
}
// Kept at namespace scope so that the c_str() pointers given to the views stay valid for as long
// as any test runs.
const std::string red = needle("#ff0000"), green = needle("#00ff00"), blue = needle("#0000ff"),
                  white = needle("#ffffff");

struct ViewDeleter {
    void operator()(VSTGUI::CView* v) const { v->forget(); }
};
// Also takes what newCopy() returns, since a copy is owned by its caller just like a newly
// constructed view.
template <class T> using ViewPtr = std::unique_ptr<T, ViewDeleter>;

// Red, green, blue and white are the layers in argument order, and the drawing test expects the
// calls in that same order. The default of 0 steps leaves the movement continuous.
ViewPtr<SpecialKnob> makeSpecialKnob(uint32_t steps = 0) {
    return ViewPtr<SpecialKnob>(new SpecialKnob(CRect(0, 0, 40, 40), nullptr, 1, red.c_str(),
                                                green.c_str(), blue.c_str(), white.c_str(), -150.f,
                                                150.f, steps));
}
ViewPtr<SpinKnob> makeSpinKnob(uint32_t steps = 0) {
    return ViewPtr<SpinKnob>(
        new SpinKnob(CRect(0, 0, 40, 40), nullptr, 2, red.c_str(), -150.f, 150.f, steps));
}

// The rotation of a recorded call, in degrees clockwise on screen.
double turnOf(const DrawCall& call) {
    // With a uniform scale s, m11 is s·cos and m21 is s·sin, so the scale cancels: at scale 2 and
    // 30 degrees, atan2(1, 1.732) gives 30 again. The result lies between -180 and 180, which is
    // enough for the ±150 used here.
    return std::atan2(call.transform.m21, call.transform.m11) / degree;
}

TEST(Knobs, AnglesComeFromDegreesInSinglePrecision) {
    auto knob = makeSpinKnob();
    EXPECT_EQ(knob->getStartAngle(), -2.6179938f);
    EXPECT_EQ(knob->getRangeAngle(), 5.2359877f);
    auto large = makeSpecialKnob();
    EXPECT_EQ(large->getStartAngle(), -2.6179938f);
    EXPECT_EQ(large->getRangeAngle(), 5.2359877f);
}

// The expected turn is -150 + 300 × value, so 0.25 gives -75 and 0.5 stands upright.
struct AngleCase {
    float value;
    double turn; // degrees
};

class KnobAngles : public testing::TestWithParam<AngleCase> {};

TEST_P(KnobAngles, SpinKnobTurnsWithTheValueAboutItsCentre) {
    auto knob = makeSpinKnob();
    knob->setValue(GetParam().value);
    RecordingContext context;
    knob->draw(&context);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_NEAR(turnOf(context.calls[0]), GetParam().turn, 1e-4);
    // The needle's base, the document centre, stays on the rectangle's centre.
    const CPoint centre = context.calls[0].transform.transformed(CPoint(10, 10));
    EXPECT_NEAR(centre.x, 20, 1e-9);
    EXPECT_NEAR(centre.y, 20, 1e-9);
}

TEST_P(KnobAngles, LargeKnobTurnsPointerWithAndLightAgainstTheValue) {
    auto knob = makeSpecialKnob();
    knob->setValue(GetParam().value);
    RecordingContext context;
    knob->draw(&context);
    ASSERT_EQ(context.calls.size(), 4u);
    const double theta = GetParam().turn;
    const CColor layerColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The first and third layers stay upright, the second turns back by half the angle and the
    // fourth follows it. At value 1 the turns are 0, -75, 0 and 150.
    const double layerTurns[] = {0, -theta / 2, 0, theta};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(context.calls[i].color, layerColours[i]) << "layer " << i;
        EXPECT_NEAR(turnOf(context.calls[i]), layerTurns[i], 1e-4) << "layer " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, KnobAngles,
                         testing::Values(AngleCase{0.f, -150}, AngleCase{0.5f, 0},
                                         AngleCase{1.f, 150}, AngleCase{0.25f, -75}),
                         [](const auto& info) {
                             // GoogleTest wants unique names without dots, hence whole hundredths:
                             // 0.25 becomes value25.
                             return "value" + std::to_string(std::lround(info.param.value * 100));
                         });

// The expected pictures divide the values into steps + 1 equal bins and spread the bins over the
// whole range. With 4 steps, 0.19 × 5 = 0.95 falls into bin 0, 0.2 opens bin 1 and is drawn at
// 1/4, and 0.99 lands in bin 4, drawn at 1. The value 1 belongs to the last bin too, and 0 steps
// pass the value through.
struct StepCase {
    uint32_t steps;
    float value;
    float drawn;
};

class KnobSteps : public testing::TestWithParam<StepCase> {};

TEST_P(KnobSteps, PictureSnapsToTheStepOfItsBin) {
    const StepCase& c = GetParam();
    // With 0 and 1 as the last two arguments the angle is the snapped value itself, which can be
    // compared without any conversion.
    EXPECT_FLOAT_EQ(static_cast<float>(tidewell::knobAngle(c.value, c.steps, 0.f, 1.f)), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Values, KnobSteps,
                         testing::Values(StepCase{4, 0.f, 0.f}, StepCase{4, 0.19f, 0.f},
                                         StepCase{4, 0.2f, 0.25f}, StepCase{4, 0.59f, 0.5f},
                                         StepCase{4, 0.99f, 1.f}, StepCase{4, 1.f, 1.f},
                                         StepCase{1, 0.49f, 0.f}, StepCase{1, 0.5f, 1.f},
                                         StepCase{0, 0.19f, 0.19f}, StepCase{0, 0.59f, 0.59f}),
                         [](const auto& info) {
                             return "steps" + std::to_string(info.param.steps) + "value" +
                                    std::to_string(std::lround(info.param.value * 100));
                         });

TEST(Knobs, StepsChangeOnlyThePictureNotTheValue) {
    auto knob = makeSpinKnob(4);
    knob->setValue(0.59f);
    RecordingContext context;
    knob->draw(&context);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_NEAR(turnOf(context.calls[0]), 0, 1e-4); // 0.5 is upright
    // 0.59 × 5 = 2.95 is bin 2, drawn at 2/4, yet the control must still report the exact value it
    // was given.
    EXPECT_EQ(knob->getValue(), 0.59f);
}

TEST(Knobs, ResizingKeepsTheAngle) {
    auto knob = makeSpinKnob();
    knob->setValue(0.8f);
    RecordingContext context;
    knob->draw(&context);
    knob->setViewSize(CRect(10, 10, 110, 110));
    knob->draw(&context);
    ASSERT_EQ(context.calls.size(), 2u);
    EXPECT_NEAR(turnOf(context.calls[0]), turnOf(context.calls[1]), 1e-9);
    // The document's 20 units are scaled by 2 in the 40 wide rectangle and by 5 in the 100 wide
    // one. The angle is the same in both calls, so the quotient is that of the scales, 2.5.
    EXPECT_NEAR(context.calls[1].transform.m11 / context.calls[0].transform.m11, 2.5, 1e-6);
}

TEST(Knobs, DrawingClearsTheDirtyState) {
    auto knob = makeSpecialKnob();
    knob->setValue(0.3f);
    // Shows that setValue() raised the flag, so the last check cannot be met by a knob that was
    // not dirty to begin with.
    EXPECT_TRUE(knob->isDirty());
    RecordingContext context;
    knob->draw(&context);
    EXPECT_FALSE(knob->isDirty());
}

TEST(Knobs, CopiesParseTheirOwnDocuments) {
    auto knob = makeSpecialKnob(3);
    // With 3 steps, 0.25 opens the second of four bins and is drawn at 1/3, a turn of -50 degrees.
    // A copy that lost its steps would stand at -75 and differ from the original below.
    knob->setValue(0.25f);
    RecordingContext original;
    knob->draw(&original);
    // newCopy() hands back a base pointer; the cast gives null if the copy is not a SpecialKnob,
    // and the assertion then ends the test before the copy is used.
    ViewPtr<SpecialKnob> copy(dynamic_cast<SpecialKnob*>(knob->newCopy()));
    ASSERT_TRUE(copy);
    for (std::size_t i = 0; i < SpecialKnob::layerCount; ++i) {
        ASSERT_NE(copy->getLayer(i), nullptr);
        EXPECT_NE(copy->getLayer(i), knob->getLayer(i));
    }
    EXPECT_EQ(copy->getSteps(), 3u);
    // A copy of the copy still has intact texts to parse.
    ViewPtr<SpecialKnob> second(dynamic_cast<SpecialKnob*>(copy->newCopy()));
    // Both predecessors are gone before the second copy draws, so it must not depend on documents
    // or texts that either of them owned.
    knob.reset();
    copy.reset();
    ASSERT_TRUE(second);
    RecordingContext copied;
    second->draw(&copied);
    ASSERT_EQ(copied.calls.size(), original.calls.size());
    for (std::size_t i = 0; i < copied.calls.size(); ++i) {
        EXPECT_EQ(copied.calls[i].color, original.calls[i].color);
        // Exact equality covers the value, the angles, the steps and the rectangle in one go, as
        // they all enter the matrix.
        EXPECT_EQ(copied.calls[i].transform, original.calls[i].transform);
    }
}

TEST(Knobs, SpinKnobCopyParsesItsOwnDocument) {
    auto knob = makeSpinKnob(2);
    ViewPtr<SpinKnob> copy(dynamic_cast<SpinKnob*>(knob->newCopy()));
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->getDocument(), nullptr);
    EXPECT_NE(copy->getDocument(), knob->getDocument());
    EXPECT_EQ(copy->getSteps(), 2u);
    EXPECT_EQ(copy->getRangeAngle(), knob->getRangeAngle());
}

TEST(Knobs, UnparsableLayersAreSkipped) {
    ViewPtr<SpecialKnob> knob(new SpecialKnob(CRect(0, 0, 40, 40), nullptr, 1, red.c_str(), "",
                                              nullptr, white.c_str(), -150.f, 150.f, 0));
    EXPECT_EQ(knob->getLayer(1), nullptr);
    // One past the last of the four layers, indices 0 to 3: the answer must be null and not a read
    // beyond them.
    EXPECT_EQ(knob->getLayer(4), nullptr);
    RecordingContext context;
    knob->draw(&context);
    ASSERT_EQ(context.calls.size(), 2u);
    // A layer without a document records no call, so the white fourth layer moves up to the second
    // place.
    EXPECT_EQ(context.calls[1].color, CColor(255, 255, 255));
}

// The cases with a maximum of 2 matter: value 1 must still be off there, which a comparison with a
// fixed 1 or with half the range would get wrong.
struct SwitchCase {
    float max;
    float value;
    bool on;
};

class SwitchPicture : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchPicture, OnPictureOnlyExactlyAtTheMaximum) {
    const SwitchCase& c = GetParam();
    ViewPtr<Checkbox> box(
        new Checkbox(CRect(0, 0, 40, 20), nullptr, 0, red.c_str(), green.c_str()));
    box->setMax(c.max);
    box->setValue(c.value);
    RecordingContext context;
    box->draw(&context);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].color, c.on ? CColor(0, 255, 0) : CColor(255, 0, 0));
    // No rotation or skew may creep in, so both terms must be exactly zero.
    EXPECT_TRUE(context.calls[0].transform.m12 == 0 && context.calls[0].transform.m21 == 0);
    EXPECT_FALSE(box->isDirty());
}

INSTANTIATE_TEST_SUITE_P(Values, SwitchPicture,
                         testing::Values(SwitchCase{1, 0, false}, SwitchCase{1, 0.999f, false},
                                         SwitchCase{1, 1, true}, SwitchCase{2, 1, false},
                                         SwitchCase{2, 2, true}),
                         [](const auto& info) {
                             // Thousandths are needed here: in hundredths 0.999 would round to 100
                             // and share its name with the value 1.
                             return "max" + std::to_string(std::lround(info.param.max)) + "value" +
                                    std::to_string(std::lround(info.param.value * 1000));
                         });

TEST(Checkbox, ParsesEachStateSeparately) {
    ViewPtr<Checkbox> box(new Checkbox(CRect(), nullptr, 0, red.c_str(), "broken"));
    // A text that fails to parse leaves its own state null and must not take the other state's
    // document with it.
    EXPECT_NE(box->getState(0), nullptr);
    EXPECT_EQ(box->getState(1), nullptr);
    box->setValue(1);
    RecordingContext context;
    box->draw(&context);
    EXPECT_TRUE(context.calls.empty());
}

} // namespace
