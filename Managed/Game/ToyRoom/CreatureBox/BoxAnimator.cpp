/*
 * Feeds the creature box's Animator from its stretch handles, its taps and an idle timer, and
 * hides renderers by the depth of skeleton parts. OnBeginHook builds the depth groups, the variant
 * pool and the first idle interval, so it has to run before the updates and taps. OnUpdateHook
 * writes the handle bools and checks the idle timer, while OnUpdate2Hook compares depths. OnTapped
 * shares tapCount with the handle update, which clears it around a hold.
 */
#include "Managed/Game/ToyRoom/CreatureBox/BoxAnimator.h"

#include <utility>
#include <vector>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxRig.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game::ToyRoom
{
using VelmoEngine::Animator;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Time;
using VelmoEngine::Transform;

// The text has to match the parameter names in the animator controller. Id looks names up by
// address, so pass these constants themselves: equal text at another address would add a second
// cache entry.
const char* const CreatureAnimatorModule::kIdleTrigger = "Idle";
const char* const CreatureAnimatorModule::kTapTrigger = "Tap";
const char* const CreatureAnimatorModule::kTapReactionTrigger = "TapReaction";
const char* const CreatureAnimatorModule::kHandle1HeldBool = "Handle1Held";
const char* const CreatureAnimatorModule::kHandle2HeldBool = "Handle2Held";
const char* const CreatureAnimatorModule::kHandle3HeldBool = "Handle3Held";
const char* const CreatureAnimatorModule::kReleasedBool = "Released";
const char* const CreatureAnimatorModule::kMultiReleasedBool = "MultiReleased";
const char* const CreatureAnimatorModule::kTapSeriesTrigger = "TapSeries";
const char* const CreatureAnimatorModule::kTapSeriesStartTrigger = "TapSeriesStart";
const char* const CreatureAnimatorModule::kTapVariantInt = "TapVariant";

namespace
{
// The parameters by hash, made once: the per-frame bools allocate no names.
int32_t Id(const char* name)
{
    static std::vector<std::pair<const char*, int32_t>> ids;
    for (const auto& [n, id] : ids)
        if (n == name)
            return id;
    const int32_t id = Animator::StringToHash(xentra_string_new(name));
    ids.emplace_back(name, id);
    return id;
}
} // namespace

// ---- depth groups ------------------------------------------------------------------------

bool RendererDepthGroup::IsParticipating(Transform* transform)
{
    // Without an exclusion list the whole group takes part. An exclusion covers only that
    // transform's own renderer; its children are tested by their own transforms.
    if (!excluded)
        return true;
    for (uint32_t i = 0; i < excluded.Length(); ++i)
        if (Object::op_Equality(excluded.Data()[i], transform))
            return false;
    return true;
}

// ---- the module --------------------------------------------------------------------------

void CreatureAnimatorModule::Ctor()
{
    // -1 means no variant has been drawn yet, so PickVariant has nothing to put back the first
    // time.
    lastVariant = -1;
    idleIntervalRange = VelmoEngine::Vector2{45.0f, 120.0f};
}

BoxStretchHandlesModule* CreatureAnimatorModule::Handles() { return Required(Box()->stretchHandlesModule); }

void CreatureAnimatorModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    SetUpDepthGroups();
    variantPool = NewList<int32_t>();
    ListAdd(variantPool, 0);
    ListAdd(variantPool, 1);
    // Starting the clock now makes the first idle wait a full interval, 45 to 120 seconds with the
    // constructor's range.
    lastIdleTime = Time::get_time();
    idleInterval = RandomBetween(idleIntervalRange);
}

void CreatureAnimatorModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    UpdateHandleParameters();
    UpdateIdle();
}

void CreatureAnimatorModule::OnUpdate2Hook()
{
    CreatureModule::OnUpdate2Hook();
    UpdateDepthGroups();
}

// The released bools come from timestamps refreshed on each held frame, so they stay false during
// a hold and for half a second after it. With the last held frame at t = 10.0, Released is false
// up to 10.5 and true afterwards.
void CreatureAnimatorModule::UpdateHandleParameters()
{
    BoxStretchHandlesModule* handles = Handles();
    Animator* a = Required(animator);
    const float now = Time::get_time();
    if (handles->IsMultiHeld())
        lastMultiHeldTime = now;
    if (handles->IsAnyHeld())
        lastHeldTime = now;
    // Around a hold the waiting tap triggers are dropped, so a tap made just before grabbing a
    // handle does not play its reaction afterwards, and the series count starts over.
    if (now - lastHeldTime <= 0.5f)
    {
        a->ResetTriggerID(Id(kTapTrigger));
        a->ResetTriggerID(Id(kTapReactionTrigger));
        tapCount = 0;
    }
    a->SetBoolID(Id(kHandle1HeldBool), handles->IsHandle1Held());
    a->SetBoolID(Id(kHandle2HeldBool), handles->IsHandle2Held());
    a->SetBoolID(Id(kHandle3HeldBool), handles->IsHandle3Held());
    a->SetBoolID(Id(kReleasedBool), now - lastHeldTime > 0.5f);
    a->SetBoolID(Id(kMultiReleasedBool), now - lastMultiHeldTime > 0.5f);
}

void CreatureAnimatorModule::UpdateIdle()
{
    const float now = Time::get_time();
    if (now - lastIdleTime <= idleInterval)
        return;
    // A box that takes no touches skips this idle. The timer restarts all the same, so no overdue
    // idle fires the moment touches are enabled again.
    if (Box()->touchEnabled)
        Required(animator)->SetTriggerID(Id(kIdleTrigger));
    lastIdleTime = now;
    idleInterval = RandomBetween(idleIntervalRange);
}

void CreatureAnimatorModule::OnTapped(TouchRecord* touch)
{
    if (!TouchIsTap(Required(touch)) || Handles()->IsAnyHeld())
        return;
    Animator* a = Required(animator);
    const float now = Time::get_time();
    // A trigger reads as true until the animator consumes it, so these tell whether an earlier
    // reaction is still waiting. If so, this tap fires nothing new.
    const bool reacting = a->GetBoolID(Id(kTapReactionTrigger));
    const bool series = a->GetBoolID(Id(kTapSeriesTrigger));
    if (now - lastTapTime > 4.0f)
        tapCount = 0;
    if (!reacting && !series)
    {
        // tapCount holds the taps before this one, so ten earlier taps make the eleventh start the
        // series. The increment below follows the reset to 0: the series tap is already the first
        // of the next run, which needs ten more.
        if (tapCount >= 10)
        {
            a->SetTriggerID(Id(kTapSeriesStartTrigger));
            a->SetTriggerID(Id(kTapSeriesTrigger));
            tapCount = 0;
        }
        else
        {
            a->SetTriggerID(Id(kTapTrigger));
            a->SetTriggerID(Id(kTapReactionTrigger));
            a->SetIntegerID(Id(kTapVariantInt), PickVariant());
        }
    }
    // Counted even when nothing fired, so the count can pass ten while a trigger waits; the next
    // tap that finds both clear starts the series.
    tapCount += 1;
    lastTapTime = now;
}

// The previous variant returns to the pool only after the draw, so it cannot come up twice in a
// row. With 0 and 1, a first draw of 1 leaves {0}; the next draws 0 and puts 1 back, and the two
// alternate from then on. One variant at most is out between calls, so the pool is not empty at a
// draw.
int32_t CreatureAnimatorModule::PickVariant()
{
    const int32_t previous = lastVariant;
    lastVariant = RandomElement(variantPool);
    ListRemove(variantPool, lastVariant);
    if (previous != -1)
        ListAdd(variantPool, previous);
    return lastVariant;
}

void CreatureAnimatorModule::SetUpDepthGroups()
{
    animatorTransform = Transform::Of(Required(animator)->get_transform());
    if (!depthGroups)
        return;
    for (uint32_t g = 0; g < depthGroups.Length(); ++g)
        SetUpDepthGroup(Required(depthGroups.Data()[g]));
}

// Links renderers to skeleton parts by index: slot j belongs to renderer j. The skeleton node is
// found by the name of groupRoot and walked parent first, two levels deep, so the renderers must
// come in that same order. animatorTransform has to be set before this runs.
void CreatureAnimatorModule::SetUpDepthGroup(RendererDepthGroup* group)
{
    VelmoEngine::Component* root = Required(group->groupRoot);
    group->renderers = VelmoEngine::Generic::GetComponentsInChildren<Renderer>(root);
    const int32_t count = static_cast<int32_t>(group->renderers.Length());
    group->visible = NewArray<bool>(count);
    group->participating = NewArray<bool>(count);
    for (int32_t j = 0; j < count; ++j)
    {
        Renderer* r = group->renderers.Data()[j];
        group->visible.Data()[j] = r->get_enabled();
        group->participating.Data()[j] = group->IsParticipating(Transform::Of(r->get_transform()));
    }
    Transform* found = Required(TransformFindDescendantNamed(animatorTransform, root->get_name(), false));
    // Each first-level part takes its own slot and one more per child of
    // its own: a child's renderer shows and hides with its part's depth.
    group->partTransforms = NewArray<Transform*>(count);
    int32_t slot = 0;
    auto put = [&](Transform* part) {
        // More parts than renderers raises here. Part A with two children, then part B with none,
        // fill A, A, A, B and need four renderers.
        if (slot >= count)
            RaiseIndexOutOfRange();
        group->partTransforms.Data()[slot++] = part;
    };
    for (int32_t c = 0; c < found->get_childCount(); ++c)
    {
        Transform* part = found->GetChild(c);
        put(part);
        for (int32_t k = 0; k < part->get_childCount(); ++k)
            put(part);
    }
}

void CreatureAnimatorModule::UpdateDepthGroups()
{
    if (!depthGroups)
        return;
    for (uint32_t g = 0; g < depthGroups.Length(); ++g)
    {
        RendererDepthGroup* group = Required(depthGroups.Data()[g]);
        if (!group->partTransforms)
            continue;
        for (uint32_t j = 0; j < group->partTransforms.Length(); ++j)
        {
            if (!group->participating.Data()[j])
                continue;
            Transform* part = Required(group->partTransforms.Data()[j]);
            const bool shown = part->get_localPosition().z >= group->depthThreshold;
            // The renderer is written only when the result flips. visible records the last write,
            // so a renderer switched elsewhere keeps that state until its part crosses the
            // threshold again.
            if (shown == group->visible.Data()[j])
                continue;
            group->visible.Data()[j] = shown;
            Required(group->renderers.Data()[j])->set_enabled(shown);
        }
    }
}

// ---- registration ----------------------------------------------------------------------------

void RegisterBoxAnimatorClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    using G = RendererDepthGroup;
    XentraClassBuilder<G, XentraObject>(image, "ToyRoom", "RendererDepthGroup", serializable)
        .Field("depthThreshold", &G::depthThreshold)
        .Field("groupRoot", &G::groupRoot)
        .Field("excluded", &G::excluded)
        .Field("renderers", &G::renderers, state)
        .Field("partTransforms", &G::partTransforms, state)
        .Field("visible", &G::visible, state)
        .Field("participating", &G::participating, state)
        .Method("IsParticipating", &G::IsParticipating);
    using A = CreatureAnimatorModule;
    // animator, depthGroups and idleIntervalRange are the settings; the fields marked state are
    // run-time values and stay out of serialization.
    XentraClassBuilder<A, CreatureModule>(image, "ToyRoom", "CreatureAnimatorModule", serializable)
        .Field("animator", &A::animator)
        .Field("depthGroups", &A::depthGroups)
        .Field("lastHeldTime", &A::lastHeldTime, state)
        .Field("lastMultiHeldTime", &A::lastMultiHeldTime, state)
        .Field("variantPool", &A::variantPool, state)
        .Field("lastVariant", &A::lastVariant, state)
        .Field("tapCount", &A::tapCount, state)
        .Field("lastTapTime", &A::lastTapTime, state)
        .Field("lastIdleTime", &A::lastIdleTime, state)
        .Field("idleInterval", &A::idleInterval, state)
        .Field("idleIntervalRange", &A::idleIntervalRange)
        .Field("animatorTransform", &A::animatorTransform, state)
        .Constructor(&A::Ctor)
        .Method("OnBeginHook", &A::OnBeginHook, slot)
        .Method("OnUpdateHook", &A::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &A::OnUpdate2Hook, slot)
        .Method("OnTapped", &A::OnTapped, slot)
        .Method("PickVariant", &A::PickVariant)
        .Method("SetUpDepthGroups", &A::SetUpDepthGroups)
        .Method("UpdateDepthGroups", &A::UpdateDepthGroups);
}
} // namespace Game::ToyRoom
