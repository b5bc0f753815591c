#pragma once
// The records of laid-out text and UI geometry shared by the text
// generator, the canvas renderer's vertex streams and the managed UI
// library, which reads them by their exact layouts.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position;
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0;
    Vector2f uv1;
    Vector2f uv2;
    Vector2f uv3;
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
};
static_assert(sizeof(UIVertex) == 76, "UIVertex crosses to managed code by its layout");
static_assert(offsetof(UIVertex, normal) == 12 && offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 &&
                  offsetof(UIVertex, uv1) == 36 && offsetof(UIVertex, uv2) == 44 && offsetof(UIVertex, uv3) == 52 &&
                  offsetof(UIVertex, tangent) == 60,
              "UIVertex field offsets");

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo layout");

struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo layout");
