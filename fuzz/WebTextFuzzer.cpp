// The web module's text handling over damaged bytes: percent decoding, URL
// normalisation, redirect joining and the charset of a content type. Bad
// text must end in a managed exception or a plain answer, never in a crash
// or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Managed/VelmoEngine/WebForms.h"
#include "Managed/VelmoEngine/WebRequestApi.h"
#include "Platform/Xentra/XentraCorlibText.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
bool Silence(int, const char*, va_list) { return false; }

// Managed exceptions are raised into the nearest managed call: each body
// runs inside one, as an internal call would.
const std::function<void()>* s_Body = nullptr;

class Caller : public XentraObject
{
public:
    static void Run() { (*s_Body)(); }
};

const XentraMethod* s_Run = nullptr;

void Start()
{
    static bool started = [] {
        SetMainThreadID();
        xentra_set_unhandled_exception_abort(false);
        xentra_domain_get();
        DeclareVelmoEngineAssembly();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.VelmoWebRequestModule.dll");
        RegisterAllInternalCalls();
        xentra_declare_assembly("WebTextFuzz.dll", [](XentraImage* image) {
            XentraClassBuilder<Caller, XentraObject>(image, "Fuzz", "Caller").Method("Run", &Caller::Run);
        });
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "WebTextFuzz.dll"));
        s_Run = xentra_class_from_name(image, "Fuzz", "Caller")->FindMethod("Run", 0);
        SetConsoleHook(&Silence);
        return true;
    }();
    (void)started;
}

void Guarded(const std::function<void()>& body)
{
    s_Body = &body;
    XentraException* exception = nullptr;
    xentra_runtime_invoke(s_Run, nullptr, nullptr, &exception);
    s_Body = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    XentraArray* bytes = xentra_array_new(xentra_core_classes().byte, intptr_t(size));
    if (size)
        std::memcpy(bytes->GetElements(), data, size);
    // The first half as the base, the rest as the target, for the URL pair.
    const size_t half = size / 2;
    XentraString* whole = xentra_string_new_len(reinterpret_cast<const char*>(data), uint32_t(size));
    XentraString* first = xentra_string_new_len(reinterpret_cast<const char*>(data), uint32_t(half));
    XentraString* rest = xentra_string_new_len(reinterpret_cast<const char*>(data) + half, uint32_t(size - half));
    Guarded([&] { VelmoEngine::WebTranscoder::DecodeUrl(bytes); });
    Guarded([&] { VelmoEngine::WebTranscoder::DecodeBytes(bytes, 61, xentra_array_new(xentra_core_classes().byte, 1)); });
    Guarded([&] { VelmoEngine::WebTranscoder::EncodeFormData(bytes); });
    Guarded([&] { VelmoEngineInternal::WebRequestUtils::ResolveRequestUrl(whole, xentra_string_new(VelmoEngineInternal::WebRequestUtils::kBaseUrl)); });
    Guarded([&] { VelmoEngineInternal::WebRequestUtils::ResolveRequestUrl(rest, first); });
    Guarded([&] { VelmoEngineInternal::WebRequestUtils::RedirectTo(first, rest); });
    Guarded([&] { VelmoEngine::Networking::DownloadHandler::EncodingOfContentType(whole); });
    // The second half's bytes as text in the charset the first half names.
    Guarded([&] {
        XentraArray* body = xentra_array_new(xentra_core_classes().byte, intptr_t(size - half));
        if (size > half)
            std::memcpy(body->GetElements(), data + half, size - half);
        VelmoEngine::Networking::DownloadHandler::EncodingOfContentType(first)->GetString(body);
    });
    return 0;
}
