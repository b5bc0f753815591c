#pragma once
// The activity room's creature trio and its three creatures.
//
// ITrioItem: what a creature can hold (the room's consumable and stacking
// items). Items are behaviours whose class implements the managed
// interface; the creature calls them through it (TrioItemCalls), so any
// item class of the room answers without a common C++ base.
//
// TrioCreature: while active and empty it scans for a takeable item within
// 1 unit and swells toward it; an empty creature plays its note when
// touched and squashes under the finger; every state change runs a colour
// transition chosen by (previous, new) state from the trio's settings; a
// flash and a highlight glow are driven by the show. During the show it
// hands its item a consume target by kind and (unless it is creature 3)
// plays particles that follow the item; an item whose kind has no target
// is not consumed. Show commands without an item do nothing.
//
// CreatureTrio: holds the look settings, feeds touches to the members
// (creature1, creature2, creature3, in that order), relays the group
// commands and counts how long all three have held ready items.
//
// The particles are the room's creature particle prefab cloned per
// creature; until the particle scripting types are in the build they are
// played and stopped by showing and hiding their object, which starts and
// ends an emitter that plays on waking.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Component;
class Gradient;
class Renderer;
class Transform;
}

namespace Game
{
class CreatureTrio;
class OneShotSoundAsset;
class TouchRecord;
class Vector3Curve;

// Empty base of the interface's managed class; items are reached through
// TrioItemCalls.
class ITrioItem : public XentraObject
{
};

// Calls on an item behaviour through the interface's methods, in their
// slot order. A null item is the null-reference error.
struct TrioItemCalls
{
    static VelmoEngine::Component* Find(VelmoEngine::GameObject* gameObject);
    static bool CanBeTaken(VelmoEngine::Component* item);
    static bool IsBusy(VelmoEngine::Component* item);
    static bool IsInPlay(VelmoEngine::Component* item);
    static VelmoEngine::Transform* GetPresentPoint(VelmoEngine::Component* item);
    static VelmoEngine::Component* GetFetchSource(VelmoEngine::Component* item);
    static float GetSizeFactor(VelmoEngine::Component* item);
    static void BeginConsume(VelmoEngine::Component* item, VelmoEngine::Transform* target, bool automatic);
    static void FinishConsume(VelmoEngine::Component* item);
    static int32_t GetKind(VelmoEngine::Component* item);
};

class ConsumeTarget : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    int32_t kind = 0;
};

class ColourTransition : public XentraObject
{
public:
    VelmoEngine::Gradient* gradient = nullptr;
    VelmoEngine::AnimationCurve* curveA = nullptr;
    VelmoEngine::AnimationCurve* curveB = nullptr;
    float duration = 0.0f;
};

class HighlightSetting : public XentraObject
{
public:
    VelmoEngine::Gradient* gradient = nullptr;
    VelmoEngine::AnimationCurve* curve = nullptr;
    float duration = 0.0f;
};

class TrioCreature : public ModularBehaviour
{
public:
    VelmoEngine::Transform* figureAnchor = nullptr;
    VelmoEngine::Renderer* glowRenderer = nullptr;
    VelmoEngine::Renderer* bodyRendererA = nullptr;
    VelmoEngine::Renderer* bodyRendererB = nullptr;
    VelmoEngine::Collider* hitCollider = nullptr;
    int32_t creatureId = 0;
    XentraArrayRef<ConsumeTarget*> consumeTargets;
    int32_t semitones = 0;
    CreatureTrio* trio = nullptr;
    VelmoEngine::Component* item = nullptr;
    VelmoEngine::Transform* presentPoint = nullptr;
    VelmoEngine::Component* particles = nullptr;
    VelmoEngine::Vector3 particleBaseScale = {1.0f, 1.0f, 1.0f};
    XentraObject* stepWait = nullptr;
    int32_t state = 0;
    // What a host presents toward: the held item's present point and the
    // item itself, else the creature's figure anchor and the creature.
    VelmoEngine::Transform* GetPresentPoint() { return presentPoint ? presentPoint : figureAnchor; }
    VelmoEngine::Component* GetFetchSource() { return item ? item : static_cast<VelmoEngine::Component*>(this); }
    int32_t previousState = 0;
    XentraArrayRef<VelmoEngine::Collider*> hitBuffer;
    XentraArrayRef<VelmoEngine::Component*> candidates;
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    float highlightLevel = 0.0f;
    bool highlightOn = false;
    int32_t highlightPropertyId = 0;
    int32_t colourPropertyId = 0;
    XentraListRef<TouchRecord*> touches;
    VelmoEngine::Plane touchPlane = {};
    float blend = -1.0f;
    float flashTimer = -1.0f;
    float nearBlend = 0.0f;
    float touchBlend = 0.0f;
    bool tapPending = false;
    float particleStopTimer = -1.0f;

    static const char* const kHighlightPropertyName;
    static const char* const kBodyColourPropertyName;
    enum { kBufferSize = 3 };

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void TakeItem(VelmoEngine::Component* newItem);
    void SetActive(bool active);
    void StartShow();
    void Present();
    void StopShow();
    void Release();
    void Highlight(bool instant);
    void OnLanding(bool, VelmoEngine::Vector3, float) {}
    void OnTouches(XentraList* list);
    bool HasItem() { return item != nullptr; }
    bool HasReadyItem();
    VelmoEngine::Component* GetItem() { return item; }
    bool GetItemInPlay() { return TrioItemCalls::IsInPlay(item); }
    int32_t GetState() { return state; }

    void SetState(int32_t s);
    int32_t ScanForItems(XentraArrayRef<VelmoEngine::Component*> buffer);
    bool IsTouchNear(TouchRecord* touch);
    bool IsNearCollider(VelmoEngine::Vector3 point, float distance);
    void PlaySound(OneShotSoundAsset* asset, float pitch);
    void StartParticles();
    void FollowItem();
    void StopParticles();
    XentraIEnumerator* FollowItemRoutine();
    void UpdateRendererVisibility(VelmoEngine::Renderer* renderer);
    // One step of the follow routine: false when it ends.
    bool StepFollow();

private:
    void TakeScanResult();
    void StepTransition();
    void ApplyTransition(ColourTransition* transition, float t);
    void SetBodyColour(VelmoEngine::Color colour);
};

class CreatureTrio : public ModularBehaviour
{
public:
    VelmoEngine::LayerMask itemLayers = {0x3000};
    TrioCreature* creature2 = nullptr;
    TrioCreature* creature1 = nullptr;
    TrioCreature* creature3 = nullptr;
    Vector3Curve* nearScaleCurve = nullptr;
    Vector3Curve* touchScaleCurve = nullptr;
    HighlightSetting* highlight = nullptr;
    VelmoEngine::Color idleColour = {};
    ColourTransition* flashTransition = nullptr;
    ColourTransition* activateTransition = nullptr;
    ColourTransition* arriveTransition = nullptr;
    ColourTransition* nearTransition = nullptr;
    ColourTransition* departTransition = nullptr;
    ColourTransition* deactivateTransition = nullptr;
    float readyTimer = 0.0f;
    XentraArrayRef<TrioCreature*> members;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void SetAllActive(bool active);
    void StartShowAll();
    void PresentAll();
    void StopShowAll();
    void ReleaseMember(int32_t n);
    void HighlightAll(bool instant);
    void HighlightMember(int32_t n, bool instant);
    void NotifyLanding(bool flag, VelmoEngine::Vector3 position, float strength);
    TrioCreature* FindMember(int32_t id);
    int32_t CountReady();
    bool AllReady();
    bool IsReadyLongEnough() { return readyTimer > 2.0f; }
    VelmoEngine::Vector3 SurfacePoint(VelmoEngine::Vector3 point, float margin);
    void OnTouches(XentraList* list);

private:
    TrioCreature* Numbered(int32_t n);
};

// A creature's follow routine: one FollowItem per step after the first wait.
class TrioFollowRoutine : public XentraIEnumerator
{
public:
    TrioCreature* creature = nullptr;
    XentraObject* current = nullptr;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

void RegisterCreatureTrioClasses(XentraImage* image);
} // namespace Game
