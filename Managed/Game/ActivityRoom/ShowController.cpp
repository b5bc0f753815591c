/*
 * Runs the room's show from the opening colour fade to the finale, after which the carousel takes
 * over again. ShowController steps through numbered states, each with its own delay, while the
 * current ShowVariant runs a smaller state machine that fades the stage and plays the items. The
 * two meet in state 6, where the controller sets the variant to stopping and waits for it to fall
 * back to 0. Variants follow the fades by reading the progress of the controller's shared
 * ColourFaders, so restarting a fader also resets what they wait for. StartShow must come before
 * StopShow, since stopping needs a selected variant.
 */
#include "Managed/Game/ActivityRoom/ShowController.h"

#include <string>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Object;

const char* const kShowTintProperty = "_Color";

namespace
{
namespace show_controller_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
} // namespace show_controller_local

// Keeping the red, green and blue means a fade to or from this colour changes opacity alone and
// does not drift through black.
Color Transparent(Color c) { return Color{c.r, c.g, c.b, 0.0f}; }
} // namespace

// ---- ColourFader ---------------------------------------------------------------------------

void ColourFader::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // The name is turned into an id once, and the id is used for the later reads and writes of the
    // colour.
    colourPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kShowTintProperty));
    targetRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(targetRenderer))
    {
        VelmoEngine::Debug::LogError(("ColourFader: " + NameOf(this) + " has no renderer to fade").c_str(), this);
        return;
    }
    // The surface stays hidden until a fade or an explicit call shows it.
    targetRenderer->set_enabled(false);
    current = targetRenderer->get_material()->GetColorID(colourPropertyId);
    fadeDuration = 1.0f;
}

void ColourFader::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // A duration of zero or less finishes at once and avoids the division. Otherwise, with a
    // duration of 0.5 and a frame of 0.1 seconds, t grows by 0.2 and ends after five frames. The
    // clamp holds it at 1, which the variants test for.
    t = fadeDuration > 0.0f ? VelmoEngine::Mathf::Clamp01(t + show_controller_local::Dt() / fadeDuration) : 1.0f;
    // The curve bends just the colour; t itself stays linear, so the fade's length does not depend
    // on the curve.
    current = Color::Lerp(from, to, curve ? VelmoEngine::CurveMembers::Evaluate(curve, t) : t);
    // A fully transparent surface is switched off rather than drawn, and the renderer is touched
    // only when that changes.
    const bool visible = current.a > 0.0f;
    if (visible != rendererShown)
        ShowRenderer(visible);
    if (visible)
        WriteColour();
}

void ColourFader::FadeTo(Color c, float duration)
{
    t = 0.0f;
    fadeDuration = duration;
    // A visible colour is the starting point, so interrupting a fade causes no jump. From an
    // invisible one the fade starts at the target's own hue: towards opaque red it runs from
    // (1,0,0,0) to (1,0,0,1), without a dark tint on the way.
    from = current.a > 0.0f ? current : Transparent(c);
    to = c;
}

void ColourFader::FadeOutCurrent(float duration) { FadeTo(Transparent(current), duration); }

// Unlike FadeTo, this writes the start colour and updates the renderer straight away, so the start
// colour is in place before the next update.
void ColourFader::Set(Color start, Color end, float duration)
{
    t = 0.0f;
    fadeDuration = duration;
    from = current = start;
    to = end;
    WriteColour();
    ShowRenderer(current.a > 0.0f);
}

void ColourFader::Clear()
{
    // All three colours are reset because the update computes current from the other two; clearing
    // current alone would bring the old fade back on the next frame. Progress t is left as it was,
    // so a finished fader still reads as finished.
    current = from = to = Color{0.0f, 0.0f, 0.0f, 0.0f};
    WriteColour();
    ShowRenderer(false);
}

// This lasts only while the colour has some alpha; the next update hides the renderer again if it
// is transparent.
void ColourFader::Enable() { ShowRenderer(true); }

void ColourFader::WriteColour() { Required(targetRenderer)->get_material()->SetColorID(colourPropertyId, current); }

void ColourFader::ShowRenderer(bool shown)
{
    rendererShown = shown;
    Required(targetRenderer)->set_enabled(shown);
}

// ---- ShowVariant ---------------------------------------------------------------------------

void ShowVariant::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentGet();
    // The lookup may leave this null when the room has no content; the fade methods below require
    // it when they use it.
    controller = content ? content->showController : nullptr;
}

void ShowVariant::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // State 0 is idle: the timer stands still and no running hook is called.
    if (variantState == 0)
        return;
    variantTimer += show_controller_local::Dt();
    UpdateRunning();
    // State 1 waits for the opening fade and 2 is the running show. The state changes before the
    // hook, so OnShown runs once per start.
    if (variantState == 1 && IsStarted())
    {
        variantState = 2;
        OnShown();
    }
    if (variantState != 3)
        return;
    // The end is tested before the fade-out is started below, so a fade-out begun in this frame is
    // first checked in the next one.
    if (IsStopped())
    {
        // The controller polls for this 0 in its state 6 before it moves on to the finale.
        variantState = 0;
        running = false;
        OnStopped();
        return;
    }
    ColourFader* flash = Required(Required(controller)->flashFader);
    // Once the flash is at full colour, the stage fader takes over at that same colour and fades
    // away, so the swap itself does not show. The flag is needed because Clear leaves the flash's
    // t at 1, and without it this block would restart the fade every frame.
    if (flash->t >= 1.0f && !fadeOutStarted)
    {
        flash->Clear();
        ColourFader* stage = Required(controller->stageFader);
        stage->Enable();
        stage->Set(colour, Transparent(colour), fadeDuration);
        for (int32_t i = 0; items && i < items.Count(); ++i)
            Required(items.At(i))->Stop();
        fadeOutStarted = true;
    }
}

// The fade restarts the stage fader at t 0, which IsStarted then watches. Without that, a value of
// 1 left by an earlier show would count as started at once.
void ShowVariant::OnStarted() { Required(Required(controller)->stageFader)->FadeTo(colour, fadeDuration); }

bool ShowVariant::IsStarted() { return Required(Required(controller)->stageFader)->t >= 1.0f; }

void ShowVariant::OnShown()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    // The backdrop goes while the stage colour is at its full strength; clearing the fader
    // afterwards uncovers the scene with the items starting.
    if (Object::op_Implicit(content->showBackdrop))
        content->showBackdrop->get_gameObject()->SetActive(false);
    Required(Required(controller)->stageFader)->Clear();
    for (int32_t i = 0; items && i < items.Count(); ++i)
        Required(items.At(i))->Play();
}

void ShowVariant::OnStopping()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    if (Object::op_Implicit(content->showBackdrop))
        content->showBackdrop->get_gameObject()->SetActive(true);
    // The flash always takes one second, whatever the variant's fadeDuration, which applies to the
    // stage fader.
    Required(Required(controller)->flashFader)->FadeTo(colour, 1.0f);
    for (int32_t i = 0; items && i < items.Count(); ++i)
        Required(items.At(i))->StartReturn();
    // A flag left over from the previous show would let IsStopped answer true too early.
    fadeOutStarted = false;
}

// The stage fader still reads 1 from the opening fade, so its progress means something here only
// after the fade-out has restarted it.
bool ShowVariant::IsStopped() { return fadeOutStarted && Required(Required(controller)->stageFader)->t >= 1.0f; }

// ---- ShowController ------------------------------------------------------------------------

void ShowController::Ctor()
{
    // Both times count from the start of the finale: the figure's copy appears at 0.5 seconds and
    // the activity is released at 1.4.
    revealTime = 0.5f;
    releaseTime = 1.4f;
    finaleTimer = -1.0f;
}

void ShowController::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The room's shared objects are fetched once and kept; a start before this hook has run would
    // find no creature trio.
    ActivityRoomContent* content = ActivityRoomContentRequire();
    carousel = content->carousel;
    hosts = content->hostPair;
    figure = content->showcaseFigure;
    creatureTrio = content->creatureTrio;
    music = content->music;
}

void ShowController::StartShow(int32_t variantId, int32_t argument)
{
    SelectVariant(variantId);
    ShowVariant* variant = Required(currentVariant);
    // The variant's state is set before its hooks run, and OnSetup gets the argument before
    // OnStarted begins the fade.
    variant->variantTimer = 0.0f;
    variant->variantState = 1;
    variant->running = true;
    variant->OnSetup(argument);
    variant->OnStarted();
    Required(creatureTrio)->StartShowAll();
    showArgument = argument;
    SetState(1);
}

// The variant is not stopped here. It keeps running through states 3, 4 and 5, and is told to stop
// in state 6.
void ShowController::StopShow()
{
    Required(creatureTrio)->StopShowAll();
    SetState(3);
}

void ShowController::SelectVariant(int32_t id)
{
    currentVariant = nullptr;
    // The first variant with the id wins and empty slots are skipped. An unknown id falls back to
    // the first in the list; with no list or an empty one the selection stays null, which
    // StartShow does not accept.
    for (int32_t i = 0; variants && i < variants.Count(); ++i)
        if (Object::op_Implicit(variants.At(i)) && variants.At(i)->variantId == id)
        {
            currentVariant = variants.At(i);
            return;
        }
    if (variants && variants.Count() > 0)
        currentVariant = variants.At(0);
}

void ShowController::SetState(int32_t s)
{
    state = s;
    // The state has already changed here, so a missing timing costs only the delay. The finale's
    // return to state 0 looks up its entry as well.
    if (!stateTimings || s < 0 || s >= static_cast<int32_t>(stateTimings.Length()) || !stateTimings.At(s))
    {
        VelmoEngine::Debug::LogError(("ShowController: no timing for state " + std::to_string(s) + "; it acts at once").c_str(), this);
        stateTimer = 0.0f;
        return;
    }
    // The timer starts below zero and counts up: a delay of 2 starts it at -2, and the state acts
    // once it has passed 0.
    stateTimer = -stateTimings.At(s)->delay;
}

void ShowController::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (state == 0)
        return;
    const float previous = stateTimer;
    stateTimer += show_controller_local::Dt();
    if (!(stateTimer > 0.0f))
        return;
    // The flag is true just in the frame that crosses zero. With a delay of 1 and frames of 0.4
    // the timer goes -1, -0.6, -0.2, 0.2, so the fourth value enters and the next frame, starting
    // from 0.2, does not.
    Act(previous <= 0.0f);
}

void ShowController::Act(bool entering)
{
    // A state set in here gets a fresh timer, so it acts in a later update at the earliest, never
    // in the same one.
    switch (state)
    {
    // States 1 and 3 do nothing but let their delay pass.
    case 1:
        SetState(2);
        break;
    // The items are presented once; the show then rests in this state until StopShow moves it on.
    case 2:
        if (entering)
        {
            Required(hosts)->PresentItem(showArgument);
            Required(creatureTrio)->PresentAll();
        }
        break;
    case 3:
        SetState(4);
        break;
    case 4:
        if (entering)
            Required(hosts)->EndPresentation();
        // Polled every frame, the entering one included, so hosts whose animators are already free
        // cost no extra frame.
        if (hosts->AreAnimatorsFree())
            SetState(5);
        break;
    case 5:
        if (entering)
        {
            Required(hosts)->CelebrateCurrentActivity();
            if (LevelSoundLibrary* library = LevelSoundLibraryGet(); library && Object::op_Implicit(library->celebrationSound))
                SoundPlay(library->celebrationSound, 0.0f, -1.0f, -1.0f);
        }
        if (hosts->AreDisplaysFree())
            SetState(6);
        break;
    case 6:
        if (entering)
        {
            // The variant's own update does the stopping from here and needs state 3 to do it;
            // this state just waits for the result.
            Required(currentVariant)->variantState = 3;
            currentVariant->OnStopping();
        }
        // The finale starts only after the stage has faded clear, and these calls run once because
        // the state changes with them.
        if (Required(currentVariant)->variantState == 0)
        {
            Required(figure)->StartReveal();
            Required(carousel)->ApplyActivityHighlight();
            Required(ActivityRoomContentRequire()->revealDisplay)->Show();
            Required(music)->AdvanceStep();
            SetState(7);
        }
        break;
    case 7:
        ActFinale(entering);
        break;
    default:
        break;
    }
}

void ShowController::ActFinale(bool entering)
{
    // Each step fires when the timer passes its time, so a long frame cannot skip it: from 0.48 to
    // 0.51 crosses 0.5. As the count starts at 0, a time of zero or less would never be crossed.
    const float previous = entering ? 0.0f : finaleTimer;
    finaleTimer = entering ? 0.0f : finaleTimer + show_controller_local::Dt();
    ShowcaseFigure* shown = Required(figure);
    if (previous < revealTime && finaleTimer >= revealTime)
        shown->ShowCopy();
    if (previous < releaseTime && finaleTimer >= releaseTime)
    {
        // The activity is taken from the carousel before the dismissal, because it is still needed
        // afterwards to restore its look.
        ActivityBehaviour* released = Required(carousel)->GetDeliveredActivity();
        carousel->DismissActivity(releaseTime, finaleTimer);
        // The reveal hid the rest of the activity; gone from the stage, it
        // gets its look back, or its next delivery would show it unseen.
        if (Object::op_Implicit(released))
            released->RestoreHighlight();
        shown->HideCopy();
    }
    // The presentation has to outlast releaseTime; if it ended sooner, the finale would close here
    // without the dismissal.
    if (shown->IsPresenting())
        return;
    // The carousel starts its return from where the figure stands, and state 0 leaves the
    // controller idle until the next StartShow.
    Required(carousel)->StartReturn(VelmoEngine::Transform::Of(Required(shown->figureRenderer))->get_position());
    SetState(0);
}

void RegisterShowControllerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Fields with these flags are run-time state and are not saved; the ones registered without
    // them are set up as data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ShowStateTiming, XentraObject>(image, "", "ShowStateTiming", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("delay", &ShowStateTiming::delay);
    XentraClassBuilder<ColourFader, ModularBehaviour>(image, "", "ColourFader")
        .Field("curve", &ColourFader::curve)
        .Field("targetRenderer", &ColourFader::targetRenderer, hidden)
        .Field("t", &ColourFader::t, hidden)
        .Field("fadeDuration", &ColourFader::fadeDuration, hidden)
        .Field("current", &ColourFader::current, hidden)
        .Field("from", &ColourFader::from, hidden)
        .Field("to", &ColourFader::to, hidden)
        .Field("colourPropertyId", &ColourFader::colourPropertyId, hidden)
        .Field("rendererShown", &ColourFader::rendererShown, hidden)
        .Constructor(&ColourFader::Ctor)
        .Method("OnInitHook", &ColourFader::OnInitHook, slot)
        .Method("OnUpdateHook", &ColourFader::OnUpdateHook, slot)
        .Method("FadeTo", &ColourFader::FadeTo)
        .Method("FadeOutCurrent", &ColourFader::FadeOutCurrent)
        .Method("Set", &ColourFader::Set)
        .Method("Clear", &ColourFader::Clear)
        .Method("Enable", &ColourFader::Enable)
        .Method("IsDone", &ColourFader::IsDone);
    // The hooks are registered as virtual, so a derived variant can replace its fades or its start
    // and stop tests. IsStarted and IsStopped must become true at some point, or the variant stays
    // in state 1 or 3.
    XentraClassBuilder<ShowVariant, ModularBehaviour>(image, "", "ShowVariant")
        .Field("variantId", &ShowVariant::variantId)
        .Field("colour", &ShowVariant::colour)
        .Field("fadeDuration", &ShowVariant::fadeDuration)
        .Field("items", &ShowVariant::items)
        .Field("variantTimer", &ShowVariant::variantTimer, hidden)
        .Field("running", &ShowVariant::running, hidden)
        .Field("fadeOutStarted", &ShowVariant::fadeOutStarted, hidden)
        .Field("variantState", &ShowVariant::variantState, hidden)
        .Field("controller", &ShowVariant::controller, hidden)
        .Constructor(&ShowVariant::Ctor)
        .Method("OnBeginHook", &ShowVariant::OnBeginHook, slot)
        .Method("OnUpdateHook", &ShowVariant::OnUpdateHook, slot)
        .Method("OnSetup", &ShowVariant::OnSetup, slot)
        .Method("UpdateRunning", &ShowVariant::UpdateRunning, slot)
        .Method("OnStopped", &ShowVariant::OnStopped, slot)
        .Method("OnStarted", &ShowVariant::OnStarted, slot)
        .Method("IsStarted", &ShowVariant::IsStarted, slot)
        .Method("OnShown", &ShowVariant::OnShown, slot)
        .Method("OnStopping", &ShowVariant::OnStopping, slot)
        .Method("IsStopped", &ShowVariant::IsStopped, slot)
        .Method("IsIdle", &ShowVariant::IsIdle, slot);
    // The faders, variants and timings are saved data, while the room objects found at the start
    // and the progress of the show are not.
    XentraClassBuilder<ShowController, ModularBehaviour>(image, "", "ShowController")
        .Field("variants", &ShowController::variants)
        .Field("stageFader", &ShowController::stageFader)
        .Field("flashFader", &ShowController::flashFader)
        .Field("itemFader", &ShowController::itemFader)
        .Field("currentVariant", &ShowController::currentVariant, hidden)
        .Field("creatureTrio", &ShowController::creatureTrio, hidden)
        .Field("music", &ShowController::music, hidden)
        .Field("revealTime", &ShowController::revealTime)
        .Field("releaseTime", &ShowController::releaseTime)
        .Field("hosts", &ShowController::hosts, hidden)
        .Field("carousel", &ShowController::carousel, hidden)
        .Field("figure", &ShowController::figure, hidden)
        .Field("state", &ShowController::state, hidden)
        .Field("stateTimer", &ShowController::stateTimer, hidden)
        .Field("stateTimings", &ShowController::stateTimings)
        .Field("finaleTimer", &ShowController::finaleTimer, hidden)
        .Field("showArgument", &ShowController::showArgument, hidden)
        .Constructor(&ShowController::Ctor)
        .Method("OnBeginHook", &ShowController::OnBeginHook, slot)
        .Method("OnUpdateHook", &ShowController::OnUpdateHook, slot)
        .Method("StartShow", &ShowController::StartShow)
        .Method("StopShow", &ShowController::StopShow)
        .Method("SelectVariant", &ShowController::SelectVariant)
        .Method("SetState", &ShowController::SetState);
}
} // namespace Game
