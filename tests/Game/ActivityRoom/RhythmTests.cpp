// The singer's rhythms in process: judging a recording against a reference,
// the player's beats and progress, and the recorder; its face's looks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Managed/Game/ActivityRoom/Rhythm.h"
#include "Managed/Game/ActivityRoom/SingerModules.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
class Rhythm : public ::testing::Test
{
protected:
    void SetUp() override { StartGameRuntime(); }

    static Game::RhythmPattern* Pattern(std::initializer_list<float> times)
    {
        Game::RhythmPattern* p = Game::RhythmPattern::New();
        for (float t : times)
            Game::ListAdd(p->beatTimes, t);
        return p;
    }

    // The progress of each beat and the frame (1-based) it sounded in.
    static std::string PlayFrames(Game::RhythmPattern* pattern, bool firstBeatAtOnce, std::initializer_list<float> frames)
    {
        Game::RhythmPlayer* player = xentra_new<Game::RhythmPlayer>();
        player->Play(pattern, nullptr, firstBeatAtOnce);
        std::string out;
        int frame = 0;
        for (float dt : frames)
        {
            ++frame;
            float progress = -1.0f;
            if (player->Advance(dt, &progress))
                out += std::to_string(frame) + ":" + std::to_string(progress).substr(0, 4) + " ";
        }
        return out + (player->IsPlaying() ? "playing" : "done");
    }
};

TEST_F(Rhythm, RecordingsMatchByTheirSpacingAlignedAtTheEnd)
{
    const struct
    {
        std::initializer_list<float> taps;
        bool matches;
    } cases[] = {
        {{0.0f, 2.0f, 2.5f, 3.0f}, true},  // the last three taps are compared
        {{0.0f, 0.8f, 1.0f}, false},       // first interval off by 0.3 s
        {{0.0f, 0.7f, 1.1f}, true},        // differences 0.2 + 0.1 stay under 0.45
        {{0.0f, 0.5f}, false},             // shorter than the reference
        {{5.0f, 5.5f, 6.0f}, true},        // absolute times do not count
    };
    Game::RhythmPattern* reference = Pattern({0.0f, 0.5f, 1.0f});
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, Pattern(c.taps)->MatchesReference(reference)) << c.taps.begin()[1];
    // The running sum alone: four intervals each 0.2 off add to 0.8 > 0.15 x 5.
    EXPECT_FALSE(Pattern({0.0f, 0.7f, 1.4f, 2.1f, 2.8f})->MatchesReference(Pattern({0.0f, 0.5f, 1.0f, 1.5f, 2.0f})));
    // A one-beat reference is matched by any tap; not by none.
    EXPECT_TRUE(Pattern({3.0f})->MatchesReference(Pattern({0.0f})));
    EXPECT_FALSE(Pattern({})->MatchesReference(Pattern({0.0f})));
    EXPECT_TRUE(Pattern({1.0f, 2.0f})->HasSameLength(Pattern({0.0f, 0.5f})));
}

TEST_F(Rhythm, ThePlayerSoundsOneBeatAFrameWithItsProgress)
{
    // Beats at 0, 0.5, 1.0: the first once time exceeds 0, the second past
    // 0.5; progress 0, 0.5, 1; done with the last.
    EXPECT_EQ("1:0.00 3:0.50 5:1.00 done", PlayFrames(Pattern({0.0f, 0.5f, 1.0f}), false, {0.1f, 0.3f, 0.2f, 0.3f, 0.2f}));
    // Two beats passed within one long frame sound on consecutive frames.
    EXPECT_EQ("1:0.00 2:0.50 3:1.00 done", PlayFrames(Pattern({0.0f, 0.5f, 1.0f}), false, {2.0f, 0.01f, 0.01f}));
    // The first beat at once: its time is the start offset.
    EXPECT_EQ("1:0.00 playing", PlayFrames(Pattern({2.0f, 3.0f}), true, {0.01f}));
    // An empty rhythm does not play; one beat reports progress 0, not 0/0.
    EXPECT_EQ("done", PlayFrames(Pattern({}), false, {0.5f, 0.5f}));
    EXPECT_EQ("1:0.00 done", PlayFrames(Pattern({0.0f}), false, {0.1f}));
}

TEST_F(Rhythm, TheRecorderKeepsTapsOnlyWhileRecording)
{
    Game::RhythmRecorder* recorder = xentra_new<Game::RhythmRecorder>();
    Game::RhythmPattern* taps = Pattern({9.0f});
    recorder->AddTap();
    recorder->TickBy(1.0f);
    EXPECT_EQ(0.0f, recorder->elapsed);
    recorder->Begin(taps);
    EXPECT_FALSE(recorder->HasTaps()) << "Begin wipes the previous recording";
    recorder->TickBy(0.25f);
    recorder->AddTap();
    recorder->TickBy(0.5f);
    recorder->AddTap();
    recorder->Stop();
    recorder->TickBy(1.0f);
    recorder->AddTap();
    ASSERT_EQ(2, taps->Count());
    EXPECT_FLOAT_EQ(0.25f, taps->beatTimes.At(0));
    EXPECT_FLOAT_EQ(0.75f, taps->beatTimes.At(1));
}
} // namespace

namespace
{
Game::SingerLook* Look(int32_t id, float scale, float blendSpeed, float red)
{
    Game::SingerLook* look = Game::SingerLook::New();
    look->id = id;
    look->scale = scale;
    look->blendSpeed = blendSpeed;
    look->colourA = VelmoEngine::Color{red, 0.0f, 0.0f, 1.0f};
    look->vectorA = VelmoEngine::Vector4{red, 0.0f, 0.0f, 0.0f};
    return look;
}
} // namespace

// A blend toward a look moves scale, colours and vectors but keeps the id
// and the blend speed; no blend at 0. Easing takes the target's id at once,
// the colours twice as fast as the scale.
TEST_F(Rhythm, SingerLooksBlendAndEaseTowardTheirTarget)
{
    struct Case
    {
        const char* name;
        float t;
        bool ease;
        float dt;
        int32_t id;
        float scale, blendSpeed, red;
    };
    const Case cases[] = {
        {"no blend", 0.0f, false, 0.0f, 1, 1.0f, 1.0f, 0.0f},
        {"half blend", 0.5f, false, 0.0f, 1, 1.5f, 1.0f, 0.5f},
        {"full blend", 1.0f, false, 0.0f, 1, 2.0f, 1.0f, 1.0f},
        {"past full", 3.0f, false, 0.0f, 1, 2.0f, 1.0f, 1.0f},
        {"ease a frame", 0.0f, true, 0.025f, 6, 1.5f, 1.0f, 1.0f},
        {"ease no time", 0.0f, true, 0.0f, 6, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Game::SingerLook* look = Look(1, 1.0f, 1.0f, 0.0f);
        Game::SingerLook* target = Look(6, 2.0f, 2.0f, 1.0f);
        if (c.ease)
            look->SmoothTowardBy(target, c.dt);
        else
            look->LerpToward(target, c.t);
        EXPECT_EQ(c.id, look->id) << c.name;
        EXPECT_FLOAT_EQ(c.scale, look->scale) << c.name;
        EXPECT_FLOAT_EQ(c.blendSpeed, look->blendSpeed) << c.name;
        EXPECT_FLOAT_EQ(c.red, look->colourA.r) << c.name;
        EXPECT_FLOAT_EQ(c.red, look->vectorA.x) << c.name;
    }
}
