#pragma once
// ConsumableItem: a small object of the activity room that a creature of
// the trio holds and that is used up at a target by its consume module. It
// is the trio's item (it implements ITrioItem):
//   CanBeTaken  - CanBeConsumed (always);
//   IsBusy      - its consume sequence is running;
//   IsInPlay    - IsHeld (the interface's third query, which nobody asks);
//   GetPresentPoint - the module's visual; GetFetchSource - the item itself.
// ConsumableItemModule: the consume module type the items attach.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ConsumeSequence.h"

namespace Game
{
class TrioCreature;

class ConsumableItemModule : public ConsumeSequenceModule
{
};

class ConsumableItem : public ModularBehaviour
{
public:
    int32_t kind = 0;
    int32_t itemId = 0;
    float sizeFactor = 1.0f;
    ConsumableItemModule* consumeModule = nullptr;
    VelmoEngine::Object* linkedData = nullptr;
    TrioCreature* holder = nullptr;
    bool isHeld = false;

    void Ctor() { sizeFactor = 1.0f; }
    void OnInitHook() override;

    VelmoEngine::GameObject* GetItemObject() { return get_gameObject(); }
    float GetSizeFactor() { return sizeFactor; }
    int32_t GetKind() { return kind; }
    bool HasLinkedData() { return linkedData != nullptr; }
    bool IsHeld() { return isHeld; }
    bool CanBeConsumed() { return true; }
    VelmoEngine::Transform* GetVisual();
    VelmoEngine::Transform* GetFillMarker();
    void BeginConsume(VelmoEngine::Transform* target, bool automatic);
    void FinishConsume();
    virtual void ResetConsume();
    void PlaceInHolder(TrioCreature* newHolder, bool keepPosition);

    // The trio's view of the item.
    bool CanBeTaken() { return CanBeConsumed(); }
    bool IsBusy();
    bool IsInPlay() { return IsHeld(); }
    VelmoEngine::Transform* GetPresentPoint() { return GetVisual(); }
    VelmoEngine::Component* GetFetchSource();
};

void RegisterConsumableItemClasses(XentraImage* image);
} // namespace Game
