#include "Managed/Samples/SampleScripts.h"

#include "Managed/Samples/RoomScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
std::string NameOf(VelmoEngine::Object* object)
{
    XentraString* name = object->get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}

// "(x, y, z)" with one decimal each.
std::string VectorText(const VelmoEngine::Vector3& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return text;
}

XentraObject* LoadSceneAdditiveAsync(int32_t buildIndex)
{
    static InternalCall<XentraObject* (*)(XentraString*, int32_t, bool, bool)> s_Call(
        "VelmoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)");
    return s_Call(nullptr, buildIndex, true, false);
}

std::string ActiveSceneName()
{
    static InternalCall<void (*)(int32_t*)> s_Active(
        "VelmoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VelmoEngine.SceneManagement.Scene&)");
    static InternalCall<XentraString* (*)(int32_t)> s_Name("VelmoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    int32_t handle = 0;
    s_Active(&handle);
    XentraString* name = s_Name(handle);
    return name ? xentra_string_to_utf8(name).c_str() : "";
}
} // namespace

void SceneLoader::Log(const char* text) { VelmoEngine::Debug::Log(text, this); }

void SceneLoader::Start()
{
    Log(("SceneLoader: active scene is " + ActiveSceneName() + "; loading scene " + std::to_string(sceneToAdd) + " additively").c_str());
    SceneLoadWaiter* waiter = xentra_new<SceneLoadWaiter>();
    if (!waiter)
        return;
    waiter->owner = this;
    waiter->operation = LoadSceneAdditiveAsync(sceneToAdd);
    StartCoroutine(waiter);
}

bool SceneLoadWaiter::MoveNext()
{
    if (step++ == 0 && operation)
    {
        current = operation;
        return true;
    }
    current = nullptr;
    owner->Log(operation ? ("SceneLoader: scene " + std::to_string(owner->sceneToAdd) + " loaded; active scene is still " + ActiveSceneName()).c_str()
                         : "SceneLoader: the scene could not be loaded");
    return false;
}

void HelloBehaviour::Log(const char* text) { VelmoEngine::Debug::Log(text, this); }

void HelloBehaviour::Awake() { Log(("HelloBehaviour: Awake on " + NameOf(this)).c_str()); }

void HelloBehaviour::Start()
{
    Log(("HelloBehaviour: Start on " + NameOf(this)).c_str());
    std::string stopNames;
    for (int32_t i = 0; i < stops.Count(); ++i)
    {
        XentraString* stop = stops.At(i);
        stopNames += (i ? ", " : "") + std::string(stop ? xentra_string_to_utf8(stop).c_str() : "");
    }
    Log(("HelloBehaviour: greeting \"" + std::string(greeting ? xentra_string_to_utf8(greeting).c_str() : "") + "\", stops [" + stopNames +
         "], companion " + (companion ? NameOf(companion) : std::string("none")) + ", spawn point " + VectorText(spawnPoint))
            .c_str());
    StartCoroutine(Tick());
}

void HelloBehaviour::Update()
{
    const int32_t frame = VelmoEngine::Time::get_frameCount();
    if (logEvery > 0 && frame % logEvery == 0)
        Log(("HelloBehaviour: frame " + std::to_string(frame)).c_str());
}

XentraIEnumerator* HelloBehaviour::Tick()
{
    HelloTicker* ticker = xentra_new<HelloTicker>();
    if (!ticker)
        return nullptr;
    ticker->owner = this;
    ticker->count = ticks;
    return ticker;
}

bool HelloTicker::MoveNext()
{
    if (current)
    {
        ++done;
        owner->Log(("HelloBehaviour: tick " + std::to_string(done)).c_str());
    }
    if (done >= count)
    {
        current = nullptr;
        return false;
    }
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (wait)
        wait->CtorWithSeconds(1.0f);
    current = wait;
    return true;
}

namespace
{
void RegisterSampleScripts(XentraImage* image)
{
    RegisterRoomScripts(image);
    XentraClassBuilder<SceneLoader, VelmoEngine::MonoBehaviour>(image, "", "SceneLoader")
        .Field("sceneToAdd", &SceneLoader::sceneToAdd)
        .Method("Start", &SceneLoader::Start);
    XentraClassBuilder<SceneLoadWaiter, XentraIEnumerator>(image, "", "SceneLoadWaiter")
        .Field("owner", &SceneLoadWaiter::owner, kXentraFieldPrivate)
        .Field("operation", &SceneLoadWaiter::operation, kXentraFieldPrivate)
        .Field("current", &SceneLoadWaiter::current, kXentraFieldPrivate)
        .Field("step", &SceneLoadWaiter::step, kXentraFieldPrivate);
    XentraClassBuilder<HelloBehaviour, VelmoEngine::MonoBehaviour>(image, "", "HelloBehaviour")
        .Field("logEvery", &HelloBehaviour::logEvery)
        .Field("ticks", &HelloBehaviour::ticks)
        .Field("greeting", &HelloBehaviour::greeting)
        .Field("stops", &HelloBehaviour::stops)
        .Field("companion", &HelloBehaviour::companion)
        .Field("spawnPoint", &HelloBehaviour::spawnPoint)
        .Method("Awake", &HelloBehaviour::Awake)
        .Method("Start", &HelloBehaviour::Start)
        .Method("Update", &HelloBehaviour::Update)
        .Method("Tick", &HelloBehaviour::Tick);
    XentraClassBuilder<HelloTicker, XentraIEnumerator>(image, "", "HelloTicker")
        .Field("owner", &HelloTicker::owner, kXentraFieldPrivate)
        .Field("count", &HelloTicker::count, kXentraFieldPrivate)
        .Field("done", &HelloTicker::done, kXentraFieldPrivate)
        .Field("current", &HelloTicker::current, kXentraFieldPrivate);
}
} // namespace
} // namespace Samples

void DeclareSampleScriptsAssembly()
{
    xentra_declare_assembly("Assembly-CSharp.dll", &Samples::RegisterSampleScripts);
}
