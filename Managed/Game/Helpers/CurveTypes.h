#pragma once
// Curve pairs and triples a designer authors in the inspector so that a
// behaviour samples a 2-D or 3-D motion or scale profile in one call.
//
// Vector2Curve and Vector3Curve scale the components whose flag is set by
// the caller's amplitude, and sample by normalised time over their length;
// that length is worked out on the first normalised sample and kept (a curve
// edited later keeps the old length). Vector2Curve.EvaluateAsVector3 gives
// (x, y, x), so one curve drives both horizontal axes of a scale.
// CurveTriple's constructor keys each curve (0, 0), (1, 1) with flat
// tangents: an ease from 0 to 1.

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class Vector2Curve : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* xCurve = nullptr;
    bool scaleX = false;
    VelmoEngine::AnimationCurve* yCurve = nullptr;
    bool scaleY = false;
    float cachedDuration = -1.0f;

    void Ctor() { cachedDuration = -1.0f; }
    VelmoEngine::Vector2 Evaluate(float t, float scale);
    VelmoEngine::Vector3 EvaluateAsVector3(float t, float scale);
    VelmoEngine::Vector2 EvaluateNormalized(float t, float scale);
    float GetDuration();
    float get_Duration() { return GetDuration(); }
};

class Vector3Curve : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* xCurve = nullptr;
    bool scaleX = false;
    VelmoEngine::AnimationCurve* yCurve = nullptr;
    bool scaleY = false;
    VelmoEngine::AnimationCurve* zCurve = nullptr;
    bool scaleZ = false;
    float cachedDuration = -1.0f;

    void Ctor() { cachedDuration = -1.0f; }
    VelmoEngine::Vector3 Evaluate(float t, float scale);
    VelmoEngine::Vector3 EvaluateNormalized(float t, float scale);
    float GetDuration();
    float get_Duration() { return GetDuration(); }
};

class CurveTriple : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* xCurve = nullptr;
    VelmoEngine::AnimationCurve* yCurve = nullptr;
    VelmoEngine::AnimationCurve* zCurve = nullptr;

    void Ctor();
    VelmoEngine::Vector3 Evaluate(float t);
};

// A new curve through the keys (time, value) with flat tangents.
VelmoEngine::AnimationCurve* NewFlatCurve(const float (*keys)[2], int count);

// New curve objects made from code, with their constructors run.
Vector2Curve* NewVector2Curve();
Vector3Curve* NewVector3Curve();
CurveTriple* NewCurveTriple();

void RegisterCurveTypeClasses(XentraImage* image);
} // namespace Game
