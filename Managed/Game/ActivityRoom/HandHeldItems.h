#pragma once
// The items the toy character's head holds.
//
// HandHeldConsumableItem: a consumable item that rides on one of the head's
// anchors (the anchor of its id): it follows the anchor, leans forward and
// tilts as the mouth opens, wobbles when the head takes hold of a finger
// and lets the wobble fade when it lets go, and squashes and stretches with
// the head's pull. Thrown, it flies home along its curves (telling the
// landing tray where it lands, once, at the landing time) and stays there
// until taken in hand again. What it reads of the head: the hold (a finger
// on the head), the pose progress (the mouth's open amount), the squash
// target (the pull's stretch ratio, at most 1), the squash gain (the
// pull's gain), the stretch phase and amount (its phase and over-stretch).
//
// HandHeldItemTray: the landing tray, whose every entry is a hand-held
// item; the head's last stage shows all their highlights, and the timed
// launch throws them home from the head's hands.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ConsumableItems.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class Transform;
}

namespace Game
{
class GrowingHeadModule;
class SpringJiggle;
class Vector2Curve;
class Vector3Curve;

class HandHeldConsumableItem : public ConsumableItem
{
public:
    ItemTray* landingTray = nullptr;
    GrowingHeadModule* holdingCharacter = nullptr;
    VelmoEngine::Component* highlight = nullptr;
    SpringJiggle* restorePose = nullptr;
    VelmoEngine::AnimationCurve* throwHorizontalCurve = nullptr;
    VelmoEngine::AnimationCurve* throwVerticalCurve = nullptr;
    VelmoEngine::AnimationCurve* throwRotationCurve = nullptr;
    VelmoEngine::AnimationCurve* throwSpinCurve = nullptr;
    float landingNotifyTime = 0.305f;
    float throwTimer = -1.0f;
    float throwDuration = 0.0f;
    Vector2Curve* grabWobble = nullptr;
    VelmoEngine::AnimationCurve* releaseCurve = nullptr;
    Vector3Curve* squashCurve = nullptr;
    Vector3Curve* stretchCurve = nullptr;
    VelmoEngine::AnimationCurve* anchorOffsetCurve = nullptr;
    VelmoEngine::AnimationCurve* anchorTiltCurve = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Vector3 throwHomePosition = {};
    VelmoEngine::Vector3 throwReleasePosition = {};
    VelmoEngine::Quaternion throwReleaseRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion throwHomeRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 homePosition = {};
    VelmoEngine::Quaternion homeRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 homeScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion spin = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 spinAxis = {};
    int32_t mode = 1;
    float squashValue = 0.0f;
    float grabTimer = -1.0f;
    float releaseTimer = -1.0f;
    VelmoEngine::Vector2 wobble = {};
    bool characterHolding = false;
    float releaseDuration = 0.0f;
    // Landing notices sent (one per throw).
    int32_t landingNotices = 0;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void FindAnchor();
    void ResetConsume() override { TakeInHand(); }
    void TakeInHand();
    void ShowHighlight();
    void Throw();
    void FollowAnchor();

private:
    void UpdateThrow(float dt);
    void UpdateOnAnchor(float dt);
};

class HandHeldItemTray : public ItemTray
{
public:
    XentraArrayRef<HandHeldConsumableItem*> handHeldItems;

    void OnBeginHook() override { SetUp(); }
    void SetUp();
    void ShowAllHighlights();
    // Throws up to count of the items still in the head's hands home, in
    // entry order; answers how many flew.
    int32_t Fire(int32_t count);
    int32_t CountInHand();
};

void RegisterHandHeldItemClasses(XentraImage* image);
} // namespace Game
