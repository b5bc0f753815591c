#pragma once
// Drawing of the GI texture preview over a rendered frame: one GI texture in
// the screen's corner inside a frame, the lightmap UV layout of the renderer
// it belongs to as a wireframe over it, and a wire box around the renderer.

#include <cstdint>

class Renderer;
class Texture2D;
class AABB;
struct ColorRGBAf;
struct Vector4f;

// Scale above 0: fitted into the screen at that fraction; otherwise drawn at
// the texture's own size, without the UV overlay. uvMode 0 the baked UVs,
// 1 the real-time ones, -1 none.
void DrawGITexturePreview(Texture2D* texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale);
void DrawBoundsBox(const AABB& bounds);
void DrawRendererUVLayout(int32_t uvMode, Renderer& renderer);

// Each sets up its preview material's pass 0; -1 when the shader is missing
// or the pass cannot be set.
int32_t SetGITextureUVPass(Texture2D& texture, int32_t type, const Vector4f& scaleOffset, const Vector4f& decode);
int32_t SetUV1sAsPositionsPass(const ColorRGBAf& colour, const Vector4f& scaleOffset, int32_t uvMode);
int32_t SetUnlitColorPass(const ColorRGBAf& colour);

// Where a texture of w x h goes on a screen of sw x sh at the scale (> 0):
// the drawn size.
void FitGIPreviewSize(int32_t w, int32_t h, int32_t screenWidth, int32_t screenHeight, float scale, int32_t& outWidth,
                      int32_t& outHeight);
