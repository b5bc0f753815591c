#pragma once
// Level-of-detail groups: the per-group data the camera selection needs,
// the per-camera selection of the drawn level(s) as a bit mask per group,
// the cross-fade state machine and the per-renderer fade value.

#include <cstdint>

#include "Runtime/Camera/LODSourceRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

class GameObject;
class Renderer;
class Transform;

enum
{
    kMaxLODLevels = 8,
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadePercentage = 2
};

// Fade descriptors of a level (a positive float is a band width instead).
const uint32_t kLODDescriptorPercentage = 0x80000000u;
const uint32_t kLODDescriptorAnimated = 0x80000001u;
const uint32_t kLODDescriptorAnimatedFadeIn = 0x80000003u;

struct LODLevel
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<int32_t> renderers; // instance ids
};

// A group of levels. No component class makes these in this engine; the
// manager reads them when something hands one over.
struct LODGroup
{
    int32_t instanceID = 0;
    GameObject* gameObject = nullptr;
    Vector3f localReferencePoint = Vector3f(0, 0, 0);
    float size = 1.0f;
    int32_t fadeMode = kLODFadeNone;
    uint8_t animateCrossFading = 0;
    dynamic_array<LODLevel> levels;
    int32_t groupSlot = 0;
    dynamic_array<Renderer*> rendererPointers;
};

struct LODGroupSelection
{
    Vector3f worldReferencePoint;
    float worldSize;
    float maxDistance;
    uint32_t levelCount;
    float thresholds[kMaxLODLevels];
    uint32_t fadeDescriptors[kMaxLODLevels];
    LODGroup* group;
    uint8_t forcedMask;
};

struct LODCameraFadeState
{
    explicit LODCameraFadeState(MemLabelId label) : activeMasks(label), fadeValues(label) {}
    int32_t cameraInstanceID = 0;
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> activeMasks;
    dynamic_array<float> fadeValues;
};

struct LODCameraParameters
{
    int32_t orthographic = 0;
    Vector3f position = Vector3f(0, 0, 0);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

struct LODDataForCamera
{
    const uint8_t* activeMasks = nullptr;
    const float* fadeValues = nullptr;
    uint32_t slotCount = 0;
};

class LODGroupManager
{
public:
    explicit LODGroupManager(MemLabelId label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int GetIndex() const { return m_Index; }

    // Group slots beyond 0 (slot 0 stands for no group). Grows the records
    // and every camera state together; the new slot's records are zero.
    int AddGroupSlot();
    uint32_t GetGroupSlotCount() const { return static_cast<uint32_t>(m_Groups.size()); }
    LODGroupSelection& GetGroupRecord(int slot) { return m_Groups[slot]; }

    void UpdateGroup(int slot, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateChangedGroups();

    LODDataForCamera GetCameraLODData(int cameraInstanceID, const LODCameraParameters& camera, float timeStep);
    // The same with the clock given (GetCameraLODData reads the start-up clock).
    LODDataForCamera GetCameraLODDataAt(int cameraInstanceID, const LODCameraParameters& camera, float timeStep, double now);
    void RemoveCamera(int cameraInstanceID);
    void RemoveStaleCameras();
    void RemoveStaleCamerasAt(double now);
    size_t GetCameraStateCount() const { return m_CameraStates.size(); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }

    static void CollectManagers(dynamic_array<LODGroupManager*>& out, uint32_t skipTerrainFlags);

private:
    void RemoveCameraAt(size_t index);
    void SelectForCamera(LODCameraFadeState& state, const LODCameraParameters& camera, float timeStep);

    int32_t m_Index;
    dynamic_array<LODGroupSelection> m_Groups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeDuration;
    dynamic_array<LODCameraFadeState*> m_CameraStates;
    MemLabelId m_Label;
};

LODGroupManager* GetLODGroupManager();
// Start-up and shut-down of the global manager (also run by the runtime
// initialise/clean-up registration); tests call them directly.
void InitializeLODGroupManager();
void CleanupLODGroupManager();
// The change-tracking systems of the global manager, -1 before start-up.
int GetLODReferencePointSystem();
int GetLODGroupRebuildSystem();

// Level selection of one record (exposed for tests).
void SelectLODLevel(const LODGroupSelection& record, int firstLevel, uint32_t startBit, uint8_t& mask, float& fade,
                    float relativeDistance, float fadeStep);

// Group slot and level mask of a renderer's instance id in a group; slot -1
// and mask 0 without group.
void GetRendererLODMembership(const LODGroup* group, int32_t rendererInstanceID, int32_t& slot, uint8_t& mask);
// Gives every renderer named by the group's levels the group's slot and its
// level mask (culling then draws it only in the selected levels), and takes
// them away again.
void AttachLODGroupRenderers(LODGroup& group);
void DetachLODGroupRenderers(LODGroup& group);
void RemoveRendererFromLODGroup(LODGroup& group, Renderer* renderer);

// The shader inputs of a node's fade value: the vector (|v|, quantised |v|,
// 0, 0) and which of the two keywords is on (0 none, 1 percentage, 2
// cross-fade).
void GetLODFadeShaderParams(float fade, float outVector[4], int& keyword);
