#pragma once
// A recorded run of device commands that replays later with fresh values
// for the shader properties its parameter blocks read from the sheet given
// at call time (or the device's built-in values). Reference counted: the
// creator holds one reference, every call queued in the ring one more, and
// every list that records a call of it one for its own life.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

class GfxDeviceClient;
class GfxDeviceWorker;
class ShaderPropertySheet;
class ThreadedStreamBuffer;
struct BuiltinShaderParamValues;
struct DisplayListContext;

// Element sizes of the patch classes: floats, vectors, matrices, texture
// bindings, buffer handles.
extern const uint32_t kDisplayListPatchElementSize[kPatchClassCount];

class ThreadedDisplayList
{
public:
    ThreadedDisplayList(MemLabelId label, GfxDeviceClient& client);
    virtual ~ThreadedDisplayList();

    // Copies the recorded bytes and the recording context's patches.
    void SetData(const void* bytes, size_t size, const ProgramValuePatchList& patches);
    void SetStageState(const DisplayListContext& context);
    // Takes over the references the recording held on the lists it called
    // (the array is left empty); they are dropped with this list.
    void HoldCalledLists(dynamic_array<ThreadedDisplayList*>& lists);

    // Replays the list once with the values of the sheet (null: none).
    virtual void Call(const ShaderPropertySheet* properties);

    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one destroys the list.
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // The worker's side of a call: reads the value blocks after the list
    // pointer into the recorded bytes.
    void ApplyPatchValues(ThreadedStreamBuffer& stream);
    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }
    const ProgramValuePatchList& GetPatches() const { return m_Patches; }

private:
    // The value of every patch of a class, fetched from the sheet and the built-ins,
    // written where write says (into the stream or the recorded bytes).
    void FetchPatchValues(int patchClass, const ShaderPropertySheet* properties, const BuiltinShaderParamValues& builtins,
                          uint8_t* (*place)(void* target, const ProgramValuePatch& patch, size_t bytes), void* target);

    MemLabelId m_Label;
    GfxDeviceClient& m_Client;
    std::atomic<int32_t> m_References;
    dynamic_array<uint8_t> m_Bytes;
    ProgramValuePatchList m_Patches;
    // The recorded texture bindings, for their unchanging binding slots.
    dynamic_array<uint8_t> m_RecordedBindings;
    dynamic_array<ThreadedDisplayList*> m_CalledLists;
    bool m_StagesSet;
    uint8_t m_ActiveStages[kShaderTypeCount];
    int32_t m_StencilRef;
};

// The current value of one patched numeric property: copies up to the
// patch's reserved count of elements of elementSize bytes into destination
// and answers how many it copied. Built-in names (top two bits set) read the
// device's tables, bounds checked; others the sheet.
uint32_t ReadPatchPropertyValue(const ProgramValuePatch& patch, void* destination, int valueClass, uint32_t elementSize,
                                const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* properties);
