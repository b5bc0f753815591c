#pragma once
// The run-time records a controller playable builds from its controller:
// the evaluation input (speed factor and one goto-state request per layer),
// the controller state carried between frames (parameter values, layer
// weights, one state record per state machine) and the scratch (per state
// machine its scratch and output records, the trigger flags and the
// motion-set buffer). Made and freed through the functions here on the
// caller's allocator; every free accepts null.

#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace kinetra
{
struct StateJumpRequest;
struct StateMachineEvalOutput;
struct StateMachineScratch;
struct StateMachineState;

struct ControllerEvalInput
{
    // Handed to every state machine's evaluation.
    float m_SpeedFactor = 1;
    // Two further words of the record; nothing here reads them.
    uint64_t m_Reserved[2] = {0, 0};
    StateJumpRequest* m_GotoStateRequests = nullptr; // one per layer; null without layers
};

struct ControllerState
{
    uint32_t m_StateMachineCount = 0;
    StateMachineState** m_StateMachineMemory = nullptr;
    uint32_t m_LayerCount = 0;
    float* m_LayerWeights = nullptr;
    ValueArray* m_Values = nullptr;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;
};

struct ControllerScratch
{
    StateMachineScratch** m_StateMachineScratch = nullptr;
    StateMachineEvalOutput** m_StateMachineOutput = nullptr;
    // One byte per bool or trigger parameter; null without them.
    uint8_t* m_TriggerFlags = nullptr;
    uint32_t m_StateMachineCount = 0;
    // One entry per motion set of the state machine with the most: the
    // motion-set weights of the state machine being evaluated (floats, as
    // the state machines read them); null when no machine has one.
    float* m_MotionSetBuffer = nullptr;
};

// Null without memory (whatever was made is given back).
ControllerEvalInput* MakeControllerEvalInput(const ControllerConstant& controller, memory::Allocator& allocator);
void FreeControllerEvalInput(ControllerEvalInput* input, memory::Allocator& allocator);
ControllerState* MakeControllerState(const ControllerConstant& controller, memory::Allocator& allocator);
void FreeControllerState(ControllerState* state, memory::Allocator& allocator);
ControllerScratch* MakeControllerScratch(const ControllerConstant& controller, memory::Allocator& allocator);
void FreeControllerScratch(ControllerScratch* scratch, memory::Allocator& allocator);
// The largest motion-set count of the controller's state machines.
uint32_t GetMaxMotionSetCount(const ControllerConstant& controller);
} // namespace kinetra
