#pragma once
// The native side of the managed Animator: registers the internal calls for
// parameters by name and by hash, layers, state information and the name
// hash.

#include "Runtime/Mono/InternalCallTable.h"

void RegisterAnimatorInternalCalls();
InternalCallTable GetAnimatorInternalCallTable();
int GetAnimatorInternalCallCount();
