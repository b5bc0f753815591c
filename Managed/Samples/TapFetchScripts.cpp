/*
 * Turns taps into particle bursts and loads one text file through a coroutine.
 * StreamingTextFetch::Start builds the URL and gives a StreamingTextWaiter to StartCoroutine; its
 * MoveNext first yields the fetch, then on the next call passes it to Finish, which stores, shows
 * and logs the result and disposes the fetch. RegisterTapFetchScripts declares the classes in the
 * image under the names and fields the runtime sees.
 */
#include "Managed/Samples/TapFetchScripts.h"

#include <cstdio>
#include <string>

#include "Managed/Samples/GuiScripts.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/WebFetch.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
std::string FetchText(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }
} // namespace

void ParticleTapEmitter::Update()
{
    XentraArrayRef<VelmoEngine::Touch> touches = VelmoEngine::Input::get_touches();
    for (uint32_t i = 0; i < touches.Length(); ++i)
    {
        // Only the frame in which a finger lands counts, so a held finger emits once, while two
        // fingers landing in the same frame emit and log twice.
        if (touches.Data()[i].get_phase() != VelmoEngine::TouchPhase::Began)
            continue;
        VelmoEngine::ParticleSystem* system = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystem>(static_cast<VelmoEngine::Component*>(this));
        // The lookup does not depend on the touch, so without a live particle system the whole
        // loop ends.
        if (!VelmoEngine::Object::op_Implicit(system))
            return;
        VelmoEngine::ParticleSystem::EmitParams params = {};
        params.set_position(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
        params.set_velocity(VelmoEngine::Vector3{0.0f, 0.0f, 2.0f});
        params.set_applyShapeToPosition(true);
        system->EmitWith(params, count);
        char text[128];
        std::snprintf(text, sizeof(text), "ParticleTapEmitter: Emit(EmitParams, %d) on tap, %d particles emitted, frame %d", count, count > 0 ? count : 0,
                      VelmoEngine::Time::get_frameCount());
        VelmoEngine::Debug::Log(text, this);
    }
}

void StreamingTextFetch::Start()
{
    const std::string url = "file://" + FetchText(VelmoEngine::Application::get_streamingAssetsPath()) + "/" + FetchText(fileName);
    StreamingTextWaiter* waiter = xentra_new<StreamingTextWaiter>();
    VelmoEngine::WebFetch* fetch = xentra_new<VelmoEngine::WebFetch>();
    if (!waiter || !fetch)
        return;
    fetch->CtorUrl(xentra_string_new(url.c_str()));
    // Both fields are set before the coroutine starts, because MoveNext uses them without a null
    // check.
    waiter->owner = this;
    waiter->fetch = fetch;
    StartCoroutine(waiter);
}

void StreamingTextFetch::Finish(VelmoEngine::WebFetch* fetch)
{
    // Error, text and URL are all read before Dispose, which stays last; the text is kept and
    // shown even when there is an error.
    XentraString* error = fetch->get_error();
    fetchedText = fetch->get_text();
    // The room's OnGUI panel shows it on its third line.
    GuiPanel::extraLine = fetchedText;
    const std::string status = error ? "error \"" + FetchText(error) + "\"" : std::string("done without error");
    VelmoEngine::Debug::Log(("StreamingTextFetch: " + FetchText(fetch->get_url()) + " " + status + ", text \"" + FetchText(fetchedText) + "\"").c_str(), this);
    fetch->Dispose();
}

bool StreamingTextWaiter::MoveNext()
{
    // `current` doubles as the state: null on the first call, so the fetch is yielded; set on the
    // second, so it is cleared, the result is delivered and false ends the coroutine.
    if (!current)
    {
        current = fetch;
        return true;
    }
    current = nullptr;
    owner->Finish(fetch);
    return false;
}

void RegisterTapFetchScripts(XentraImage* image)
{
    // The modules whose classes the scripts hold.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.ParticleSystemModule.dll");
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.VelmoWebRequestModule.dll");
    XentraClassBuilder<ParticleTapEmitter, VelmoEngine::MonoBehaviour>(image, "", "ParticleTapEmitter")
        .Field("count", &ParticleTapEmitter::count)
        .Method("Update", &ParticleTapEmitter::Update);
    XentraClassBuilder<StreamingTextFetch, VelmoEngine::MonoBehaviour>(image, "", "StreamingTextFetch")
        .Field("fileName", &StreamingTextFetch::fileName)
        .Field("fetchedText", &StreamingTextFetch::fetchedText, kXentraFieldPrivate)
        .Method("Start", &StreamingTextFetch::Start);
    XentraClassBuilder<StreamingTextWaiter, XentraIEnumerator>(image, "", "StreamingTextWaiter")
        .Field("owner", &StreamingTextWaiter::owner, kXentraFieldPrivate)
        .Field("fetch", &StreamingTextWaiter::fetch, kXentraFieldPrivate)
        .Field("current", &StreamingTextWaiter::current, kXentraFieldPrivate);
}
} // namespace Samples
