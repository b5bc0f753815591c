// The analytics values file of the cloud user id from damaged text: the
// reader that finds the user id among its lines.

#include <cstdint>

#include "Runtime/CloudServices/CloudServices.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const core::string id = ExtractAnalyticsUserId(reinterpret_cast<const char*>(data), size);
    // An id comes from inside the text.
    if (id.size() > size)
        __builtin_trap();
    return 0;
}
