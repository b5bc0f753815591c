#pragma once
// The vacuums' puppet: an animated model whose bones are bound by name to
// each vacuum's bones. A vacuum left still near where it was bound while
// the room has been quiet for 10 s comes alive: its bones blend (at 0.5 a
// second) into the model's pose and its body turns kinematic, following
// the last bone; touched, held by slimes, switched on or stamped within
// the last second, it blends back to physics at 10 a second from the pose
// it had at the switch. While both are animated the model plays a random
// idle clip every 12 s, then returns to its rest clip.
//
// Each binding's puppetId is the mode of the vacuum it is bound to (1 the
// sucking one, 2 the blowing one).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationCurve;
} // namespace VelmoEngine

namespace Game
{
class PuppetBinding;
class TouchBehaviour;
class VacuumToy;

class VacuumPuppetModule : public BehaviourModule
{
public:
    XentraListRef<PuppetBinding*> puppets;
    VelmoEngine::Animation* animation = nullptr;
    VelmoEngine::AnimationCurve* blendCurve = nullptr;
    VelmoEngine::AnimationClip* restClip = nullptr;
    XentraListRef<VelmoEngine::AnimationClip*> idleClips;
    TouchBehaviour* activitySource = nullptr;
    float idleTimer = 0.0f;

    void OnDeferredStartHook() override { Bind(); }
    void OnUpdateHook() override;

    void Bind();
    PuppetBinding* FindPuppet(int32_t id);
    bool AllAnimated();
    void UpdateBlend();
    void SyncBodies();
    void PlayRandomIdle();

private:
    void BindVacuum(VacuumToy* vacuum);
    static void SaveTemplatePoses(PuppetBinding* r);
};

class VacuumPuppetAnimator : public ModularBehaviour
{
public:
    VacuumPuppetModule* puppetModule = nullptr;
    VelmoEngine::Component* scaleSource = nullptr;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void CopyScale();
};

void RegisterVacuumPuppetClasses(XentraImage* image);
} // namespace Game
