#pragma once
// The camera code's way to a script-defined render pipeline: when one is
// active, cameras are handed to it instead of being culled and drawn by the
// built-in loops. The pipeline code installs the hooks; without them no
// pipeline is ever active.

#include "Runtime/Containers/DynamicArray.h"

class Camera;

typedef void (*RenderPipelineCameraCallback)(Camera& camera, void* userData);

struct ScriptRenderPipelineHooks
{
    bool (*isActive)() = nullptr;
    void (*renderCameras)(const dynamic_array<Camera*>& cameras, RenderPipelineCameraCallback callback,
                          void* userData) = nullptr;
};

void SetScriptRenderPipelineHooks(const ScriptRenderPipelineHooks& hooks);
bool ScriptRenderPipelineActive();
// Hands the cameras to the pipeline, which also drops their draw requests
// of this frame.
void RenderWithScriptPipeline(const dynamic_array<Camera*>& cameras, RenderPipelineCameraCallback callback,
                              void* userData);
