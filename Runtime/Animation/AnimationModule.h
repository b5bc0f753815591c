#pragma once
// The legacy animation module: registration of its classes, the two lists of
// playing Animation components and the player-loop walks over them.

class AnimationClip;
class AnimationState;
struct AnimationStateLink;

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

// The clip-changed callback: each legacy state of a changed clip reads its
// range and events again and rebinds; a destroyed clip (null) leaves its
// states without a clip and unlinked.
void UpdateAnimationStatesForClip(AnimationClip* clip, AnimationStateLink& states);
void InstallAnimationStateClipHook();
void RemoveAnimationStateClipHook();
