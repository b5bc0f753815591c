#pragma once
// The native side of the managed animation module: registers the internal
// calls of Animation, AnimationState, AnimationClip and the playable handle,
// installs the managed AnimationEvent maker and the state-wrapper clearing.

void RegisterAnimationInternalCalls();
int GetAnimationInternalCallCount();
