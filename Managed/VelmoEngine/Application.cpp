/*
 * Connects scripts and the engine in both directions. Queries and commands go out through internal
 * calls named by their managed signature; notifications come in through CallLogCallback,
 * CallLowMemory and InvokeOnBeforeRender, which run delegates kept in static fields. Native
 * functions can serve as handlers too: a NativeHandlerTarget holds the function pointer, and a
 * delegate calls the matching member on it. Handlers run through InvokeChain, so an error one of
 * them raises reaches whoever started the run. RegisterManagedApplicationClasses publishes the
 * types, NativeHandlerTarget included, under the names those delegates use.
 */
#include "Managed/VelmoEngine/Application.h"

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
using VelmoEngineInternal::CallbackPart;
using VelmoEngineInternal::CallbackPartCount;
using VelmoEngineInternal::RemoveLastOccurrence;

// Runs the chain with the arguments; a raised error goes on to the caller.
void InvokeChain(XentraDelegate* chain, void** args)
{
    // The runtime hands a handler's error back through this out parameter. Without the check the
    // error would be lost here and the caller would carry on as if all handlers had run.
    XentraException* exception = nullptr;
    xentra_delegate_invoke(chain, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

// The joined chain comes back as the result, so the caller has to store it. A null list is the
// normal start, as the static fields begin as null.
LogMessageHandler* Combined(LogMessageHandler* list, LogMessageHandler* handler)
{
    return static_cast<LogMessageHandler*>(xentra_delegate_combine(list, handler));
}

// With a list of A, B, A, removing A leaves A, B. The field keeps the old chain until the result
// is assigned to it.
LogMessageHandler* Removed(LogMessageHandler* list, LogMessageHandler* handler)
{
    return static_cast<LogMessageHandler*>(RemoveLastOccurrence(list, handler));
}

// The target of a handler made from a native function: the delegate calls
// its members, which call the function.
class NativeHandlerTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:

    // Null and empty texts stay distinct for the native side: a null string arrives as a null
    // pointer, an empty one as a pointer to a terminating zero. The type goes over as its number,
    // so Warning arrives as 2.
    void InvokeLog(XentraString* condition, XentraString* stackTrace, LogType type)
    {
        // Copies that outlive the call, freed when it returns.
        const core::string conditionText = condition ? xentra_string_to_utf8(condition) : core::string();
        const core::string stackTraceText = stackTrace ? xentra_string_to_utf8(stackTrace) : core::string();
        reinterpret_cast<LogMessageHandler::NativeFunction>(m_Function)(condition ? conditionText.c_str() : nullptr,
                                                                        stackTrace ? stackTraceText.c_str() : nullptr,
                                                                        static_cast<int32_t>(type));
    }

    // m_Function is untyped, so the cast must agree with the kind of handler the target was made
    // for. Reaching a function through the wrong member would call it with the wrong arguments.
    void InvokeLowMemory() { reinterpret_cast<LowMemoryHandler::NativeFunction>(m_Function)(); }
    void InvokeBeforeRender() { reinterpret_cast<BeforeRenderEntry::NativeFunction>(m_Function)(); }
};

} // namespace

// The name and the argument count pick the target's member, so they must match the registration of
// InvokeLog below and its three parameters.
LogMessageHandler* LogMessageHandler::FromNativeFunction(NativeFunction function)
{
    return static_cast<LogMessageHandler*>(
        VelmoEngineInternal::NativeFunctionCallback<NativeHandlerTarget>(XentraClassBinding<LogMessageHandler>::klass, reinterpret_cast<void*>(function), "InvokeLog", 3));
}

// Takes the same path as the log handler, with a member that has no parameters, hence the count of
// 0.
LowMemoryHandler* LowMemoryHandler::FromNativeFunction(NativeFunction function)
{
    return static_cast<LowMemoryHandler*>(
        VelmoEngineInternal::NativeFunctionCallback<NativeHandlerTarget>(XentraClassBinding<LowMemoryHandler>::klass, reinterpret_cast<void*>(function), "InvokeLowMemory", 0));
}

void LogMessageHandler::Invoke(XentraString* condition, XentraString* stackTrace, LogType type)
{
    // References go into the array as the pointers themselves, a value type by the address of its
    // storage. type is this function's own copy and lives until InvokeChain returns, so its
    // address stays valid for the whole chain.
    void* args[3] = {condition, stackTrace, &type};
    InvokeChain(this, args);
}

void LowMemoryHandler::Invoke() { InvokeChain(this, nullptr); }

XentraIAsyncResult* LogMessageHandler::BeginInvoke(XentraString* condition, XentraString* stackTrace, LogType type,
                                                   XentraAsyncCallback* callback, XentraObject* state)
{
    // The callback and the state come before the handler's own arguments here, while in the
    // managed signature they come last.
    return XentraBeginInvoke(this, callback, state, condition, stackTrace, type);
}

void LogMessageHandler::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

XentraIAsyncResult* LowMemoryHandler::BeginInvoke(XentraAsyncCallback* callback, XentraObject* state)
{
    return XentraBeginInvoke(this, callback, state);
}

void LowMemoryHandler::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

// Written field by field, because the managed struct holds a delegate where the native form holds
// a bare function pointer. The memory behind native is the caller's and must have room for a
// NativeForm.
void BeforeRenderEntry::MarshalToNative(BeforeRenderEntry* managed, void* native)
{
    if (!managed || !native)
        Events::RaiseNullReference();
    NativeForm* form = static_cast<NativeForm*>(native);
    form->callback = VelmoEngineInternal::NativeFunctionOf(managed->callback);
    form->order = managed->order;
}

// Wraps the bare pointer in an EventCallback delegate whose calls land in InvokeBeforeRender. The
// native form does not record which delegate type the callback once had, so that type is fixed
// here.
void BeforeRenderEntry::MarshalFromNative(void* native, BeforeRenderEntry* managed)
{
    if (!managed || !native)
        Events::RaiseNullReference();
    const NativeForm* form = static_cast<const NativeForm*>(native);
    managed->order = form->order;
    managed->callback = VelmoEngineInternal::NativeFunctionCallback<NativeHandlerTarget>(XentraClassBinding<Events::EventCallback>::klass,
                                                                                         form->callback, "InvokeBeforeRender", 0);
}

XentraListRef<BeforeRenderEntry> BeforeRenderCallbacks::s_Entries;

// Creates the list once; later calls keep the existing one with its entries.
void BeforeRenderCallbacks::EnsureInitialized()
{
    if (!s_Entries)
        s_Entries.list = xentra_list_new(XentraClassOf<XentraListRef<BeforeRenderEntry> >::Get(), 0);
}

void BeforeRenderCallbacks::Invoke()
{
    // Matters when Invoke is called without EnsureInitialized before it: there is then no object
    // whose monitor could be taken, and nothing to run.
    if (!s_Entries)
        return;
    // The list's own monitor: a script that locks the list to change it
    // waits for the run, and a callback may take the lock again.
    XentraMonitorScope lock(s_Entries.Get());
    // Entries run by list position. Their order field is not read here, so any sorting has to
    // happen when the list is filled. An entry that a callback appends still runs in the same
    // pass: with two entries, one appended during the second is reached at index 2. Entries with a
    // null callback are skipped.
    for (int32_t i = 0; i < s_Entries.Count(); ++i)
        if (XentraDelegate* callback = s_Entries.At(i).callback)
            InvokeChain(callback, nullptr);
}

// Null stands for no subscribers, which is why CallLogCallback and CallLowMemory test these fields
// before invoking them.
LowMemoryHandler* Application::onLowMemory = nullptr;
LogMessageHandler* Application::onLogMessage = nullptr;
LogMessageHandler* Application::onLogMessageThreaded = nullptr;

void Application::Quit()
{
    // The local static is built on the first call and then kept, a pattern the other internal
    // calls here repeat. The text is the full managed signature, and the function-pointer type
    // beside it must describe the same parameters and result, because the call is made through
    // that type.
    static InternalCall<void (*)()> s_Call("VelmoEngine.Application::Quit()");
    s_Call();
}

bool Application::get_isPlaying()
{
    static InternalCall<bool (*)()> s_Call("VelmoEngine.Application::get_isPlaying()");
    return s_Call();
}

bool Application::get_isEditor()
{
    static InternalCall<bool (*)()> s_Call("VelmoEngine.Application::get_isEditor()");
    return s_Call();
}

int32_t Application::get_platform()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Application::get_platform()");
    return s_Call();
}

XentraString* Application::get_dataPath()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.Application::get_dataPath()");
    return s_Call();
}

XentraString* Application::get_streamingAssetsPath()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.Application::get_streamingAssetsPath()");
    return s_Call();
}

XentraString* Application::get_persistentDataPath()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.Application::get_persistentDataPath()");
    return s_Call();
}

XentraString* Application::get_velmoVersion()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.Application::get_velmoVersion()");
    return s_Call();
}

void Application::set_targetFrameRate(int32_t frameRate)
{
    // For a call with parameters the text also names their managed types, System.Int32 here for
    // int32_t.
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.Application::set_targetFrameRate(System.Int32)");
    s_Call(frameRate);
}

int32_t Application::get_internetReachability()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Application::get_internetReachability()");
    return s_Call();
}

void Application::SetLogCallbackDefined(bool defined)
{
    static InternalCall<void (*)(bool)> s_Call("VelmoEngine.Application::SetLogCallbackDefined(System.Boolean)");
    s_Call(defined);
}

void Application::add_onLogMessage(LogMessageHandler* handler)
{
    // The list is stored before forwarding is switched on, so the first forwarded entry already
    // finds the handler. Adding the same handler twice puts it in the chain twice, and it then
    // runs twice per message.
    onLogMessage = Combined(onLogMessage, handler);
    SetLogCallbackDefined(true);
}

// Leaves the forwarding switch alone, so entries can keep arriving after the last handler is gone;
// the null test in CallLogCallback covers that case.
void Application::remove_onLogMessage(LogMessageHandler* handler) { onLogMessage = Removed(onLogMessage, handler); }

void Application::add_onLogMessageThreaded(LogMessageHandler* handler)
{
    // Both lists share one forwarding switch. The engine is not told which of them has handlers;
    // CallLogCallback sorts that out for each entry.
    onLogMessageThreaded = Combined(onLogMessageThreaded, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_onLogMessageThreaded(LogMessageHandler* handler)
{
    onLogMessageThreaded = Removed(onLogMessageThreaded, handler);
}

void Application::CallLogCallback(XentraString* condition, XentraString* stackTrace, LogType type, bool invokedOnMainThread)
{
    // An entry from the main thread goes to both lists, one from another thread only to
    // onLogMessageThreaded. If a handler in the first list raises an error, Invoke passes it on
    // and the second list does not run for that entry.
    if (invokedOnMainThread && onLogMessage)
        onLogMessage->Invoke(condition, stackTrace, type);
    if (onLogMessageThreaded)
        onLogMessageThreaded->Invoke(condition, stackTrace, type);
}

void Application::CallLowMemory()
{
    if (onLowMemory)
        onLowMemory->Invoke();
}

void Application::InvokeOnBeforeRender()
{
    // Must come first, since Invoke returns at once when there is no list.
    BeforeRenderCallbacks::EnsureInitialized();
    BeforeRenderCallbacks::Invoke();
}
} // namespace VelmoEngine

void RegisterManagedApplicationClasses(XentraImage* image)
{
    using namespace VelmoEngine;
    const uint32_t pub = kXentraTypeAttrPublic;
    XentraClassBuilder<LogType>(image, "VelmoEngine", "LogType")
        .Value("Error", LogType::Error)
        .Value("Assert", LogType::Assert)
        .Value("Warning", LogType::Warning)
        .Value("Log", LogType::Log)
        .Value("Exception", LogType::Exception);
    // Invoke, BeginInvoke and EndInvoke are the members a managed delegate type is expected to
    // have; here they are bound to the native bodies above.
    XentraClassBuilder<LogMessageHandler, XentraMulticastDelegate>(image, "VelmoEngine", "LogMessageHandler", pub | kXentraTypeAttrSealed)
        .Method("Invoke", &LogMessageHandler::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &LogMessageHandler::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &LogMessageHandler::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<LowMemoryHandler, XentraMulticastDelegate>(image, "VelmoEngine", "LowMemoryHandler", pub | kXentraTypeAttrSealed)
        .Method("Invoke", &LowMemoryHandler::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &LowMemoryHandler::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &LowMemoryHandler::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    // The member names are the same strings given to NativeFunctionCallback above; change one and
    // the other has to follow.
    XentraClassBuilder<NativeHandlerTarget, VelmoEngineInternal::NativeFunctionTarget>(image, "VelmoEngine", "NativeHandlerTarget", kXentraTypeAttrSealed)
        .Method("InvokeLog", &NativeHandlerTarget::InvokeLog)
        .Method("InvokeLowMemory", &NativeHandlerTarget::InvokeLowMemory)
        .Method("InvokeBeforeRender", &NativeHandlerTarget::InvokeBeforeRender);
    const uint16_t kAssemblyOnly = 0x3;
    XentraClassBuilder<BeforeRenderEntry>(image, "VelmoEngine", "BeforeRenderEntry")
        .Field("order", &BeforeRenderEntry::order)
        .Field("callback", &BeforeRenderEntry::callback)
        .Method("MarshalToNative", &BeforeRenderEntry::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &BeforeRenderEntry::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &BeforeRenderEntry::CleanUpNative, kAssemblyOnly);
    // Sealed together with abstract is how type metadata expresses a static class: it can be
    // neither instantiated nor derived from.
    const uint32_t staticClass = kXentraTypeAttrSealed | kXentraTypeAttrAbstract;
    XentraClassBuilder<BeforeRenderCallbacks, XentraObject>(image, "VelmoEngine", "BeforeRenderCallbacks", staticClass)
        .StaticField("s_Entries", &BeforeRenderCallbacks::s_Entries, kXentraFieldPrivate)
        .Method("EnsureInitialized", &BeforeRenderCallbacks::EnsureInitialized, kXentraMethodPrivate)
        .Method("Invoke", &BeforeRenderCallbacks::Invoke);
    // Used for SetLogCallbackDefined and for the three functions the engine calls by name, so
    // their names are part of a contract although scripts see them as private.
    const uint16_t privateStatic = kXentraMethodPrivate;
    XentraClassBuilder<Application, XentraObject>(image, "VelmoEngine", "Application",
                                                  pub | kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("onLowMemory", &Application::onLowMemory, kXentraFieldPrivate)
        .StaticField("onLogMessage", &Application::onLogMessage, kXentraFieldPrivate)
        .StaticField("onLogMessageThreaded", &Application::onLogMessageThreaded, kXentraFieldPrivate)
        .Method("Quit", &Application::Quit)
        .Method("get_isPlaying", &Application::get_isPlaying)
        .Method("get_isEditor", &Application::get_isEditor)
        .Method("get_platform", &Application::get_platform)
        .Method("get_dataPath", &Application::get_dataPath)
        .Method("get_streamingAssetsPath", &Application::get_streamingAssetsPath)
        .Method("get_persistentDataPath", &Application::get_persistentDataPath)
        .Method("get_velmoVersion", &Application::get_velmoVersion)
        .Method("set_targetFrameRate", &Application::set_targetFrameRate)
        .Method("get_internetReachability", &Application::get_internetReachability)
        .Method("SetLogCallbackDefined", &Application::SetLogCallbackDefined, privateStatic)
        .Method("add_onLogMessage", &Application::add_onLogMessage)
        .Method("remove_onLogMessage", &Application::remove_onLogMessage)
        .Method("add_onLogMessageThreaded", &Application::add_onLogMessageThreaded)
        .Method("remove_onLogMessageThreaded", &Application::remove_onLogMessageThreaded)
        .Method("CallLogCallback", &Application::CallLogCallback, privateStatic)
        .Method("CallLowMemory", &Application::CallLowMemory, privateStatic)
        .Method("InvokeOnBeforeRender", &Application::InvokeOnBeforeRender, privateStatic);
}
