/*
 * Simulates the wind of one tree as a state that is stepped through time. SetDirectionAndStrength
 * opens transitions from the current values to new targets, stamped with lastTime, and Advance
 * then moves along them, adds the gust, turns the oscillators and writes the output vectors.
 * Because transitions start at lastTime, the state's time must be kept current even while it is
 * not being advanced. Gusts draw from one random source shared by all states, so the order in
 * which states are stepped affects the numbers each one gets.
 */
#include "Runtime/Terrain/TreeWind.h"

#include <cmath>
#include <initializer_list>

// Indexed by TreeWindOutput, so the order here must follow that enum exactly.
const char* const kTreeWindOutputNames[kTreeWindOutputCount] = {
    "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
    "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
    "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"};

namespace
{
// xorshift128 with a fixed start: every process draws the same gusts.
struct WindRandom
{
    // The four words must not all be zero, or the generator would yield nothing but zeros.
    uint32_t x = 0, y = 1, z = 1812433254u, w = 0x714ACB3Fu;

    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // Keeps the low 23 bits and divides by their largest value, so both 0 and 1 can occur. On
        // the first draw t is 0, w becomes 0x714AC516, its low bits are 4900118 and the result is
        // about 0.584.
        return float(w & 0x7FFFFFu) * (1.0f / 8388607.0f);
    }
};
WindRandom s_Random;

// r * a + (1 - r) * b for a fresh fraction r.
double RandomBetween(double a, double b)
{
    const double r = NextTreeWindRandom();
    return r * a + (1.0 - r) * b;
}

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

float Length3(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Normalises in place; a zero vector stays zero.
void Normalize3(float v[3])
{
    const float length = Length3(v);
    for (int i = 0; i < 3; ++i)
        v[i] = length > 0.0f ? v[i] / length : 0.0f;
}

void Set4(float out[4], float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// The share of a transition that has passed; `empty` for a window of no length.
double TransitionFraction(double time, double start, double end, double empty)
{
    return end == start ? empty : Clamp01((time - start) / (end - start));
}

// Runs from half the response time for no change to the full time for a change of 1: a response of
// 2 and a change of 0.5 give 1 + 0.5 = 1.5.
double ResponseSpan(float response, double change)
{
    return response * change + response * 0.5 * (1.0 - change);
}

// Components not set here keep their values, among them the anchor length in [3], which stays as
// the last enabled step left it.
void WriteRestOutput(float (*o)[4])
{
    Set4(o[kWindVector], 1, 0, 0, 0);
    Set4(o[kWindGlobal], 0, 0, 1, 1);
    Set4(o[kWindBranch], 0, 0, 0, 0);
    Set4(o[kWindBranchTwitch], 0, 0, 0, 0);
    o[kWindBranchWhip][0] = o[kWindBranchWhip][1] = 0;
    for (int i = 0; i < 3; ++i)
    {
        o[kWindBranchAnchor][i] = 0;
        o[kWindBranchAdherences][i] = 0;
    }
    o[kWindTurbulences][0] = o[kWindTurbulences][1] = 0;
    Set4(o[kWindLeaf1Tumble], 0, 0, 0, 0);
    Set4(o[kWindLeaf2Tumble], 0, 0, 0, 0);
    for (int v : {kWindLeaf1Ripple, kWindLeaf2Ripple, kWindLeaf1Twitch, kWindLeaf2Twitch})
        o[v][0] = o[v][1] = 0;
    o[kWindLeaf1Ripple][2] = o[kWindLeaf2Ripple][2] = 1;
    o[kWindLeaf1Twitch][2] = o[kWindLeaf2Twitch][2] = 0;
    Set4(o[kWindFrondRipple], 0, 0, 0, 1);
}

// A zero, tiny or negative frequency gives 0 and avoids the division; a scale of 0.5 at frequency
// 2 gives 2.5.
float TwitchScale(float scale, float frequency)
{
    return frequency < 1.1920929e-07f ? 0.0f : 10.0f * scale / frequency;
}
} // namespace

float NextTreeWindRandom()
{
    return s_Random.Next();
}

void ResetTreeWindRandom()
{
    s_Random = WindRandom();
}

float SampleTreeWindCurve(const TreeWindCurve& curve, float c)
{
    const float scaled = 9.0f * c;
    // For c = 0.5, scaled is 4.5, so the result lies halfway between samples 4 and 5. At c = 1, k
    // is 9 and the clamp below is what prevents a read of samples[10].
    const int k = int(scaled);
    int lower = k, upper = k + 1;
    float fraction = scaled - float(k);
    if (k > 8)
        lower = upper = 9, fraction = 0.0f;
    else if (k < 0)
        lower = upper = 0, fraction = 0.0f;
    return (1.0f - fraction) * curve.samples[lower] + fraction * curve.samples[upper];
}

void TreeWindState::SetDirectionAndStrength(float x, float y, float z, float s)
{
    // An unchanged target must not restart the transition, or repeated calls with the same wind
    // would never let it finish.
    if (x != targetDirection[0] || y != targetDirection[1] || z != targetDirection[2])
    {
        const float d[3] = {x, y, z};
        const float dot = currentDirection[0] * x + currentDirection[1] * y + currentDirection[2] * z;
        // Maps the angle to 0..1: the same direction gives 0, a right angle 0.5, the opposite 1.
        // The window then lasts 0.5, 0.75 or 1 times the response.
        const double e = 1.0 - (dot + 1.0) * 0.5;
        directionChangeStart = lastTime;
        directionChangeEnd = lastTime + params.directionResponse * e + params.directionResponse * 0.5 * (1.0 - e);
        for (int i = 0; i < 3; ++i)
        {
            targetDirection[i] = d[i];
            directionAtChange[i] = currentDirection[i];
            midDirection[i] = (currentDirection[i] + d[i]) * 0.5f;
        }
        // Exactly opposite directions cancel to zero here; the direction then holds until halfway
        // and turns over, since Advance normalises its blend.
        Normalize3(midDirection);
    }
    if (s != targetStrength)
    {
        strengthChangeStart = lastTime;
        strengthChangeEnd = lastTime + ResponseSpan(params.strengthResponse, std::fabs(double(s) - currentStrength));
        strengthAtChange = currentStrength;
        targetStrength = s;
    }
}

// The offset tilts the direction along y before it is normalised, so it changes the angle but not
// the distance from anchorBase.
void TreeWindState::ComputeBranchAnchor(float out[3]) const
{
    float v[3] = {currentDirection[0], currentDirection[1] + params.anchorOffset, currentDirection[2]};
    Normalize3(v);
    for (int i = 0; i < 3; ++i)
        out[i] = params.anchorBase[i] + v[i] * params.adherenceScale * params.anchorDistance;
}

void TreeWindState::UpdateGust(double time, double dt)
{
    // A new gust may begin after the last one has ended or while it is held, but not while it
    // rises or fades.
    const bool mayStart = time > gustEnd || (time > riseEnd && time < holdEnd);
    // For a positive dt the factor cancels, so gustFrequency acts as a percentage per step: 5
    // starts a gust in about 5 of 100 eligible steps. With dt 0 none starts. The draw happens only
    // when mayStart holds, so changing this order changes repeated runs.
    if (mayStart && dt * (1.0 - NextTreeWindRandom()) < params.gustFrequency * dt * 0.01)
    {
        gustStart = time;
        gustStartValue = gust;
        gustTarget = RandomBetween(params.gustStrengthMax, params.gustStrengthMin);
        // Leaves the gust only the room between the current strength and full strength.
        if (gustTarget > 1.0 - currentStrength)
            gustTarget = 1.0 - currentStrength;
        const double span = ResponseSpan(params.strengthResponse, std::fabs(gustTarget - currentStrength));
        const double factor = gustTarget > gust ? params.gustRiseFactor : params.gustFallFactor;
        riseEnd = time + factor * RandomBetween(span, 2.0 * span);
        holdEnd = riseEnd + RandomBetween(params.gustHoldMax, params.gustHoldMin);
        gustEnd = holdEnd + params.gustFallFactor * RandomBetween(2.0 * span, 3.0 * span);
    }
    if (time < riseEnd)
    {
        const double u = (time - gustStart) / (riseEnd - gustStart);
        // A logistic curve over the rise: u = 0 gives about 0.002, 0.5 gives 0.5 and 1 gives about
        // 0.998, so the gust ends just short of its target and stays there during the hold.
        const double s = 1.0 / (1.0 + std::exp(-(12.0 * u - 6.0)));
        gust = float(gustStartValue * (1.0 - s) + gustTarget * s);
    }
    else if (time > holdEnd && gustEnd > 0.0 && gustEnd > holdEnd)
    {
        const double u = (time - holdEnd) / (gustEnd - holdEnd);
        const double s = 0.5 / (1.0 + std::exp(-(12.0 * u - 6.0))) + 0.5 * u;
        gust = float(gustTarget * (1.0 - s));
    }
    // Past gustEnd u goes on growing and s exceeds 1, which would make the gust negative; the
    // clamp holds it at 0.
    gust = float(Clamp01(gust));
}

void TreeWindState::Advance(bool enabled, double time)
{
    // A lastTime of -1 marks a state that was never stepped; its first step covers no time.
    const double dt = lastTime == -1.0 ? 0.0 : time - lastTime;
    lastTime = time;
    if (!enabled)
    {
        WriteRestOutput(output);
        return;
    }
    if (gustingEnabled)
        UpdateGust(time, dt);

    // Direction: through the half-way direction, eased at both ends.
    const double f = TransitionFraction(time, directionChangeStart, directionChangeEnd, 1.0);
    // At f = 0.25 the smooth part is 0.156 and h is 0.203, so weight is 0.41 on the way to
    // midDirection. The second leg starts at h = 0.5 with weight 0 again.
    const double h = 0.5 * f + 0.5 * f * f * (3.0 - 2.0 * f);
    const float* from = h < 0.5 ? directionAtChange : midDirection;
    const float* to = h < 0.5 ? midDirection : targetDirection;
    const double weight = h < 0.5 ? 2.0 * h : 2.0 * (h - 0.5);
    for (int i = 0; i < 3; ++i)
        currentDirection[i] = float(from[i] * (1.0 - weight) + to[i] * weight);
    Normalize3(currentDirection);

    // An empty window yields 0 here, not 1 as for the direction, so the strength then stays at
    // strengthAtChange.
    const double g = TransitionFraction(time, strengthChangeStart, strengthChangeEnd, 0.0);
    const double a = g * g * (3.0 - 2.0 * g);
    currentStrength = float(targetStrength * a + strengthAtChange * (1.0 - a));

    // The gust is added to a copy only; currentStrength stays free of it, so later transitions do
    // not start from a gust.
    const float c = float(Clamp01(double(currentStrength) + gust));
    windOffset[0] = float(windOffset[0] + dt * params.strengthScale * currentDirection[0] * c);
    windOffset[1] = float(windOffset[1] + dt * params.strengthScale * currentDirection[1] * c);

    float frequency[10];
    for (int i = 0; i < 10; ++i)
    {
        frequency[i] = SampleTreeWindCurve(params.frequency[i], c);
        oscillatorStep[i] = float(dt * frequency[i]);
        // Adding up steps, instead of multiplying time by frequency, keeps the phase continuous
        // when the wind changes the frequency.
        oscillatorPhase[i] += oscillatorStep[i];
    }

    const TreeWindParameters& p = params;
    auto at = [c](const TreeWindCurve& curve) { return SampleTreeWindCurve(curve, c); };
    const float* phase = oscillatorPhase;
    float (*o)[4] = output;
    Set4(o[kWindVector], currentDirection[0], currentDirection[1], currentDirection[2], c);
    Set4(o[kWindGlobal], phase[0], at(p.globalCurve), p.globalDivisor == 0.0f ? 1.0f : 1.0f / p.globalDivisor, p.globalW);
    Set4(o[kWindBranch], phase[1], at(p.branch1), phase[2], at(p.branch2));
    Set4(o[kWindBranchTwitch], p.twitchX, p.twitchY, p.twitchZ, p.twitchW);
    o[kWindBranchWhip][0] = at(p.whip1);
    o[kWindBranchWhip][1] = at(p.whip2);

    float anchor[3];
    ComputeBranchAnchor(anchor);
    const float anchorLength = Length3(anchor);
    for (int i = 0; i < 3; ++i)
        o[kWindBranchAnchor][i] = anchorLength > 0.0f ? anchor[i] / anchorLength : 0.0f;
    // Direction and length are stored apart; multiplying them gives the anchor back.
    o[kWindBranchAnchor][3] = anchorLength;

    o[kWindBranchAdherences][0] = at(p.adherence0);
    o[kWindBranchAdherences][1] = at(p.adherence1) * (p.scaleAdherence1 ? p.adherenceScale : 1.0f);
    o[kWindBranchAdherences][2] = at(p.adherence2) * (p.scaleAdherence2 ? p.adherenceScale : 1.0f);
    o[kWindTurbulences][0] = p.turbulenceX;
    o[kWindTurbulences][1] = p.turbulenceY;

    o[kWindLeaf1Ripple][0] = phase[3];
    o[kWindLeaf1Ripple][1] = at(p.leaf1Ripple);
    o[kWindLeaf1Ripple][2] = p.leaf1RippleZ;
    Set4(o[kWindLeaf1Tumble], phase[4], at(p.leaf1Tumble[0]), at(p.leaf1Tumble[1]), at(p.leaf1Tumble[2]));
    o[kWindLeaf1Twitch][0] = at(p.leaf1Twitch);
    // The scale uses the frequency of the same oscillator whose phase goes into [2]; leaf 2 does
    // likewise with index 8.
    o[kWindLeaf1Twitch][1] = TwitchScale(p.leaf1TwitchScale, frequency[5]);
    o[kWindLeaf1Twitch][2] = phase[5];

    o[kWindLeaf2Ripple][0] = phase[6];
    o[kWindLeaf2Ripple][1] = at(p.leaf2Ripple);
    o[kWindLeaf2Ripple][2] = p.leaf2RippleZ;
    Set4(o[kWindLeaf2Tumble], phase[7], at(p.leaf2Tumble[0]), at(p.leaf2Tumble[1]), at(p.leaf2Tumble[2]));
    o[kWindLeaf2Twitch][0] = at(p.leaf2Twitch);
    o[kWindLeaf2Twitch][1] = TwitchScale(p.leaf2TwitchScale, frequency[8]);
    o[kWindLeaf2Twitch][2] = phase[8];

    Set4(o[kWindFrondRipple], phase[9], at(p.frondRipple), p.frondZ, p.frondW);
}
