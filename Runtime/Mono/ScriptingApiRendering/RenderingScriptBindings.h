#pragma once
// The bound functions of the rendering classes: cameras, materials, shaders
// and property blocks, meshes and mesh filters, renderers, textures, GL,
// Graphics and the quality setters, one table per file of this folder.

#include "Runtime/Mono/InternalCallTable.h"

// The tables in order; index past the last gives an empty table.
int GetRenderingInternalCallTableCount();
InternalCallTable GetRenderingInternalCallTable(int index);

// Registers the rendering calls alone (tests of the rendering classes). The
// runtime's table is global, so this may run before or after the runtime
// starts; registering twice replaces the same functions.
void RegisterRenderingInternalCalls();

// The registered names, in registration order.
int GetRenderingInternalCallCount();
const char* GetRenderingInternalCallName(int index);
