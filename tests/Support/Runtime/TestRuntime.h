#pragma once
// Starts the engine's object model for a test and takes it down again. The
// start runs the initialization callbacks, registers the game-object classes,
// the engine classes the suite asks for and the suite's own, then the pseudo
// types, assigns the type indices and runs the types' init callbacks. With
// persistence it also makes the file system before everything, sets the
// message handler's base type and the game-manager types once the types are
// indexed, initializes the message handler and makes a persistent manager
// over path names last. With the job system it starts the job queue and the
// background worker right after the initialization callbacks.

#include <functional>

struct TestRuntimeSetup
{
    bool transformClasses = true;
    bool gameManagerClasses = true;
    bool persistence = false;
    bool jobSystem = false;
    // The suite's own classes, registered before the type indices are assigned.
    std::function<void()> registerClasses;
    // Runs once the types are indexed, before their init callbacks.
    std::function<void()> afterTypesIndexed;
};

void StartTestRuntime(const TestRuntimeSetup& setup);
// Destroys every live object, runs the types' cleanup callbacks and the
// cleanup callbacks. With persistence the preload manager goes and the
// manager table is emptied first, the persistent manager after the objects
// and the file system last. The job system, when started, stops its threads
// and goes after the types' cleanup callbacks, before the cleanup callbacks.
void StopTestRuntime();
