#pragma once
// The native side of the managed Animator: registers the internal calls for
// parameters by name and by hash, layers, state information and the name
// hash.

void RegisterAnimatorInternalCalls();
int GetAnimatorInternalCallCount();
