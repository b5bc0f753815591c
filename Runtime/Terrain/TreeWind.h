#pragma once
// The tree wind simulation: one state per tree wind turns a target wind
// direction and strength into the animated wind constants that tree shaders
// read (15 four-float vectors). Direction and strength move towards their
// targets over response times, gusts come and go at random, and ten
// oscillators advance at rates sampled from curves of the current strength.
// All states draw from one process-wide random source with a fixed seed, so
// a run repeats exactly. Main thread only.

#include <cstdint>

// A curve sampled at wind strengths 0, 1/9, ..., 1.
struct TreeWindCurve
{
    float samples[10];
};

enum TreeWindOutput
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kTreeWindOutputCount
};

// The shader property name of each output vector, in output order.
extern const char* const kTreeWindOutputNames[kTreeWindOutputCount];

struct TreeWindParameters
{
    float strengthResponse = 0.0f;
    float directionResponse = 0.0f;
    float anchorOffset = 0.0f;
    float anchorDistance = 0.0f;
    TreeWindCurve frequency[10] = {};
    float globalDivisor = 0.0f;
    float globalW = 0.0f;
    TreeWindCurve globalCurve = {};
    TreeWindCurve adherence0 = {};
    TreeWindCurve branch1 = {};
    TreeWindCurve adherence1 = {};
    TreeWindCurve whip1 = {};
    float turbulenceX = 0.0f, twitchX = 0.0f, twitchY = 0.0f;
    TreeWindCurve branch2 = {};
    TreeWindCurve adherence2 = {};
    TreeWindCurve whip2 = {};
    float turbulenceY = 0.0f, twitchZ = 0.0f, twitchW = 0.0f;
    TreeWindCurve leaf1Ripple = {};
    TreeWindCurve leaf1Tumble[3] = {};
    TreeWindCurve leaf1Twitch = {};
    float leaf1TwitchScale = 0.0f;
    float leaf1RippleZ = 0.0f;
    TreeWindCurve leaf2Ripple = {};
    TreeWindCurve leaf2Tumble[3] = {};
    TreeWindCurve leaf2Twitch = {};
    float leaf2TwitchScale = 0.0f;
    float leaf2RippleZ = 0.0f;
    TreeWindCurve frondRipple = {};
    float frondZ = 0.0f, frondW = 0.0f;
    float strengthScale = 0.0f;
    float gustFrequency = 0.0f;
    float gustStrengthMax = 0.0f, gustStrengthMin = 0.0f;
    float gustHoldMax = 0.0f, gustHoldMin = 0.0f;
    float gustRiseFactor = 0.0f, gustFallFactor = 0.0f;
    float anchorBase[3] = {};
    float adherenceScale = 0.0f;
    bool scaleAdherence1 = false, scaleAdherence2 = false;
};

struct TreeWindState
{
    TreeWindParameters params;

    // Running state.
    float currentStrength = 0.0f;
    float currentDirection[3] = {};
    double lastTime = -1.0;
    bool gustingEnabled = false;
    float gust = 0.0f;
    double gustTarget = 0.0;
    double gustStart = 0.0, riseEnd = 0.0, holdEnd = 0.0, gustEnd = 0.0;
    double gustStartValue = 0.0;
    float targetStrength = 0.0f;
    double strengthChangeStart = 0.0, strengthChangeEnd = 0.0;
    float strengthAtChange = 0.0f;
    float targetDirection[3] = {};
    float midDirection[3] = {};
    float directionAtChange[3] = {};
    double directionChangeStart = 0.0, directionChangeEnd = 0.0;
    float windOffset[2] = {};
    float oscillatorStep[10] = {};
    float oscillatorPhase[10] = {};

    float output[kTreeWindOutputCount][4] = {};

    // New targets; each change starts its own transition at lastTime.
    void SetDirectionAndStrength(float x, float y, float z, float strength);
    // One step to the given time; disabled, the output is the rest output.
    void Advance(bool enabled, double time);
    void SetTime(double time) { lastTime = time; }
    void UpdateGust(double time, double dt);
    void ComputeBranchAnchor(float out[3]) const;
};

// A curve's value at wind strength c (0 to 1).
float SampleTreeWindCurve(const TreeWindCurve& curve, float c);

// The shared random source: the next fraction in 0..1 inclusive, and the
// reset to its fixed seed (tests repeat a run from the start).
float NextTreeWindRandom();
void ResetTreeWindRandom();
