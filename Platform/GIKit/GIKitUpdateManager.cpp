/*
 * Solves bounced light on the CPU, on a worker thread fed through a byte ring of commands. Callers
 * allocate systems and probe sets, then queue them along with lights, materials and environments;
 * commands run in queue order, so a system must be added before its material or environment is
 * set. A solve gathers light for the valid systems, possibly across a thread group, then packs and
 * uploads changed outputs, and last projects cluster radiance onto the probes. It reads the
 * radiance the previous solve left, so bounces build up from solve to solve. Queued objects belong
 * to the worker, and results returned through pointers can be read after Flush.
 */
#include "Platform/GIKit/GIKitUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Irradiance from the environment over a hemisphere around the normal:
// the cube's texels weighted by their cosine, in face and texel order.
void EnvironmentIrradiance(const float* env, int32_t res, const float* normal, float out[3])
{
    out[0] = out[1] = out[2] = 0;
    if (env == nullptr || res <= 0)
        return;
    // Face axes in the order +X, -X, +Y, -Y, +Z, -Z: direction = major + u*s + v*t.
    static const float kFaces[6][3][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};
    double sum[3] = {0, 0, 0}, weight = 0;
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < res; ++y)
            for (int x = 0; x < res; ++x)
            {
                // Texel centres map to -1..1 across the face: with res 2 the two columns land at s
                // = -0.5 and s = 0.5.
                const float s = (2.0f * (x + 0.5f) / res) - 1.0f;
                const float t = (2.0f * (y + 0.5f) / res) - 1.0f;
                float d[3];
                for (int k = 0; k < 3; ++k)
                    d[k] = kFaces[f][0][k] + kFaces[f][1][k] * s + kFaces[f][2][k] * t;
                const float len2 = Dot3(d, d);
                // d ends on the surface of the unit cube, so its length runs from 1 at a face
                // centre towards sqrt(3) at a corner. A texel there shrinks by the squared
                // distance and again by the tilt of the face, which gives the inverse cube below.
                const float inv = 1.0f / std::sqrt(len2);
                // Solid angle of the texel, up to a constant.
                const float solid = inv * inv * inv;
                const float c = Dot3(d, normal) * inv;
                // The weight is summed before the hemisphere test, so it covers the whole sphere.
                // The scale below relies on this: the cosine integrates to pi over the hemisphere
                // against 4 pi for all directions, a ratio of 1/4 that the factor 4 cancels.
                weight += solid;
                if (c <= 0)
                    continue;
                const float* texel = env + ((static_cast<size_t>(f) * res + y) * res + x) * 4;
                for (int k = 0; k < 3; ++k)
                    sum[k] += texel[k] * c * solid;
            }
    // Normalised so a uniform environment L gives irradiance pi*L / pi = L
    // (outputs are in the units of the lightmaps: radiance times pi).
    const double scale = weight > 0 ? 4.0 / weight : 0.0;
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(sum[k] * scale);
}

// Takes the squared distance so that lights out of range are rejected without a square root. A
// light with no range gives nothing, and both curves are cut to 0 at the range itself.
float LightFalloff(const InputLight& light, float distance2)
{
    const float r2 = light.range * light.range;
    if (r2 <= 0)
        return 0;
    const float s = distance2 / r2;
    if (s >= 1.0f)
        return 0;
    // The table is indexed by distance as a fraction of the range, hence the root of the squared
    // ratio.
    if (light.hasFalloff)
        return SampleFalloffTable(light.falloff, std::sqrt(s));
    // At half the range s is 0.25 and the result is 1 / 7.25, about 0.14. Just inside the range it
    // is still about 0.04, so the cut above ends it with a small step.
    return 1.0f / (1.0f + 25.0f * s);
}

// Direct light arriving at a cluster, unshadowed.
void DirectLight(const ClusterRecord& c, const std::vector<InputLight>& lights, float out[3])
{
    out[0] = out[1] = out[2] = 0;
    for (const InputLight& l : lights)
    {
        float toLight[3], atten = 1.0f;
        if (l.type == kLightTypeDirectional)
        {
            // A light's direction is the way its light travels, so the vector towards the light is
            // its negative.
            for (int k = 0; k < 3; ++k)
                toLight[k] = -l.direction[k];
        }
        else
        {
            float d2 = 0;
            for (int k = 0; k < 3; ++k)
            {
                toLight[k] = l.position[k] - c.position[k];
                d2 += toLight[k] * toLight[k];
            }
            // A cluster exactly at the light's position gets a zero vector, so its cosine below is
            // 0 and the light adds nothing instead of dividing by zero.
            const float inv = d2 > 0 ? 1.0f / std::sqrt(d2) : 0.0f;
            for (int k = 0; k < 3; ++k)
                toLight[k] *= inv;
            atten = LightFalloff(l, d2);
            if (l.type == kLightTypeSpot)
            {
                // The cosine between the spot's axis and the ray from the light to the cluster.
                // Larger means nearer the axis, so cosInner is normally the greater of the two
                // limits. With cosOuter 0.5 and cosInner 0.9, a cosine of 0.7 halves the light.
                // When the limits are equal the ramp is skipped, which avoids a division by zero
                // and leaves a hard edge.
                const float cd = -Dot3(toLight, l.direction);
                if (cd <= l.cosOuter)
                    atten = 0;
                else if (cd < l.cosInner && l.cosInner > l.cosOuter)
                    atten *= (cd - l.cosOuter) / (l.cosInner - l.cosOuter);
            }
        }
        // Clusters are one-sided: light from behind the normal is clamped to 0 rather than
        // subtracted from the other lights.
        const float ndotl = std::max(0.0f, Dot3(c.normal, toLight));
        for (int k = 0; k < 3; ++k)
            out[k] += l.colour[k] * ndotl * atten;
    }
}

// Packs a colour as three 8-bit channels and a shared multiplier in the top byte, decoded as rgb *
// m * 5. Components above 5 are clipped and negative ones become 0.
uint32_t PackRGBM(const float rgb[3])
{
    const float range = 5.0f;
    // The tiny floor keeps m above zero for black, so that after rounding up it is at least 1/255
    // and the division for the scale is defined.
    float m = std::max(std::max(rgb[0], rgb[1]), std::max(rgb[2], 1e-6f)) / range;
    // m is rounded up to a whole step of 1/255 so that the scaled channels do not pass 1. A red of
    // 2.5 gives 0.5, which becomes 128/255; red is then stored as 254, and decoding returns about
    // 2.5.
    m = std::min(1.0f, std::ceil(m * 255.0f) / 255.0f);
    auto q = [](float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f))); };
    const float scale = 1.0f / (m * range);
    return q(rgb[0] * scale) | q(rgb[1] * scale) << 8 | q(rgb[2] * scale) << 16 | q(m) << 24;
}
}

// The sample positions of a falloff table, as fractions of the light's range. They descend from 1
// to 0, so entry 0 belongs to the edge of the range and entry 15 to the light itself;
// SampleFalloffTable's search depends on that order.
const float* GetFalloffTableDistances()
{
    static const float kDistances[16] = {1.0f,        0.8f,        0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f,
                                         0.32732683f, 0.2857143f,  0.25f,       0.21821789f, 0.18898223f, 0.1611646f,
                                         0.13363062f, 0.10482848f, 0.071428575f, 0.0f};
    return kDistances;
}

// A table of ones means no attenuation inside the range; LightFalloff still returns 0 from the
// range outwards.
void InitialiseFalloffTable(float table[16])
{
    for (int i = 0; i < 16; ++i)
        table[i] = 1.0f;
}

// Interpolates linearly between the two samples around the distance. A distance of 0.9 lies midway
// between the positions 1.0 and 0.8, so the result is the mean of entries 0 and 1.
float SampleFalloffTable(const float table[16], float distance)
{
    const float* d = GetFalloffTableDistances();
    // Written as a negated comparison so that NaN takes this exit too, along with distances of 1
    // or more.
    if (!(distance < d[0]))
        return table[0];
    // As the positions descend, the first one at or below the distance closes the interval. The
    // position above it is strictly greater than the distance, so the divisor is not zero. Only a
    // negative distance gets through to the last entry.
    for (int i = 0; i < 15; ++i)
        if (distance >= d[i + 1])
        {
            const float f = (d[i] - distance) / (d[i] - d[i + 1]);
            return table[i] * (1 - f) + table[i + 1] * f;
        }
    return table[15];
}

// Packs a colour with 9 bits a channel and one 5-bit exponent shared by all three, chosen from the
// largest channel. Negative channels become 0. UnpackRGB9E5 is the inverse, up to rounding.
uint32_t PackRGB9E5(float r, float g, float b)
{
    // The largest value the format holds: 511 * 2^7, a full mantissa at exponent 31. Clamping to
    // it keeps the exponent within its 5 bits.
    const float kMax = 65408.0f;
    r = std::min(std::max(r, 0.0f), kMax);
    g = std::min(std::max(g, 0.0f), kMax);
    b = std::min(std::max(b, 0.0f), kMax);
    const float maxc = std::max(r, std::max(g, b));
    // For a largest channel of 1.0 the logarithm is 0, so e is 16, denom is 2^-8 and the mantissa
    // is 256. The bound of -16 makes the smallest e 0; dimmer colours keep that exponent and use
    // smaller mantissas.
    int e = maxc > 0 ? std::max(-16, static_cast<int>(std::floor(std::log2(maxc)))) + 1 + 15 : 0;
    float denom = std::ldexp(1.0f, e - 15 - 9);
    // Rounding can push the mantissa to 512, one more than 9 bits hold. A largest channel of 1.999
    // scales to 511.7 and rounds to 512, so the step is doubled and it is stored as 256 with the
    // next exponent.
    if (static_cast<int>(std::floor(maxc / denom + 0.5f)) == 512)
    {
        denom *= 2;
        ++e;
    }
    auto q = [denom](float v) { return static_cast<uint32_t>(std::min(511.0f, std::floor(v / denom + 0.5f))); };
    return q(r) | q(g) << 9 | q(b) << 18 | static_cast<uint32_t>(std::max(0, e)) << 27;
}

void UnpackRGB9E5(uint32_t p, float rgb[3])
{
    const float scale = std::ldexp(1.0f, static_cast<int>(p >> 27) - 15 - 9);
    rgb[0] = (p & 511) * scale;
    rgb[1] = ((p >> 9) & 511) * scale;
    rgb[2] = ((p >> 18) & 511) * scale;
}

// ---------------------------------------------------------------------------

SolutionSpace::SolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directionality, int32_t format)
    : m_Core(core), m_Irradiance(irradiance), m_Directionality(directionality), m_Format(format)
{
}

// The space owns both textures from construction on. Either may be null, which delete accepts.
SolutionSpace::~SolutionSpace()
{
    delete m_Irradiance;
    delete m_Directionality;
}

// Turns per-cluster results into packed texels in memory and touches no texture. Both inputs hold
// 3 floats a cluster. Returns whether there is anything to upload: the packed data differs from
// the last call's, or UpdateOutput has not yet completed once. The caller uploads only on true.
bool SolutionSpace::PrepareOutput(const float* irradiance, const float* directions, float scale)
{
    const int32_t w = m_Core.outputWidth, h = m_Core.outputHeight;
    const int64_t texels = static_cast<int64_t>(w) * h;
    // The cluster map has one 32-bit index per texel, and its length is in bytes, hence the factor
    // 4.
    if (w <= 0 || h <= 0 || m_Core.texelClusters.data == nullptr || m_Core.texelClusters.length < texels * 4)
        return false;
    const int32_t* clusters = static_cast<const int32_t*>(m_Core.texelClusters.data);
    // Normals are optional: when the block is too short for 4 bytes a texel, the agreement of the
    // covered texels stays at 1.
    const uint8_t* normals = m_Core.texelNormals.length >= texels * 4 ? static_cast<const uint8_t*>(m_Core.texelNormals.data) : nullptr;
    std::vector<uint32_t> packed[2];
    packed[0].assign(static_cast<size_t>(texels), 0u);
    packed[1].assign(static_cast<size_t>(texels), 0u);
    for (int64_t t = 0; t < texels; ++t)
    {
        const int32_t c = clusters[t];
        // A texel whose index names no cluster keeps the zeros assigned above in both outputs.
        if (c < 0 || c >= m_Core.clusterCount)
            continue;
        const float rgb[3] = {irradiance[c * 3] * scale, irradiance[c * 3 + 1] * scale, irradiance[c * 3 + 2] * scale};
        packed[0][t] = m_Format == kIrradianceFormatRGB9E5 ? PackRGB9E5(rgb[0], rgb[1], rgb[2]) : PackRGBM(rgb);
        // The dominant incoming direction in 0..255 per axis, the texel
        // normal's agreement with it in alpha.
        const float* d = directions + c * 3;
        // Maps -1..1 to 0..255 with rounding: -1 gives 0, 0 gives 128 and 1 gives 255.
        auto q = [](float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, (v * 0.5f + 0.5f) * 255.0f + 0.5f))); };
        float agreement = 1.0f;
        if (normals)
        {
            // The stored normals use the same byte mapping, undone here: byte 0 is -1 and byte 255
            // is 1.
            const float n[3] = {normals[t * 4] / 127.5f - 1, normals[t * 4 + 1] / 127.5f - 1, normals[t * 4 + 2] / 127.5f - 1};
            agreement = std::max(0.0f, Dot3(n, d));
        }
        packed[1][t] = q(d[0]) | q(d[1]) << 8 | q(d[2]) << 16 | static_cast<uint32_t>(agreement * 255.0f + 0.5f) << 24;
    }
    const bool changed = !m_HasWritten || packed[0] != m_Packed[0] || packed[1] != m_Packed[1];
    m_Packed[0].swap(packed[0]);
    m_Packed[1].swap(packed[1]);
    return changed;
}

// Uploads what PrepareOutput packed last, so that has to run first; without packed data of the
// current size it returns false. A texture that is null, of another size or refuses the update is
// skipped on its own, and the call still returns true.
bool SolutionSpace::UpdateOutput(IGpuTextureUpdater* updater)
{
    const int32_t w = m_Core.outputWidth, h = m_Core.outputHeight;
    const size_t texels = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
    if (texels == 0 || m_Packed[0].size() != texels)
        return false;
    auto writeTexture = [&](IGpuTexture* texture, const std::vector<uint32_t>& packed) {
        if (texture == nullptr || texture->GetWidth() != w || texture->GetHeight() != h)
            return;
        // EndUpdate is called only when BeginUpdate gave memory to write to, and the updater is
        // told only once the texels are in place.
        uint32_t* out = static_cast<uint32_t*>(texture->BeginUpdate());
        if (out == nullptr)
            return;
        std::memcpy(out, packed.data(), texels * 4);
        texture->EndUpdate();
        if (updater)
            updater->TextureUpdated(*texture);
    };
    writeTexture(m_Irradiance, m_Packed[0]);
    writeTexture(m_Directionality, m_Packed[1]);
    m_HasWritten = true;
    return true;
}

// ---------------------------------------------------------------------------

CpuSystem::CpuSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t)
{
    // The early exits leave a system without clusters or buffers, which AllocateSystem detects
    // through IsValid and deletes.
    if (workspace == nullptr || visibility == nullptr)
        return;
    m_Guid = workspace->guid;
    const int32_t n = workspace->GetClusterCount();
    // Solve reads the form factors as an n by n matrix with one row per receiving cluster, so
    // visibility built for another number of clusters cannot be used.
    if (n <= 0 || GetVisibilityClusterCount(*visibility) != n)
        return;
    m_ClusterCount = n;
    m_Clusters = workspace->GetClusters();
    // Held as a pointer and read in each solve, so the memory behind it must outlive the system.
    m_FormFactors = GetVisibilityFormFactors(*visibility);
    // Until SetMaterial is called, surfaces reflect half the light and emit none. Radiance starts
    // at zero, so the first solve finds no bounced light to gather.
    m_Albedo.assign(static_cast<size_t>(n) * 3, 0.5f);
    m_Emission.assign(static_cast<size_t>(n) * 3, 0.0f);
    m_Radiance.assign(static_cast<size_t>(n) * 3, 0.0f);
    m_NextRadiance.assign(static_cast<size_t>(n) * 3, 0.0f);
    m_Irradiance.assign(static_cast<size_t>(n) * 3, 0.0f);
    m_Directions.assign(static_cast<size_t>(n) * 3, 0.0f);
}

CpuSystem::~CpuSystem()
{
    delete m_SolutionSpace;
}

// Takes ownership of the space and deletes the one attached before. Attaching the same space again
// must not delete it, hence the comparison.
void CpuSystem::AttachSolutionSpace(SolutionSpace* space)
{
    if (space != m_SolutionSpace)
        delete m_SolutionSpace;
    m_SolutionSpace = space;
}

// Both arrays hold 3 floats per cluster of this system and are copied. A null array leaves that
// property as it was.
void CpuSystem::SetMaterial(const float* albedo, const float* emission)
{
    const size_t count = static_cast<size_t>(m_ClusterCount) * 3;
    if (albedo)
        m_Albedo.assign(albedo, albedo + count);
    if (emission)
        m_Emission.assign(emission, emission + count);
}

// Runs one step of an iteration: each cluster gathers the radiance the previous solve left and
// writes its own new value to a second buffer. With albedo 0.5, direct light 1, bounce scale 1 and
// nothing else, the first solve gives radiance 0.5; a cluster that sees such a neighbour through a
// form factor of 0.2 then reaches 0.5 * (1 + 0.1) = 0.55 in the second. It writes only this
// system's buffers, which lets different systems be solved in parallel.
void CpuSystem::Solve(const std::vector<InputLight>& lights, const float* environment, int32_t environmentResolution,
                      const UpdateManagerWorkerProperties& properties)
{
    const int32_t n = m_ClusterCount;
    for (int32_t i = 0; i < n; ++i)
    {
        const ClusterRecord& c = m_Clusters[i];
        float direct[3], env[3];
        DirectLight(c, lights, direct);
        EnvironmentIrradiance(environment, environmentResolution, c.normal, env);
        // Light gathered from the other clusters, in cluster order.
        float gathered[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
        const float* row = m_FormFactors + static_cast<size_t>(i) * n;
        for (int32_t j = 0; j < n; ++j)
        {
            const float f = row[j];
            if (f == 0.0f)
                continue;
            const float* b = &m_Radiance[static_cast<size_t>(j) * 3];
            for (int k = 0; k < 3; ++k)
                gathered[k] += f * b[k];
            // The direction is the sum of the offsets to the other clusters, weighted by the light
            // each sends across all three channels.
            const float lum = f * (b[0] + b[1] + b[2]);
            for (int k = 0; k < 3; ++k)
                dir[k] += lum * (m_Clusters[j].position[k] - c.position[k]);
        }
        float* irr = &m_Irradiance[static_cast<size_t>(i) * 3];
        for (int k = 0; k < 3; ++k)
        {
            // The irradiance kept for output holds sky and bounced light only. Direct light enters
            // just the radiance below, so it reaches the lightmaps through its bounces.
            irr[k] = env[k] * c.skyVisibility + properties.m_BounceScale * gathered[k];
            m_NextRadiance[static_cast<size_t>(i) * 3 + k] =
                m_Albedo[static_cast<size_t>(i) * 3 + k] * (direct[k] + irr[k]) + m_Emission[static_cast<size_t>(i) * 3 + k];
        }
        const float len = std::sqrt(Dot3(dir, dir));
        float* d = &m_Directions[static_cast<size_t>(i) * 3];
        // With no light gathered the direction has no length; the cluster's normal stands in and
        // avoids a division by zero.
        for (int k = 0; k < 3; ++k)
            d[k] = len > 0 ? dir[k] / len : c.normal[k];
    }
    // Swapped only after the last cluster, so that all of them gathered from the same earlier
    // state and the result does not depend on cluster order.
    m_Radiance.swap(m_NextRadiance);
}

bool CpuSystem::PrepareOutput(float scale)
{
    if (m_SolutionSpace == nullptr || !m_SolutionSpace->CanUpdateOutput())
        return false;
    return m_SolutionSpace->PrepareOutput(m_Irradiance.data(), m_Directions.data(), scale);
}

bool CpuSystem::UpdateOutput(int32_t, IGpuTextureUpdater* updater, float)
{
    if (m_SolutionSpace == nullptr || !m_SolutionSpace->CanUpdateOutput())
        return false;
    return m_SolutionSpace->UpdateOutput(updater);
}

// ---------------------------------------------------------------------------

ProbeSet::ProbeSet(const RadProbeSetCore& core, const float*, int32_t coefficients, float* output, size_t outputBytes)
    : m_Core(core), m_Output(output), m_OutputBytes(outputBytes), m_Coefficients(coefficients)
{
}

// Projects the radiance of the systems' clusters onto 9 spherical harmonic coefficients for each
// colour channel, 27 floats a probe. The result is built in a separate buffer and copied to the
// output only if it differs, so unchanged lighting leaves both the output and its counter alone.
void ProbeSet::Solve(const std::vector<CpuSystem*>& systems)
{
    const int32_t probes = m_Core.probeCount;
    const int32_t clusters = m_Core.clusterCount;
    const size_t perProbe = static_cast<size_t>(m_Coefficients) * 3;
    if (m_Output == nullptr || probes <= 0 || m_Coefficients != 9 ||
        m_OutputBytes < static_cast<size_t>(probes) * perProbe * sizeof(float))
        return;
    const ProbeClusterWeight* weights = static_cast<const ProbeClusterWeight*>(m_Core.weights.data);
    const bool haveWeights = weights && clusters > 0 &&
                             m_Core.weights.length >= static_cast<int64_t>(probes) * clusters * static_cast<int64_t>(sizeof(ProbeClusterWeight));
    // The probe set's clusters are those of the systems in their order.
    std::vector<const float*> radiance;
    // Lays the clusters of all systems end to end, so a weight's column is a position in this
    // list. With systems of 10 and 5 clusters, column 12 is cluster 2 of the second. The weights
    // must therefore follow the worker's system order. The pointers lead into the systems'
    // radiance buffers and are valid only until the next solve swaps them.
    for (const CpuSystem* s : systems)
        for (int32_t c = 0; c < s->GetClusterCount(); ++c)
            radiance.push_back(s->GetClusterRadiance() + static_cast<size_t>(c) * 3);
    std::vector<float> solved(static_cast<size_t>(probes) * perProbe, 0.0f);
    for (int32_t p = 0; p < probes; ++p)
    {
        float* sh = solved.data() + static_cast<size_t>(p) * perProbe;
        // Without usable weights the probes stay at zero, and that zero is still written out
        // below.
        if (!haveWeights)
            continue;
        // Columns beyond the clusters present add nothing, as happens while some of the systems
        // have not been added.
        for (int32_t c = 0; c < clusters && c < static_cast<int32_t>(radiance.size()); ++c)
        {
            const ProbeClusterWeight& w = weights[static_cast<size_t>(p) * clusters + c];
            if (w.weight == 0.0f)
                continue;
            const float x = w.direction[0], y = w.direction[1], z = w.direction[2];
            // The real spherical harmonics of bands 0 to 2, evaluated for a direction that should
            // be of unit length.
            const float basis[9] = {0.282095f,       0.488603f * y, 0.488603f * z,
                                    0.488603f * x,   1.092548f * x * y, 1.092548f * y * z,
                                    0.315392f * (3 * z * z - 1), 1.092548f * x * z, 0.546274f * (x * x - y * y)};
            for (int ch = 0; ch < 3; ++ch)
                for (int k = 0; k < 9; ++k)
                    sh[ch * 9 + k] += radiance[c][ch] * w.weight * basis[k];
        }
    }
    if (std::memcmp(solved.data(), m_Output, solved.size() * sizeof(float)) == 0)
        return;
    std::memcpy(m_Output, solved.data(), solved.size() * sizeof(float));
    // Raised after the copy, so a reader that sees the new count finds that copy finished.
    m_OutputUpdateCounter.fetch_add(1);
}

// ---------------------------------------------------------------------------

struct TaskList
{
    // The work of one solve, shared by its threads. It points at the manager's own state and lives
    // on RunSolve's stack, so it is valid only during that call.
    std::vector<CpuSystem*>* systems;
    const std::vector<InputLight>* lights;
    const float* environment;
    int32_t environmentResolution;
    Geo::GeoGuid environmentGuid;
    const UpdateManagerWorkerProperties* properties;
    int32_t threadCount;
    // The next system of each thread: thread t takes t, t + n, t + 2n, ...
    std::vector<size_t> cursor;
};

// Solves one system for the given thread and returns whether that thread has more to do, so it is
// to be called until it returns false. With 3 threads and 7 systems, thread 0 takes 0, 3 and 6,
// thread 1 takes 1 and 4, and thread 2 takes 2 and 5. Each thread moves only its own cursor, so no
// lock is needed.
bool ExecuteTaskList(TaskList* list, int32_t thread)
{
    if (list == nullptr || thread < 0 || thread >= list->threadCount)
        return false;
    size_t& next = list->cursor[static_cast<size_t>(thread)];
    if (next >= list->systems->size())
        return false;
    CpuSystem* s = (*list->systems)[next];
    if (s->IsValid())
    {
        // A system sees only the environment it was told of.
        const bool seesEnvironment = list->environment && s->GetEnvironmentGuid() == list->environmentGuid;
        s->Solve(*list->lights, seesEnvironment ? list->environment : nullptr, seesEnvironment ? list->environmentResolution : 0,
                 *list->properties);
    }
    next += static_cast<size_t>(list->threadCount);
    return next < list->systems->size();
}

namespace
{
struct RemoveInfo
{
    Geo::GeoGuid guid;
};
struct TargetEnvironment
{
    Geo::GeoGuid target;
    Geo::GeoGuid environment;
};
// The pointers lead to the requester's variables, which the worker writes when it reaches the
// command.
struct InputLightingCopy
{
    Geo::GeoGuid system;
    float** copy;
    int32_t* count;
};
// The target of the command's GUID, if the worker holds it, sees the
// command's environment.
template<class Target>
void SetEnvironmentOf(std::vector<Target*>& targets, const uint8_t* payload)
{
    // Payloads are plain bytes, so the structure is copied out instead of being read in place,
    // which would depend on alignment.
    TargetEnvironment t;
    std::memcpy(&t, payload, sizeof(t));
    for (Target* target : targets)
        if (target->GetGuid() == t.target)
            target->SetEnvironmentGuid(t.environment);
}
// Followed in the payload by 6 faces of resolution * resolution texels, 4 floats each.
struct EnvironmentHeader
{
    Geo::GeoGuid guid;
    int32_t resolution;
    int32_t pad;
};
// Followed in the payload by the albedo of all clusters, then their emission, 3 floats a cluster
// in each.
struct MaterialHeader
{
    Geo::GeoGuid system;
    int32_t clusterCount;
    int32_t pad;
};
// Precedes each payload in the ring. The size is that of the payload without its padding. An id of
// 0 marks a wrap, so no command may use it.
struct CommandHeader
{
    uint32_t id;
    uint32_t size;
};
const size_t kRingSize = 1 << 20;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties), m_Ring(kRingSize)
{
    // Started in the body, after all members are constructed, because the worker uses them at
    // once.
    m_Worker = std::thread([this] { WorkerMain(); });
}

// The manager deletes itself here, so the caller must not use it afterwards. The destructor's
// second Stop finds no thread to join and returns.
void MultithreadCpuUpdateManager::Release()
{
    Stop();
    delete this;
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Stop();
    // The worker has been joined by now, so its lists can be read without a lock.
    for (CpuSystem* s : m_Systems)
        delete s;
    for (ProbeSet* p : m_ProbeSets)
        delete p;
}

// Copies a command into the ring and blocks while there is no room. Room is made only by the
// worker, so calling this on the worker thread could wait for itself. After a stop the command is
// dropped without notice.
void MultithreadCpuUpdateManager::Enqueue(CommandId id, const void* payload, uint32_t size)
{
    // Payloads are padded to 8 bytes, the size of a header, so that offsets stay multiples of 8. A
    // payload of 12 bytes takes 16, and 24 with its header.
    const size_t padded = (size + 7u) & ~size_t(7);
    const size_t need = sizeof(CommandHeader) + padded;
    std::unique_lock<std::mutex> lock(m_RingMutex);
    if (m_Stopped)
        return;
    // A command larger than the ring waits for an empty ring and grows it.
    if (need * 2 > m_Ring.size())
    {
        // The ring may be replaced only when nothing in it is unread. The worker may still be
        // executing a command then, but it works on its own copy of the payload.
        m_FlushDone.wait(lock, [&] { return m_Used == 0 || m_Stopped; });
        if (m_Stopped)
            return;
        m_Ring.assign(need * 2, 0);
        m_ReadOffset = m_WriteOffset = 0;
    }
    for (;;)
    {
        const size_t tail = m_Ring.size() - m_WriteOffset;
        const size_t extra = tail < need ? tail : 0;  // a wrap marker fills the tail
        if (m_Used + need + extra <= m_Ring.size())
        {
            if (extra)
            {
                if (tail >= sizeof(CommandHeader))
                {
                    CommandHeader wrap{0, 0};
                    std::memcpy(&m_Ring[m_WriteOffset], &wrap, sizeof(wrap));
                }
                // The skipped tail counts as used until the worker passes the marker and gives it
                // back; both sides must count the same bytes.
                m_Used += extra;
                m_WriteOffset = 0;
            }
            CommandHeader header{static_cast<uint32_t>(id), size};
            std::memcpy(&m_Ring[m_WriteOffset], &header, sizeof(header));
            if (size)
                std::memcpy(&m_Ring[m_WriteOffset + sizeof(header)], payload, size);
            m_WriteOffset = (m_WriteOffset + need) % m_Ring.size();
            m_Used += need;
            break;
        }
        m_FlushDone.wait(lock);
        if (m_Stopped)
            return;
    }
    m_RingReady.notify_one();
}

// Takes commands one at a time until it meets the quit command. The lock is held only while a
// command is copied out, so callers can go on queuing during a long solve.
void MultithreadCpuUpdateManager::WorkerMain()
{
    std::vector<uint8_t> payload;
    for (;;)
    {
        CommandHeader header;
        {
            std::unique_lock<std::mutex> lock(m_RingMutex);
            m_RingReady.wait(lock, [&] { return m_Used > 0; });
            const size_t tail = m_Ring.size() - m_ReadOffset;
            // The header is read only when the tail can hold one; the comma expression lets the
            // same condition test its id.
            if (tail < sizeof(CommandHeader) || (std::memcpy(&header, &m_Ring[m_ReadOffset], sizeof(header)), header.id == 0))
            {
                // Wrap marker: the rest of the ring is padding.
                m_Used -= tail;
                m_ReadOffset = 0;
                m_FlushDone.notify_all();
                continue;
            }
            const size_t padded = (header.size + 7u) & ~size_t(7);
            // Copied out because the space is handed back below, and a caller may overwrite or
            // reallocate it while the command runs.
            payload.assign(m_Ring.begin() + static_cast<std::ptrdiff_t>(m_ReadOffset + sizeof(header)),
                           m_Ring.begin() + static_cast<std::ptrdiff_t>(m_ReadOffset + sizeof(header) + header.size));
            m_ReadOffset = (m_ReadOffset + sizeof(header) + padded) % m_Ring.size();
            m_Used -= sizeof(header) + padded;
        }
        // Commands queued before the quit have all run by this point, since the ring is read in
        // order.
        if (header.id == kCommandQuit)
            break;
        Execute(static_cast<CommandId>(header.id), payload.data(), header.size);
        m_CommandCount.fetch_add(1);
        std::lock_guard<std::mutex> lock(m_RingMutex);
        // Counted after Execute and under the lock that Flush waits with, so a flush ends only
        // when everything queued before it has taken effect. The notification also wakes callers
        // waiting for room in the ring.
        if (header.id == kCommandFlush)
            ++m_FlushDoneCount;
        m_FlushDone.notify_all();
    }
    // The thread group is stopped by the same thread that started it.
    if (m_ThreadsStarted && m_Properties.m_ThreadGroup)
        m_Properties.m_ThreadGroup->StopThreads();
    m_ThreadsStarted = false;
}

void MultithreadCpuUpdateManager::Execute(CommandId id, const uint8_t* p, uint32_t size)
{
    switch (id)
    {
        case kCommandAddSystem:
        {
            // The payload is the pointer itself, and the worker owns the system from here on.
            CpuSystem* s;
            std::memcpy(&s, p, sizeof(s));
            auto it = std::find_if(m_Systems.begin(), m_Systems.end(), [&](CpuSystem* o) { return o->GetGuid() == s->GetGuid(); });
            if (it != m_Systems.end())
            {
                // A system with a known GUID is replaced in its place. The new one starts with
                // default materials and no radiance, so its material has to be sent again.
                delete *it;
                *it = s;
            }
            else
            {
                // Kept in GUID order so solves and probe gathers run in a fixed order.
                auto at = std::lower_bound(m_Systems.begin(), m_Systems.end(), s,
                                           [](CpuSystem* a, CpuSystem* b) { return a->GetGuid() < b->GetGuid(); });
                m_Systems.insert(at, s);
            }
            break;
        }
        case kCommandRemoveSystem:
        {
            RemoveInfo info;
            std::memcpy(&info, p, sizeof(info));
            for (size_t i = 0; i < m_Systems.size(); ++i)
                if (m_Systems[i]->GetGuid() == info.guid)
                {
                    delete m_Systems[i];
                    m_Systems.erase(m_Systems.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            break;
        }
        case kCommandAddProbeSet:
        {
            ProbeSet* ps;
            std::memcpy(&ps, p, sizeof(ps));
            m_ProbeSets.push_back(ps);
            break;
        }
        case kCommandRemoveProbeSet:
        {
            RemoveInfo info;
            std::memcpy(&info, p, sizeof(info));
            for (size_t i = 0; i < m_ProbeSets.size(); ++i)
                if (m_ProbeSets[i]->GetGuid() == info.guid)
                {
                    delete m_ProbeSets[i];
                    m_ProbeSets.erase(m_ProbeSets.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            break;
        }
        case kCommandUpdateLight:
        {
            InputLight light;
            std::memcpy(&light, p, sizeof(light));
            // Lights are matched by key: a known key updates the light where it stands, a new one
            // is appended.
            auto it = std::find_if(m_Lights.begin(), m_Lights.end(), [&](const InputLight& l) { return l.key == light.key; });
            if (it != m_Lights.end())
                *it = light;
            else
                m_Lights.push_back(light);
            break;
        }
        case kCommandRemoveLight:
        {
            Geo::GeoGuid key;
            std::memcpy(&key, p, sizeof(key));
            m_Lights.erase(std::remove_if(m_Lights.begin(), m_Lights.end(), [&](const InputLight& l) { return l.key == key; }),
                           m_Lights.end());
            break;
        }
        case kCommandUpdateEnvironment:
        {
            EnvironmentHeader h;
            std::memcpy(&h, p, sizeof(h));
            const size_t floats = static_cast<size_t>(h.resolution) * h.resolution * 6 * 4;
            // The worker keeps one environment, so a new one replaces whatever was there, whatever
            // its GUID. A payload shorter than its resolution calls for is ignored and the old
            // environment stays.
            if (h.resolution > 0 && size >= sizeof(h) + floats * sizeof(float))
            {
                m_EnvironmentGuid = h.guid;
                m_EnvironmentResolution = h.resolution;
                m_Environment.resize(floats);
                std::memcpy(m_Environment.data(), p + sizeof(h), floats * sizeof(float));
            }
            break;
        }
        case kCommandRemoveEnvironment:
        {
            Geo::GeoGuid guid;
            std::memcpy(&guid, p, sizeof(guid));
            // Removing an environment that has already been replaced does nothing. A resolution of
            // 0 makes RunSolve pass no environment at all.
            if (guid == m_EnvironmentGuid)
            {
                m_EnvironmentResolution = 0;
                m_Environment.clear();
            }
            break;
        }
        case kCommandSetMaterial:
        {
            MaterialHeader h;
            std::memcpy(&h, p, sizeof(h));
            const size_t floats = static_cast<size_t>(h.clusterCount) * 3;
            if (size < sizeof(h) + floats * 2 * sizeof(float))
                break;
            std::vector<float> albedo(floats), emission(floats);
            std::memcpy(albedo.data(), p + sizeof(h), floats * sizeof(float));
            std::memcpy(emission.data(), p + sizeof(h) + floats * sizeof(float), floats * sizeof(float));
            // The arrays fit only a system with the same number of clusters. If there is none with
            // this GUID and count, the material is dropped, not kept for later.
            for (CpuSystem* s : m_Systems)
                if (s->GetGuid() == h.system && s->GetClusterCount() == h.clusterCount)
                    s->SetMaterial(albedo.data(), emission.data());
            break;
        }
        case kCommandSetSystemEnvironment:
            SetEnvironmentOf(m_Systems, p);
            break;
        case kCommandSetProbeSetEnvironment:
            SetEnvironmentOf(m_ProbeSets, p);
            break;
        case kCommandCopyInputLighting:
        {
            InputLightingCopy c;
            // Cleared first, so a request for an unknown system ends with null and 0.
            std::memcpy(&c, p, sizeof(c));
            *c.copy = nullptr;
            *c.count = 0;
            for (CpuSystem* s : m_Systems)
                if (s->GetGuid() == c.system && s->GetClusterCount() > 0 && s->GetClusterIrradiance())
                {
                    const size_t floats = static_cast<size_t>(s->GetClusterCount()) * 3;
                    *c.copy = new float[floats];
                    // Copies the sky and bounced irradiance of the last solve, 3 floats a cluster.
                    // The array then belongs to the requester, who frees it with delete[].
                    std::memcpy(*c.copy, s->GetClusterIrradiance(), floats * sizeof(float));
                    *c.count = s->GetClusterCount();
                }
            break;
        }
        case kCommandMarkAllSystems:
            m_UpdateCounter = -1;
            break;
        case kCommandSetUpdateCounter:
            std::memcpy(&m_UpdateCounter, p, sizeof(m_UpdateCounter));
            break;
        case kCommandSetWorkerProperties:
            std::memcpy(&m_WorkerProperties, p, sizeof(m_WorkerProperties));
            break;
        case kCommandSolve:
            RunSolve();
            // Lowered only after the outputs are written, so a running solve still counts against
            // the limit in UpdateStep.
            m_InFlight.fetch_sub(1);
            break;
        // A flush arrives here with nothing to execute; WorkerMain counts it.
        default:
            break;
    }
}

// Solves all systems, then writes their outputs, then the probe sets. The stages follow one
// another on the worker thread; only the solves may be spread over the group.
void MultithreadCpuUpdateManager::RunSolve()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    TaskList list;
    list.systems = &m_Systems;
    list.lights = &m_Lights;
    list.environment = m_EnvironmentResolution > 0 ? m_Environment.data() : nullptr;
    list.environmentResolution = m_EnvironmentResolution;
    list.environmentGuid = m_EnvironmentGuid;
    list.properties = &m_WorkerProperties;
    list.threadCount = group ? std::max(1, group->GetThreadCount()) : 1;
    list.cursor.resize(static_cast<size_t>(list.threadCount));
    for (int32_t t = 0; t < list.threadCount; ++t)
        list.cursor[static_cast<size_t>(t)] = static_cast<size_t>(t);
    if (group && !m_Systems.empty())
    {
        // The group's threads are started by the first solve that has a system to work on, and are
        // kept for the later ones.
        if (!m_ThreadsStarted)
        {
            group->StartThreads();
            m_ThreadsStarted = true;
        }
        std::vector<TaskRecord> tasks(static_cast<size_t>(list.threadCount));
        for (int32_t t = 0; t < list.threadCount; ++t)
            tasks[static_cast<size_t>(t)] = TaskRecord{&list, nullptr, t, 0};
        // The tasks point at a list on this stack and the results are read right after, so
        // RunTasks must not return before all tasks are done.
        group->RunTasks(tasks.data());
    }
    else
        while (ExecuteTaskList(&list, 0))
        {
        }
    // Textures are written one system after another from this thread, and skipped where
    // PrepareOutput finds nothing changed.
    for (CpuSystem* s : m_Systems)
        if (s->IsValid() && s->PrepareOutput(m_WorkerProperties.m_IndirectOutputScale))
            s->UpdateOutput(0, m_Updater, m_WorkerProperties.m_IndirectOutputScale);
    // Run after the systems so that the probes gather the radiance of this solve, not of the one
    // before.
    for (ProbeSet* ps : m_ProbeSets)
        ps->Solve(m_Systems);
    m_SolveCount.fetch_add(1);
}

// Queues a solve unless enough are already queued or running. With a limit of 1, calls made before
// the first solve ends do nothing, so solves cannot pile up behind a slow worker.
void MultithreadCpuUpdateManager::UpdateStep()
{
    if (m_InFlight.load() >= std::max(1, m_MaxInFlight))
        return;
    m_InFlight.fetch_add(1);
    Enqueue(kCommandSolve, nullptr, 0);
}

// The same test as in UpdateStep: while this is true, a step would be skipped.
bool MultithreadCpuUpdateManager::IsBusy() const
{
    return m_InFlight.load() >= std::max(1, m_MaxInFlight);
}

// Blocks until the worker has run everything this caller queued before. The ticket is the number
// of flushes posted so far: after two earlier ones it is 3, and the wait ends when the worker has
// counted three.
void MultithreadCpuUpdateManager::Flush()
{
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(m_RingMutex);
        if (m_Stopped)
            return;
        ticket = ++m_FlushPosted;
    }
    Enqueue(kCommandFlush, nullptr, 0);
    std::unique_lock<std::mutex> lock(m_RingMutex);
    m_FlushDone.wait(lock, [&] { return m_FlushDoneCount >= ticket || m_Stopped; });
}

// Lets the worker finish what is queued, then joins it. May be called again, as a joined thread is
// no longer joinable.
void MultithreadCpuUpdateManager::Stop()
{
    if (!m_Worker.joinable())
        return;
    Enqueue(kCommandQuit, nullptr, 0);
    // Joined without holding the mutex, which the worker needs to reach the quit command.
    m_Worker.join();
    std::lock_guard<std::mutex> lock(m_RingMutex);
    m_Stopped = true;
    // Wakes callers still waiting for room or for a flush; they see m_Stopped and give up.
    m_FlushDone.notify_all();
}

// Answers from a record kept when commands are queued, so a system is known before the worker has
// taken it and unknown as soon as its removal is queued.
bool MultithreadCpuUpdateManager::IsSystemKnown(const Geo::GeoGuid& guid) const
{
    return m_KnownSystems.count(guid) != 0;
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const InputWorkspace* workspace, const VisibilityData* visibility,
                                                     int32_t precisionHint)
{
    return new CpuSystem(workspace, visibility, precisionHint);
}

// Returns null for missing input or when the cluster counts do not match. The caller owns the
// system until EnqueueAddSystem accepts it.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility,
                                                       int32_t precisionHint)
{
    if (workspace == nullptr || visibility == nullptr)
        return nullptr;
    CpuSystem* s = CreateSystem(workspace, visibility, precisionHint);
    if (s && !s->IsValid())
    {
        delete s;
        return nullptr;
    }
    return s;
}

// Takes over both textures in every case: on failure they are deleted here, otherwise they pass to
// the space. An output without a usable cluster map gives null.
SolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance,
                                                                        IGpuTexture* directionality, int32_t format)
{
    if (core.outputWidth <= 0 || core.outputHeight <= 0 || core.texelClusters.data == nullptr ||
        core.texelClusters.length < static_cast<int64_t>(core.outputWidth) * core.outputHeight * 4)
    {
        delete irradiance;
        delete directionality;
        return nullptr;
    }
    // A texture of another format than the output's is refused; the output
    // then goes nowhere.
    auto checked = [](IGpuTexture* texture, int32_t kitFormat) {
        if (texture == nullptr || texture->IsFormatCompatible(kitFormat))
            return texture;
        Geo::KitLog(Geo::kKitLogError, "SetGpuTexture: incompatible texture format");
        delete texture;
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return static_cast<IGpuTexture*>(nullptr);
    };
    irradiance = checked(irradiance, format == kIrradianceFormatRGB9E5 ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBA8);
    directionality = checked(directionality, kGpuTextureFormatRGBA8);
    return new SolutionSpace(core, irradiance, directionality, format);
}

// Acts at once on the calling thread instead of through the ring, so it belongs before the system
// is queued; afterwards the worker may be using it.
void MultithreadCpuUpdateManager::AttachSolutionSpace(CpuSystem& system, SolutionSpace* space)
{
    system.AttachSolutionSpace(space);
}

bool MultithreadCpuUpdateManager::IsStopped() const
{
    std::lock_guard<std::mutex> lock(m_RingMutex);
    return m_Stopped;
}

// True means that the worker has been given the system; on false it stays with the caller.
bool MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    // A stopped worker would never take it.
    if (system == nullptr || IsStopped())
        return false;
    // The GUID is read before the pointer is queued, because from then on the worker may delete
    // the system.
    m_KnownSystems[system->GetGuid()] = true;
    Enqueue(kCommandAddSystem, &system, sizeof(system));
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& guid)
{
    m_KnownSystems.erase(guid);
    RemoveInfo info{guid};
    Enqueue(kCommandRemoveSystem, &info, sizeof(info));
}

// Both arrays are copied into the command, so the caller may free them on return. For 100 clusters
// they take 2 * 300 floats, 2400 bytes, after the header.
void MultithreadCpuUpdateManager::EnqueueSetMaterial(const Geo::GeoGuid& system, const float* albedo, const float* emission,
                                                     int32_t clusterCount)
{
    if (clusterCount <= 0 || albedo == nullptr || emission == nullptr)
        return;
    const size_t floats = static_cast<size_t>(clusterCount) * 3;
    std::vector<uint8_t> bytes(sizeof(MaterialHeader) + floats * 2 * sizeof(float));
    MaterialHeader h{system, clusterCount, 0};
    std::memcpy(bytes.data(), &h, sizeof(h));
    std::memcpy(bytes.data() + sizeof(h), albedo, floats * sizeof(float));
    std::memcpy(bytes.data() + sizeof(h) + floats * sizeof(float), emission, floats * sizeof(float));
    Enqueue(kCommandSetMaterial, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The worker writes to the output buffer in later solves, so it has to stay valid until the set's
// removal has been executed, for instance after a Flush.
ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore& core, int32_t, const float* positions,
                                                        int32_t coefficients, float* output, size_t outputBytes)
{
    if (coefficients != 9 || core.probeCount < 0)
        return nullptr;
    return new ProbeSet(core, positions, coefficients, output, outputBytes);
}

bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr || IsStopped())
        return false;
    Enqueue(kCommandAddProbeSet, &probeSet, sizeof(probeSet));
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& guid)
{
    RemoveInfo info{guid};
    Enqueue(kCommandRemoveProbeSet, &info, sizeof(info));
}

void MultithreadCpuUpdateManager::EnqueueUpdateLight(const InputLight& light)
{
    Enqueue(kCommandUpdateLight, &light, sizeof(light));
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& key)
{
    Enqueue(kCommandRemoveLight, &key, sizeof(key));
}

void MultithreadCpuUpdateManager::EnqueueUpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels)
{
    if (resolution <= 0 || texels == nullptr)
        return;
    // At resolution 128 the texels take 1572864 bytes, more than the ring's first 1048576, so
    // Enqueue waits for an empty ring and enlarges it.
    const size_t floats = static_cast<size_t>(resolution) * resolution * 6 * 4;
    std::vector<uint8_t> bytes(sizeof(EnvironmentHeader) + floats * sizeof(float));
    EnvironmentHeader h{guid, resolution, 0};
    std::memcpy(bytes.data(), &h, sizeof(h));
    std::memcpy(bytes.data() + sizeof(h), texels, floats * sizeof(float));
    Enqueue(kCommandUpdateEnvironment, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void MultithreadCpuUpdateManager::EnqueueRemoveEnvironment(const Geo::GeoGuid& guid)
{
    Enqueue(kCommandRemoveEnvironment, &guid, sizeof(guid));
}

void MultithreadCpuUpdateManager::EnqueueSetSystemEnvironment(const Geo::GeoGuid& system, const Geo::GeoGuid& environment)
{
    TargetEnvironment t{system, environment};
    Enqueue(kCommandSetSystemEnvironment, &t, sizeof(t));
}

void MultithreadCpuUpdateManager::EnqueueSetProbeSetEnvironment(const Geo::GeoGuid& probeSet, const Geo::GeoGuid& environment)
{
    TargetEnvironment t{probeSet, environment};
    Enqueue(kCommandSetProbeSetEnvironment, &t, sizeof(t));
}

// The two pointers must stay valid until the command has run, and their targets mean nothing
// before that; a Flush after this call ensures both.
void MultithreadCpuUpdateManager::EnqueueCopyInputLighting(const Geo::GeoGuid& system, float** copy, int32_t* count)
{
    if (copy == nullptr || count == nullptr)
        return;
    InputLightingCopy c{system, copy, count};
    Enqueue(kCommandCopyInputLighting, &c, sizeof(c));
}

void MultithreadCpuUpdateManager::EnqueueMarkAllSystemsForUpdate()
{
    Enqueue(kCommandMarkAllSystems, nullptr, 0);
}

void MultithreadCpuUpdateManager::EnqueueSetUpdateCounter(int32_t counter)
{
    Enqueue(kCommandSetUpdateCounter, &counter, sizeof(counter));
}

bool MultithreadCpuUpdateManager::EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    // Negated so that NaN is refused along with zero and negative values; nothing is changed then.
    if (!(properties.m_Reserved6 > 0.0f))
        return false;
    // The limit applies at once, as UpdateStep and IsBusy read it on the calling side, while the
    // rest takes effect for solves queued after this command. A limit of 0 is raised to 1, so that
    // a step can still queue a solve.
    m_MaxInFlight = std::max(1, properties.m_MaxUpdatesInFlight);
    Enqueue(kCommandSetWorkerProperties, &properties, sizeof(properties));
    return true;
}
}
