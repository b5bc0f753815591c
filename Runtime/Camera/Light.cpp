/*
 * Keeps a light's values in a counted data block that other holders may share, so a write first
 * makes the block the light's own. The usual path of a setter is to unshare, store the value,
 * recompute the derived values and then bring halo and flare in line. The light joins and leaves
 * the light manager, which is also asked to catch up when the transform has changed. Halo and
 * flare are reached through a table of optional hooks. Loading upgrades older stored forms, and
 * animation reads and writes the same values through a property binding.
 */
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/ProjectorRendering.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/Camera/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"

TypeRecord Light::s_TypeRecord;

namespace
{
// A hook may be null: callers test each pointer first, then use a default value or do nothing.
LightHaloFlareHooks s_Hooks;
// Made by InitializeLightClass, deleted and set back to null by CleanupLightClass.
GenericAnimationPropertyBinding* s_Binding = nullptr;

enum { kCubeDimension = 4, kLightBindingKind = 25 };

bool IsLinearColorSpace() { return GetActiveColorSpace() == 1; }

// The same calls serve reading and writing, and their order is the field order of the stored form,
// so moving a line changes the layout.
template<class TransferFunction>
void TransferShadowSettings(ShadowSettings& s, TransferFunction& transfer)
{
    transfer.Transfer(s.m_Type, "m_Type");
    transfer.Transfer(s.m_Resolution, "m_Resolution");
    transfer.Transfer(s.m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(s.m_Strength, "m_Strength");
    transfer.Transfer(s.m_Bias, "m_Bias");
    transfer.Transfer(s.m_NormalBias, "m_NormalBias");
    transfer.Transfer(s.m_NearPlane, "m_NearPlane");
}
}

// Stored forms of the light's nested records.
template<>
struct SerializeTraits<ShadowSettings>
{
    static const char* GetTypeString(const ShadowSettings* = nullptr) { return "ShadowSettings"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    // Seven fields of four bytes each.
    static constexpr size_t GetMinimumSerializedSize() { return 28; }
    template<class TransferFunction>
    static void Transfer(ShadowSettings& s, TransferFunction& transfer) { TransferShadowSettings(s, transfer); }
};

template<>
struct SerializeTraits<LightmapBakeMode>
{
    static const char* GetTypeString(const LightmapBakeMode* = nullptr) { return "LightmapBakeMode"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 8; }
    template<class TransferFunction>
    static void Transfer(LightmapBakeMode& m, TransferFunction& transfer)
    {
        transfer.Transfer(m.lightmapBakeType, "lightmapBakeType");
        transfer.Transfer(m.mixedLightingMode, "mixedLightingMode");
    }
};

template<>
struct SerializeTraits<LightBakingOutput>
{
    static const char* GetTypeString(const LightBakingOutput* = nullptr) { return "LightBakingOutput"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    // 4 + 4 for the two indices, 8 for the bake mode, and the one-byte flag padded to 4 by Align:
    // 20.
    static constexpr size_t GetMinimumSerializedSize() { return 20; }
    template<class TransferFunction>
    static void Transfer(LightBakingOutput& b, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(b.probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(b.occlusionMaskChannel, "occlusionMaskChannel");
        transfer.Transfer(b.lightmapBakeMode, "lightmapBakeMode");
        transfer.Transfer(b.isBaked, "isBaked");
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(1))
            UpgradeFromBakeMask(b, transfer);
    }

    template<class TransferFunction>
    static void UpgradeFromBakeMask(LightBakingOutput& b, TransferFunction& transfer)
    {
        // Begin unbaked, so that a reader that can't look a field up by name, or data without the
        // old mask, still ends in a defined state.
        b.isBaked = false;
        b.probeOcclusionLightIndex = -1;
        b.occlusionMaskChannel = -1;
        b.lightmapBakeMode.lightmapBakeType = kLightmapBakeRealtime;
        int32_t mask = 0;
        bool found = false;
        if constexpr (std::is_same<TransferFunction, TypeTreeReader>::value)
        {
            transfer.Transfer(mask, "lightmapBakeMask");
            found = transfer.DidReadLastProperty();
        }
        if (!found)
            return;
        // The first matching test wins: 0x20001 gives mixed with mode 0, 1 alone gives realtime,
        // and 6 gives baked because bit 2 is tested before bit 4. A mask with none of these bits
        // leaves the light unbaked.
        LightmapBakeMode& m = b.lightmapBakeMode;
        if ((mask & 1) && (mask & 0x20000))
            m = {kLightmapBakeMixed, 0}, b.isBaked = true;
        else if (mask & 1)
            m.lightmapBakeType = kLightmapBakeRealtime, b.isBaked = true;
        else if (mask & 2)
            m.lightmapBakeType = kLightmapBakeBaked, b.isBaked = true;
        else if (mask & 4)
            m = {kLightmapBakeMixed, 1}, b.isBaked = true;
        else if (mask & 8)
            m = {kLightmapBakeMixed, 2}, b.isBaked = true;
    }
};

void SetLightHaloFlareHooks(const LightHaloFlareHooks& hooks)
{
    s_Hooks = hooks;
}

const LightHaloFlareHooks& GetLightHaloFlareHooks()
{
    return s_Hooks;
}

Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Data(SharedLightData::Create(label)), m_HaloHandle(0), m_FlareHandle(-1)
{
    // The node points back to its light, so that code holding only the list node can reach the
    // light.
    m_ListNode.light = this;
}

Light::~Light()
{
    // Does the data part of the work only when CleanupBeforeDestroy has not run, since that leaves
    // m_Data null.
    ReleaseLightData();
}

void Light::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    ReleaseLightData();
}

// Runs from both the clean-up and the destructor. The manager forgets the light first, while its
// data block is still there; the manager itself may already be gone. A null m_Data marks the block
// as given back, so a second call can't release it twice.
void Light::ReleaseLightData()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->ForgetLight(*this);
    if (m_Data == nullptr)
        return;
    // What the shadow code kept of the light's last map goes with the light.
    ForgetKeptShadowMap(m_Data->m_OwnerInstanceID);
    // The owner id above is read out of the block, so this release has to come after it.
    m_Data->Release();
    m_Data = nullptr;
}

// Copy-on-write: with a count of 1 the light is the sole owner and writes in place. Otherwise it
// moves to a copy and drops its reference on the old block, whose other holders keep the values
// they had. A reference to *m_Data taken before this call may therefore mean the old block
// afterwards. m_Data must not be null.
void Light::UnshareLightData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    SharedLightData* copy = SharedLightData::CreateCopy(*m_Data, GetMemoryLabel());
    m_Data->Release();
    m_Data = copy;
}

SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_Data;
}

// A listed light whose transform has moved since the last dispatch is brought up to date first.
// m_Data is read only after that, because an update through UpdateTransformData can replace the
// block. A light outside the list gets its data as it stands.
const SharedLightData& Light::GetLightDataForRendering()
{
    LightManager* manager = GetLightManagerPtr();
    if (manager && m_ListNode.IsInList() && !manager->IsTransformUnchanged(*this))
        manager->UpdateChangedLights();
    return *m_Data;
}

Transform* Light::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

Texture* Light::GetCookie() const
{
    return PPtr<Texture>(m_Data->m_Cookie).Dereference();
}

// Writes straight into the block, so the caller must have unshared it, and must recompute the
// derived values afterwards. Without a transform the previous matrices stay.
void Light::CopyTransformMatrices()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    m_Data->m_LightToWorld = transform->GetLocalToWorldMatrixNoScale();
    m_Data->m_WorldToLight = transform->GetWorldToLocalMatrixNoScale();
}

// The matrices are copied before the derived values are computed from them. A light that is off
// skips the copy here and gets its matrices in AddToManager. The cookie binding is filled
// separately because RefreshDerivedData does not touch it.
void Light::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UnshareLightData();
    m_Data->m_OwnerInstanceID = GetInstanceID();
    GameObject* go = GetGameObjectPtr();
    if ((mode & 1) == 0 && GetEnabled() && go && go->IsActive())
        CopyTransformMatrices();
    RefreshDerivedData();
    UpdateCookieBinding();
}

// The common last step of a change. Halo and flare come after UpdateDerivedValues because they
// show m_FinalColor. Calling it with nothing changed just repeats the work, which is how
// RefreshAllLights uses it after a settings change.
void Light::RefreshDerivedData()
{
    UnshareLightData();
    m_Data->m_HasCookie = GetCookie() != nullptr;
    m_Data->UpdateDerivedValues();
    UpdateHalo();
    UpdateFlare();
}

// Leaves halo and flare alone; a caller that needs them in line, such as AddToManager, updates
// them itself.
void Light::UpdateTransformData()
{
    UnshareLightData();
    CopyTransformMatrices();
    m_Data->UpdateDerivedValues();
}

void Light::UpdateCookieBinding()
{
    // Writes into the block without unsharing it, so callers do that first. No cookie leaves an
    // empty binding.
    FillTextureBindingInfo(m_Data->m_CookieBinding, GetCookie(), true);
}

// A point light takes only a cube cookie and the other types only a non-cube one; a mismatch is
// dropped without a message. A spot cookie of 512 by 256 is dropped with an error. The id is
// cleared in the block, which the caller must have unshared.
void Light::ValidateCookie()
{
    Texture* cookie = GetCookie();
    if (cookie == nullptr)
        return;
    const bool isCube = cookie->GetDimension() == kCubeDimension;
    if ((m_Data->m_Type == kLightPoint) != isCube)
    {
        m_Data->m_Cookie = 0;
        return;
    }
    if (m_Data->m_Type == kLightSpot && cookie->GetWidth() != cookie->GetHeight())
    {
        ErrorStringWithInstanceID("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
        m_Data->m_Cookie = 0;
    }
}

// Brings every value it checks into range, whether it came from loading, a setter or an animation
// clip. It computes nothing derived, so callers that change a live light follow it with
// RefreshDerivedData.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    SharedLightData& d = *m_Data;
    ValidateCookie();
    d.m_Type = std::clamp(d.m_Type, 0, 3);
    // Only 1, 2 and 4 are accepted and anything else becomes 4. The area-light rule comes after
    // this and after the type clamp, so it has the last word.
    if (d.m_Lightmapping != 1 && d.m_Lightmapping != 2 && d.m_Lightmapping != 4)
        d.m_Lightmapping = 4;
    if (d.m_Type == kLightArea)
        d.m_Lightmapping = 2;
    // A damaged stored form may hold values that are not finite: they take
    // their defaults before the clamps.
    auto finiteOr = [](float& v, float fallback) {
        // The clamps alone would let a NaN through: its comparisons are false, so std::max(v,
        // 0.0f) returns v itself. An infinite range would pass that test as well.
        if (!std::isfinite(v))
            v = fallback;
    };
    finiteOr(d.m_Range, 10.0f);
    finiteOr(d.m_Intensity, 1.0f);
    finiteOr(d.m_SpotAngle, 30.0f);
    finiteOr(d.m_CookieSize, 10.0f);
    finiteOr(d.m_AreaSize.x, 1.0f);
    finiteOr(d.m_AreaSize.y, 1.0f);
    finiteOr(d.m_Shadows.m_Strength, 1.0f);
    finiteOr(d.m_Shadows.m_Bias, 0.05f);
    finiteOr(d.m_Shadows.m_NormalBias, 0.4f);
    finiteOr(d.m_Shadows.m_NearPlane, 0.2f);
    finiteOr(d.m_BounceIntensity, 1.0f);
    finiteOr(d.m_ColorTemperature, 6570.0f);
    finiteOr(d.m_Color.r, 1.0f);
    finiteOr(d.m_Color.g, 1.0f);
    finiteOr(d.m_Color.b, 1.0f);
    finiteOr(d.m_Color.a, 1.0f);
    d.m_Range = std::max(d.m_Range, 0.0f);
    d.m_Intensity = std::max(d.m_Intensity, 0.0f);
    d.m_AreaSize.x = std::max(d.m_AreaSize.x, 0.0f);
    d.m_AreaSize.y = std::max(d.m_AreaSize.y, 0.0f);
    // From 1 to 179 degrees, half the angle lies between 0.5 and 89.5, where the tangent is finite
    // and above zero.
    if (d.m_SpotAngle > 179.0f)
        d.m_SpotAngle = 179.0f;
    if (d.m_SpotAngle < 1.0f)
        d.m_SpotAngle = 1.0f;
    d.m_CookieSize = std::max(d.m_CookieSize, 0.0f);
    d.m_Shadows.m_Strength = std::clamp(d.m_Shadows.m_Strength, 0.0f, 1.0f);
    d.m_Shadows.m_Bias = std::clamp(d.m_Shadows.m_Bias, 0.0f, 10.0f);
    d.m_Shadows.m_NormalBias = std::clamp(d.m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lowest near plane is a hundredth of the range, at most 0.1, so the range must be clamped
    // before this. With range 5 a near plane of 0.02 becomes 0.05; with range 50 it becomes 0.1. A
    // near plane of 25 becomes 10 in both cases.
    const float lower = std::min(d.m_Range * 0.01f, 0.1f);
    if (d.m_Shadows.m_NearPlane < lower)
        d.m_Shadows.m_NearPlane = lower;
    else
        d.m_Shadows.m_NearPlane = std::min(d.m_Shadows.m_NearPlane, 10.0f);
    d.m_BounceIntensity = std::max(d.m_BounceIntensity, 0.0f);
}

// Derived values are stored as constants that match the defaults, not recomputed, so halo and
// flare are not updated here.
void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    SharedLightData& d = *m_Data;
    d.m_Type = kLightPoint;
    d.m_Color = ColorRGBAf(1, 1, 1, 1);
    d.m_Intensity = 1.0f;
    d.m_Range = 10.0f;
    d.m_SpotAngle = 30.0f;
    d.m_CookieSize = 10.0f;
    d.m_Shadows = ShadowSettings();
    d.m_Cookie = 0;
    d.m_DrawHalo = false;
    d.m_RenderMode = kLightRenderAuto;
    d.m_CullingMask = 0xFFFFFFFFu;
    d.m_Lightmapping = 4;
    d.m_AreaSize = Vector2f(1, 1);
    d.m_BounceIntensity = 1.0f;
    d.m_ColorTemperature = 6570.0f;
    d.m_UseColorTemperature = false;
    // These two belong to the 30 degree default: half of it is 15 degrees, 1 / tan(15) is 3.732
    // and 1 / cos(15) is 1.0353.
    d.m_SpotCotangent = 3.7320507f;
    d.m_SpotInvCos = 1.0352762f;
    d.m_FinalColor = ColorRGBAf(1, 1, 1, 1);
    d.m_AreaRange = 7.053368f;
    d.m_CookieBinding.textureID = 0;
    d.m_GIRecord.AttachFalloffTable();
}

void Light::AddToManager()
{
    // The transform may have moved while the light was off, unseen by the
    // change dispatch: the derived values follow the new matrices.
    UpdateTransformData();
    GetLightManager().AddLight(*this);
    // RemoveFromManager gave up both handles, so a light that is switched on again has to ask for
    // new ones.
    UpdateHalo();
    UpdateFlare();
}

// May be called for a light that is not listed or shows nothing. The handles are cleared even when
// the hook is missing, so a later update starts afresh. 0 means no halo, while for flares the
// empty value is -1, since 0 is not treated as empty there.
void Light::RemoveFromManager()
{
    if (m_ListNode.IsInList())
        GetLightManager().RemoveLight(*this);
    if (m_HaloHandle != 0)
    {
        if (s_Hooks.removeHalo)
            s_Hooks.removeHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (s_Hooks.hideFlare)
            s_Hooks.hideFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

namespace
{
// In linear colour space the red, green and blue of the final colour are turned back to gamma for
// the halo and flare hooks; alpha stays as it is. In gamma space the colour passes unchanged.
ColorRGBAf FinalColorForDisplay(const SharedLightData& d)
{
    ColorRGBAf c = d.m_FinalColor;
    if (IsLinearColorSpace())
    {
        c.r = LightLinearToGamma(c.r);
        c.g = LightLinearToGamma(c.g);
        c.b = LightLinearToGamma(c.b);
    }
    return c;
}
}

// Creates, updates or removes the halo according to the current state, so it can be called after
// any change. A halo needs the draw flag, an active game object and an enabled light; when one of
// them is missing the handle is given back.
void Light::UpdateHalo()
{
    GameObject* go = GetGameObjectPtr();
    if (!m_Data->m_DrawHalo || go == nullptr || !go->IsActive() || !GetEnabled())
    {
        if (m_HaloHandle != 0)
        {
            if (s_Hooks.removeHalo)
                s_Hooks.removeHalo(m_HaloHandle);
            m_HaloHandle = 0;
        }
        return;
    }
    const float strength = s_Hooks.haloStrength ? s_Hooks.haloStrength() : 0.5f;
    if (m_HaloHandle == 0 && s_Hooks.addHalo)
        m_HaloHandle = s_Hooks.addHalo();
    // No hook, or a hook that gave no handle: nothing is kept, and the next update asks again.
    if (m_HaloHandle == 0)
        return;
    const ColorRGBAf c = FinalColorForDisplay(*m_Data) * LightLinearToGamma(strength);
    const SharedLightData& d = *m_Data;
    // The size is the strength times this extent: range 10 at strength 0.5 gives 5, and an area
    // light of 2 by 6 gives 3.
    const float extent = d.m_Type == kLightArea ? std::max(d.m_AreaSize.x, d.m_AreaSize.y) : d.m_Range;
    if (s_Hooks.updateHalo)
        s_Hooks.updateHalo(m_HaloHandle, GetTransformPtr(), ColorRGBA32(c), strength * extent, 1u << (go->GetLayer() & 31));
}

// Works like UpdateHalo, but the flare asset must also exist: an id of 0, a missing flareExists
// hook or an asset that is gone all count as no flare, and a flare already shown is then hidden.
void Light::UpdateFlare()
{
    GameObject* go = GetGameObjectPtr();
    const bool flareExists = m_Flare.instanceID != 0 && s_Hooks.flareExists && s_Hooks.flareExists(m_Flare.instanceID);
    if (flareExists && go && go->IsActive() && GetEnabled())
    {
        // Pending transform changes are applied before the entry is filled, since the entry takes
        // its type and colour from m_Data, which that update may replace.
        LightManager* manager = GetLightManagerPtr();
        if (manager && !manager->IsTransformUnchanged(*this))
            manager->UpdateChangedLights();
        if (m_FlareHandle == -1 && s_Hooks.addFlare)
            m_FlareHandle = s_Hooks.addFlare();
        if (m_FlareHandle == -1 || s_Hooks.updateFlare == nullptr)
            return;
        LightHaloFlareHooks::FlareEntry entry;
        entry.visible = true;
        entry.transform = GetTransformPtr();
        entry.flareID = m_Flare.instanceID;
        entry.directional = m_Data->m_Type == kLightDirectional;
        entry.brightness = s_Hooks.flareStrength ? s_Hooks.flareStrength() : 1.0f;
        entry.fadeSpeed = s_Hooks.flareFadeSpeed ? s_Hooks.flareFadeSpeed() : 3.0f;
        entry.color = FinalColorForDisplay(*m_Data);
        // The mask with 31 keeps the shift inside 32 bits; layer 8 gives 0x100.
        entry.layerMask = 1u << (go->GetLayer() & 31);
        entry.kind = 6;
        s_Hooks.updateFlare(m_FlareHandle, entry);
        return;
    }
    if (m_FlareHandle != -1)
    {
        if (s_Hooks.hideFlare)
            s_Hooks.hideFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::SetColor(const ColorRGBAf& color)
{
    // Unsharing must come before the store. RefreshDerivedData unshares too, but by then other
    // holders of the block would already see the new colour.
    UnshareLightData();
    m_Data->m_Color = color;
    RefreshDerivedData();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    // A negative intensity is stored as 0.
    m_Data->m_Intensity = std::max(intensity, 0.0f);
    RefreshDerivedData();
}

void Light::SetType(int type)
{
    UnshareLightData();
    m_Data->m_Type = type;
    RefreshDerivedData();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_Data->m_Range = std::max(range, 0.0f);
    RefreshDerivedData();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_Data->m_SpotAngle = angle;
    // Clamps the angle before anything is derived from it: 200 is stored as 179. The other checked
    // values go through their clamps as well.
    CheckConsistency();
    RefreshDerivedData();
}

void Light::SetRenderMode(int mode)
{
    UnshareLightData();
    m_Data->m_RenderMode = mode;
    RefreshDerivedData();
}

void Light::SetCullingMask(uint32_t mask)
{
    UnshareLightData();
    m_Data->m_CullingMask = mask;
    RefreshDerivedData();
}

void Light::SetShadowType(int type)
{
    UnshareLightData();
    m_Data->m_Shadows.m_Type = type;
    RefreshDerivedData();
}

// The order matters: validation may clear the id just stored, the binding is then filled from
// whatever cookie is left, and the refresh sets m_HasCookie to agree with it. A null cookie clears
// the id.
void Light::SetCookie(Texture* cookie)
{
    UnshareLightData();
    m_Data->m_Cookie = cookie ? cookie->GetInstanceID() : 0;
    ValidateCookie();
    UpdateCookieBinding();
    RefreshDerivedData();
}

void Light::SetDrawHalo(bool draw)
{
    UnshareLightData();
    m_Data->m_DrawHalo = draw;
    // Only the halo depends on this flag, so the derived values are not recomputed.
    UpdateHalo();
}

void Light::SetFlare(int32_t flareID)
{
    // The flare id lives in the light and not in the shared block, so there is nothing to unshare.
    m_Flare.instanceID = flareID;
    UpdateFlare();
}

void Light::SetColorTemperature(float kelvin)
{
    UnshareLightData();
    m_Data->m_ColorTemperature = kelvin;
    RefreshDerivedData();
}

void Light::SetUseColorTemperature(bool use)
{
    UnshareLightData();
    m_Data->m_UseColorTemperature = use;
    RefreshDerivedData();
}

// Installed as the graphics settings' refresh function. It goes over all light objects found by
// type, not just those in the manager's list.
void Light::RefreshAllLights()
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Light>(), lights);
    for (Object* o : lights)
        static_cast<Light*>(o)->RefreshDerivedData();
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Reading writes into the block, so it has to be unshared before d is bound to it. Writing
    // leaves a shared block shared.
    if (transfer.IsReading())
        UnshareLightData();
    SharedLightData& d = *m_Data;
    PPtr<Texture> cookie(d.m_Cookie);
    // A remap pass visits just the object references, here the cookie and the flare, and leaves
    // before the plain values.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(cookie, "m_Cookie");
        TRANSFER(m_Flare);
        if (transfer.IsReadingPPtr())
        {
            // This can replace the block, after which d would still mean the old one; the id is
            // therefore stored through m_Data.
            UnshareLightData();
            m_Data->m_Cookie = cookie.GetInstanceID();
        }
        return;
    }
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    // Up to version 2 the cookie size follows from the spot angle: 30 degrees gives 60.
    if (transfer.IsVersionSmallerOrEqual(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    // Up to version 6 a single flag tells whether the light was baked, and it overrides the baking
    // output read just above. Without the flag the light becomes realtime and unbaked, with mixed
    // mode 2.
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        bool actuallyLightmapped = false;
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        LightBakingOutput& b = d.m_BakingOutput;
        b.probeOcclusionLightIndex = -1;
        b.occlusionMaskChannel = -1;
        if (actuallyLightmapped)
            b.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked, b.isBaked = true;
        else
            b.lightmapBakeMode = {kLightmapBakeRealtime, 2}, b.isBaked = false;
    }
    TRANSFER(m_Flare);
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    // The mask travels as a BitField, so it is copied in before the transfer and out after it,
    // which suits both directions.
    BitField mask;
    mask.m_Bits = d.m_CullingMask;
    transfer.Transfer(mask, "m_CullingMask");
    d.m_CullingMask = mask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    d.m_GIRecord.AttachFalloffTable();
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    // The cookie went through a local reference, so only a read stores its id back.
    if (transfer.IsReading())
        d.m_Cookie = cookie.GetInstanceID();
    // The upgrades run from old to new and add up, so version 2 data passes through all of them.
    // Here a stored 0.5 becomes 1.0, and in linear colour space the doubled value is then
    // converted to gamma.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        d.m_Intensity *= 2.0f;
        if (IsLinearColorSpace())
            d.m_Intensity = LightLinearToGamma(d.m_Intensity);
    }
    if (transfer.IsVersionSmallerOrEqual(7))
    {
        // Replaces whatever the two transfers above left, so light from older data gets no
        // temperature tint.
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Light);

// ---- Texture bindings

void FillTextureBindingInfo(TextureBindingInfo& out, Texture* texture, bool ownID)
{
    // Clearing first means that a null texture leaves an empty binding and not the one of an
    // earlier texture.
    out = TextureBindingInfo();
    if (texture == nullptr)
        return;
    // ownID selects the id and the size together: either the main texture id with the texture's
    // own width and height, or the current texture id with the GPU size.
    out.textureID = static_cast<uint32_t>(ownID ? texture->GetMainTextureID().m_ID : texture->GetTextureID().m_ID);
    out.properties[0] = texture->GetDimension();
    out.properties[1] = texture->GetFilterMode();
    out.properties[2] = texture->GetWrapMode();
    texture->GetTexelSize(out.texelSizeX, out.texelSizeY);
    out.width = ownID ? texture->GetWidth() : texture->GetGPUWidth();
    out.height = ownID ? texture->GetHeight() : texture->GetGPUHeight();
    // Linear decoding needs both a linear project and a texture whose stored colour space is not
    // 0.
    const bool linear = IsLinearColorSpace() && texture->GetStoredColorSpace() != 0;
    const Vector4f decode = GetTextureDecodeValues(texture->GetUsageMode(), linear);
    out.decodeValues[0] = decode.x, out.decodeValues[1] = decode.y;
    out.decodeValues[2] = decode.z, out.decodeValues[3] = decode.w;
}

// ---- Animated properties

namespace
{
// The values index kPropertyNames, so both must keep the same order. The four colour channels must
// stay first and in sequence, because SetLightProperty uses the distance from kPropColorR as the
// channel index, and kPropColorTemperature must stay last, because registration stops there.
enum LightProperty
{
    kPropColorR,
    kPropColorG,
    kPropColorB,
    kPropColorA,
    kPropCookieSize,
    kPropDrawHalo,
    kPropIntensity,
    kPropRange,
    kPropShadowStrength,
    kPropShadowBias,
    kPropShadowNormalBias,
    kPropShadowNearPlane,
    kPropSpotAngle,
    kPropColorTemperature
};

const char* const kPropertyNames[] = {"m_Color.r",  "m_Color.g",        "m_Color.b",
                                      "m_Color.a",  "m_CookieSize",     "m_DrawHalo",
                                      "m_Intensity", "m_Range",         "m_Shadows.m_Strength",
                                      "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane",
                                      "m_SpotAngle", "m_ColorTemperature"};

// Every value leaves as a float, the halo flag as 0 or 1. An unknown property reads as 0.
float GetLightProperty(Object* target, int property)
{
    const SharedLightData& d = static_cast<Light*>(target)->GetLightData();
    switch (property)
    {
    case kPropColorR: return d.m_Color.r;
    case kPropColorG: return d.m_Color.g;
    case kPropColorB: return d.m_Color.b;
    case kPropColorA: return d.m_Color.a;
    case kPropCookieSize: return d.m_CookieSize;
    case kPropDrawHalo: return d.m_DrawHalo ? 1.0f : 0.0f;
    case kPropIntensity: return d.m_Intensity;
    case kPropRange: return d.m_Type == kLightArea ? d.m_AreaRange : d.m_Range;
    case kPropShadowStrength: return d.m_Shadows.m_Strength;
    case kPropShadowBias: return d.m_Shadows.m_Bias;
    case kPropShadowNormalBias: return d.m_Shadows.m_NormalBias;
    case kPropShadowNearPlane: return d.m_Shadows.m_NearPlane;
    case kPropSpotAngle: return d.m_SpotAngle;
    case kPropColorTemperature: return d.m_ColorTemperature;
    default: return 0.0f;
    }
}

// Colour channels are set by changing one channel of a copy and passing it to SetColor: property 2
// writes c[2] and keeps the others. The rest write through the unshared block and then run the
// update that their value needs. An unknown property is ignored.
void SetLightProperty(Object* target, int property, float value)
{
    Light& light = *static_cast<Light*>(target);
    if (property <= kPropColorA)
    {
        ColorRGBAf c = light.GetLightData().m_Color;
        c[property - kPropColorR] = value;
        light.SetColor(c);
        return;
    }
    SharedLightData& d = light.GetWritableLightData();
    switch (property)
    {
    case kPropCookieSize:
        d.m_CookieSize = value;
        // Clamping comes before the refresh, so an out-of-range key never reaches the derived
        // values.
        light.CheckConsistency();
        light.RefreshDerivedData();
        break;
    case kPropDrawHalo:
        // Animated flags arrive as floats; anything within 0.001 of zero counts as off, so 0.0005
        // is off and 0.5 or -1 is on.
        d.m_DrawHalo = value > 0.001f || value < -0.001f;
        light.UpdateHalo();
        break;
    case kPropIntensity:
        light.SetIntensity(value);
        break;
    case kPropRange:
        // Written as a comparison, this also turns a NaN into 0.
        d.m_Range = value > 0.0f ? value : 0.0f;
        light.RefreshDerivedData();
        break;
    case kPropShadowStrength: d.m_Shadows.m_Strength = value; break;
    case kPropShadowBias: d.m_Shadows.m_Bias = value; break;
    case kPropShadowNormalBias: d.m_Shadows.m_NormalBias = value; break;
    case kPropShadowNearPlane: d.m_Shadows.m_NearPlane = value; break;
    case kPropSpotAngle:
        d.m_SpotAngle = value;
        light.CheckConsistency();
        light.RefreshDerivedData();
        break;
    case kPropColorTemperature:
        // Animated as the temperature itself, so the tint follows.
        d.m_ColorTemperature = value;
        light.RefreshDerivedData();
        break;
    default:
        break;
    }
}

// Clips reach the properties through the animation module, when there is one.
void InitializeLightClass()
{
    // Lights derive their final colour from the graphics settings' switches.
    GraphicsSettings::SetLightRefreshFunction(&Light::RefreshAllLights);
    // A second call installs the refresh function again but keeps the existing binding.
    if (s_Binding)
        return;
    s_Binding = VELMO_NEW(GenericAnimationPropertyBinding, kMemAnimation);
    const TypeRecord* floatKind = GetPseudoType(kPseudoTypeFloat);
    const TypeRecord* boolKind = GetPseudoType(kPseudoTypeBool);
    // The halo flag is the one property registered as a bool; the others are floats. All share one
    // getter and one setter, which tell them apart by the property number.
    for (int i = 0; i <= kPropColorTemperature; ++i)
        s_Binding->GetProperties().Register(kPropertyNames[i], i == kPropDrawHalo ? boolKind : floatKind,
                                            &GetLightProperty, &SetLightProperty);
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->RegisterAnimationBinding(TypeOf<Light>(), kLightBindingKind, s_Binding);
}

void CleanupLightClass()
{
    GraphicsSettings::SetLightRefreshFunction(nullptr);
    if (s_Binding == nullptr)
        return;
    // The animation module was given a pointer to the binding, so it must let go of it before the
    // binding is deleted.
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<Light>(), kLightBindingKind);
    VELMO_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
}

// Null before the class is initialized and after its clean-up.
GenericPropertyBinding* Light::GetAnimationBinding()
{
    return s_Binding ? &s_Binding->GetProperties() : nullptr;
}

void Light::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Light>("Light", "", 108, kTypeIsSealed);
    // The type registry gets both callbacks, so the binding's life follows that of the registered
    // class.
    desc.initCallback = &InitializeLightClass;
    desc.cleanupCallback = &CleanupLightClass;
    GetTypeRegistry().RegisterType(desc);
    TypeTreeReader::RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
    TypeTreeReader::RegisterRenamedField("Light", "m_Color", "m_ColorFilter");
}

void RegisterLightingClasses()
{
    Light::RegisterClass();
    RenderSettings::RegisterClass();
    LightProbes::RegisterClass();
    RegisterProjectorClass();
    RegisterReflectionProbeClass();
    RegisterLightProbeProxyVolumeClass();
    // Installed last, after the reflection probe class has been registered.
    InstallReflectionProbeRenderServices();
}
