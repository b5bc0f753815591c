/*
 * Keeps one process-wide timing manager on the heap; repeated creation and repeated destruction
 * are harmless, and the getter returns null outside that span.
 */
#include "Runtime/GfxDevice/FrameTimingManager.h"

namespace
{
FrameTimingManager* s_FrameTimingManager = nullptr;
}

void CreateFrameTimingManager()
{
    if (s_FrameTimingManager == nullptr)
        s_FrameTimingManager = new FrameTimingManager();
}

void DestroyFrameTimingManager()
{
    delete s_FrameTimingManager;
    s_FrameTimingManager = nullptr;
}

FrameTimingManager* GetFrameTimingManager() { return s_FrameTimingManager; }
