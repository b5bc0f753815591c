/*
 * Ties a room item to the consume module that plays out its use: starting, finishing, resetting
 * and asking after the sequence all go straight to that module. OnInitHook fills consumeModule, so
 * it has to run before the calls that go through it. The item itself keeps who holds it:
 * PlaceInHolder sets that state and ResetConsume clears the isHeld flag. The registration function
 * then describes both classes and their members to the managed runtime.
 */
#include "Managed/Game/ActivityRoom/ConsumableItems.h"

#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
void ConsumableItem::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(consumeModule);
}

VelmoEngine::Transform* ConsumableItem::GetVisual() { return Required(consumeModule)->visual; }
VelmoEngine::Transform* ConsumableItem::GetFillMarker() { return Required(consumeModule)->fillMarker; }
void ConsumableItem::BeginConsume(VelmoEngine::Transform* target, bool automatic) { Required(consumeModule)->Begin(target, automatic); }
void ConsumableItem::FinishConsume() { Required(consumeModule)->Finish(); }

void ConsumableItem::ResetConsume()
{
    Required(consumeModule)->Reset();
    // holder keeps the last creature, so isHeld, not a null test on holder, tells whether the item
    // is held now.
    isHeld = false;
}

bool ConsumableItem::IsBusy()
{
    // States 1, 2 and 3 are busy. State 4 already counts as free, although the module goes on
    // stepping its finish wobble in that state.
    const int32_t state = Required(consumeModule)->state;
    return state != 0 && state != 4;
}

VelmoEngine::Component* ConsumableItem::GetFetchSource() { return VelmoEngine::Transform::Of(this); }

void ConsumableItem::PlaceInHolder(TrioCreature* newHolder, bool keepPosition)
{
    // A null holder raises before any field changes, so the failed call leaves the earlier holder
    // and flag in place.
    if (!newHolder)
        RaiseNullReference();
    // Both fields are set before TakeItem, so the creature's code meets an item that already
    // counts as held; the snap to the creature's position comes after it.
    isHeld = true;
    holder = newHolder;
    newHolder->TakeItem(this);
    if (!keepPosition)
        VelmoEngine::Transform::Of(this)->set_position(VelmoEngine::Transform::Of(newHolder)->get_position());
}

void RegisterConsumableItemClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Run-time state is registered private and unserialized; the set-up fields above it go without
    // these flags.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ConsumableItemModule, ConsumeSequenceModule>(image, "", "ConsumableItemModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<ConsumableItem, ModularBehaviour>(image, "", "ConsumableItem")
        .Implements(XentraClassBinding<ITrioItem>::klass)
        .Field("kind", &ConsumableItem::kind)
        .Field("itemId", &ConsumableItem::itemId)
        .Field("sizeFactor", &ConsumableItem::sizeFactor)
        .Field("consumeModule", &ConsumableItem::consumeModule)
        .Field("linkedData", &ConsumableItem::linkedData)
        .Field("holder", &ConsumableItem::holder, hidden)
        .Field("isHeld", &ConsumableItem::isHeld, hidden)
        .Constructor(&ConsumableItem::Ctor)
        .Method("OnInitHook", &ConsumableItem::OnInitHook, slot)
        .Method("CanBeTaken", &ConsumableItem::CanBeTaken)
        .Method("IsBusy", &ConsumableItem::IsBusy)
        .Method("IsInPlay", &ConsumableItem::IsInPlay)
        .Method("GetPresentPoint", &ConsumableItem::GetPresentPoint)
        .Method("GetFetchSource", &ConsumableItem::GetFetchSource)
        .Method("GetSizeFactor", &ConsumableItem::GetSizeFactor)
        .Method("BeginConsume", &ConsumableItem::BeginConsume)
        .Method("FinishConsume", &ConsumableItem::FinishConsume)
        .Method("GetKind", &ConsumableItem::GetKind)
        .Method("GetItemObject", &ConsumableItem::GetItemObject)
        .Method("HasLinkedData", &ConsumableItem::HasLinkedData)
        .Method("IsHeld", &ConsumableItem::IsHeld)
        .Method("CanBeConsumed", &ConsumableItem::CanBeConsumed)
        .Method("GetVisual", &ConsumableItem::GetVisual)
        .Method("GetFillMarker", &ConsumableItem::GetFillMarker)
        .Method("ResetConsume", &ConsumableItem::ResetConsume, slot)
        .Method("PlaceInHolder", &ConsumableItem::PlaceInHolder);
}
} // namespace Game
