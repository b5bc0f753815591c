// The game-wide rules that are plain arithmetic over settings: screen
// classes, aspect factors, device sets, half-open ranges and pitches; and
// the debug controls' callbacks made over native functions.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/Game/Core/ScreenRatioPlacement.h"
#include "Managed/Game/Core/DebugPanel.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/StartupLoader.h"
#include "Managed/Game/Effects/GrabPicker.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "tests/Game/GameRuntime.h"

namespace
{
struct ScreenCase
{
    int width, height, loaderClass, toggleClass;
};
} // namespace

TEST(CoreRules, ScreenClassesOfTheLoaderAndTheToggle)
{
    const ScreenCase cases[] = {
        {1920, 1080, 1, 2}, {1919, 1080, 2, 2}, {1280, 845, 2, 2}, {1280, 844, 3, 2}, {960, 580, 3, 2},
        {959, 580, 4, 2},   {1080, 1920, 3, 1}, {1136, 640, 3, 2}, {1024, 768, 3, 1},  {480, 320, 4, 2},
    };
    for (const ScreenCase& c : cases)
    {
        EXPECT_EQ(c.loaderClass, Game::StartupLoader::ScreenClass(c.width, c.height)) << c.width << " x " << c.height;
        EXPECT_EQ(c.toggleClass, Game::ScreenClassToggle::ClassOf(c.width, c.height)) << c.width << " x " << c.height;
    }
    // A ratio of exactly 1.4666667 is a wide screen.
    EXPECT_EQ(2, Game::ScreenClassToggle::ClassOf(22, 15));
}

TEST(CoreRules, AspectFactorsAreClampedAndAnEmptyRangeSteps)
{
    Game::AspectTracker tracker;
    EXPECT_FLOAT_EQ(0.0f, tracker.FactorOf(1.3333f));
    EXPECT_NEAR(0.58f, tracker.FactorOf(16.0f / 9.0f), 0.005f);
    EXPECT_FLOAT_EQ(1.0f, tracker.FactorOf(19.5f / 9.0f));
    // Equal bounds: 0 at or below, 1 above, never NaN.
    tracker.aspectMax = tracker.aspectMin;
    EXPECT_FLOAT_EQ(0.0f, tracker.FactorOf(tracker.aspectMin));
    EXPECT_FLOAT_EQ(0.0f, tracker.FactorOf(1.0f));
    EXPECT_FLOAT_EQ(1.0f, tracker.FactorOf(1.5f));
}

TEST(CoreRules, DeviceSetsAnswerByTheirBitsAndUnknownDevicesReadBit31)
{
    Game::DeviceGenerationSet all;
    for (int index : {-1, 0, 5, 31, 35, 63})
        EXPECT_FALSE(all.ExcludesIndex(index)) << index;
    Game::DeviceGenerationSet noUnknown;
    noUnknown.devicesLow = 0x7fffffff;
    EXPECT_TRUE(noUnknown.ExcludesIndex(-1));
    EXPECT_TRUE(noUnknown.ExcludesIndex(31));
    EXPECT_FALSE(noUnknown.ExcludesIndex(4));
    Game::DeviceGenerationSet high;
    high.devicesHigh = ~(1 << 3);
    EXPECT_TRUE(high.ExcludesIndex(35));
    EXPECT_FALSE(high.ExcludesIndex(36));
    // The device names: the shell's model numbers map to the game's list.
    EXPECT_EQ(12, Game::KnownDeviceIndex(Game::DeviceGenerationName(37))); // iPhone8
    EXPECT_EQ(-1, Game::KnownDeviceIndex(Game::DeviceGenerationName(0)));  // Unknown
}

TEST(CoreRules, HalfOpenRangesAndSemitonePitches)
{
    EXPECT_EQ(-1, Game::RangeSide(0.3f, 0.5f, 0.2f));
    EXPECT_EQ(0, Game::RangeSide(0.3f, 0.5f, 0.3f));
    EXPECT_EQ(1, Game::RangeSide(0.3f, 0.5f, 0.5f));
    EXPECT_TRUE(Game::RangeContains(0.3f, 0.5f, 0.45f));
    EXPECT_FALSE(Game::RangeContains(0.3f, 0.5f, 0.5f));
    EXPECT_NEAR(1.2599f, Game::PitchFromSemitones(4), 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, Game::PitchFromSemitones(0));
}

// The picker's swipe threshold grows from 0 at the grab to a quarter of the
// screen at 0.25 s and stays; impacts are heard at half volume from relative speed 10, linearly below.
TEST(CoreRules, PickerSwipeThresholdAndImpactVolumes)
{
    const float thresholds[][2] = {{0.0f, 0.0f}, {0.125f, 0.125f}, {0.25f, 0.25f}, {2.0f, 0.25f}};
    for (const auto& c : thresholds)
        EXPECT_FLOAT_EQ(c[1], Game::GrabPicker::SwipeThreshold(c[0])) << c[0] << " s";
    const float volumes[][2] = {{0.0f, 0.0f}, {4.0f, 0.2f}, {-4.0f, 0.2f}, {10.0f, 0.5f}, {25.0f, 0.5f}};
    for (const auto& c : volumes)
        EXPECT_FLOAT_EQ(c[1], Game::ImpactSoundPlayer::ImpactVolume(c[0])) << "speed " << c[0];
}

namespace core_rules_tests
{
int g_taps = 0;
int g_toggles = 0;
bool g_toggled = false;
float g_slid = 0.0f;
int32_t g_chosen = -1;
} // namespace core_rules_tests

// A debug control's callback over a native function calls it with the
// control's new value, each time the control's event fires; one over no
// function is refused.
TEST(CoreRules, DebugCallbacksOverNativeFunctionsCallThemWithTheControlsValue)
{
    StartGameRuntime();
    using namespace core_rules_tests;
    EXPECT_EQ("", RaisedBy([] {
        auto* button = xentra_new<Game::ButtonClosure>();
        button->callback = Game::ButtonCallback::FromNative(+[] { ++g_taps; });
        button->OnEvent();
        button->OnEvent();
        auto* toggle = xentra_new<Game::ToggleClosure>();
        toggle->callback = Game::ToggleCallback::FromNative(+[](bool on) { g_toggled = on; ++g_toggles; });
        toggle->OnEvent(true);
        auto* slider = xentra_new<Game::SliderClosure>();
        slider->callback = Game::SliderCallback::FromNative(+[](float v) { g_slid = v; });
        slider->OnEvent(0.25f);
        auto* dropdown = xentra_new<Game::DropdownClosure>();
        dropdown->callback = Game::DropdownCallback::FromNative(+[](int32_t i) { g_chosen = i; });
        dropdown->OnEvent(3);
    }));
    EXPECT_EQ(2, g_taps);
    EXPECT_EQ(1, g_toggles);
    EXPECT_TRUE(g_toggled);
    EXPECT_FLOAT_EQ(0.25f, g_slid);
    EXPECT_EQ(3, g_chosen);
    EXPECT_EQ("ArgumentException", RaisedBy([] { Game::SliderCallback::FromNative(nullptr); }));
}
