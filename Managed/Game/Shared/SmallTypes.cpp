/*
 * Implements the small shared types and registers them under their managed names. The types are
 * mostly independent of each other; the exception is the debug scene table, where DebugSceneList
 * owns an array of DebugSceneEntry objects, fills it on first use and answers both lookups from
 * it. AnimatorStateBoolSetter also depends on order: its hash must be cached on enable before a
 * state is entered or left. Object references that must be set pass through Required before use.
 */
#include "Managed/Game/Shared/SmallTypes.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// Registered as OnEnable. Until it runs the hash is 0, and a later change to parameterName goes
// unnoticed until the next enable.
void AnimatorStateBoolSetter::CacheParameterHash() { parameterHash = VelmoEngine::Animator::StringToHash(parameterName); }

// The state info and layer are ignored, so the same bool is written whichever layer the state runs
// on.
void AnimatorStateBoolSetter::OnStateEnter(VelmoEngine::Animator* animator, VelmoEngine::AnimatorStateInfo, int32_t)
{
    Required(animator)->SetBoolID(parameterHash, true);
}

void AnimatorStateBoolSetter::OnStateExit(VelmoEngine::Animator* animator, VelmoEngine::AnimatorStateInfo, int32_t)
{
    Required(animator)->SetBoolID(parameterHash, false);
}

void CurvePair::Ctor()
{
    // Both curves start from the same two points, (0, 0) and (1, 1), so a new pair gives equal x
    // and y for a given t until one curve is changed.
    const float rise[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    curveX = NewFlatCurve(rise, 2);
    curveY = NewFlatCurve(rise, 2);
}

VelmoEngine::Vector2 CurvePair::Evaluate(float t)
{
    return VelmoEngine::Vector2{VelmoEngine::CurveMembers::Evaluate(Required(curveX), t), VelmoEngine::CurveMembers::Evaluate(Required(curveY), t)};
}

// Runs once as Start and is also registered as Apply, because setting firstActive by itself
// changes nothing on screen: call Apply after it. The targets must sit on different game objects,
// since the second SetActive would otherwise undo the first.
void ActivationSwitch::Apply()
{
    Required(firstTarget)->get_gameObject()->SetActive(firstActive);
    Required(secondTarget)->get_gameObject()->SetActive(!firstActive);
}

void DebugSceneEntry::Copy(DebugSceneEntry* other)
{
    Required(other);
    // Only the reference is copied, so both entries then share one string object.
    sceneName = other->sceneName;
    buildIndex = other->buildIndex;
    enabled = other->enabled;
    extraFlag = other->extraFlag;
}

XentraArrayRef<DebugSceneEntry*> DebugSceneList::entries;

// Each run builds a new table with new entries, so an entry fetched before a second run no longer
// belongs to the table.
void DebugSceneList::InitStatics()
{
    entries = NewArray<DebugSceneEntry*>(kSceneCount);
    for (int32_t i = 0; i < kSceneCount; ++i)
    {
        DebugSceneEntry* e = xentra_new<DebugSceneEntry>();
        if (!e)
            xentra_raise_out_of_memory();
        e->Ctor();
        e->sceneName = xentra_string_new(Names::kDebugScenes[i]);
        // The build index is the name's position: the fourth name in Names::kDebugScenes gets 3.
        // The names must therefore stay in build order, and there must be at least kSceneCount of
        // them.
        e->buildIndex = i;
        entries.At(i) = e;
    }
}

// Each call returns a new list, so a caller can change it without touching the table. Names keep
// table order, so with the indices InitStatics assigns, a position in the list can be passed to
// FindByBuildIndex.
XentraListRef<XentraString*> DebugSceneList::GetNames()
{
    if (!entries)
        InitStatics();
    XentraListRef<XentraString*> names = NewList<XentraString*>(kSceneCount);
    for (uint32_t i = 0; i < entries.Length(); ++i)
        ListAdd(names, entries.At(static_cast<int32_t>(i))->sceneName);
    return names;
}

// Compares the stored buildIndex, not the array position. With the indices InitStatics assigns, 0
// to 7 find an entry, while -1 or 8 gives null. The result is the table's own entry, so changes to
// it show in later calls.
DebugSceneEntry* DebugSceneList::FindByBuildIndex(int32_t index)
{
    if (!entries)
        InitStatics();
    for (uint32_t i = 0; i < entries.Length(); ++i)
        if (entries.At(static_cast<int32_t>(i))->buildIndex == index)
            return entries.At(static_cast<int32_t>(i));
    return nullptr;
}

void LogToConsole(XentraObject* message) { VelmoEngine::Debug::Log(message); }

const char* const GizmoIconMarker::kIconName = "MarkerIcon.png";

void GizmoIconMarker::OnDrawGizmos()
{
    VelmoEngine::Gizmos::DrawIcon(VelmoEngine::Transform::Of(this)->get_position(), xentra_string_new(kIconName), true);
}

void RegisterSmallTypeClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The hash is left out of serialized data because OnEnable computes it again from
    // parameterName.
    XentraClassBuilder<AnimatorStateBoolSetter, VelmoEngine::StateMachineBehaviour>(image, "", "AnimatorStateBoolSetter")
        .Field("parameterName", &AnimatorStateBoolSetter::parameterName)
        .Field("parameterHash", &AnimatorStateBoolSetter::parameterHash, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnEnable", &AnimatorStateBoolSetter::CacheParameterHash, kXentraMethodPrivate)
        .VirtualMethod("OnStateEnter", &AnimatorStateBoolSetter::OnStateEnter)
        .VirtualMethod("OnStateExit", &AnimatorStateBoolSetter::OnStateExit);
    XentraClassBuilder<CurvePair, XentraObject>(image, "", "CurvePair", serializable)
        .Constructor(&CurvePair::Ctor)
        .Field("curveX", &CurvePair::curveX)
        .Field("curveY", &CurvePair::curveY)
        .Method("Evaluate", &CurvePair::Evaluate);
    XentraClassBuilder<ActivationSwitch, VelmoEngine::MonoBehaviour>(image, "", "ActivationSwitch")
        .Constructor(&ActivationSwitch::Ctor)
        .Field("firstTarget", &ActivationSwitch::firstTarget)
        .Field("secondTarget", &ActivationSwitch::secondTarget)
        .Field("firstActive", &ActivationSwitch::firstActive)
        .Method("Start", &ActivationSwitch::Apply, kXentraMethodPrivate)
        .Method("Apply", &ActivationSwitch::Apply);
    XentraClassBuilder<DebugSceneEntry, XentraObject>(image, "", "DebugSceneEntry", serializable)
        .Constructor(&DebugSceneEntry::Ctor)
        .Field("sceneName", &DebugSceneEntry::sceneName)
        .Field("buildIndex", &DebugSceneEntry::buildIndex)
        .Field("enabled", &DebugSceneEntry::enabled)
        .Field("extraFlag", &DebugSceneEntry::extraFlag)
        .Method("Copy", &DebugSceneEntry::Copy);
    // LogToConsole is a free function in C++, but managed code reaches it as a method of this
    // class.
    XentraClassBuilder<DebugSceneList, XentraObject>(image, "", "DebugSceneList", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .StaticField("entries", &DebugSceneList::entries)
        .Method("GetNames", &DebugSceneList::GetNames)
        .Method("FindByBuildIndex", &DebugSceneList::FindByBuildIndex)
        .Method("LogToConsole", &LogToConsole);
    XentraClassBuilder<CurveEventRecord, XentraObject>(image, "", "CurveEventRecord", serializable)
        .Constructor(&CurveEventRecord::Ctor)
        .Field("time", &CurveEventRecord::time);
    XentraClassBuilder<LinkedContentMarker, ContentLinkedBehaviour>(image, "", "LinkedContentMarker");
    XentraClassBuilder<GizmoIconMarker, VelmoEngine::MonoBehaviour>(image, "", "GizmoIconMarker")
        .Method("OnDrawGizmos", &GizmoIconMarker::OnDrawGizmos, kXentraMethodPrivate);
    // The constructor sets only the count; a new record has no name until one is assigned.
    XentraClassBuilder<CountedRecord, XentraObject>(image, "", "CountedRecord", serializable)
        .Constructor(&CountedRecord::Ctor)
        .Field("name", &CountedRecord::name)
        .Field("count", &CountedRecord::count);
}
} // namespace Game
