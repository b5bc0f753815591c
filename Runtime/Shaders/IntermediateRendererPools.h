#pragma once
// The fixed-block pools that instanced and indirect mesh draw requests take
// their intermediate renderers from. They exist from runtime start-up to
// shut-down; nothing here creates such requests yet, so they stay empty.

class FixedBlockPool;

enum
{
    kIntermediateRendererBlockSize = 360,
    kIntermediateRendererBubbleSize = 23040,
    kMaxDrawMeshInstanceCount = 1023
};

// Null outside the runtime's lifetime.
FixedBlockPool* GetInstancedMeshIntermediateRendererPool();
FixedBlockPool* GetIndirectMeshIntermediateRendererPool();
