#pragma once
// The registration of every internal call of the engine with the managed
// runtime, in one pass that the scripting runtime's initialisation runs
// first: the core module's registration functions and the tables of the
// animation, audio, Game Center, immediate-mode GUI, particle, 3D and 2D
// physics, rendering, text and UI modules. The calls are registered grouped
// by managed class, the classes in case-insensitive alphabetical order of
// their full names, within a class in the order its bindings declare them.
// Tools and tests that run scripts call this pass alone.

void RegisterAllInternalCalls();

// The registered names in registration order.
int GetRegisteredInternalCallCount();
const char* GetRegisteredInternalCallName(int index);
