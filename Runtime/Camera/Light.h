#pragma once
// The component that puts a light into the scene. Almost all of its state
// lives in a reference-counted SharedLightData record; every change goes
// through copy-on-write, so render jobs holding the record keep the values
// they took.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GameCode/Behaviour.h"

class Texture;
class Transform;
class GenericPropertyBinding;

inline constexpr char kFlareRefName[] = "PPtr<Flare>";
typedef NamedReference<kFlareRefName> FlareRef;

// The halo list and the lens flare manager, installed by their owners. Each
// function may be null: a light then simply has no entry.
struct LightHaloFlareHooks
{
    // Returns a handle, 0 when the list cannot give one.
    int (*addHalo)() = nullptr;
    void (*removeHalo)(int handle) = nullptr;
    void (*updateHalo)(int handle, Transform* transform, ColorRGBA32 color, float size, uint32_t layerMask) = nullptr;
    // Whether a flare asset id names a flare.
    bool (*flareExists)(int32_t flareID) = nullptr;
    // Returns an entry index, -1 when none can be given.
    int (*addFlare)() = nullptr;
    struct FlareEntry
    {
        bool visible;
        Transform* transform;
        int32_t flareID;
        bool directional;
        float brightness;
        float fadeSpeed;
        ColorRGBAf color;
        uint32_t layerMask;
        int32_t kind;
    };
    void (*updateFlare)(int index, const FlareEntry& entry) = nullptr;
    void (*hideFlare)(int index) = nullptr;
    // The render settings' halo strength, flare strength and flare fade speed.
    float (*haloStrength)() = nullptr;
    float (*flareStrength)() = nullptr;
    float (*flareFadeSpeed)() = nullptr;
};
void SetLightHaloFlareHooks(const LightHaloFlareHooks& hooks);
const LightHaloFlareHooks& GetLightHaloFlareHooks();

class RenderingCommandBuffer;

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The record as it is now (not private: readers only).
    const SharedLightData& GetLightData() const { return *m_Data; }
    // The record brought up to date for this frame: transform changes that
    // are still pending are applied first.
    const SharedLightData& GetLightDataForRendering();
    // Makes the record private and returns it for writing.
    SharedLightData& GetWritableLightData();
    void UnshareLightData();

    void RefreshDerivedData();
    void UpdateTransformData();
    void UpdateHalo();
    void UpdateFlare();

    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetType(int type);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetRenderMode(int mode);
    void SetCullingMask(uint32_t mask);
    void SetShadowType(int type);
    void SetCookie(Texture* cookie);
    void SetDrawHalo(bool draw);
    void SetFlare(int32_t flareID);
    void SetColorTemperature(float kelvin);
    void SetUseColorTemperature(bool use);

    // ---- Command buffers run at the light's events (LightCommandBuffers.cpp);
    // passMask picks the shadow passes (cascades, cube faces) they run for.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t passMask = 0xFFFFFFFFu);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount(int event) const;

    int GetLightType() const { return m_Data->m_Type; }
    Texture* GetCookie() const;
    int32_t GetFlareID() const { return m_Flare.instanceID; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    Transform* GetTransformPtr() const;
    LightListNode& GetListNode() { return m_ListNode; }

    // Every live light runs RefreshDerivedData.
    static void RefreshAllLights();
    // The animatable properties of lights (made at class registration).
    static GenericPropertyBinding* GetAnimationBinding();

private:
    // Leaves the light list and drops the component's record.
    void ReleaseLightData();
    // The transform's matrices into the record.
    void CopyTransformMatrices();
    void UpdateCookieBinding();
    void ValidateCookie();

    LightListNode m_ListNode;
    SharedLightData* m_Data;
    FlareRef m_Flare;
    int m_HaloHandle;
    int m_FlareHandle;
};

// Fills a texture binding from a texture; with ownID the texture's own id is
// kept, else the id it reports for sampling.
void FillTextureBindingInfo(TextureBindingInfo& out, Texture* texture, bool ownID);

// Registers the light classes and the light module's start-up work.
void RegisterLightingClasses();
