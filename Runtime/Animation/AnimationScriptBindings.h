#pragma once
// The native side of the managed animation module: the internal calls of
// Animation, AnimationState, AnimationClip and the playable handle, the
// managed AnimationEvent maker and the state-wrapper clearing.

#include "Runtime/Mono/InternalCallTable.h"

// The module's start installs the event maker and the wrapper clearing.
void InstallAnimationScripting();
// Installs them and registers the module's calls alone (tests of the module).
void RegisterAnimationInternalCalls();
InternalCallTable GetAnimationInternalCallTable();
int GetAnimationInternalCallCount();
