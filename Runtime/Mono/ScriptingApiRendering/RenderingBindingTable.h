#pragma once
// One registration record per bound function; each file of this folder
// keeps a table of its own.

#include <cstdint>

#include "Runtime/Mono/InternalCallTable.h"

typedef InternalCallBinding RenderingBinding;
typedef InternalCallTable RenderingBindingTable;

#define VELMO_RENDERING_BINDING(Name, Function) {Name, reinterpret_cast<const void*>(&Function)}

RenderingBindingTable GetCameraBindings();
RenderingBindingTable GetCameraRaycastBindings();
RenderingBindingTable GetMaterialBindings();
RenderingBindingTable GetMeshBindings();
RenderingBindingTable GetGraphicsBindings();
RenderingBindingTable GetRendererBindings();
RenderingBindingTable GetTextureBindings();

// The raycast mask a camera's mouse events use (culling mask AND event
// mask, layer 2 cleared); false for a wrapper without camera.
bool GetCameraEventRaycastMask(void* cameraWrapper, int32_t& mask);
int32_t GetLastMaterialPassChannels();
