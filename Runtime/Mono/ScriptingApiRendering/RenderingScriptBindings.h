#pragma once
// Registers the bound functions of the rendering classes with the managed
// runtime: cameras, materials, shaders and property blocks, meshes and mesh
// filters, renderers, textures, GL, Graphics and the quality setters. The
// table is global, so the registration may run before or after the
// runtime starts; registering twice replaces the same functions.

void RegisterRenderingInternalCalls();

// The registered names, in registration order.
int GetRenderingInternalCallCount();
const char* GetRenderingInternalCallName(int index);
