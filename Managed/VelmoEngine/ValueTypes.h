#pragma once
// The engine API's value types as managed data: vectors, quaternions,
// colours, rectangles, boxes, matrices, layer masks and property names,
// held inline in the objects and arrays that declare them, and the wrapper
// classes of the engine values that live natively (curves, gradients, rect
// offsets). Script fields of these classes are serialized by the script
// field transfer, which recognises them by their exact managed class; the
// members below are laid out in the order it reads and writes them.
// Methods and operators of these types are not registered here yet.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
struct Vector2
{
    float x, y;
};

struct Vector2Int
{
    int32_t x, y;
};

struct Vector3
{
    float x, y, z;
};

struct Vector3Int
{
    int32_t x, y, z;
};

struct Vector4
{
    float x, y, z, w;
};

struct Quaternion
{
    float x, y, z, w;
};

struct Color
{
    float r, g, b, a;
};

// As one 32-bit little-endian word r is the low byte.
struct Color32
{
    uint8_t r, g, b, a;
};

// Width and height may be negative.
struct Rect
{
    float x, y, width, height;
};

struct RectInt
{
    int32_t x, y, width, height;
};

// The centre and half the size.
struct Bounds
{
    Vector3 center;
    Vector3 extents;
};

struct BoundsInt
{
    Vector3Int position;
    Vector3Int size;
};

// mRC is row R, column C; the floats lie column by column.
struct Matrix4x4
{
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
};

// Bit n set means layer n.
struct LayerMask
{
    int32_t m_Mask;
};

// Two names are the same property exactly when their ids are equal.
struct PropertyName
{
    int32_t id;
};

// The wrappers: the native value's address is the first field (byte 16).
// The parameterless constructor makes the native value through the engine,
// the finalizer releases it.
class AnimationCurve : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor(); // an empty curve
    void Finalize() override;
};

class Gradient : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor();
    void Finalize() override;
};

class RectOffset : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor(); // all four sides 0
    void Finalize() override;
};
} // namespace VelmoEngine

// The value types and wrappers of "VelmoEngine.CoreModule.dll".
void RegisterManagedValueTypeClasses(XentraImage* image);
