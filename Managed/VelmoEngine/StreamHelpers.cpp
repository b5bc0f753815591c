/*
 * Lets the engine read from a class-library stream through calls that hand their result back
 * through memory instead of a return value. Each call checks the result address, then the stream,
 * and only then touches the stream, so a refused call leaves its position unchanged.
 */
#include "Managed/VelmoEngine/StreamHelpers.h"

#include <cstring>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
const char kStreamParameter[] = "stream";

// The address is an untyped pointer, so null is all that can be checked; the caller must supply 4
// bytes for a read and 8 for a seek or length.
void CheckAddress(void* address)
{
    if (address == nullptr)
        xentra_raise_exception(xentra_get_exception_argument("No address was given for the return value.", "returnValueAddress"));
}
} // namespace

void ManagedStreamHelpers::ValidateStream(XentraStream* stream)
{
    // The null test must come first because the next two call the stream. Raising does not return,
    // so one error is reported per call: a stream neither readable nor seekable gets the readable
    // message.
    if (stream == nullptr)
        xentra_raise_exception(xentra_get_exception_argument_null(kStreamParameter));
    if (!stream->get_CanRead())
        xentra_raise_exception(xentra_get_exception_argument("Target stream is not readable.", kStreamParameter));
    if (!stream->get_CanSeek())
        xentra_raise_exception(xentra_get_exception_argument("Target stream is not seekable.", kStreamParameter));
}

void ManagedStreamHelpers::ManagedStreamRead(XentraArray* buffer, int32_t offset, int32_t count, XentraStream* stream, void* returnValueAddress)
{
    CheckAddress(returnValueAddress);
    ValidateStream(stream);
    const int32_t read = stream->Read(buffer, offset, count);
    // The bytes are copied rather than assigned through a cast pointer, so the address need not be
    // aligned for the type.
    std::memcpy(returnValueAddress, &read, sizeof(read));
}

void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, XentraStream* stream, void* returnValueAddress)
{
    CheckAddress(returnValueAddress);
    ValidateStream(stream);
    const int64_t position = stream->Seek(offset, static_cast<int32_t>(origin));
    std::memcpy(returnValueAddress, &position, sizeof(position));
}

void ManagedStreamHelpers::ManagedStreamLength(XentraStream* stream, void* returnValueAddress)
{
    CheckAddress(returnValueAddress);
    ValidateStream(stream);
    const int64_t length = stream->get_Length();
    std::memcpy(returnValueAddress, &length, sizeof(length));
}

void RegisterStreamHelperClasses(XentraImage* image)
{
    const uint16_t priv = kXentraMethodPrivate;
    // Abstract and sealed together mark a static class in the metadata: it can be neither
    // instantiated nor derived from.
    XentraClassBuilder<ManagedStreamHelpers, XentraObject>(image, "VelmoEngine", "ManagedStreamHelpers",
                                                           kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("ValidateStream", &ManagedStreamHelpers::ValidateStream, priv)
        .Method("ManagedStreamRead", &ManagedStreamHelpers::ManagedStreamRead, priv)
        .Method("ManagedStreamSeek", &ManagedStreamHelpers::ManagedStreamSeek, priv)
        .Method("ManagedStreamLength", &ManagedStreamHelpers::ManagedStreamLength, priv);
}
} // namespace VelmoEngine
