// Result texts, speaker layouts and the kit's memory routing.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <cstdlib>
#include <cstring>

namespace AudioKit
{
namespace
{
// Turns result codes into text, gives the channel count of a speaker layout, and routes the kit's
// allocations. ErrorText searches the table below. MemoryInitialize stores a set of hooks in
// globals that KitAlloc and KitFree consult on each call, with the C library's heap as fallback.
// KitBuffer sits on that pair as a resizable float array that remembers the memory type it was
// allocated under. The hooks take no lock, so they have to be in place before other threads
// allocate.
struct ResultText
{
    Result code;
    const char* text;
};
const ResultText kResultTexts[] = {
    {kOK, "The call succeeded."},
    {kErrCallRefused, "This object refuses that call."},
    {kErrChannelAlloc, "Every channel is busy; none is free to play on."},
    {kErrChannelReused, "The channel was taken over by another sound."},
    {kErrFileBad, "Reading the file failed."},
    {kErrFileCouldNotSeek, "Seeking in the file failed."},
    {kErrMediumGone, "The file's storage went away during a read."},
    {kErrFileEOF, "The bytes ran out before the data the call needs."},
    {kErrFileNotFound, "Nothing exists at that path."},
    {kErrFileNotExpected, "The call reached for a file it should not need."},
    {kErrFormat, "Unsupported file or audio format."},
    {kErrInitialization, "The system's start-up settings do not allow this call."},
    {kErrInitialized, "The system is already running; make this call before Init."},
    {kErrInternal, "Something failed inside the kit."},
    {kErrInvalidFloat, "A value is not a finite, normal number."},
    {kErrInvalidHandle, "The handle names no live object."},
    {kErrInvalidParam, "An argument is missing or out of range."},
    {kErrInvalidPosition, "The position lies outside the sound."},
    {kErrInvalidSpeaker, "The speaker mode in use has no such speaker."},
    {kErrMemory, "Out of memory."},
    {kErrNot3D, "The sound or channel is not 3D."},
    {kErrNotReady, "Operation could not be performed because specified sound/DSP connection is not ready."},
    {kErrOutputBuffer, "The output could not make its mix buffer."},
    {kErrOutputDriver, "The audio device refused a request."},
    {kErrOutputInit, "The audio device could not be opened."},
    {kErrSubSoundMismatch, "The call needs a sound with sub-sounds, or one without."},
    {kErrUninitialized, "The system has not been started with Init."},
    {kErrUnsupported, "The kit does not do that."},
    {kErrVersion, "The file's format version is not one the kit reads."},
};
} // namespace

// The table is searched by code, so its order does not matter. A code inside the range but without
// an entry gets the same text as one outside it, and the result is not null.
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
    // A mode without a case of its own counts as stereo.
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
    // Allocation and free come as a pair or not at all: a block from one heap must not be returned
    // to another. For the same reason the pair must not change while blocks are still held, since
    // KitFree uses whichever hook is set when it runs.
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
    // A request for nothing still gets a real block, so null means failure alone.
    if (size == 0)
        size = 1;
    // The hook takes a 32-bit size; a larger request fails here instead of being cut down to a
    // smaller block.
    if (g_Alloc)
        return size > 0xFFFFFFFFu ? nullptr : g_Alloc(static_cast<unsigned>(size), type);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes become 32.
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

// Contents do not survive a change of size: the old block is freed before the new one is
// requested, and a failure leaves the buffer empty. At an unchanged size it returns early, keeping
// the old samples even when zeroFill is set.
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
    // Kept so that Reset frees the block under the type it was allocated with.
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
