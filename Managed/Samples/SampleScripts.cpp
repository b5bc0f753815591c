#include "Managed/Samples/SampleScripts.h"

#include <string>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
enum { kLogTypeLog = 3 };

int32_t FrameCount()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Time::get_frameCount()");
    return s_Call();
}

std::string NameOf(VelmoEngine::Object* object)
{
    XentraString* name = object->get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}
} // namespace

void HelloBehaviour::Log(const char* text)
{
    static InternalCall<void (*)(int32_t, XentraString*, XentraObject*)> s_Call(
        "VelmoEngine.DebugLogHandler::Internal_Log(VelmoEngine.LogType,System.String,VelmoEngine.Object)");
    s_Call(kLogTypeLog, xentra_string_new(text), this);
}

void HelloBehaviour::Awake() { Log(("HelloBehaviour: Awake on " + NameOf(this)).c_str()); }

void HelloBehaviour::Start()
{
    Log(("HelloBehaviour: Start on " + NameOf(this)).c_str());
    StartCoroutine(Tick());
}

void HelloBehaviour::Update()
{
    const int32_t frame = FrameCount();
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
    XentraClassBuilder<HelloBehaviour, VelmoEngine::MonoBehaviour>(image, "", "HelloBehaviour")
        .Field("logEvery", &HelloBehaviour::logEvery)
        .Field("ticks", &HelloBehaviour::ticks)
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
