#pragma once
// The record that holds a light's settings and every value derived from
// them. It is reference counted: the Light component holds one reference and
// each piece of frame work that reads the light takes its own, so jobs keep a
// consistent snapshot while the main thread edits the light (the component
// copies the record before writing whenever others hold it).
//
// Also here: the global list of enabled lights, the falloff curve and the
// small queries on lights that the render code shares.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Light;
class TransformChangeDispatch;
class EventCommandBufferLists;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2
};

enum LightmapBakeType : int32_t
{
    kLightmapBakeMixed = 1,
    kLightmapBakeBaked = 2,
    kLightmapBakeRealtime = 4
};

enum { kLightEventCount = 6 };

struct LightmapBakeMode
{
    int32_t lightmapBakeType = kLightmapBakeRealtime;
    int32_t mixedLightingMode = 2;
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;
};

struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

// Sixteen slots handed to vertex lighting; slot 15 holds the type.
struct VertexLightData
{
    float slots[16] = {};

    int32_t GetType() const { return static_cast<int32_t>(slots[15]); }
    Vector4f GetColor() const { return Vector4f(slots[8], slots[9], slots[10], slots[11]); }
};

// A texture as the render code binds it: ids, sizes and decode factors. A
// texture id of 0 means no texture.
struct TextureBindingInfo
{
    uint32_t textureID = 0;
    int32_t properties[3] = {0, 0, 0};
    float texelSizeX = 1.0f;
    float texelSizeY = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    float decodeValues[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

// The falloff table shared by the lights of one realtime GI manager: 16
// floats, reference counted.
class VelmoInputLightFalloffTable
{
public:
    VelmoInputLightFalloffTable();
    virtual void DestroyContents();
    virtual ~VelmoInputLightFalloffTable();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the table data with the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    const float* GetData() const { return m_Data; }

private:
    std::atomic<int32_t> m_RefCount;
    float* m_Data;
};

// What the realtime GI code keeps per light, followed by the falloff table.
struct RealtimeGILightRecord
{
    uint64_t block[7] = {};
    VelmoInputLightFalloffTable* falloffTable = nullptr;

    void Clear();
    // Takes a reference to the GI manager's table when one exists.
    void AttachFalloffTable();
    const float* GetFalloffTableData() const { return falloffTable ? falloffTable->GetData() : nullptr; }
    void Destroy();
};

// The realtime GI manager's falloff table, made when it is first needed.
// Null while no GI manager exists (the installer below decides).
typedef VelmoInputLightFalloffTable* (*GIFalloffTableProvider)();
void SetGIFalloffTableProvider(GIFalloffTableProvider provider);
// Makes a table filled with the falloff at the GI sample distances.
VelmoInputLightFalloffTable* CreateGIFalloffTable();

class SharedLightData
{
public:
    explicit SharedLightData(MemLabelId label);
    // A copy with its own reference count of 1; the falloff table is shared.
    SharedLightData(const SharedLightData& other, MemLabelId label);
    ~SharedLightData();
    SharedLightData& operator=(const SharedLightData&) = delete;

    static SharedLightData* Create(MemLabelId label);
    static SharedLightData* CreateCopy(const SharedLightData& other, MemLabelId label);

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The releaser that brings the count to 0 destroys and frees the record.
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void UpdateDerivedValues();
    void BuildVertexLightData(VertexLightData& out) const;
    bool HasExtent() const;
    bool HasShadows() const { return m_Shadows.m_Type != 0; }
    // Range, or the area range for area lights.
    float GetEffectiveRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }
    Vector3f GetPosition() const { return m_LightToWorld.GetPosition(); }
    Vector3f GetForward() const { return m_LightToWorld.GetAxisZ(); }
    float GetLuminance() const { return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b); }

    MemLabelId m_Label;
    mutable std::atomic<int32_t> m_RefCount;
    int32_t m_OwnerInstanceID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotInvCos;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    int32_t m_Cookie;
    TextureBindingInfo m_CookieBinding;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    ShadowSettings m_Shadows;
    VertexLightData m_VertexLightData;
    ColorRGBAf m_FinalColor;
    float m_AreaRange;
    // Per light event, the attached command buffers (the list type belongs
    // to the command-buffer code); null while its hooks are not installed.
    EventCommandBufferLists* m_CommandBuffers;
    Matrix4x4f m_LightToWorld;
    Matrix4x4f m_WorldToLight;
    float m_BounceIntensity;
    RealtimeGILightRecord m_GIRecord;
};

// Colour-space conversions of the light code, per channel.
float LightGammaToLinear(float x);
float LightLinearToGamma(float x);

// x is the squared distance over the squared range.
float LightFalloff(float x);
// Four (squared distance, squared range) pairs.
void LightFalloff4(const float d2[4], const float r2[4], float out[4]);

// 2 fully baked, 1 mixed with subtractive lighting, 0 realtime.
int GetLightBakeState(const SharedLightData& data);
bool IsLightActiveForRendering(const SharedLightData& data, uint32_t layerMask);
float GetRenderModeImportanceBias(int renderMode);
// The index of the brightest light (shadowed lights count 16 times), -1
// when none qualifies; not-important lights never do.
int FindMainLightIndex(const SharedLightData* const* lights, int count);

// The enabled lights in the order they were enabled. A light carries its
// own link.
struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;

    ~LightListNode() { RemoveFromList(); }
    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    void AddLight(Light& light);
    void RemoveLight(Light& light);
    // Unlinks a light that is going away, without touching its transform.
    void ForgetLight(Light& light);
    bool IsTransformUnchanged(const Light& light) const;
    void UpdateChangedLights();

    // Iteration: for (LightListNode* n = First(); n != End(); n = n->next).
    LightListNode* First() const { return m_Head.next; }
    const LightListNode* End() const { return &m_Head; }
    int GetLightCount() const { return m_Count; }
    int GetSystemIndex() const { return m_TransformSystem; }

private:
    void EnsureTransformSystem();
    LightListNode m_Head;
    int m_Count;
    int m_TransformSystem;
    TransformChangeDispatch* m_Dispatch = nullptr; // the one m_TransformSystem belongs to
};

void CreateLightManager();
void DestroyLightManager();
LightManager* GetLightManagerPtr();
// Made on first use when the start-up has not made it.
LightManager& GetLightManager();

// The brightest directional light of the light list (the active ones only
// when asked), or null.
Light* FindMainDirectionalLight(bool onlyActive);
