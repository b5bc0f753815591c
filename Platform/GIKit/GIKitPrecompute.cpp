/*
 * Turns static instances laid out in an output atlas into clusters, their form factors, sky
 * visibility and per-probe weights. PrecomputeSystem runs its stages in a fixed order, as each
 * reads what earlier ones left: triangles are rasterised into per-texel position, normal and
 * instance arrays, the texels are grouped into clusters, and the clusters feed the form factors,
 * the sky rays and the probe weights. Those three stages cast against one world-space triangle
 * list, so instances shadow each other. SetBlock copies the results into data blocks that
 * PrecomputeOutput's destructor releases.
 */
#include "Platform/GIKit/GIKitPrecompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
const float kPi = 3.14159265358979f;

struct Triangle
{
    float p[3][3];
};

void Sub(const float* a, const float* b, float* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] - b[k];
}
float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector stays zero instead of becoming NaN. Normals that cancel out can therefore reach
// the form factors as zero, where the cosine comes out as 0 and the pair is skipped.
void Normalize(float* v)
{
    const float l = std::sqrt(Dot(v, v));
    if (l > 0)
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
}

// Whether the segment from a towards b (0 < t < 1) hits a triangle.
bool Occluded(const std::vector<Triangle>& tris, const float* a, const float* b)
{
    // Solves ray against triangle by the Moller-Trumbore method. dir is left unnormalised so that
    // s runs from 0 at a to 1 at b.
    float dir[3];
    Sub(b, a, dir);
    for (const Triangle& t : tris)
    {
        float e1[3], e2[3], pv[3], tv[3], qv[3];
        Sub(t.p[1], t.p[0], e1);
        Sub(t.p[2], t.p[0], e2);
        Cross(dir, e2, pv);
        const float det = Dot(e1, pv);
        // A determinant near zero means the segment runs parallel to the triangle or the triangle
        // has no area. The sign is not tested, so a triangle blocks from both sides.
        if (std::fabs(det) < 1e-12f)
            continue;
        const float inv = 1.0f / det;
        Sub(a, t.p[0], tv);
        const float u = Dot(tv, pv) * inv;
        if (u < 0 || u > 1)
            continue;
        Cross(tv, e1, qv);
        const float v = Dot(dir, qv) * inv;
        if (v < 0 || u + v > 1)
            continue;
        const float s = Dot(e2, qv) * inv;
        if (s > 1e-3f && s < 1 - 1e-3f)
            return true;
    }
    return false;
}

template<class T>
void SetBlock(DataBlock& block, const std::vector<T>& values)
{
    // The old contents go first, so a block can be filled again, and an empty vector just leaves
    // it freed. length counts bytes, not elements: 6 uint32_t values give 24.
    FreeDataBlock(block);
    const size_t bytes = values.size() * sizeof(T);
    if (bytes == 0)
        return;
    block.data = Geo::KitAlloc(bytes, 16, "DataBlock");
    if (block.data == nullptr)
        return;
    std::memcpy(block.data, values.data(), bytes);
    block.length = static_cast<int32_t>(bytes);
}

// Barycentric coordinates of p in the 2D triangle (a, b, c); false when
// outside or degenerate.
bool Barycentric(const float* a, const float* b, const float* c, const float* p, float w[3])
{
    // Twice the signed area of the triangle. Its sign cancels in the divisions below, so both
    // windings are accepted.
    const float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    if (std::fabs(d) < 1e-12f)
        return false;
    w[0] = ((b[1] - c[1]) * (p[0] - c[0]) + (c[0] - b[0]) * (p[1] - c[1])) / d;
    w[1] = ((c[1] - a[1]) * (p[0] - c[0]) + (a[0] - c[0]) * (p[1] - c[1])) / d;
    w[2] = 1 - w[0] - w[1];
    // The tolerance keeps a point on an edge shared by two triangles from being missed by both
    // through rounding. Both may then accept it, and the caller lets the later one win.
    const float e = -1e-4f;
    return w[0] >= e && w[1] >= e && w[2] >= e;
}

// Fixed directions over the upper hemisphere of +z, cosine distributed.
void HemisphereDirections(std::vector<float>& out)
{
    const int rings = 4, perRing = 8;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < perRing; ++s)
        {
            // Evenly spaced u with radius sqrt(u) spreads points evenly over the unit disc, and
            // lifting them to the sphere gives the cosine distribution. Ring 0 has u = 0.125 and z
            // = 0.935, ring 3 has u = 0.875 and z = 0.354. Odd rings turn by half a step so that
            // directions do not line up.
            const float u = (r + 0.5f) / rings;
            const float phi = 2 * kPi * (s + 0.5f * (r & 1)) / perRing;
            const float sr = std::sqrt(u);
            out.push_back(sr * std::cos(phi));
            out.push_back(sr * std::sin(phi));
            out.push_back(std::sqrt(1 - u));
        }
}
}

// Releases the blocks that SetBlock filled. Copying is deleted in the header, so no two outputs
// end up owning the same block.
PrecomputeOutput::~PrecomputeOutput()
{
    FreeDataBlock(inputWorkspace.clusters);
    FreeDataBlock(inputWorkspace.texelCounts);
    FreeDataBlock(visibility.block);
    FreeDataBlock(material.albedo);
    FreeDataBlock(material.emission);
    FreeDataBlock(systemCore.texelClusters);
    FreeDataBlock(systemCore.texelNormals);
    FreeDataBlock(probeSetCore.weights);
}

// Writes to out only after the last check, so a false return leaves out as it was. error may be
// null; the reasons are string literals and must not be freed.
bool PrecomputeSystem(const PrecomputeInput& in, PrecomputeOutput& out, const char** error)
{
    const char* unused;
    if (error == nullptr)
        error = &unused;
    // A clusterTexels of zero or less counts as 1, which keeps the block count below from dividing
    // by zero.
    const int32_t w = in.outputWidth, h = in.outputHeight, ct = std::max(1, in.clusterTexels);
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024)
    {
        *error = "the output size must be 1 to 1024 texels";
        return false;
    }
    std::vector<Triangle> tris;
    // Per texel: world position, normal, instance; -1 where no triangle lies.
    std::vector<float> texPos(static_cast<size_t>(w) * h * 3, 0), texNormal(static_cast<size_t>(w) * h * 3, 0);
    std::vector<int32_t> texInstance(static_cast<size_t>(w) * h, -1);
    for (size_t i = 0; i < in.instances.size(); ++i)
    {
        const PrecomputeInstance& inst = in.instances[i];
        const size_t vertices = inst.positions.size() / 3;
        if (inst.normals.size() != vertices * 3 || inst.uvs.size() != vertices * 2 || inst.indices.size() % 3 != 0)
        {
            *error = "an instance's vertex lists differ in length";
            return false;
        }
        if (inst.rectX < 0 || inst.rectY < 0 || inst.rectWidth <= 0 || inst.rectHeight <= 0 ||
            inst.rectX + inst.rectWidth > w || inst.rectY + inst.rectHeight > h)
        {
            *error = "an instance's rectangle lies outside the output";
            return false;
        }
        for (size_t t = 0; t + 2 < inst.indices.size(); t += 3)
        {
            const uint32_t v[3] = {inst.indices[t], inst.indices[t + 1], inst.indices[t + 2]};
            if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices)
            {
                *error = "an index names no vertex";
                return false;
            }
            Triangle tri;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    tri.p[c][k] = inst.positions[v[c] * 3 + k];
            tris.push_back(tri);
            // Rasterise the triangle's atlas coordinates at texel centres.
            for (int32_t y = inst.rectY; y < inst.rectY + inst.rectHeight; ++y)
                for (int32_t x = inst.rectX; x < inst.rectX + inst.rectWidth; ++x)
                {
                    // The texel centre in the rectangle's own 0..1 coordinates: with rectX 4 and
                    // rectWidth 8, texel 4 maps to 0.0625 and texel 11 to 0.9375.
                    const float p[2] = {(x - inst.rectX + 0.5f) / inst.rectWidth, (y - inst.rectY + 0.5f) / inst.rectHeight};
                    float bw[3];
                    if (!Barycentric(&inst.uvs[v[0] * 2], &inst.uvs[v[1] * 2], &inst.uvs[v[2] * 2], p, bw))
                        continue;
                    const size_t texel = static_cast<size_t>(y) * w + x;
                    texInstance[texel] = static_cast<int32_t>(i);
                    for (int k = 0; k < 3; ++k)
                    {
                        // Reset before summing, since an earlier triangle may have claimed this
                        // texel. The last triangle to cover it decides its position, normal and
                        // instance.
                        texPos[texel * 3 + k] = 0;
                        texNormal[texel * 3 + k] = 0;
                        for (int c = 0; c < 3; ++c)
                        {
                            texPos[texel * 3 + k] += bw[c] * inst.positions[v[c] * 3 + k];
                            texNormal[texel * 3 + k] += bw[c] * inst.normals[v[c] * 3 + k];
                        }
                    }
                    Normalize(&texNormal[texel * 3]);
                }
        }
    }

    // Clusters: the covered texels of each ct x ct block of one instance.
    std::vector<ClusterRecord> clusters;
    // These lists grow in step with clusters, so one index names the same cluster in each.
    std::vector<float> albedo, emission;
    std::vector<uint32_t> texelCounts;
    std::vector<int32_t> texelCluster(static_cast<size_t>(w) * h, -1);
    // Rounded up so that a partial block at the edge still counts: w = 5 with ct = 2 gives 3
    // blocks, the last one texel wide through the std::min below.
    const int32_t bw = (w + ct - 1) / ct, bh = (h + ct - 1) / ct;
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx)
        {
            // A block may hold texels of several instances: one cluster each.
            for (size_t i = 0; i < in.instances.size(); ++i)
            {
                ClusterRecord c = {};
                uint32_t count = 0;
                for (int32_t y = by * ct; y < std::min(h, (by + 1) * ct); ++y)
                    for (int32_t x = bx * ct; x < std::min(w, (bx + 1) * ct); ++x)
                    {
                        const size_t texel = static_cast<size_t>(y) * w + x;
                        if (texInstance[texel] != static_cast<int32_t>(i))
                            continue;
                        for (int k = 0; k < 3; ++k)
                        {
                            c.position[k] += texPos[texel * 3 + k];
                            c.normal[k] += texNormal[texel * 3 + k];
                        }
                        // The index this cluster gets when it is pushed below. A texel found here
                        // makes count non-zero, so the push is certain to follow.
                        texelCluster[texel] = static_cast<int32_t>(clusters.size());
                        ++count;
                    }
                if (count == 0)
                    continue;
                for (int k = 0; k < 3; ++k)
                    c.position[k] /= static_cast<float>(count);
                Normalize(c.normal);
                clusters.push_back(c);
                texelCounts.push_back(count);
                const PrecomputeInstance& inst = in.instances[i];
                albedo.insert(albedo.end(), inst.albedo, inst.albedo + 3);
                emission.insert(emission.end(), inst.emission, inst.emission + 3);
            }
        }
    const int32_t n = static_cast<int32_t>(clusters.size());
    if (n == 0)
    {
        *error = "no triangle covers an output texel";
        return false;
    }
    // Cluster areas: the world area of the triangles over their texels.
    for (size_t i = 0; i < in.instances.size(); ++i)
    {
        const PrecomputeInstance& inst = in.instances[i];
        double area = 0;
        for (size_t t = 0; t + 2 < inst.indices.size(); t += 3)
        {
            float e1[3], e2[3], cr[3];
            Sub(&inst.positions[inst.indices[t + 1] * 3], &inst.positions[inst.indices[t] * 3], e1);
            Sub(&inst.positions[inst.indices[t + 2] * 3], &inst.positions[inst.indices[t] * 3], e2);
            Cross(e1, e2, cr);
            area += 0.5 * std::sqrt(Dot(cr, cr));
        }
        uint32_t covered = 0;
        for (int32_t t : texInstance)
            covered += t == static_cast<int32_t>(i) ? 1u : 0u;
        // The instance's world area is shared evenly among the texels it holds, so its cluster
        // areas add up to that area again. An area of 8 over 16 texels gives 0.5 each, and a
        // cluster of 4 texels gets 2.
        const float perTexel = covered ? static_cast<float>(area / covered) : 0.0f;
        for (int32_t c = 0; c < n; ++c)
            for (size_t texel = 0; texel < texelCluster.size(); ++texel)
                if (texelCluster[texel] == c && texInstance[texel] == static_cast<int32_t>(i))
                    clusters[static_cast<size_t>(c)].area += perTexel;
    }

    // Form factors from cluster i to cluster j (disc approximation), with
    // visibility along the line between their centres.
    std::vector<float> ff(static_cast<size_t>(n) * n, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const ClusterRecord& a = clusters[static_cast<size_t>(i)];
            const ClusterRecord& b = clusters[static_cast<size_t>(j)];
            float d[3];
            Sub(b.position, a.position, d);
            const float r2 = Dot(d, d);
            // Clusters at the same point have no direction between them and would divide by zero;
            // their factor stays 0.
            if (r2 <= 1e-8f)
                continue;
            const float r = std::sqrt(r2);
            // d points from a to b, hence the minus sign for b. Clusters that face away from each
            // other exchange nothing.
            const float ci = Dot(a.normal, d) / r;
            const float cj = -Dot(b.normal, d) / r;
            if (ci <= 0 || cj <= 0)
                continue;
            float pa[3], pb[3];
            for (int k = 0; k < 3; ++k)
            {
                // Both ends are lifted off their surfaces so that the clusters' own triangles do
                // not block the segment.
                pa[k] = a.position[k] + a.normal[k] * 1e-3f;
                pb[k] = b.position[k] + b.normal[k] * 1e-3f;
            }
            if (Occluded(tris, pa, pb))
                continue;
            // Adding b.area to the denominator keeps the factor below 1 at close range. Two
            // clusters facing each other with b.area = 1 get 0.24 at distance 1 and 0.97 at
            // distance 0.1, where the plain quotient would reach 31.8. Only b's area enters, so
            // the matrix is not symmetric in general.
            ff[static_cast<size_t>(i) * n + j] = b.area * ci * cj / (kPi * r2 + b.area);
        }
    // Sky visibility over fixed hemisphere directions.
    std::vector<float> hemi;
    HemisphereDirections(hemi);
    const float farDistance = 1000.0f;
    for (ClusterRecord& c : clusters)
    {
        float t1[3] = {1, 0, 0};
        // The starting axis must not lie close to the normal, or the cross product below would be
        // nearly zero.
        if (std::fabs(c.normal[0]) > 0.9f)
        {
            t1[0] = 0;
            t1[1] = 1;
        }
        float t2[3];
        Cross(c.normal, t1, t2);
        Normalize(t2);
        // The cross product of two perpendicular unit vectors has unit length, so t1 needs no
        // Normalize.
        Cross(t2, c.normal, t1);
        int open = 0;
        const int rays = static_cast<int>(hemi.size() / 3);
        for (int r = 0; r < rays; ++r)
        {
            float from[3], to[3];
            for (int k = 0; k < 3; ++k)
            {
                const float dir = hemi[r * 3] * t1[k] + hemi[r * 3 + 1] * t2[k] + hemi[r * 3 + 2] * c.normal[k];
                from[k] = c.position[k] + c.normal[k] * 1e-3f;
                to[k] = from[k] + dir * farDistance;
            }
            open += Occluded(tris, from, to) ? 0 : 1;
        }
        // The directions are already cosine distributed, so the plain share of open rays is the
        // cosine-weighted visibility: 24 open rays of 32 give 0.75.
        c.skyVisibility = static_cast<float>(open) / rays;
    }

    // The objects.
    out.inputWorkspace.guid = in.systemGuid;
    SetBlock(out.inputWorkspace.clusters, clusters);
    SetBlock(out.inputWorkspace.texelCounts, texelCounts);
    // Holds the cluster count in four bytes, then the n * n factors row by row: 2 clusters take 4
    // + 16 = 20 bytes.
    std::vector<uint8_t> visData(4 + ff.size() * sizeof(float));
    const uint32_t un = static_cast<uint32_t>(n);
    std::memcpy(visData.data(), &un, 4);
    std::memcpy(visData.data() + 4, ff.data(), ff.size() * sizeof(float));
    SetBlock(out.visibility.block, visData);
    out.material.guid = in.systemGuid;
    SetBlock(out.material.albedo, albedo);
    SetBlock(out.material.emission, emission);
    out.systemCore.guid = in.systemGuid;
    out.systemCore.outputWidth = w;
    out.systemCore.outputHeight = h;
    out.systemCore.clusterCount = n;
    SetBlock(out.systemCore.texelClusters, texelCluster);
    std::vector<uint8_t> normals(static_cast<size_t>(w) * h * 4, 0);
    std::vector<uint32_t> albedoTexels(static_cast<size_t>(w) * h, 0);
    for (size_t texel = 0; texel < texelCluster.size(); ++texel)
    {
        if (texInstance[texel] < 0)
            continue;
        // Maps -1..1 to 0..255, so a component of 0 becomes 128. Uncovered texels keep 0 in all
        // four bytes, which makes the fourth a coverage flag.
        for (int k = 0; k < 3; ++k)
            normals[texel * 4 + k] = static_cast<uint8_t>(std::lround((texNormal[texel * 3 + k] * 0.5f + 0.5f) * 255.0f));
        normals[texel * 4 + 3] = 255;
        const float* a = in.instances[static_cast<size_t>(texInstance[texel])].albedo;
        // Clamped, because a value above 1 would spill into the next channel. Red lands in the
        // lowest byte: an albedo of 0.5 in each channel gives 0xFF808080.
        auto q = [](float v) { return static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); };
        albedoTexels[texel] = q(a[0]) | q(a[1]) << 8 | q(a[2]) << 16 | 255u << 24;
    }
    SetBlock(out.systemCore.texelNormals, normals);
    out.albedoTexture.Init(w, h, albedoTexels.data());
    out.chartWidth = w * 2;
    out.chartHeight = h * 2;
    // Each output texel becomes a 2 x 2 block holding its instance index, or -1 where it is
    // uncovered: chart column 5 reads texel column 2.
    out.chartIds.assign(static_cast<size_t>(out.chartWidth) * out.chartHeight, -1);
    for (int32_t y = 0; y < out.chartHeight; ++y)
        for (int32_t x = 0; x < out.chartWidth; ++x)
            out.chartIds[static_cast<size_t>(y) * out.chartWidth + x] = texInstance[static_cast<size_t>(y / 2) * w + x / 2];

    // Probes: every visible cluster's solid angle seen from the probe.
    const int32_t probes = static_cast<int32_t>(in.probePositions.size() / 3);
    out.probeSetCore.guid = in.probeSetGuid;
    out.probeSetCore.probeCount = probes;
    out.probeSetCore.clusterCount = n;
    std::vector<ProbeClusterWeight> weights(static_cast<size_t>(probes) * n);
    for (int32_t p = 0; p < probes; ++p)
    {
        const float* pos = &in.probePositions[static_cast<size_t>(p) * 3];
        out.probePositions.insert(out.probePositions.end(), {pos[0], pos[1], pos[2], 1.0f});
        for (int32_t c = 0; c < n; ++c)
        {
            const ClusterRecord& cl = clusters[static_cast<size_t>(c)];
            ProbeClusterWeight& wgt = weights[static_cast<size_t>(p) * n + c];
            float d[3];
            Sub(cl.position, pos, d);
            const float r2 = Dot(d, d);
            if (r2 <= 1e-8f)
                continue;
            const float r = std::sqrt(r2);
            // Stored before the visibility test, so a hidden cluster still has a direction beside
            // its untouched weight.
            for (int k = 0; k < 3; ++k)
                wgt.direction[k] = d[k] / r;
            const float cosc = -Dot(cl.normal, d) / r;
            float from[3];
            for (int k = 0; k < 3; ++k)
                from[k] = cl.position[k] + cl.normal[k] * 1e-3f;
            if (cosc <= 0 || Occluded(tris, pos, from))
                continue;
            // The solid angle of a small disc. The added cl.area / kPi makes it tend to kPi
            // instead of growing without bound as the probe nears the cluster. An area of 1 seen
            // straight on from distance 1 gives 0.76. No cosine is taken at the probe, which has
            // no surface.
            wgt.weight = cl.area * cosc / (r2 + cl.area / kPi);
        }
    }
    SetBlock(out.probeSetCore.weights, weights);
    return true;
}
}
