#pragma once
// The player's start-up and shutdown phases: the process-level runtime, the
// start without graphics (file system, persistence, built-in resource paths,
// the engine core, the global managers), the graphics start (the remaining
// global managers), the first scene and the shutdown in reverse. Each phase
// runs once per process on the main thread and prints its own failure line.

#include "Runtime/Containers/String.h"
#include "Runtime/Threads/CurrentThread.h"

class AsyncOperation;

void RuntimeInitialize();
bool IsRuntimeInitialized();
// The thread that ran RuntimeInitialize.
ThreadId GetRuntimeMainThread();

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool PlayerInitEngineGraphics();
// Asynchronous: the first scene's load operation, one reference owned by the
// caller; synchronous: null once the scene is loaded. Null without a first
// scene (an empty scene list is logged).
AsyncOperation* StartFirstSceneLoad(bool async);
AsyncOperation* LoadFirstLevel(bool async);
bool PlayerCleanup(bool force);
bool PrepareQuit(bool force);
void RuntimeCleanup();
