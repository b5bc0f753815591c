// The data tool's generated tones heard through the mix: a one-shot's fade
// keeps its edges from clicking, and a loop's tone, unfaded, runs on from
// its last sample into its first.
#include "tests/Audio/AudioTestSupport.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/Public/AudioSource.h"
#include "Tools/velmo-data/ToneWav.h"

namespace generated_tone_tests
{

using namespace audio_test;

class GeneratedToneTest : public AudioTest
{
public:
    AudioSource* ToneSource(double hz, double seconds, double fade)
    {
        const std::vector<uint8_t> bytes = MakeSineWav(hz, seconds, 0.5, kRate, 1, fade);
        const std::string path = WriteResource("tone.resource", bytes);
        const size_t frames = (bytes.size() - 44) / 2;
        AudioSource* source = MakeSource("Tone", MakeClip(path, 0, bytes.size(), 1, kRate, float(frames) / kRate));
        source->SetSpatialBlend(0.0f);
        return source;
    }
    float PeakOf(size_t from, size_t to) const
    {
        float peak = 0.0f;
        for (size_t i = from; i < to && i < Frames(); ++i)
            peak = std::max(peak, std::fabs(Left(i)));
        return peak;
    }
};

// Tones that end part-way through a cycle, as the game's one-shots do: the
// first and last millisecond stay under a fifth of the tone's level, and the
// first and last samples at silence.
TEST_F(GeneratedToneTest, AOneShotToneRisesFromAndFallsToSilence)
{
    struct Case
    {
        double hz, seconds;
    };
    StartAudio();
    for (const Case c : {Case{392, 0.15}, Case{55, 0.3}, Case{1175, 0.06}})
    {
        AudioSource* source = ToneSource(c.hz, c.seconds, 0.005);
        const size_t start = Frames(), frames = size_t(std::lround(c.seconds * kRate)), ms = kRate / 1000;
        source->Play();
        Frame();
        Render(unsigned(frames / kBlock + 2));
        const float level = PeakOf(start, start + frames);
        ASSERT_GT(level, 0.3f) << c.hz;
        EXPECT_LT(PeakOf(start, start + ms), 0.2f * level) << c.hz << " Hz: its onset";
        EXPECT_LT(PeakOf(start + frames - ms, start + frames), 0.2f * level) << c.hz << " Hz: its end";
        EXPECT_LT(std::fabs(Left(start)), 0.02f * level) << c.hz;
        EXPECT_LT(std::fabs(Left(start + frames - 1)), 0.02f * level) << c.hz;
        EXPECT_EQ(0.0f, PeakOf(start + frames, Frames())) << c.hz;
        Frame();
    }
}

// A loop's tone takes no fade: across the wrap from its last sample to its
// first, the mix steps no further than between any two samples inside it.
TEST_F(GeneratedToneTest, ALoopsToneRunsOnFromItsEndIntoItsStart)
{
    StartAudio();
    AudioSource* source = ToneSource(466, 1.0, 0.0);
    source->SetLoop(true);
    source->Play();
    Frame();
    const size_t frames = kRate;
    Render(unsigned(frames / kBlock + 4));
    float inside = 0.0f;
    for (size_t i = 1; i < frames; ++i)
        inside = std::max(inside, std::fabs(Left(i) - Left(i - 1)));
    ASSERT_GT(inside, 0.0f);
    EXPECT_LE(std::fabs(Left(frames) - Left(frames - 1)), inside * 1.001f);
    EXPECT_GT(PeakOf(frames, frames + 480), 0.3f);
}

} // namespace generated_tone_tests
