/*
 * Scales a progress bar to a value, turns a tap on the room's skip button into a step advance, and
 * finds the room's content for other code. Touches come in through a handler that OnBeginHook
 * adds; OnTouches follows a new touch to the button's bounds and from there to the activity the
 * carousel has delivered. The two lookup functions share one search and differ in what a missing
 * room gives: null or a raised null reference.
 */
#include "Managed/Game/ActivityRoom/ToyRoomContent.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

// Takes the bar's scale as the full-length reference for SetValue. It has to run while the bar is
// still unscaled: run after a SetValue, it would take the shortened bar as the full length.
void ProgressIndicator::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    if (Object::op_Implicit(bar))
        barRestScale = bar->get_localScale();
}

// Scales x alone, and from the rest scale rather than the current one, so calls do not add up:
// with a rest x of 2, a value of 0.5 gives 1 and a following 0.25 gives 0.5. The value is not
// clamped, so 1.5 stretches the bar to 3. Without a bar the value is still stored.
void ProgressIndicator::SetValue(float newValue)
{
    value = newValue;
    if (Object::op_Implicit(bar))
        bar->set_localScale(VelmoEngine::Vector3{barRestScale.x * value, barRestScale.y, barRestScale.z});
}

// One flag for the class, not one per room, so it keeps its value when a room's content goes away.
bool ToyRoomContent::startOnce = false;

void ToyRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    // The delegate finds its method by this string, so it must match the name under which
    // OnTouches is registered below.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(0));
}

// Acts on a touch in its began phase only, so a finger that stays on the button does not advance
// step after step.
void ToyRoomContent::OnTouches(XentraList* list)
{
    TouchRecord* touch = TouchInputFindTouchByPhase(XentraListRef<TouchRecord*>{list}, TouchRecord::kBegan, false);
    if (!touch || !Object::op_Implicit(skipButton) || !Object::op_Implicit(touchCamera))
        return;
    VelmoEngine::Collider* collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(skipButton);
    if (!Object::op_Implicit(collider))
        return;
    VelmoEngine::Bounds bounds = collider->get_bounds();
    // The ray is tested against the collider's bounding box, not its exact shape, so a tap just
    // beside a round or turned button can still count.
    if (!bounds.IntersectRay(touchCamera->ScreenPointToRay(VelmoEngine::Vector3{touch->position.x, touch->position.y, 0.0f})))
        return;
    // Between deliveries there may be no carousel or no activity; the tap then does nothing.
    ActivityBehaviour* activity = Object::op_Implicit(carousel) ? carousel->GetDeliveredActivity() : nullptr;
    if (Object::op_Implicit(activity))
        activity->AdvanceStep();
}

ToyRoomContent* ToyRoomContentGet()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    LevelContentBehaviour* content = root ? root->levelContent : nullptr;
    // The level's content may belong to another kind of level, so its class is checked before the
    // static_cast below; a mismatch gives null.
    if (!content || !xentra_object_isinst(content, XentraClassBinding<ToyRoomContent>::klass))
        return nullptr;
    return static_cast<ToyRoomContent*>(content);
}

// For callers that cannot go on without the room: they may use the result without a null check.
ToyRoomContent* ToyRoomContentRequire()
{
    ToyRoomContent* content = ToyRoomContentGet();
    if (!content)
        RaiseNullReference();
    return content;
}

void RegisterProgressIndicatorClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // barRestScale is kept out of serialization because OnInitHook reads it anew from the bar.
    XentraClassBuilder<ProgressIndicator, ModularBehaviour>(image, "", "ProgressIndicator")
        .Field("bar", &ProgressIndicator::bar)
        .Field("style", &ProgressIndicator::style)
        .Field("value", &ProgressIndicator::value)
        .Field("barRestScale", &ProgressIndicator::barRestScale, hidden)
        .Method("OnInitHook", &ProgressIndicator::OnInitHook, slot)
        .Method("SetStyle", &ProgressIndicator::SetStyle)
        .Method("SetValue", &ProgressIndicator::SetValue)
        .Method("GetValue", &ProgressIndicator::GetValue);
}

void RegisterToyRoomContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ToyRoomContent, LevelContentBehaviour>(image, "", "ToyRoomContent")
        .Field("floorReference", &ToyRoomContent::floorReference)
        .Field("creatureTrio", &ToyRoomContent::creatureTrio)
        .Field("landingTray", &ToyRoomContent::landingTray)
        .Field("activityTray", &ToyRoomContent::activityTray)
        .Field("showBackdrop", &ToyRoomContent::showBackdrop)
        .Field("revealDisplay", &ToyRoomContent::revealDisplay)
        .Field("showcaseFigure", &ToyRoomContent::showcaseFigure)
        .Field("carousel", &ToyRoomContent::carousel)
        .Field("showController", &ToyRoomContent::showController)
        .Field("handRig", &ToyRoomContent::handRig)
        .Field("trayDisplay", &ToyRoomContent::trayDisplay)
        .Field("hostPair", &ToyRoomContent::hostPair)
        .Field("effectSet", &ToyRoomContent::effectSet)
        .Field("flagAccess", &ToyRoomContent::flagAccess)
        .Field("music", &ToyRoomContent::music)
        .Field("skipButton", &ToyRoomContent::skipButton)
        .Field("touchCamera", &ToyRoomContent::touchCamera)
        .Field("playArea", &ToyRoomContent::playArea)
        .Field("orbitSpace", &ToyRoomContent::orbitSpace)
        .Field("progressIndicator", &ToyRoomContent::progressIndicator)
        .StaticField("startOnce", &ToyRoomContent::startOnce)
        .Constructor(&ToyRoomContent::Ctor)
        .Method("OnBeginHook", &ToyRoomContent::OnBeginHook, slot)
        .Method("OnTouches", &ToyRoomContent::OnTouches);
    XentraClassBuilder<ToyRoomLink, ContentLinkedBehaviour>(image, "", "ToyRoomLink");
}
} // namespace Game
