#pragma once
// Screen-space texture drawing for the immediate-mode GUI: one quad, or a
// nine-slice grid when borders are given, pixel-snapped, through a hidden
// GUI material; and the pixel snapping the GUI uses.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Material;
class Texture;

Vector2f SnapGUIPoint(const Vector2f& point);
Rectf SnapGUIRect(const Rectf& rect);

// Borders are in texels; pass -1 draws every pass of the material (the
// default GUI material when null).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, float borderScale, const float borderWidths[4],
                    const float cornerRadiuses[4], Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Material* material, float borderScale, int pass);

// The two hidden materials, made on first use (null without their shaders).
Material* GetGUITextureMaterial();
Material* GetGUIRoundedRectMaterial();
// Registers the GUI vertex layout among the fixed formats made when
// graphics start.
void RegisterGUIVertexFormat();
