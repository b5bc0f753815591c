#pragma once
// The shared loading overlay a level change may show while the next scene
// loads: after Show it waits its delay, then fades in while the load is
// awaited; once the level loader clears the waiting flag it fades out,
// when it has been fading in for at least 2 seconds (or never started); when
// it has faded out it hides its object and releases the scene activation it
// held. It is a prefab of the resources ("LoadingOverlay"), cloned once and
// kept across scene loads.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Renderer;
}

namespace Game
{
class LoadingOverlay : public VelmoEngine::MonoBehaviour
{
public:
    static const char* const kResourcePath;
    static LoadingOverlay* cached;

    float delay = 0.5f;
    float fadeSpeed = 2.0f;
    VelmoEngine::Renderer* overlayRenderer = nullptr;
    VelmoEngine::Color whiteColour = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Color blackColour = {0.0f, 0.0f, 0.0f, 1.0f};
    bool white = false;
    float progress = 0.0f;
    float showTime = 0.0f;
    float fadeInStart = 0.0f;
    bool waitingForLoad = false;
    bool holdingActivation = false;
    bool fadedIn = false;
    bool started = false;

    static LoadingOverlay* GetInstance();
    void Show(bool whiteOverlay);
    bool IsWaitingForLoad() { return waitingForLoad; }
    void ClearWaitingForLoad() { waitingForLoad = false; }
    bool IsHoldingActivation() { return holdingActivation; }
    void Update();

private:
    void ApplyProgress();
};

void RegisterLoadingOverlayClasses(XentraImage* image);
} // namespace Game
