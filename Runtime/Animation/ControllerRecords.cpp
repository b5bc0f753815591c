/*
 * Builds and frees the evaluation input, state and scratch of a controller, all in the same
 * pattern. A Make function allocates the record, stores its counts, then fills its arrays while
 * one flag gathers the success of each step. On failure it hands the half-built record to its own
 * Free function, which works because members not yet made are still null. The controller must have
 * passed validation, since its layers and machines are dereferenced untested.
 */
#include "Runtime/Animation/ControllerRecords.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/StateMachine.h"
#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
using memory::Release;

// Fixes the alignment at 8, enough for the pointers and 64-bit words in the records.
template<class T>
T* NewRecord(memory::Allocator& allocator)
{
    return memory::NewRecord<T>(allocator, 8);
}

// `count` zeroed entries (null for none); `made` falls without memory.
template<class T>
T* ZeroedArray(memory::Allocator& allocator, uint32_t count, size_t alignment, bool& made)
{
    T* p = memory::AllocateZeroed<T>(allocator, count, alignment);
    // The flag never rises again once it has fallen, so a caller can chain several allocations and
    // test once. A null for count 0 is no failure.
    made = made && (count == 0 || p);
    return p;
}

// Bools and triggers share the flag array: float, bool, trigger, trigger gives 3. A null
// description gives 0, because the loop condition tests it.
uint32_t CountTriggerFlags(const ValueArrayConstant* values)
{
    uint32_t n = 0;
    for (uint32_t i = 0; values && i < values->m_ValueArray.Size(); ++i)
    {
        const uint32_t type = values->m_ValueArray.Begin()[i].m_Type;
        n += type == kValueTypeBool || type == kValueTypeTrigger;
    }
    return n;
}
} // namespace

// The maximum and not the sum, because one buffer serves the machines in turn: counts 2, 5 and 3
// give 5. Without machines the result is 0.
uint32_t GetMaxMotionSetCount(const ControllerConstant& controller)
{
    uint32_t m = 0;
    for (uint32_t s = 0; s < controller.m_StateMachineArray.Size(); ++s)
    {
        const uint32_t sets = BlobAt(controller.m_StateMachineArray, s)->m_MotionSetCount;
        m = sets > m ? sets : m;
    }
    return m;
}

ControllerEvalInput* MakeControllerEvalInput(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerEvalInput* input = NewRecord<ControllerEvalInput>(allocator);
    if (!input)
        return nullptr;
    bool made = true;
    input->m_GotoStateRequests = ZeroedArray<StateJumpRequest>(allocator, controller.m_LayerArray.Size(), 4, made);
    if (!made)
    {
        FreeControllerEvalInput(input, allocator);
        return nullptr;
    }
    return input;
}

void FreeControllerEvalInput(ControllerEvalInput* input, memory::Allocator& allocator)
{
    if (!input)
        return;
    Release(input->m_GotoStateRequests, allocator);
    allocator.Deallocate(input);
}

ControllerState* MakeControllerState(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerState* state = NewRecord<ControllerState>(allocator);
    if (!state)
        return nullptr;
    const uint32_t layers = controller.m_LayerArray.Size();
    const uint32_t machines = controller.m_StateMachineArray.Size();
    // Both counts are set before anything else is allocated, so FreeControllerState knows its loop
    // bound even after an early failure.
    state->m_LayerCount = layers;
    state->m_StateMachineCount = machines;
    bool made = true;
    state->m_StateMachineMemory = ZeroedArray<StateMachineState*>(allocator, machines, 8, made);
    state->m_LayerWeights = ZeroedArray<float>(allocator, layers, 4, made);
    // Runs even if an array above failed; the result is stored in the record, so the cleanup below
    // still finds it.
    state->m_Values = CreateValueArray(controller.m_Values.Get(), allocator);
    made = made && state->m_Values;
    if (made && controller.m_DefaultValues.Get())
        ValueArrayCopy(*controller.m_DefaultValues.Get(), *state->m_Values);
    for (uint32_t l = 0; made && l < layers; ++l)
        state->m_LayerWeights[l] = BlobAt(controller.m_LayerArray, l)->m_DefaultWeight;
    for (uint32_t m = 0; made && m < machines; ++m)
    {
        state->m_StateMachineMemory[m] = CreateStateMachineState(*BlobAt(controller.m_StateMachineArray, m), allocator);
        // The first failure ends the loop and leaves the later entries null from the zeroed
        // allocation.
        made = state->m_StateMachineMemory[m] != nullptr;
    }
    if (!made)
    {
        FreeControllerState(state, allocator);
        return nullptr;
    }
    return state;
}

void FreeControllerState(ControllerState* state, memory::Allocator& allocator)
{
    if (!state)
        return;
    // The count can be above zero while the array itself is null, if that allocation failed.
    // Entries not yet built are passed on as null.
    for (uint32_t m = 0; state->m_StateMachineMemory && m < state->m_StateMachineCount; ++m)
        DestroyStateMachineState(state->m_StateMachineMemory[m], allocator);
    DestroyValueArray(state->m_Values, allocator);
    Release(state->m_LayerWeights, allocator);
    Release(state->m_StateMachineMemory, allocator);
    allocator.Deallocate(state);
}

ControllerScratch* MakeControllerScratch(const ControllerConstant& controller, memory::Allocator& allocator)
{
    ControllerScratch* scratch = NewRecord<ControllerScratch>(allocator);
    if (!scratch)
        return nullptr;
    const uint32_t machines = controller.m_StateMachineArray.Size();
    scratch->m_StateMachineCount = machines;
    bool made = true;
    scratch->m_StateMachineScratch = ZeroedArray<StateMachineScratch*>(allocator, machines, 8, made);
    scratch->m_StateMachineOutput = ZeroedArray<StateMachineEvalOutput*>(allocator, machines, 8, made);
    scratch->m_MotionSetBuffer = ZeroedArray<float>(allocator, GetMaxMotionSetCount(controller), 4, made);
    for (uint32_t m = 0; made && m < machines; ++m)
    {
        const StateMachineConstant& machine = *BlobAt(controller.m_StateMachineArray, m);
        scratch->m_StateMachineOutput[m] = CreateStateMachineEvalOutput(allocator);
        // Both records are created and stored before either is tested, so when one fails the other
        // is still freed.
        scratch->m_StateMachineScratch[m] = CreateStateMachineScratch(machine, GetStateMachineLeafCapacity(machine), allocator);
        made = scratch->m_StateMachineOutput[m] && scratch->m_StateMachineScratch[m];
    }
    scratch->m_TriggerFlags = ZeroedArray<uint8_t>(allocator, CountTriggerFlags(controller.m_Values.Get()), 1, made);
    if (!made)
    {
        FreeControllerScratch(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

void FreeControllerScratch(ControllerScratch* scratch, memory::Allocator& allocator)
{
    if (!scratch)
        return;
    for (uint32_t m = 0; m < scratch->m_StateMachineCount; ++m)
    {
        // The two arrays are tested separately, as either allocation may have failed alone. Their
        // elements must go before the arrays that hold the only pointers to them.
        if (scratch->m_StateMachineOutput)
            DestroyStateMachineEvalOutput(scratch->m_StateMachineOutput[m], allocator);
        if (scratch->m_StateMachineScratch)
            DestroyStateMachineScratch(scratch->m_StateMachineScratch[m], allocator);
    }
    Release(scratch->m_MotionSetBuffer, allocator);
    Release(scratch->m_TriggerFlags, allocator);
    Release(scratch->m_StateMachineScratch, allocator);
    Release(scratch->m_StateMachineOutput, allocator);
    allocator.Deallocate(scratch);
}
} // namespace kinetra
