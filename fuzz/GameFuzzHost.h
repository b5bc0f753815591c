#pragma once
// The engine a fuzz target of the game's behaviours runs on: the script host
// with the engine's and the game's assemblies, one host class whose method
// runs a call inside a managed frame, the time and delayed-call managers on
// the virtual clock, and the console quiet unless FUZZ_VERBOSE is set.

#include <functional>
#include <initializer_list>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DelayedCallManager;
class GameObject;
class TimeManager;

namespace fuzzsupport
{
struct GameHostSetup
{
    // Internal calls beyond the engine's common set.
    void (*registerCalls)() = nullptr;
    // Engine classes the script host does not register itself.
    void (*registerClasses)() = nullptr;
    // What the target's behaviours need of the engine before the assemblies
    // load (a device, a 2D world).
    void (*prepareEngine)() = nullptr;
    // The assemblies to load; the host's own is added after them.
    std::vector<const char*> assemblies{"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll"};
};

void StartGameHost(const GameHostSetup& setup);

XentraImage* GameImage();
TimeManager& HostTime();
DelayedCallManager& HostDelayedCalls();

// A call inside a managed frame, as script code runs: what it raises ends
// the call and nothing more.
void Managed(const std::function<void()>& call);

GameObject* NewObject(const char* name, GameObject* parent, std::initializer_list<const char*> components = {"Transform"});
ScriptingObjectPtr AddScript(GameObject* go, XentraClass* klass);

template<class T>
T* AddGameScript(GameObject* go, const char* klass)
{
    return static_cast<T*>(AddScript(go, xentra_class_from_name(GameImage(), "", klass)));
}

// One player-loop frame of the behaviour managers, as the player runs its
// steps.
void BehaviourFrame();

// One player-loop frame with the game root's walk of the registry's managed
// steps in place of the behaviour managers; `fixedStep` runs before each
// fixed step's delayed calls (a target's physics world).
void GameRootFrame(const std::function<void()>& fixedStep = {});
} // namespace fuzzsupport
