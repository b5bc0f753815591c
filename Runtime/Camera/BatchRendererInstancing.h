#pragma once
// Instanced drawing of a batch renderer run: the instancing buffer state the
// batch renderer lays out for an instanced pass, and the entry a renderer
// kind's multi-draw callback calls with it, so one draw covers the run.

#include <cstdint>

#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"

class RenderNodeQueue;
class SubProgram;
struct RenderMultipleArgs;

struct InstancingBatchState
{
    InstancingLayout layout;
    // The programs the layout was built from: a change lays it out again.
    const SubProgram* programs[6] = {};
    uint32_t channels = 0;
};

// Draws the run of the arguments instanced through the mesh set-up of the
// node kind; answers the number of draws (0 without instancing state).
int DrawRenderNodesInstanced(const RenderNodeQueue& queue, const RenderMultipleArgs& args, InstancedMeshSetup setup);
