#pragma once
// The scripts of the sample bundle, in the assembly "SampleScripts.dll".
//
// SceneLoader, in the first scene, loads the scene of build index
// `sceneToAdd` additively when it starts, waits for the load in a coroutine
// and logs the scene it then sees as active. HelloBehaviour, in the second
// scene, logs when it wakes and starts (with its `greeting`, its list of
// `stops`, the name of its `companion` game object and its `spawnPoint`),
// logs the frame
// count every `logEvery` frames, and runs a coroutine that ticks once a
// second a few times. Spinner turns its object about the vertical axis,
// easing toward each frame's target angle; TouchLogger logs every touch that
// begins or ends. They talk to the engine the way every script does: through the
// engine's managed API and its internal calls. Their settings are
// serialized fields, given in the sample's description.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace Samples
{
class HelloBehaviour : public VelmoEngine::MonoBehaviour
{
public:
    int32_t logEvery = 60;
    int32_t ticks = 3;
    // Logged once when the behaviour starts.
    XentraString* greeting = nullptr;
    XentraListRef<XentraString*> stops;
    VelmoEngine::GameObject* companion = nullptr;
    VelmoEngine::Vector3 spawnPoint = {};

    void Awake();
    void Start();
    void Update();
    XentraIEnumerator* Tick();

    // A plain log entry with this behaviour as its context.
    void Log(const char* text);
};

class SceneLoader : public VelmoEngine::MonoBehaviour
{
public:
    int32_t sceneToAdd = 1;

    void Start();
    void Log(const char* text);
};

// Leaves the room for another scene of the build (in place of every loaded
// scene) the first frame `fingers` touches are down together.
class SceneSwitch : public VelmoEngine::MonoBehaviour
{
public:
    int32_t sceneToLoad = 2;
    int32_t fingers = 2;
    bool switched = false;

    void Update();
};

class Spinner : public VelmoEngine::MonoBehaviour
{
public:
    float degreesPerSecond = 90.0f;
    int32_t logEvery = 100;
    float angle = 0.0f;

    void Update();
};

class TouchLogger : public VelmoEngine::MonoBehaviour
{
public:
    void Update();
};

// The coroutine of SceneLoader: yields the load operation, then logs.
class SceneLoadWaiter : public XentraIEnumerator
{
public:
    SceneLoader* owner = nullptr;
    XentraObject* operation = nullptr;
    XentraObject* current = nullptr;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

// The coroutine of HelloBehaviour: waits a second, logs, `count` times.
class HelloTicker : public XentraIEnumerator
{
public:
    HelloBehaviour* owner = nullptr;
    int32_t count = 0;
    int32_t done = 0;
    XentraObject* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};
} // namespace Samples

// Makes "SampleScripts.dll" known to the runtime; safe to call again.
void DeclareSampleScriptsAssembly();
