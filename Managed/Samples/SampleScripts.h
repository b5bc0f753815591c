#pragma once
// The scripts of the sample bundle, in the assembly "Assembly-CSharp.dll".
//
// HelloBehaviour logs when it wakes and starts, logs the frame count every
// `logEvery` frames, and runs a coroutine that ticks once a second a few
// times. It talks to the engine the way every script does: through the
// engine's managed API and its internal calls.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace Samples
{
class HelloBehaviour : public VelmoEngine::MonoBehaviour
{
public:
    int32_t logEvery = 60;
    int32_t ticks = 3;

    void Awake();
    void Start();
    void Update();
    XentraIEnumerator* Tick();

    // A plain log entry with this behaviour as its context.
    void Log(const char* text);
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

// Makes "Assembly-CSharp.dll" known to the runtime; safe to call again.
void DeclareSampleScriptsAssembly();
