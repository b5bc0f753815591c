/*
 * Fades a picture in and out over a level change. Begin and Release set flags and times, and
 * Update turns them into a fade value that it writes to the screen's material and uses to show or
 * hide the anchor. Beside this runs a loading loop: PrepareNext requests a screen, and once Update
 * sees the request done, TakeLoadedScreen places it and sets instanceRenderer. That pointer tells
 * whether there is a picture to fade, so it is tested before a material is touched. Finish joins
 * the two by ending the transition and calling PrepareNext.
 */
#include "Managed/Game/Levels/TransitionScreen.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;

TransitionScreen* TransitionScreen::instance = nullptr;

namespace
{
// The kinds a screen is drawn from: each of the two kinds half the time.
constexpr int32_t kKindTable[4] = {0, 1, 0, 1};
} // namespace

// A fade of -1 means no transition is running; Begin moves it to 0 and Finish puts it back.
void TransitionScreen::Ctor()
{
    fadeDuration = 0.2f;
    showDelay = 0.5f;
    fade = -1.0f;
    // PickRecord draws an index from 0 to 3 into this array, so its length and that bound must
    // change together.
    kindTable = XentraArrayRef<int32_t>{xentra_array_new(XentraClassOf<int32_t>::Get(), 4)};
    if (!kindTable)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < 4; ++i)
        kindTable.At(i) = kKindTable[i];
}

// Returns null when the prefab is missing, so callers have to test the result. Nothing is cached
// in that case, and the next call tries the load again.
TransitionScreen* TransitionScreen::GetInstance()
{
    if (Object::op_Implicit(instance))
        return instance;
    Object* prefab = VelmoEngine::Resources::Load(xentra_string_new(Names::kTransitionScreenResource),
                                                  VelmoEngine::Generic::TypeOf<VelmoEngine::GameObject>());
    if (!Object::op_Implicit(prefab))
    {
        VelmoEngine::Debug::LogError("TransitionScreen: the resource \"TransitionScreen\" is missing; level changes show no screen");
        return nullptr;
    }
    VelmoEngine::GameObject* clone = VelmoEngine::Generic::As<VelmoEngine::GameObject>(Object::Instantiate(prefab));
    if (!clone)
        RaiseNullReference();
    instance = VelmoEngine::Generic::GetComponent<TransitionScreen>(clone);
    return instance;
}

// The property ids are looked up once here; ApplyFadeStyle and SetFadeValue need them before they
// can write to a material.
void TransitionScreen::Awake()
{
    Object::DontDestroyOnLoad(get_gameObject());
    styleValueId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Names::kScreenStyleValue));
    styleColourId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Names::kScreenStyleColour));
    fadeId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Names::kScreenFade));
}

// Draws evenly among the records of one kind in two passes: the first counts them, the second
// walks to the drawn one. Returns null when there are none.
TransitionScreenRecord* TransitionScreen::PickRecordOfKind(int32_t kind)
{
    int32_t count = 0;
    for (int32_t i = 0; i < records.Count(); ++i)
        if (records.At(i) && records.At(i)->kind == kind)
            ++count;
    if (count == 0)
        return nullptr;
    int32_t pick = VelmoEngine::Random::RangeInt(0, count);
    // pick drops only on a matching record, because the && chain stops before it otherwise. With
    // three matches and pick 1, the first match lowers it to 0 and the second is returned.
    for (int32_t i = 0; i < records.Count(); ++i)
        if (records.At(i) && records.At(i)->kind == kind && pick-- == 0)
            return records.At(i);
    return nullptr;
}

TransitionScreenRecord* TransitionScreen::PickRecord()
{
    return PickRecordOfKind(kindTable.At(VelmoEngine::Random::RangeInt(0, 4)));
}

// Drawing the record already in use keeps its loaded screen as it is. Otherwise the old screen
// object is destroyed and its pointer cleared, so Update stops fading it before the new one
// arrives.
void TransitionScreen::PrepareNext()
{
    TransitionScreenRecord* next = PickRecord();
    if (next == currentRecord)
        return;
    currentRecord = next;
    if (Object::op_Implicit(instanceRenderer))
        Object::Destroy(instanceRenderer->get_gameObject());
    instanceRenderer = nullptr;
    // One request runs at a time: while pendingLoad is set, no second load starts.
    if (!pendingLoad && next)
        pendingLoad = VelmoEngine::Resources::LoadAsync(next->path, VelmoEngine::Generic::TypeOf<VelmoEngine::GameObject>());
}

// Does not test the renderer itself; its callers do so first.
void TransitionScreen::SetFadeValue(float value)
{
    instanceRenderer->get_material()->SetFloatID(fadeId, value);
}

// White sets the style value to 0 and the colour to white, black sets 1 and black. It does nothing
// without a screen, which is why TakeLoadedScreen calls it again for a late one.
void TransitionScreen::ApplyFadeStyle()
{
    if (!Object::op_Implicit(instanceRenderer))
        return;
    VelmoEngine::Material* material = instanceRenderer->get_material();
    material->SetFloatID(styleValueId, whiteFade ? 0.0f : 1.0f);
    material->SetColorID(styleColourId, whiteFade ? VelmoEngine::Color::get_white() : VelmoEngine::Color::get_black());
}

// Clears what the last transition left behind. fullyShown and showStarted must be false here, as
// Update decides from them whether a released screen may fade out.
void TransitionScreen::Begin(bool white)
{
    whiteFade = white;
    fade = 0.0f;
    beginTime = Time::get_time();
    held = true;
    active = true;
    fullyShown = false;
    showStarted = false;
    if (currentRecord && Object::op_Implicit(instanceRenderer))
    {
        ApplyFadeStyle();
        SetFadeValue(0.0f);
    }
}

// The anchor is hidden before PrepareNext runs, so the old picture is out of sight when its object
// is destroyed.
void TransitionScreen::Finish()
{
    if (!Object::op_Implicit(anchor))
        RaiseNullReference();
    anchor->get_gameObject()->SetActive(false);
    fade = -1.0f;
    active = false;
    PrepareNext();
}

void TransitionScreen::TakeLoadedScreen()
{
    VelmoEngine::GameObject* prefab = VelmoEngine::Generic::As<VelmoEngine::GameObject>(pendingLoad->get_asset());
    // Cleared before the checks below, so a request that gave no prefab is not taken again on the
    // next frame.
    pendingLoad = nullptr;
    if (!prefab)
    {
        VelmoEngine::Debug::LogError("TransitionScreen: a screen record names no game object in the resources; the screen shows nothing");
        return;
    }
    if (!Object::op_Implicit(anchor))
        RaiseNullReference();
    VelmoEngine::GameObject* screen =
        VelmoEngine::Generic::As<VelmoEngine::GameObject>(Object::Instantiate(prefab, anchor->get_position(), anchor->get_rotation()));
    if (!screen)
        RaiseNullReference();
    VelmoEngine::Transform* t = VelmoEngine::Transform::Of(screen->get_transform());
    t->set_parent(anchor);
    // Set after the parent, so the screen has scale 1 relative to the anchor.
    t->set_localScale(VelmoEngine::Vector3{1.0f, 1.0f, 1.0f});
    instanceRenderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(screen, true);
    // The load may finish in the middle of a transition; the new screen then gets the current
    // style and starts from a fade value of 0.
    if (active && Object::op_Implicit(instanceRenderer))
    {
        ApplyFadeStyle();
        SetFadeValue(0.0f);
    }
}

void TransitionScreen::Update()
{
    if (active)
    {
        const float now = Time::get_time();
        const float dt = Time::get_deltaTime();
        const bool loaded = Object::op_Implicit(instanceRenderer);
        // Fading out needs a release plus one of two things. A screen that became fully visible
        // waits until 2 seconds after showTime, which is taken when the fade-in starts: with a 0.2
        // second fade-in it stands complete for about 1.8 seconds. A screen whose fade-in never
        // started goes at once. One released halfway through the fade-in meets neither and first
        // completes it.
        const bool fadeOut = !held && ((fullyShown && now - showTime > 2.0f) || !showStarted);
        if (!fadeOut)
        {
            // A screen that is still loading holds the fade-in back beyond the delay, so showTime
            // counts from when there is something to see.
            if (now - beginTime > showDelay && loaded)
            {
                if (!showStarted)
                {
                    showTime = now;
                    showStarted = true;
                }
                // With fadeDuration 0.2, a frame of 0.02 seconds adds 0.1, so the fade takes ten
                // frames.
                fade = Mathf::Clamp01(fade + dt / fadeDuration);
                if (Mathf::Approximately(fade, 1.0f))
                    fullyShown = true;
            }
        }
        else
        {
            // After a release before the fade-in, fade is still 0, so the clamp keeps it there and
            // Finish runs in this same frame.
            fade = Mathf::Clamp01(fade - dt / fadeDuration);
            if (Mathf::Approximately(fade, 0.0f))
                Finish();
        }
        // Tested afresh instead of using loaded, because Finish may just have destroyed the screen
        // and cleared the pointer.
        if (Object::op_Implicit(instanceRenderer))
        {
            // fade runs evenly in time and the curve shapes it. The anchor is active only while
            // the shaped value is not 0.
            const float v = CurveEvaluate(fadeCurve, fade);
            SetFadeValue(v);
            if (!Object::op_Implicit(anchor))
                RaiseNullReference();
            anchor->get_gameObject()->SetActive(!Mathf::Approximately(v, 0.0f));
        }
    }
    // Polled outside the active block, since the next screen also loads between transitions. A
    // screen taken here is first faded on the following frame.
    if (pendingLoad && pendingLoad->get_isDone())
        TakeLoadedScreen();
}

void RegisterTransitionScreenClasses(XentraImage* image)
{
    // Marks state that is worked out while running and must not be saved with the prefab.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TransitionScreenRecord, XentraObject>(image, "", "TransitionScreenRecord",
                                                             kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("kind", &TransitionScreenRecord::kind)
        .Field("path", &TransitionScreenRecord::path);
    XentraClassBuilder<TransitionScreen, VelmoEngine::MonoBehaviour>(image, "", "TransitionScreen")
        .Constructor(&TransitionScreen::Ctor)
        .Field("anchor", &TransitionScreen::anchor)
        .Field("fadeCurve", &TransitionScreen::fadeCurve)
        .Field("fadeDuration", &TransitionScreen::fadeDuration)
        .Field("showDelay", &TransitionScreen::showDelay)
        .Field("records", &TransitionScreen::records)
        .Field("instanceRenderer", &TransitionScreen::instanceRenderer, runtime)
        .Field("pendingLoad", &TransitionScreen::pendingLoad, runtime)
        .Field("styleValueId", &TransitionScreen::styleValueId, runtime)
        .Field("styleColourId", &TransitionScreen::styleColourId, runtime)
        .Field("fadeId", &TransitionScreen::fadeId, runtime)
        .Field("currentRecord", &TransitionScreen::currentRecord, runtime)
        .Field("whiteFade", &TransitionScreen::whiteFade, runtime)
        .Field("held", &TransitionScreen::held, runtime)
        .Field("active", &TransitionScreen::active, runtime)
        .Field("fullyShown", &TransitionScreen::fullyShown, runtime)
        .Field("showStarted", &TransitionScreen::showStarted, runtime)
        .Field("showTime", &TransitionScreen::showTime, runtime)
        .Field("fade", &TransitionScreen::fade, runtime)
        .Field("beginTime", &TransitionScreen::beginTime, runtime)
        .Field("kindTable", &TransitionScreen::kindTable, runtime)
        .StaticField("instance", &TransitionScreen::instance, kXentraFieldPrivate)
        .Method("GetInstance", &TransitionScreen::GetInstance, kXentraMethodPublic | kXentraMethodStatic)
        .Method("Awake", &TransitionScreen::Awake, kXentraMethodPrivate)
        .Method("Start", &TransitionScreen::Start, kXentraMethodPrivate)
        .Method("Update", &TransitionScreen::Update, kXentraMethodPrivate)
        .Method("PrepareNext", &TransitionScreen::PrepareNext)
        .Method("PickRecord", &TransitionScreen::PickRecord)
        .Method("PickRecordOfKind", &TransitionScreen::PickRecordOfKind)
        .Method("Begin", &TransitionScreen::Begin)
        .Method("Release", &TransitionScreen::Release)
        .Method("get_IsHeld", &TransitionScreen::get_IsHeld)
        .Method("get_IsActive", &TransitionScreen::get_IsActive)
        .Method("ApplyFadeStyle", &TransitionScreen::ApplyFadeStyle)
        .Method("Finish", &TransitionScreen::Finish);
}
} // namespace Game
