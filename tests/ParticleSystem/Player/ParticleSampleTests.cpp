// The sample room's particle systems played in the headless player on the
// virtual clock: each system shows its particles where it stands, they move
// from one screenshot to the next, the sprite mask cuts the two systems
// around it, the burst's script hears the stop, and the log holds no
// particle errors; the module row shows colour over lifetime, noise,
// trails and fireworks made of birth and death sub-emitters.
#include <cmath>
#include <cstdio>
#include <functional>

#include "Platform/Image/PNGFile.h"
#include "tests/Dynamics/Player/SamplePlayerRun.h"

namespace
{
const int kFrames = kSampleFrames;
const int kWidth = 1024, kHeight = 768;

struct Rgb
{
    int r, g, b;
};
typedef std::function<bool(const Rgb&)> ColourTest;

// Where a world point lands in the 1024 x 768 frame of the room's camera
// (at (0, 1, -10) looking along +z, 60 degrees high).
void Project(float x, float y, float z, int& px, int& py)
{
    const float scale = 384.0f / ((z + 10.0f) * std::tan(3.14159265f / 6.0f));
    px = int(512.0f + x * scale);
    py = int(384.0f - (y - 1.0f) * scale);
}

class Frame
{
public:
    bool Load(const std::string& path) { return ReadPNGFile(path.c_str(), m_Pixels, m_Width, m_Height) && m_Width == kWidth; }
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the box around (cx, cy) that pass the test, outside an
    // inner box of half size `hole` when one is given.
    int Count(int cx, int cy, int half, const ColourTest& test, int hole = -1) const
    {
        int n = 0;
        for (int y = std::max(cy - half, 0); y <= std::min(cy + half, m_Height - 1); ++y)
            for (int x = std::max(cx - half, 0); x <= std::min(cx + half, m_Width - 1); ++x)
                if ((hole < 0 || std::abs(x - cx) > hole || std::abs(y - cy) > hole) && test(At(x, y)))
                    ++n;
        return n;
    }
    int Differences(const Frame& other, int cx, int cy, int half) const
    {
        int n = 0;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x)
            {
                const Rgb a = At(x, y), b = other.At(x, y);
                n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60 ? 1 : 0;
            }
        return n;
    }

private:
    std::vector<uint8_t> m_Pixels;
    int m_Width = 0, m_Height = 0;
};

bool FarFromSky(const Rgb& c) { return std::abs(c.r - 49) + std::abs(c.g - 77) + std::abs(c.b - 121) > 90; }

struct RowSystem
{
    const char* name;
    float x;
    ColourTest colour;
};

// One play of the sample, shared with every other process of the build that
// reads it (a run under the sanitizers takes a while): screenshots every 10
// frames into its shots folder.
class ParticleSample : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const VelmoTest::SharedResult play = SharedSamplePlay(true);
        s_Dir = play.folder;
        s_Status = play.status;
    }
    void SetUp() override { ASSERT_EQ(0, s_Status) << Output(); }

    static Frame Shot(int frame)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "/shots/frame-%06d.png", frame);
        Frame f;
        EXPECT_TRUE(f.Load(s_Dir + name)) << name;
        return f;
    }
    static std::vector<std::string> Log()
    {
        std::ifstream in(s_Dir + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string Output()
    {
        std::ifstream in(s_Dir + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().substr(0, 4000);
    }

    static std::string s_Dir;
    static int s_Status;
};
std::string ParticleSample::s_Dir;
int ParticleSample::s_Status = -1;
} // namespace

TEST_F(ParticleSample, EverySystemOfTheRowDrawsAndMoves)
{
    const Frame a = Shot(150), b = Shot(160);
    // The burst fires once at the start and is gone by then.
    const Frame early = Shot(60), later = Shot(70);
    const RowSystem row[] = {
        {"billboards", -7.2f, [](const Rgb& c) { return c.r > 170 && c.g > 150 && c.b < 150; }},
        {"stretched sparks", -5.6f, [](const Rgb& c) { return c.r > 140 && c.g > 90; }},
        {"horizontal quads", -4.0f, [](const Rgb& c) { return c.b > 170 && c.g > 140 && c.r < 170; }},
        {"vertical quads", -2.4f, [](const Rgb& c) { return c.r > 140 && c.b > 140 && c.g < 140; }},
        {"mesh cubes", -0.8f, [](const Rgb& c) { return c.g > 110 && c.r < 110 && c.b < 110; }},
        {"depth sorted", 0.8f, [](const Rgb& c) { return (c.r > 150 && c.g < 110) || (c.b > 170 && c.g < 120 && c.r > 60); }},
        {"age sorted", 2.4f, [](const Rgb& c) { return c.r > 170 && c.g > 100 && c.b < 110; }},
        {"sheet blend", 4.0f, FarFromSky},
        {"fountain", 5.6f, [](const Rgb& c) { return c.b > 170 && c.g > 150; }},
        {"burst", 7.2f, [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }},
    };
    for (const RowSystem& s : row)
    {
        // The systems emit upwards from y 5.2, 12 units from the camera.
        int px = 0, py = 0;
        Project(s.x, 5.8f, 2.0f, px, py);
        const bool burst = std::string(s.name) == "burst";
        const Frame& first = burst ? early : a;
        const Frame& second = burst ? later : b;
        EXPECT_GT(first.Count(px, py, 40, s.colour), 4) << s.name;
        EXPECT_GT(first.Differences(second, px, py, 40), 4) << s.name << " does not move";
    }
}

TEST_F(ParticleSample, TheSpriteMaskCutsTheSystemsAroundIt)
{
    const Frame f = Shot(200);
    int px = 0, py = 0;
    Project(1.5f, 3.9f, 3.9f, px, py);
    auto yellow = [](const Rgb& c) { return c.r > 170 && c.g > 170 && c.b < 150; };
    auto magenta = [](const Rgb& c) { return c.r > 150 && c.b > 150 && c.g < 150; };
    // The mask is one unit wide (about 48 pixels): inside only the yellow
    // system, outside only the magenta one. The ring stops short of the
    // pictures hanging above and to the right on the back wall.
    EXPECT_GT(f.Count(px, py, 20, yellow), 4);
    EXPECT_EQ(0, f.Count(px, py, 50, yellow, 28));
    EXPECT_GT(f.Count(px, py, 50, magenta, 28), 4);
    EXPECT_EQ(0, f.Count(px, py, 20, magenta));
}

TEST_F(ParticleSample, TheBurstStopsOnceAndTheLogIsClean)
{
    const std::vector<std::string> log = Log();
    EXPECT_EQ(1u, StartingWith(log, "Initialize engine version: 3042.7.5k2 (").size());
    EXPECT_EQ(1u, StartingWith(log, "OnParticleSystemStopped at frame ").size()) << Output();
    for (const std::string& line : log)
    {
        EXPECT_EQ(std::string::npos, line.find("Particle System vertex stream")) << line;
        EXPECT_EQ(std::string::npos, line.find("Sub-emitters must be")) << line;
        EXPECT_EQ(std::string::npos, line.find("ParticleSystemStopAction")) << line;
        EXPECT_EQ(std::string::npos, line.find("Mesh particle system")) << line;
    }
    // The burst's last frames are gone from the frame after the stop.
    const Frame late = Shot(kFrames);
    int px = 0, py = 0;
    Project(7.2f, 5.8f, 2.0f, px, py);
    EXPECT_EQ(0, late.Count(px, py, 40, [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }));
}

TEST_F(ParticleSample, TheModuleRowShowsItsModules)
{
    // The module row stands 1.6 above the floor in front of the back wall
    // (z 6.5); its systems rise from there.
    const Frame a = Shot(150), b = Shot(160);
    auto blue = [](const Rgb& c) { return c.b > 170 && c.r < 120; };
    auto yellow = [](const Rgb& c) { return c.r > 170 && c.g > 150 && c.b < 120; };
    // Colour over lifetime: blue at birth low down, yellow near the end of
    // the climb.
    int bx = 0, by = 0, tx = 0, ty = 0;
    Project(3.5f, 1.75f, 6.5f, bx, by);
    Project(3.5f, 2.9f, 6.5f, tx, ty);
    EXPECT_GT(a.Count(bx, by, 8, blue), 4) << "young particles are blue";
    EXPECT_EQ(0, a.Count(bx, by, 8, yellow)) << "none is yellow at birth";
    EXPECT_GT(a.Count(tx, ty, 12, yellow), 4) << "old particles are yellow";
    EXPECT_EQ(0, a.Count(tx, ty, 12, blue)) << "none is still blue near the top";

    // Noise smoke: grey puffs that the noise keeps moving.
    int sx = 0, sy = 0;
    Project(5.0f, 2.0f, 6.5f, sx, sy);
    auto grey = [](const Rgb& c) { return c.r > 150 && std::abs(c.r - c.g) < 20 && std::abs(c.r - c.b) < 20; };
    EXPECT_GT(a.Count(sx, sy, 30, grey), 4);
    EXPECT_GT(a.Differences(b, sx, sy, 30), 4) << "the smoke does not move";

    // Trail sparks: cyan sparks drawing cyan trails as they fly.
    int kx = 0, ky = 0;
    Project(6.5f, 2.3f, 6.5f, kx, ky);
    auto cyan = [](const Rgb& c) { return c.g > 170 && c.b > 170 && c.r < 150; };
    EXPECT_GT(a.Count(kx, ky, 40, cyan), 4);
    EXPECT_GT(a.Differences(b, kx, ky, 40), 4);
}

TEST_F(ParticleSample, FireworksSparkleOnTheWayAndBurstAtTheEnd)
{
    // Green rockets rise from (2, 1.6) in front of the back wall: a birth
    // child leaves white sparkles along the way, a death child bursts in
    // orange where each rocket ends, about 1.3 higher. Over the frames from 100 to
    // 300 both show again and again.
    auto white = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    auto orange = [](const Rgb& c) { return c.r > 220 && c.g > 50 && c.g < 170 && c.b < 100; };
    int lx = 0, ly = 0, hx = 0, hy = 0, bx = 0, by = 0;
    Project(2.0f, 2.2f, 6.5f, lx, ly);
    Project(2.0f, 2.9f, 6.5f, hx, hy);
    Project(-6.0f, 2.9f, 6.5f, bx, by); // bare bricks
    auto green = [](const Rgb& c) { return c.g > 170 && c.r < 150 && c.b < 170; };
    int sparkling = 0, bursting = 0, rising = 0;
    for (int frame = 100; frame <= 300; frame += 10)
    {
        const Frame f = Shot(frame);
        sparkling += f.Count(lx, ly, 20, white) > 0 ? 1 : 0;
        bursting += f.Count(hx, hy, 25, orange) > 3 ? 1 : 0;
        rising += f.Count(lx, ly, 20, green) > 0 ? 1 : 0;
        EXPECT_EQ(0, f.Count(bx, by, 25, orange)) << "the bricks pass for a burst";
    }
    EXPECT_GT(sparkling, 8);
    EXPECT_GT(bursting, 8);
    EXPECT_GT(rising, 4);
}

TEST_F(ParticleSample, SparksAtThe2DCornerBounceOffIts2DFloor)
{
    // Off screen at x 61, the second scene's corner sparks collide in 2D
    // mode: with the corner's box floor (top at -0.5; a spark of radius 0.06
    // touches it at -0.44), whatever their depth, and its script logs the hits.
    const std::vector<std::string> hits = StartingWith(Log(), "OnParticleCollision with Floor 2D: ");
    ASSERT_GE(hits.size(), 3u) << Output();
    for (const std::string& line : hits)
    {
        const size_t at = line.find(" first at (");
        ASSERT_NE(std::string::npos, at) << line;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        ASSERT_EQ(3, std::sscanf(line.c_str() + at, " first at (%f, %f, %f)", &x, &y, &z)) << line;
        EXPECT_NEAR(-0.44f, y, 0.02f) << line;
        EXPECT_NEAR(61.0f, x, 2.5f) << line;
    }
}

TEST_F(ParticleSample, SparksBounceOffTheFloorSlabAndDropsEnteringTheGateTurnGreen)
{
    // The second scene's sparks fall onto the floor slab (its top at -1; a
    // spark of radius 0.06 touches it at -0.94) and its collision script
    // logs each step's hits; the light blue drops above the toy gate are
    // tinted green by its trigger script as they enter and fall on green.
    const std::vector<std::string> log = Log();
    const std::vector<std::string> hits = StartingWith(log, "OnParticleCollision with Floor Slab: ");
    ASSERT_GE(hits.size(), 3u) << Output();
    for (const std::string& line : hits)
    {
        const size_t at = line.find(" first at (");
        ASSERT_NE(std::string::npos, at) << line;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        ASSERT_EQ(3, std::sscanf(line.c_str() + at, " first at (%f, %f, %f)", &x, &y, &z)) << line;
        EXPECT_NEAR(-0.94f, y, 0.02f) << line;
        EXPECT_NEAR(-0.5f, x, 2.0f) << line;
        EXPECT_NEAR(-5.0f, z, 2.0f) << line;
    }
    EXPECT_GE(StartingWith(log, "OnParticleTrigger: 6 entered").size(), 1u);
    EXPECT_TRUE(StartingWith(log, "OnParticleTrigger: 0").empty()) << "the script logs only frames with entries";

    auto orange = [](const Rgb& c) { return c.r > 220 && c.g > 90 && c.g < 190 && c.b < 90; };
    auto green = [](const Rgb& c) { return c.g > 200 && c.r < 90 && c.b < 90; };
    int fx = 0, fy = 0, ax = 0, ay = 0, gx = 0, gy = 0;
    Project(-0.5f, -0.94f, -5.0f, fx, fy);
    Project(-4.9f, 1.9f, -2.4f, ax, ay); // above the gate
    Project(-4.9f, 0.4f, -2.4f, gx, gy); // below it
    int sparksOnTheFloor = 0, greenBelow = 0;
    for (int frame = 60; frame <= kFrames; frame += 10)
    {
        const Frame f = Shot(frame);
        sparksOnTheFloor += f.Count(fx, fy, 60, orange) > 3 ? 1 : 0;
        greenBelow += f.Count(gx, gy, 60, green) > 2 ? 1 : 0;
        EXPECT_EQ(0, f.Count(ax, ay, 10, green)) << "a drop is green before it enters, frame " << frame;
    }
    EXPECT_GT(sparksOnTheFloor, 2);
    EXPECT_GT(greenBelow, 1);
}

TEST_F(ParticleSample, WhiteSparkleLeavesTheFallingToysSurface)
{
    // The second scene's toy (its mesh renderer) sheds white sparkle from
    // its release (0.6 s, after the room's first frames are read) as it falls
    // along its path at x -4.5, z -2; the emission ends two seconds later,
    // long before the toy rests, so its resting red (which the physics toy's
    // test reads) shows alone.
    // Soft white dots over the red toy and the bricks behind it.
    auto white = [](const Rgb& c) { return c.r > 190 && c.g > 165 && c.b > 160; };
    // Boxes down the toy's path above the floor (whose light tiles are
    // whitish), clear of the room's white box further right.
    auto onThePath = [&](const Frame& f) {
        int n = 0;
        for (float y = 4.0f; y > 0.25f; y -= 0.5f)
        {
            int px = 0, py = 0;
            Project(-4.5f, y, -2.0f, px, py);
            n += f.Count(px, py, 20, white);
        }
        return n;
    };
    int sparkling = 0;
    for (int frame = 10; frame <= 200; frame += 10)
        sparkling += onThePath(Shot(frame)) > 4 ? 1 : 0;
    EXPECT_GE(sparkling, 3) << "frames with sparkle on the toy's path";
    EXPECT_LE(onThePath(Shot(kFrames)), 3) << "sparkle after the emission ended";
}

TEST_F(ParticleSample, EmbersLightTheBackWallAndRibbonsRiseBesideThem)
{
    // The embers start two seconds in, low in front of the back wall's
    // left half; their particle lights turn the bricks beside them orange.
    // The mover slides past now and then, so frames are counted.
    int wx = 0, wy = 0, rx = 0, ry = 0;
    Project(-5.6f, -0.3f, 8.0f, wx, wy);
    Project(-2.5f, -0.4f, 7.0f, rx, ry);
    auto meanRed = [](const Frame& f, int cx, int cy) {
        int sum = 0;
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                sum += f.At(x, y).r;
        return sum / 49;
    };
    const int unlit = meanRed(Shot(100), wx, wy);
    int lit = 0;
    for (int frame = 230; frame <= kFrames; frame += 10)
        lit += meanRed(Shot(frame), wx, wy) > unlit + 60 ? 1 : 0;
    EXPECT_GE(lit, 6) << "the bricks without the embers: red " << unlit;

    // The streamers draw no particles of their own, only the two ribbons
    // that join them, lavender and rising from the first frames on.
    auto lavender = [](const Rgb& c) { return c.r > 150 && c.g < 150 && c.b > 200; };
    EXPECT_EQ(0, Shot(10).Count(rx, ry, 20, lavender));
    int ribbons = 0;
    for (int frame = 30; frame <= kFrames; frame += 10)
        ribbons += Shot(frame).Count(rx, ry, 20, lavender) > 10 ? 1 : 0;
    EXPECT_GE(ribbons, 10);
}

TEST_F(ParticleSample, WhiteSparksLeaveTheSkinnedStripsSurface)
{
    // A skinned-mesh shape on the two-bone strip (green, unlit, x -3.6 to
    // -2.5 at z 6): white sparks are born on its triangles, which follow the
    // swinging bone, and leave along its normals towards the camera (a mesh
    // without normals sends them along +z, behind the strip; with the mesh
    // colours on, they take the strip's own green). The strip and the bricks
    // behind it are never white.
    int sx = 0, sy = 0;
    Project(-3.05f, 2.45f, 6.0f, sx, sy);
    auto white = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    int sparkling = 0;
    for (int frame = 60; frame <= kFrames; frame += 10)
        sparkling += Shot(frame).Count(sx, sy, 30, white) > 10 ? 1 : 0;
    EXPECT_GE(sparkling, 20) << "frames with sparks on the strip";
}

TEST_F(ParticleSample, TheNumberedSheetsRunThroughTheirFrames)
{
    // Two systems rise from y 2.2 in front of the back wall's left: a 4x4
    // numbered sheet in grid mode (sixteen hues round the wheel over each
    // particle's life) and a sprite-mode sheet of three sprites of the same
    // texture, cut where the file shows "1" (red), "6" (green) and "11"
    // (blue), a third of a particle's life each. Over the shots the grid one
    // shows green and blue frames both; the sprite one, whose particles pass
    // the spot in the first two thirds of their lives, its red first sprite
    // (not the bricks behind, nor the violet "13" the file's bottom row
    // holds there) and its green second one, fading over the bricks.
    auto green = [](const Rgb& c) { return c.g > 170 && c.r < 140 && c.b < 110; };
    auto blue = [](const Rgb& c) { return c.b > 170 && c.r < 170 && c.g < 120; };
    auto red = [](const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    auto greenish = [](const Rgb& c) { return c.g > c.r + 20 && c.g > c.b + 40; };
    int gx = 0, gy = 0, sx = 0, sy = 0;
    Project(-6.6f, 2.6f, 6.5f, gx, gy);
    Project(-5.0f, 2.6f, 6.5f, sx, sy);
    int greens = 0, blues = 0, spriteReds = 0, spriteGreens = 0;
    for (int frame = 60; frame <= kFrames; frame += 10)
    {
        const Frame f = Shot(frame);
        greens += f.Count(gx, gy, 30, green) > 4 ? 1 : 0;
        blues += f.Count(gx, gy, 30, blue) > 4 ? 1 : 0;
        spriteReds += f.Count(sx, sy, 30, red) > 4 ? 1 : 0;
        spriteGreens += f.Count(sx, sy, 30, greenish) > 4 ? 1 : 0;
    }
    EXPECT_GE(greens, 3) << "green frames of the grid sheet";
    EXPECT_GE(blues, 3) << "blue frames of the grid sheet";
    EXPECT_GE(spriteReds, 20) << "shots with the sprite sheet's first sprite";
    EXPECT_GE(spriteGreens, 20) << "shots with the sprite sheet's second sprite";
    for (const std::string& line : Log())
        EXPECT_EQ(std::string::npos, line.find("Sprite")) << line;
}

TEST_F(ParticleSample, TheMoversWakeKeepsItsVelocityAndGlitterLeavesTheProbesSphere)
{
    // The wake's particles are born at rest on the mover, whose cube never
    // passes x 3.75; keeping the mover's velocity at birth, magenta ones fly
    // on past either end of its path.
    auto magenta = [](const Rgb& c) { return c.r > 170 && c.b > 150 && c.g < 90; };
    int lx = 0, ly = 0, rx = 0, ry = 0;
    Project(-5.5f, 0.0f, 0.0f, lx, ly);
    Project(5.5f, 0.0f, 0.0f, rx, ry);
    int beyond = 0;
    for (int frame = 60; frame <= kFrames; frame += 10)
    {
        const Frame f = Shot(frame);
        beyond += f.Count(lx, ly, 30, magenta) + f.Count(rx, ry, 30, magenta) > 2 ? 1 : 0;
    }
    EXPECT_GE(beyond, 4) << "frames with the wake beyond the mover's path";

    // Yellow glitter leaves the surface of the probe's sphere (its mesh
    // renderer), which swings one unit either side of x 2.6 near the camera.
    int gx = 0, gy = 0;
    Project(2.6f, -0.5f, -4.0f, gx, gy);
    auto yellow = [](const Rgb& c) { return c.r > 190 && c.g > 170 && c.b < 140 && c.r - c.b > 80; };
    int glitter = 0;
    for (int frame = 100; frame <= 200; frame += 10)
        glitter += Shot(frame).Count(gx, gy, 200, yellow) > 4 ? 1 : 0;
    EXPECT_GE(glitter, 8) << "frames with glitter around the probe";
}
