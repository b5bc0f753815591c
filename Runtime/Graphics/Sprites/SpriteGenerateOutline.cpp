// Sprite::GenerateOutline: the closed paths 2D physics uses for a sprite
// without stored shapes. A polygon sprite's outline is its mesh boundary;
// any other sprite's is traced from the alpha of its texture rectangle.

#include <algorithm>
#include <cstring>

#include "Runtime/Geometry/OutlineGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/SpriteOutline.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
typedef dynamic_array<dynamic_array<Vector2f>> OutlinePaths;

// Replaces the contents of paths with exactly one path, which stays empty when the mesh has no
// positions or no indices. The acquired mesh data must be released once the boundary has been
// read.
void MeshOutline(SpriteRenderData& renderData, OutlinePaths& paths)
{
    MeshSharedData* mesh = renderData.AcquireSharedMeshData();
    paths.clear();
    paths.push_back(dynamic_array<Vector2f>(paths.get_memory_label()));
    uint32_t stride = 0;
    const uint8_t* positions = mesh->m_VertexData.GetChannelData(kShaderChannelVertex, 0, stride);
    // Indices are 16-bit, so a 12-byte buffer holds 6 of them, or two triangles.
    const size_t indexCount = mesh->m_IndexBuffer.size() / sizeof(uint16_t);
    if (positions != nullptr && indexCount > 0)
        GetMeshOutline(reinterpret_cast<const uint16_t*>(mesh->m_IndexBuffer.data()), indexCount, positions, stride,
                       mesh->m_VertexData.GetVertexCount(), paths[0]);
    mesh->Release();
}
} // namespace

void Sprite::GenerateOutline(int alphaTolerance, bool holeDetection, OutlinePaths& paths, int extrude, float detail)
{
    if (extrude < 0)
        extrude = static_cast<int>(std::min<uint32_t>(m_Extrude, 32));
    // A polygon sprite needs no readable texture, and the tolerance, hole, extrude and detail
    // arguments have no effect on it.
    if (m_IsPolygon)
    {
        MeshOutline(m_RD, paths);
        return;
    }

    Texture2D* texture = m_RD.GetTexture();
    if (texture == nullptr)
        return;
    const int textureWidth = texture->GetWidth();
    const int textureHeight = texture->GetHeight();
    int x0, y0, x1, y1;
    if (GetSpritePixelRect(textureWidth, textureHeight, m_Rect, x0, y0, x1, y1))
        return;
    const int w = x1 - x0;
    const int h = y1 - y0;
    // The sprite's origin in pixels of the copied rectangle. For a whole-pixel rectangle 64 wide
    // with a zero offset, sx is 32; at 100 pixels per unit a traced x of 48 then becomes 0.16.
    const float sx = float(w) / 2.0f + m_Offset.x - (m_Rect.x - float(x0));
    const float sy = float(h) / 2.0f + m_Offset.y - (m_Rect.y - float(y0));

    dynamic_array<ColorRGBA32> rectPixels(kMemTempAlloc);
    {
        // The full top level is read and the rectangle cut out of it row by row. The inner scope
        // frees the large copy before tracing starts.
        dynamic_array<ColorRGBA32> whole(kMemTempAlloc);
        whole.resize_uninitialized(size_t(textureWidth) * size_t(textureHeight));
        if (!texture->GetPixels32(0, whole.data(), textureWidth * textureHeight))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                        "the texture readable?");
            return;
        }
        rectPixels.resize_uninitialized(size_t(w) * size_t(h));
        // In a texture 256 wide with x0 = 10 and y0 = 5, the first row is copied from pixel 5 *
        // 256 + 10 = 1290.
        for (int y = 0; y < h; ++y)
            std::memcpy(rectPixels.data() + size_t(y) * size_t(w), whole.data() + size_t(y0 + y) * size_t(textureWidth) + size_t(x0),
                        size_t(w) * sizeof(ColorRGBA32));
    }

    // The tracer gets at least 1, even when the sprite's extrude is 0, and at most 32.
    const int traceExtrude = std::clamp(extrude, 1, 32);
    // More detail means less tolerance: 0.25 gives 0.75, and 1 or above gives 0. Negative values
    // pass through unchanged.
    const float tolerance = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
    OutlineGenerator generator;
    generator.Generate(reinterpret_cast<const uint8_t*>(rectPixels.data()), w, h, alphaTolerance, holeDetection,
                       traceExtrude, OutlineGenerator::kSimplifyVertexRemoval, tolerance, 1.0f);
    rectPixels.clear_dealloc();

    // Zero pixels per unit gives a scale of 0, which puts all points at the origin instead of
    // dividing by zero.
    const float toUnits = m_PixelsToUnits != 0.0f ? 1.0f / m_PixelsToUnits : 0.0f;
    paths.clear();
    for (int i = 0; i < generator.GetPathCount(); ++i)
    {
        paths.push_back(dynamic_array<Vector2f>(paths.get_memory_label()));
        dynamic_array<Vector2f>& path = paths.back();
        generator.CopyPath(i, path);
        for (Vector2f& p : path)
            p = Vector2f((p.x - sx) * toUnits, (p.y - sy) * toUnits);
    }
}
