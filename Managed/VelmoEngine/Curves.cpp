#include "Managed/VelmoEngine/Curves.h"

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
static_assert(sizeof(Keyframe) == 16 && sizeof(GradientAlphaKey) == 8, "curve and gradient keys are plain floats");

void CurveMembers::CtorWithKeys(AnimationCurve* self, XentraArrayRef<Keyframe> keys)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])");
    s_Call(self, keys.Get());
}

float CurveMembers::Evaluate(AnimationCurve* self, float time)
{
    static InternalCall<float (*)(XentraObject*, float)> s_Call("VelmoEngine.AnimationCurve::Evaluate(System.Single)");
    return s_Call(self, time);
}

XentraArrayRef<Keyframe> CurveMembers::get_keys(AnimationCurve* self)
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.AnimationCurve::GetKeys()");
    return XentraArrayRef<Keyframe>{s_Call(self)};
}

int32_t CurveMembers::get_length(AnimationCurve* self)
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.AnimationCurve::get_length()");
    return s_Call(self);
}

void CurveMembers::INTERNAL_CALL_GetKey_Internal(AnimationCurve* self, int32_t index, Keyframe* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Keyframe*)> s_Call(
        "VelmoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(VelmoEngine.AnimationCurve,System.Int32,VelmoEngine.Keyframe&)");
    s_Call(self, index, value);
}

Keyframe CurveMembers::GetKey(AnimationCurve* self, int32_t index)
{
    Keyframe key = {};
    INTERNAL_CALL_GetKey_Internal(self, index, &key);
    return key;
}

void CurveMembers::INTERNAL_CALL_Evaluate(Gradient* self, float time, Color* value)
{
    static InternalCall<void (*)(XentraObject*, float, Color*)> s_Call(
        "VelmoEngine.Gradient::INTERNAL_CALL_Evaluate(VelmoEngine.Gradient,System.Single,VelmoEngine.Color&)");
    s_Call(self, time, value);
}

Color CurveMembers::GradientEvaluate(Gradient* self, float time)
{
    Color value = {};
    INTERNAL_CALL_Evaluate(self, time, &value);
    return value;
}

XentraArrayRef<GradientAlphaKey> CurveMembers::get_alphaKeys(Gradient* self)
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.Gradient::get_alphaKeys()");
    return XentraArrayRef<GradientAlphaKey>{s_Call(self)};
}

void CurveMembers::set_alphaKeys(Gradient* self, XentraArrayRef<GradientAlphaKey> keys)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.Gradient::set_alphaKeys(VelmoEngine.GradientAlphaKey[])");
    s_Call(self, keys.Get());
}

namespace
{
// A handle's native form is its native pointer alone; coming back the
// pointer goes into the handle given, and the form holds nothing to free.
template<class Handle>
void PointerToNative(Handle* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    *static_cast<void**>(native) = managed->m_Ptr;
}

template<class Handle>
void PointerFromNative(void* native, Handle* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    managed->m_Ptr = *static_cast<void**>(native);
}

void NothingToCleanUp(void*) {}

template<class Handle, class Base>
void RegisterPointerForm(XentraClassBuilder<Handle, Base>& builder)
{
    const uint16_t kAssemblyOnly = 0x3;
    builder.Method("MarshalToNative", &PointerToNative<Handle>, kAssemblyOnly)
        .Method("MarshalFromNative", &PointerFromNative<Handle>, kAssemblyOnly)
        .Method("CleanUpNative", &NothingToCleanUp, kAssemblyOnly);
}
} // namespace

void RegisterCurveKeyClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<Keyframe>(image, "VelmoEngine", "Keyframe", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("m_Time", &Keyframe::m_Time, kXentraFieldPrivate)
        .Field("m_Value", &Keyframe::m_Value, kXentraFieldPrivate)
        .Field("m_InTangent", &Keyframe::m_InTangent, kXentraFieldPrivate)
        .Field("m_OutTangent", &Keyframe::m_OutTangent, kXentraFieldPrivate)
        .Method(".ctor", &Keyframe::Ctor, ctor)
        .Method(".ctor", &Keyframe::CtorWithTangents, ctor)
        .Method("get_time", &Keyframe::get_time)
        .Method("get_value", &Keyframe::get_value)
        .Method("get_inTangent", &Keyframe::get_inTangent)
        .Method("get_outTangent", &Keyframe::get_outTangent);
    XentraClassBuilder<GradientAlphaKey>(image, "VelmoEngine", "GradientAlphaKey", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("alpha", &GradientAlphaKey::alpha)
        .Field("time", &GradientAlphaKey::time)
        .Method(".ctor", &GradientAlphaKey::Ctor, ctor);
}

void RegisterCurveClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint32_t flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<AnimationCurve, XentraObject> curve(image, "VelmoEngine", "AnimationCurve", flags);
    RegisterPointerForm(curve);
    curve.Field("m_Ptr", &AnimationCurve::m_Ptr, kXentraFieldPrivate)
        .Constructor(&AnimationCurve::Ctor)
        .InstanceMethod(".ctor", &CurveMembers::CtorWithKeys, ctor)
        .InstanceMethod("Evaluate", &CurveMembers::Evaluate)
        .InstanceMethod("get_keys", &CurveMembers::get_keys)
        .InstanceMethod("get_length", &CurveMembers::get_length)
        .InstanceMethod("get_Item", &CurveMembers::GetKey)
        .InstanceMethod("GetKey", &CurveMembers::GetKey)
        .Method("INTERNAL_CALL_GetKey_Internal", &CurveMembers::INTERNAL_CALL_GetKey_Internal, kXentraMethodPrivate);
    XentraClassBuilder<Gradient, XentraObject> gradient(image, "VelmoEngine", "Gradient", flags);
    RegisterPointerForm(gradient);
    gradient.Field("m_Ptr", &Gradient::m_Ptr, kXentraFieldPrivate)
        .Constructor(&Gradient::Ctor)
        .InstanceMethod("Evaluate", &CurveMembers::GradientEvaluate)
        .Method("INTERNAL_CALL_Evaluate", &CurveMembers::INTERNAL_CALL_Evaluate, kXentraMethodPrivate)
        .InstanceMethod("get_alphaKeys", &CurveMembers::get_alphaKeys)
        .InstanceMethod("set_alphaKeys", &CurveMembers::set_alphaKeys);
}
} // namespace VelmoEngine
