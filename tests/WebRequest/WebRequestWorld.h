#pragma once
// The world the web request tests run in, started once per process: the
// object model with a script manager over the engine's assemblies and a
// web-request module assembly written for the tests (the script-side
// classes and a WebRequestUtils.RedirectTo that joins URLs), the job system
// and its background worker, the file system, the engine's modules
// registered and initialised, the player's player-loop slots, every internal
// call, and the shell's web connection. Frames are run with PlayerLoop.

#include <cstdint>
#include <functional>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

class DownloadHandlerBuffer;
class UploadHandlerRaw;
class VelmoWebRequest;
class VelmoWebRequestAsyncOperation;
class XentraClass;
class XentraException;
class XentraObject;

void StartWebRequestWorld();
// The same world over the engine's own web-request module in place of the
// test's (one or the other per process).
void StartWebRequestWorldWithEngineModule();

// Runs frames until the request is done and its operation has completed on
// the main thread, for at most the given seconds; false when time ran out.
bool RunFramesUntilDone(VelmoWebRequest* request, VelmoWebRequestAsyncOperation* operation, double seconds = 15.0);

// A request owned by the test, sent through the native entry points as the
// script library does, with the handlers it asked for.
struct TestRequest
{
    VelmoWebRequest* request = nullptr;
    DownloadHandlerBuffer* download = nullptr;
    UploadHandlerRaw* upload = nullptr;
    VelmoWebRequestAsyncOperation* operation = nullptr;

    TestRequest(const std::string& url, int method = 0, bool withDownload = true);
    ~TestRequest();
    TestRequest(const TestRequest&) = delete;
    TestRequest& operator=(const TestRequest&) = delete;

    void SetBody(const std::string& body, const char* contentType = nullptr);
    // Begins; answers the begin code.
    int Send();
    // Send, then frames until done; false when time ran out. The limit only
    // catches a request that never ends: a loaded machine may take long.
    bool SendAndWait(double seconds = 60.0);
    bool Wait(double seconds = 60.0) { return RunFramesUntilDone(request, operation, seconds); }

    std::string Body() const;
    std::string ResponseHeader(const char* name) const;
    int Result() const;
    int State() const;
    int64_t ResponseCode() const;
};

// Runs the body inside a managed call, as an internal call runs: an
// exception a bound function raises comes back here.
XentraException* RunAsManagedCall(const std::function<void()>& body);
std::string ExceptionClassName(XentraException* exception);
std::string ExceptionMessage(XentraException* exception);
// The parameter name of an argument exception.
std::string ExceptionParameter(XentraException* exception);

// A new managed object of the module's class ("VelmoWebRequest",
// "DownloadHandlerBuffer", ...) in the namespace VelmoEngine.Networking.
XentraObject* NewModuleObject(const char* className);
void* NativePointer(XentraObject* object);
void SetNativePointer(XentraObject* object, void* native);
XentraClass* ModuleClass(const char* nameSpace, const char* className);

// The test's RedirectTo raises a managed exception for this location.
extern const char kRaisingRedirectLocation[];
