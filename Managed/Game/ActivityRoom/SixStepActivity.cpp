/*
 * Builds an activity out of six step modules and supplies the kinds of step it can use. A step
 * does its work in state 1 and asks for state 2 when done: a character step waits for its
 * character to finish, a timed show step for its duration to pass. Character steps reach back to
 * the owning activity to hide its idle object, and the activity shows that object again whenever
 * it is not running. Show steps take their controller, tray and creatures from the shared room
 * content instead.
 */
#include "Managed/Game/ActivityRoom/SixStepActivity.h"

#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Object;

// The base hook runs first, then the owner is kept only if it really is a SixStepActivity. With
// another owner roomActivity is null, which CharacterStep::OnEnterState1 answers by raising.
void RoomStep::OnAttachHook()
{
    ActivityStepModule::OnAttachHook();
    ActivityBehaviour* activity = CacheOwnerComponent();
    roomActivity = activity && xentra_object_isinst(activity, XentraClassBinding<SixStepActivity>::klass)
                       ? static_cast<SixStepActivity*>(activity)
                       : nullptr;
}

// Gives the character a link back to its step. A step without a character may still be attached,
// but entering state 1 requires one.
void CharacterStep::OnAttachHook()
{
    RoomStep::OnAttachHook();
    if (Object::op_Implicit(character))
        character->stepModule = this;
}

void CharacterStep::OnEnterState1()
{
    RoomStep::OnEnterState1();
    if (!roomActivity)
        RaiseNullReference();
    // The idle object is optional and is hidden before the character appears, so the two are not
    // shown together.
    if (Object::op_Implicit(roomActivity->idleObject))
        roomActivity->idleObject->get_gameObject()->SetActive(false);
    Required(character)->Show();
}

void CharacterStep::OnUpdateState1()
{
    RoomStep::OnUpdateState1();
    // The character is updated before it is asked, so one that finishes in this frame moves the
    // step on in the same frame.
    Required(character)->UpdateActive();
    if (character->IsFinished())
        SetState(2);
}

void CharacterStep::OnEnterState2()
{
    RoomStep::OnEnterState2();
    Required(character)->Complete();
}

// There is no state test, so the character is hidden even when the activity ends before it has
// finished.
void CharacterStep::OnActivityEnded()
{
    RoomStep::OnActivityEnded();
    Required(character)->Hide();
}

void CharacterStep::OnTouchBegan(TouchRecord* touch)
{
    if (state == 1)
        Required(character)->OnTouchBegan(touch);
}

void CharacterStep::OnTouchMoved(TouchRecord* touch)
{
    if (state == 1)
        Required(character)->OnTouchMoved(touch);
}

// Unlike the begin and move of a touch, its end is passed on in every state. A touch that began in
// state 1 and is lifted after the step moved on therefore still reaches the character.
void CharacterStep::OnTouchEnded(TouchRecord* touch) { Required(character)->OnTouchEnded(touch); }

// The controller is looked up once, here. If the room content is absent at this point the field
// stays null, and the step fails on entering state 1 instead of on attaching.
void TimedShowStep::OnAttachHook()
{
    ActivityStepModule::OnAttachHook();
    ActivityRoomContent* content = ActivityRoomContentGet();
    showController = content ? content->showController : nullptr;
}

void TimedShowStep::OnEnterState1()
{
    ActivityStepModule::OnEnterState1();
    Required(showController)->StartShow(variantId, showArgument);
    // Cleared on every entry, so a step that is entered again runs for its full duration.
    timer = 0.0f;
}

void TimedShowStep::OnUpdateState1()
{
    ActivityStepModule::OnUpdateState1();
    timer += VelmoEngine::Time::get_deltaTime();
    // The show lasts until the first frame at or past the duration: with 1.0 and frames of 0.3 it
    // ends at 1.2. A duration of zero or less ends on the first update.
    if (timer >= duration)
        SetState(2);
}

void TimedShowStep::OnEnterState2()
{
    ActivityStepModule::OnEnterState2();
    Required(showController)->StopShow();
}

// The display is switched on and the free items are placed before the base method starts the show,
// so the tray is ready when it begins.
void TrayShowStep::OnEnterState1()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    // The display is named by its game object or by one of its components.
    Object* display = Required(content->trayDisplay);
    // Whatever is not a GameObject is treated as a Component without a further test, so
    // trayDisplay must hold one of the two.
    if (xentra_object_isinst(display, XentraClassBinding<VelmoEngine::GameObject>::klass))
        static_cast<VelmoEngine::GameObject*>(display)->SetActive(true);
    else
        static_cast<VelmoEngine::Component*>(display)->get_gameObject()->SetActive(true);
    Required(content->activityTray)->PlaceFreeItems(true);
    TimedShowStep::OnEnterState1();
}

// The creatures are turned off once the base step has handled the end.
void TrayShowStep::OnActivityEnded()
{
    TimedShowStep::OnActivityEnded();
    Required(ActivityRoomContentRequire()->creatureTrio)->SetAllActive(false);
}

// A dismissed activity counts as completed, whatever the two values are.
void SixStepActivity::OnActivityDismissed(float, float) { MarkCompleted(); }

void SixStepActivity::OnInitHook()
{
    ActivityBehaviour::OnInitHook();
    // The modules are requested in the order 1, 5, 2, 3, 4, 6, so the field numbers do not give
    // the order.
    GetOrAddModule(step1);
    GetOrAddModule(step5);
    GetOrAddModule(step2);
    GetOrAddModule(step3);
    GetOrAddModule(step4);
    GetOrAddModule(step6);
}

// The tray is reset after the base class has ended the activity, and a room without a tray raises.
void SixStepActivity::EndActivity()
{
    ActivityBehaviour::EndActivity();
    ItemTray* tray = ActivityRoomContentRequire()->activityTray;
    if (!tray)
        RaiseNullReference();
    tray->ResetAll();
}

void SixStepActivity::OnActivityUpdate()
{
    ActivityBehaviour::OnActivityUpdate();
    // Runs on each update while the activity is not running, which undoes the hiding done by
    // CharacterStep::OnEnterState1 without the step having to restore it.
    if (!IsRunning() && Object::op_Implicit(idleObject))
        idleObject->get_gameObject()->SetActive(true);
}

// Each base is registered ahead of the classes built on it: RoomStep before PlainRoomStep and
// CharacterStep, TimedShowStep before TrayShowStep.
void RegisterSixStepActivityClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RoomStep, ActivityStepModule>(image, "", "RoomStep")
        .Field("roomActivity", &RoomStep::roomActivity, hidden)
        .Method("OnAttachHook", &RoomStep::OnAttachHook, slot);
    XentraClassBuilder<PlainRoomStep, RoomStep>(image, "", "PlainRoomStep");
    XentraClassBuilder<CharacterStep, RoomStep>(image, "", "CharacterStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("character", &CharacterStep::character)
        .Method("OnAttachHook", &CharacterStep::OnAttachHook, slot)
        .Method("OnEnterState1", &CharacterStep::OnEnterState1, slot)
        .Method("OnUpdateState1", &CharacterStep::OnUpdateState1, slot)
        .Method("OnEnterState2", &CharacterStep::OnEnterState2, slot)
        .Method("OnActivityEnded", &CharacterStep::OnActivityEnded, slot)
        .Method("OnTouchBegan", &CharacterStep::OnTouchBegan, slot)
        .Method("OnTouchMoved", &CharacterStep::OnTouchMoved, slot)
        .Method("OnTouchEnded", &CharacterStep::OnTouchEnded, slot);
    XentraClassBuilder<TimedShowStep, ActivityStepModule>(image, "", "TimedShowStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("variantId", &TimedShowStep::variantId)
        .Field("showArgument", &TimedShowStep::showArgument)
        .Field("duration", &TimedShowStep::duration)
        .Field("timer", &TimedShowStep::timer, hidden)
        .Field("showController", &TimedShowStep::showController, hidden)
        .Constructor(&TimedShowStep::Ctor)
        .Method("OnAttachHook", &TimedShowStep::OnAttachHook, slot)
        .Method("OnEnterState1", &TimedShowStep::OnEnterState1, slot)
        .Method("OnUpdateState1", &TimedShowStep::OnUpdateState1, slot)
        .Method("OnEnterState2", &TimedShowStep::OnEnterState2, slot);
    XentraClassBuilder<TrayShowStep, TimedShowStep>(image, "", "TrayShowStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Method("OnEnterState1", &TrayShowStep::OnEnterState1, slot)
        .Method("OnActivityEnded", &TrayShowStep::OnActivityEnded, slot);
    XentraClassBuilder<SixStepActivity, ActivityBehaviour>(image, "", "SixStepActivity")
        .Field("step1", &SixStepActivity::step1)
        .Field("step2", &SixStepActivity::step2)
        .Field("step3", &SixStepActivity::step3)
        .Field("step4", &SixStepActivity::step4)
        .Field("step5", &SixStepActivity::step5)
        .Field("step6", &SixStepActivity::step6)
        .Field("idleObject", &SixStepActivity::idleObject)
        .Method("OnInitHook", &SixStepActivity::OnInitHook, slot)
        .Method("EndActivity", &SixStepActivity::EndActivity, slot)
        .Method("OnActivityUpdate", &SixStepActivity::OnActivityUpdate, slot)
        .Method("OnActivityShown", &SixStepActivity::OnActivityShown, slot)
        .Method("OnActivityDismissed", &SixStepActivity::OnActivityDismissed, slot);
}
} // namespace Game
