#pragma once
// Pose data for animated characters.
//
// PoseLibrary holds id-tagged pose records whose entries pair a source
// transform with a target; capturing stores each source's pose relative
// to the target's parent, so a target can later be blended toward it.
// BlendShapeMirror lets scaled driver transforms (moved by ordinary
// animation) drive blend shapes: every frame after animation, driver j's
// local x scale x 100 becomes blend shape j's weight on each target mesh.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class SkinnedMeshRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class PoseEntry : public XentraObject
{
public:
    VelmoEngine::Transform* source = nullptr;
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 capturedPosition = {};
    VelmoEngine::Quaternion capturedRotation = {0.0f, 0.0f, 0.0f, 1.0f};

    void Capture();
};

class PoseRecord : public XentraObject
{
public:
    int32_t id = 0;
    XentraListRef<PoseEntry*> entries;
};

class PoseTag : public XentraObject
{
public:
    int32_t id = 0;
};

class PoseMarker : public XentraObject
{
public:
    int32_t value = -1;

    void Ctor() { value = -1; }
};

class PoseLibrary : public XentraObject
{
public:
    XentraListRef<PoseRecord*> poses;
    XentraListRef<PoseTag*> others;

    void CaptureAll();
    PoseRecord* FindPose(int32_t id);
    PoseTag* FindOtherPose(int32_t id);
};

class BlendShapePair : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Transform*> drivers;
    XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> targets;
};

class BlendShapeMirror : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<BlendShapePair*> pairs;

    void Ctor();
    void AddPair(XentraArrayRef<VelmoEngine::Transform*> drivers, XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> targets);
    void AddSingle(VelmoEngine::Transform* driver, VelmoEngine::SkinnedMeshRenderer* target);
    void Apply();
};

void RegisterPoseToolClasses(XentraImage* image);
} // namespace Game
