#pragma once
// The engine start-up for hosting script behaviours outside the player's own
// start-up, shared by the script-hosting tests and the script benchmarks.
// The caller declares its managed assemblies with the runtime first.

class MonoManager;

// Runs the runtime initialisations, registers the classes of the object
// model, game objects, transforms, game managers, behaviours, delayed calls,
// time, named objects, text assets, scripts, the script manager and script
// behaviours, then the caller's own classes (registerMore, may be null),
// assigns the type indices and runs the registry's init and post-init
// callbacks, the message handler's set-up and the scripting hooks.
void StartScriptHostEngine(void (*registerMore)() = nullptr);

// The script manager over the assemblies (file names), awake; null names end
// the list early.
MonoManager* CreateScriptHostMonoManager(const char* const* assemblies, int count);

// The registry's clean-up callbacks, then the runtime clean-ups.
void StopScriptHostEngine();
