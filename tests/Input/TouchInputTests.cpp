/*
 * Sends made-up shell touches through the touch code and checks the touches, mouse state and GUI
 * events that result. Event delivers touches as they arrive between frames, Frame applies them and
 * fills the GUI queue, and EndFrame clears the key edges. Positions enter in view points with y
 * downwards and come out in screen pixels with y upwards, at two pixels per point. Touch slots,
 * capability flags and registered views live outside the fixture, so tests that change flags or
 * views set them back. The last tests cover the event queue, acceleration samples and stylus data.
 */
#include "InputFixture.h"

#include <cfloat>
#include <vector>

#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
// Only the addresses of these variables matter: each stands for one view or one finger.
int s_View, s_OtherView, s_Toolbar;
// One more than the pool holds, so that a test can overflow it with distinct fingers.
int s_Fingers[kMaxTouchCount + 1];

// The rendering view is 320 x 480 points; the screen 640 x 960 pixels.
ShellTouch Finger(int id, int phase, float x, float y, double timestamp = 0.0, const void* view = &s_View)
{
    // Builds a touch that has not moved, since both locations are equal; a test that needs
    // movement sets the previous location itself.
    ShellTouch t;
    t.identity = &s_Fingers[id];
    t.view = view;
    t.phase = phase;
    t.timestamp = timestamp;
    t.tapCount = 1;
    t.location = t.previousLocation = Vector2f(x, y);
    t.viewSize = view == &s_Toolbar ? Vector2f(320, 40) : Vector2f(320, 480);
    // Places the 40-point toolbar at the bottom of the 480-point view: 480 - 40 = 440 is added to
    // y. The code under test needs this for touches in a forwarded view.
    t.renderingLocation = t.renderingPreviousLocation = Vector2f(x, y + 440);
    t.renderingViewSize = Vector2f(320, 480);
    return t;
}

class TouchTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        input = MakeInputManager();
    }

    // One shell event: the touches, with every touch still on the screen.
    void Event(std::vector<ShellTouch> touches, std::vector<const void*> all = {})
    {
        // Without an explicit list, the touches of this event that have not ended count as still
        // on the screen. A finger that rests without being in the event must be listed, or it will
        // be cancelled.
        if (all.empty())
            for (const ShellTouch& t : touches)
                if (t.phase != kTouchEnded && t.phase != kTouchCancelled)
                    all.push_back(t.identity);
        ProcessTouches(touches.data(), static_cast<int>(touches.size()), all.data(), static_cast<int>(all.size()));
    }
    // The frame's touch update, then the end of the frame.
    void Frame()
    {
        // Cleared before the update, so EventTypes sees the events of this frame alone.
        GetGUIEventQueue()->Clear();
        UpdateTouchesForFrame();
    }
    void EndFrame()
    {
        // Without this call the key-down and key-up edges of one frame would still be set in the
        // next.
        input->ClearFrameInput();
    }
    std::vector<int> Phases()
    {
        std::vector<int> phases;
        Touch t;
        // GetTouch returns false past the last touch, which ends the loop.
        for (int i = 0; GetTouch(i, t); ++i)
            phases.push_back(t.phase);
        return phases;
    }
    std::vector<int> EventTypes()
    {
        std::vector<int> types;
        for (int i = 0; i < GetGUIEventQueue()->Count(); ++i)
            types.push_back(GetGUIEventQueue()->At(i)->rawType);
        return types;
    }

    InputManager* input = nullptr;
};
}

// Both events arrive before the first frame. The end is held back for one frame, so that a script
// polling each frame cannot miss the tap, and the pool slot is free again after the third.
TEST_F(TouchTest, TapWithinOneFrameIsSeenAsBeganThenEnded)
{
    Event({ Finger(0, kTouchBegan, 160, 240, 1.0) });
    Event({ Finger(0, kTouchEnded, 160, 240, 1.05) });
    Frame();
    EXPECT_EQ(std::vector<int>{ kTouchBegan }, Phases());
    Frame();
    EXPECT_EQ(std::vector<int>{ kTouchEnded }, Phases());
    Frame();
    EXPECT_TRUE(Phases().empty());
    EXPECT_EQ(0, GetTouchPoolUsed());
}

TEST_F(TouchTest, PhasesPositionsAndTimes)
{
    Event({ Finger(0, kTouchBegan, 0, 0, 1.0) });
    Frame();
    Touch t;
    ASSERT_TRUE(GetTouch(0, t));
    EXPECT_EQ(0, t.fingerId);
    EXPECT_EQ(Vector2f(0, 960).x, t.position.x);
    EXPECT_EQ(960.0f, t.position.y); // top left of the view: y is the screen height
    EXPECT_EQ(0.0f, t.deltaTime);
    EXPECT_FALSE(GetTouch(1, t)); // index equal to the count
    EXPECT_EQ(1, GetActiveTouchCount());

    ShellTouch moved = Finger(0, kTouchMoved, 160, 240, 1.25);
    // From (0, 0) to (160, 240) points is 320 pixels right and 480 down. With y upwards the delta
    // is -480 and the new y is 960 - 480 = 480.
    moved.previousLocation = Vector2f(0, 0);
    Event({ moved });
    Frame();
    ASSERT_TRUE(GetTouch(0, t));
    EXPECT_EQ(kTouchMoved, t.phase);
    EXPECT_EQ(Vector2f(320, 480).x, t.position.x);
    EXPECT_EQ(480.0f, t.position.y);
    EXPECT_EQ(320.0f, t.deltaPosition.x);
    EXPECT_EQ(-480.0f, t.deltaPosition.y);
    // The difference of the event timestamps, 1.25 - 1.0, not the frame's delta time.
    EXPECT_FLOAT_EQ(0.25f, t.deltaTime);
    EXPECT_EQ(1.0f, t.pressure); // no force touch

    Frame(); // no event: stationary, no movement
    ASSERT_TRUE(GetTouch(0, t));
    EXPECT_EQ(kTouchStationary, t.phase);
    EXPECT_EQ(0.0f, t.deltaPosition.x);
}

TEST_F(TouchTest, TouchMissingFromAllTouchesIsCancelled)
{
    Event({ Finger(0, kTouchBegan, 10, 10), Finger(1, kTouchBegan, 20, 20) });
    Frame();
    // No event mentions finger 0; it is cancelled because the explicit list contains just finger
    // 1. It is reported once and is gone in the next frame.
    Event({ Finger(1, kTouchMoved, 25, 25) }, { &s_Fingers[1] });
    Frame();
    EXPECT_EQ((std::vector<int>{ kTouchCancelled, kTouchMoved }), Phases());
    Frame();
    EXPECT_EQ((std::vector<int>{ kTouchStationary }), Phases());
}

TEST_F(TouchTest, PoolHoldsAtMost128Touches)
{
    std::vector<ShellTouch> touches;
    // The loop includes the limit itself, so one touch too many is sent; it is dropped with a
    // single log line.
    for (int i = 0; i <= kMaxTouchCount; ++i)
        touches.push_back(Finger(i, kTouchBegan, 1, 1));
    Event(touches);
    EXPECT_EQ(1, CountLogs("Out of free touches!"));
    EXPECT_EQ(kMaxTouchCount, GetTouchPoolUsed());
    Frame();
    EXPECT_EQ(kMaxTouchCount, GetTouchCount());
}

TEST_F(TouchTest, IgnoredAndForwardedViews)
{
    // Mode 0 ignores touches in that view, while mode 1 forwards them, measured in the rendering
    // view.
    RegisterKeyboardToolbarView(&s_OtherView, 0);
    RegisterKeyboardToolbarView(&s_Toolbar, 1);
    Event({ Finger(0, kTouchBegan, 10, 10, 0, &s_OtherView), Finger(1, kTouchBegan, 160, 20, 0, &s_Toolbar) });
    Frame();
    Touch t;
    ASSERT_EQ(1, GetTouchCount());
    ASSERT_TRUE(GetTouch(0, t));
    EXPECT_EQ(0, t.fingerId); // the ignored touch took no record
    EXPECT_EQ(320.0f, t.position.x); // measured in the rendering view: (160, 460) of 320 x 480
    // The toolbar touch at y = 20 becomes 20 + 440 = 460 points, which is 960 * (1 - 460 / 480) =
    // 40 pixels above the bottom.
    EXPECT_FLOAT_EQ(960.0f * (1.0f - 460.0f / 480.0f), t.position.y);
    RegisterKeyboardToolbarView(&s_OtherView, 2);
    RegisterKeyboardToolbarView(&s_Toolbar, 2);
}

// Follows one finger through press, drag, rest and release as the emulated mouse sees it.
TEST_F(TouchTest, OneFingerDrivesMouseZeroAndItsEvents)
{
    Event({ Finger(0, kTouchBegan, 160, 50) }); // screen (320, 860)
    Frame();
    EXPECT_TRUE(input->GetKeyDown(kMouse0KeyCode));
    EXPECT_EQ(320.0f, input->GetMousePosition().x);
    ASSERT_EQ((std::vector<int>{ kInputEventMouseMove, kInputEventMouseDown }), EventTypes());
    const InputEventRecord* down = GetGUIEventQueue()->At(1);
    EXPECT_EQ(0, down->button);
    // GUI events count y from the top, unlike touch and mouse positions, so the same point reads
    // 860 there and 100 here.
    EXPECT_EQ(100.0f, down->mousePosition.y); // flipped: 960 - 860
    EXPECT_GE(down->clickCount, 1);
    EndFrame();

    Event({ Finger(0, kTouchMoved, 170, 50) });
    Frame();
    EXPECT_EQ((std::vector<int>{ kInputEventMouseDrag }), EventTypes());
    EndFrame();
    Frame(); // stationary: no movement, no event
    EXPECT_TRUE(EventTypes().empty());
    EndFrame();

    Event({ Finger(0, kTouchEnded, 170, 50) });
    Frame();
    EXPECT_TRUE(input->GetKeyUp(kMouse0KeyCode));
    ASSERT_EQ((std::vector<int>{ kInputEventMouseUp, kInputEventMouseUp }), EventTypes());
    EXPECT_EQ(340.0f, GetGUIEventQueue()->At(0)->mousePosition.x);
    // A second mouse-up follows at FLT_MAX, outside any control. It affects the event alone: the
    // pointer position still reads 340 afterwards.
    EXPECT_EQ(FLT_MAX, GetGUIEventQueue()->At(1)->mousePosition.x);
    EXPECT_EQ(FLT_MAX, GetGUIEventQueue()->At(1)->mousePosition.y);
    EndFrame();

    Frame(); // no touches at all: nothing queued, the pointer stays
    EXPECT_TRUE(EventTypes().empty());
    EXPECT_EQ(340.0f, input->GetMousePosition().x);
}

TEST_F(TouchTest, SeveralFingersAverageAndHoldMoreButtons)
{
    Event({ Finger(0, kTouchBegan, 0, 240), Finger(1, kTouchBegan, 160, 240) });
    Frame();
    EXPECT_TRUE(input->GetKey(kMouse0KeyCode));
    // The second finger holds the next mouse button while the first button stays held.
    EXPECT_TRUE(input->GetKey(kMouse0KeyCode + 1));
    EXPECT_EQ(160.0f, input->GetMousePosition().x); // average of 0 and 320
    EndFrame();
    Event({ Finger(0, kTouchMoved, 10, 240), Finger(1, kTouchMoved, 170, 240),
            Finger(2, kTouchBegan, 300, 240) });
    Frame();
    EXPECT_TRUE(input->GetKey(kMouse0KeyCode + 2));
    ASSERT_EQ((std::vector<int>{ kInputEventMouseDrag }), EventTypes()); // "mouse 2" makes no events
    // With three fingers the drag is reported for button 1, the highest held button that makes
    // events.
    EXPECT_EQ(1, GetGUIEventQueue()->At(0)->button);
}

TEST(GUIEventQueueTest, QueueOperations)
{
    GUIEventQueue queue;
    for (int i = 0; i < 4; ++i)
    {
        // The constructor argument is the display, so buttons 0 and 2 belong to display 0, and 1
        // and 3 to display 1.
        InputEventRecord e(i % 2);
        e.button = i;
        if (i == 1)
            e.SetCommandName("Copy");
        queue.Push(e);
    }
    EXPECT_EQ(3, queue.FindLastForDisplay(1)->button);
    EXPECT_EQ(nullptr, queue.FindLastForDisplay(5));
    queue.Erase(2);
    // An index past the end is ignored. After index 2 is erased the buttons are 0, 1 and 3, so the
    // last one moves down to index 2.
    queue.Erase(9);
    ASSERT_EQ(3, queue.Count());
    EXPECT_EQ(3, queue.At(2)->button);
    EXPECT_EQ(nullptr, queue.At(3));
    InputEventRecord out;
    ASSERT_TRUE(queue.PopFront(out));
    ASSERT_TRUE(queue.PopFront(out));
    // The second record popped is button 1, the one that was given a command; the name must
    // survive being queued.
    EXPECT_STREQ("Copy", out.GetCommandName());
    queue.Clear();
    EXPECT_FALSE(queue.PopFront(out));
    EXPECT_EQ(kInputEventFresh, InputEventRecord(3).rawType);
}

TEST_F(TouchTest, AccelerationQueueHoldsTheCurrentFramesSamples)
{
    QueueAccelerationEvent(1, 0, 0, 10.0);
    QueueAccelerationEvent(2, 0, 0, 10.5);
    EXPECT_EQ(2, GetAccelerationEventCount());
    AccelerationEvent e;
    ASSERT_TRUE(GetAccelerationEvent(1, e));
    // Each sample carries the time since the one before it: 10.5 - 10.0.
    EXPECT_FLOAT_EQ(0.5f, e.deltaTime);
    Frame();
    QueueAccelerationEvent(3, 0, 0, 11.0);
    // The two samples from before the frame update are no longer counted.
    EXPECT_EQ(1, GetAccelerationEventCount());
    for (int i = 0; i < 200; ++i)
        QueueAccelerationEvent(4, 0, 0, 12.0 + i);
    // Two hundred more samples overrun the queue, so the count stops at its limit while the latest
    // reading still updates.
    EXPECT_EQ(kMaxAccelerationEvents, GetAccelerationEventCount());
    EXPECT_EQ(4.0f, GetLastAcceleration().x);
    ClearTouchSlots();
    EXPECT_EQ(0, GetAccelerationEventCount());
}

TEST_F(TouchTest, PressureAndStylusDetails)
{
    struct Case
    {
        bool forceTouch, stylusCapable, stylusDetails;
        int type;
        float pressure;
        float x; // screen x of the touch
        float altitude;
    };
    // The touch reports force 0.5 of 6, location x 10, precise location x 20, altitude 0.7.
    const Case cases[] = {
        { false, false, false, kTouchDirect, 1.0f, 20.0f, 0.0f },
        { true, false, false, kTouchDirect, 0.5f, 20.0f, 0.0f },
        { false, false, false, kTouchStylus, 0.5f, 20.0f, 0.0f },
        { false, true, true, kTouchStylus, 0.5f, 40.0f, 0.7f },
        { false, true, true, kTouchDirect, 1.0f, 20.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        // Each case starts with empty slots, so that its touch is found at index 0.
        ClearTouchSlots();
        SetForceTouchAvailable(c.forceTouch);
        SetStylusCapable(c.stylusCapable);
        SetStylusDetails(c.stylusDetails);
        ShellTouch t = Finger(0, kTouchBegan, 10, 10);
        t.type = c.type;
        t.force = 0.5f;
        t.maximumPossibleForce = 6.0f;
        t.preciseLocation = t.precisePreviousLocation = Vector2f(20, 10);
        t.altitudeAngle = 0.7f;
        Event({ t });
        Frame();
        Touch out;
        ASSERT_TRUE(GetTouch(0, out));
        EXPECT_EQ(c.pressure, out.pressure) << c.forceTouch << c.stylusCapable << c.type;
        EXPECT_EQ(c.x, out.position.x) << c.forceTouch << c.stylusCapable << c.type;
        EXPECT_EQ(c.altitude, out.altitudeAngle) << c.forceTouch << c.stylusCapable << c.type;
        Event({ Finger(0, kTouchEnded, 10, 10) });
        // The first frame reports the ended touch and the second releases it, before the next case
        // begins.
        Frame();
        Frame();
    }
    SetForceTouchAvailable(false);
    SetStylusCapable(false);
    SetStylusDetails(false);
}
