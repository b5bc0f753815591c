#pragma once
// The key records of curves and gradients, and the members of the
// AnimationCurve and Gradient handles (declared with the other wrappers in
// ValueTypes.h): the engine keeps and evaluates the native values.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
// One key of a curve: time, value and the slopes into and out of it.
struct Keyframe
{
    float m_Time, m_Value, m_InTangent, m_OutTangent;

    // Both slopes 0.
    void Ctor(float time, float value)
    {
        m_Time = time;
        m_Value = value;
        m_InTangent = 0.0f;
        m_OutTangent = 0.0f;
    }
    void CtorWithTangents(float time, float value, float inTangent, float outTangent)
    {
        m_Time = time;
        m_Value = value;
        m_InTangent = inTangent;
        m_OutTangent = outTangent;
    }
    float get_time() { return m_Time; }
    float get_value() { return m_Value; }
    float get_inTangent() { return m_InTangent; }
    float get_outTangent() { return m_OutTangent; }
};

// An alpha and its place on the gradient (0 to 1).
struct GradientAlphaKey
{
    float alpha, time;

    void Ctor(float a, float t)
    {
        alpha = a;
        time = t;
    }
};

struct CurveMembers
{
    static void CtorWithKeys(AnimationCurve* self, XentraArrayRef<Keyframe> keys);
    static float Evaluate(AnimationCurve* self, float time);
    static XentraArrayRef<Keyframe> get_keys(AnimationCurve* self);
    static int32_t get_length(AnimationCurve* self);
    static Keyframe GetKey(AnimationCurve* self, int32_t index);
    static void INTERNAL_CALL_GetKey_Internal(AnimationCurve* self, int32_t index, Keyframe* value);

    static Color GradientEvaluate(Gradient* self, float time);
    static void INTERNAL_CALL_Evaluate(Gradient* self, float time, Color* value);
    static XentraArrayRef<GradientAlphaKey> get_alphaKeys(Gradient* self);
    static void set_alphaKeys(Gradient* self, XentraArrayRef<GradientAlphaKey> keys);
};

// Keyframe and GradientAlphaKey, before the handles whose members take them.
void RegisterCurveKeyClasses(XentraImage* image);
// AnimationCurve and Gradient with their members.
void RegisterCurveClasses(XentraImage* image);
} // namespace VelmoEngine
