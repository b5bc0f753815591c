#pragma once
// Loose items of a machine that a finger grabs.
//
// GrabbableItem: an item with a collider that rays are tested against and
// the touch that holds it. Grab takes a touch, Release lets it go, and
// OfferTouch hands a free item a new touch it may take (an item that
// reacts to a finger nearby overrides it; the base takes none).
//
// GrabbableItemSet: the machine's list of its loose items.
//
// TouchGrabModule: a module of the machine. The machine's touch handler
// passes it each new touch its other controls did not take; the module
// claims it for the first item under the finger (within 100 units along the
// touch's ray) and keeps it. Every frame it offers its new touches to the
// free items and makes items let go once their touch ended or was given up.

#include "Managed/Game/Framework/GenericModules.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class TouchRecord;

class GrabbableItem : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Collider* itemCollider = nullptr;
    TouchRecord* heldTouch = nullptr;

    virtual void Grab(TouchRecord* touch) { heldTouch = touch; }
    virtual void Release() { heldTouch = nullptr; }
    virtual void OfferTouch(TouchRecord*) {}
};

class GrabbableItemSet : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<GrabbableItem*> items;
};

class TouchGrabModule : public OwnerComponentModule<GrabbableItemSet>
{
public:
    XentraListRef<TouchRecord*> heldTouches;
    // How far along the touch's ray an item is found.
    static constexpr float kReach = 100.0f;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnUpdateHook() override { UpdateTouches(); }
    void HandleTouch(TouchRecord* touch);
    void UpdateTouches();
    GrabbableItem* FindItemHit(TouchRecord* touch);
    GrabbableItem* FindItemByCollider(VelmoEngine::Collider* collider);
    void OfferTouch(TouchRecord* touch);
    bool IsPlayModeOnly();

private:
    XentraArrayRef<GrabbableItem*> Items();
};

void RegisterTouchGrabClasses(XentraImage* image);
} // namespace Game
