#pragma once
// The object model with the animation and camera classes, and small builders
// of legacy clips and animated hierarchies.

#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"

class TimeManager;

class AnimationTest : public ::testing::Test
{
protected:
    static constexpr float kFrameTime = 0.1f;
    // One frame of the time manager (virtual clock, kFrameTime per frame).
    void AdvanceTime();
    double Now() const;
    TimeManager* m_Time = nullptr;

    void SetUp() override;
    void TearDown() override;
    // Further classes a fixture needs, registered after the animation ones.
    virtual void RegisterExtraClasses() {}

    // A legacy clip named `name`.
    AnimationClip* NewClip(const char* name, int32_t wrapMode = 0);
    // A game object with a Transform, optionally under a parent.
    GameObject* NewObject(const char* name, GameObject* parent = nullptr);
    // A game object with a Transform and an Animation holding the clips.
    Animation* NewAnimated(const char* name, std::initializer_list<AnimationClip*> clips);
    Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }
    Transform& TransformOf(Animation& a) { return *a.GetGameObject().QueryComponent<Transform>(); }
};

// Curve builders: linear keys.
AnimationCurveVector3 LinearVector(float t0, const Vector3f& v0, float t1, const Vector3f& v1);
AnimationCurve LinearFloat(float t0, float v0, float t1, float v1);
AnimationCurveQuaternion RotationCurve(float t0, const Quaternionf& q0, float t1, const Quaternionf& q1);

void AddPositionCurve(AnimationClip& clip, const char* path, const AnimationCurveVector3& curve);
void AddEventAt(AnimationClip& clip, float time, const char* function);

::testing::AssertionResult NearVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f);
