// Result texts, speaker layouts and the kit's memory routing.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <cstdlib>
#include <cstring>

namespace AudioKit
{
namespace
{
struct ResultText
{
    Result code;
    const char* text;
};
const ResultText kResultTexts[] = {
    {kOK, "The call succeeded."},
    {kErrCallRefused, "The object does not support this call."},
    {kErrChannelAlloc, "No free channel to play on."},
    {kErrChannelReused, "Another sound now plays on that channel."},
    {kErrFileBad, "The file could not be read."},
    {kErrFileCouldNotSeek, "The file could not be positioned."},
    {kErrMediumGone, "The medium went away while reading."},
    {kErrFileEOF, "The data ended early; it may be cut short."},
    {kErrFileNotFound, "There is no file at that path."},
    {kErrFileNotExpected, "A file was accessed where none was expected."},
    {kErrFormat, "The kit cannot read this file or audio format."},
    {kErrInitialization, "The system was not set up for this call."},
    {kErrInitialized, "This call is only allowed before the system is initialized."},
    {kErrInternal, "An internal error occurred."},
    {kErrInvalidFloat, "A number given is not finite, or too small to hold exactly."},
    {kErrInvalidHandle, "The handle names no live object."},
    {kErrInvalidParam, "A parameter is not valid."},
    {kErrInvalidPosition, "The position is not valid."},
    {kErrInvalidSpeaker, "That speaker is not in the current speaker mode."},
    {kErrMemory, "Memory or another resource ran out."},
    {kErrNot3D, "The call needs a 3D sound."},
    {kErrNotReady, "The sound or connection is not ready yet."},
    {kErrOutputBuffer, "The output buffer could not be created."},
    {kErrOutputDriver, "A call into the output driver failed."},
    {kErrOutputInit, "The output device could not be initialized."},
    {kErrSubSoundMismatch, "The sound's sub-sounds do not fit this call."},
    {kErrUninitialized, "The system is not initialized."},
    {kErrUnsupported, "The call is not supported."},
    {kErrVersion, "The data's version is not supported."},
};
} // namespace

const char* ErrorText(Result code)
{
    if (code < 0 || code >= kResultCount)
        return "Unknown error.";
    for (const ResultText& entry : kResultTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown error.";
}

int SpeakerModeChannels(int mode)
{
    switch (mode)
    {
    case kSpeakerModeMono: return 1;
    case kSpeakerModeStereo: return 2;
    case kSpeakerModeQuad: return 4;
    case kSpeakerModeSurround: return 5;
    case kSpeakerMode5Point1: return 6;
    case kSpeakerMode7Point1: return 8;
    default: return 2;
    }
}

namespace
{
MemoryAllocCallback g_Alloc = nullptr;
MemoryReallocCallback g_Realloc = nullptr;
MemoryFreeCallback g_Free = nullptr;
} // namespace

Result MemoryInitialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free)
{
    if ((alloc == nullptr) != (free == nullptr))
        return kErrInvalidParam;
    g_Alloc = alloc;
    g_Realloc = realloc;
    g_Free = free;
    return kOK;
}

Result DebugGetLevel(unsigned* level)
{
    return kErrUnsupported;
}

Result DebugSetLevel(unsigned level)
{
    return kErrUnsupported;
}

namespace detail
{
void* KitAlloc(size_t size, unsigned type)
{
    if (size == 0)
        size = 1;
    if (g_Alloc)
        return size > 0xFFFFFFFFu ? nullptr : g_Alloc(static_cast<unsigned>(size), type);
    return std::aligned_alloc(16, (size + 15) & ~size_t(15));
}

void KitFree(void* ptr, unsigned type)
{
    if (!ptr)
        return;
    if (g_Free)
        g_Free(ptr, type);
    else
        std::free(ptr);
}

bool KitBuffer::Resize(size_t n, unsigned memoryType, bool zeroFill)
{
    if (n == count && data)
        return true;
    Reset();
    if (n == 0)
        return true;
    data = static_cast<float*>(KitAlloc(n * sizeof(float), memoryType));
    if (!data)
        return false;
    if (zeroFill)
        std::memset(data, 0, n * sizeof(float));
    count = n;
    type = memoryType;
    return true;
}

void KitBuffer::Reset()
{
    KitFree(data, type);
    data = nullptr;
    count = 0;
}
} // namespace detail
} // namespace AudioKit
