#pragma once
// The animated objects of the sample room, in the assembly
// "SampleScripts.dll". Frames are counted from each behaviour's Start, so
// a fixed frame time gives the same log lines at the same frames every run.
//
// ClipCycler sits beside an Animation component and plays its default clip
// from Start; the looping clip calls OnCycle once a loop (an animation
// event with the clip's name). At
// `crossFadeFrame` it cross-fades to `secondClip` and queues `thirdClip`
// behind it.
//
// CharacterDriver drives the Animator of a character: at `walkFrame` it
// sets the "Speed" parameter (a blend tree between idle and walk) and the
// "Walking" bool, at each of `waveFrames` it fires the "Wave" trigger of
// the upper-body layer, and at `stopFrame` it clears "Walking". It logs
// every state change of both layers.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Animation;
class Animator;
}

namespace Samples
{
class ClipCycler : public VelmoEngine::MonoBehaviour
{
public:
    int32_t crossFadeFrame = 90;
    XentraString* secondClip = nullptr;
    XentraString* thirdClip = nullptr;
    float fadeLength = 0.25f;

    void Start();
    void Update();
    void OnCycle(XentraString* clip);

    // Not serialized.
    VelmoEngine::Animation* m_Animation = nullptr;
    int32_t m_StartFrame = 0;
    int32_t m_Cycles = 0;
};

class CharacterDriver : public VelmoEngine::MonoBehaviour
{
public:
    int32_t walkFrame = 40;
    float walkSpeed = 1.0f;
    XentraListRef<int32_t> waveFrames;
    int32_t stopFrame = 240;

    void Start();
    void Update();

    // Not serialized.
    VelmoEngine::Animator* m_Animator = nullptr;
    int32_t m_StartFrame = 0;
    int32_t m_States[2] = {0, 0};
};

void RegisterAnimationScripts(XentraImage* image);
} // namespace Samples
