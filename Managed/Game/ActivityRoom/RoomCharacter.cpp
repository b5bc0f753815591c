/*
 * Carries a room character through its stages: inactive after Begin, active with an optional drop
 * shadow after Show, told of completion by Complete, inactive again after Hide. Show, Complete and
 * Hide do the shared work first and then call a hook (OnShown, OnCompleted, OnHidden), so a
 * subclass reacts to a change already made. The shadow made in Show is kept in a field that the
 * later stages let go of. Separately, PlayRewardEffect starts a one-second timer, and
 * ManagedUpdate keeps the reward loop sounding while it runs.
 */
#include "Managed/Game/ActivityRoom/RoomCharacter.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

void RoomCharacter::Ctor()
{
    shadowWidth = 1.0f;
    shadowScale = Vector3{1.0f, 1.0f, 1.0f};
    pinShadowOnComplete = true;
    // Any value at or below zero means no reward loop is due, so a new character stays silent
    // until PlayRewardEffect sets the timer.
    rewardLoopTimer = -1.0f;
}

void RoomCharacter::Begin()
{
    ModularBehaviour::Begin();
    // Comes after the base set-up, and leaves the character inactive until Show.
    get_gameObject()->SetActive(false);
}

void RoomCharacter::ManagedUpdate()
{
    ModularBehaviour::ManagedUpdate();
    // Tested before the subtraction, so the frame that crosses zero still renews the loop: with
    // 0.4 s frames the timer goes 1.0, 0.6, 0.2, -0.2, giving three calls, and the fourth frame
    // returns here.
    if (rewardLoopTimer <= 0.0f)
        return;
    rewardLoopTimer -= VelmoEngine::Time::get_deltaTime();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    // The handle from the last call is passed back in and replaced by the result, so it must be
    // kept between frames.
    rewardLoopHandle = SoundPlayLoop(library ? library->rewardLoop : nullptr, rewardLoopHandle, 0.0f);
}

void RoomCharacter::Show()
{
    get_gameObject()->SetActive(true);
    // The shadow is optional; when there is one it is stored before OnShown, so an override can
    // already use it.
    if (Object::op_Inequality(shadowTarget, nullptr))
        dropShadow = SpawnDropShadow(shadowTarget);
    OnShown();
}

void RoomCharacter::Complete()
{
    // With the flag off, the shadow is left as it is until Hide or ReleaseDropShadow. The object
    // stays active either way.
    if (pinShadowOnComplete)
        DropShadow::LetGo(dropShadow, true);
    OnCompleted();
}

void RoomCharacter::Hide()
{
    get_gameObject()->SetActive(false);
    DropShadow::LetGo(dropShadow, false);
    OnHidden();
}

void RoomCharacter::ReleaseDropShadow(bool pin) { DropShadow::LetGo(dropShadow, pin); }

DropShadow* RoomCharacter::SpawnDropShadow(VelmoEngine::Transform* target)
{
    // The width serves for both x and z, so only y comes from shadowScale at this point.
    DropShadow* shadow = DropShadowSpawn(target->get_gameObject(), 2, Vector3{shadowWidth, shadowScale.y, shadowWidth}, 0.01f);
    // No shadow manager in the room: nothing to set up.
    if (!shadow)
        return nullptr;
    ActivityRoomContent* content = ActivityRoomContentRequire();
    // Reached only once a shadow exists, so a room without shadows needs no floor reference.
    if (!Object::op_Implicit(content->floorReference))
        RaiseNullReference();
    shadow->SetFloorHeight(true, content->floorReference->get_position().y);
    if (shadow->shadowTransform)
        shadow->shadowTransform->set_forward(target->get_forward());
    XentraArrayRef<VelmoEngine::Renderer*> renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(target->get_gameObject());
    // A target without renderers keeps the size given at spawning: shadowScale as a whole and
    // shadowMesh take effect only in this branch.
    if (renderers.Length() > 0)
    {
        shadow->SetRenderers(renderers);
        shadow->SetSizeScale(shadowScale);
        if (Object::op_Implicit(shadowMesh))
            shadow->SetMesh(shadowMesh);
    }
    return shadow;
}

void RoomCharacter::PlayRewardEffect(float x, float y, float z)
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    if (!content->effectSet || !content->effectSet->activity1Effects)
        RaiseNullReference();
    VelmoEngine::GameObject* reward = content->effectSet->activity1Effects->rewardObject;
    if (!Object::op_Implicit(reward))
        RaiseNullReference();
    // Placed before it is activated, so it doesn't show for a moment at its previous position. The
    // object belongs to the room's effect set, so a later call moves the same one.
    VelmoEngine::Transform::Of(reward->get_transform())->set_position(Vector3{x, y, z});
    reward->SetActive(true);
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->rewardSound : nullptr, 0.0f, -1.0f, -1.0f);
    // Set, not added to: a second call with 0.4 s left brings the timer back to 1.0, not 1.4.
    rewardLoopTimer = 1.0f;
}

void RegisterRoomCharacterClasses(XentraImage* image)
{
    // Marks the methods subclasses may override; Show, Complete and Hide are registered without
    // it, which keeps their order of steps fixed.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state made while running, such as the shadow and the loop's timer and handle, which must
    // not be saved with the settings.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RoomCharacter, ModularBehaviour>(image, "", "RoomCharacter")
        .Field("stepModule", &RoomCharacter::stepModule, hidden)
        .Field("shadowTarget", &RoomCharacter::shadowTarget)
        .Field("shadowWidth", &RoomCharacter::shadowWidth)
        .Field("shadowMesh", &RoomCharacter::shadowMesh)
        .Field("shadowScale", &RoomCharacter::shadowScale)
        .Field("dropShadow", &RoomCharacter::dropShadow, hidden)
        .Field("pinShadowOnComplete", &RoomCharacter::pinShadowOnComplete)
        .Field("rewardLoopTimer", &RoomCharacter::rewardLoopTimer, hidden)
        .Field("rewardLoopHandle", &RoomCharacter::rewardLoopHandle, hidden)
        .Constructor(&RoomCharacter::Ctor)
        .Method("Begin", &RoomCharacter::Begin, slot)
        .Method("ManagedUpdate", &RoomCharacter::ManagedUpdate, slot)
        .Method("OnShown", &RoomCharacter::OnShown, slot)
        .Method("UpdateActive", &RoomCharacter::UpdateActive, slot)
        .Method("OnCompleted", &RoomCharacter::OnCompleted, slot)
        .Method("OnHidden", &RoomCharacter::OnHidden, slot)
        .Method("IsFinished", &RoomCharacter::IsFinished, slot)
        .Method("OnTouchBegan", &RoomCharacter::OnTouchBegan, slot)
        .Method("OnTouchMoved", &RoomCharacter::OnTouchMoved, slot)
        .Method("OnTouchEnded", &RoomCharacter::OnTouchEnded, slot)
        .Method("Show", &RoomCharacter::Show)
        .Method("Complete", &RoomCharacter::Complete)
        .Method("Hide", &RoomCharacter::Hide)
        .Method("ReleaseDropShadow", &RoomCharacter::ReleaseDropShadow)
        .Method("SpawnDropShadow", &RoomCharacter::SpawnDropShadow)
        .Method("PlayRewardEffect", &RoomCharacter::PlayRewardEffect);
}
} // namespace Game
