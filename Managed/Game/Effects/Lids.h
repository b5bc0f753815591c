#pragma once
// Small transform movers. HingedLid swings a part open about an axis by a
// curve over openTime and back; DoubleLid opens two together (the elevator's
// fuse box, opened and closed by the car's range events). StretchLink
// stretches a visual piece (a rope) from this object to the anchor of its
// joint's connected body, thinner as it stretches. RotationStack sets a
// transform to its rest rotation times its sources' offset rotations.
// ChildMirror turns the renderers under a root half a turn about world up
// and flips the root's direction setting, once at start: a figure built
// facing one way, placed facing the other.
//
// Engine messages: StretchLink "Awake" and "Update", ChildMirror "Start";
// the others are modular behaviours stepped in the root's first managed
// step.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Joint;
}

namespace Game
{
class HingedLid : public ModularBehaviour
{
public:
    VelmoEngine::Transform* lid = nullptr;
    float openTime = 1.5f;
    float openAngle = 160.0f;
    VelmoEngine::AnimationCurve* swingCurve = nullptr;
    VelmoEngine::Vector3 hingeAxis = {0.0f, 1.0f, 0.0f};
    float currentAngle = 0.0f;
    VelmoEngine::Quaternion restRotation = {};
    float progress = 0.0f;
    bool opening = false;
    bool opened = false;

    void OnBeginHook() override { ModularBehaviour::OnBeginHook(); CaptureRest(); }
    void OnUpdateHook() override { ModularBehaviour::OnUpdateHook(); Step(); }
    void Open() { opening = true; }
    void Close() { opening = false; }
    bool HasOpened() { return opened; }
    void CaptureRest();
    void Step();
};

class DoubleLid : public ModularBehaviour
{
public:
    HingedLid* first = nullptr;
    HingedLid* second = nullptr;

    void OpenBoth();
    // Closes both (the range events' end listener).
    void CloseBoth();
    bool HaveBothOpened();
};

class StretchLink : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* piece = nullptr;
    VelmoEngine::Transform* heightSource = nullptr;
    VelmoEngine::Joint* joint = nullptr;
    float fixedHeight = 0.0f;
    VelmoEngine::Vector3 baseScale = {};
    float restLength = -1.0f;

    void Awake();
    void Step();
};

// A component that offers an offset rotation to a RotationStack.
class RotationOffsetSource : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Quaternion offset = {0.0f, 0.0f, 0.0f, 1.0f};

    virtual VelmoEngine::Quaternion GetOffsetRotation() { return offset; }
};

class RotationStack : public ModularBehaviour
{
public:
    VelmoEngine::Transform* target = nullptr;
    XentraArrayRef<RotationOffsetSource*> sources;
    VelmoEngine::Quaternion restRotation = {};

    void OnBeginHook() override;
    void OnUpdateHook() override { ModularBehaviour::OnUpdateHook(); Step(); }
    void Step();
};

// A component with a 2D facing direction that a mirror flips.
class DirectionSetting : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Vector2 direction = {1.0f, 0.0f};
};

class ChildMirror : public VelmoEngine::MonoBehaviour
{
public:
    DirectionSetting* root = nullptr;

    void Start();
};

void RegisterLidEffectClasses(XentraImage* image);
} // namespace Game
