#include "Managed/VelmoEngine/ValueTypes.h"

#include <cstddef>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
static_assert(sizeof(Vector2) == 8 && sizeof(Vector2Int) == 8, "two-component vectors are 8 bytes");
static_assert(sizeof(Vector3) == 12 && sizeof(Vector3Int) == 12, "three-component vectors are 12 bytes");
static_assert(sizeof(Vector4) == 16 && sizeof(Quaternion) == 16 && sizeof(Color) == 16, "four floats are 16 bytes");
static_assert(sizeof(Rect) == 16 && sizeof(RectInt) == 16, "rectangles are 16 bytes");
static_assert(sizeof(Bounds) == 24 && sizeof(BoundsInt) == 24, "boxes are 24 bytes");
static_assert(sizeof(Matrix4x4) == 64, "a matrix is 16 floats");
static_assert(sizeof(Color32) == 4 && sizeof(LayerMask) == 4 && sizeof(PropertyName) == 4, "4-byte values");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Matrix4x4, m01) == 16 && offsetof(Matrix4x4, m33) == 60, "matrices lie column by column");
static_assert(offsetof(AnimationCurve, m_Ptr) == 16 && offsetof(Gradient, m_Ptr) == 16 && offsetof(RectOffset, m_Ptr) == 16,
              "wrappers keep their native value at byte 16");
#pragma GCC diagnostic pop

typedef void (*WrapperFunction)(XentraObject*);

void AnimationCurve::Ctor()
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])");
    s_Call(this, nullptr);
}

void AnimationCurve::Finalize()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.AnimationCurve::Cleanup()");
    s_Call(this);
}

void Gradient::Ctor()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.Gradient::Init()");
    s_Call(this);
}

void Gradient::Finalize()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.Gradient::Cleanup()");
    s_Call(this);
}

void RectOffset::Ctor()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.RectOffset::Init()");
    s_Call(this);
}

void RectOffset::Finalize()
{
    static InternalCall<WrapperFunction> s_Call("VelmoEngine.RectOffset::Cleanup()");
    s_Call(this);
}

namespace
{
const char kNamespace[] = "VelmoEngine";
const uint32_t kPublic = kXentraTypeAttrPublic;

void RegisterVectors(XentraImage* image)
{
    XentraClassBuilder<Vector2>(image, kNamespace, "Vector2", kPublic).Field("x", &Vector2::x).Field("y", &Vector2::y);
    XentraClassBuilder<Vector2Int>(image, kNamespace, "Vector2Int", kPublic).Field("x", &Vector2Int::x).Field("y", &Vector2Int::y);
    XentraClassBuilder<Vector3>(image, kNamespace, "Vector3", kPublic)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);
    XentraClassBuilder<Vector3Int>(image, kNamespace, "Vector3Int", kPublic)
        .Field("x", &Vector3Int::x)
        .Field("y", &Vector3Int::y)
        .Field("z", &Vector3Int::z);
    XentraClassBuilder<Vector4>(image, kNamespace, "Vector4", kPublic)
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w);
    XentraClassBuilder<Quaternion>(image, kNamespace, "Quaternion", kPublic)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w);
}

void RegisterColoursAndShapes(XentraImage* image)
{
    XentraClassBuilder<Color>(image, kNamespace, "Color", kPublic)
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a);
    XentraClassBuilder<Color32>(image, kNamespace, "Color32", kPublic)
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a);
    XentraClassBuilder<Rect>(image, kNamespace, "Rect", kPublic)
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height);
    XentraClassBuilder<RectInt>(image, kNamespace, "RectInt", kPublic)
        .Field("x", &RectInt::x)
        .Field("y", &RectInt::y)
        .Field("width", &RectInt::width)
        .Field("height", &RectInt::height);
    XentraClassBuilder<Bounds>(image, kNamespace, "Bounds", kPublic).Field("center", &Bounds::center).Field("extents", &Bounds::extents);
    XentraClassBuilder<BoundsInt>(image, kNamespace, "BoundsInt", kPublic)
        .Field("position", &BoundsInt::position)
        .Field("size", &BoundsInt::size);
}

void RegisterMatrixMaskAndName(XentraImage* image)
{
    XentraClassBuilder<Matrix4x4>(image, kNamespace, "Matrix4x4", kPublic)
        .Field("m00", &Matrix4x4::m00)
        .Field("m10", &Matrix4x4::m10)
        .Field("m20", &Matrix4x4::m20)
        .Field("m30", &Matrix4x4::m30)
        .Field("m01", &Matrix4x4::m01)
        .Field("m11", &Matrix4x4::m11)
        .Field("m21", &Matrix4x4::m21)
        .Field("m31", &Matrix4x4::m31)
        .Field("m02", &Matrix4x4::m02)
        .Field("m12", &Matrix4x4::m12)
        .Field("m22", &Matrix4x4::m22)
        .Field("m32", &Matrix4x4::m32)
        .Field("m03", &Matrix4x4::m03)
        .Field("m13", &Matrix4x4::m13)
        .Field("m23", &Matrix4x4::m23)
        .Field("m33", &Matrix4x4::m33);
    XentraClassBuilder<LayerMask>(image, kNamespace, "LayerMask", kPublic).Field("m_Mask", &LayerMask::m_Mask, kXentraFieldPrivate);
    XentraClassBuilder<PropertyName>(image, kNamespace, "PropertyName", kPublic).Field("id", &PropertyName::id, kXentraFieldPrivate);
}

template<class W>
void RegisterWrapper(XentraImage* image, const char* name)
{
    XentraClassBuilder<W, XentraObject>(image, kNamespace, name, kPublic | kXentraTypeAttrSealed)
        .Field("m_Ptr", &W::m_Ptr, kXentraFieldPrivate)
        .Constructor(&W::Ctor);
}
} // namespace
} // namespace VelmoEngine

void RegisterManagedValueTypeClasses(XentraImage* image)
{
    VelmoEngine::RegisterVectors(image);
    VelmoEngine::RegisterColoursAndShapes(image);
    VelmoEngine::RegisterMatrixMaskAndName(image);
    VelmoEngine::RegisterWrapper<VelmoEngine::AnimationCurve>(image, "AnimationCurve");
    VelmoEngine::RegisterWrapper<VelmoEngine::Gradient>(image, "Gradient");
    VelmoEngine::RegisterWrapper<VelmoEngine::RectOffset>(image, "RectOffset");
}
