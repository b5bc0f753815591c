// The bound functions scripts call: receivers without their native record,
// requests that refuse every change once sent, a second send, header
// refusals, error texts, response headers and the downloaded bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
const char kRequest[] = "VelmoEngine.Networking.VelmoWebRequest::";

// Finds a bound function by its full signature text. The type F is taken on trust: nothing checks
// it against the function, so both must be changed together.
template<class F>
F Bound(const std::string& signature)
{
    const void* f = xentra_codegen_lookup_internal_call(signature.c_str());
    // Prints the signature, which shows at once which name or parameter list no longer matches the
    // registration.
    EXPECT_NE(f, nullptr) << signature;
    return reinterpret_cast<F>(const_cast<void*>(f));
}

// The member text includes the parameter list, as in "SetUrl(System.String)", because that is part
// of the lookup key.
template<class F>
F RequestCall(const char* member)
{
    return Bound<F>(std::string(kRequest) + member);
}

// The setters answer with an error code instead of raising; 0 means that the change was taken.
typedef int32_t (*SetString)(XentraObject*, XentraString*);
typedef int32_t (*SetObject)(XentraObject*, XentraObject*);

std::string Text(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }

class WebRequestBindings : public ::testing::Test
{
protected:
    void SetUp() override { StartWebRequestWorld(); }

    // A managed request with its native record, as the managed constructor makes it.
    XentraObject* NewRequest(const std::string& url)
    {
        XentraObject* request = NewModuleObject("VelmoWebRequest");
        // The native pointer has to be in place before SetUrl, since a bound call on a wrapper
        // without one raises.
        SetNativePointer(request, RequestCall<void* (*)()>("Create()")());
        EXPECT_EQ(RequestCall<SetString>("SetUrl(System.String)")(request, xentra_string_new(url.c_str())), 0);
        return request;
    }

    // Create is given the wrapper as its argument and returns the native record, which is then
    // stored in that same wrapper.
    XentraObject* NewDownloadHandler()
    {
        XentraObject* handler = NewModuleObject("DownloadHandlerBuffer");
        SetNativePointer(handler, Bound<void* (*)(XentraObject*)>(
                                      "VelmoEngine.Networking.DownloadHandlerBuffer::Create(VelmoEngine.Networking.DownloadHandlerBuffer)")(handler));
        return handler;
    }

    // Runs as a managed call so that a refusal comes back as an exception object. A caller that
    // does not pass raised sees a failure as a null operation.
    XentraObject* Begin(XentraObject* request, XentraException** raised = nullptr)
    {
        XentraObject* operation = nullptr;
        XentraException* e = RunAsManagedCall([&] { operation = RequestCall<XentraObject* (*)(XentraObject*)>("BeginWebRequest()")(request); });
        if (raised)
            *raised = e;
        return operation;
    }

    // Frees the wrapper's hold on its native record and clears the pointer, so later calls on the
    // wrapper raise.
    void Release(XentraObject* request) { RequestCall<void (*)(XentraObject*)>("Release()")(request); }
};

TEST_F(WebRequestBindings, ASentRequestRefusesEveryChange)
{
    TestHttpResponse hang;
    hang.hang = true;
    // The callback refers to hang, which therefore has to be declared before the server. With no
    // answer coming, the request stays in its sent state for the checks below.
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    XentraObject* request = NewRequest(server.Url("/wait"));
    XentraObject* download = NewDownloadHandler();
    ASSERT_EQ(RequestCall<SetObject>("SetDownloadHandler(VelmoEngine.Networking.DownloadHandler)")(request, download), 0);

    XentraObject* operation = Begin(request);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(xentra_object_get_class(operation), ModuleClass("VelmoEngine.Networking", "VelmoWebRequestAsyncOperation"));
    VelmoWebRequestAsyncOperation* native = static_cast<VelmoWebRequestAsyncOperation*>(NativePointer(operation));
    ASSERT_NE(native, nullptr);
    // The operation and the managed request must lead to one and the same native request.
    EXPECT_EQ(native->GetRequest(), NativePointer(request));

    XentraString* other = xentra_string_new("http://127.0.0.1:1/elsewhere");
    EXPECT_EQ(RequestCall<SetString>("SetUrl(System.String)")(request, other), kWebErrorCannotModifyRequest);
    // The refused change left the old address in place, so the error code is not given after a
    // partial write.
    EXPECT_EQ(Text(RequestCall<XentraString* (*)(XentraObject*)>("GetUrl()")(request)), server.Url("/wait"));
    EXPECT_EQ(RequestCall<int32_t (*)(XentraObject*, int32_t)>("SetMethod(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestMethod)")(request, 1),
              kWebErrorCannotModifyRequest);
    EXPECT_EQ(RequestCall<SetString>("SetCustomMethod(System.String)")(request, xentra_string_new("PATCH")), kWebErrorCannotModifyRequest);
    EXPECT_EQ(RequestCall<int32_t (*)(XentraObject*, bool)>("SetChunked(System.Boolean)")(request, false), kWebErrorCannotModifyRequest);
    EXPECT_EQ(RequestCall<int32_t (*)(XentraObject*, XentraString*, XentraString*)>("InternalSetRequestHeader(System.String,System.String)")(
                  request, xentra_string_new("X-Late"), xentra_string_new("1")),
              kWebErrorCannotModifyRequest);
    // Taking a handler away with null counts as a change too, so the one set above stays attached
    // during the transfer.
    EXPECT_EQ(RequestCall<SetObject>("SetUploadHandler(VelmoEngine.Networking.UploadHandler)")(request, nullptr), kWebErrorCannotModifyRequest);
    EXPECT_EQ(RequestCall<SetObject>("SetDownloadHandler(VelmoEngine.Networking.DownloadHandler)")(request, nullptr), kWebErrorCannotModifyRequest);

    // Unlike the setters, a second begin raises. The operation comes back null and the first
    // transfer goes on.
    XentraException* second = nullptr;
    EXPECT_EQ(Begin(request, &second), nullptr);
    EXPECT_EQ(ExceptionClassName(second), "System.InvalidOperationException");
    EXPECT_EQ(ExceptionMessage(second), "VelmoWebRequest has already been sent; cannot begin sending the request again");

    // Before the request is done and before any headers: nothing. (The
    // state leaves 1 when the transmission starts, so no sooner than that.)
    ASSERT_TRUE(server.WaitForRequests(1, 10.0));
    EXPECT_FALSE(RequestCall<bool (*)(XentraObject*)>("get_isModifiable()")(request));
    // A single header that is not there gives null, while the list of keys below is an array of
    // length zero.
    EXPECT_EQ(RequestCall<XentraString* (*)(XentraObject*, XentraString*)>("GetResponseHeader(System.String)")(
                  request, xentra_string_new("Content-Type")),
              nullptr);
    XentraArray* noKeys = RequestCall<XentraArray* (*)(XentraObject*)>("GetResponseHeaderKeys()")(request);
    ASSERT_NE(noKeys, nullptr) << "an empty list, not none";
    EXPECT_EQ(ScriptingArrayLength(noKeys), 0u);

    // The server will never answer, so aborting is the way to bring this request to its end.
    RequestCall<void (*)(XentraObject*)>("Abort()")(request);
    VelmoWebRequest* nativeRequest = static_cast<VelmoWebRequest*>(NativePointer(request));
    ASSERT_TRUE(RunFramesUntilDone(nativeRequest, native));
    EXPECT_TRUE(RequestCall<bool (*)(XentraObject*)>("get_isDone()")(request));
    // An abort is reported as a network error, with its own code telling it from a failed
    // connection.
    EXPECT_TRUE(RequestCall<bool (*)(XentraObject*)>("get_isNetworkError()")(request));
    EXPECT_EQ(RequestCall<int32_t (*)(XentraObject*)>("GetError()")(request), kWebErrorAborted);
    Release(request);
    EXPECT_EQ(NativePointer(request), nullptr);
}

TEST_F(WebRequestBindings, ResponsesReachScriptsAsValues)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) {
        TestHttpResponse response;
        response.status = 404;
        // The request's body is repeated in the response, so one check of the downloaded bytes
        // also proves what was uploaded.
        response.body = "not here: " + r.body;
        response.headers = { { "Content-Type", "text/plain" }, { "X-One", "1" } };
        return response;
    });
    XentraObject* request = NewRequest(server.Url("/missing"));
    XentraObject* download = NewDownloadHandler();
    ASSERT_EQ(RequestCall<SetObject>("SetDownloadHandler(VelmoEngine.Networking.DownloadHandler)")(request, download), 0);
    // An upload of a script byte array, copied at once.
    XentraArray* bytes = static_cast<XentraArray*>(CreateScriptingArray(GetCommonScriptingClasses().byteClass, 1, 4));
    memcpy(ScriptingArrayElementPtr(bytes, 0, 1), "ping", 4);
    XentraObject* upload = NewModuleObject("UploadHandlerRaw");
    SetNativePointer(upload, Bound<void* (*)(XentraObject*, XentraArray*)>(
                                 "VelmoEngine.Networking.UploadHandlerRaw::Create(VelmoEngine.Networking.UploadHandlerRaw,System.Byte[])")(upload, bytes));
    // Overwrites the script array after the handler was created. The server still gets "ping",
    // which shows that the handler reads its own copy.
    memcpy(ScriptingArrayElementPtr(bytes, 0, 1), "pong", 4);
    Bound<void (*)(XentraObject*, XentraString*)>("VelmoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)")(
        upload, xentra_string_new("text/x-ping"));
    ASSERT_EQ(RequestCall<SetObject>("SetUploadHandler(VelmoEngine.Networking.UploadHandler)")(request, upload), 0);
    RequestCall<int32_t (*)(XentraObject*, int32_t)>("SetMethod(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestMethod)")(request, 1);

    XentraObject* operation = Begin(request);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(RunFramesUntilDone(static_cast<VelmoWebRequest*>(NativePointer(request)),
                                   static_cast<VelmoWebRequestAsyncOperation*>(NativePointer(operation))));
    // The request completes normally with a 404: the code, the error flag, the headers and the
    // body can all be read.
    EXPECT_EQ(RequestCall<int64_t (*)(XentraObject*)>("get_responseCode()")(request), 404);
    EXPECT_TRUE(RequestCall<bool (*)(XentraObject*)>("get_isHttpError()")(request));
    // The type set on the upload handler reaches the server as the request's Content-Type.
    EXPECT_EQ(server.Requests()[0].Header("Content-Type"), "text/x-ping");
    // The server sent X-One; asking for x-one finds it, so the case of the name does not matter.
    EXPECT_EQ(Text(RequestCall<XentraString* (*)(XentraObject*, XentraString*)>("GetResponseHeader(System.String)")(
                  request, xentra_string_new("x-one"))),
              "1");
    XentraArray* keys = RequestCall<XentraArray* (*)(XentraObject*)>("GetResponseHeaderKeys()")(request);
    ASSERT_NE(keys, nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < ScriptingArrayLength(keys); ++i)
        names.push_back(Text(reinterpret_cast<XentraString*>(ScriptingArrayGetPointer(keys, static_cast<int32_t>(i)))));
    // The keys keep the order and spelling in which they arrived. The callback sets the first two,
    // and the server adds Content-Length after them.
    EXPECT_EQ(names, (std::vector<std::string>{ "Content-Type", "X-One", "Content-Length" }));

    // This function takes the handler as a plain argument, not as its receiver, which is why it
    // reports a destroyed handler in its own way below.
    auto getBytes = Bound<XentraArray* (*)(XentraObject*)>(
        "VelmoEngine.Networking.DownloadHandler::InternalGetByteArray(VelmoEngine.Networking.DownloadHandler)");
    XentraArray* body = getBytes(download);
    ASSERT_NE(body, nullptr);
    // Built from pointer and length, since the array has no terminator.
    EXPECT_EQ(std::string(static_cast<const char*>(ScriptingArrayElementPtr(body, 0, 1)), ScriptingArrayLength(body)), "not here: ping");
    EXPECT_EQ(Text(Bound<XentraString* (*)(XentraObject*)>("VelmoEngine.Networking.DownloadHandler::GetContentType()")(download)),
              "text/plain");

    // A handler that received nothing gives an empty array, not null.
    XentraObject* fresh = NewDownloadHandler();
    XentraArray* empty = getBytes(fresh);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptingArrayLength(empty), 0u);
    Bound<void (*)(XentraObject*)>("VelmoEngine.Networking.DownloadHandler::Release()")(fresh);
    // Release cleared the pointer in the wrapper, which stays alive as a managed object and can
    // still be passed to calls.
    EXPECT_EQ(NativePointer(fresh), nullptr);
    XentraException* gone = RunAsManagedCall([&] { getBytes(fresh); });
    EXPECT_EQ(ExceptionClassName(gone), "System.NullReferenceException");
    EXPECT_EQ(ExceptionMessage(gone), "DownloadHandler has already been destroyed");

    Bound<void (*)(XentraObject*)>("VelmoEngine.Networking.UploadHandler::Release()")(upload);
    Bound<void (*)(XentraObject*)>("VelmoEngine.Networking.DownloadHandler::Release()")(download);
    Release(request);
}

TEST_F(WebRequestBindings, HeaderRefusalsAndErrorTextsComeBack)
{
    // Nothing is sent in this test; headers are checked when they are set, so no server is needed.
    XentraObject* request = NewRequest("http://127.0.0.1:1/");
    auto setHeader = RequestCall<int32_t (*)(XentraObject*, XentraString*, XentraString*)>("InternalSetRequestHeader(System.String,System.String)");
    // 34 answers names reserved for the system, where "proxy-thing" shows that a prefix is enough,
    // 32 a name with a space in it, and 0 a header that was stored.
    const struct
    {
        const char* name;
        int code;
    } cases[] = { { "Sec-Fetch-Site", 34 }, { "proxy-thing", 34 }, { "Content-Length", 34 }, { "Bad Name", 32 }, { "X-Good", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(setHeader(request, xentra_string_new(c.name), xentra_string_new("v")), c.code) << c.name;
    // A line break would end the header line early in HTTP/1.1, so such a value is refused with a
    // code of its own, even under a name that was accepted before.
    EXPECT_EQ(setHeader(request, xentra_string_new("X-Good"), xentra_string_new("a\nb")), 33);

    auto errorText = RequestCall<XentraString* (*)(int32_t)>("GetWebErrorString(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestError)");
    EXPECT_EQ(Text(errorText(31)), "Cannot modify request at this time");
    // Not each code has a text; for this one the answer is null, and callers must be ready for
    // that.
    EXPECT_EQ(errorText(39), nullptr);
    Release(request);
}

TEST_F(WebRequestBindings, ReceiversWithoutTheirNativeRecordRaise)
{
    // These wrappers are created without SetNativePointer, so they are in the state of an object
    // whose constructor has not run.
    XentraObject* request = NewModuleObject("VelmoWebRequest");
    XentraObject* download = NewModuleObject("DownloadHandlerBuffer");
    XentraObject* upload = NewModuleObject("UploadHandlerRaw");
    // Getters, setters, the send and even Release are tried, over three classes, because each
    // binding has to check its receiver itself.
    const std::function<void()> calls[] = {
        [&] { RequestCall<SetString>("SetUrl(System.String)")(request, xentra_string_new("x")); },
        [&] { RequestCall<bool (*)(XentraObject*)>("get_isDone()")(request); },
        [&] { RequestCall<XentraObject* (*)(XentraObject*)>("BeginWebRequest()")(request); },
        [&] { Release(request); },
        [&] { Bound<XentraString* (*)(XentraObject*)>("VelmoEngine.Networking.DownloadHandler::GetContentType()")(download); },
        [&] { Bound<void (*)(XentraObject*, XentraString*)>("VelmoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)")(
                  upload, xentra_string_new("x")); },
    };
    for (const auto& call : calls)
    {
        XentraException* e = RunAsManagedCall(call);
        EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
        // The exception names the receiver, not one of the script's own arguments, so the string
        // passed to SetUrl is not blamed.
        EXPECT_EQ(ExceptionParameter(e), "_velmo_self");
    }
}
// A handler kind that follows its wrapper hears each let-go and each new
// hold, in that order, and nothing when there was no wrapper to let go of.
class FollowingUploadHandler : public UploadHandlerRaw
{
public:
    // An upload handler without bytes is enough, since the test looks at the wrapper and not at
    // the data.
    FollowingUploadHandler() : UploadHandlerRaw(nullptr, 0) {}
    // Callbacks append to one string, so the comparison covers their order as well as their
    // number.
    std::string steps;

protected:
    // Both hooks are protected and run from within AttachScriptObject; the test never calls them
    // itself.
    void OnScriptObjectDetached() override { steps += "detached "; }
    void OnScriptObjectAttached() override { steps += "attached "; }
};

TEST_F(WebRequestBindings, AHandlerHearsItsWrapperChange)
{
    FollowingUploadHandler* handler = VELMO_NEW(FollowingUploadHandler, kMemWebRequest);
    // There is no wrapper before or after this call, so neither hook may run.
    handler->AttachScriptObject(nullptr);
    EXPECT_EQ(handler->steps, "");
    handler->AttachScriptObject(NewModuleObject("UploadHandlerRaw"));
    EXPECT_EQ(handler->steps, "attached ");
    // Changing wrappers directly reports the old one's detachment before the new one's attachment,
    // so a follower can drop its old state before taking up the new.
    handler->AttachScriptObject(NewModuleObject("UploadHandlerRaw"));
    EXPECT_EQ(handler->steps, "attached detached attached ");
    handler->AttachScriptObject(nullptr);
    EXPECT_EQ(handler->steps, "attached detached attached detached ");
    // The last detachment leaves the handle without a target, so the handler no longer refers to a
    // wrapper.
    EXPECT_FALSE(handler->GetScriptObjectHandle().HasTarget());
    // No wrapper is left to release the handler, so the test gives it up itself, through Release
    // and not by deleting it.
    handler->Release();
}
} // namespace
