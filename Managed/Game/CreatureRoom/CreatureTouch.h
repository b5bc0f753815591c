#pragma once
// The creature's touch module: taps wake the sleeping creature; once awake,
// fingers grab its body parts (hit directly, or the nearest on screen),
// strokes over it go to the room's stroke zones and every other touch to
// the room's router; held parts hear every move and the lift.
//
// CreatureAttachment snaps its object under a target and carries
// CreatureHighlightModule, which switches a shader float on two materials
// on at begin and off at teardown.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/CreatureRoom/DraggablePart.h"
#include "Managed/Game/Framework/Followers.h"

namespace VelmoEngine
{
class Camera;
class Collider;
class Material;
} // namespace VelmoEngine

namespace Game
{
class DraggablePart;
class GrabbableCreature;
class RoomTouchRouter;
class StrokeZoneSet;
class TouchHandlerDelegate;
class TouchRecord;

class CreatureTouchModule : public OwnerComponentModule<GrabbableCreature>
{
public:
    StrokeZoneSet* strokeZones = nullptr;
    VelmoEngine::Camera* touchCamera = nullptr;
    RoomTouchRouter* touchRouter = nullptr;
    int32_t touchPriority = 8;
    float grabRadius = 2.0f;
    bool awake = false;
    int32_t wakeTaps = 1;
    XentraArrayRef<DraggablePart*> parts;
    XentraListRef<DraggablePart*> heldParts;
    XentraListRef<TouchRecord*> strokeTouches;
    VelmoEngine::Collider* bodyCollider = nullptr;
    TouchHandlerDelegate* touchHandler = nullptr;

    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;
    void OnTouches(XentraList* touches);
    bool HasHeldParts() { return heldParts.Count() > 0; }
    bool RaycastBody(TouchRecord* touch);
    static bool RaycastPart(TouchRecord* touch, DraggablePart* part);
    DraggablePart* PickPart(TouchRecord* touch);
    void TryWake(TouchRecord* touch);
    static void BeginHold(DraggablePart* part) { part->OnGrab(); }
    static void UpdateHold(DraggablePart* part) { part->OnHold(); }
    static void EndHold(DraggablePart* part) { part->OnRelease(); }
    void PrepareAllParts();
    // Every part after the creature's cue animation.
    void CueAllParts();

private:
    void EnsureLists();
    bool TakeTouch(TouchRecord* touch);
    void StepHeldParts();
    void StepStrokes();
    float NearestStrokePoint(float vx, float vy);
};

class CreatureHighlightModule : public OwnerComponentModule<ModularBehaviour>
{
public:
    static constexpr const char* kSwitchProperty = "_Highlight";
    VelmoEngine::Material* materialA = nullptr;
    VelmoEngine::Material* materialB = nullptr;
    int32_t propertyId = 0;

    void OnBeginHook() override;
    void OnTeardownHook() override;

private:
    void Set(float value);
};

class CreatureAttachment : public PlainModularBehaviour
{
public:
    VelmoEngine::Transform* target = nullptr;
    CreatureHighlightModule* highlight = nullptr;

    void OnBeginHook() override;
};

void RegisterCreatureTouchClasses(XentraImage* image);
} // namespace Game
