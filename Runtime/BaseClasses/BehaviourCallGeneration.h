#pragma once
// A count stepped by every change that can alter what a behaviour's update
// call reaches or whether it is made: an object's managed instance, a
// component's game object, a game object's active state (its cached answer
// dropped) or its own active flag, a behaviour's enabled flag, a script
// behaviour's methods. The behaviour managers call a member's script method
// themselves only while the count stands where it stood when the member
// gave them that method (see BehaviourUpdateNode::SetDirectCall); a modular
// behaviour keeps its update test's answer the same way. Never 0.

#include <cstdint>

extern uint32_t g_BehaviourCallGeneration;

inline uint32_t GetBehaviourCallGeneration()
{
    return __atomic_load_n(&g_BehaviourCallGeneration, __ATOMIC_RELAXED);
}

void StepBehaviourCallGeneration();
