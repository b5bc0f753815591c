#pragma once
// Render textures whose pixels a material computes: initialised once (from a
// material, a texture or a colour), then updated by drawing rectangular
// zones with their material, possibly reading their own previous contents
// through a second buffer and other such textures. The manager holds their
// lists and brings them up to date once per frame in dependency order.

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Material;
class RenderTexture;
class Texture;
struct DeviceDepthState;

struct CustomRenderTextureUpdateZone
{
    Vector3f center = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f size = Vector3f(1, 1, 1);
    float rotation = 0;
    int32_t pass = -1; // -1: the texture's shader pass
    bool swap = false;
};

// What the manager keeps of one texture. The render texture belongs to the
// caller; the second buffer is the manager's.
struct CustomRenderTexture
{
    RenderTexture* texture = nullptr;
    Material* material = nullptr;
    int32_t shaderPass = 0;
    uint32_t materialHash = 0;
    int32_t initializationSource = 0; // 1: from the initialisation material
    Material* initializationMaterial = nullptr;
    uint32_t initializationMaterialHash = 0;
    ColorRGBAf initializationColor = ColorRGBAf(1, 1, 1, 1);
    Texture* initializationTexture = nullptr;
    int32_t initializationMode = 0; // 1: every frame
    int32_t updateMode = 0;         // 1: continuously
    float updatePeriod = 0;
    float accumulatedTime = 0;
    int32_t updateZoneSpace = 0; // 1: pixels, else 0..1
    std::vector<CustomRenderTextureUpdateZone> zones;
    uint32_t cubeFaceMask = 0x3F;
    bool doubleBuffered = false;
    RenderTexture* secondBuffer = nullptr;
    bool wrapZones = false;
    bool zonesChanged = true;
    std::set<int32_t> dependencies, dependents; // texture instance ids

    struct Batch
    {
        int32_t pass;
        int32_t zoneCount;
        bool swap;
    };
    // Derived from the zones: what the update shader reads per zone.
    std::vector<Vector4f> centers, sizesAndRotations;
    std::vector<float> primitiveIDs;
    std::vector<Batch> batches;
};

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    // Once per frame (the time manager's frame count and delta); a second
    // call in the same frame does nothing.
    void Update(int32_t frameCount, float deltaTime);
    // Run at every start of the graphics device (the manager registers it
    // for as long as it lives): the textures are initialised and updated
    // again on the next update.
    void OnGraphicsCallback();

    // The lists, as the owner of the textures fills them.
    void AddTexture(CustomRenderTexture* texture);
    void RemoveTexture(CustomRenderTexture* texture);
    std::vector<CustomRenderTexture*>& GetInitializeEveryFrame() { return m_InitializeEveryFrame; }
    std::vector<CustomRenderTexture*>& GetContinuous() { return m_Continuous; }
    std::vector<CustomRenderTexture*>& GetUpdateThisFrame() { return m_UpdateThisFrame; }
    std::vector<CustomRenderTexture*>& GetInitializeThisFrame() { return m_InitializeThisFrame; }
    void QueueDependencyRefresh(CustomRenderTexture* texture) { m_RefreshDependencies.push_back(texture); }
    void SetContinuousNeedsSorting() { m_SortContinuous = true; }

    // Steps of the update, open to the owner and tests.
    static void RebuildZones(CustomRenderTexture& texture);
    void RefreshDependencies(CustomRenderTexture& texture);
    // Sorted so that every texture comes after those it depends on.
    void SortByDependencies(std::vector<CustomRenderTexture*>& list) const;
    void ReconcileSecondBuffer(CustomRenderTexture& texture);
    void InitializeTexture(CustomRenderTexture& texture);
    void UpdateList(std::vector<CustomRenderTexture*>& list, bool sort);
    // The copy material and depth state, made once.
    void EnsureResources();

private:
    CustomRenderTexture* FindByTexture(const Texture* texture) const;
    void CollectDependencies(const CustomRenderTexture& texture, std::set<int32_t>& out) const;
    void InitializeSlice(CustomRenderTexture& texture, RenderTexture& target, int slice);
    void UpdateSlice(CustomRenderTexture& texture, RenderTexture& target, int slice);

    std::vector<CustomRenderTexture*> m_All, m_InitializeThisFrame, m_InitializeEveryFrame, m_Continuous,
        m_UpdateThisFrame, m_RefreshDependencies;
    bool m_Initialized = false;
    bool m_SortContinuous = false;
    PPtr<Material> m_CopyMaterial;
    DeviceDepthState* m_DepthState = nullptr;
    int32_t m_LastFrame = -1;
    int32_t m_Centers, m_SizesAndRotations, m_PrimitiveIDs, m_Parameters, m_Info, m_Self2D, m_Self3D, m_SelfCube;
};

// The process's manager: made when graphics start, destroyed at shutdown.
CustomRenderTextureManager* GetCustomRenderTextureManagerPtr();
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
// Player-loop slot 85 (in a rendering frame, while the device state is
// valid) updates the manager with the time manager's frame; installed with
// graphics.
void InstallCustomRenderTextureUpdate();
void UninstallCustomRenderTextureUpdate();
