// The sample's physics toy played in the headless player on the virtual
// clock: the log shows the box's height after a known number of fixed
// steps, the trigger it falls through, its landings and its rays in the
// same order on every run, and the last frame shows it resting on the
// floor.
#include <cstdio>

#include "Platform/Image/PNGFile.h"
#include "tests/Dynamics/Player/SamplePlayerRun.h"

namespace
{
class PhysicsToy : public SamplePlayerRun
{
protected:
    // The toy's own lines of a run's log, in order.
    std::vector<std::string> ToyLines(const std::string& run) const { return LogLines(run, "PhysicsToy: "); }
};

// The index of the first line that starts with the prefix, or -1.
int Find(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) { return static_cast<int>(StartingWith(lines, prefix).size()); }
} // namespace

TEST_F(PhysicsToy, FallsThroughTheGateBouncesAndRestsTheSameWayOnEveryRun)
{
    ASSERT_EQ(0, Play("first", true)) << Output("first");
    const std::vector<std::string> lines = ToyLines("first");

    // Held up for 0.6 s, then free fall from 4 units for 25 steps of 0.02 s:
    // 4 - g dt^2 n (n + 1) / 2.
    const int release = Find(lines, "PhysicsToy: the toy is let go");
    ASSERT_EQ(0, release) << Output("first");
    const int fall = Find(lines, "PhysicsToy: after 25 fixed steps the toy is at height ");
    ASSERT_GE(fall, 0) << Output("first");
    EXPECT_NEAR(4.0f - 9.81f * 0.0004f * 25 * 26 / 2, NumberAfter(lines[fall], "height "), 2e-3f);

    // Through the gate, then onto the slab at about sqrt(2 g 4.7) = 9.6.
    const int enter = Find(lines, "PhysicsToy: OnTriggerEnter Toy Gate");
    const int exit = Find(lines, "PhysicsToy: OnTriggerExit Toy Gate");
    const int land = Find(lines, "PhysicsToy: OnCollisionEnter with Floor Slab at relative velocity (");
    ASSERT_GE(enter, 0);
    ASSERT_GT(exit, enter);
    ASSERT_GT(land, exit);
    EXPECT_NEAR(9.6f, NumberAfter(lines[land], "velocity (-0.00, "), 0.15f) << lines[land];
    // The script throws it up three times: at least four landings.
    EXPECT_GE(Count(lines, "PhysicsToy: OnCollisionEnter with Floor Slab"), 4);
    EXPECT_EQ(1, Count(lines, "PhysicsToy: OnTriggerEnter"));

    // At rest on the slab's top (y = -1): its centre half its 0.6 size up.
    const int rest = Find(lines, "PhysicsToy: after 180 fixed steps the toy is at height ");
    ASSERT_GT(rest, land);
    EXPECT_NEAR(-0.7f, NumberAfter(lines[rest], "height "), 0.011f);
    const int ray = Find(lines, "PhysicsToy: the ray down hits Floor Slab ");
    ASSERT_GE(ray, 0);
    EXPECT_EQ(0, Count(lines, "PhysicsToy: the ray down hits nothing"));
    // The last ray, cast from the resting toy's centre.
    std::string lastRay;
    for (const std::string& line : lines)
        if (line.rfind("PhysicsToy: the ray down hits Floor Slab ", 0) == 0)
            lastRay = line;
    EXPECT_NEAR(0.3f, NumberAfter(lastRay, "Floor Slab "), 0.011f) << lastRay;

    // The last frame shows the red toy on the floor, left of the room's middle.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    char name[64];
    snprintf(name, sizeof(name), "/shots/frame-%06d.png", kSampleFrames);
    ASSERT_TRUE(ReadPNGFile((RunDir("first") + name).c_str(), pixels, width, height)) << Output("first");
    ASSERT_EQ(1024, width);
    const uint8_t* p = &pixels[(static_cast<size_t>(525) * width + 133) * 4];
    EXPECT_GT(p[0], 180) << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
    EXPECT_LT(p[1], 80);
    EXPECT_LT(p[2], 90);

    // A second run, drawing no frame, logs the very same lines.
    ASSERT_EQ(0, Play("second", false)) << Output("second");
    EXPECT_EQ(lines, ToyLines("second"));
}
