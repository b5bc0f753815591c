/*
 * Replays a recorded block of commands with fresh shader values put in at marked positions, the
 * patches. SetData stores the bytes and patches; Call looks up the current values on the client's
 * side. When recording, Call writes the values to the stream, one block per patch class, and
 * ApplyPatchValues later copies them into the bytes; otherwise Call patches the bytes directly and
 * has the worker run the list at once. Call and ApplyPatchValues must walk the patches in the same
 * order. Lists are reference counted, because a recorded call can outlive the caller's own
 * reference.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

// Bytes per element, indexed by patch class, so the entries must follow the order of the class
// constants. Writer and reader both size their blocks from this table.
const uint32_t kDisplayListPatchElementSize[kPatchClassCount] = {4, 16, 64, 16, 4};

namespace
{
// Sixteen floats, 64 bytes: exactly one matrix element, used where a matrix has no value.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Elements a patch takes in its value block.
uint32_t PatchElements(int patchClass, const ProgramValuePatch& patch)
{
    // The classes below kPatchTextures are numeric and may reserve several elements; a texture or
    // buffer patch takes one, whatever its reservedCount. This relies on the numeric classes
    // coming first.
    return patchClass < kPatchTextures ? patch.reservedCount : 1u;
}

// Adds up the values of one class. Two matrix patches reserving 2 and 1 elements give 3 * 64 = 192
// bytes. Call and ApplyPatchValues both use this sum, so they agree on the block's length and on
// leaving out an empty one.
size_t BlockBytes(const ProgramValuePatchList& patches, int patchClass)
{
    size_t bytes = 0;
    for (const ProgramValuePatch& patch : patches.records[patchClass])
        bytes += static_cast<size_t>(PatchElements(patchClass, patch)) * kDisplayListPatchElementSize[patchClass];
    return bytes;
}

// Returns the found texture when it and the sampler agree on multisampling. Otherwise
// SamplerTextureID decides, given the default texture for that dimension, or 0 if no default
// lookup is installed.
int32_t ReplayedTextureID(const PropertyTextureResult& found, bool samplerMultisampled, const ProgramValueLookups& lookups)
{
    if ((found.multisampled != 0) == samplerMultisampled)
        return found.textureID;
    const int32_t fallback = lookups.defaultTexture != nullptr ? lookups.defaultTexture(found.dimension) : 0;
    return SamplerTextureID(found.textureID, found.multisampled != 0, samplerMultisampled, fallback);
}

// The form a binding has inside the recorded bytes. It is copied in and out with memcpy, so its
// layout must match what was recorded, and its size must equal the texture entry of the element
// size table.
struct TextureBinding
{
    int32_t index;
    int32_t samplerIndex;
    int32_t flags;
    int32_t textureID;
};
static_assert(sizeof(TextureBinding) == 16, "texture bindings are 16 bytes");
} // namespace

// Copies at most reservedCount elements to the destination and returns how many it wrote, 0 when
// the value is absent. It does not touch the rest of the reserved space; FetchPatchValues fills
// that.
uint32_t ReadPatchPropertyValue(const ProgramValuePatch& patch, void* destination, int valueClass, uint32_t elementSize,
                                const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties)
{
    const uint32_t wanted = patch.reservedCount;
    const uint32_t name = static_cast<uint32_t>(patch.name);
    // A name of -1 has all bits set and would look tagged, so it is excluded first.
    if (patch.name != -1 && (name & kPropertyNameTagMask) != 0)
    {
        // A built-in value: the tag picks the table, the low bits index it.
        const uint32_t index = name & ~static_cast<uint32_t>(kPropertyNameTagMask);
        const uint8_t* table = nullptr;
        uint32_t entries = 0;
        uint32_t entrySize = 0;
        switch (name & kPropertyNameTagMask)
        {
            case kPropertyNameBuiltinVector:
                table = reinterpret_cast<const uint8_t*>(builtins.vectors), entries = kBuiltinVectorCount, entrySize = 16;
                break;
            case kPropertyNameBuiltinMatrix:
                table = reinterpret_cast<const uint8_t*>(builtins.matrices), entries = kBuiltinMatrixCount, entrySize = 64;
                break;
            default:
                // No patch class has 24-byte elements, so a name that lands here fails the size
                // test below and copies nothing.
                table = reinterpret_cast<const uint8_t*>(builtins.textures), entries = kBuiltinTextureCount, entrySize = 24;
                break;
        }
        // Never past the table: the count is cut at its end.
        if (index >= entries || entrySize != elementSize)
            return 0;
        // Cannot wrap, since index is below entries by now. With 10 entries, index 8 and 4 wanted,
        // 2 are available and 2 are copied.
        const uint32_t available = (entries - index);
        const uint32_t count = wanted < available ? wanted : available;
        std::memcpy(destination, table + static_cast<size_t>(index) * entrySize, static_cast<size_t>(count) * entrySize);
        return count;
    }
    const ProgramValueLookups& lookups = GetProgramValueLookups();
    PropertyLookupResult found;
    // A missing sheet, a missing lookup function, a failed lookup and an empty result all count as
    // no value.
    if (properties == nullptr || lookups.findNumeric == nullptr ||
        !lookups.findNumeric(properties, patch.name, valueClass, found) || found.data == nullptr || found.count <= 0)
        return 0;
    const uint32_t count = static_cast<uint32_t>(found.count) < wanted ? static_cast<uint32_t>(found.count) : wanted;
    std::memcpy(destination, found.data, static_cast<size_t>(count) * elementSize);
    return count;
}

// The count starts at 1, the creator's reference, which is given up through Release.
ThreadedDisplayList::ThreadedDisplayList(MemLabelId label, GfxDeviceClient& client)
    : m_Label(label), m_Client(client), m_References(1), m_Bytes(label), m_RecordedBindings(label), m_CalledLists(label),
      m_StagesSet(false), m_ActiveStages{}, m_StencilRef(0)
{
}

// Gives back the references that Call took on lists called while this one was being recorded.
ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* called : m_CalledLists)
        called->Release();
}

// Takes over the references in the given array without adding any. Clearing the source leaves one
// owner, so that each reference is dropped once.
void ThreadedDisplayList::HoldCalledLists(dynamic_array<ThreadedDisplayList*>& lists)
{
    m_CalledLists.insert(m_CalledLists.end(), lists.begin(), lists.end());
    lists.clear();
}

// Replaces the recorded bytes and keeps the patches that fit in them. A rejected patch is reported
// and skipped, and the bytes keep their recorded values at that place.
void ThreadedDisplayList::SetData(const void* bytes, size_t size, const ProgramValuePatchList& patches)
{
    m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    m_Patches = ProgramValuePatchList();
    for (int c = 0; c < kPatchClassCount; ++c)
    {
        // Patches must lie inside the recorded bytes.
        for (const ProgramValuePatch& patch : patches.records[c])
        {
            const uint64_t bytesNeeded = static_cast<uint64_t>(PatchElements(c, patch)) * kDisplayListPatchElementSize[c];
            // The position is tested first so that the subtraction cannot wrap. With 100 recorded
            // bytes, a 16-byte patch at 96 is refused because only 4 bytes remain; at 84 it just
            // fits.
            if (patch.position > size || bytesNeeded > size - patch.position)
            {
                ErrorString("Display list patch outside the recorded commands");
                continue;
            }
            m_Patches.records[c].push_back(patch);
            m_Patches.totals[c] += PatchElements(c, patch);
        }
    }
    // Keeps the original texture bindings apart from m_Bytes, which replays overwrite. They are
    // stored in patch order, so the nth binding belongs to the nth texture patch.
    m_RecordedBindings.clear();
    for (const ProgramValuePatch& patch : m_Patches.records[kPatchTextures])
        m_RecordedBindings.insert(m_RecordedBindings.end(), m_Bytes.data() + patch.position,
                                  m_Bytes.data() + patch.position + sizeof(TextureBinding));
}

// Remembers the stages and stencil reference that recording ended with; Call hands them to the
// client's context after each replay.
void ThreadedDisplayList::SetStageState(const DisplayListContext& context)
{
    m_StagesSet = context.stagesSet;
    std::memcpy(m_ActiveStages, context.activeStages, sizeof(m_ActiveStages));
    m_StencilRef = context.stencilRefDefault;
}

void ThreadedDisplayList::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ThreadedDisplayList* self = this;
    // The label is copied out first, because the member is gone once the object is destroyed.
    const MemLabelId label = m_Label;
    VELMO_DELETE(self, label);
}

// Looks up the value for each patch of class c and writes it where place says: the next free spot
// of a stream block, or the patch's position in the recorded bytes. Sharing this loop gives both
// ways of calling the same values and the same defaults.
void ThreadedDisplayList::FetchPatchValues(int c, const ShaderPropertySheet* properties,
                                           const BuiltinShaderParamValues& builtins,
                                           uint8_t* (*place)(void* target, const ProgramValuePatch& patch, size_t bytes),
                                           void* target)
{
    const ProgramValueLookups& lookups = GetProgramValueLookups();
    {
        const uint32_t elementSize = kDisplayListPatchElementSize[c];
        size_t bindingIndex = 0;
        for (const ProgramValuePatch& patch : m_Patches.records[c])
        {
            const size_t bytes = static_cast<size_t>(PatchElements(c, patch)) * elementSize;
            uint8_t* destination = place(target, patch, bytes);
            if (destination == nullptr)
                continue;
            if (c < kPatchTextures)
            {
                const uint32_t copied = ReadPatchPropertyValue(patch, destination, c, elementSize, builtins, properties);
                // Fills the elements that had no value. A vector patch reserving 4 with 1 found
                // gets 3 zeroed vectors, 48 bytes; matrices get the identity instead. Stream space
                // and earlier replays would otherwise show through.
                for (uint32_t e = copied; e < patch.reservedCount; ++e)
                {
                    if (c == kPatchMatrices)
                        std::memcpy(destination + e * elementSize, kIdentity, elementSize);
                    else
                        std::memset(destination + e * elementSize, 0, elementSize);
                }
            }
            else if (c == kPatchTextures)
            {
                TextureBinding binding;
                // Starts from the recorded binding because index and samplerIndex must stay as
                // recorded; only flags and textureID are replaced below.
                std::memcpy(&binding, m_RecordedBindings.data() + bindingIndex * sizeof(TextureBinding), sizeof(binding));
                ++bindingIndex;
                PropertyTextureResult found;
                const bool builtin = (static_cast<uint32_t>(patch.name) & kPropertyNameTagMask) != 0;
                bool have = false;
                if (builtin)
                    have = lookups.findBuiltinTexture != nullptr && lookups.findBuiltinTexture(patch.name, found);
                else
                    have = properties != nullptr && lookups.findTexture != nullptr &&
                           lookups.findTexture(properties, patch.name, found);
                // The binding slot stays; an absent texture binds none, and
                // one that disagrees with its sampler on multisampling the
                // default, as when the block was first written.
                binding.flags = have ? found.flags : 0;
                binding.textureID = have ? ReplayedTextureID(found, patch.extra != 0, lookups) : 0;
                std::memcpy(destination, &binding, sizeof(binding));
            }
            else
            {
                // A 32-bit integer (a buffer handle); absent from the sheet it
                // replays as 0.
                uint32_t value = 0;
                int32_t lookupIndex = 0;
                if (properties == nullptr || lookups.findBuffer == nullptr ||
                    !lookups.findBuffer(properties, patch.name, value, lookupIndex))
                    value = 0;
                std::memcpy(destination, &value, 4);
            }
        }
    }
}

// Replays the list with the values that hold now. When recording, it queues the command, this
// pointer and the value blocks, in that order; otherwise it runs the list before returning.
void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDeviceClient& client = m_Client;
    if (client.IsRecording())
    {
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        // The queued command holds a bare pointer, so this reference keeps the list alive until
        // the command has run.
        AddRef();
        // Recorded into another list, the call replays with each replay of
        // that list: the list holds this reference, the worker drops none.
        if (client.IsRecordingDisplayList())
            client.GetCurrentContext().calledLists.push_back(this);
        WriteU32(stream, kGfxCmd_CallDisplayList);
        WritePtr(stream, this);
        // The value blocks, one per patch class, each filled where it lies.
        struct Cursor
        {
            ThreadedStreamBuffer* stream;
            uint8_t* block;
            size_t used;
        };
        for (int c = 0; c < kPatchClassCount; ++c)
        {
            // A class without values writes nothing at all. ApplyPatchValues skips it by the same
            // test, so no marker is needed in the stream.
            const size_t blockBytes = BlockBytes(m_Patches, c);
            if (blockBytes == 0)
                continue;
            // The values are built directly in stream memory. The cursor packs them one after
            // another, in patch order, with no gaps.
            Cursor cursor = {&stream, static_cast<uint8_t*>(stream.GetWriteDataPointer(blockBytes, 4)), 0};
            if (cursor.block == nullptr)
                continue;
            FetchPatchValues(c, properties, client.GetBuiltinParamValues(),
                             [](void* target, const ProgramValuePatch&, size_t bytes) -> uint8_t* {
                                 Cursor& at = *static_cast<Cursor*>(target);
                                 uint8_t* destination = at.block + at.used;
                                 at.used += bytes;
                                 return destination;
                             },
                             &cursor);
        }
        // Submitted after the last block, once the values are in place.
        stream.WriteSubmitData();
    }
    else
    {
        // Pass-through: the values go straight into the recorded bytes and
        // the list replays before this call returns.
        for (int c = 0; c < kPatchClassCount; ++c)
            FetchPatchValues(c, properties, client.GetBuiltinParamValues(),
                             [](void* target, const ProgramValuePatch& patch, size_t) -> uint8_t* {
                                 // Writes over the values of the previous replay. That is harmless
                                 // to the next one, since each call fills every patch position
                                 // again.
                                 return static_cast<ThreadedDisplayList*>(target)->m_Bytes.data() + patch.position;
                             },
                             this);
        client.GetWorker()->ExecuteDisplayList(*this);
    }
    // The commands in the list bypass the client's own tracking, so the context is brought to the
    // state the list leaves behind, whichever way it was replayed.
    if (m_StagesSet)
        std::memcpy(client.GetCurrentContext().activeStages, m_ActiveStages, sizeof(m_ActiveStages));
    client.SetStencilRefDefault(m_StencilRef);
}

// The reading half of Call: copies the value blocks from the stream into the recorded bytes before
// a replay. Classes, patches and sizes must be walked exactly as they were written, or values land
// at the wrong positions.
void ThreadedDisplayList::ApplyPatchValues(ThreadedStreamBuffer& stream)
{
    for (int c = 0; c < kPatchClassCount; ++c)
    {
        const size_t blockBytes = BlockBytes(m_Patches, c);
        if (blockBytes == 0)
            continue;
        const uint8_t* block = static_cast<const uint8_t*>(ReadArray(stream, blockBytes, 4));
        if (block == nullptr)
            continue;
        size_t used = 0;
        for (const ProgramValuePatch& patch : m_Patches.records[c])
        {
            const size_t bytes = static_cast<size_t>(PatchElements(c, patch)) * kDisplayListPatchElementSize[c];
            // SetData admitted only patches that fit inside m_Bytes, so no bounds test is needed
            // here.
            std::memcpy(m_Bytes.data() + patch.position, block + used, bytes);
            used += bytes;
        }
    }
}
