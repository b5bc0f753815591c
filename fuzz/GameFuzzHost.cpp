/*
 * Starts the script runtime with the engine's and the game's classes, then lets a fuzz target
 * build objects and step frames on it. StartGameHost has to come first: it fills the file-level
 * pointers that the accessors and both frame functions use without a check. Native code enters a
 * managed frame by leaving its callable in a shared slot and invoking the one registered host
 * method, which runs it. The two frame functions share the time and delayed-call steps and differ
 * in what updates the behaviours.
 */
#include "fuzz/GameFuzzHost.h"

#include <cstdarg>
#include <cstdlib>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace fuzzsupport
{
namespace
{
const char kHostAssembly[] = "GameFuzzHost.dll";

TimeManager* s_Time = nullptr;
DelayedCallManager* s_Delayed = nullptr;
XentraImage* s_Game = nullptr;
// The registered method takes no arguments, so the callable reaches it through this slot. There is
// one slot, so a call given to Managed must not enter Managed again.
std::function<void()> s_Call;

void RunCall() { s_Call(); }

class GameFuzzHost : public XentraObject
{
};

void RegisterHost(XentraImage* image)
{
    XentraClassBuilder<GameFuzzHost, XentraObject>(image, "Fuzz", "GameFuzzHost").Method("Run", &RunCall);
}

bool QuietConsole(int, const char*, va_list) { return false; }

template<class T>
T* NewManager()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemManager, kCreateObjectDefault));
}
} // namespace

void StartGameHost(const GameHostSetup& setup)
{
    xentra_set_unhandled_exception_abort(false);
    xentra_domain_get();
    RegisterAllInternalCalls();
    if (setup.registerCalls)
        setup.registerCalls();
    // Declared ahead of the loads at the end of this function, which ask for assemblies by name.
    DeclareVelmoEngineAssembly();
    DeclareGameScriptsAssembly();
    xentra_declare_assembly(kHostAssembly, &RegisterHost);
    StartScriptHostEngine(setup.registerClasses);
    if (!std::getenv("FUZZ_VERBOSE"))
        SetConsoleHook(&QuietConsole);
    ResetStartupClock();
    // A frame counts as a sixtieth of a second whatever the real time, so 60 frames make one
    // second of game time on a slow machine too.
    SetVirtualClockStep(1.0 / 60.0);
    s_Time = NewManager<TimeManager>();
    SetGameManager(kTimeManager, s_Time);
    s_Delayed = NewManager<DelayedCallManager>();
    SetGameManager(kDelayedCallManager, s_Delayed);
    if (setup.prepareEngine)
        setup.prepareEngine();
    std::vector<const char*> assemblies = setup.assemblies;
    assemblies.push_back(kHostAssembly);
    CreateScriptHostMonoManager(assemblies.data(), static_cast<int>(assemblies.size()));
    s_Game = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
    xentra_domain_assembly_open(xentra_domain_get(), kHostAssembly);
}

XentraImage* GameImage() { return s_Game; }
TimeManager& HostTime() { return *s_Time; }
DelayedCallManager& HostDelayedCalls() { return *s_Delayed; }

void Managed(const std::function<void()>& call)
{
    s_Call = call;
    XentraException* raised = nullptr;
    // The exception lands in `raised` and is dropped, so the caller cannot tell a call that
    // finished from one that stopped halfway.
    xentra_runtime_invoke(XentraClassBinding<GameFuzzHost>::klass->FindMethod("Run", 0), nullptr, nullptr, &raised);
    s_Call = nullptr;
}

GameObject* NewObject(const char* name, GameObject* parent, std::initializer_list<const char*> components)
{
    GameObject* go = CreateGameObjectWithComponents(name, components);
    if (parent)
        dynamic_pptr_cast<::Transform>(go->QueryTransform())->SetParent(dynamic_pptr_cast<::Transform>(parent->QueryTransform()));
    return go;
}

ScriptingObjectPtr AddScript(GameObject* go, XentraClass* klass)
{
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The script class is set before the behaviour joins the object, so AddComponent already meets
    // a behaviour with its script.
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour->GetInstance();
}

void BehaviourFrame()
{
    s_Time->Update();
    s_Delayed->Update(kRunStartupFrame);
    // Runs once for each fixed step that is due, which may be none: with steps of 0.02 s, a frame
    // of 1/60 s gives none or one.
    while (s_Time->StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        s_Delayed->Update(kRunFixedFrameRate);
    }
    GetBehaviourManager().Update();
    s_Delayed->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    s_Delayed->Update(kEndOfFrame);
}

void GameRootFrame(const std::function<void()>& fixedStep)
{
    s_Time->Update();
    s_Delayed->Update(kRunStartupFrame);
    while (s_Time->StepFixedTime())
    {
        if (fixedStep)
            fixedStep();
        s_Delayed->Update(kRunFixedFrameRate);
    }
    s_Delayed->Update(kRunDynamicFrameRate);
    // Each step gets its own managed call, so an exception in step 1 still lets steps 2 and 3 run.
    for (int step = 1; step <= 3; ++step)
        Managed([step] { Game::GameRootSteps::WalkRegistry(step); });
    s_Delayed->Update(kEndOfFrame);
}
} // namespace fuzzsupport
