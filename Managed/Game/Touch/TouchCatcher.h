#pragma once
// Swallows stray touches: registered at priority 3, it claims every new
// touch no handler before it took, so nothing after it sees them. Only the
// frame's last one is remembered, until it ends or is let go.

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"

namespace Game
{
class TouchCatcher : public ModularBehaviour
{
public:
    TouchRecord* caughtTouch = nullptr;

    void OnBeginHook() override
    {
        ModularBehaviour::OnBeginHook();
        Register();
    }
    void Register();
    void HandleTouches(XentraList* list);
    void ReleaseTouch() { caughtTouch = nullptr; }
};

void RegisterTouchCatcherClasses(XentraImage* image);
} // namespace Game
