// The kept-alive loop's volume factor and the note scale, as worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Sound/NoteScale.h"

namespace
{
TEST(PooledSoundSource, LoopFadeTreatsZeroTimesAsInstant)
{
    const struct
    {
        float sinceStart, sinceRefresh, fadeIn, keepAlive, expected;
    } cases[] = {
        {1.0f, 0.1f, 0.2f, 0.2f, 0.5f},  // halves 0.1 s after the last refresh
        {0.1f, 0.0f, 0.2f, 0.2f, 0.5f},  // half way through the fade-in
        {0.0f, 0.0f, 0.0f, 0.2f, 1.0f},  // no fade-in: full at once
        {1.0f, 0.0f, 0.2f, 0.0f, 1.0f},  // no keep-alive, refreshed this frame
        {1.0f, 0.02f, 0.2f, 0.0f, 0.0f}, // no keep-alive, a refresh missed
    };
    for (const auto& c : cases)
    {
        const float v = Game::PooledSoundSource::LoopFade(c.sinceStart, c.sinceRefresh, c.fadeIn, c.keepAlive);
        EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(c.expected, v, 1e-6f) << c.sinceStart << " " << c.sinceRefresh << " " << c.fadeIn << " " << c.keepAlive;
    }
}

TEST(NoteScale, NamesInScaleOrderAndTheLiteralSemitoneBase)
{
    int32_t index = -1;
    EXPECT_TRUE(Game::NoteScale::TryGetNoteIndex("Do", &index));
    EXPECT_EQ(0, index);
    EXPECT_TRUE(Game::NoteScale::TryGetNoteIndex("La", &index));
    EXPECT_EQ(5, index);
    EXPECT_FALSE(Game::NoteScale::TryGetNoteIndex("Ti", &index));
    EXPECT_EQ(0, index);
    // Fractional semitones (the whole ones are the helpers' tests).
    EXPECT_NEAR(1.029301f, Game::NotePitchFromSemitones(0.5f), 1e-5f);
}
} // namespace
