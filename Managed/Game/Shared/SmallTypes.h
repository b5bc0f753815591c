#pragma once
// Small shared types that each do one thing.
//
// AnimatorStateBoolSetter keeps an animator bool true while its state runs.
// CurvePair evaluates two curves as a 2-D vector (default: both 0 to 1).
// ActivationSwitch shows one of two objects by a flag. DebugSceneList is
// the debug scene switcher's fixed table of eight scenes. CurveEventRecord
// carries a curve's time to listeners (-1 unset). LinkedContentMarker marks
// a content-linked behaviour. LogToConsole writes one line to the log.
// GizmoIconMarker shows an icon at its place in the editor (nothing in the
// game). CountedRecord is a data record whose count starts at 3.

#include <cstdint>

#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/StateMachineBehaviour.h"

namespace Game
{
class AnimatorStateBoolSetter : public VelmoEngine::StateMachineBehaviour
{
public:
    XentraString* parameterName = nullptr;
    int32_t parameterHash = 0;

    void CacheParameterHash();
    void OnStateEnter(VelmoEngine::Animator* animator, VelmoEngine::AnimatorStateInfo info, int32_t layer) override;
    void OnStateExit(VelmoEngine::Animator* animator, VelmoEngine::AnimatorStateInfo info, int32_t layer) override;
};

class CurvePair : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* curveX = nullptr;
    VelmoEngine::AnimationCurve* curveY = nullptr;

    void Ctor();
    VelmoEngine::Vector2 Evaluate(float t);
};

class ActivationSwitch : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* firstTarget = nullptr;
    VelmoEngine::Component* secondTarget = nullptr;
    bool firstActive = true;

    void Ctor() { firstActive = true; }
    void Apply();
};

class DebugSceneEntry : public XentraObject
{
public:
    XentraString* sceneName = nullptr;
    int32_t buildIndex = 0;
    bool enabled = true;
    bool extraFlag = false;

    void Ctor()
    {
        enabled = true;
        extraFlag = false;
    }
    void Copy(DebugSceneEntry* other);
};

class DebugSceneList : public XentraObject
{
public:
    static constexpr int32_t kSceneCount = 8;
    static XentraArrayRef<DebugSceneEntry*> entries;

    static void InitStatics();
    static XentraListRef<XentraString*> GetNames();
    static DebugSceneEntry* FindByBuildIndex(int32_t index);
};

class CurveEventRecord : public XentraObject
{
public:
    float time = -1.0f;

    void Ctor() { time = -1.0f; }
};

class LinkedContentMarker : public ContentLinkedBehaviour
{
};

class GizmoIconMarker : public VelmoEngine::MonoBehaviour
{
public:
    // An editor asset; the player draws no gizmos.
    static const char* const kIconName;

    void OnDrawGizmos();
};

class CountedRecord : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t count = 3;

    void Ctor() { count = 3; }
};

void LogToConsole(XentraObject* message);

void RegisterSmallTypeClasses(XentraImage* image);
} // namespace Game
