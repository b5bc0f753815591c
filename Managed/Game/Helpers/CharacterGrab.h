#pragma once
// Picking the room's characters up with a finger.
//
// CharacterGrabHandler (the root's InteractionServices record holds it)
// casts, at touch priority 3, each new unclaimed touch's ray against the
// grab layer, asks the room's CharacterRegistry which grabbable character
// owns the hit collider and hands it the touch; held characters follow
// their fingers until the touch ends. The held count and the registry's
// character count go to the root's AnimatorParameterSet. A character
// whose Grab did not take the touch does not join the held list. A grab
// layer name the tag manager lacks gives an empty mask (logged).
//
// GrabbableCharacter: in input mode 2 a grab remembers the touch as its
// holder, claims it and records where and when; while held it follows the
// finger on a plane through it facing the camera, scaled from 1 to 1.2 as
// the finger moves 100 screen units from where it grabbed; the release (or
// ForceRelease) puts the scale back and ends the hold. States 1 and 2 (busy)
// cannot be grabbed.
//
// AnimatorParameterSet sets its animator's two integer parameters, the
// held count and the character count.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraList;

namespace VelmoEngine
{
class Animator;
class Collider;
} // namespace VelmoEngine

namespace Game
{
class TouchRecord;

class AnimatorParameterSet : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Animator* animator = nullptr;

    static const char* const kHeldCountParameter;
    static const char* const kCharacterCountParameter;

    void SetHeldCount(int32_t count);
    void SetCharacterCount(int32_t count);
};

class GrabbableCharacter : public ModularBehaviour
{
public:
    VelmoEngine::Collider* characterCollider = nullptr;
    int32_t inputMode = 2;
    bool grabbable = true;
    int32_t state = 0;
    TouchRecord* holder = nullptr;
    float grabTime = 0.0f;
    float releaseTime = 0.0f;
    VelmoEngine::Vector2 grabScreenPosition = {};
    VelmoEngine::Vector3 grabOffset = {};
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Plane holdPlane = {};

    void OnBeginHook() override;
    void Grab(TouchRecord* touch);
    void MoveTouch(TouchRecord* touch);
    void ReleaseTouch(TouchRecord* touch);
    bool IsHeldBy(TouchRecord* touch) { return touch && holder == touch; }
    void ForceRelease();
    bool IsGrabbable() { return grabbable; }
};

class CharacterRegistry : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<GrabbableCharacter*> characters;

    int32_t GetCount() { return static_cast<int32_t>(characters.Length()); }
    GrabbableCharacter* FindGrabbable(VelmoEngine::Collider* collider);
};

class CharacterGrabHandler : public ModularBehaviour
{
public:
    CharacterRegistry* registry = nullptr;
    AnimatorParameterSet* countAnimator = nullptr;
    int32_t grabLayers = 0;
    XentraListRef<GrabbableCharacter*> held;
    GrabbableCharacter* lastGrabbed = nullptr;

    static const char* const kGrabLayerName;

    void OnInitHook() override;
    void OnTouches(XentraList* touches);
    VelmoEngine::Collider* RaycastUnderTouch(TouchRecord* touch);
    bool HasHeldCharacters() { return held.Count() > 0; }
    GrabbableCharacter* GetLastGrabbed() { return lastGrabbed; }
    VelmoEngine::Vector3 GetLastGrabbedPosition();
    void ReleaseAll(bool release);
    void SetHeldCountParameter(int32_t n);
    void UpdateCharacterCountParameter();
};

void RegisterCharacterGrabClasses(XentraImage* image);
} // namespace Game
