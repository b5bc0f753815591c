/*
 * Holds one set of hooks and forwards camera rendering to it; without a renderCameras hook the
 * pipeline counts as inactive and a render request does nothing.
 */
#include "Runtime/Camera/ScriptRenderPipeline.h"

namespace
{
ScriptRenderPipelineHooks s_PipelineHooks;
}

void SetScriptRenderPipelineHooks(const ScriptRenderPipelineHooks& hooks)
{
    s_PipelineHooks = hooks;
}

bool ScriptRenderPipelineActive()
{
    // The pointer tests come first, so isActive() is never called through null.
    return s_PipelineHooks.isActive != nullptr && s_PipelineHooks.renderCameras != nullptr && s_PipelineHooks.isActive();
}

void RenderWithScriptPipeline(const dynamic_array<Camera*>& cameras, RenderPipelineCameraCallback callback,
                              void* userData)
{
    if (s_PipelineHooks.renderCameras != nullptr)
        s_PipelineHooks.renderCameras(cameras, callback, userData);
}
