/*
 * Checks the shared behaviour of ScreenManager through a subclass that records the platform calls
 * instead of making them. A test makes a request or changes a setting, then reads the manager's
 * own getters or the recorded calls to see what got through. The recorder reports a fixed 640 by
 * 480 screen, so the expected fallbacks and rectangles come from those numbers. Each test builds
 * its own recorder, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// A base screen manager that records what the platform would be asked.
class RecordingScreen : public ScreenManager
{
public:
    // Reports success but leaves GetWidth and GetHeight at 640 by 480, so a later request still
    // falls back to those values.
    bool SetResolutionImmediate(int w, int h, bool fs, int rr) override
    {
        applied.push_back({w, h, rr});
        appliedFullscreen = fs;
        return true;
    }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override
    {
        // This also overwrites m_ShowCursor, where the preference lives, so the caller has to put
        // the preference back after hiding the cursor.
        shown.push_back(show);
        m_ShowCursor = show;
    }
    int GetLockCursor() const override { return locked ? 1 : 0; }
    void SetLockCursor(bool lock) override { locked = lock; }
    void SetPreference(bool show) { m_ShowCursor = show; }
    bool Preference() const { return m_ShowCursor; }

    std::vector<Resolution> applied;
    // Starts as the opposite of what the test requests, so a false seen later can only come from
    // the call.
    bool appliedFullscreen = true;
    std::vector<bool> shown;
    bool locked = true;
};
}

TEST(ScreenManagerBase, RequestsApplyWithCurrentFallbacksOnce)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.applied.empty());

    // A value of -1 leaves that part open: the height becomes the current 480 and the refresh rate
    // 0.
    screen.RequestResolution(800, -1, false, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ(800, screen.applied[0].width);
    EXPECT_EQ(480, screen.applied[0].height);
    EXPECT_EQ(0, screen.applied[0].refreshRate);
    EXPECT_FALSE(screen.appliedFullscreen);
    // Applying uses the request up, so the pending width is -1 again and a second apply returns
    // false.
    EXPECT_EQ(-1, screen.GetPendingRequest().width);
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    screen.ReapplyResolution(); // requests the current state, nothing applied
    EXPECT_EQ(640, screen.GetPendingRequest().width);
    EXPECT_EQ(1u, screen.applied.size());
}

TEST(ScreenManagerBase, OrientationsCursorAndRects)
{
    RecordingScreen screen;
    EXPECT_EQ(kPortrait, screen.GetScreenOrientation());
    screen.SetAllowedAutorotation(kAutorotatePortrait, true);
    // Kept for comparison, so the checks on the landscape-left bit, 0x4, don't depend on the
    // starting mask.
    const uint32_t before = screen.GetAllowedOrientations();
    screen.SetAllowedAutorotation(kAutorotateLandscapeLeft, true);
    EXPECT_EQ(before | 0x4u, screen.GetAllowedOrientations());
    screen.SetAllowedAutorotation(kAutorotateLandscapeLeft, false);
    EXPECT_EQ(before, screen.GetAllowedOrientations());
    screen.ApplyAllowedAutorotation(false, true, true, false);
    EXPECT_EQ(0x2u | 0x8u, screen.GetAllowedOrientations());

    // Indexed by the setting's number: 2 asks for landscape right and 3 for landscape left.
    const int requested[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    for (int setting = 0; setting < 4; ++setting)
    {
        screen.ApplyDefaultOrientation(setting);
        EXPECT_EQ(requested[setting], screen.GetRequestedOrientation());
    }
    screen.ApplyDefaultOrientation(4); // automatic rotation is requested by the start-up code itself
    EXPECT_EQ(kLandscapeLeft, screen.GetRequestedOrientation());

    // The cursor is hidden while locked, and the preference survives.
    screen.UpdateCursorInsideWindow(Vector2f(10, 10));
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    ASSERT_EQ(1u, screen.shown.size());
    EXPECT_FALSE(screen.shown[0]);
    EXPECT_TRUE(screen.Preference());
    // An x of 640 equals the width and is already outside; the last column inside is 639.
    screen.UpdateCursorInsideWindow(Vector2f(640, 0));
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.locked);

    // Display 0 ignores the 100 by 100 passed in and takes the screen's own size, while display 1
    // uses the size it is given.
    const Rectf main = screen.GetDisplayRect(0, 100, 100), other = screen.GetDisplayRect(1, 100, 50);
    EXPECT_EQ(Rectf(0, 0, 640, 480), main);
    EXPECT_EQ(Rectf(0, 0, 100, 50), other);
    EXPECT_EQ(Rectf(0, 0, 640, 480), screen.GetScreenRect());
}
