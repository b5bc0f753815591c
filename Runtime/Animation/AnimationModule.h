#pragma once
// The legacy animation module: registration of its classes, the two lists of
// playing Animation components and the player-loop walks over them.

class AnimationState;

// Registers Motion, AnimationClip and Animation (the Animation type's init
// and cleanup callbacks start and stop the module).
void RegisterAnimationModuleClasses();

// The module's registration: the animation interface is made at module
// initialisation and released at module clean-up.
void RegisterAnimationModule();

void AnimationModule_Start();
void AnimationModule_Stop();
// The frame slot and the fixed-step slot.
void AnimationModule_UpdateCallback();
void AnimationModule_FixedStepCallback();
// Walks the physics list inside a fixed step, else the normal list.
void UpdateAnimationList();

// The clip-change hook of the legacy states.
void InstallAnimationStateClipHook();
void RemoveAnimationStateClipHook();
