/*
 * Starts the engine once per process and drives web requests through their native entry points,
 * frame by frame, until they finish. A start function comes first; after it a TestRequest holds
 * the request and its handlers, Send stores the operation, and Wait pumps the player loop until
 * both have settled. RunAsManagedCall takes another path: it hands a C++ body to a registered
 * managed method through a file-level pointer, so that a raised exception comes back as a value
 * for the Exception functions to read.
 */
#include "tests/WebRequest/WebRequestWorld.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Classes/Velmo/VelmoWWWConnection.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/Registration/ModuleRegistration.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "tests/Support/LogCapture.h"

// RedirectTo compares the whole location with this text, so a location that merely contains it is
// joined like any other.
const char kRaisingRedirectLocation[] = "raise:redirect";

namespace
{
// The script-side classes of the module: handle objects whose first field
// holds the native record.
class ManagedRequest : public XentraObject
{
public:
    void* m_Ptr = nullptr;
};
class ManagedDownloadHandler : public XentraObject
{
public:
    void* m_Ptr = nullptr;
};
class ManagedDownloadHandlerBuffer : public ManagedDownloadHandler
{
};
class ManagedUploadHandler : public XentraObject
{
public:
    void* m_Ptr = nullptr;
};
class ManagedUploadHandlerRaw : public ManagedUploadHandler
{
};
class ManagedWebRequestOperation : public VelmoEngine::AsyncOperation
{
};

// What the script library does for redirects: an absolute location as it
// stands, else the location joined to the base URL.
std::string JoinUrl(const std::string& base, const std::string& location)
{
    // An absolute location wins over the base, whatever the base holds.
    if (location.find("://") != std::string::npos)
        return location;
    // Without a scheme in the base there is no origin to join to, so the location comes back
    // unchanged.
    const size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos)
        return location;
    if (location.rfind("//", 0) == 0)
        return base.substr(0, schemeEnd + 1) + location;
    // The search starts after the three characters of "://", so that its own slashes are not taken
    // for the start of the path.
    const size_t pathStart = base.find('/', schemeEnd + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!location.empty() && location[0] == '/')
        return origin + location;
    // The query and fragment are cut off first, since a slash inside them would be taken for the
    // last folder below. With neither present the count wraps to a huge value, which substr clamps
    // to the end of the string.
    const std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart, base.find_first_of("?#", pathStart) - pathStart);
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

class WebRequestUtils : public XentraObject
{
public:
    static XentraString* RedirectTo(XentraString* base, XentraString* location)
    {
        const std::string target = xentra_string_to_utf8(location).c_str();
        if (target == kRaisingRedirectLocation)
            RaiseInvalidOperationException("the test refuses this redirect");
        return xentra_string_new(JoinUrl(xentra_string_to_utf8(base).c_str(), target).c_str());
    }
};

// The m_Ptr field is registered on the handler base classes alone; the Buffer and Raw classes add
// no field and inherit that slot.
void RegisterWebRequestModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine.Networking";
    XentraClassBuilder<ManagedRequest, XentraObject>(image, ns, "VelmoWebRequest").Field("m_Ptr", &ManagedRequest::m_Ptr);
    XentraClassBuilder<ManagedDownloadHandler, XentraObject>(image, ns, "DownloadHandler").Field("m_Ptr", &ManagedDownloadHandler::m_Ptr);
    XentraClassBuilder<ManagedDownloadHandlerBuffer, ManagedDownloadHandler>(image, ns, "DownloadHandlerBuffer");
    XentraClassBuilder<ManagedUploadHandler, XentraObject>(image, ns, "UploadHandler").Field("m_Ptr", &ManagedUploadHandler::m_Ptr);
    XentraClassBuilder<ManagedUploadHandlerRaw, ManagedUploadHandler>(image, ns, "UploadHandlerRaw");
    XentraClassBuilder<ManagedWebRequestOperation, VelmoEngine::AsyncOperation>(image, ns, "VelmoWebRequestAsyncOperation");
    XentraClassBuilder<WebRequestUtils, XentraObject>(image, "VelmoEngineInternal", "WebRequestUtils")
        .Method("RedirectTo", &WebRequestUtils::RedirectTo);
}

// Borrowed, not owned: it points at the caller's function object and is set just for the length of
// one RunAsManagedCall.
const std::function<void()>* s_ManagedBody = nullptr;

class ManagedCaller : public XentraObject
{
public:
    static void Run() { (*s_ManagedBody)(); }
};

void RegisterTestCallers(XentraImage* image)
{
    XentraClassBuilder<ManagedCaller, XentraObject>(image, "WebRequestTests", "Caller").Method("Run", &ManagedCaller::Run);
}

XentraImage* Image(const char* assembly)
{
    return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly));
}

bool Silence(int, const char*, va_list) { return false; }

// The run's reference and the operation's completion report are gone once
// the operation holds the only references left besides the test's.
bool Settled(VelmoWebRequest* request, VelmoWebRequestAsyncOperation* operation)
{
    if (!request->IsDone())
        return false;
    // Without an operation, as when none was begun, the request being done is enough. Otherwise a
    // count of 1 means the test's own reference is the last.
    return !operation || operation->GetRefCount() == 1;
}
} // namespace

static bool s_EngineModule = false;

void StartWebRequestWorldWithEngineModule()
{
    // Has to be set before the call below, because the flag is read only while the world is first
    // started; once it runs, setting the flag changes nothing.
    s_EngineModule = true;
    StartWebRequestWorld();
}

void StartWebRequestWorld()
{
    // The initialiser of a function-local static runs once, so later calls fall straight through
    // and each test may call this freely.
    static bool started = [] {
        SetMainThreadID();
        xentra_set_unhandled_exception_abort(false);
        xentra_domain_get();
        DeclareVelmoEngineAssembly();
        if (!s_EngineModule)
            xentra_declare_assembly("VelmoEngine.VelmoWebRequestModule.dll", &RegisterWebRequestModuleClasses);
        xentra_declare_assembly("WebRequestTests.dll", &RegisterTestCallers);
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        // Capture begins before the engine starts, and RunFramesUntilDone prints the captured
        // messages when a request runs out of time.
        LogCapture::Begin();
        SetConsoleHook(&Silence);

        StartScriptHostEngine();
        const char* const assemblies[] = { "VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.VelmoWebRequestModule.dll" };
        CreateScriptHostMonoManager(assemblies, 3);
        InitializeJobSystem();
        CreateFileSystem();
        ResetPlayerLoopState();
        RegisterPlayerLoopCallbacks();
        SetPlayerLoopRenderingEnabled(false);
        SetModuleRegistrationFunction(&RegisterAllModules);
        ModuleCallbacks& modules = GetModuleCallbacks();
        RegisterModulesOnce(modules);
        modules.initialize.Invoke();
        RegisterAllInternalCalls();
        InstallWebConnection();
        return true;
    }();
    (void)started;
}

bool RunFramesUntilDone(VelmoWebRequest* request, VelmoWebRequestAsyncOperation* operation, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        // A frame runs before the first check, so even a limit of zero seconds gives one frame,
        // and a request that settles in the last frame still counts as done.
        PlayerLoop();
        if (Settled(request, operation))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
        {
            // What the engine logged meanwhile tells where the request stopped.
            for (const std::string& message : LogCapture::Messages())
                fprintf(stderr, "logged: %s\n", message.c_str());
            fprintf(stderr, "state %d, result %d\n", request->GetState(), request->GetResult());
            return false;
        }
        // Yields the processor between frames so that work on other threads can move on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestRequest::TestRequest(const std::string& url, int method, bool withDownload)
{
    request = VelmoWebRequest::Create();
    request->SetUrl(core::string(url.data(), url.size()));
    request->SetMethod(method);
    if (withDownload)
    {
        download = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(download);
    }
}

// Gives up the references this object holds. The request is released without a test because the
// constructor always creates it; the other three may be null.
TestRequest::~TestRequest()
{
    if (operation)
        operation->Release();
    if (download)
        download->Release();
    if (upload)
        upload->Release();
    request->Release();
}

// May be called again: the earlier handler's reference is given up and the new handler takes its
// place. The body goes in as pointer and size, so zero bytes in it count. A null content type
// leaves the handler's own setting alone.
void TestRequest::SetBody(const std::string& body, const char* contentType)
{
    if (upload)
        upload->Release();
    upload = UploadHandlerRaw::Create(nullptr, reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    if (contentType)
        upload->SetContentType(core::string(contentType));
    request->SetUploadHandler(upload);
}

int TestRequest::Send()
{
    int code = 0;
    operation = request->BeginWebRequest(code);
    return code;
}

// A begin code other than 0 returns false at once, without running a frame, so false does not
// always mean that time ran out.
bool TestRequest::SendAndWait(double seconds)
{
    return Send() == 0 && Wait(seconds);
}

std::string TestRequest::Body() const
{
    std::string body;
    // Copies by length, so zero bytes survive. Without a download handler the result is an empty
    // string.
    if (download)
        download->ReadData([&](const uint8_t* data, uint32_t length) { body.assign(reinterpret_cast<const char*>(data), length); });
    return body;
}

std::string TestRequest::ResponseHeader(const char* name) const
{
    core::string value;
    // The marker tells a missing header from one that is present but empty.
    return request->GetResponseHeader(name, value) ? std::string(value.c_str()) : std::string("<none>");
}

int TestRequest::Result() const { return request->GetResult(); }
int TestRequest::State() const { return request->GetState(); }
int64_t TestRequest::ResponseCode() const { return request->GetResponseCode(); }

// Run takes no arguments, so the body travels through s_ManagedBody, which is set before the
// invoke and cleared after it. The result is null when nothing was raised. As the pointer is
// shared, calls must not overlap on two threads.
XentraException* RunAsManagedCall(const std::function<void()>& body)
{
    const XentraMethod* run = xentra_class_from_name(Image("WebRequestTests.dll"), "WebRequestTests", "Caller")->FindMethod("Run", 0);
    s_ManagedBody = &body;
    XentraException* exception = nullptr;
    xentra_runtime_invoke(run, nullptr, nullptr, &exception);
    s_ManagedBody = nullptr;
    return exception;
}

std::string ExceptionClassName(XentraException* e)
{
    return e ? xentra_object_get_class(e)->GetFullName().c_str() : "";
}

std::string ExceptionMessage(XentraException* e)
{
    return e && e->message ? xentra_string_to_utf8(e->message).c_str() : "";
}

// The cast is unchecked, so pass only null or an exception known to be an argument exception.
// Null, or an exception without a parameter name, gives an empty string.
std::string ExceptionParameter(XentraException* e)
{
    XentraArgumentException* argument = static_cast<XentraArgumentException*>(e);
    return e && argument->paramName ? xentra_string_to_utf8(argument->paramName).c_str() : "";
}

XentraClass* ModuleClass(const char* nameSpace, const char* className)
{
    return xentra_class_from_name(Image("VelmoEngine.VelmoWebRequestModule.dll"), nameSpace, className);
}

XentraObject* NewModuleObject(const char* className)
{
    return xentra_object_new(ModuleClass("VelmoEngine.Networking", className));
}

// Reads by byte offset instead of through the m_Ptr members, so the caller needs no C++ type for
// the object. The object must not be null and must hold a pointer at that offset.
void* NativePointer(XentraObject* object)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16);
}

// Writes the slot that NativePointer reads, so the two offsets must change together. It is a plain
// store: no reference is taken on the new pointer and none released on the old one.
void SetNativePointer(XentraObject* object, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16) = native;
}
