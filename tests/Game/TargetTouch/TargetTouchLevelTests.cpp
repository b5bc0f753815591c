// The target-touch level played from a bundle whose boot scene loads it,
// by its input script on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

GameRun PlayTargetTouch(GameHome& home, const std::string& screenSize = "")
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("TargetTouch", "level11", "TargetTouchLevelProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/target-touch.txt";
    options.frames = 900;
    options.screenshotEvery = 30;
    if (!screenSize.empty())
        options.extra = {"--screen-size", screenSize};
    return home.Play(options);
}

TEST(TargetTouchLevel, TheHeadLooksTheBeatRunsAndAHoldLiftedOnTheTargetWins)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> states = run.Lines("PROBE level state");
    ASSERT_GE(states.size(), 5u) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "level state 0").find("activity 0")) << run.log;
    // A drag of half the screen's width turns the head 5 degrees; the challenge leaves its touch alone.
    EXPECT_EQ("-5.0 following 1", Probed(run, "level head yaw")) << run.log;
    // Two beats a cycle, put back in step by the music every second.
    EXPECT_NEAR(1.0, std::atof(Probed(run, "level beat wraps every").c_str()), 0.03) << run.log;
    // The tap during the introduction holds nothing; the slid-off press
    // cancels; the lifted one completes.
    const std::vector<std::string> holds = run.Lines("PROBE level hold");
    ASSERT_EQ(4u, holds.size()) << run.log;
    EXPECT_NE(std::string::npos, holds[1].find("ends at 3.8")) << holds[1];
    EXPECT_NE(std::string::npos, holds[1].find("result 2")) << holds[1];
    EXPECT_NE(std::string::npos, holds[3].find("result 1")) << holds[3];
    // Entered once at a second of play, left on the win; touches off after
    // it; the transition to the landing starts half a second later.
    EXPECT_NE(std::string::npos, Probed(run, "level state 2").find("activity 1 dispatch 0 pending 0")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "level state 4").find("pending 1")) << run.log;
    // The beat follows the music while the level plays; leaving, the level
    // takes its beat reset off the music sequence, which the music manager
    // keeps advancing in the rooms after it.
    EXPECT_NE(std::string::npos, Probed(run, "level state 1").find("beat subscribed 1")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "level state 4").find("beat subscribed 0")) << run.log;
    // Started by the boot scene's loader, the level still finds its own
    // record, and its music tracks play at the record's volume, not at 0.
    EXPECT_EQ("current TargetTouch volume 0.40 tracks 2 0.40/0.40 0.40/0.40", Probed(run, "level music")) << run.log;
}

// The chimes under the target come out with it; a finger slid along them
// sounds each it crosses, and the beat machine's lamps follow.
TEST(TargetTouchLevel, TheChimesComeOutWithTheTargetAndSoundUnderASlidingFinger)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    // Shown as the challenge starts: the six keys, the body, and the
    // machine's lamps switched on, each drawn with its own copy.
    const std::string shown = Probed(run, "level instrument shown at");
    EXPECT_NE(std::string::npos, shown.find("in state 1 keys 6 active 6 body 1 machine on 1 copies 1")) << run.log;
    // The machine reads the level's gate and its playing flag every frame
    // without a managed allocation.
    EXPECT_EQ("open 1000 heap growth none", Probed(run, "level machine flag reads")) << run.log;
    // The finger crosses the first four chimes a tenth of a second apart:
    // each sounds as the finger reaches it, with a burst and a hop of the
    // listener, and the head never takes the finger. The sides pan from
    // -0.6 each, in thirds.
    const struct
    {
        int chime;
        const char* line;
    } chimes[] = {{0, "at 3.14 pan -0.60 playing 1 reactions 1"},
                  {1, "at 3.24 pan -0.20 playing 1 reactions 2"},
                  {2, "at 3.34 pan 0.20 playing 1 reactions 3"},
                  {3, "at 3.44 pan -0.60 playing 1 reactions 4"}};
    for (const auto& c : chimes)
        EXPECT_EQ(c.line, Probed(run, "level chime " + std::to_string(c.chime) + " sounds")) << run.log;
    EXPECT_EQ(0, run.Count("PROBE level chime 4")) << run.log;
    EXPECT_EQ(0, run.Count("PROBE level chime 5")) << run.log;
    // On the lift: the first lamp keeps its full level, the second shows the
    // fourth chime's press as the lever, the third and fourth their chimes'
    // volumes (the third fading since the finger left it) and their
    // whiteness; the two sliding chimes sounded together in both pairs, so
    // the machine found its collectible.
    const std::string lifted = Probed(run, "level machine touches 0");
    EXPECT_NE(std::string::npos, lifted.find("head following 0 on 1")) << lifted;
    EXPECT_NE(std::string::npos, lifted.find("lamps [1.00 0.00 0.00] [0.11 0.00 0.00] [0.00 0.33 0.20] [0.00 0.93 0.56]")) << lifted;
    EXPECT_EQ(1, run.Count("PROBE analytics Collectible Found collectible=Starfish")) << run.log;
    // The level's beat paces the progress: the first event keeps it, the
    // second starts it again.
    EXPECT_NE(std::string::npos, Probed(run, "level machine beat 2").find("progress 0.01")) << run.log;
    // The music sequence fires every two beats of the 4 s music loop, a
    // second apart, not once a loop with all its events together.
    float beatAt[4] = {};
    for (int k = 2; k <= 4; ++k)
        ASSERT_EQ(1, std::sscanf(Probed(run, "level machine beat " + std::to_string(k)).c_str(), "at %f", &beatAt[k - 1])) << run.log;
    EXPECT_NEAR(1.0f, beatAt[2] - beatAt[1], 0.05f) << run.log;
    EXPECT_NEAR(1.0f, beatAt[3] - beatAt[2], 0.05f) << run.log;
    // On screen: no lamp before the chimes come out, a dim one after, lit
    // under the finger (the fourth lamp, right of centre below the chimes).
    const int lamp[2] = {618, 625};
    const std::vector<int> before = ReadRunPixel(run, 180, lamp[0], lamp[1]);
    const std::vector<int> dim = ReadRunPixel(run, 300, lamp[0], lamp[1]);
    const std::vector<int> lit = ReadRunPixel(run, 330, lamp[0], lamp[1]);
    ASSERT_EQ(3u, before.size());
    ASSERT_EQ(3u, dim.size());
    ASSERT_EQ(3u, lit.size());
    const auto sum = [](const std::vector<int>& p) { return p[0] + p[1] + p[2]; };
    // The floor shows before; the lamp, a quarter of its blue, after.
    EXPECT_GT(sum(before), sum(dim) + 100) << before[0] << " " << before[1] << " " << before[2];
    EXPECT_GT(dim[2], dim[0] + 20) << dim[0] << " " << dim[1] << " " << dim[2];
    EXPECT_GT(sum(lit), sum(dim) + 300) << lit[0] << " " << lit[1] << " " << lit[2];
    EXPECT_GT(lit[2], lit[0] + 50) << lit[0] << " " << lit[1] << " " << lit[2];
}

// The rooms stay drawn while the parents tile shows over them (from a second
// of play, 4.3 s in) and after it: the tile's compositing used to leave its
// own texture where the scene's materials sample theirs, so from the tile's
// first frame the level, and the landing after it, drew black.
TEST(TargetTouchLevel, TheLevelAndTheLandingStayDrawnUnderTheParentsTile)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    struct Sample
    {
        int frame, x, y;
        const char* what;
        bool lit; // the wall or the lock (not black, nor the fade colour), else the red target
    };
    const Sample samples[] = {
        {240, 400, 200, "the wall before the tile", true},
        {300, 400, 200, "the wall under the tile", true},
        {300, 512, 384, "the target under the tile", false},
        {300, 60, 25, "the tile's lock", true},
        {420, 400, 200, "the wall once the tile has gone", true},
        {600, 400, 200, "the landing's wall", true},
    };
    for (const Sample& s : samples)
    {
        const std::vector<int> p = ReadRunPixel(run, s.frame, s.x, s.y);
        ASSERT_EQ(3u, p.size()) << s.what;
        if (s.lit)
            EXPECT_GT(p[0] + p[1] + p[2], 100) << s.what << " at frame " << s.frame << ": " << p[0] << " " << p[1] << " " << p[2];
        else
            EXPECT_GT(p[0], p[1] + 25) << s.what << " at frame " << s.frame << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // The landing takes the child in at the walk's end, where past the back
    // wall's end the view meets the room's side wall rather than the
    // background beyond the room (which shows over the walls).
    EXPECT_NE(ReadRunPixel(run, 600, 512, 20), ReadRunPixel(run, 600, 980, 300));
}

// Three blobs dropped onto the ledge above the target are drawn through
// their mask: the mask camera renders the blob quad into a texture of 128 x
// 128 on this 4:3 screen, and the display quad shows it over the wall in the
// blob colour, the lobes joined, with the ring round the focused middle
// blob; the cores' bob moves the outline from shot to shot.
TEST(TargetTouchLevel, TheBlobsOnTheLedgeShowThroughTheirMask)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("BlobMaskRenderer: mask 128 x 128")) << run.log;
    EXPECT_EQ(0, run.Count("the layer \"Blob Mask\" is missing")) << run.log;
    const auto violet = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[1] + 60 && p[2] > p[1] + 60; };
    int lowestTop = 1000, highestTop = -1;
    for (int frame = 240; frame <= 390; frame += 30)
    {
        for (const int x : {380, 512, 650})
            EXPECT_TRUE(violet(ReadRunPixel(run, frame, x, 148))) << "lobe at x " << x << " in frame " << frame;
        EXPECT_FALSE(violet(ReadRunPixel(run, frame, 512, 60))) << "the wall above the blobs in frame " << frame;
        const std::vector<int> ring = ReadRunPixel(run, frame, 478, 150);
        ASSERT_EQ(3u, ring.size());
        EXPECT_GT(ring[1], 200) << "the focus ring in frame " << frame;
        int top = -1;
        for (int y = 60; y < 190 && top < 0; ++y)
            if (violet(ReadRunPixel(run, frame, 380, y)))
                top = y;
        ASSERT_GE(top, 0) << frame;
        lowestTop = std::min(lowestTop, top);
        highestTop = std::max(highestTop, top);
        // The blobs sit behind the ledge's front edge, which shows apart from
        // the wall across its width: where the middle blob's colour ends
        // below, the ledge begins.
        const std::vector<int> wall = ReadRunPixel(run, frame, 512, 60);
        ASSERT_EQ(3u, wall.size());
        const auto apart = [&wall](const std::vector<int>& p) {
            return p.size() == 3 && std::abs(p[0] - wall[0]) + std::abs(p[1] - wall[1]) + std::abs(p[2] - wall[2]) > 30;
        };
        for (const int x : {340, 512, 680})
            EXPECT_TRUE(apart(ReadRunPixel(run, frame, x, 200))) << "the ledge's front at x " << x << " in frame " << frame;
        int bottom = -1;
        for (int y = 120; y < 230; ++y)
            if (violet(ReadRunPixel(run, frame, 512, y)))
                bottom = y;
        ASSERT_GE(bottom, 0) << frame;
        EXPECT_TRUE(apart(ReadRunPixel(run, frame, 512, bottom + 3))) << "under the middle blob at y " << bottom + 3 << " in frame " << frame;
    }
    EXPECT_GE(highestTop - lowestTop, 4) << lowestTop << " to " << highestTop;
}
// The mask lines up with the blobs it stands for at every screen shape: on
// 4:3 and on a 19.5:9 screen (a mask of 256 x 128, aspect 2, narrower than
// the screen) each blob the renderer is fed shows violet at its centre,
// where the main camera puts it, joined to the next one halfway between
// them, and the wall shows beyond the outer blobs and above them.
TEST(TargetTouchLevel, TheBlobMaskLinesUpWithTheBlobsOnEveryScreenShape)
{
    const struct
    {
        const char* size;
        const char* mask;
    } screens[] = {{"", "BlobMaskRenderer: mask 128 x 128"}, {"1560x720", "BlobMaskRenderer: mask 256 x 128"}};
    const auto violet = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[1] + 60 && p[2] > p[1] + 60; };
    for (const auto& screen : screens)
    {
        GameHome home;
        const GameRun run = PlayTargetTouch(home, screen.size);
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(1, run.Count(screen.mask)) << screen.size << run.log;
        const std::vector<std::string> lines = run.Lines("PROBE level blobs in frame");
        ASSERT_EQ(5u, lines.size()) << screen.size << run.log;
        for (const std::string& line : lines)
        {
            int frame = 0, width = 0, height = 0, used = 0;
            ASSERT_EQ(3, std::sscanf(line.c_str(), "PROBE level blobs in frame %d screen %d x %d at %n", &frame, &width, &height, &used))
                << line;
            if (*screen.size)
                EXPECT_EQ(screen.size, std::to_string(width) + "x" + std::to_string(height));
            std::vector<float> x, y, r;
            const char* at = line.c_str() + used;
            for (float bx, by, br; std::sscanf(at, "%f %f %f%n", &bx, &by, &br, &used) == 3; at += used)
            {
                x.push_back(bx);
                y.push_back(by);
                r.push_back(br);
            }
            ASSERT_EQ(3u, x.size()) << line;
            const auto shows = [&](float px, float py) { return violet(ReadRunPixel(run, frame, static_cast<int>(px), static_cast<int>(py))); };
            for (size_t i = 0; i < x.size(); ++i)
            {
                EXPECT_TRUE(shows(x[i], y[i])) << screen.size << " blob " << i << " centre, " << line;
                if (i + 1 < x.size())
                    EXPECT_TRUE(shows(0.5f * (x[i] + x[i + 1]), 0.5f * (y[i] + y[i + 1]))) << screen.size << " blobs " << i << " and " << i + 1
                                                                                          << " joined, " << line;
                EXPECT_FALSE(shows(x[i], y[i] - 2.0f * r[i])) << screen.size << " above blob " << i << ", " << line;
            }
            const size_t left = std::min_element(x.begin(), x.end()) - x.begin(), right = std::max_element(x.begin(), x.end()) - x.begin();
            EXPECT_FALSE(shows(x[left] - 2.0f * r[left], y[left])) << screen.size << " left of the blobs, " << line;
            EXPECT_FALSE(shows(x[right] + 2.0f * r[right], y[right])) << screen.size << " right of the blobs, " << line;
        }
        // The display quad is narrowed to where the blobs can show (the
        // checks above hold the picture): a small part of the view.
        const std::vector<std::string> covers = run.Lines("PROBE level blob display in frame");
        ASSERT_EQ(5u, covers.size()) << screen.size << run.log;
        for (const std::string& line : covers)
        {
            float part = 1.0f;
            ASSERT_EQ(1, std::sscanf(line.c_str(), "PROBE level blob display in frame %*d covers %f", &part)) << line;
            EXPECT_GT(part, 0.0f) << line;
            EXPECT_LT(part, 0.25f) << screen.size << " " << line;
        }
    }
}
} // namespace
