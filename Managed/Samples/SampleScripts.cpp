/*
 * Holds the general sample behaviours and gathers the sample scripts into one assembly.
 * DeclareSampleScriptsAssembly hands RegisterSampleScripts to the runtime under the assembly's
 * name, and that function adds the classes of the other sample files and then those defined here.
 * SceneLoader and HelloBehaviour run coroutines through hand-written enumerators, SceneLoadWaiter
 * and HelloTicker. Each enumerator logs through its owner, keeps its place in fields, and sets
 * `current` to what the coroutine waits for before MoveNext returns true. The other behaviours
 * poll input or time in Update.
 */
#include "Managed/Samples/SampleScripts.h"

#include "Managed/Samples/CanvasScripts.h"
#include "Managed/Samples/Corner2DScripts.h"
#include "Managed/Samples/GameCenterScripts.h"
#include "Managed/Samples/GuiScripts.h"
#include "Managed/Samples/AnimationScripts.h"
#include "Managed/Samples/ParticleScripts.h"
#include "Managed/Samples/TapFetchScripts.h"
#include "Managed/Samples/UIPanelScripts.h"
#include "Managed/Samples/PhysicsToyScripts.h"
#include "Managed/Samples/AudioScripts.h"
#include "Managed/Samples/PointerScripts.h"
#include "Managed/Samples/RoomScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
// Expects a non-null object, as it calls get_name straight away; a null name gives an empty text.
std::string NameOf(VelmoEngine::Object* object)
{
    XentraString* name = object->get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}

std::string ScriptText(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : ""; }

// "(x, y, z)" with one decimal each, as the vector prints itself.
std::string VectorText(VelmoEngine::Vector3 v) { return ScriptText(v.ToString()); }

const char* PhaseName(VelmoEngine::TouchPhase phase)
{
    // Indexed by the enum's numeric value, so the order here must match the enum's. A value
    // outside the table gives "unknown" instead of a read past its end.
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    int32_t i = static_cast<int32_t>(phase);
    return i >= 0 && i < 5 ? kNames[i] : "unknown";
}

std::string ActiveSceneName()
{
    XentraString* name = VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}
} // namespace

// The waiter logs through this too, so its lines carry the loader as their context object.
void SceneLoader::Log(const char* text) { VelmoEngine::Debug::Log(text, this); }

void SceneLoader::Start()
{
    Log(("SceneLoader: active scene is " + ActiveSceneName() + "; loading scene " + std::to_string(sceneToAdd) + " additively").c_str());
    // Made before the load is requested: without a waiter the scene is not loaded at all. Its
    // owner and operation must be set before StartCoroutine, since MoveNext relies on both.
    SceneLoadWaiter* waiter = xentra_new<SceneLoadWaiter>();
    if (!waiter)
        return;
    waiter->owner = this;
    waiter->operation =
        VelmoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(sceneToAdd, VelmoEngine::SceneManagement::LoadSceneMode::Additive);
    StartCoroutine(waiter);
}

bool SceneLoadWaiter::MoveNext()
{
    // The first call hands out the load operation to wait for; the second, when the coroutine is
    // resumed, logs that the scene is loaded. A null operation falls through on the first call and
    // logs the failure text.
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

void SceneSwitch::Update()
{
    const int32_t down = VelmoEngine::Input::get_touchCount();
    // A `fingers` value below 1 turns the switch off; without that test, 0 would be met with no
    // touch at all. More fingers than asked for also count.
    if (switched || fingers < 1 || down < fingers)
        return;
    // Set before the load, so fingers held down over several frames do not request the scene
    // again.
    switched = true;
    VelmoEngine::Debug::Log(("SceneSwitch: " + std::to_string(down) + " fingers down; loading scene " + std::to_string(sceneToLoad)).c_str(), this);
    VelmoEngine::SceneManagement::SceneManager::LoadSceneByIndex(sceneToLoad);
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
        // The separator goes before every stop but the first. A null stop keeps its place as an
        // empty text, so "a", null, "c" gives "a, , c".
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
    // The first test turns the logging off for 0 or less and keeps the modulo from dividing by
    // zero; with 60, frames 60, 120 and so on are logged.
    if (logEvery > 0 && frame % logEvery == 0)
        Log(("HelloBehaviour: frame " + std::to_string(frame)).c_str());
}

// Logs no tick itself: it builds the enumerator, and the ticks come as MoveNext is called.
XentraIEnumerator* HelloBehaviour::Tick()
{
    HelloTicker* ticker = xentra_new<HelloTicker>();
    if (!ticker)
        return nullptr;
    ticker->owner = this;
    // Copied here, so a later change to `ticks` does not alter a sequence already running.
    ticker->count = ticks;
    return ticker;
}

bool HelloTicker::MoveNext()
{
    // A set `current` means the previous call handed out a wait that is now over, so one tick is
    // due. On the first call it is null and nothing is counted.
    if (current)
    {
        ++done;
        owner->Log(("HelloBehaviour: tick " + std::to_string(done)).c_str());
    }
    // With a count of 2 the calls go: wait; tick 1 and wait; tick 2 and end. A count of 0 or less
    // ends on the first call without a tick.
    if (done >= count)
    {
        current = nullptr;
        return false;
    }
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (wait)
        wait->CtorWithSeconds(1.0f);
    // If no wait could be made this is null: the coroutine goes on, but the next call counts no
    // tick and tries again.
    current = wait;
    return true;
}

void Spinner::Update()
{
    using VelmoEngine::Quaternion;
    VelmoEngine::Transform* t = VelmoEngine::Transform::Of(this);
    // Wrapped so the angle does not grow without end: 350 plus a step of 20 gives 10.
    angle = VelmoEngine::Mathf::Repeat(angle + degreesPerSecond * VelmoEngine::Time::get_deltaTime(), 360.0f);
    // Half of the way toward the target each frame: the turn eases in.
    t->set_rotation(Quaternion::Slerp(t->get_rotation(), Quaternion::Euler(0.0f, angle, 0.0f), 0.5f));
    const int32_t frame = VelmoEngine::Time::get_frameCount();
    if (logEvery > 0 && frame % logEvery == 0)
    {
        char text[128];
        // Reports the eased rotation, which can differ from the target in `angle`.
        std::snprintf(text, sizeof(text), "Spinner: %s faces %.1f degrees", NameOf(this).c_str(), t->get_eulerAngles().y);
        VelmoEngine::Debug::Log(text, this);
    }
}

void TouchLogger::Update()
{
    XentraArrayRef<VelmoEngine::Touch> touches = VelmoEngine::Input::get_touches();
    for (uint32_t i = 0; i < touches.Length(); ++i)
    {
        VelmoEngine::Touch& touch = touches.Data()[i];
        VelmoEngine::TouchPhase phase = touch.get_phase();
        // Moved, stationary and cancelled touches are left out, so a cancelled touch logs its
        // start but no end.
        if (phase != VelmoEngine::TouchPhase::Began && phase != VelmoEngine::TouchPhase::Ended)
            continue;
        VelmoEngine::Vector2 p = touch.get_position();
        char text[160];
        std::snprintf(text, sizeof(text), "TouchLogger: finger %d %s at (%.0f, %.0f), frame %d", touch.get_fingerId(), PhaseName(phase), p.x,
                      p.y, VelmoEngine::Time::get_frameCount());
        VelmoEngine::Debug::Log(text, this);
    }
}

namespace
{
// A new sample file joins the assembly by having its Register function called here; it needs no
// declaration of its own.
void RegisterSampleScripts(XentraImage* image)
{
    RegisterRoomScripts(image);
    RegisterAudioScripts(image);
    RegisterPhysicsToyScripts(image);
    RegisterCorner2DScripts(image);
    RegisterPointerScripts(image);
    RegisterAnimationScripts(image);
    RegisterParticleScripts(image);
    RegisterGameCenterScripts(image);
    RegisterCanvasScripts(image);
    RegisterGuiScripts(image);
    RegisterTapFetchScripts(image);
    RegisterUIPanelScripts(image);
    XentraClassBuilder<SceneLoader, VelmoEngine::MonoBehaviour>(image, "", "SceneLoader")
        .Field("sceneToAdd", &SceneLoader::sceneToAdd)
        .Method("Start", &SceneLoader::Start);
    // The enumerators take XentraIEnumerator as their base instead of MonoBehaviour: they are made
    // with xentra_new and not attached to a game object.
    XentraClassBuilder<SceneLoadWaiter, XentraIEnumerator>(image, "", "SceneLoadWaiter")
        .Field("owner", &SceneLoadWaiter::owner, kXentraFieldPrivate)
        .Field("operation", &SceneLoadWaiter::operation, kXentraFieldPrivate)
        .Field("current", &SceneLoadWaiter::current, kXentraFieldPrivate)
        .Field("step", &SceneLoadWaiter::step, kXentraFieldPrivate);
    XentraClassBuilder<SceneSwitch, VelmoEngine::MonoBehaviour>(image, "", "SceneSwitch")
        .Field("sceneToLoad", &SceneSwitch::sceneToLoad)
        .Field("fingers", &SceneSwitch::fingers)
        .Field("switched", &SceneSwitch::switched, kXentraFieldPrivate)
        .Method("Update", &SceneSwitch::Update);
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
    XentraClassBuilder<Spinner, VelmoEngine::MonoBehaviour>(image, "", "Spinner")
        .Field("degreesPerSecond", &Spinner::degreesPerSecond)
        .Field("logEvery", &Spinner::logEvery)
        .Field("angle", &Spinner::angle, kXentraFieldPrivate)
        .Method("Update", &Spinner::Update);
    XentraClassBuilder<TouchLogger, VelmoEngine::MonoBehaviour>(image, "", "TouchLogger").Method("Update", &TouchLogger::Update);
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
    xentra_declare_assembly("SampleScripts.dll", &Samples::RegisterSampleScripts);
}
