/*
 * Keeps the light record, its derived values and the list of enabled lights. UpdateDerivedValues
 * turns the edited settings into final colour, spot terms and vertex lighting slots, which the
 * queries and render code then read. Records and falloff tables are reference counted with
 * atomics, and whoever drops the last reference frees them. The light manager links nodes that the
 * lights themselves own and follows their transforms through a system registered with the
 * transform dispatch. The manager, the falloff provider and the command buffer hooks are
 * process-wide pointers that may be null.
 */
#include "Runtime/Camera/SharedLightData.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
LightManager* s_LightManager = nullptr;
GIFalloffTableProvider s_FalloffProvider = nullptr;

// Sample distances (over the range) of the GI falloff table, entries 2 to
// 14; each entry is the falloff at the squared distance.
const float kGIFalloffDistances[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f,
                                       0.2857143f,  0.25f,        0.21821789f, 0.18898223f, 0.1611646f,
                                       0.13363062f, 0.10482848f, 0.07142857f};

// Without a settings object this is false, which selects the path that applies intensity before
// the colour conversion.
bool LightsUseLinearIntensity()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings && settings->m_LightsUseLinearIntensity;
}
}

// ---- Colour space

float LightGammaToLinear(float x)
{
    // Below 1 this is the sRGB curve and above it a plain 2.2 power, because colour times
    // intensity can exceed 1. Thus 0.5 gives about 0.214 and 2 gives about 4.59. Exactly 1 is
    // returned untouched, without rounding from pow.
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

float LightLinearToGamma(float x)
{
    // Negative input becomes 0 here, whereas LightGammaToLinear passes it through its linear
    // segment, so the two are not inverses below 0.
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

// ---- Falloff

float LightFalloff(float x)
{
    // The curve is still 1/26 at the full range, so from 0.64 (80% of the range) it is faded
    // linearly to 0 at 1. At x = 0.82 the fade factor is 0.5 and the result about 0.0465 * 0.5 =
    // 0.023.
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64000005f)
        return a;
    if (x > 1.0f)
        return 0.0f;
    return a * ((x - 0.64000005f) / -0.35999995f + 1.0f);
}

// The bare curve, without the fade and cutoff of LightFalloff: at the full range it gives 1/26.
// Each r2 must be nonzero.
void LightFalloff4(const float d2[4], const float r2[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (25.0f * d2[i] / r2[i] + 1.0f);
}

// ---- GI falloff table

VelmoInputLightFalloffTable::VelmoInputLightFalloffTable() : m_RefCount(1), m_Data(nullptr)
{
    m_Data = static_cast<float*>(VELMO_MALLOC_ALIGNED(kMemDefault, 16 * sizeof(float), 16));
    // Entries 0 and 1 are fixed at 0 and entry 15 at 1. The distances shrink as the index grows,
    // so the values rise: entry 8 uses distance 0.25 and holds 1 / (1 + 25 * 0.0625), about 0.39.
    m_Data[0] = m_Data[1] = 0.0f;
    for (int i = 2; i <= 14; ++i)
    {
        const float d = kGIFalloffDistances[i - 2];
        m_Data[i] = LightFalloff(d * d);
    }
    m_Data[15] = 1.0f;
}

void VelmoInputLightFalloffTable::DestroyContents()
{
    if (m_Data)
        VELMO_FREE(kMemDefault, m_Data);
    m_Data = nullptr;
}

// Frees nothing itself: the data goes in DestroyContents, which Release calls before deleting.
// Tables therefore have to end through Release.
VelmoInputLightFalloffTable::~VelmoInputLightFalloffTable()
{
}

void VelmoInputLightFalloffTable::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    // Pairs with the release decrements of the other owners, so that their last accesses happen
    // before the memory is freed.
    std::atomic_thread_fence(std::memory_order_acquire);
    DestroyContents();
    VELMO_DELETE(this, kMemDefault);
}

// The caller owns the one reference that the new table starts with.
VelmoInputLightFalloffTable* CreateGIFalloffTable()
{
    return VELMO_NEW(VelmoInputLightFalloffTable, kMemDefault);
}

void SetGIFalloffTableProvider(GIFalloffTableProvider provider)
{
    s_FalloffProvider = provider;
}

// Drops the table pointer without releasing it, so it suits a record that holds no reference yet;
// one that does needs Destroy first.
void RealtimeGILightRecord::Clear()
{
    for (uint64_t& word : block)
        word = 0;
    falloffTable = nullptr;
}

void RealtimeGILightRecord::AttachFalloffTable()
{
    VelmoInputLightFalloffTable* table = s_FalloffProvider ? s_FalloffProvider() : nullptr;
    // With no table on offer the current one is kept. Attaching the same table again must not add
    // a reference, as Destroy gives back just one.
    if (table == nullptr || table == falloffTable)
        return;
    table->AddRef();
    if (falloffTable)
        falloffTable->Release();
    falloffTable = table;
}

void RealtimeGILightRecord::Destroy()
{
    if (falloffTable)
        falloffTable->Release();
    falloffTable = nullptr;
}

// ---- Record

namespace
{
// The hooks are kept by pointer, so the installed object must stay alive while lights are created,
// copied or destroyed.
const LightCommandBufferHooks* s_CommandBufferHooks = nullptr;
}

void SetLightCommandBufferHooks(const LightCommandBufferHooks* hooks)
{
    s_CommandBufferHooks = hooks;
}

const LightCommandBufferHooks* GetLightCommandBufferHooks()
{
    return s_CommandBufferHooks;
}

// The derived defaults equal what UpdateDerivedValues computes from the other defaults and must
// change with them: a 30 degree spot has cot(15) = 3.732 and 1/cos(15) = 1.0353, and intensity 1
// with a 1x1 area gives sqrt(199) * 0.5 = 7.053. The vertex slots stay zero until that method
// runs.
SharedLightData::SharedLightData(MemLabelId label)
    : m_Label(label),
      m_RefCount(1),
      m_OwnerInstanceID(0),
      m_Color(1, 1, 1, 1),
      m_CullingMask(0xFFFFFFFFu),
      m_Type(kLightPoint),
      m_Intensity(1.0f),
      m_Range(10.0f),
      m_AreaSize(1.0f, 1.0f),
      m_SpotAngle(30.0f),
      m_CookieSize(10.0f),
      m_SpotCotangent(3.7320507f),
      m_SpotInvCos(1.0352762f),
      m_RenderMode(kLightRenderAuto),
      m_Lightmapping(4),
      m_HasCookie(false),
      m_DrawHalo(false),
      m_Cookie(0),
      m_ColorTemperature(6570.0f),
      m_UseColorTemperature(false),
      m_FinalColor(1, 1, 1, 1),
      m_AreaRange(7.053368f),
      m_CommandBuffers(nullptr),
      m_LightToWorld(Matrix4x4f::kIdentity),
      m_WorldToLight(Matrix4x4f::kIdentity),
      m_BounceIntensity(1.0f)
{
    m_GIRecord.Clear();
    if (const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks())
        m_CommandBuffers = hooks->createLists(kLightEventCount);
}

// Fields are listed by hand, so a new one has to be added here as well or copies lose its value.
// The reference count restarts at 1, and the command buffer lists start as null because a shared
// pointer would be destroyed twice.
SharedLightData::SharedLightData(const SharedLightData& o, MemLabelId label)
    : m_Label(label),
      m_RefCount(1),
      m_OwnerInstanceID(o.m_OwnerInstanceID),
      m_Color(o.m_Color),
      m_CullingMask(o.m_CullingMask),
      m_Type(o.m_Type),
      m_Intensity(o.m_Intensity),
      m_Range(o.m_Range),
      m_AreaSize(o.m_AreaSize),
      m_SpotAngle(o.m_SpotAngle),
      m_CookieSize(o.m_CookieSize),
      m_SpotCotangent(o.m_SpotCotangent),
      m_SpotInvCos(o.m_SpotInvCos),
      m_RenderMode(o.m_RenderMode),
      m_BakingOutput(o.m_BakingOutput),
      m_Lightmapping(o.m_Lightmapping),
      m_HasCookie(o.m_HasCookie),
      m_DrawHalo(o.m_DrawHalo),
      m_Cookie(o.m_Cookie),
      m_CookieBinding(o.m_CookieBinding),
      m_ColorTemperature(o.m_ColorTemperature),
      m_UseColorTemperature(o.m_UseColorTemperature),
      m_Shadows(o.m_Shadows),
      m_VertexLightData(o.m_VertexLightData),
      m_FinalColor(o.m_FinalColor),
      m_AreaRange(o.m_AreaRange),
      m_CommandBuffers(nullptr),
      m_LightToWorld(o.m_LightToWorld),
      m_WorldToLight(o.m_WorldToLight),
      m_BounceIntensity(o.m_BounceIntensity),
      m_GIRecord(o.m_GIRecord)
{
    // The falloff table is shared. The copy goes on with the listed buffers
    // (the light edits it next); the original, still read by render jobs,
    // keeps frozen copies of them.
    if (m_GIRecord.falloffTable)
        m_GIRecord.falloffTable->AddRef();
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    if (o.m_CommandBuffers != nullptr && hooks != nullptr)
        m_CommandBuffers = hooks->copyLists(*o.m_CommandBuffers);
}

// Gives back the table reference that this record took by attaching or copying, then hands the
// lists to the hooks that made them.
SharedLightData::~SharedLightData()
{
    m_GIRecord.Destroy();
    if (m_CommandBuffers != nullptr)
        if (const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks())
            hooks->destroyLists(m_CommandBuffers);
}

// The label is passed twice: once for the allocation, once for the constructor, which stores it so
// that Release can free under the same label.
SharedLightData* SharedLightData::Create(MemLabelId label)
{
    return VELMO_NEW(SharedLightData, label, label);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& other, MemLabelId label)
{
    return VELMO_NEW(SharedLightData, label, other, label);
}

void SharedLightData::Release() const
{
    if (m_RefCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    SharedLightData* self = const_cast<SharedLightData*>(this);
    // Read before the delete, since m_Label is destroyed with the record.
    const MemLabelId label = m_Label;
    VELMO_DELETE(self, label);
}

// Call this after any change to the settings, colour or transform. The final colour has to be
// computed before BuildVertexLightData, which reads it.
void SharedLightData::UpdateDerivedValues()
{
    const float I = m_Intensity;
    // The two modes differ in when intensity applies. For channel 0.5 and intensity 2 without
    // colour temperature, linear mode gives 0.214 * 2 = 0.428; the other mode converts the product
    // 1.0 and gives 1. Colour temperature has an effect in linear mode alone.
    if (LightsUseLinearIntensity())
    {
        ColorRGBAf t(1, 1, 1, 1);
        if (m_UseColorTemperature)
        {
            t = CorrelatedColorTemperatureToRGB(m_ColorTemperature);
            t.a = 1.0f;
        }
        m_FinalColor = ColorRGBAf(t.r * LightGammaToLinear(m_Color.r) * I, t.g * LightGammaToLinear(m_Color.g) * I,
                                  t.b * LightGammaToLinear(m_Color.b) * I, t.a * m_Color.a * I);
    }
    else
        m_FinalColor = ColorRGBAf(LightGammaToLinear(I * m_Color.r), LightGammaToLinear(I * m_Color.g),
                                  LightGammaToLinear(I * m_Color.b), I * m_Color.a);

    // Half the full cone angle in radians: 30 degrees gives about 0.2618.
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.1415927f;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotInvCos = 1.0f / std::cos(h);

    BuildVertexLightData(m_VertexLightData);

    // Below the 0.005 threshold the light reaches nowhere: the root's
    // argument is clamped instead of giving NaN.
    const float reach = std::max(I / 0.005f - 1.0f, 0.0f);
    m_AreaRange = std::sqrt(reach) * (std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f);
}

// Slots 0-3 hold the position with w 1 or a direction with w 0, 4-7 the spot axis, 8-11 the
// colour, 12 the range, 13 the attenuation factor, 14 the spot angle or -1, and 15 the type. Area
// and unknown types leave slots 0-7, 13 and 14 as they were in out.
void SharedLightData::BuildVertexLightData(VertexLightData& out) const
{
    float* s = out.slots;
    const Vector3f position = GetPosition();
    const Vector3f forward = GetForward();
    auto setVec = [s](int first, const Vector3f& v, float w) {
        s[first] = v.x, s[first + 1] = v.y, s[first + 2] = v.z, s[first + 3] = w;
    };
    ColorRGBAf color = m_FinalColor;
    // m_FinalColor is linear, so it is converted back when the active colour space is gamma.
    if (GetActiveColorSpace() == 0)
    {
        color.r = LightLinearToGamma(color.r);
        color.g = LightLinearToGamma(color.g);
        color.b = LightLinearToGamma(color.b);
    }
    switch (m_Type)
    {
    case kLightSpot:
        setVec(0, position, 1.0f);
        setVec(4, forward, 0.0f);
        // With range 10 this is 0.25, and 1 / (1 + 0.25 * d * d) is then the curve of LightFalloff
        // in world units.
        s[13] = 25.0f / (m_Range * m_Range);
        s[14] = m_SpotAngle;
        break;
    case kLightDirectional:
        setVec(0, forward, 0.0f);
        setVec(4, Vector3f(1, 0, 0), 0.0f);
        s[13] = 0.0f;
        s[14] = -1.0f;
        break;
    case kLightPoint:
        setVec(0, position, 1.0f);
        setVec(4, Vector3f(1, 0, 0), 0.0f);
        s[13] = 25.0f / (m_Range * m_Range);
        s[14] = -1.0f;
        break;
    case kLightArea:
        break;
    default:
        ErrorStringWithInstanceID("Unsupported light type", m_OwnerInstanceID);
        break;
    }
    s[8] = color.r, s[9] = color.g, s[10] = color.b, s[11] = color.a;
    s[12] = m_Type == kLightArea ? m_AreaRange : m_Range;
    s[15] = static_cast<float>(m_Type);
}

// Spot and point lights too small to light anything fail here; other types pass whatever their
// range.
bool SharedLightData::HasExtent() const
{
    switch (m_Type)
    {
    case kLightSpot:
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    case kLightPoint:
        return m_Range >= 1e-8f;
    default:
        return true;
    }
}

// ---- Queries

int GetLightBakeState(const SharedLightData& data)
{
    const LightBakingOutput& b = data.m_BakingOutput;
    // Area lights count as fully baked even when isBaked is false.
    if (data.m_Type == kLightArea || (b.isBaked && b.lightmapBakeMode.lightmapBakeType == kLightmapBakeBaked))
        return 2;
    if (b.isBaked && b.lightmapBakeMode.lightmapBakeType == kLightmapBakeMixed && b.lightmapBakeMode.mixedLightingMode == 1)
        return 1;
    return 0;
}

bool IsLightActiveForRendering(const SharedLightData& data, uint32_t layerMask)
{
    // State 1 lights still render; fully baked ones, those sharing no layer with the mask and
    // those with intensity below 0.001 do not.
    if (GetLightBakeState(data) == 2 || (layerMask & data.m_CullingMask) == 0 || data.m_Intensity < 0.001f)
        return false;
    return data.HasExtent();
}

float GetRenderModeImportanceBias(int renderMode)
{
    static const float kBias[3] = {0.0f, 1000.0f, -1000.0f};
    return renderMode >= 0 && renderMode < 3 ? kBias[renderMode] : 0.0f;
}

// Starting from -1 lets a black light still qualify, and the strict comparison gives ties to the
// earlier light. A shadowed light of luminance 1 scores 16 and beats an unshadowed one of 10.
int FindMainLightIndex(const SharedLightData* const* lights, int count)
{
    int best = -1;
    float bestScore = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& d = *lights[i];
        if (d.m_RenderMode == kLightRenderNotImportant)
            continue;
        float score = d.GetLuminance();
        if (d.HasShadows())
            score *= 16.0f;
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// ---- Light list

void LightListNode::RemoveFromList()
{
    // A null next marks a node as unlinked, so removing twice is harmless; the node's destructor
    // relies on that.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

namespace
{
// Does nothing when the dispatch, the transform or a registered system is absent.
// EnsureTransformSystem makes up for it by going through the listed lights once it registers.
void SetTransformInterest(int system, Light& light, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    Transform* transform = light.GetTransformPtr();
    if (dispatch == nullptr || transform == nullptr || system < 0)
        return;
    TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, system, on);
}
} // namespace

LightManager::LightManager() : m_Count(0), m_TransformSystem(-1)
{
    // The list is a ring closed by m_Head, which points to itself when empty, so linking and
    // unlinking never meet a null neighbour.
    m_Head.previous = m_Head.next = &m_Head;
    EnsureTransformSystem();
}

// The manager can be made before the transform dispatch, or outlive one
// (start-up and shut-down orders differ): it registers with the dispatch
// there is, and the lights it holds take their interest and their current
// transforms then.
void LightManager::EnsureTransformSystem()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // The index is valid just for the dispatch that issued it. The registered bit is checked as
    // well as the pointer, since a new dispatch could sit at the old one's address.
    if (dispatch == m_Dispatch && m_TransformSystem >= 0 && ((dispatch->GetRegisteredSystems() >> m_TransformSystem) & 1u))
        return;
    // A dispatch made anew (the old one gone) knows nothing of our system.
    m_TransformSystem = -1;
    m_Dispatch = dispatch;
    if (dispatch == nullptr)
        return;
    m_TransformSystem = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
    for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        SetTransformInterest(m_TransformSystem, *node->light, true);
        // Moves made before the registration were not reported to this system, so each light's
        // transform is read afresh.
        node->light->UpdateTransformData();
    }
}

LightManager::~LightManager()
{
    // The nodes belong to lights that may outlive the manager, so they are unlinked before m_Head
    // goes away.
    while (m_Head.next != &m_Head)
        m_Head.next->RemoveFromList();
    // m_Dispatch may point to a dispatch that is gone, so it is used only when it equals the
    // current one.
    if (m_TransformSystem >= 0 && m_Dispatch != nullptr && m_Dispatch == GetTransformChangeDispatchPtr())
        m_Dispatch->UnregisterSystem(&m_TransformSystem);
    m_TransformSystem = -1;
}

// Adding a listed light again moves it to the end and leaves the count unchanged. The light is
// linked before EnsureTransformSystem so that a fresh registration covers it too.
void LightManager::AddLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    if (node.IsInList())
    {
        node.RemoveFromList();
        --m_Count;
    }
    node.light = &light;
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
    ++m_Count;
    EnsureTransformSystem();
    SetTransformInterest(m_TransformSystem, light, true);
}

// Interest is withdrawn even when the light was not listed. ForgetLight is the variant that leaves
// the transform alone.
void LightManager::RemoveLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    if (node.IsInList())
    {
        node.RemoveFromList();
        --m_Count;
    }
    SetTransformInterest(m_TransformSystem, light, false);
}

void LightManager::ForgetLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    if (node.IsInList())
    {
        node.RemoveFromList();
        --m_Count;
    }
}

// An unlisted light counts as changed because its moves are not tracked. A listed one without a
// transform, hierarchy or registered system counts as unchanged.
bool LightManager::IsTransformUnchanged(const Light& light) const
{
    if (!const_cast<Light&>(light).GetListNode().IsInList())
        return false;
    Transform* transform = light.GetTransformPtr();
    if (transform == nullptr || m_TransformSystem < 0)
        return true;
    TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return true;
    // Every transform has a mask with one bit per system; system 3 tests bit 3.
    return ((access.hierarchy->changed[access.index] >> m_TransformSystem) & 1u) == 0;
}

// Brings moved lights up to date, so it should run before their transforms are read for a frame. A
// reported transform may lack a game object or a light, and such entries are skipped.
void LightManager::UpdateChangedLights()
{
    EnsureTransformSystem();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(m_TransformSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        if (Light* light = go ? go->QueryComponent<Light>() : nullptr)
            light->UpdateTransformData();
    }
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = VELMO_NEW(LightManager, kMemDefault);
}

void DestroyLightManager()
{
    if (s_LightManager)
        VELMO_DELETE(s_LightManager, kMemDefault);
    s_LightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

// Creates the manager when there is none, even after DestroyLightManager; code that must not do so
// uses GetLightManagerPtr.
LightManager& GetLightManager()
{
    CreateLightManager();
    return *s_LightManager;
}

// Lights and records are collected in two parallel arrays, so the index found in one selects from
// the other. The record pointers carry no reference and serve within this call only. An empty
// list, or one with just not-important lights, gives null.
Light* FindMainDirectionalLight(bool onlyActive)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> lights(kMemTempAlloc);
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    for (LightListNode* n = manager->First(); n != manager->End(); n = n->next)
    {
        Light& light = *n->light;
        const SharedLightData& d = light.GetLightDataForRendering();
        if (d.m_Type != kLightDirectional)
            continue;
        // With every layer bit set, the mask test rejects only lights whose culling mask is 0.
        if (onlyActive && !IsLightActiveForRendering(d, 0xFFFFFFFFu))
            continue;
        lights.push_back(&light);
        data.push_back(&d);
    }
    const int index = FindMainLightIndex(data.data(), static_cast<int>(data.size()));
    return index < 0 ? nullptr : lights[static_cast<size_t>(index)];
}
