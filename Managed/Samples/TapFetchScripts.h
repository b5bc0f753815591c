#pragma once
// The sample room's particle and web scripts, in "SampleScripts.dll".
//
// ParticleTapEmitter sits on a particle system: each tap emits `count`
// particles through EmitParams (an upward velocity, the shape module spread
// around the system) and logs how many it emitted.
//
// StreamingTextFetch runs a coroutine that yields a WebFetch of a text file
// in the bundle's streaming assets (a file:// URL), logs the fetch's status
// and text, and keeps the text in `fetchedText`; the room's OnGUI panel
// shows it (GuiPanel::extraLine).

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace VelmoEngine
{
class WebFetch;
}

namespace Samples
{
class ParticleTapEmitter : public VelmoEngine::MonoBehaviour
{
public:
    int32_t count = 12;

    void Update();
};

class StreamingTextFetch : public VelmoEngine::MonoBehaviour
{
public:
    XentraString* fileName = nullptr;
    // The fetched text once the fetch is over (null until then).
    XentraString* fetchedText = nullptr;

    void Start();
    void Finish(VelmoEngine::WebFetch* fetch);
};

// The coroutine of StreamingTextFetch: yields the fetch, then hands it back.
class StreamingTextWaiter : public XentraIEnumerator
{
public:
    StreamingTextFetch* owner = nullptr;
    VelmoEngine::WebFetch* fetch = nullptr;
    XentraObject* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

void RegisterTapFetchScripts(XentraImage* image);
} // namespace Samples
