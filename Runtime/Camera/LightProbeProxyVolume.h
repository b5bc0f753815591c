#pragma once
// Light probe proxy volumes: a regular grid of up to 32 x 32 x 32 points laid
// over a box, each sampling the light probes, so that a large object (or a
// group of them) receives probe lighting that varies across its extent. The
// grid's packed spherical-harmonics vectors and probe occlusion are kept as
// texel data, four texels per point (red, green, blue, occlusion).

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Transform.h"

struct LightingSnapshot;
class BaseRenderer;
class LightProbeProxyVolumeComponent;

enum LPPVBoundingBoxMode
{
    kLPPVBoxAutomaticLocal = 0,
    kLPPVBoxAutomaticWorld = 1,
    kLPPVBoxCustom = 2
};
enum LPPVResolutionMode
{
    kLPPVResolutionAutomatic = 0,
    kLPPVResolutionCustom = 1
};
enum LPPVRefreshMode
{
    kLPPVRefreshAutomatic = 0,
    kLPPVRefreshEveryFrame = 1,
    kLPPVRefreshViaScripting = 2
};

// A renderer below the volume's GameObject that takes part in its box.
struct LPPVContributor
{
    Matrix4x4f localToWorld;
    AABB localBounds;
    AABB worldBounds;
    int32_t probeCellHint = -1;
};

class Texture3D;

// One volume texture: width 4·X, height Y, depth Z, four floats a texel. The
// texels are filled here and copied into the hidden 3D texture the shaders
// sample; the texture goes with ReleaseVolumeTextures.
struct LPPVTexels
{
    int width = 0, height = 0, depth = 0;
    std::vector<Vector4f> texels;
    PPtr<Texture3D> texture;
    bool Matches(int w, int h, int d) const { return width == w && height == h && depth == d && !texels.empty(); }
};

struct LightProbeProxyVolume
{
    // By id: a destroyed Transform reads as none, at the origin.
    PPtr<Transform> transform;
    int32_t boundingBoxMode = kLPPVBoxAutomaticLocal;
    int32_t resolutionMode = kLPPVResolutionAutomatic;
    int32_t refreshMode = kLPPVRefreshAutomatic;
    int32_t customResolution[3] = {4, 4, 4};
    float probeDensity = 1.0f;
    Vector3f customBoxSize;
    Vector3f customBoxOrigin = Vector3f(0, 0, 0);
    bool probePositionMode = false; // false: outer points on the box faces; true: cell centres
    AABB box;
    float lastWorldBox[6] = {0, 0, 0, 0, 0, 0};
    int32_t resolution[3] = {1, 1, 1};
    int16_t index = -1;
    bool dirty = true;
    LPPVTexels combined[2];
    LPPVTexels realtime[2];
    int32_t currentBuffer = 0;
    std::vector<LPPVContributor> contributors; // gathered by the caller, hierarchy order
    LightProbeProxyVolumeComponent* component = nullptr; // gathers the contributors each frame

    LightProbeProxyVolume();
    Matrix4x4f GetVolumeToWorld() const;
    Matrix4x4f GetWorldToVolume() const;
    // The box the grid samples: the faces mode widens each axis by R / (R - 1).
    AABB GetSamplingBox() const;
};

// One axis of the automatic resolution: the nearer power of two to
// size · density (ties upwards); below 2 is 1.
int ComputeAutomaticLPPVResolution(float size, float density);
void UpdateVolumeBox(LightProbeProxyVolume& volume);
void UpdateVolumeResolution(LightProbeProxyVolume& volume);
// Recreates the textures whose size no longer matches the resolution;
// realtime textures only when wanted.
void UpdateVolumeTextures(LightProbeProxyVolume& volume, bool realtimeWanted);
// Copies the current buffer's texels into its textures and uploads them.
void ApplyVolumeTextures(LightProbeProxyVolume& volume);
// Destroys all four textures (main thread).
void ReleaseVolumeTextures(LightProbeProxyVolume& volume);
// The grid's sample points in fill order (x innermost), in world space.
void GetVolumeSamplePoints(const LightProbeProxyVolume& volume, std::vector<Vector3f>& out);
// Switches the buffer and fills the current texel data from the probes.
void FillVolumeSH(LightProbeProxyVolume& volume, const LightingSnapshot& snapshot, bool floatFormatSupported);
// A colour channel's packed vector (s3, s1, s2, s0 - s6), or with the
// constant first when the float format is missing.
Vector4f PackSHForTexture(const SphericalHarmonicsL2& sh, int channel, bool floatFormatSupported);


// The per-frame values a volume hands the renderers: the current buffer's
// texture ids, the default 3D texture where a texture is missing.
void FillLPPVRenderData(const LightProbeProxyVolume& volume, LPPVRenderData& out);

// Renderer ids 2, 13, 14, 16, 17, 18, 21 and 23 with 3D textures and a float
// texture format.
bool IsLightProbeProxyVolumeSupported();

class LightProbeProxyVolumeManager
{
public:
    void Add(LightProbeProxyVolume* volume);
    void Remove(LightProbeProxyVolume* volume);
    const std::vector<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    void MarkAutomaticVolumesDirty();
    // Once a frame before the cameras: updates every volume (refilling those
    // that need it when volumes are enabled) and rebuilds the render data.
    void Update(const LightingSnapshot& snapshot, bool volumesEnabled, bool realtimeWanted);
    const std::vector<LPPVRenderData>& GetRenderData() const { return m_RenderData; }
    // Whether this frame's update filled the volumes (the scene has probes,
    // the device supports volumes and the tier allows them).
    bool IsEnabledThisFrame() const { return m_EnabledThisFrame; }

private:
    void UpdateVolume(LightProbeProxyVolume& volume, int index, const LightingSnapshot& snapshot, bool volumesEnabled,
                      bool realtimeWanted);
    std::vector<LightProbeProxyVolume*> m_Volumes;
    std::vector<LPPVRenderData> m_RenderData;
    bool m_EnabledThisFrame = false;
};

void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();

// Whether any LOD group exists. The LOD module installs its answer at start-up;
// without it there are no groups.
typedef bool (*LODGroupPresenceQuery)();
void SetLODGroupPresenceQuery(LODGroupPresenceQuery query);
// Realtime coefficients are kept apart only for LOD cross-fades: wanted when
// realtime GI is on and at least one LOD group exists.
bool IsLPPVRealtimeWanted(bool realtimeGIOn);

// Once a frame before the cameras render: gathers each volume's renderers,
// decides whether volumes are filled this frame and updates the manager.
// Without volumes nothing happens.
void UpdateLightProbeProxyVolumes();
// The volume index a renderer's node takes: -1 unless volumes are filled
// this frame and the renderer's light probe usage is 2; then the volume of
// its own game object, else the one of its light probe volume override.
int GetProxyVolumeIndex(const BaseRenderer& renderer);

// The component: its stored settings feed the volume record the manager
// holds while the component is enabled. A new volume is dirty.
class LightProbeProxyVolumeComponent : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeProxyVolumeComponent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeProxyVolumeComponent(MemLabelId label, ObjectCreationMode mode);
    ~LightProbeProxyVolumeComponent() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Copies the stored settings into the volume record and marks it dirty.
    void ApplySettings();
    // The renderers of the game object's hierarchy (depth first) on active
    // game objects that use a proxy volume, as the volume's contributors.
    void GatherContributors();
    LightProbeProxyVolume& GetVolume() { return m_Volume; }

    int32_t m_BoundingBoxMode = kLPPVBoxAutomaticLocal;
    int32_t m_ResolutionMode = kLPPVResolutionAutomatic;
    int32_t m_RefreshMode = kLPPVRefreshAutomatic;
    int32_t m_ResolutionX = 4;
    int32_t m_ResolutionY = 4;
    int32_t m_ResolutionZ = 4;
    float m_ProbeDensity = 1.0f;
    Vector3f m_BoundingBoxSize;   // +inf on each axis until computed
    Vector3f m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    bool m_ProbePositionMode = false;

private:
    LightProbeProxyVolume m_Volume;
    // Whether the manager lists m_Volume: the destructor may run on the
    // batch-delete thread and must not walk the manager's list needlessly.
    bool m_InManager = false;
};
void RegisterLightProbeProxyVolumeClass();
