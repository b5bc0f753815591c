/*
 * Builds the quads of a sprite drawn at a requested size, keeping its borders and stretching or
 * repeating what lies between. The caller's thread cuts the sprite into slices, counts their
 * tiles, finds the texture coordinates and sizes the mesh buffers; a job then writes the vertices
 * and indices. Counting and filling both take their tile numbers from GetSliceTiling, which keeps
 * the buffer sizes and the written geometry in step. The mesh reference passes from the caller to
 * the job, or is released at once when no job is scheduled.
 */
#include "Runtime/Graphics/Sprites/SlicedSpriteGeometry.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Everything the job needs, copied so that it never reads the Sprite. The block is allocated by
// GenerateSlicedSpriteGeometry and freed by the job, or by the caller's thread when the fallback
// quad is used.
struct SlicedSpriteJobData
{
    float uv[4];        // ua, va, ub, vb
    float threshold[4]; // the adaptive threshold, four times
    Vector2f spriteSize;
    MeshSharedData* mesh;
    int32_t drawMode;
    int32_t sliceCount;
    bool adaptive;
    SpriteSlice slices[9];
};

struct Segment
{
    int number;
    float sourceOffset, sourceLength;
    float destinationOffset, destinationLength;
};

// Cuts one axis into border, centre and border, and returns how many parts have a positive length
// in both source and destination. Dropped parts leave no gap in out, so number keeps the part's
// place (0, 1 or 2) for the slice index.
int ComputeSegments(float left, float right, float size, float spriteSize, Segment out[3])
{
    const float absSize = std::fabs(size);
    // Borders that do not fit are shrunk in proportion. With left and right of 2 and a size of 3,
    // k is 0.75: each border becomes 1.5 long and the centre, at -1, is dropped.
    const float k = left + right > absSize ? absSize / (left + right) : 1.0f;
    const float lengths[3][2] = {{left, k * left}, {spriteSize - (left + right), absSize - (left + right)}, {right, k * right}};
    float source = 0.0f, destination = 0.0f;
    int count = 0;
    for (int i = 0; i < 3; ++i)
    {
        const float s = lengths[i][0], d = lengths[i][1];
        if (s > 0.0f && d > 0.0f)
            out[count++] = Segment{i, source, s, destination, d};
        // A negative centre must not move the offsets back, or the right border would overlap the
        // left one.
        source += s > 0.0f ? s : 0.0f;
        destination += d > 0.0f ? d : 0.0f;
    }
    return count;
}

// A double beyond the int range cannot be cast without undefined behaviour, and the counts printed
// in the error messages can be that large.
int SaturateToInt(double value)
{
    return value >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// Writes the whole sprite as one stretched quad, replacing whatever the mesh held. The corners run
// from the lower left by way of the upper left, and uv is in the order ua, va, ub, vb.
void WriteFallbackQuad(MeshSharedData& mesh, const Vector2f& origin, const Vector2f& size, const float uv[4])
{
    ResizeSpriteVertices(mesh, 4);
    ResizeSpriteIndices(mesh, 6);
    uint32_t ps = 0, us = 0;
    uint8_t* p = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 0, ps);
    uint8_t* u = mesh.m_VertexData.GetChannelData(kShaderChannelTexCoord0, 0, us);
    const float positions[4][3] = {{origin.x, origin.y, 0},
                                   {origin.x, origin.y + size.y, 0},
                                   {origin.x + size.x, origin.y + size.y, 0},
                                   {origin.x + size.x, origin.y, 0}};
    const float coords[4][2] = {{uv[0], uv[1]}, {uv[0], uv[3]}, {uv[2], uv[3]}, {uv[2], uv[1]}};
    for (int i = 0; p != nullptr && u != nullptr && i < 4; ++i)
    {
        memcpy(p + i * ps, positions[i], 12);
        memcpy(u + i * us, coords[i], 8);
    }
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    memcpy(mesh.m_IndexBuffer.data(), indices, sizeof(indices));
    mesh.m_SubMeshes.clear();
    SubMesh sub;
    sub.indexCount = 6;
    sub.vertexCount = 4;
    mesh.m_SubMeshes.push_back(sub);
}

// Walks the slices row by row and appends four vertices and six indices per tile; m and j are the
// next free vertex and index across all slices. The buffers must already have their final size,
// because the channel pointers are taken once at the start.
void FillSlicedSpriteGeometry(SlicedSpriteJobData& job)
{
    MeshSharedData& mesh = *job.mesh;
    uint32_t ps = 0, us = 0;
    uint8_t* positions = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 0, ps);
    uint8_t* uvs = mesh.m_VertexData.GetChannelData(kShaderChannelTexCoord0, 0, us);
    const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
    const uint32_t indexCount = static_cast<uint32_t>(mesh.m_IndexBuffer.size() / 2);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.m_IndexBuffer.data());
    if (positions == nullptr || uvs == nullptr)
        return;
    const float ua = job.uv[0], va = job.uv[1], ub = job.uv[2], vb = job.uv[3];
    const bool adaptive = job.adaptive;
    uint32_t m = 0, j = 0;
    for (int s = 0; s < job.sliceCount; ++s)
    {
        const SpriteSlice& slice = job.slices[s];
        Vector2f counts, tile;
        GetSliceTiling(slice, job.drawMode, adaptive, job.threshold[0], counts, tile);
        const double tiles = static_cast<double>(counts.x > 0 ? std::ceil(counts.x) : 0) *
                             static_cast<double>(counts.y > 0 ? std::ceil(counts.y) : 0);
        const double neededVertices = m + 4.0 * counts.x * counts.y, neededIndices = j + 6.0 * counts.x * counts.y;
        // Checked before a slice is written, so no tile can run past the buffers. Partial tiles
        // take a full quad, hence the rounded-up tiles. Slices written earlier stay in the mesh
        // when this stops the fill.
        if (m + 4.0 * tiles > vertexCount || j + 6.0 * tiles > indexCount)
        {
            ErrorString(FormatString("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", (int)vertexCount,
                                     (int)indexCount, SaturateToInt(std::floor(neededVertices)),
                                     SaturateToInt(std::floor(neededIndices)))
                            .c_str());
            return;
        }
        const float sx = job.spriteSize.x > 0.0f ? 1.0f / job.spriteSize.x : 0.0f;
        const float sy = job.spriteSize.y > 0.0f ? 1.0f / job.spriteSize.y : 0.0f;
        // The slice's source edges, as fractions of the sprite size, are interpolated between the
        // corner coordinates. For a sprite 4 wide with ua 0 and ub 1, a slice from 1 to 3 gets s0
        // = 0.25 and s1 = 0.75.
        const float s0 = ua + (ub - ua) * slice.sourcePosition.x * sx;
        const float t0 = va + (vb - va) * slice.sourcePosition.y * sy;
        const float s1 = ua + (ub - ua) * (slice.sourcePosition.x + slice.sourceSize.x) * sx;
        const float t1 = va + (vb - va) * (slice.sourcePosition.y + slice.sourceSize.y) * sy;
        for (int r = 0; r < counts.y; ++r)
        {
            // The last row may be a part of a tile: counts.y of 2.5 gives heights 1, 1 and 0.5.
            // Adaptive counts are whole, so their tiles are always full.
            const float h = (counts.y - r > 1.0f || adaptive) ? 1.0f : counts.y - r;
            for (int c = 0; c < counts.x; ++c)
            {
                const float w = (counts.x - c > 1.0f || adaptive) ? 1.0f : counts.x - c;
                const float x0 = slice.destinationPosition.x + c * tile.x, x1 = slice.destinationPosition.x + (c + w) * tile.x;
                const float y0 = slice.destinationPosition.y + r * tile.y, y1 = slice.destinationPosition.y + (r + h) * tile.y;
                // Cuts the texture by the same share as the quad, so a partial tile is cropped and
                // not squeezed: w of 0.5 ends halfway between s0 and s1.
                const float sp = s1 * w + s0 * (1.0f - w), tp = t1 * h + t0 * (1.0f - h);
                const float vertex[4][5] = {{x0, y0, 0, s0, t0}, {x1, y0, 0, sp, t0}, {x1, y1, 0, sp, tp}, {x0, y1, 0, s0, tp}};
                for (int v = 0; v < 4; ++v)
                {
                    memcpy(positions + (m + v) * ps, vertex[v], 12);
                    memcpy(uvs + (m + v) * us, vertex[v] + 3, 8);
                }
                // The vertices run counter-clockwise, so the index order is turned to give the
                // same winding as the fallback quad. The casts lose nothing, as the caller limits
                // the vertex count to 65534.
                const uint16_t q[6] = {(uint16_t)m, (uint16_t)(m + 2), (uint16_t)(m + 1), (uint16_t)m, (uint16_t)(m + 3), (uint16_t)(m + 2)};
                memcpy(indices + j, q, sizeof(q));
                m += 4;
                j += 6;
            }
        }
    }
}

// Releases the mesh only after the fill, since the reference handed over keeps it alive until
// then, and then frees the job data.
void SlicedSpriteJob(void* userData)
{
    SlicedSpriteJobData* job = static_cast<SlicedSpriteJobData*>(userData);
    FillSlicedSpriteGeometry(*job);
    job->mesh->Release();
    VELMO_DELETE(job, kMemTempJobAlloc);
}
}

void ComputeSpriteSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
                         SpriteSlice slices[9], int& count)
{
    Segment columns[3], rows[3];
    const int columnCount = ComputeSegments(border.x, border.z, size.x, spriteSize.x, columns);
    const int rowCount = ComputeSegments(border.y, border.w, size.y, spriteSize.y, rows);
    // The segments have positive lengths even for a negative size, so the start is moved to the
    // low end instead. With a pivot of 0.5 and a size of -4, the origin is 2 and the shift -4, and
    // the slices cover -2 to 2.
    const Vector2f shift(size.x < 0.0f ? size.x : 0.0f, size.y < 0.0f ? size.y : 0.0f);
    count = 0;
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
        {
            SpriteSlice& s = slices[count++];
            s.index = columns[c].number + 3 * rows[r].number;
            s.sourcePosition = Vector2f(columns[c].sourceOffset, rows[r].sourceOffset);
            s.sourceSize = Vector2f(columns[c].sourceLength, rows[r].sourceLength);
            s.destinationSize = Vector2f(columns[c].destinationLength, rows[r].destinationLength);
            s.destinationPosition = Vector2f(origin.x + columns[c].destinationOffset + shift.x,
                                             origin.y + rows[r].destinationOffset + shift.y);
        }
}

void GetSliceTiling(const SpriteSlice& slice, int drawMode, bool adaptive, float threshold, Vector2f& counts, Vector2f& tileSize)
{
    if (drawMode != kSpriteDrawModeTiled)
    {
        counts = Vector2f(1, 1);
        tileSize = slice.destinationSize;
        return;
    }
    // ComputeSegments keeps only parts with a positive source length, so slices made by
    // ComputeSpriteSlices do not divide by zero here.
    const float n[2] = {slice.destinationSize.x / slice.sourceSize.x, slice.destinationSize.y / slice.sourceSize.y};
    const float source[2] = {slice.sourceSize.x, slice.sourceSize.y};
    float c[2], t[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        if (adaptive)
        {
            const float f = std::floor(n[axis]);
            // The leftover fraction decides whether one more tile is squeezed in. With a source
            // size of 1, a threshold of 0.5 and n of 2.7, 0.7 is above 0.5, giving 3 tiles of 0.9
            // each; n of 2.3 gives 2 tiles of 1.15. The minimum of 1 keeps the division below
            // valid.
            c[axis] = std::fmax(1.0f, n[axis] - f > source[axis] * threshold ? f + 1.0f : f);
            t[axis] = (axis == 0 ? slice.destinationSize.x : slice.destinationSize.y) / c[axis];
        }
        else
        {
            c[axis] = n[axis];
            t[axis] = source[axis];
        }
    }
    counts = Vector2f(c[0], c[1]);
    tileSize = Vector2f(t[0], t[1]);
}

void CountSlicedSpriteGeometry(float threshold, int drawMode, bool adaptive, const SpriteSlice* slices, int count,
                               double& indices, double& vertices)
{
    indices = 0;
    vertices = 0;
    for (int i = 0; i < count; ++i)
    {
        double tiles = 1.0;
        if (drawMode == kSpriteDrawModeTiled)
        {
            Vector2f counts, tile;
            GetSliceTiling(slices[i], drawMode, adaptive, threshold, counts, tile);
            // Continuous counts round up (whole numbers stay).
            tiles = std::ceil(static_cast<double>(counts.x)) * std::ceil(static_cast<double>(counts.y));
            // An infinite or not-a-number product becomes a finite count far above the limits, so
            // the caller's range check rejects it.
            if (!std::isfinite(tiles))
                tiles = 1e30;
        }
        vertices += 4.0 * tiles;
        indices += 6.0 * tiles;
    }
}

// Each path gives up the mesh reference exactly once: here when there is no scale or the fallback
// is used, otherwise in the job.
bool GenerateSlicedSpriteGeometry(JobFence& fence, MeshSharedData* mesh, const Vector2f& size, int drawMode, bool adaptive,
                                  const Sprite& sprite, float adaptiveThreshold)
{
    const float ppu = sprite.GetPixelsToUnits();
    if (!(ppu > 0.0f))
    {
        // Without a scale there is nothing to place.
        ResizeSpriteVertices(*mesh, 0);
        mesh->m_IndexBuffer.clear();
        mesh->m_SubMeshes.clear();
        mesh->Release();
        return false;
    }
    const float p = 1.0f / ppu;
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector4f& b = sprite.GetBorder();
    const Vector4f border(b.x * p, b.y * p, b.z * p, b.w * p);
    const Vector2f spriteSize(rect.width * p, rect.height * p);
    // Places the pivot at zero: a pivot of 0.5 and a size of 4 start the geometry at -2.
    const Vector2f origin(-(pivot.x * size.x), -(pivot.y * size.y));

    SlicedSpriteJobData* job = VELMO_NEW(SlicedSpriteJobData, kMemTempJobAlloc);
    ComputeSpriteSlices(border, origin, size, spriteSize, job->slices, job->sliceCount);
    double indexCount = 0, vertexCount = 0;
    CountSlicedSpriteGeometry(adaptiveThreshold, drawMode, adaptive, job->slices, job->sliceCount, indexCount, vertexCount);

    // Texture coordinates of the rect's corners.
    const SpriteRenderData& rd = sprite.GetRenderData();
    // Just the lower left and upper right corners, as two vertices of 12 bytes. They use the
    // sprite's own size and not the requested one, because the coordinates describe the source
    // image.
    const float corners[2][3] = {{-pivot.x * rect.width * p, -pivot.y * rect.height * p, 0},
                                 {(1.0f - pivot.x) * rect.width * p, (1.0f - pivot.y) * rect.height * p, 0}};
    float uv[2][2] = {{0, 0}, {0, 0}};
    if (Texture2D* texture = rd.GetTexture())
        GenerateSpriteUVs(reinterpret_cast<const uint8_t*>(corners), 12, reinterpret_cast<uint8_t*>(uv), 8, 2, texture->GetWidth(),
                          texture->GetHeight(), pivot, rect, rd.uvTransform, rd.textureRect, rd.downscaleMultiplier,
                          rd.textureRectOffset, rd.GetPackingRotation());
    job->uv[0] = uv[0][0];
    job->uv[1] = uv[0][1];
    job->uv[2] = uv[1][0];
    job->uv[3] = uv[1][1];

    // Written so that a count that is not a number fails too.
    if (!(vertexCount >= 1 && vertexCount <= kMaxSlicedSpriteVertices && indexCount >= 1 && indexCount <= kMaxSlicedSpriteIndices))
    {
        // Zero counts mean that no slice survived, for example at size zero, and take the fallback
        // without an error.
        if (vertexCount != 0 && indexCount != 0)
            ErrorString(FormatString("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices",
                                     SaturateToInt(vertexCount), SaturateToInt(indexCount))
                            .c_str());
        WriteFallbackQuad(*mesh, origin, size, job->uv);
        mesh->Release();
        VELMO_DELETE(job, kMemTempJobAlloc);
        return false;
    }
    for (int i = 0; i < 4; ++i)
        job->threshold[i] = adaptiveThreshold;
    job->spriteSize = spriteSize;
    job->mesh = mesh;
    job->drawMode = drawMode;
    job->adaptive = adaptive;
    // Sizes and submesh are set before scheduling, because the job takes its limits from the mesh
    // and does not resize it.
    ResizeSpriteVertices(*mesh, static_cast<uint32_t>(vertexCount));
    ResizeSpriteIndices(*mesh, static_cast<uint32_t>(indexCount));
    mesh->m_SubMeshes.clear();
    SubMesh sub;
    sub.indexCount = static_cast<uint32_t>(indexCount);
    sub.vertexCount = static_cast<uint32_t>(vertexCount);
    mesh->m_SubMeshes.push_back(sub);
    // From here on the job owns both job and the mesh reference, and may already have freed them,
    // so neither may be touched after this call.
    ScheduleJob(fence, &SlicedSpriteJob, job);
    return true;
}
