/*
 * Turns touch records into characters that follow a finger. OnInitHook builds the layer mask and
 * the held list and subscribes OnTouches, which then acts on each record's phase: a new touch is
 * cast into the scene and offered to a character, a continuing one moves it, an ended one releases
 * it. The character's holder pointer decides which touch owns it, and the handler's held list
 * follows that pointer. After the handler changes the list, it sends the new count to the
 * animator.
 */
#include "Managed/Game/Helpers/CharacterGrab.h"

#include "Managed/Game/Core/InteractionServices.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

const char* const AnimatorParameterSet::kHeldCountParameter = "HeldCount";
const char* const AnimatorParameterSet::kCharacterCountParameter = "CharacterCount";
const char* const CharacterGrabHandler::kGrabLayerName = "Characters";

namespace
{
// The caller keeps slot and flag, one pair for each name; a shared pair would return the first
// name's hash for the second. The separate flag means that no hash value, 0 included, has to stand
// for "not computed yet".
int32_t ParameterHash(const char* name, int32_t& slot, bool& made)
{
    if (!made)
    {
        slot = VelmoEngine::Animator::StringToHash(xentra_string_new(name));
        made = true;
    }
    return slot;
}
} // namespace

// ---- the parameter set ------------------------------------------------------------

void AnimatorParameterSet::SetHeldCount(int32_t count)
{
    // Static, so the hash is computed once and serves all instances.
    static int32_t hash = 0;
    static bool made = false;
    if (!Object::op_Implicit(animator))
        RaiseNullReference();
    animator->SetIntegerID(ParameterHash(kHeldCountParameter, hash, made), count);
}

void AnimatorParameterSet::SetCharacterCount(int32_t count)
{
    static int32_t hash = 0;
    static bool made = false;
    if (!Object::op_Implicit(animator))
        RaiseNullReference();
    animator->SetIntegerID(ParameterHash(kCharacterCountParameter, hash, made), count);
}

// ---- grabbable characters -----------------------------------------------------------

void GrabbableCharacter::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Later scales are computed from this stored value and not from the current scale, so repeated
    // moves do not compound. Until this has run, a release would apply the default of (1, 1, 1).
    baseScale = cachedTransform->get_localScale();
}

void GrabbableCharacter::Grab(TouchRecord* touch)
{
    // A refusal leaves holder as it was; since nothing is returned, OnTouches detects it through
    // IsHeldBy. An existing holder is not tested here, because FindGrabbable already passes over
    // held characters.
    if (inputMode != 2 || !touch)
        return;
    holder = touch;
    touch->claimed = true;
    grabTime = VelmoEngine::Time::get_time();
    grabScreenPosition = touch->position;
    VelmoEngine::Camera* camera = TouchInputCamera();
    const Vector3 position = cachedTransform->get_position();
    // Without a camera the plane falls back to a fixed normal, so a grab still works.
    const Vector3 normal = Object::op_Implicit(camera) ? -static_cast<Transform*>(camera->get_transform())->get_forward() : Vector3::backVector;
    holdPlane.Ctor(normal, position);
    // Keeps the character from jumping to the finger: with the character at x = 5 and the finger's
    // plane point at x = 4.8 the offset is 0.2, so moving the finger to x = 6 puts the character
    // at 6.2.
    grabOffset = position - TouchToPlanePoint(touch, holdPlane);
}

void GrabbableCharacter::MoveTouch(TouchRecord* touch)
{
    if (!IsHeldBy(touch))
        return;
    cachedTransform->set_position(TouchToPlanePoint(touch, holdPlane) + grabOffset);
    // Straight distance from the grab point, not the path travelled, so moving back shrinks the
    // character again. At 50 units the factor is 1.1.
    const float distance = Vector2::Distance(touch->position, grabScreenPosition);
    const float factor = VelmoEngine::Mathf::Lerp(1.0f, 1.2f, distance / 100.0f);
    cachedTransform->set_localScale(baseScale * factor);
}

void GrabbableCharacter::ReleaseTouch(TouchRecord* touch)
{
    if (!IsHeldBy(touch))
        return;
    // Recorded on this path only; a direct ForceRelease leaves the previous release time in place.
    releaseTime = VelmoEngine::Time::get_time();
    ForceRelease();
}

// Does not ask who holds the character, and sets state back to 0 whatever it was. The handler's
// held list is not touched here, so the handler removes the entry itself. Once holder is null,
// further moves of the old touch are ignored.
void GrabbableCharacter::ForceRelease()
{
    holder = nullptr;
    state = 0;
    cachedTransform->set_localScale(baseScale);
}

GrabbableCharacter* CharacterRegistry::FindGrabbable(VelmoEngine::Collider* collider)
{
    for (uint32_t i = 0; i < characters.Length(); ++i)
    {
        GrabbableCharacter* c = characters.At(static_cast<int32_t>(i));
        // The search goes on after a matching but busy or held character, so a later entry with
        // the same collider can still be returned. The grabbable flag is left to the caller.
        if (!Object::op_Implicit(c) || !Object::op_Equality(c->characterCollider, collider))
            continue;
        if (!c->holder && c->state != 1 && c->state != 2)
            return c;
    }
    return nullptr;
}

// ---- the grab handler ---------------------------------------------------------------

void CharacterGrabHandler::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    InteractionServices* services = RootInteractionServices();
    // Only a playing application publishes this handler in the shared services.
    if (VelmoEngine::Application::get_isPlaying() && services)
        services->grabHandler = this;
    const int32_t layer = VelmoEngine::LayerMask::NameToLayer(xentra_string_new(kGrabLayerName));
    if (layer < 0)
    {
        // An empty mask matches no layer, and this branch also avoids shifting by a negative
        // count. A valid layer 9 would give 1 << 9 = 512.
        grabLayers = 0;
        VelmoEngine::Debug::LogError((std::string("CharacterGrabHandler: no layer named \"") + kGrabLayerName + "\"; nothing can be grabbed").c_str());
    }
    else
        grabLayers = 1 << layer;
    // The callback is given by name, so keep this string equal to the one in
    // RegisterCharacterGrabClasses.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3));
    countAnimator = services ? services->GetParameterSet() : nullptr;
    // OnTouches and ReleaseAll use the list without a null check, so it has to exist before
    // touches are delivered.
    held = NewList<GrabbableCharacter*>();
}

VelmoEngine::Collider* CharacterGrabHandler::RaycastUnderTouch(TouchRecord* touch)
{
    VelmoEngine::RaycastHit hit{};
    // Colliders farther than 100 units along the ray are not found.
    if (VelmoEngine::Physics::Raycast(TouchToWorldRay(touch), &hit, 100.0f, grabLayers, VelmoEngine::QueryTriggerInteraction::UseGlobal))
        return hit.m_Collider;
    return nullptr;
}

void CharacterGrabHandler::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* record = touches.At(i);
        if (record->phase == TouchRecord::kBegan)
        {
            if (record->claimed || !Object::op_Implicit(registry))
                continue;
            VelmoEngine::Collider* collider = RaycastUnderTouch(record);
            GrabbableCharacter* character = Object::op_Implicit(collider) ? registry->FindGrabbable(collider) : nullptr;
            if (!Object::op_Implicit(character) || !character->IsGrabbable())
                continue;
            character->Grab(record);
            // Only a character that took the touch is held: one whose input
            // mode refused it would count as held, in the list and the
            // animator's count, until a release of all, with no finger on it.
            if (!character->IsHeldBy(record))
                continue;
            ListAdd(held, character);
            lastGrabbed = character;
            SetHeldCountParameter(held.Count());
        }
        else if (record->phase == TouchRecord::kHeld && held.Count() > 0)
        {
            for (int32_t k = 0; k < held.Count(); ++k)
                if (held.At(k)->IsHeldBy(record))
                    held.At(k)->MoveTouch(record);
        }
        else if (record->phase == TouchRecord::kEnded && held.Count() > 0)
        {
            // Runs backwards because removal shifts later entries down: taking index 1 out of
            // three moves the last one to index 1, and a forward loop would step over it.
            for (int32_t k = held.Count() - 1; k >= 0; --k)
            {
                GrabbableCharacter* c = held.At(k);
                if (!c->IsHeldBy(record))
                    continue;
                c->ReleaseTouch(record);
                ListRemoveAt(held, k);
                SetHeldCountParameter(held.Count());
            }
        }
    }
}

// lastGrabbed is not cleared on release, so this also answers for a character already let go.
// Before the first grab it raises.
Vector3 CharacterGrabHandler::GetLastGrabbedPosition()
{
    if (!Object::op_Implicit(lastGrabbed))
        RaiseNullReference();
    return lastGrabbed->cachedTransform->get_position();
}

// Passing false does nothing. The touches have not ended here, but with their holders cleared they
// no longer move anything. The animator gets one update after the loop, with 0, even if nothing
// was held.
void CharacterGrabHandler::ReleaseAll(bool release)
{
    if (!release)
        return;
    for (int32_t k = held.Count() - 1; k >= 0; --k)
    {
        held.At(k)->ForceRelease();
        ListRemoveAt(held, k);
    }
    SetHeldCountParameter(held.Count());
}

// A missing parameter set is skipped silently, whereas a present set without its animator raises.
void CharacterGrabHandler::SetHeldCountParameter(int32_t n)
{
    if (!Object::op_Implicit(countAnimator))
        return;
    countAnimator->SetHeldCount(n);
}

void CharacterGrabHandler::UpdateCharacterCountParameter()
{
    if (!Object::op_Implicit(countAnimator) || !Object::op_Implicit(registry))
        return;
    // Sends one less than the array length, so four slots give 3; empty slots count too.
    countAnimator->SetCharacterCount(registry->GetCount() - 1);
}

void RegisterCharacterGrabClasses(XentraImage* image)
{
    // For the two hooks that override ModularBehaviour's; the other methods keep the builder's
    // default flags.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<AnimatorParameterSet, VelmoEngine::MonoBehaviour>(image, "", "AnimatorParameterSet")
        .Field("animator", &AnimatorParameterSet::animator)
        .Method("SetHeldCount", &AnimatorParameterSet::SetHeldCount)
        .Method("SetCharacterCount", &AnimatorParameterSet::SetCharacterCount);
    XentraClassBuilder<GrabbableCharacter, ModularBehaviour>(image, "", "GrabbableCharacter")
        .Field("characterCollider", &GrabbableCharacter::characterCollider)
        .Field("inputMode", &GrabbableCharacter::inputMode)
        .Field("grabbable", &GrabbableCharacter::grabbable)
        .Field("state", &GrabbableCharacter::state, kXentraFieldPrivate)
        .Field("holder", &GrabbableCharacter::holder, kXentraFieldPrivate)
        .Field("grabTime", &GrabbableCharacter::grabTime, kXentraFieldPrivate)
        .Field("releaseTime", &GrabbableCharacter::releaseTime, kXentraFieldPrivate)
        .Field("grabScreenPosition", &GrabbableCharacter::grabScreenPosition, kXentraFieldPrivate)
        .Field("grabOffset", &GrabbableCharacter::grabOffset, kXentraFieldPrivate)
        .Field("baseScale", &GrabbableCharacter::baseScale, kXentraFieldPrivate)
        .Field("holdPlane", &GrabbableCharacter::holdPlane, kXentraFieldPrivate)
        .Method("OnBeginHook", &GrabbableCharacter::OnBeginHook, slot)
        .Method("Grab", &GrabbableCharacter::Grab)
        .Method("MoveTouch", &GrabbableCharacter::MoveTouch)
        .Method("ReleaseTouch", &GrabbableCharacter::ReleaseTouch)
        .Method("IsHeldBy", &GrabbableCharacter::IsHeldBy)
        .Method("ForceRelease", &GrabbableCharacter::ForceRelease);
    XentraClassBuilder<CharacterRegistry, VelmoEngine::MonoBehaviour>(image, "", "CharacterRegistry")
        .Field("characters", &CharacterRegistry::characters)
        .Method("GetCount", &CharacterRegistry::GetCount)
        .Method("FindGrabbable", &CharacterRegistry::FindGrabbable);
    XentraClassBuilder<CharacterGrabHandler, ModularBehaviour>(image, "", "CharacterGrabHandler")
        .Field("registry", &CharacterGrabHandler::registry)
        .Field("countAnimator", &CharacterGrabHandler::countAnimator, kXentraFieldPrivate)
        .Field("grabLayers", &CharacterGrabHandler::grabLayers, kXentraFieldPrivate)
        .Field("held", &CharacterGrabHandler::held, kXentraFieldPrivate)
        .Field("lastGrabbed", &CharacterGrabHandler::lastGrabbed, kXentraFieldPrivate)
        .Method("OnInitHook", &CharacterGrabHandler::OnInitHook, slot)
        .Method("OnTouches", &CharacterGrabHandler::OnTouches)
        .Method("RaycastUnderTouch", &CharacterGrabHandler::RaycastUnderTouch)
        .Method("HasHeldCharacters", &CharacterGrabHandler::HasHeldCharacters)
        .Method("GetLastGrabbed", &CharacterGrabHandler::GetLastGrabbed)
        .Method("GetLastGrabbedPosition", &CharacterGrabHandler::GetLastGrabbedPosition)
        .Method("ReleaseAll", &CharacterGrabHandler::ReleaseAll)
        .Method("SetHeldCountParameter", &CharacterGrabHandler::SetHeldCountParameter)
        .Method("UpdateCharacterCountParameter", &CharacterGrabHandler::UpdateCharacterCountParameter);
}
} // namespace Game
