/*
 * Feeds key and joystick states into an InputManager and checks key names, axis values, button
 * edges and saved data. A test sets raw states, calls ProcessInput to turn them into axis values,
 * and calls ClearFrameInput to end the frame; edges last until that second call. Axis movement
 * depends on the time manager's delta time, so the fixture creates both managers. The final tests
 * write the axes to memory and read them back, once with an older version number.
 */
#include "InputFixture.h"

#include <cmath>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
class InputManagerTest : public InputTest
{
protected:
    // The base set-up has to come first, since both managers are created on top of it.
    void SetUp() override
    {
        InputTest::SetUp();
        time = MakeTimeManager(); // delta time 0.02 until it advances
        input = MakeInputManager();
    }
    // Looks up by position because default axis names repeat: "Horizontal" is both axis 0 (keys)
    // and axis 9.
    float Axis(int index) const { return input->GetAxes()[index].value; }

    TimeManager* time = nullptr;
    InputManager* input = nullptr;
};
// The default positive and negative buttons of axis 0.
const int kRight = 275, kLeft = 276;
}

// The table samples the edges of each range of codes. World keys count from 160, so 255 is "world
// 95". Numbered joystick buttons are 350 + (joystick - 1) * 20 + button, so joystick 16 button 19
// is 350 + 300 + 19 = 669, and 670 is the first code past the end.
TEST_F(InputManagerTest, KeyNames)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    const Case cases[] = { { 8, "backspace" }, { 33, "!" }, { 37, "" }, { 65, "" }, { 91, "[" }, { 97, "a" },
                           { 123, "" }, { 127, "delete" }, { 160, "world 0" }, { 255, "world 95" }, { 256, "[0]" },
                           { 271, "enter" }, { 272, "equals" }, { 281, "page down" }, { 282, "f1" }, { 296, "f15" },
                           { 297, "" }, { 300, "numlock" }, { 322, "undo" }, { 323, "mouse 0" },
                           { 330, "joystick button 0" }, { 349, "joystick button 19" }, { 350, "joystick 1 button 0" },
                           { 389, "joystick 2 button 19" }, { 669, "joystick 16 button 19" }, { 670, "" }, { -1, "" } };
    for (const Case& c : cases)
    {
        EXPECT_EQ(core::string(c.name), KeyToString(c.code)) << c.code;
        // Nameless codes cannot make the trip back, because the empty name maps to 0.
        if (c.name[0])
        {
            EXPECT_EQ(c.code, StringToKey(c.name)) << c.name;
        }
    }
    EXPECT_EQ(0, StringToKey("Return")); // case-sensitive
    EXPECT_EQ(0, StringToKey(""));
    EXPECT_EQ(13, StringToKey("return"));
}

TEST_F(InputManagerTest, DefaultAxes)
{
    const char* names[] = { "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                            "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                            "Submit", "Submit", "Cancel" };
    ASSERT_EQ(18u, input->GetAxes().size());
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(core::string(names[i]), input->GetAxes()[i].GetName()) << i;
    const InputAxis& h = input->GetAxes()[0];
    EXPECT_EQ(kRight, h.positiveButton);
    EXPECT_EQ(kLeft, h.negativeButton);
    EXPECT_EQ('d', h.altPositiveButton);
    EXPECT_EQ('a', h.altNegativeButton);
    // Axis 10 is the second "Vertical"; the joystick test below relies on its inversion.
    EXPECT_TRUE(input->GetAxes()[10].invert);
    EXPECT_EQ(331, input->GetAxes()[17].altPositiveButton); // "joystick button 1"
    // Emptying the list first shows that Reset rebuilds the defaults and does not just keep what
    // is there.
    input->GetAxes().clear();
    input->Reset();
    EXPECT_EQ(18u, input->GetAxes().size());
}

// At a delta time of 0.02 the axis moves 0.06 per frame, or 3 units per second.
TEST_F(InputManagerTest, KeyAxisRisesSnapsAndFalls)
{
    input->SetKeyState(kRight, true);
    for (int frame = 1; frame <= 20; ++frame)
    {
        input->ProcessInput();
        // Frame 16 reaches 0.96; frame 17 would reach 1.02 and is held at 1.
        EXPECT_FLOAT_EQ(std::fmin(1.0f, 0.06f * frame), Axis(0)) << frame;
        EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
        input->ClearFrameInput();
    }
    auto frame = [this]() {
        input->ProcessInput();
        input->ClearFrameInput();
    };
    // Opposite keys cancel in the raw value, yet the smoothed value keeps its 1 instead of falling
    // back.
    input->SetKeyState(kLeft, true); // both: nothing moves, raw 0
    input->ProcessInput();
    EXPECT_EQ(1.0f, Axis(0));
    EXPECT_EQ(0.0f, input->GetAxes()[0].rawValue);
    input->ClearFrameInput();
    // With the opposite key alone the first frame jumps from 1 to 0 and moves no further; the step
    // of -0.06 starts in the next frame.
    input->SetKeyState(kRight, false); // left alone: snap to 0 first
    frame();
    EXPECT_EQ(0.0f, Axis(0));
    frame();
    EXPECT_FLOAT_EQ(-0.06f, Axis(0));
    frame();
    EXPECT_FLOAT_EQ(-0.12f, Axis(0));
    // From -0.12 the value returns by 0.06 per frame, reaches 0 in two frames and does not swing
    // to the other side.
    input->SetKeyState(kLeft, false); // released: gravity towards 0, stopping there
    frame();
    EXPECT_FLOAT_EQ(-0.06f, Axis(0));
    frame();
    EXPECT_EQ(0.0f, Axis(0));
    frame();
    EXPECT_EQ(0.0f, Axis(0));
}

TEST_F(InputManagerTest, StoppedTimeFreezesKeyAxesButNotRawValues)
{
    ResetStartupClock();
    SetVirtualClockStep(0.1);
    time->ResetTime();
    // A time scale of 0 makes the delta time 0 although the virtual clock still advances, so the
    // smoothed axis cannot move. The raw value does not depend on time.
    time->SetTimeScale(0.0f);
    time->Update();
    time->Update();
    ASSERT_EQ(0.0f, time->GetDeltaTime());
    input->SetKeyState(kRight, true);
    input->ProcessInput();
    EXPECT_EQ(0.0f, Axis(0));
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
}

TEST_F(InputManagerTest, JoystickAxesWithDeadZoneInvertAndCombination)
{
    struct Case
    {
        float stick;
        int axis;
        const char* name;
        float expected;
    };
    // The range outside the dead zone of 0.19 is stretched back to 0..1: (0.5 - 0.19) / 0.81 is
    // about 0.383. A stick at 0.1 is inside the zone and gives 0, and 2.0 is limited to 1.
    const float live = (0.5f - 0.19f) / (1.0f - 0.19f);
    const Case cases[] = { { 0.5f, 0, "Horizontal", live }, { 0.1f, 0, "Horizontal", 0.0f },
                           { -0.5f, 0, "Horizontal", -live }, { 2.0f, 0, "Horizontal", 1.0f },
                           { 0.5f, 1, "Vertical", -live } };
    for (const Case& c : cases)
    {
        // Clears the stick of the previous case, which would otherwise still feed its axis.
        input->ResetInputAxes();
        input->SetJoystickAxis(3, c.axis, c.stick);
        input->ProcessInput();
        EXPECT_NEAR(c.expected, input->GetAxisRaw(c.name), 1e-6) << c.name << " " << c.stick;
    }
    input->ResetInputAxes();
    // Joystick 0 reads as the combination of all sticks. For 0.6 and -0.6 it reports 0.6, so the
    // values are not summed.
    input->SetJoystickAxis(1, 0, 0.6f);
    input->SetJoystickAxis(2, 0, -0.6f);
    input->SetJoystickAxis(17, 0, 1.0f); // outside the table: ignored
    input->SetJoystickAxis(1, 28, 1.0f);
    input->ProcessInput();
    EXPECT_EQ(0.6f, input->GetJoystickAxis(0, 0));
    EXPECT_EQ(0.0f, input->GetJoystickAxis(17, 0));
}

// Down and up are recorded separately from the held state, so a press and release inside one frame
// leaves both edges set while GetKey is already false.
TEST_F(InputManagerTest, KeyTappedBetweenFramesCountsForOneFrame)
{
    input->SetKeyState(kMouse0KeyCode, true);
    input->SetKeyState(kMouse0KeyCode, false);
    input->SetKeyState(kMouse0KeyCode, false); // repeating a state marks nothing new
    EXPECT_TRUE(input->GetKeyDown(kMouse0KeyCode));
    EXPECT_TRUE(input->GetKeyUp(kMouse0KeyCode));
    EXPECT_FALSE(input->GetKey(kMouse0KeyCode));
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_FALSE(input->GetButtonDown("Fire2"));
    EXPECT_FALSE(input->GetButtonDown("Nothing"));
    input->ProcessInput();
    EXPECT_EQ(1.0f, input->GetAxisRaw("Fire1")); // the tap still counts as held for the axis
    input->ClearFrameInput();
    EXPECT_FALSE(input->GetKeyDown(kMouse0KeyCode));
    EXPECT_FALSE(input->GetKeyUp(kMouse0KeyCode));
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    // Neither code 0 nor 670, one past the last named key, may be recorded as a press.
    input->SetKeyState(0, true); // code 0 never counts
    input->SetKeyState(670, true);
    EXPECT_FALSE(input->GetKeyDown(0));
}

TEST_F(InputManagerTest, AxesRoundTripWithButtonNames)
{
    input->GetAxes()[0].negativeButton = 671; // no name: stored as "" and read back as 0
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*input, data, kNoTransferInstructionFlags));

    TypeTree tree(kMemTempAlloc);
    // The type tree describes the saved layout; its first child must be the axis list, under this
    // exact name and type.
    GenerateObjectTypeTree(*input, tree, kNoTransferInstructionFlags);
    TypeTreeIterator axes = tree.Root().Children();
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ("m_Axes", axes.Name());
    EXPECT_STREQ("vector", axes.Type());

    InputManager* copy = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Starts from an empty list, so the 18 axes found afterwards must come from the data.
    copy->GetAxes().clear();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    ASSERT_EQ(18u, copy->GetAxes().size());
    for (size_t i = 0; i < 18; ++i)
    {
        const InputAxis& a = input->GetAxes()[i];
        const InputAxis& b = copy->GetAxes()[i];
        EXPECT_EQ(a.GetName(), b.GetName());
        // Lookups by name depend on the hash, so it has to be right after reading too.
        EXPECT_EQ(a.GetNameHash(), b.GetNameHash());
        EXPECT_EQ(a.positiveButton, b.positiveButton);
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
        EXPECT_EQ(a.invert, b.invert);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.sensitivity, b.sensitivity);
    }
    // Checked apart from the loop because this field does not survive: 671 has no name, is written
    // as "" and is read as 0.
    EXPECT_EQ(0, copy->GetAxes()[0].negativeButton);
}

// Reads the same bytes twice, changing just the version number in the type tree.
TEST_F(InputManagerTest, OlderDataGainsSubmitAndCancelAxes)
{
    input->GetAxes().resize_initialized(3);
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*input, data, kNoTransferInstructionFlags));
    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*input, tree, kNoTransferInstructionFlags);
    struct Case
    {
        SInt16 storedVersion;
        size_t axes;
    };
    // Version 2 keeps the three stored axes. Version 1 gains two "Submit" and one "Cancel", so 3 +
    // 3 = 6.
    const Case cases[] = { { 2, 3 }, { 1, 6 } };
    for (const Case& c : cases)
    {
        tree.GetNode(0).m_Version = c.storedVersion;
        InputManager* copy = static_cast<InputManager*>(
            Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        MemoryCacheReader cacher(data);
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemBaseObject);
        reader.InitRead(tree.Root(), cacher, 0, data.size());
        copy->VirtualRedirectTransfer(reader);
        reader.End();
        ASSERT_EQ(c.axes, copy->GetAxes().size()) << c.storedVersion;
        // Stored axes keep their places, so added ones can go only behind them, at indices 3 to 5.
        EXPECT_EQ(core::string("Vertical"), copy->GetAxes()[1].GetName());
        if (c.axes == 6)
        {
            EXPECT_EQ(core::string("Submit"), copy->GetAxes()[3].GetName());
            EXPECT_EQ(core::string("Cancel"), copy->GetAxes()[5].GetName());
        }
    }
}
