#pragma once
// One registration record per bound function; each file of this folder
// keeps a table of its own.

#include <cstdint>

struct RenderingBinding
{
    const char* name;
    const void* function;
};

#define VELMO_RENDERING_BINDING(Name, Function) {Name, reinterpret_cast<const void*>(&Function)}

struct RenderingBindingTable
{
    const RenderingBinding* bindings;
    int count;
};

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
