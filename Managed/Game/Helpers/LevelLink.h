#pragma once
// The level content's first reference: the room's mechanism.
//
// LevelLinkBehaviour moves its moving part between an array of stops. A
// Trigger sends it on to the next stop (after the last, back to the first);
// it travels there over `travelTime` along `travelCurve` and then stands at
// that stop. The queries, in their virtual slot order after Trigger: the
// reference index (the stop the room's owner compares the current one to),
// the target index, the current index and the state flag (true while it
// travels). TimedEffect shakes the moving part for a while: the shake runs
// at `frequency` with an amplitude that dies away over `duration`.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
}

namespace Game
{
class LevelLinkBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::Transform* movingPart = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> stops;
    int32_t referenceIndex = 0;
    int32_t startIndex = 0;
    float travelTime = 1.0f;
    VelmoEngine::AnimationCurve* travelCurve = nullptr;
    int32_t currentIndex = 0;
    int32_t targetIndex = 0;
    float travelTimer = 0.0f;
    VelmoEngine::Vector3 travelFrom = {};
    float effectTimer = -1.0f;
    float effectDuration = 0.0f;
    float effectFrequency = 0.0f;
    float effectAmplitude = 0.0f;
    VelmoEngine::Vector3 restPosition = {};

    void Ctor() { travelTime = 1.0f; effectTimer = -1.0f; }
    void OnBeginHook() override;
    void OnUpdateHook() override;

    virtual void Trigger();
    virtual int32_t GetReferenceIndex() { return referenceIndex; }
    virtual int32_t GetTargetIndex() { return targetIndex; }
    virtual int32_t GetCurrentIndex() { return currentIndex; }
    virtual bool GetStateFlag() { return currentIndex != targetIndex; }
    virtual void TimedEffect(float duration, float frequency, float amplitude);

private:
    VelmoEngine::Vector3 StopPosition(int32_t index);
};

void RegisterLevelLinkClasses(XentraImage* image);
} // namespace Game
