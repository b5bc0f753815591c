#pragma once
// VelmoEngine.Application: what scripts ask about the running application
// (paths, version, platform, reachability), its frame rate and quitting, and
// the engine notifications scripts subscribe to: log messages and low-memory
// warnings, and the moment before rendering. The engine calls
// CallLogCallback, CallLowMemory and InvokeOnBeforeRender by name.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraAsyncCallback;
class XentraIAsyncResult;
class XentraImage;

namespace VelmoEngine
{
// VelmoEngine.LogType: the kind of a log message as scripts see it.
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4
};

// VelmoEngine.LogMessageHandler: a handler of log messages (condition,
// stack trace, type). Invoke runs every handler of the chain in the order they
// were added; an error a handler raises propagates and stops the chain.
class LogMessageHandler : public XentraMulticastDelegate
{
public:
    // A native function as a handler (a plug-in's log hook): it gets the
    // two texts as UTF-8 C strings (null for a null text) that live for
    // the call only.
    typedef void (*NativeFunction)(const char* condition, const char* stackTrace, int32_t type);
    static LogMessageHandler* FromNativeFunction(NativeFunction function);

    void Invoke(XentraString* condition, XentraString* stackTrace, LogType type);
    // The call on a runtime worker, the type boxed; the end waits for it.
    XentraIAsyncResult* BeginInvoke(XentraString* condition, XentraString* stackTrace, LogType type, XentraAsyncCallback* callback,
                                    XentraObject* state);
    void EndInvoke(XentraIAsyncResult* result);
};

// VelmoEngine.LowMemoryHandler: a handler of low-memory warnings.
class LowMemoryHandler : public XentraMulticastDelegate
{
public:
    // A native function as a handler, called directly.
    typedef void (*NativeFunction)();
    static LowMemoryHandler* FromNativeFunction(NativeFunction function);

    void Invoke();
    XentraIAsyncResult* BeginInvoke(XentraAsyncCallback* callback, XentraObject* state);
    void EndInvoke(XentraIAsyncResult* result);
};

// VelmoEngine.BeforeRenderEntry: one callback to run before rendering, with
// its order.
struct BeforeRenderEntry
{
    int32_t order;
    XentraDelegate* callback; // a callback without arguments, or null

    // The native form: the order and the callback as a native function
    // pointer; coming back the function becomes an EventCallback.
    struct NativeForm
    {
        int32_t order;
        void* callback;
    };
    typedef void (*NativeFunction)();
    static void MarshalToNative(BeforeRenderEntry* managed, void* native);
    static void MarshalFromNative(void* native, BeforeRenderEntry* managed);
    static void CleanUpNative(void*) {}
};

// VelmoEngine.BeforeRenderCallbacks: the list of callbacks run before
// rendering, made when the class is first used. Running it holds the list's
// lock; the count is read again before every entry, and an error a callback
// raises releases the lock and propagates.
class BeforeRenderCallbacks : public XentraObject
{
public:
    static XentraListRef<BeforeRenderEntry> s_Entries;

    static void EnsureInitialized();
    static void Invoke();
};

class Application : public XentraObject
{
public:
    // The handler lists: null when empty.
    static LowMemoryHandler* onLowMemory;
    static LogMessageHandler* onLogMessage;          // messages logged on the main thread
    static LogMessageHandler* onLogMessageThreaded;  // every message, on the thread that logged it

    static void Quit();
    static bool get_isPlaying();
    static bool get_isEditor();
    static int32_t get_platform();
    static XentraString* get_dataPath();
    static XentraString* get_streamingAssetsPath();
    static XentraString* get_persistentDataPath();
    static XentraString* get_velmoVersion();
    static void set_targetFrameRate(int32_t frameRate);
    static int32_t get_internetReachability();
    // Tells the engine whether to forward its log entries to CallLogCallback.
    static void SetLogCallbackDefined(bool defined);

    // Subscribing switches the engine's log forwarding on (it stays on);
    // removing takes the handler's last occurrence out of the list.
    static void add_onLogMessage(LogMessageHandler* handler);
    static void remove_onLogMessage(LogMessageHandler* handler);
    static void add_onLogMessageThreaded(LogMessageHandler* handler);
    static void remove_onLogMessageThreaded(LogMessageHandler* handler);

    // Called by the engine for each log entry: the main-thread list first
    // (only for entries logged on the main thread), then the any-thread list.
    static void CallLogCallback(XentraString* condition, XentraString* stackTrace, LogType type, bool invokedOnMainThread);
    // Called by the engine on a low-memory warning.
    static void CallLowMemory();
    // Called by the engine once per frame before rendering.
    static void InvokeOnBeforeRender();
};
} // namespace VelmoEngine

void RegisterManagedApplicationClasses(XentraImage* image);
