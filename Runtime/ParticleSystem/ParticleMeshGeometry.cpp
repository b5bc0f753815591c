/*
 * Builds the vertices and indices of particles drawn as meshes, one transformed mesh copy per
 * particle. GenerateMeshGeometry picks the single or multi-mesh entry, and both run Generate,
 * which resolves the mesh channels into a MeshSource, fills the per-particle stream records and
 * walks the particles in draw order. For each it computes a ParticleFrame, completes the record,
 * runs the vertex writer chosen from kWriters and copies the indices, offset to the particle's
 * first vertex. The scratch colours, sheet values and sort pairs must be ready before. A particle
 * that doesn't fit ends the walk, so none is written in part.
 */
#include "Runtime/ParticleSystem/ParticleMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleModuleSet.h"
#include "Runtime/ParticleSystem/ParticleVertexStreams.h"

void CopyOffsetIndices32To32(uint32_t* d, const uint32_t* s, size_t count, uint32_t base)
{
    for (size_t i = 0; i < count; ++i)
        d[i] = s[i] + base;
}
// The narrowing keeps the low 16 bits, so base plus index has to stay below 65536. SetupMeshDraw
// sees to that by choosing 16-bit indices only where the vertex total fits.
void CopyOffsetIndices32To16(uint16_t* d, const uint32_t* s, size_t count, uint32_t base)
{
    for (size_t i = 0; i < count; ++i)
        d[i] = static_cast<uint16_t>(s[i] + base);
}
// Serves a 16-bit mesh in a 32-bit draw: index 5 with base 70000 becomes 70005, which 16 bits
// could not hold.
void CopyOffsetIndices16To32(uint32_t* d, const uint16_t* s, size_t count, uint32_t base)
{
    for (size_t i = 0; i < count; ++i)
        d[i] = uint32_t(s[i]) + base;
}
void CopyOffsetIndices16To16(uint16_t* d, const uint16_t* s, size_t count, uint32_t base)
{
    for (size_t i = 0; i < count; ++i)
        d[i] = static_cast<uint16_t>(s[i] + base);
}

namespace
{
// A mesh channel as a pointer and a byte stride; a missing channel is a
// stride-0 pointer at a constant. Channels in other formats are converted
// to floats (colours to bytes) once per job.
struct ChannelSource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    const float* Float(uint32_t v) const { return reinterpret_cast<const float*>(data + size_t(v) * stride); }
};

// The channels may point into the converted arrays of the same object, so it must stay in place
// and alive while vertices are written, and each array is filled once.
struct MeshSource
{
    uint32_t vertexCount = 0;
    ChannelSource position, normal, color, tangent, uv[4];
    const ParticleMeshEntry* entry = nullptr;
    dynamic_array<float> converted[8];
    dynamic_array<uint32_t> convertedColor;

    MeshSource()
    {
        for (dynamic_array<float>& a : converted)
            a.set_memory_label(kMemTempJobAlloc);
        convertedColor.set_memory_label(kMemTempJobAlloc);
    }
};

// Four floats, because the tangent reads four components from it; normals and coordinates read
// fewer.
const float kZeros[4] = {0, 0, 0, 0};
const uint32_t kWhite = 0xFFFFFFFFu;

// Normalised formats map to 0 to 1 or -1 to 1. The signed ones have one extra negative value, -128
// / 127 = -1.008, which the clamp brings back to -1. An unhandled format reads as 0.
float ReadComponent(const uint8_t* p, int format, int k)
{
    switch (format)
    {
    case kVertexFormatFloat: { float f; std::memcpy(&f, p + 4 * k, 4); return f; }
    case kVertexFormatFloat16: { uint16_t h; std::memcpy(&h, p + 2 * k, 2); return VertexHalfToFloat(h); }
    case kVertexFormatUNorm8: case kVertexFormatColor: return float(p[k]) / 255.0f;
    case kVertexFormatSNorm8: return std::max(float(int8_t(p[k])) / 127.0f, -1.0f);
    case kVertexFormatUNorm16: { uint16_t u; std::memcpy(&u, p + 2 * k, 2); return float(u) / 65535.0f; }
    case kVertexFormatSNorm16: { int16_t s; std::memcpy(&s, p + 2 * k, 2); return std::max(float(s) / 32767.0f, -1.0f); }
    default: return 0.0f;
    }
}

// The channel with `want` float components: used in place when it is
// float with at least that many, else converted.
ChannelSource FloatChannel(const VertexData& vd, int channel, int want, dynamic_array<float>& storage)
{
    // A missing channel comes back with a null pointer, which BuildMeshSource replaces with a
    // constant or, for later coordinate channels, with the one before.
    ChannelSource s;
    if (!vd.HasChannel(channel))
        return s;
    uint32_t stride = 0;
    const uint8_t* p = vd.GetChannelData(channel, 0, stride);
    const ChannelInfo& info = vd.GetChannel(channel);
    if (p == nullptr)
        return s;
    if (info.format == kVertexFormatFloat && info.dimension >= want)
        return ChannelSource{p, stride};
    const uint32_t n = vd.GetVertexCount();
    // Packs the components tightly and fills those the mesh lacks with 0: a two-component position
    // becomes x, y, 0 with a stride of 12 bytes.
    storage.resize_uninitialized(size_t(n) * size_t(want));
    for (uint32_t v = 0; v < n; ++v)
        for (int k = 0; k < want; ++k)
            storage[size_t(v) * want + k] = k < info.dimension ? ReadComponent(p + size_t(v) * stride, info.format, k) : 0.0f;
    return ChannelSource{reinterpret_cast<const uint8_t*>(storage.data()), uint32_t(want * 4)};
}

ChannelSource ColorChannel(const VertexData& vd, dynamic_array<uint32_t>& storage)
{
    ChannelSource s{reinterpret_cast<const uint8_t*>(&kWhite), 0};
    if (!vd.HasChannel(kShaderChannelColor))
        return s;
    uint32_t stride = 0;
    const uint8_t* p = vd.GetChannelData(kShaderChannelColor, 0, stride);
    const ChannelInfo& info = vd.GetChannel(kShaderChannelColor);
    if (p == nullptr)
        return s;
    if ((info.format == kVertexFormatColor || info.format == kVertexFormatUNorm8) && info.dimension == 4)
        return ChannelSource{p, stride};
    const uint32_t n = vd.GetVertexCount();
    storage.resize_uninitialized(n);
    for (uint32_t v = 0; v < n; ++v)
    {
        // Components the mesh lacks stay 255, so a three-component colour is opaque. Adding 0.5
        // rounds to nearest: 0.5 * 255 + 0.5 = 128.
        uint8_t c[4] = {255, 255, 255, 255};
        for (int k = 0; k < std::min<int>(info.dimension, 4); ++k)
            c[k] = static_cast<uint8_t>(std::min(std::max(ReadComponent(p + size_t(v) * stride, info.format, k), 0.0f), 1.0f) * 255.0f + 0.5f);
        std::memcpy(&storage[v], c, 4);
    }
    return ChannelSource{reinterpret_cast<const uint8_t*>(storage.data()), 4};
}

void BuildMeshSource(const ParticleMeshEntry& entry, MeshSource& m)
{
    const VertexData& vd = entry.sharedData->m_VertexData;
    m.entry = &entry;
    m.vertexCount = vd.GetVertexCount();
    m.position = FloatChannel(vd, kShaderChannelVertex, 3, m.converted[0]);
    // Without positions there is nothing to transform, so the mesh yields no vertices.
    if (m.position.data == nullptr)
        m.vertexCount = 0;
    m.normal = FloatChannel(vd, kShaderChannelNormal, 3, m.converted[1]);
    if (m.normal.data == nullptr)
        m.normal = ChannelSource{reinterpret_cast<const uint8_t*>(kZeros), 0};
    m.tangent = FloatChannel(vd, kShaderChannelTangent, 4, m.converted[7]);
    if (m.tangent.data == nullptr)
        m.tangent = ChannelSource{reinterpret_cast<const uint8_t*>(kZeros), 0};
    m.color = ColorChannel(vd, m.convertedColor);
    for (int k = 0; k < 4; ++k)
    {
        m.uv[k] = FloatChannel(vd, kShaderChannelTexCoord0 + k, 2, m.converted[3 + k]);
        // A channel the mesh lacks reads as the one before it.
        if (m.uv[k].data == nullptr)
            m.uv[k] = k == 0 ? ChannelSource{reinterpret_cast<const uint8_t*>(kZeros), 0} : m.uv[k - 1];
    }
}

// ---- per particle

struct ParticleFrame
{
    // Rotation without scale, so normals and tangents keep their length; the axes below carry the
    // particle size and emitter scale as well.
    Matrix3x3f N;       // the normal matrix
    Vector3f columns[3]; // M's axes
    Vector3f P;
    Vector3f pivot;
    uint8_t color[4];
    float sheet;
};

// The part of the orientation shared by the whole job. Facing and velocity alignment depend on the
// particle, so ComputeParticleFrame replaces this result for them. For view alignment the camera's
// z axis is negated, since the camera looks along its negative z.
Matrix3x3f BaseOrientation(const ParticleGeometryParams& p, int alignment)
{
    Matrix3x3f B(Matrix3x3f::kIdentity);
    if (alignment == kParticleAlignLocal)
        B = Matrix3x3f(p.localAlignment);
    else if (alignment == kParticleAlignView)
    {
        const Matrix4x4f& c = p.inverseCameraMatrix;
        B.SetColumn(0, c.GetAxisX());
        B.SetColumn(1, c.GetAxisY());
        B.SetColumn(2, -c.GetAxisZ());
    }
    return B;
}

// Lengths of 1e-5 or less take the fallback, so a particle at the camera or at rest still gets a
// direction.
Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float l = Magnitude(v);
    return l > 1e-5f ? v / l : fallback;
}

Matrix3x3f Columns(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix3x3f m;
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    return m;
}

Vector3f Apply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

void ComputeParticleFrame(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, const Matrix3x3f& B, size_t i,
                          ParticleFrame& f)
{
    const ParticleArrays& ps = *job.particles;
    const ParticleGeometryParams& p = job.params;
    const ParticleRendererSnapshot& s = job.snapshot;
    // A particle with a single size uses component 0 for the three axes.
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    Vector3f size(sizes[0][i], sizes[ps.has3DSize ? 1 : 0][i], sizes[ps.has3DSize ? 2 : 0][i]);
    // Zero size collapses the copy to a point, which hides a dead particle kept for its trail
    // while its vertices and indices still fill their slots. An age of exactly 100 is hidden here,
    // though the removal pass still keeps it.
    if (ps.agePercent[i] >= 100.0f)
        size = Vector3f(0, 0, 0);
    // The pivot's y and z change places and z changes sign: at size 1, a pivot of (0, 0.5, 0)
    // becomes (0, 0, 0.5).
    f.pivot = Vector3f(s.pivot.x * size.x, -(s.pivot.z * size.y), s.pivot.y * size.z);
    f.P = p.positionMatrix.MultiplyPoint3(Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));
    const Vector3f velocity(ps.velocity[0][i] + ps.moduleVelocity[0][i], ps.velocity[1][i] + ps.moduleVelocity[1][i],
                            ps.velocity[2][i] + ps.moduleVelocity[2][i]);
    Matrix3x3f R0 = B;
    if (s.renderAlignment == kParticleAlignFacing || s.renderAlignment == kParticleAlignVelocity)
    {
        Vector3f d, up;
        if (s.renderAlignment == kParticleAlignFacing)
        {
            d = NormalizeOr(f.P - p.inverseCameraMatrix.GetPosition(), Vector3f(0, 0, 1));
            up = p.inverseCameraMatrix.GetAxisY();
        }
        else
        {
            d = NormalizeOr(p.positionMatrix.MultiplyVector3(velocity), Vector3f(0, 0, 1));
            up = Vector3f(0, 1, 0);
        }
        // With velocity straight up the cross product is zero, so x falls back to (1, 0, 0) and
        // the second axis becomes (0, 0, -1), which still gives three perpendicular axes.
        const Vector3f x = NormalizeOr(Cross(up, d), Vector3f(1, 0, 0));
        R0 = Columns(x, Cross(d, x), d);
    }
    Quaternionf q;
    if (ps.has3DRotation)
    {
        // The same shape flags force local alignment in the snapshot, so the sign change and that
        // orientation go together.
        Vector3f angles(ps.rotation[0][i], ps.rotation[1][i], ps.rotation[2][i]);
        if (job.modules->shape.enabled && job.modules->shape.alignToDirection)
            angles = -angles;
        q = EulerToQuaternion(angles, kOrderYXZ);
    }
    else
    {
        const Vector3f axis = ps.hasAxisOfRotation ? Vector3f(ps.rotationAxis[0][i], ps.rotationAxis[1][i], ps.rotationAxis[2][i])
                                                   : Vector3f(0, 0, 0);
        // Without 3D rotation the third angle turns the mesh about its stored axis, or about y if
        // there is none. The quaternion takes half the angle in radians: half a turn about y gives
        // (0, 1, 0, 0).
        const Vector3f a = NormalizeOr(axis, Vector3f(0, 1, 0));
        const float half = ps.rotation[2][i] * 0.5f;
        q = Quaternionf(a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half));
    }
    Matrix3x3f Q;
    QuaternionToMatrix3x3(q, Q);
    f.N = R0;
    f.N *= Q;
    const Vector3f& g = p.particleScale;
    f.columns[0] = f.N.GetColumn(0) * (size.x * g.x);
    f.columns[1] = f.N.GetColumn(1) * (size.y * g.y);
    f.columns[2] = f.N.GetColumn(2) * (size.z * g.z);
    std::memcpy(f.color, &scratch.colors[i], 4);
    f.sheet = scratch.sheetValues ? scratch.sheetValues[i] : 0.0f;
}

// ---- vertices

struct MeshWriteContext
{
    const ParticleGeometryJobData* job;
    // A slot that is set points into the first record. Its distance from the start of the records
    // is the offset used in the other particles' records too.
    const ParticleStreamSlots* slots;
    uint8_t* records;
    size_t recordSize;
    bool custom;
    int uvChannels;
    uint32_t sheetMask;
};

// Channel 0 shows the current frame and the other channels the next one. On a 4 by 2 sheet,
// position 5.25 is frame 5, so row 1 and column 1: (0.5, 0.5) maps to u = 1.5 / 4 = 0.375 and v =
// 0.25 + 0.5 - 0.5 = 0.25. Row 0 lies at the top of the v range.
void MapToFrame(const MeshWriteContext& c, int channel, float f, float& u, float& v)
{
    const ParticleGeometryParams& p = c.job->params;
    int frame = int(f) + (channel == 0 ? 0 : 1);
    if (p.sheetMode == 1)
    {
        const dynamic_array<SpriteRecord>& sprites = c.job->modules->uv.spriteRecords;
        if (sprites.empty())
            return;
        // A next frame past the end repeats the last sprite.
        frame = std::min(std::max(frame, 0), int(sprites.size()) - 1);
        const SpriteRecord& r = sprites[size_t(frame)];
        u = r.uvMin[0] + (r.uvMax[0] - r.uvMin[0]) * u;
        v = r.uvMin[1] + (r.uvMax[1] - r.uvMin[1]) * v;
        return;
    }
    const int tx = p.tilesX;
    const int row = tx != 0 ? frame / tx : 0;
    const int column = frame - row * tx;
    u = (u + float(column)) / float(tx);
    v = v / float(p.tilesY) + (1.0f - 1.0f / float(p.tilesY)) - float(row) / float(p.tilesY);
}

inline uint8_t* Put(uint8_t* out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    return out + bytes;
}

// Writes one particle's copy of the mesh and leaves out behind its last byte. A vertex holds
// position, normal, colour, then the coordinates or the custom record, then the tangent. The
// caller checks vertex counts, not bytes, so the memory must be sized for exactly this layout. The
// template flags settle the layout once instead of testing it for each vertex.
template<bool HasNormal, bool HasTangent, bool HasColor, bool Sheet>
void WriteMeshVertices(const MeshWriteContext& c, const MeshSource& m, const ParticleFrame& f, size_t particle, uint8_t*& out)
{
    uint8_t* record = c.custom ? c.records + particle * c.recordSize : nullptr;
    auto slot = [&](int id) { return c.custom && c.slots->slots[id] ? record + (c.slots->slots[id] - c.records) : nullptr; };
    const float frameF = c.job->params.frameCount * f.sheet;
    for (uint32_t v = 0; v < m.vertexCount; ++v)
    {
        const float* pos = m.position.Float(v);
        const Vector3f local(pos[0] + f.pivot.x, pos[1] + f.pivot.y, pos[2] + f.pivot.z);
        const Vector3f world = f.P + f.columns[0] * local.x + f.columns[1] * local.y + f.columns[2] * local.z;
        out = Put(out, &world, 12);
        if (HasNormal)
        {
            const float* n = m.normal.Float(v);
            const Vector3f wn = Apply(f.N, Vector3f(n[0], n[1], n[2]));
            out = Put(out, &wn, 12);
        }
        if (HasColor)
        {
            const uint8_t* mc = m.color.data + size_t(v) * m.color.stride;
            uint8_t color[4];
            // Adding 1 lets a white mesh keep the particle colour exactly: 256 * 200 >> 8 is 200.
            // A mesh value of 127 gives 128 * 200 >> 8 = 100, and 0 gives 0.
            for (int k = 0; k < 4; ++k)
                color[k] = static_cast<uint8_t>(((uint32_t(mc[k]) + 1u) * f.color[k]) >> 8);
            out = Put(out, color, 4);
        }
        // With custom streams each listed coordinate stream takes the mesh
        // channel of its own number, whichever others the list leaves out.
        for (int k = 0; k < (c.custom ? 4 : c.uvChannels); ++k)
        {
            uint8_t* customSlot = c.custom ? slot(kParticleStreamUV0 + k) : nullptr;
            if (c.custom && customSlot == nullptr)
                continue;
            const float* uvSource = m.uv[k].Float(v);
            float uv[2] = {uvSource[0], uvSource[1]};
            if (Sheet && (c.sheetMask & (1u << k)) != 0)
                MapToFrame(c, k, frameF, uv[0], uv[1]);
            if (c.custom)
            {
                std::memcpy(customSlot, uv, 8);
                continue;
            }
            out = Put(out, uv, 8);
            if (k == 1)
            {
                // In the fixed layout the second channel is four floats wide. At frame position
                // 5.25 the extra two are 0.25, the way towards the next frame, and 5.25 itself;
                // they stay 0 if the channel isn't mapped, so the vertex size doesn't change.
                float extra[2] = {0.0f, 0.0f};
                if (Sheet && (c.sheetMask & 2u) != 0)
                {
                    extra[0] = frameF - float(int(frameF));
                    extra[1] = frameF;
                }
                out = Put(out, extra, 8);
            }
        }
        // The particle's record doubles as a work area: the values of this vertex overwrite those
        // of the last one, and then the whole record is copied out. CopyRepeats has to run after
        // these writes and before the copy.
        if (c.custom && c.recordSize > 0)
        {
            if (uint8_t* s = slot(kParticleStreamCornerIndex))
            {
                const float index = float(v);
                std::memcpy(s, &index, 4);
            }
            c.slots->CopyRepeats(record);
            out = Put(out, record, c.recordSize);
        }
        if (HasTangent)
        {
            const float* t = m.tangent.Float(v);
            // Just the direction is rotated; the fourth component passes through unchanged.
            const Vector3f wt = Apply(f.N, Vector3f(t[0], t[1], t[2]));
            out = Put(out, &wt, 12);
            out = Put(out, &t[3], 4);
        }
    }
}

typedef void (*MeshVertexWriter)(const MeshWriteContext&, const MeshSource&, const ParticleFrame&, size_t, uint8_t*&);

template<int Bits>
constexpr MeshVertexWriter WriterFor()
{
    return &WriteMeshVertices<(Bits & 1) != 0, (Bits & 2) != 0, (Bits & 4) != 0, (Bits & 8) != 0>;
}

// The index is a sum of bits: 1 for normal, 2 for tangent, 4 for colour, 8 for sheet mapping.
// Normal with colour is entry 5. Generate builds the same sum, so the two must change together.
const MeshVertexWriter kWriters[16] = {WriterFor<0>(),  WriterFor<1>(),  WriterFor<2>(),  WriterFor<3>(), WriterFor<4>(),  WriterFor<5>(),
                                       WriterFor<6>(),  WriterFor<7>(),  WriterFor<8>(),  WriterFor<9>(), WriterFor<10>(), WriterFor<11>(),
                                       WriterFor<12>(), WriterFor<13>(), WriterFor<14>(), WriterFor<15>()};

// The particle's record slots that depend on its matrix.
void FillLateRecordSlots(const MeshWriteContext& c, const ParticleFrame& f, size_t i)
{
    // Needs the finished frame, so it runs after ComputeParticleFrame and before the vertex writer
    // copies the record.
    if (!c.custom)
        return;
    const ParticleArrays& ps = *c.job->particles;
    uint8_t* record = c.records + i * c.recordSize;
    auto slot = [&](int id) { return c.slots->slots[id] ? record + (c.slots->slots[id] - c.records) : nullptr; };
    if (uint8_t* s = slot(kParticleStreamCentre))
        std::memcpy(s, &f.P, 12);
    if (!slot(kParticleStreamVelocity) && !slot(kParticleStreamSpeed))
        return;
    Vector3f velocity(ps.velocity[0][i] + ps.moduleVelocity[0][i], ps.velocity[1][i] + ps.moduleVelocity[1][i],
                      ps.velocity[2][i] + ps.moduleVelocity[2][i]);
    // The multiplier belongs to the speed at which integration moves the particle, so it has to be
    // in before the length is taken.
    if (ps.hasSpeedMultiplier)
        velocity = velocity * ps.speedMultiplier[i];
    const Vector3f v = Apply(f.N, velocity);
    if (uint8_t* s = slot(kParticleStreamVelocity))
        std::memcpy(s, &v, 12);
    if (uint8_t* s = slot(kParticleStreamSpeed))
    {
        const float speed = Magnitude(v);
        std::memcpy(s, &speed, 4);
    }
}

// Writes exactly the mesh's index count, which keeps Generate's running total in step. With 8
// indices, 6 are copied with the base added, and slots 6 and 7 repeat slot 5. A negative count is
// taken as 0.
template<class Destination>
void CopyIndices(Destination* out, const ParticleMeshEntry& e, uint32_t base)
{
    const size_t count = size_t(std::max(e.indexCount, 0));
    const size_t whole = count - count % 3;
    if (e.indexFormat == 1)
    {
        const uint32_t* src = static_cast<const uint32_t*>(e.indices);
        // Must be decided at compile time: in the branch for the other width, the output pointer
        // would have the wrong type.
        if constexpr (sizeof(Destination) == 4)
            CopyOffsetIndices32To32(out, src, whole, base);
        else
            CopyOffsetIndices32To16(out, src, whole, base);
    }
    else
    {
        const uint16_t* src = static_cast<const uint16_t*>(e.indices);
        if constexpr (sizeof(Destination) == 4)
            CopyOffsetIndices16To32(out, src, whole, base);
        else
            CopyOffsetIndices16To16(out, src, whole, base);
    }
    // The slots of a trailing partial triangle repeat a vertex (degenerate)
    // rather than stay unwritten.
    const Destination fill = static_cast<Destination>(whole > 0 ? out[whole - 1] : base);
    for (size_t k = whole; k < count; ++k)
        out[k] = fill;
}

void Generate(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, const GeometryJobDescriptor& d, bool multi)
{
    const ParticleArrays& ps = *job.particles;
    const ParticleMeshDrawInfo& info = job.meshDraw;
    const int meshCount = std::min(info.meshCount, multi ? 4 : 1);
    if (meshCount <= 0 || d.vertices == nullptr || d.indices == nullptr)
        return;
    MeshSource meshes[4];
    for (int k = 0; k < meshCount; ++k)
        BuildMeshSource(info.meshes[k], meshes[k]);
    const ParticleRendererSnapshot& snap = job.snapshot;
    const size_t n = ps.GetParticleCount();
    MeshWriteContext c;
    c.job = &job;
    c.custom = snap.useCustomVertexStreams;
    // Without custom streams there is no packed record, and size 1 serves as a placeholder for the
    // record block.
    c.recordSize = c.custom ? snap.packedByteCount : 1;
    c.uvChannels = std::min<int>(snap.uvStreamCount, 4);
    c.sheetMask = (job.params.flags >> kParticleFlagChannelMaskShift) & 0x3Fu;
    ParticleStreamRecordBlock block(std::max<size_t>(c.recordSize, 1), n);
    ParticleStreamSlots slots;
    c.records = block.Data();
    c.slots = &slots;
    // Runs for the fixed layout too, because the slots it sets decide below whether normal,
    // tangent and colour are written. It must therefore come before the writer is chosen.
    FillParticleStreamRecords(snap.activeStreams, c.records, c.recordSize, ps.has3DRotation, job.params, ps, scratch, slots);
    const int bits = (slots.slots[kParticleStreamNormal] ? 1 : 0) | (slots.slots[kParticleStreamTangent] ? 2 : 0) |
                     (slots.slots[kParticleStreamColor] ? 4 : 0) | (job.params.meshSheetMapping ? 8 : 0);
    const MeshVertexWriter writer = kWriters[bits];
    const Matrix3x3f B = BaseOrientation(job.params, snap.renderAlignment);
    // The same limit SetupMeshDraw counted with, so with one mesh both stop after the same number
    // of particles.
    const uint64_t limit = job.params.has32BitIndices ? 4294967295ull : 65535ull;
    uint8_t* out = static_cast<uint8_t*>(d.vertices);
    uint8_t* indices = static_cast<uint8_t*>(d.indices);
    const size_t indexSize = info.indexFormat == 1 ? 4 : 2;
    uint64_t vertices = 0, written = 0;
    ParticleFrame f;
    for (size_t slot = 0; slot < n; ++slot)
    {
        // The walk ends at the particle count, so the padding pairs behind it are not drawn a
        // second time.
        const size_t i = scratch.sortPairs ? scratch.sortPairs[slot].index : slot;
        const int choice = multi ? ChooseParticleMesh(ps.randomSeed[i], meshCount) : 0;
        const MeshSource& m = meshes[choice];
        const uint64_t count = uint64_t(std::max(m.entry->indexCount, 0));
        // The budget and the descriptor's slice both end the walk.
        if (vertices + m.vertexCount >= limit || vertices + m.vertexCount > uint64_t(d.vertexCount) ||
            written + count > uint64_t(d.indexCount))
            break;
        ComputeParticleFrame(job, scratch, B, i, f);
        FillLateRecordSlots(c, f, i);
        writer(c, m, f, i, out);
        // The offset counts indices, not bytes, and the base is the number of vertices written
        // before this particle: with a 24-vertex mesh the second particle gets base 24. Both
        // totals may therefore grow only after the copy.
        if (indexSize == 4)
            CopyIndices(reinterpret_cast<uint32_t*>(indices) + written, *m.entry, static_cast<uint32_t>(vertices));
        else
            CopyIndices(reinterpret_cast<uint16_t*>(indices) + written, *m.entry, static_cast<uint32_t>(vertices));
        written += count;
        vertices += m.vertexCount;
    }
    // Reserved index slots no particle reached draw nothing.
    for (uint64_t k = written; k < uint64_t(d.indexCount); ++k)
    {
        if (indexSize == 4)
            reinterpret_cast<uint32_t*>(indices)[k] = 0;
        else
            reinterpret_cast<uint16_t*>(indices)[k] = 0;
    }
}
} // namespace

void GenerateMeshParticleGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, const GeometryJobDescriptor& d)
{
    Generate(job, scratch, d, false);
}

void GenerateMultiMeshParticleGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch,
                                       const GeometryJobDescriptor& d)
{
    Generate(job, scratch, d, true);
}

// With no mesh nothing is written, not even the zero indices that otherwise fill unreached slots.
void GenerateMeshGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, const GeometryJobDescriptor& d)
{
    if (job.meshDraw.meshCount == 1)
        GenerateMeshParticleGeometry(job, scratch, d);
    else if (job.meshDraw.meshCount > 1)
        GenerateMultiMeshParticleGeometry(job, scratch, d);
}
