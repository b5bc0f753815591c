/*
 * Starts a small engine runtime for each animation test and builds the clips, objects and curves
 * the tests work on. SetUp begins the log capture, starts the runtime, then puts a TimeManager on
 * a virtual clock; TearDown takes these down in reverse. Tests move time on with AdvanceTime and
 * read it with Now, both through the shared m_Time. A clip usually comes from NewClip, is filled
 * by the curve and event helpers, and goes to NewAnimated.
 */
#include "tests/Animation/AnimationTestSupport.h"

#include <cmath>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "tests/Support/Runtime/TestRuntime.h"

void AnimationTest::SetUp()
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    TestRuntimeSetup setup;
    // Captures the fixture so that RegisterExtraClasses can add the classes of a derived test in
    // the same step as the others, before the types are indexed.
    setup.registerClasses = [this] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        RegisterAnimationModuleClasses();
        TimeManager::RegisterClass();
        RegisterExtraClasses();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    GetMessageHandler().Initialize();
    // The clock is reset and given its fixed step before the TimeManager is made, so the manager
    // never sees real time.
    ResetStartupClock();
    SetVirtualClockStep(kFrameTime);
    m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(kTimeManager, m_Time);
    m_Time->SetFixedDeltaTime(kFrameTime);
    m_Time->SetMaximumDeltaTime(1.0f);
}

void AnimationTest::AdvanceTime()
{
    m_Time->Update();
    // The clock may start with a shorter first frame: tests count from the
    // time the first update reached.
}

void AnimationTest::TearDown()
{
    // The slot is emptied before the manager is destroyed, so nothing can look up a dead one.
    SetGameManager(kTimeManager, nullptr);
    DestroyObject(m_Time);
    m_Time = nullptr;
    SetVirtualClockStep(0.0);
    ResetStartupClock();
    StopTestRuntime();
    // Ends last, so messages logged while the runtime stops are still captured.
    LogCapture::End();
}

AnimationClip* AnimationTest::NewClip(const char* name, int32_t wrapMode)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    // Clips start as legacy; a test of that flag has to set the opposite value first.
    clip->SetLegacy(true);
    clip->SetWrapMode(wrapMode);
    return clip;
}

GameObject* AnimationTest::NewObject(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    if (parent)
        go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    return go;
}

Animation* AnimationTest::NewAnimated(const char* name, std::initializer_list<AnimationClip*> clips)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "Animation"});
    Animation* animation = go->QueryComponent<Animation>();
    dynamic_array<PPtr<AnimationClip>> refs;
    for (AnimationClip* clip : clips)
        refs.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(refs);
    // The first clip becomes the default one. With an empty list there is no first element to
    // read, so none is set.
    if (clips.size())
        animation->SetClip(*clips.begin());
    animation->SetPlayAutomatically(false);
    return animation;
}

AnimationCurveVector3 LinearVector(float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    AnimationCurveVector3 curve;
    // With both slopes equal to the slope between the keys, the curve is a straight line. From (0,
    // 0, 0) to (2, 4, 6) over 2 seconds the slope is (1, 2, 3), which is also the value at 1
    // second. The two times must differ, or this divides by zero.
    const Vector3f slope = (v1 - v0) * (1.0f / (t1 - t0));
    KeyframeTpl<Vector3f> a(t0, v0), b(t1, v1);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
    curve.AddKey(a);
    curve.AddKey(b);
    return curve;
}

AnimationCurve LinearFloat(float t0, float v0, float t1, float v1)
{
    AnimationCurve curve;
    const float slope = (v1 - v0) / (t1 - t0);
    Keyframe a(t0, v0), b(t1, v1);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
    curve.AddKey(a);
    curve.AddKey(b);
    return curve;
}

AnimationCurveQuaternion RotationCurve(float t0, const Quaternionf& q0, float t1, const Quaternionf& q1)
{
    AnimationCurveQuaternion curve;
    // Slopes are left as the key's constructor sets them, so tests can count on the values at the
    // keys but not on a steady turn between them.
    curve.AddKey(KeyframeTpl<Quaternionf>(t0, q0));
    curve.AddKey(KeyframeTpl<Quaternionf>(t1, q1));
    return curve;
}

void AddPositionCurve(AnimationClip& clip, const char* path, const AnimationCurveVector3& curve)
{
    Vector3Curve c;
    c.path = path;
    c.curve = curve;
    clip.GetPositionCurves().push_back(c);
    // Awakened after each addition, so the clip takes account of the new curve. Curves pushed
    // straight into the lists do not get this.
    clip.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void AddEventAt(AnimationClip& clip, float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    clip.GetEvents().push_back(event);
    clip.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

::testing::AssertionResult NearVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    // Each axis is compared by itself, with the tolerance included. A NaN fails the comparison and
    // so counts as a mismatch.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x << ", "
                                         << expected.y << ", " << expected.z << ")";
}

double AnimationTest::Now() const { return m_Time->GetCurTime(); }
