#pragma once
// The host's toss-and-fetch. When a host presents with kind 0 it tosses its
// props out of the hand: each flies on a spring to its catch point and
// stays there while the presentation lasts, then flies back on a steered
// path, scaled by a curve, and vanishes into the hand; once every prop is
// in, the host plays its catch.
//
// HostFetchModule: the host's module; states 0 idle, 1 thrown, 2
// returning. A routine (HostFetchRoutine) runs while the state is not 0: it
// advances the phase's timer on its curve and keeps the host's hold point
// on a target that blends from the present point toward the fetch source
// as the present point's local y scale (driven by the present animation)
// rises. HostFetchItemModule: one prop, a clone of the module's prefab,
// with the swing component of the prop reset at each launch.
// HostThrowEventRelay: the animation event of the present animation that
// starts the toss.
//
// A frame of zero length keeps a prop's last velocity (dividing by it
// would give no position at all).

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Coroutine;
class GameObject;
class Transform;
}

namespace Game
{
class HostCharacter;
class HostFetchItemModule;
class PooledSoundSource;
class SpringJiggle;

class HostFetchModule : public OwnerComponentModule<HostCharacter>
{
public:
    XentraArrayRef<HostFetchItemModule*> items;
    VelmoEngine::GameObject* propPrefab = nullptr;
    VelmoEngine::AnimationCurve* throwCurve = nullptr;
    VelmoEngine::AnimationCurve* returnCurve = nullptr;
    VelmoEngine::AnimationCurve* scaleCurve = nullptr;
    float pan = 0.0f;
    PooledSoundSource* loopHandle = nullptr;
    float loopPitch = 0.5f;
    HostFetchItemModule* firstItem = nullptr;
    VelmoEngine::Component* fetchSource = nullptr;
    VelmoEngine::Transform* presentPoint = nullptr;
    VelmoEngine::Vector3 presentPosition = {};
    int32_t state = 0;
    float timer = 0.0f;
    float curveValue = 0.0f;
    float normalizedTime = 0.0f;
    float previousNormalizedTime = 0.0f;
    VelmoEngine::AnimationCurve* activeCurve = nullptr;
    float activeCurveEndTime = 0.0f;
    VelmoEngine::Coroutine* routine = nullptr;
    bool refreshPresentPosition = false;

    void OnAttachHook() override;
    void OnUpdateHook() override;

    void SetTarget(VelmoEngine::Transform* point, VelmoEngine::Component* source);
    void StartThrow();
    void StartReturn();
    void UpdateFetch();
    XentraIEnumerator* CreateFetchRoutine();
    // One step of the routine; false once the fetch is over.
    bool StepRoutine();
};

class HostFetchItemModule : public OwnerComponentModule<HostCharacter>
{
public:
    VelmoEngine::Transform* launchPoint = nullptr;
    VelmoEngine::Transform* catchPoint = nullptr;
    float launchSpeed = 0.0f;
    VelmoEngine::GameObject* clone = nullptr;
    HostFetchModule* fetch = nullptr;
    SpringJiggle* swing = nullptr;
    VelmoEngine::Vector3 velocity = {};
    VelmoEngine::Vector3 springVelocity = {};
    VelmoEngine::Vector3 returnPosition = {};
    VelmoEngine::Quaternion returnRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    float timer = -1.0f;
    VelmoEngine::Vector3 previousPosition = {};
    VelmoEngine::Vector3 cloneScale = {1.0f, 1.0f, 1.0f};

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void SetUp();
    void Launch();
    void StorePose();
    float GetSpeedSquared();
    void UpdateFlight();
    // One frame of the outward and the return flight.
    void FlyOut(float dt);
    void FlyBack(float dt);
};

class HostFetchRoutine : public XentraIEnumerator
{
public:
    int32_t step = 0;
    HostFetchModule* fetch = nullptr;
    XentraObject* current = nullptr;
    float blend = 0.0f;
    bool disposed = false;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class HostThrowEventRelay : public VelmoEngine::MonoBehaviour
{
public:
    HostCharacter* host = nullptr;

    void OnThrowEvent();
};

void RegisterHostFetchClasses(XentraImage* image);
} // namespace Game
