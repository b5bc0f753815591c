#pragma once
// Reflection probes: the manager keeps the enabled probes, schedules and runs
// realtime refreshes (spread over frames when asked) through a hidden probe
// camera, pools the cube render textures that work needs, publishes the
// per-frame probe boxes and shader data, and picks for every renderer the two
// probes it blends.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
class Texture;
class Transform;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1
};
enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2
};
enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2
};
enum ReflectionProbeTimeSlicingMode
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2
};
enum ProbeRefreshStepType
{
    kProbeStepRenderFaces = 0,
    kProbeStepFirstConvolution = 1,
    kProbeStepFinish = 2,
    kProbeStepEverything = 3
};

struct ProbeRenderPoolEntry
{
    uint64_t key[2] = {0, 0};
    bool free = false;
    RenderTexture* textureA = nullptr;
    RenderTexture* textureB = nullptr;
    bool ownsTextures = true;
};

// A probe's settings and refresh state as the manager uses them.
class ReflectionProbe
{
public:
    int32_t instanceID = 0;
    std::string name;
    // The probe's transform by instance id, looked up at use: a teardown that
    // frees objects by type may free it before the probe leaves the manager.
    // None (or gone): at the origin, unrotated, unit scale.
    int32_t transformID = 0;

    int32_t type = kReflectionProbeTypeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = kReflectionProbeRefreshOnAwake;
    int32_t timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    int32_t resolution = 128;
    int16_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.0f);
    int32_t bakedTextureID = 0;
    int32_t customTextureID = 0;
    float intensity = 1.0f;
    float blendDistance = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;
    uint64_t sceneCullMask = ~0ull;

    bool refreshPending = false;
    float lastRenderTime = 0.0f;
    int32_t renderID = -1;
    int64_t dataIndex = -1;
    bool rendering = false;
    // The probe's own result texture (when it renders to no target), by
    // instance id for the same reason; released when the probe is destroyed.
    int32_t realtimeTextureID = 0;
    bool realtimeTextureValid = false;
    ProbeRenderPoolEntry* poolEntry = nullptr;
    int32_t renderTargetID = 0;

    Transform* GetTransform() const;
    RenderTexture* GetRealtimeTexture() const;
    Vector3f GetPosition() const;
    Matrix4x4f GetLocalToWorld() const;
};

// Destroys a probe's own result texture (if it is still alive).
void ReleaseProbeResultTexture(ReflectionProbe& probe);

struct ProbeRefreshStep
{
    ReflectionProbe* probe;
    int32_t faceMask; // bit n: cube face n; 63 all
    int32_t type;
};

struct ReflectionProbeShaderData
{
    uint32_t textureID = 0;
    Vector4f decode = Vector4f(0, 0, 0, 0);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld;
    int16_t importance = 0;
    int32_t textureInstanceID = 0;
    bool boxProjection = false;
    int32_t probeInstanceID = 0;
    int32_t valid = 1;
    uint64_t sceneCullMask = ~0ull;
};

struct NodeReflectionProbeSlot
{
    float center[3] = {0, 0, 0};
    float extents[3] = {0, 0, 0};
    int32_t textureID = 0;
    Vector4f decode = Vector4f(0, 0, 0, 0);
    Vector3f position = Vector3f(0, 0, 0);
    float boxProjection = 0.0f;
};
struct NodeReflectionProbes
{
    NodeReflectionProbeSlot slots[2];
    float blendFactor = 0.0f;
    // The probe data entries of the slots; -1: the default block's slot.
    int16_t indices[2] = {-1, -1};
};

// What the manager publishes each frame (and copies into a camera's culling
// output).
struct ReflectionProbeFrameData
{
    std::vector<AABB> boxes;
    std::vector<ReflectionProbeShaderData> entries;
    NodeReflectionProbes defaultBlock;
};

// Where a renderer looks for probes: its bounds, and the probe an anchor
// forces (-1: none).
struct ReflectionProbeAnchorResult
{
    AABB bounds;
    int64_t forcedIndex = -1;
    int16_t forcedImportance = 0;
};

// The camera and filtering services a refresh uses; a missing one does
// nothing (and a missing convergence query counts as converged).
struct ReflectionProbeRenderServices
{
    void (*renderToCubemap)(Camera& camera, RenderTexture* target, int faceMask) = nullptr;
    void (*convolveCubemap)(RenderTexture* source, RenderTexture* scratch, int a, int faceMask, int b, int c, int d) =
        nullptr;
    void (*copyCubemap)(RenderTexture* source, RenderTexture* destination) = nullptr;
    bool (*isRealtimeGIConverged)() = nullptr;
};
void SetReflectionProbeRenderServices(const ReflectionProbeRenderServices& services);
// The services over the camera's cube render and the cube filters.
void InstallReflectionProbeRenderServices();
// A renderer's two probes and blend factor for its render node, from the
// manager's probe data (none without a manager or probes).
void FillNodeReflectionProbes(int usage, Transform* anchor, const AABB& bounds, int16_t indices[2], float& blend);
// The slots a node's indices name, with box-projection boxes grown to the
// node's bounds; the default block for -1.
void GetNodeReflectionSlots(const int16_t indices[2], float blend, const AABB& bounds, NodeReflectionProbes& out);

class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();

    void AddProbe(ReflectionProbe* probe);
    void RemoveProbe(ReflectionProbe* probe);
    const std::vector<ReflectionProbe*>& GetEnabledProbes() const { return m_EnabledProbes; }

    int32_t RenderProbe(ReflectionProbe* probe, int timeSlicingMode, int32_t renderTargetID, bool force);
    void ScheduleEveryFrameProbes();
    void RenderAllProbesNow();
    bool ProcessRefreshSteps();

    void SetDefaultReflection(int32_t textureID, float intensity);
    int32_t GetDefaultReflectionID() const { return m_DefaultReflectionID; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }

    void RebuildProbeData();
    void CopyProbeData(ReflectionProbeFrameData& out) const { out = m_Data; }
    const ReflectionProbeFrameData& GetProbeData() const { return m_Data; }

    ProbeRenderPoolEntry* AcquirePoolEntry(ReflectionProbe& probe);
    void ReleaseFreePoolEntries(bool destroyTextures);
    const std::vector<ProbeRenderPoolEntry*>& GetPool() const { return m_Pool; }
    size_t GetImmediateStepCount() const { return m_ImmediateSteps.size(); }
    size_t GetTimeSlicedStepCount() const { return m_TimeSlicedSteps.size(); }
    Camera* GetProbeCamera() const { return m_Camera; }

private:
    bool IsEnabled(const ReflectionProbe* probe) const;
    void AddStep(const ProbeRefreshStep& step);
    void ExecuteStep(const ProbeRefreshStep& step);
    void RenderFaces(ReflectionProbe* probe, int faceMask);
    void RenderCube(ReflectionProbe* probe, int faceMask);
    void RenderCard(ReflectionProbe& probe);
    void Convolve(ReflectionProbe& probe, bool finish);
    void Finish(ReflectionProbe& probe);
    void FillProbeData(ReflectionProbe& probe);
    void BuildDefaultBlock();
    Camera& GetOrCreateCamera();
    void ForgetProbe(ReflectionProbe* probe);

    int32_t m_DefaultReflectionID;
    float m_DefaultIntensity;
    Camera* m_Camera;
    std::vector<ReflectionProbe*> m_EnabledProbes;
    int32_t m_LastQualityFlag;
    bool m_NotRendering;
    std::vector<ProbeRenderPoolEntry*> m_Pool;
    std::vector<ProbeRefreshStep> m_ImmediateSteps;
    std::deque<ProbeRefreshStep> m_TimeSlicedSteps;
    ReflectionProbeFrameData m_Data;
};

void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
ReflectionProbeManager* GetReflectionProbeManagerPtr();

// How deep probe rendering is nested (raised while a probe cube renders).
int GetRenderingReflectionProbeDepth();

// Probe queries the render loops use.
int32_t GetProbeTexture(const ReflectionProbe& probe);
Vector4f GetProbeDecodeValues(const ReflectionProbe& probe);
Vector3f GetProbeBoxHalfSize(const ReflectionProbe& probe);
Vector3f GetProbeBoxCenter(const ReflectionProbe& probe);
AABB GetProbeBox(const ReflectionProbe& probe);
// The texture, or the built-in black cube (isBlackCube set) when it is gone.
Texture* GetTextureOrBlackCube(int32_t textureID, bool* isBlackCube);
Vector4f GetDefaultDecodeValues(int32_t textureID, float intensity);

// Creates a probe's render texture (a pool texture or its own result).
RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, int32_t renderTargetID);
// The resolution a probe renders at: the live target's width, else its own,
// clamped to 16..2048 with a warning.
int GetProbeResolution(const ReflectionProbe& probe, int32_t renderTargetID, bool warn);

void ResolveProbeAnchor(const ReflectionProbeFrameData& data, const std::vector<ReflectionProbe*>& probes,
                        Transform* anchor, const ReflectionProbe* anchorProbe, const AABB& rendererBounds,
                        ReflectionProbeAnchorResult& out);
// usage: the renderer's reflection-probe usage (0 off, 1 blend probes, 2
// blend probes and skybox, 3 simple).
void GetNodeReflectionProbes(const ReflectionProbeFrameData& data, int usage, const ReflectionProbeAnchorResult& anchor,
                             const NodeReflectionProbes& defaultBlock, NodeReflectionProbes& out);

inline constexpr char kProbeTextureRefName[] = "PPtr<Texture>";
typedef NamedReference<kProbeTextureRefName> ProbeTextureRef;

// The reflection probe component: its settings as stored, a probe record in
// the manager's enabled list while it is enabled and active. A realtime probe
// that refreshes on awake is scheduled when it joins.
class ReflectionProbeComponent : public Behaviour
{
    DECLARE_OBJECT_CLASS(ReflectionProbeComponent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ReflectionProbeComponent(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~ReflectionProbeComponent() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Copies the stored settings into the record (and the probe data when it
    // is enabled).
    void ApplySettings();
    ReflectionProbe& GetProbe() { return m_Probe; }

    int32_t m_Type = kReflectionProbeTypeCube;
    int32_t m_Mode = kReflectionProbeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    int32_t m_Resolution = 128;
    int16_t m_Importance = 1;
    Vector3f m_BoxSize = Vector3f(10, 10, 10);
    Vector3f m_BoxOffset = Vector3f(0, 0, 0);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.0f);
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_UseOcclusionCulling = true;
    ProbeTextureRef m_BakedTexture;
    ProbeTextureRef m_CustomBakedTexture;

private:
    ReflectionProbe m_Probe;
};
void RegisterReflectionProbeClass();
