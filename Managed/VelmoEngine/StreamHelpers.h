#pragma once
// VelmoEngine.ManagedStreamHelpers: the members through which the engine
// reads engine data (an archive, say) from a class-library stream a script
// hands it. Each checks the stream, calls it and stores the result at the
// engine's address.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class ManagedStreamHelpers : public XentraObject
{
public:
    // Null, unreadable and unseekable streams are refused with argument
    // errors naming the stream.
    static void ValidateStream(XentraStream* stream);
    // The int32 count read.
    static void ManagedStreamRead(XentraArray* buffer, int32_t offset, int32_t count, XentraStream* stream, void* returnValueAddress);
    // The int64 new position.
    static void ManagedStreamSeek(int64_t offset, uint32_t origin, XentraStream* stream, void* returnValueAddress);
    // The int64 length.
    static void ManagedStreamLength(XentraStream* stream, void* returnValueAddress);
};

void RegisterStreamHelperClasses(XentraImage* image);
} // namespace VelmoEngine
