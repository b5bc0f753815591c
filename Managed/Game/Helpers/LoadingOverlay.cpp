/*
 * Finds or clones the overlay, then runs each showing as a small state machine held in flags. Show
 * arms waitingForLoad and holdingActivation. Update raises progress while the first is set, lowers
 * it once the first has been cleared through ClearWaitingForLoad, and clears the second itself as
 * its last step. ApplyProgress is the one place that hands colour and progress to the material.
 */
#include "Managed/Game/Helpers/LoadingOverlay.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;

const char* const LoadingOverlay::kResourcePath = "LoadingOverlay";
LoadingOverlay* LoadingOverlay::cached = nullptr;

// Callers must expect null: it comes back when the resource is not a game object and when the
// clone has no LoadingOverlay component. The cached pointer is tested on each call, so one that no
// longer passes the object test leads to a new load and clone.
LoadingOverlay* LoadingOverlay::GetInstance()
{
    if (Object::op_Implicit(cached))
        return cached;
    Object* prefab = VelmoEngine::Resources::Load(xentra_string_new(kResourcePath), VelmoEngine::Generic::TypeOf<VelmoEngine::Object>());
    VelmoEngine::GameObject* asObject = VelmoEngine::Generic::As<VelmoEngine::GameObject>(prefab);
    if (!asObject)
    {
        VelmoEngine::Debug::LogError("LoadingOverlay: the resource \"LoadingOverlay\" is not a game object; level changes show no overlay");
        return nullptr;
    }
    VelmoEngine::GameObject* clone = VelmoEngine::Generic::As<VelmoEngine::GameObject>(Object::Instantiate(asObject));
    if (!clone)
        RaiseNullReference();
    Object::DontDestroyOnLoad(clone);
    cached = VelmoEngine::Generic::GetComponent<LoadingOverlay>(clone);
    // A new clone stays hidden until Show activates it.
    if (Object::op_Implicit(cached))
        clone->SetActive(false);
    return cached;
}

// Without a renderer this does nothing, yet Update still runs its full timing, so the activation
// hold is released all the same.
void LoadingOverlay::ApplyProgress()
{
    if (!Object::op_Implicit(overlayRenderer))
        return;
    VelmoEngine::Material* material = overlayRenderer->get_material();
    // The overlay draws with the fade shader: its colour at the progress.
    material->SetColor(xentra_string_new("_FadeColor"), white ? whiteColour : blackColour);
    material->SetFloat(xentra_string_new("_FadeAmount"), progress);
}

void LoadingOverlay::Show(bool whiteOverlay)
{
    white = whiteOverlay;
    progress = 0.0f;
    showTime = VelmoEngine::Time::get_time();
    waitingForLoad = true;
    holdingActivation = true;
    fadedIn = false;
    started = false;
    get_gameObject()->SetActive(true);
    // Writes progress 0 now, because Update applies nothing during the delay and a colour or
    // amount from an earlier showing would otherwise remain on the material.
    if (get_enabled() && Object::op_Implicit(overlayRenderer))
        ApplyProgress();
}

void LoadingOverlay::Update()
{
    if (!holdingActivation)
        return;
    const float now = VelmoEngine::Time::get_time();
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (waitingForLoad)
    {
        if (now - showTime < delay)
            return;
        if (!started)
        {
            started = true;
            fadeInStart = now;
        }
        // With fadeSpeed 2 a frame of 0.1 s adds 0.2, so the fade from 0 to 1 takes about half a
        // second.
        progress = progress + dt * fadeSpeed > 1.0f ? 1.0f : progress + dt * fadeSpeed;
        fadedIn = progress >= 1.0f;
        ApplyProgress();
        return;
    }
    // The load is ready: fade out once shown for 2 seconds, or at once when
    // the overlay never started.
    if (started && now - fadeInStart < 2.0f)
        return;
    // A load that ends within the delay arrives here with progress 0 and started false: the clamp
    // keeps it at 0 and the object is hidden in this same update.
    progress = progress - dt * fadeSpeed < 0.0f ? 0.0f : progress - dt * fadeSpeed;
    ApplyProgress();
    if (progress > 0.0f && started)
        return;
    // The object is hidden before the hold is released, so whoever polls IsHoldingActivation sees
    // false only after the overlay is gone.
    get_gameObject()->SetActive(false);
    holdingActivation = false;
}

void RegisterLoadingOverlayClasses(XentraImage* image)
{
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LoadingOverlay, VelmoEngine::MonoBehaviour>(image, "", "LoadingOverlay")
        .Field("delay", &LoadingOverlay::delay)
        .Field("fadeSpeed", &LoadingOverlay::fadeSpeed)
        .Field("overlayRenderer", &LoadingOverlay::overlayRenderer)
        .Field("whiteColour", &LoadingOverlay::whiteColour)
        .Field("blackColour", &LoadingOverlay::blackColour)
        .Field("white", &LoadingOverlay::white, hidden)
        .Field("progress", &LoadingOverlay::progress, hidden)
        .Field("showTime", &LoadingOverlay::showTime, hidden)
        .Field("fadeInStart", &LoadingOverlay::fadeInStart, hidden)
        .Field("waitingForLoad", &LoadingOverlay::waitingForLoad, hidden)
        .Field("holdingActivation", &LoadingOverlay::holdingActivation, hidden)
        .Field("fadedIn", &LoadingOverlay::fadedIn, hidden)
        .Field("started", &LoadingOverlay::started, hidden)
        .StaticField("cached", &LoadingOverlay::cached, kXentraFieldPrivate)
        .Method("Show", &LoadingOverlay::Show)
        .Method("IsWaitingForLoad", &LoadingOverlay::IsWaitingForLoad)
        .Method("ClearWaitingForLoad", &LoadingOverlay::ClearWaitingForLoad)
        .Method("IsHoldingActivation", &LoadingOverlay::IsHoldingActivation)
        .Method("Update", &LoadingOverlay::Update, kXentraMethodPrivate);
}
} // namespace Game
