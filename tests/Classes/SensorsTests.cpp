// The shell's motion and controller side: orientation remapping, the
// gravity-based estimate, and controllers (virtual ones through the window
// system's controller layer) reported on the joystick layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Classes/Velmo/Sensors.h"
#include "Platform/Shell/ShellControllers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SensorInput.h"
#include "tests/Support/Managers/ManagerTest.h"

namespace
{
class Sensors : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        input = MakeInputManager();
        Shell::ResetJoysticks();
    }
    void TearDown() override
    {
        Shell::ResetJoysticks();
        ManagerTest::TearDown();
    }
    bool Button(const char* name) const { return input->GetKey(GetKeyCodeForName(name)); }
    bool JoystickButton(int joystick, int button) const
    {
        char name[48];
        snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
        return Button(name);
    }
    bool AnyButton(int button) const
    {
        char name[48];
        snprintf(name, sizeof(name), "joystick button %d", button);
        return Button(name);
    }

    InputManager* input = nullptr;
};
} // namespace

TEST(SensorMaths, DeviceAxesFollowTheContentOrientation)
{
    const struct { int orientation; float x, y; } cases[] = {{4, 0, -1}, {3, 0, 1}, {2, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& c : cases)
    {
        float x = 1.0f, y = 0.0f;
        Shell::RemapDeviceAxes(c.orientation, x, y);
        EXPECT_FLOAT_EQ(c.x, x) << c.orientation;
        EXPECT_FLOAT_EQ(c.y, y) << c.orientation;
    }
    EXPECT_FLOAT_EQ(280.0f, Shell::HeadingForOrientation(4, 10.0));
    EXPECT_FLOAT_EQ(10.0f, Shell::HeadingForOrientation(1, 10.0));
    // Upside down, the attitude turns half a turn about z.
    float q[4] = {0, 0, 0, 1};
    Shell::CorrectAttitude(2, q);
    EXPECT_FLOAT_EQ(1.0f, q[2]);
    EXPECT_FLOAT_EQ(0.0f, q[3]);
}

TEST(SensorMaths, GravityGivesTheAttitudeAndARateOnlyOverAPositiveInterval)
{
    const struct { float gravity[3]; float attitude[4]; } cases[] = {
        {{0, 0, -1}, {0, 0, 0, 1}},
        {{0, 0, 1}, {0, 0, 1, 0}},
        {{0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        float q[4];
        const float down[3] = {0, 0, -1};
        Shell::RotationBetweenVectors(c.gravity, down, q);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.attitude[i], q[i]) << i;
    }
    // The first estimate, and one at the same time, have no rate; a later
    // one the turn since the previous over the time between them, in its
    // own direction.
    Shell::GravityEstimate estimate;
    float rate[3], attitude[4];
    const float flat[3] = {0, 0, -1}, tilted[3] = {0, std::sin(0.1f), -std::cos(0.1f)};
    Shell::EstimateFromGravity(estimate, flat, 10.0, rate, attitude);
    EXPECT_EQ(0.0f, rate[0]);
    Shell::EstimateFromGravity(estimate, flat, 10.0, rate, attitude);
    EXPECT_EQ(0.0f, rate[0]);
    Shell::EstimateFromGravity(estimate, tilted, 10.5, rate, attitude);
    EXPECT_NEAR(0.2f, std::fabs(rate[1]) + std::fabs(rate[0]) + std::fabs(rate[2]), 1e-3f);
    for (float r : rate)
        EXPECT_TRUE(std::isfinite(r));
    // A second controller's estimate starts on its own.
    Shell::GravityEstimate other;
    Shell::EstimateFromGravity(other, tilted, 10.6, rate, attitude);
    EXPECT_EQ(0.0f, rate[0] + rate[1] + rate[2]);
}

TEST_F(Sensors, WithoutControllersTheAggregatedButtonsAreUp)
{
    Shell::UpdateJoysticks();
    for (int n = 0; n < 17; ++n)
        EXPECT_FALSE(AnyButton(n)) << n;
    // Without motion hardware the device reports nothing.
    Shell::StartMotionSensors();
    EXPECT_FALSE(Shell::MotionHasGyro());
    EXPECT_FALSE(Shell::AccelerometerUpdatesStarted());
    Shell::UpdateMotionSensors();
    EXPECT_EQ(0.0f, GetSensorValues().gravity.x);
    EXPECT_EQ(1.0f, GetSensorValues().attitude[3]);
    Shell::ShutdownMotionSensors();
}

TEST_F(Sensors, AControllerReportsItsButtonsAndSticksOnTheLayout)
{
    const int pad = ShellAttachVirtualController(false);
    if (pad < 0)
        GTEST_SKIP() << "no controller layer here";
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualA, 1.0f));
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualLeftY, -1.0f)); // pushed up
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualRightTrigger, 1.0f));
    Shell::UpdateJoysticks();
    EXPECT_TRUE(JoystickButton(1, 14));  // A
    EXPECT_TRUE(AnyButton(14));
    EXPECT_TRUE(JoystickButton(1, 11));  // right trigger
    EXPECT_FALSE(JoystickButton(1, 13));
    EXPECT_FLOAT_EQ(1.0f, input->GetJoystickAxis(1, 14));
    EXPECT_NEAR(-1.0f, input->GetJoystickAxis(1, 1), 1e-4f); // up is negative on axis 1

    // Pause: down for exactly one update per press.
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualStart, 1.0f));
    Shell::UpdateJoysticks();
    EXPECT_TRUE(JoystickButton(1, 0));
    Shell::UpdateJoysticks();
    EXPECT_FALSE(JoystickButton(1, 0));
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualA, 0.0f));
    Shell::UpdateJoysticks();
    EXPECT_FALSE(AnyButton(14));
}

TEST_F(Sensors, ABasicGamepadHasNoSticksOrTriggers)
{
    const int pad = ShellAttachVirtualController(true);
    if (pad < 0)
        GTEST_SKIP() << "no controller layer here";
    ASSERT_TRUE(ShellSetVirtualControl(pad, kShellVirtualUp, 1.0f));
    Shell::UpdateJoysticks();
    EXPECT_TRUE(JoystickButton(1, 4));
    EXPECT_NEAR(-1.0f, input->GetJoystickAxis(1, 1), 1e-4f); // the pad's y, negated
    EXPECT_FALSE(JoystickButton(1, 10));
    EXPECT_FALSE(JoystickButton(1, 11));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(1, 2));
}
