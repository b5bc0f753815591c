/*
 * Connects a level's instrument to the touch input and its lamps to the beat module. OnInitHook
 * gives the lamps their materials, OnBeginHook registers the touch handler and OnTeardownHook
 * removes it. OnUpdateHook watches the level until play begins and then sets shown, which both
 * lets OnTouches accept new touches and is the flag the beat module reads through ReadShown.
 */
#include "Managed/Game/TargetTouch/InstrumentRoomController.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Props/BeatMaterial.h"
#include "Managed/Game/Props/TouchInstrument.h"
#include "Managed/Game/TargetTouch/LookAroundHead.h"
#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace
{
// The beat machine's gate and playing flag, read every frame.
bool ReadShown(VelmoEngine::Object* source, bool* flag)
{
    // The test guards the cast below. For a source of another class the result is false and the
    // flag is left as it was, so callers must check the result before using the flag.
    if (!xentra_object_isinst(source, XentraClassBinding<InstrumentRoomController>::klass))
        return false;
    *flag = static_cast<InstrumentRoomController*>(source)->GetStateFlag();
    return true;
}
} // namespace

void InstrumentRoomController::Ctor() { playedTouches = NewList<TouchRecord*>(); }

void InstrumentRoomController::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(beatModule);
    // Each lamp glows through its own copy (none outside play).
    XentraArrayRef<VelmoEngine::Material*> copies = beatModule->materialInstances;
    if (!copies)
        return;
    if (!lampRenderers)
        RaiseNullReference();
    // Lamp i takes copy i and the loop runs over the lamps, so the module needs at least as many
    // copies as there are lamps.
    for (uint32_t i = 0; i < lampRenderers.Length(); ++i)
        Required(lampRenderers.At(static_cast<int32_t>(i)))->set_sharedMaterial(copies.At(static_cast<int32_t>(i)));
}

void InstrumentRoomController::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (!playedTouches)
        playedTouches = NewList<TouchRecord*>();
    // The delegate is kept in a field because teardown must hand the same one back to remove it.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(handler, kTouchPriority);
}

void InstrumentRoomController::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    // The touch manager may already be gone at teardown, in which case there is nothing to remove
    // the handler from.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

void InstrumentRoomController::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // A one-way switch: after the instrument is shown, the level is no longer looked up.
    if (shown)
        return;
    TargetTouchLevelContent* level = TargetTouchView();
    // Later states count as well, so the instrument still appears if the exact start of play falls
    // between two checks.
    if (level && level->state >= TargetTouchLevelContent::kPlaying)
    {
        Required(instrument)->Show();
        shown = true;
    }
}

void InstrumentRoomController::OnTouches(XentraList* touches)
{
    XentraListRef<TouchRecord*> list{touches};
    TouchInstrument* keys = Required(instrument);
    // These conditions hold back new touches only. The loop below runs regardless, so a key
    // already held can still be released after a gate or overlay opens.
    if (shown && !AppFrameworkIsParentalGateShowing() && !AppFrameworkIsOverlayOpen())
        for (int32_t i = 0; i < list.Count(); ++i)
        {
            TouchRecord* touch = Required(list.At(i));
            if (touch->phase == TouchRecord::kBegan && !touch->claimed && keys->HitTest(touch))
            {
                touch->claimed = true;
                // Added before the loop below, so the key sounds in the same call in which the
                // touch begins.
                ListAdd(playedTouches, touch);
            }
        }
    // Every touch taken plays while it is down, sliding from key to key, and
    // lets its keys go when it ends.
    for (int32_t i = playedTouches.Count() - 1; i >= 0; --i)
    {
        TouchRecord* touch = playedTouches.At(i);
        if (touch->phase == TouchRecord::kEnded)
        {
            keys->ReleaseTouch(touch);
            // Removal comes after the release, and the backward walk keeps the remaining indexes
            // valid.
            ListRemoveAt(playedTouches, i);
        }
        else
            keys->PlayTouch(touch);
    }
}

void RegisterInstrumentRoomClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using C = InstrumentRoomController;
    XentraClassBuilder<C, ModularBehaviour>(image, "", "InstrumentRoomController")
        .Constructor(&C::Ctor)
        .Field("instrument", &C::instrument)
        .Field("beatModule", &C::beatModule)
        .Field("lampRenderers", &C::lampRenderers)
        .Field("shown", &C::shown, runtime)
        .Field("playedTouches", &C::playedTouches, runtime)
        .Field("handler", &C::handler, runtime)
        .Method("OnInitHook", &C::OnInitHook, slot)
        .Method("OnBeginHook", &C::OnBeginHook, slot)
        .Method("OnTeardownHook", &C::OnTeardownHook, slot)
        .Method("OnUpdateHook", &C::OnUpdateHook, slot)
        .Method("OnTouches", &C::OnTouches)
        .Method("GetStateFlag", &C::GetStateFlag);
    // Through this reader the beat code can ask for the flag without knowing the controller's
    // class.
    RegisterBeatFlagReader(&ReadShown);
}
} // namespace Game
