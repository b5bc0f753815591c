/*
 * Renders reflection probes into cubemaps, filters them and chooses up to two of them for each
 * render node. A component copies its stored settings into a probe record and registers its
 * address with the manager, which keeps parallel arrays of boxes and shader entries for the
 * enabled cube probes. Refresh requests become queued steps; each processing call runs the ready
 * immediate steps and at most one time-sliced step, working in pooled textures and copying the
 * result out at the end. Node selection reads only the arrays, so they must be rebuilt whenever
 * the enabled list or a probe's settings change.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash128.h"

namespace
{
// Null before CreateReflectionProbeManager and after DestroyReflectionProbeManager, so users test
// it first.
ReflectionProbeManager* s_Manager = nullptr;
// The render, filter and copy functions are reached through this table. A null entry skips that
// piece of work while the refresh goes on.
ReflectionProbeRenderServices s_Services;
// Above zero only while RenderCube drives the camera, so code called from that render can tell
// that it is inside a probe.
int s_RenderingProbeDepth = 0;

const int kMinProbeResolution = 16;
const int kMaxProbeResolution = 2048;
const int kProbeHideFlags = 61;
const int kProbeCameraType = 16;
// One bit per cube face, 1 << 0 up to 1 << 5, which add up to 63.
const int kAllFaces = 63;

// Probes keep textures as instance IDs and look them up at each use. ID 0, an ID without an object
// and an object that is not a texture all give null.
Texture* FindTexture(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

RenderTexture* FindLiveRenderTexture(int32_t id)
{
    Texture* texture = FindTexture(id);
    return texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
}

bool IsLinear()
{
    return GetActiveColorSpace() == 1;
}

// The texture counts as linear only when rendering is in linear space and the texture itself is
// stored in a colour space other than 0. Without a texture the decode values are those of usage
// mode 0.
Vector4f DecodeFor(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValuesWithIntensity(0, false, GetActiveColorSpace(), intensity);
    const bool linearTexture = IsLinear() && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), linearTexture, GetActiveColorSpace(), intensity);
}

// The probe's wish counts only if the device can render to its default HDR format. The range test
// guards the index into the support table.
bool ProbeWantsHDR(const ReflectionProbe& probe)
{
    if (!probe.hdr)
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const RenderTextureFormat format = GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    return caps != nullptr && format >= 0 && format < kRenderTextureFormatCount &&
           caps->supportsRenderTextureFormat[format] != 0;
}

// Cubemap mip levels can be render targets on every device that renders
// into mip levels at all.
bool CanRenderCubemapMips()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->gles.hasRenderToMipLevels != 0;
}

float BoxVolume(const AABB& box)
{
    // Extents are half sizes, so each axis contributes a factor of two: extents (1, 2, 3) give 2 *
    // 4 * 6 = 48.
    return 8.0f * box.m_Extent.x * box.m_Extent.y * box.m_Extent.z;
}

// Returns -1 for boxes that lie apart, which keeps them distinct from boxes that only touch and
// share a volume of 0.
float IntersectionVolume(const AABB& a, const AABB& b)
{
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = std::max(a.m_Center[axis] - a.m_Extent[axis], b.m_Center[axis] - b.m_Extent[axis]);
        const float hi = std::min(a.m_Center[axis] + a.m_Extent[axis], b.m_Center[axis] + b.m_Extent[axis]);
        // A strict comparison, so touching faces do not count as apart and such a probe remains a
        // candidate for the node.
        if (hi < lo)
            return -1.0f;
        volume *= hi - lo;
    }
    return volume;
}

// Shared borders count as inside, so two identical boxes each lie inside the other; callers get
// the answer of whichever test they make first.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (inner.m_Center[axis] - inner.m_Extent[axis] < outer.m_Center[axis] - outer.m_Extent[axis] ||
            inner.m_Center[axis] + inner.m_Extent[axis] > outer.m_Center[axis] + outer.m_Extent[axis])
            return false;
    }
    return true;
}

// Smallest box around both. On one axis, 0 to 2 and 1 to 5 give 0 to 5, stored as centre 2.5 and
// extent 2.5.
AABB BoxUnion(const AABB& a, const AABB& b)
{
    AABB out;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = std::min(a.m_Center[axis] - a.m_Extent[axis], b.m_Center[axis] - b.m_Extent[axis]);
        const float hi = std::max(a.m_Center[axis] + a.m_Extent[axis], b.m_Center[axis] + b.m_Extent[axis]);
        out.m_Center[axis] = 0.5f * (lo + hi);
        out.m_Extent[axis] = 0.5f * (hi - lo);
    }
    return out;
}

// Builds the per-node form of a probe. The position is the probe's own, taken from its matrix, and
// can differ from the box centre when the box has an offset.
void SlotFrom(const AABB& box, const ReflectionProbeShaderData& entry, NodeReflectionProbeSlot& slot)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        slot.center[axis] = box.m_Center[axis];
        slot.extents[axis] = box.m_Extent[axis];
    }
    slot.textureID = static_cast<int32_t>(entry.textureID);
    slot.decode = entry.decode;
    slot.position = entry.localToWorld.GetPosition();
    slot.boxProjection = entry.boxProjection ? 1.0f : 0.0f;
}

void OnActiveSceneChanged(int, int)
{
    // Idle pool entries and their textures go with the old scene. Entries a probe still holds
    // stay, because its remaining steps render into them.
    if (s_Manager)
        s_Manager->ReleaseFreePoolEntries(true);
}

void OnRenderAllProbes()
{
    if (s_Manager)
        s_Manager->RenderAllProbesNow();
}

uint32_t BlackCubeID()
{
    Cubemap* black = GetBuiltinBlackCubeTexture();
    return black ? static_cast<uint32_t>(black->GetTextureID().m_ID) : 0u;
}

// Takes the pointer by reference so that the owner's field is null afterwards.
void DestroyTexture(RenderTexture*& texture)
{
    if (texture)
        DestroyObject(texture);
    texture = nullptr;
}
} // namespace

void SetReflectionProbeRenderServices(const ReflectionProbeRenderServices& services)
{
    s_Services = services;
}

namespace
{
void ServiceRenderToCubemap(Camera& camera, RenderTexture* target, int faceMask)
{
    camera.RenderToCubemap(target, faceMask);
}

// Bridges the table's integer flags to the bool parameters of ConvolveCubemap.
void ServiceConvolve(RenderTexture* source, RenderTexture* scratch, int keepFirst, int faceMask, int first, int last,
                     int specular)
{
    ConvolveCubemap(source, scratch, keepFirst != 0, faceMask, first, last, specular != 0);
}

// A blend with weight 0 is a copy of the first cube.
void ServiceCopy(RenderTexture* source, RenderTexture* destination)
{
    BlendCubemaps(source, source, destination, 0.0f);
}
}

void InstallReflectionProbeRenderServices()
{
    ReflectionProbeRenderServices services;
    services.renderToCubemap = &ServiceRenderToCubemap;
    services.convolveCubemap = &ServiceConvolve;
    services.copyCubemap = &ServiceCopy;
    SetReflectionProbeRenderServices(services);
}

// Chooses probes for a node and returns them in a compact form, two indices and a blend factor.
// GetNodeReflectionSlots later turns these back into full slots.
void FillNodeReflectionProbes(int usage, Transform* anchor, const AABB& bounds, int16_t indices[2], float& blend)
{
    // The answer for every early return: -1 stands for the default reflection in that slot.
    indices[0] = indices[1] = -1;
    blend = 0.0f;
    const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (manager == nullptr || usage == 0 || manager->GetProbeData().entries.empty())
        return;
    const ReflectionProbeFrameData& data = manager->GetProbeData();
    // A probe on the anchor's own game object is the one the renderer takes.
    GameObject* anchorObject = anchor ? anchor->GetGameObjectPtr() : nullptr;
    ReflectionProbeComponent* anchorComponent =
        anchorObject ? anchorObject->QueryComponent<ReflectionProbeComponent>() : nullptr;
    const ReflectionProbe* anchorProbe = anchorComponent ? &anchorComponent->GetProbe() : nullptr;
    ReflectionProbeAnchorResult anchorResult;
    // Must come before the selection, since the anchor can force one probe or move the centre the
    // candidates are measured from.
    ResolveProbeAnchor(data, manager->GetEnabledProbes(), anchor, anchorProbe, bounds, anchorResult);
    NodeReflectionProbes probes;
    GetNodeReflectionProbes(data, usage, anchorResult, data.defaultBlock, probes);
    // The filled slots are dropped here, because the indices are enough to rebuild them from the
    // manager's arrays.
    indices[0] = probes.indices[0];
    indices[1] = probes.indices[1];
    blend = probes.blendFactor;
}

// Expands stored indices into slots using the arrays as they are now. An index that no longer
// fits, for instance after probes were removed, falls back to the default reflection.
void GetNodeReflectionSlots(const int16_t indices[2], float blend, const AABB& bounds, NodeReflectionProbes& out)
{
    const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (manager == nullptr)
    {
        out = NodeReflectionProbes();
        return;
    }
    const ReflectionProbeFrameData& data = manager->GetProbeData();
    // Starting from the default block means that a slot skipped in the loop still holds a valid
    // reflection.
    out = data.defaultBlock;
    out.blendFactor = 0.0f;
    for (int s = 0; s < 2; ++s)
    {
        const int index = indices[s];
        out.indices[s] = -1;
        if (index < 0 || index >= static_cast<int>(data.entries.size()) || index >= static_cast<int>(data.boxes.size()))
            continue;
        SlotFrom(data.boxes[static_cast<size_t>(index)], data.entries[static_cast<size_t>(index)], out.slots[s]);
        out.indices[s] = static_cast<int16_t>(index);
        NodeReflectionProbeSlot& slot = out.slots[s];
        // Box projection needs the node inside the box, so the box grows around the bounds just as
        // it does in GetNodeReflectionProbes.
        if (slot.boxProjection != 0.0f)
        {
            const AABB box(Vector3f(slot.center[0], slot.center[1], slot.center[2]),
                           Vector3f(slot.extents[0], slot.extents[1], slot.extents[2]));
            const AABB grown = BoxUnion(box, bounds);
            for (int axis = 0; axis < 3; ++axis)
            {
                slot.center[axis] = grown.m_Center[axis];
                slot.extents[axis] = grown.m_Extent[axis];
            }
        }
    }
    // Without a first probe the factor stays 0, whatever the caller stored.
    if (out.indices[0] >= 0)
        out.blendFactor = blend;
}

int GetRenderingReflectionProbeDepth()
{
    return s_RenderingProbeDepth;
}

// Resolved by ID at each call and checked for its type, so the probe holds no pointer to its
// transform.
Transform* ReflectionProbe::GetTransform() const
{
    Object* object = transformID != 0 ? FindLiveObject(transformID) : nullptr;
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

RenderTexture* ReflectionProbe::GetRealtimeTexture() const
{
    return realtimeTextureID != 0 ? FindLiveRenderTexture(realtimeTextureID) : nullptr;
}

// Clearing the ID makes the next Finish create a new texture, and clearing the flag stops
// GetProbeTexture from handing out the old one.
void ReleaseProbeResultTexture(ReflectionProbe& probe)
{
    if (RenderTexture* texture = probe.GetRealtimeTexture())
        DestroyObject(texture);
    probe.realtimeTextureID = 0;
    probe.realtimeTextureValid = false;
}

Vector3f ReflectionProbe::GetPosition() const
{
    Transform* transform = GetTransform();
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Matrix4x4f ReflectionProbe::GetLocalToWorld() const
{
    if (Transform* transform = GetTransform())
        return transform->GetLocalToWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// ---------------------------------------------------------------------------
// Probe queries

int32_t GetProbeTexture(const ReflectionProbe& probe)
{
    // Picks the texture a probe currently shows. For a realtime probe a live render target comes
    // first, then the probe's own result, and otherwise 0, which users replace with the black
    // cube. An unknown mode logs an error and also gives 0.
    switch (probe.mode)
    {
    case kReflectionProbeCustom:
        return probe.customTextureID;
    case kReflectionProbeRealtime:
        if (FindLiveRenderTexture(probe.renderTargetID) != nullptr)
            return probe.renderTargetID;
        // The flag is set when a refresh finishes. Until then the probe answers 0 even if a
        // texture already exists.
        if (probe.realtimeTextureValid && probe.GetRealtimeTexture() != nullptr)
            return probe.realtimeTextureID;
        return 0;
    case kReflectionProbeBaked:
        return probe.bakedTextureID;
    default:
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown probe mode: %d", probe.mode);
        ErrorString(message);
        return 0;
    }
    }
}

Vector4f GetProbeDecodeValues(const ReflectionProbe& probe)
{
    return DecodeFor(FindTexture(GetProbeTexture(probe)), probe.intensity);
}

// Negative sizes are accepted as their absolute value: (-4, 2, 6) gives half sizes (2, 1, 3).
Vector3f GetProbeBoxHalfSize(const ReflectionProbe& probe)
{
    return Vector3f(std::fabs(probe.boxSize.x), std::fabs(probe.boxSize.y), std::fabs(probe.boxSize.z)) * 0.5f;
}

Vector3f GetProbeBoxCenter(const ReflectionProbe& probe)
{
    // The offset is added along the world axes. The box does not turn or scale with the probe's
    // transform.
    return probe.GetPosition() + probe.boxOffset;
}

AABB GetProbeBox(const ReflectionProbe& probe)
{
    return AABB(GetProbeBoxCenter(probe), GetProbeBoxHalfSize(probe));
}

// The optional flag tells the caller that the fallback was used, which the returned pointer alone
// would not show.
Texture* GetTextureOrBlackCube(int32_t textureID, bool* isBlackCube)
{
    Texture* texture = FindTexture(textureID);
    if (isBlackCube)
        *isBlackCube = texture == nullptr;
    return texture != nullptr ? texture : GetBuiltinBlackCubeTexture();
}

Vector4f GetDefaultDecodeValues(int32_t textureID, float intensity)
{
    return DecodeFor(FindTexture(textureID), intensity);
}

// A live render target's width overrides the probe's own setting, and the result is held between
// 16 and 2048: 8 gives 16 and 4096 gives 2048. The pool key is built without warnings, so the
// message appears only when textures are created.
int GetProbeResolution(const ReflectionProbe& probe, int32_t renderTargetID, bool warn)
{
    RenderTexture* target = FindLiveRenderTexture(renderTargetID);
    int resolution = target != nullptr ? target->GetWidth() : probe.resolution;
    char message[256];
    if (resolution < kMinProbeResolution)
    {
        if (warn)
        {
            std::snprintf(message, sizeof(message),
                          "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                          "instead when baking the cubemap.",
                          kMinProbeResolution, probe.name.c_str());
            WarningStringWithInstanceID(message, probe.instanceID);
        }
        resolution = kMinProbeResolution;
    }
    else if (resolution > kMaxProbeResolution)
    {
        if (warn)
        {
            std::snprintf(message, sizeof(message),
                          "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                          "instead when baking the cubemap.",
                          kMaxProbeResolution, probe.name.c_str());
            WarningStringWithInstanceID(message, probe.instanceID);
        }
        resolution = kMaxProbeResolution;
    }
    return resolution;
}

// Used for the pool's working textures and for a probe's own result, so size, format and mip chain
// follow the same rules in both.
RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, int32_t renderTargetID)
{
    const bool hdr = ProbeWantsHDR(probe);
    const int size = GetProbeResolution(probe, renderTargetID, true);
    RenderTexture* target = FindLiveRenderTexture(renderTargetID);
    bool mips = CanRenderCubemapMips();
    // A target without mips needs no filtered levels. The working textures then have a single
    // level and Convolve returns early.
    if (target != nullptr)
        mips = mips && target->HasMipMap();

    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(
        TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kProbeHideFlags);
    texture->SetName(probe.name.c_str());
    RenderTextureDesc desc;
    desc.m_Width = size;
    desc.m_Height = size;
    desc.m_ColorFormat = hdr ? GetGfxDevice().GetDefaultHDRRenderTextureFormat()
                             : GetGfxDevice().GetDefaultRenderTextureFormat();
    desc.m_DepthFormat = kDepthFormatNone;
    // A card is one flat image; other types get a cubemap.
    desc.m_Dimension = probe.type == kReflectionProbeTypeCard ? kTexDim2D : kTexDimCube;
    desc.m_CreationFlags = kRTAllowVerticalFlip;
    if (mips)
        desc.m_CreationFlags |= kRTMipMap;
    texture->SetRenderTextureDesc(desc);
    // Conversion on read and write is only for low-range textures in linear rendering; HDR formats
    // hold linear values directly.
    texture->SetSRGBReadWrite(IsLinear() && !hdr);
    // Trilinear filtering blends between neighbouring mip levels and has no use when there is only
    // one.
    texture->SetFilterMode(mips ? kTexFilterTrilinear : kTexFilterBilinear);
    texture->SetAnisoLevel(0);
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    texture->Create();
    return texture;
}

// ---------------------------------------------------------------------------
// Manager

ReflectionProbeManager::ReflectionProbeManager()
    : m_DefaultReflectionID(0),
      m_DefaultIntensity(1.0f),
      m_Camera(nullptr),
      m_LastQualityFlag(-1),
      m_NotRendering(true)
{
    // Gives readers a usable default reflection before the first probe is added.
    BuildDefaultBlock();
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // The probe records belong to their components and can outlive the manager, so none may keep a
    // pointer to an entry deleted below.
    for (ReflectionProbe* probe : m_EnabledProbes)
        probe->poolEntry = nullptr;
    ReleaseFreePoolEntries(false);
    for (ProbeRenderPoolEntry* entry : m_Pool)
        delete entry;
    m_Pool.clear();
}

bool ReflectionProbeManager::IsEnabled(const ReflectionProbe* probe) const
{
    return probe != nullptr && std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), probe) != m_EnabledProbes.end();
}

// Null and repeated probes are ignored. The manager keeps the address, not a copy, so the probe
// must be removed before its memory goes away.
void ReflectionProbeManager::AddProbe(ReflectionProbe* probe)
{
    if (probe == nullptr || IsEnabled(probe))
        return;
    m_EnabledProbes.push_back(probe);
    RebuildProbeData();
}

// Clears every trace of a probe. Its queued steps must go, since ExecuteStep follows the probe
// pointer in each, and its pool entry becomes free for other probes.
void ReflectionProbeManager::ForgetProbe(ReflectionProbe* probe)
{
    auto isProbe = [probe](const ProbeRefreshStep& step) { return step.probe == probe; };
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(), isProbe),
                           m_ImmediateSteps.end());
    m_TimeSlicedSteps.erase(std::remove_if(m_TimeSlicedSteps.begin(), m_TimeSlicedSteps.end(), isProbe),
                            m_TimeSlicedSteps.end());
    if (probe->poolEntry)
        probe->poolEntry->free = true;
    probe->poolEntry = nullptr;
    probe->rendering = false;
    probe->refreshPending = false;
    probe->dataIndex = -1;
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe* probe)
{
    auto it = std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), probe);
    if (it == m_EnabledProbes.end())
        return;
    m_EnabledProbes.erase(it);
    ForgetProbe(probe);
    // Later probes move down in the arrays, so their stored indices have to be renewed: with cubes
    // 0, 1 and 2, removing 1 turns 2 into 1.
    RebuildProbeData();
}

// Queues a refresh and returns its ID, the current frame count; nothing is rendered here. The time
// slicing mode decides how many steps the work is split into.
int32_t ReflectionProbeManager::RenderProbe(ReflectionProbe* probe, int timeSlicingMode, int32_t renderTargetID,
                                            bool force)
{
    if (probe == nullptr)
        return -1;
    if (!IsEnabled(probe))
        WarningStringWithInstanceID("Attempting to update a disabled Reflection Probe. Action will be ignored.",
                                    probe->instanceID);
    // A refresh already on its way is left to finish, and the caller gets its ID. Without this, a
    // probe refreshed every frame would pile up steps.
    if (probe->refreshPending && !force)
        return probe->renderID;

    probe->refreshPending = false;
    // A forced refresh drops the entry a running refresh held: it goes back
    // to the pool so that its textures are used again.
    if (probe->poolEntry)
        probe->poolEntry->free = true;
    probe->poolEntry = nullptr;
    // Set before any step runs, because the size of the pool entry taken by the first step depends
    // on the target.
    probe->renderTargetID = renderTargetID;
    probe->rendering = true;

    // Spreads the work most thinly: six faces, one convolution and one finish make eight steps. At
    // one time-sliced step per processing call, that takes eight calls when no other probe is
    // queued.
    if (timeSlicingMode == kReflectionProbeIndividualFaces)
    {
        for (int face = 0; face < 6; ++face)
            AddStep({probe, 1 << face, kProbeStepRenderFaces});
        AddStep({probe, kAllFaces, kProbeStepFirstConvolution});
        AddStep({probe, kAllFaces, kProbeStepFinish});
        probe->refreshPending = true;
    }
    else if (timeSlicingMode == kReflectionProbeNoTimeSlicing)
    {
        // AddStep marks the probe as pending itself for this kind of step.
        AddStep({probe, kAllFaces, kProbeStepEverything});
    }
    else
    {
        // Three steps: all faces together, then the two filter passes, the second of which also
        // finishes.
        AddStep({probe, kAllFaces, kProbeStepRenderFaces});
        AddStep({probe, kAllFaces, kProbeStepFirstConvolution});
        AddStep({probe, kAllFaces, kProbeStepFinish});
        probe->refreshPending = true;
    }

    TimeManager* time = GetTimeManagerPtr();
    probe->renderID = time ? time->GetFrameCount() : 0;
    return probe->renderID;
}

void ReflectionProbeManager::AddStep(const ProbeRefreshStep& step)
{
    if (!IsEnabled(step.probe))
        return;
    // The flag is false while ProcessRefreshSteps works. A request made from inside a probe's own
    // render is refused here, so the queues do not grow while they are being run.
    if (!m_NotRendering)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been "
                      "detected.",
                      step.probe->name.c_str());
        WarningStringWithInstanceID(message, step.probe->instanceID);
        return;
    }
    // Immediate steps go to a queue of their own, with at most one per probe, since a second would
    // repeat the same complete refresh.
    if (step.type == kProbeStepEverything)
    {
        for (const ProbeRefreshStep& queued : m_ImmediateSteps)
            if (queued.probe == step.probe)
                return;
        m_ImmediateSteps.push_back(step);
        step.probe->refreshPending = true;
        return;
    }
    // Kept in order of arrival, as a probe's faces must be rendered before they are filtered and
    // copied.
    m_TimeSlicedSteps.push_back(step);
}

void ReflectionProbeManager::ScheduleEveryFrameProbes()
{
    // Works on a copy, so that a change to the enabled list during the loop cannot invalidate the
    // iteration.
    const std::vector<ReflectionProbe*> probes = m_EnabledProbes;
    // Not forced, so a time-sliced refresh runs through to its end before the next one is queued.
    for (ReflectionProbe* probe : probes)
        if (probe->refreshMode == kReflectionProbeRefreshEveryFrame && probe->mode == kReflectionProbeRealtime)
            RenderProbe(probe, probe->timeSlicingMode, 0, false);
}

// Forces an unsliced refresh of every enabled probe. The requests are only queued; the rendering
// happens in ProcessRefreshSteps.
void ReflectionProbeManager::RenderAllProbesNow()
{
    const std::vector<ReflectionProbe*> probes = m_EnabledProbes;
    for (ReflectionProbe* probe : probes)
        RenderProbe(probe, kReflectionProbeNoTimeSlicing, 0, true);
}

// Runs the queued work and returns true only when the time-sliced step of this call finished a
// probe; complete immediate refreshes do not count towards the result.
bool ReflectionProbeManager::ProcessRefreshSteps()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const bool realtime = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
    m_LastQualityFlag = realtime ? 1 : 0;
    // With realtime probes switched off in the current quality level, the steps stay queued until
    // a level allows them.
    if (!realtime)
        return false;

    m_NotRendering = false;
    bool finished = false;
    // Without the service, global illumination counts as converged and nothing waits for it.
    const bool converged = s_Services.isRealtimeGIConverged == nullptr || s_Services.isRealtimeGIConverged();
    for (size_t i = 0; i < m_ImmediateSteps.size();)
    {
        const ProbeRefreshStep step = m_ImmediateSteps[i];
        // A probe refreshed on awake would capture unfinished lighting, so its step stays in the
        // queue and is tried again at the next call.
        if (step.probe->refreshMode == kReflectionProbeRefreshOnAwake && !converged)
        {
            ++i;
            continue;
        }
        // The step was copied above because erasing invalidates a reference into the queue. The
        // index stays put, as the next step moves into this place.
        m_ImmediateSteps.erase(m_ImmediateSteps.begin() + static_cast<std::ptrdiff_t>(i));
        ExecuteStep(step);
    }
    // At most one per call, whichever probe it belongs to; this is what spreads the cost over
    // several calls.
    if (!m_TimeSlicedSteps.empty())
    {
        const ProbeRefreshStep step = m_TimeSlicedSteps.front();
        m_TimeSlicedSteps.pop_front();
        finished = step.type == kProbeStepFinish;
        ExecuteStep(step);
    }
    m_NotRendering = true;
    return finished;
}

void ReflectionProbeManager::ExecuteStep(const ProbeRefreshStep& step)
{
    ReflectionProbe* probe = step.probe;
    // The first step of a refresh takes an entry, and later steps find it still attached. That is
    // how faces rendered in separate calls end up in one texture.
    if (probe->poolEntry == nullptr)
        probe->poolEntry = AcquirePoolEntry(*probe);
    switch (step.type)
    {
    case kProbeStepRenderFaces:
        RenderFaces(probe, step.faceMask);
        break;
    // The first filter pass is a step of its own; the second runs together with the final copy.
    case kProbeStepFirstConvolution:
        Convolve(*probe, false);
        break;
    case kProbeStepFinish:
        Convolve(*probe, true);
        Finish(*probe);
        break;
    case kProbeStepEverything:
    {
        RenderSettings* settings = GetRenderSettingsPtr();
        // At least one bounce is rendered, even when the setting is 0 or there are no render
        // settings.
        const int bounces = settings ? std::max(1, settings->m_ReflectionBounces) : 1;
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            // Finish gave the entry back, so each bounce after the first has to take one again.
            // Finish also updated the shader entry, so with two or more bounces the next one sees
            // the previous result.
            if (probe->poolEntry == nullptr)
                probe->poolEntry = AcquirePoolEntry(*probe);
            RenderFaces(probe, kAllFaces);
            Convolve(*probe, false);
            Convolve(*probe, true);
            Finish(*probe);
        }
        break;
    }
    default:
        break;
    }
}

// Draws the given faces of a cube probe, or the single image of a card, into the working texture.
void ReflectionProbeManager::RenderFaces(ReflectionProbe* probe, int faceMask)
{
    RenderSettings* settings = GetRenderSettingsPtr();
    const bool singleBounce = settings == nullptr || settings->m_ReflectionBounces == 1;
    if (singleBounce)
    {
        // Probes must not see each other in a single-bounce render.
        const uint32_t fallback = m_Data.defaultBlock.slots[0].textureID;
        for (ReflectionProbeShaderData& entry : m_Data.entries)
            entry.textureID = fallback;
    }
    if (probe == nullptr || probe->type == kReflectionProbeTypeCube)
        RenderCube(probe, faceMask);
    else if (probe->type == kReflectionProbeTypeCard)
        RenderCard(*probe);
    // Brings back the real texture IDs that were overwritten for the render.
    if (singleBounce)
        RebuildProbeData();
}

void ReflectionProbeManager::RenderCube(ReflectionProbe* probe, int faceMask)
{
    RenderTexture* target = probe && probe->poolEntry ? probe->poolEntry->textureA : nullptr;
    if (target == nullptr)
        return;
    // The first argument is true only when this call draws all six faces. In a refresh by single
    // faces, the texture still holds the faces of earlier steps.
    target->DiscardContents(faceMask == kAllFaces, true);
    Camera& camera = GetOrCreateCamera();
    Transform* cameraTransform = camera.GetGameObjectPtr() ? camera.GetGameObject().QueryComponent<Transform>() : nullptr;
    // Cube faces lie along the world axes, so the probe's own rotation must not reach the camera.
    if (cameraTransform)
        cameraTransform->SetRotation(Quaternionf::identity());
    // The camera is shared with RenderCard, which leaves it orthographic.
    camera.SetOrthographic(false);
    camera.SetHDR(IsHDRRenderTextureFormat(static_cast<RenderTextureFormat>(target->GetColorFormat())));
    ++s_RenderingProbeDepth;
    QualitySettings* quality = GetQualitySettingsPtr();
    // The shadow distance lives in the current quality level and affects all rendering, so it is
    // replaced only for this render and restored afterwards.
    const float savedShadowDistance = quality ? quality->GetShadowDistance() : 0.0f;
    if (cameraTransform)
        cameraTransform->SetPosition(probe->GetPosition());
    if (quality)
        quality->SetShadowDistance(probe->shadowDistance);
    // Passing through 8 bits per channel puts the colour on steps of 1/255. Alpha is set to 1,
    // whatever the probe stores.
    const ColorRGBA32 quantized(probe->backgroundColor);
    camera.SetBackgroundColor(ColorRGBAf(quantized.r / 255.0f, quantized.g / 255.0f, quantized.b / 255.0f, 1.0f));
    camera.SetNearClipPlane(probe->nearClip);
    camera.SetFarClipPlane(probe->farClip);
    camera.SetClearFlags(static_cast<uint32_t>(probe->clearFlags));
    camera.SetCullingMask(probe->cullingMask);
    camera.SetAspect(1.0f);
    camera.SetOcclusionCulling(probe->occlusionCulling);
    if (s_Services.renderToCubemap)
        s_Services.renderToCubemap(camera, target, faceMask);
    if (quality)
        quality->SetShadowDistance(savedShadowDistance);
    --s_RenderingProbeDepth;
}

// Renders a flat probe with an orthographic camera that looks back through the card, sized to the
// card's scale.
void ReflectionProbeManager::RenderCard(ReflectionProbe& probe)
{
    RenderTexture* target = probe.poolEntry ? probe.poolEntry->textureA : nullptr;
    if (target == nullptr)
        return;
    Camera& camera = GetOrCreateCamera();
    Transform* cameraTransform = camera.GetGameObjectPtr() ? camera.GetGameObject().QueryComponent<Transform>() : nullptr;
    Vector3f forward(0, 0, 1), up(0, 1, 0), scale(1, 1, 1);
    if (Transform* transform = probe.GetTransform())
    {
        forward = transform->TransformDirection(Vector3f(0, 0, 1));
        up = transform->TransformDirection(Vector3f(0, 1, 0));
        scale = transform->GetLossyScale();
    }
    if (cameraTransform)
    {
        // Moving out by the near distance and looking back puts the near plane on the card itself:
        // with the card at z = 0 and near at 0.3, the camera stands at 0.3 and looks towards
        // negative z.
        cameraTransform->SetPosition(probe.GetPosition() + forward * probe.nearClip);
        Quaternionf rotation = Quaternionf::identity();
        // If no rotation can be formed from the two directions, the camera keeps the one it had.
        if (LookRotationToQuaternion(-forward, -up, &rotation))
            cameraTransform->SetRotation(rotation);
    }
    QualitySettings* quality = GetQualitySettingsPtr();
    const float savedShadowDistance = quality ? quality->GetShadowDistance() : 0.0f;
    if (quality)
        quality->SetShadowDistance(probe.shadowDistance);
    const ColorRGBA32 quantized(probe.backgroundColor);
    camera.SetBackgroundColor(ColorRGBAf(quantized.r / 255.0f, quantized.g / 255.0f, quantized.b / 255.0f, 1.0f));
    camera.SetNearClipPlane(probe.nearClip);
    camera.SetFarClipPlane(probe.farClip);
    camera.SetClearFlags(static_cast<uint32_t>(probe.clearFlags));
    camera.SetCullingMask(probe.cullingMask);
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera.SetOrthographic(true);
    // The lower bound also protects the division for the aspect ratio. A scale of 2 by 0.5 gives
    // size 0.5 and aspect 4.
    const float height = std::max(scale.y, 0.01f);
    camera.SetOrthographicSize(height);
    camera.SetAspect(std::max(scale.x, 0.01f) / height);
    camera.SetTargetBuffersFromTexture(target->GetInstanceID());
    camera.Render(kCameraRenderSetupViewport);
    // Detaches the texture again, so the shared camera does not stay bound to a pool texture
    // another probe may take.
    camera.SetTargetBuffersFromTexture(0);
    if (quality)
        quality->SetShadowDistance(savedShadowDistance);
}

// Fills the mip levels in two passes: the first handles level 1, the finishing one starts at level
// 2. Both use the second pool texture as scratch. Textures with a single level have nothing to
// filter.
void ReflectionProbeManager::Convolve(ReflectionProbe& probe, bool finish)
{
    ProbeRenderPoolEntry* entry = probe.poolEntry;
    if (entry == nullptr || entry->textureA == nullptr || entry->textureA->GetMipmapCount() <= 1 ||
        s_Services.convolveCubemap == nullptr)
        return;
    if (finish)
        s_Services.convolveCubemap(entry->textureA, entry->textureB, 1, kAllFaces, 2, -1, 1);
    else
        s_Services.convolveCubemap(entry->textureA, entry->textureB, 1, kAllFaces, 1, 1, 0);
}

// Moves the result out of the pool. A live render target receives a copy; otherwise the probe's
// own texture does.
void ReflectionProbeManager::Finish(ReflectionProbe& probe)
{
    RenderTexture* source = probe.poolEntry ? probe.poolEntry->textureA : nullptr;
    RenderTexture* target = FindLiveRenderTexture(probe.renderTargetID);
    if (target != nullptr)
    {
        if (source && s_Services.copyCubemap)
            s_Services.copyCubemap(source, target);
        // With an outside target in use the probe's own texture is no longer read, so its memory
        // is released.
        ReleaseProbeResultTexture(probe);
    }
    else
    {
        RenderTexture* result = probe.GetRealtimeTexture();
        // Created at the first finished refresh and used again by later ones. Passing 0 sizes it
        // by the probe's own resolution.
        if (result == nullptr)
        {
            result = CreateProbeTexture(probe, 0);
            probe.realtimeTextureID = result ? result->GetInstanceID() : 0;
        }
        if (source && result && s_Services.copyCubemap)
            s_Services.copyCubemap(source, result);
    }
    // Has to precede FillProbeData, because GetProbeTexture ignores the probe's own texture while
    // this flag is false.
    probe.realtimeTextureValid = true;
    probe.refreshPending = false;
    TimeManager* time = GetTimeManagerPtr();
    probe.lastRenderTime = time ? static_cast<float>(time->GetCurTime()) : 0.0f;
    FillProbeData(probe);
    probe.rendering = false;
    // Only after the copy may the entry go back, since another probe could render into it from
    // here on.
    if (probe.poolEntry)
        probe.poolEntry->free = true;
    probe.poolEntry = nullptr;
}

// Finds an idle entry whose textures suit the probe, or creates one. Entries are matched by a hash
// of renderer, type, resolution, HDR, colour space and sRGB.
ProbeRenderPoolEntry* ReflectionProbeManager::AcquirePoolEntry(ReflectionProbe& probe)
{
    const uint64_t deviceValue = static_cast<uint64_t>(static_cast<int64_t>(GetGfxDevice().GetRenderer()));
    const int32_t type = probe.type;
    const int32_t resolution = GetProbeResolution(probe, probe.renderTargetID, false);
    const uint8_t hdr = ProbeWantsHDR(probe) ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = IsLinear() && !hdr ? 1 : 0;
    // 8 + 4 + 4 + 1 + 4 + 1 = 22 bytes. Packing them by hand keeps a struct's undefined padding
    // bytes out of the hash, where they would make equal settings differ.
    uint8_t bytes[22];
    std::memcpy(bytes + 0, &deviceValue, 8);
    std::memcpy(bytes + 8, &type, 4);
    std::memcpy(bytes + 12, &resolution, 4);
    bytes[16] = hdr;
    std::memcpy(bytes + 17, &colorSpace, 4);
    bytes[21] = sRGB;
    uint64_t key0 = 0, key1 = 0;
    SpookyHash128(bytes, sizeof(bytes), &key0, &key1);

    for (ProbeRenderPoolEntry* entry : m_Pool)
    {
        // An entry in use is passed over even if its key fits, so two like probes refreshed at the
        // same time get separate textures.
        if (entry->free && entry->key[0] == key0 && entry->key[1] == key1)
        {
            entry->free = false;
            return entry;
        }
    }
    ProbeRenderPoolEntry* entry = new ProbeRenderPoolEntry();
    entry->key[0] = key0;
    entry->key[1] = key1;
    entry->free = false;
    // The first texture is rendered into and copied from; the second serves the convolution as
    // scratch.
    entry->textureA = CreateProbeTexture(probe, probe.renderTargetID);
    entry->textureB = CreateProbeTexture(probe, probe.renderTargetID);
    entry->ownsTextures = true;
    m_Pool.push_back(entry);
    return entry;
}

// Deletes the entries no probe holds; with the flag set, their textures are destroyed too.
void ReflectionProbeManager::ReleaseFreePoolEntries(bool destroyTextures)
{
    for (size_t i = 0; i < m_Pool.size();)
    {
        ProbeRenderPoolEntry* entry = m_Pool[i];
        if (!entry->free)
        {
            ++i;
            continue;
        }
        if (destroyTextures && entry->ownsTextures)
        {
            DestroyTexture(entry->textureA);
            DestroyTexture(entry->textureB);
        }
        delete entry;
        // The index is not advanced, because the next entry has moved into this place.
        m_Pool.erase(m_Pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ReflectionProbeManager::SetDefaultReflection(int32_t textureID, float intensity)
{
    m_DefaultReflectionID = textureID;
    m_DefaultIntensity = intensity;
    // The default texture is part of the shared data, so it takes effect through a rebuild.
    RebuildProbeData();
}

void ReflectionProbeManager::BuildDefaultBlock()
{
    NodeReflectionProbes& block = m_Data.defaultBlock;
    bool black = false;
    Texture* texture = GetTextureOrBlackCube(m_DefaultReflectionID, &black);
    NodeReflectionProbeSlot slot;
    // An infinite box takes in every position, which suits a reflection that belongs to no place.
    const float inf = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        slot.center[axis] = 0.0f;
        slot.extents[axis] = inf;
    }
    slot.textureID = black || texture == nullptr ? static_cast<int32_t>(BlackCubeID())
                                                 : static_cast<int32_t>(texture->GetTextureID().m_ID);
    slot.decode = GetDefaultDecodeValues(m_DefaultReflectionID, m_DefaultIntensity);
    slot.position = Vector3f(0, 0, 0);
    slot.boxProjection = 0.0f;
    // Both slots hold the same reflection, so the blend factor makes no difference when a node
    // uses the default.
    block.slots[0] = slot;
    block.slots[1] = slot;
    block.blendFactor = 0.0f;
}

// Rebuilds both arrays from the enabled list. boxes[i] and entries[i] belong to the same probe,
// whose dataIndex is i, and earlier indices become invalid here.
void ReflectionProbeManager::RebuildProbeData()
{
    m_Data.boxes.clear();
    m_Data.entries.clear();
    m_Data.boxes.reserve(m_EnabledProbes.size());
    m_Data.entries.reserve(m_EnabledProbes.size());
    BuildDefaultBlock();
    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        if (probe->type == kReflectionProbeTypeCube)
        {
            // Read before the entry is appended, so the size is the index the new entry will get.
            probe->dataIndex = static_cast<int64_t>(m_Data.entries.size());
            m_Data.boxes.emplace_back();
            m_Data.entries.emplace_back();
            FillProbeData(*probe);
        }
        else if (probe->type == kReflectionProbeTypeCard)
        {
            // Cards have no entry in the arrays. The 0 refers to none, and code using dataIndex
            // checks for the cube type first.
            probe->dataIndex = 0;
        }
    }
}

// Refreshes one probe's entry in place, leaving all indices as they are, which is enough when only
// its texture has changed.
void ReflectionProbeManager::FillProbeData(ReflectionProbe& probe)
{
    if (probe.type != kReflectionProbeTypeCube || probe.dataIndex < 0 ||
        probe.dataIndex >= static_cast<int64_t>(m_Data.entries.size()))
        return;
    const size_t index = static_cast<size_t>(probe.dataIndex);
    m_Data.boxes[index] = GetProbeBox(probe);
    ReflectionProbeShaderData& entry = m_Data.entries[index];
    const int32_t textureInstance = GetProbeTexture(probe);
    Texture* texture = FindTexture(textureInstance);
    // A probe without a usable texture reflects black; it does not fall back to the default
    // reflection.
    entry.textureID = texture ? texture->GetTextureID().m_ID : BlackCubeID();
    entry.decode = DecodeFor(texture, probe.intensity);
    entry.boxProjection = probe.boxProjection;
    entry.importance = probe.importance;
    entry.localToWorld = probe.GetLocalToWorld();
    entry.boxOffset = probe.boxOffset;
    entry.blendDistance = probe.blendDistance;
    entry.textureInstanceID = textureInstance;
    entry.probeInstanceID = probe.instanceID;
    entry.valid = 1;
    entry.sceneCullMask = probe.sceneCullMask;
}

Camera& ReflectionProbeManager::GetOrCreateCamera()
{
    if (m_Camera == nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents("Reflection Probes Camera", {"Transform", "Camera"});
        go->SetHideFlags(kProbeHideFlags);
        m_Camera = go->QueryComponent<Camera>();
        // Disabled because it should draw only when a probe asks for it. One camera serves all
        // probes, so each render has to set every property it depends on.
        m_Camera->SetEnabled(false);
        m_Camera->SetCameraType(kProbeCameraType);
    }
    return *m_Camera;
}

// ---------------------------------------------------------------------------
// Per-node selection

void ResolveProbeAnchor(const ReflectionProbeFrameData& data, const std::vector<ReflectionProbe*>& probes,
                        Transform* anchor, const ReflectionProbe* anchorProbe, const AABB& rendererBounds,
                        ReflectionProbeAnchorResult& out)
{
    // Starts with the answer for no anchor: the renderer's own bounds and no forced probe.
    out.bounds = rendererBounds;
    out.forcedIndex = -1;
    out.forcedImportance = 0;
    if (anchor == nullptr)
        return;
    // A probe on the anchor is forced only if it is an enabled cube with a valid entry; the index
    // is used on the arrays without another look at the probe.
    if (anchorProbe != nullptr && anchorProbe->type == kReflectionProbeTypeCube && anchorProbe->dataIndex >= 0 &&
        anchorProbe->dataIndex < static_cast<int64_t>(data.entries.size()) &&
        std::find(probes.begin(), probes.end(), anchorProbe) != probes.end())
    {
        out.forcedIndex = anchorProbe->dataIndex;
        out.forcedImportance = anchorProbe->importance;
        return;
    }
    // Only the centre moves to the anchor. The extents stay the renderer's, so the volume used for
    // the weights is unchanged.
    out.bounds.m_Center = anchor->GetPosition();
}

// Collects the probes whose boxes reach the node, sorts them and fills two slots and a factor,
// where the factor is the share of the first slot. Usage 0 gives the default, and usage 3 takes
// the first probe alone.
void GetNodeReflectionProbes(const ReflectionProbeFrameData& data, int usage, const ReflectionProbeAnchorResult& anchor,
                             const NodeReflectionProbes& defaultBlock, NodeReflectionProbes& out)
{
    if (usage == 0)
    {
        out = defaultBlock;
        return;
    }
    const AABB& bounds = anchor.bounds;
    // Runs per render node in extraction: scratch comes from the thread's
    // temporary memory, not the heap.
    dynamic_array<ReflectionProbeCandidate> candidates(kMemTempAlloc);
    candidates.reserve(std::min(data.boxes.size(), data.entries.size()) + 1);
    if (anchor.forcedIndex >= 0 && anchor.forcedIndex < static_cast<int64_t>(data.entries.size()))
    {
        candidates.push_back({anchor.forcedIndex, 1.0f, anchor.forcedImportance});
        // A forced probe is shown undiluted, as usage 3 skips the blending below.
        usage = 3;
    }
    else
    {
        for (size_t i = 0; i < data.boxes.size() && i < data.entries.size(); ++i)
        {
            const float volume = IntersectionVolume(data.boxes[i], bounds);
            if (volume < 0.0f)
                continue;
            // The lower limit gives a box that merely touches the node a small positive weight, so
            // the sum of two weights cannot be zero.
            candidates.push_back({static_cast<int64_t>(i), std::max(volume, 1e-5f), data.entries[i].importance});
        }
    }
    if (candidates.empty())
    {
        out = defaultBlock;
        return;
    }
    dynamic_array<Vector3f> centers(kMemTempAlloc);
    centers.resize_uninitialized(data.boxes.size());
    for (size_t i = 0; i < data.boxes.size(); ++i)
        centers[i] = data.boxes[i].m_Center;
    // The order works on the array of centres, which must stay alive and unresized until the sort
    // is done.
    ReflectionProbeCandidateOrder order{centers.data(), bounds.m_Center};
    SortReflectionProbeCandidates(candidates.data(), static_cast<int>(candidates.size()), order);

    const ReflectionProbeCandidate& first = candidates[0];
    const bool hasSecond = candidates.size() > 1;
    SlotFrom(data.boxes[first.probeIndex], data.entries[first.probeIndex], out.slots[0]);
    // Indices are stored in 16 bits, which sets the highest usable index at 32767.
    out.indices[0] = static_cast<int16_t>(first.probeIndex);
    out.indices[1] = -1;
    if (hasSecond)
    {
        SlotFrom(data.boxes[candidates[1].probeIndex], data.entries[candidates[1].probeIndex], out.slots[1]);
        out.indices[1] = static_cast<int16_t>(candidates[1].probeIndex);
    }
    else
        out.slots[1] = defaultBlock.slots[1];

    // Flat bounds have no volume; the limit keeps the divisions below defined.
    const float volume = std::max(BoxVolume(bounds), 1e-5f);
    const float w0 = first.weight;
    const float w1 = hasSecond ? candidates[1].weight : 0.0f;
    float blend = 1.0f;
    if (usage != 3)
    {
        if (hasSecond && w1 > 0.0f)
        {
            const int i0 = first.importance, i1 = candidates[1].importance;
            const AABB& box0 = data.boxes[first.probeIndex];
            const AABB& box1 = data.boxes[candidates[1].probeIndex];
            // A more important or enclosed probe gets the share of the node it covers: overlap 6
            // of volume 8 gives the first 0.75. In the mirrored cases the second takes its share,
            // so its overlap of 2 leaves the first 1 - 2/8 = 0.75. Otherwise the overlaps are
            // compared: 6 and 3 give 6/9, about 0.67.
            if (i1 < i0)
                blend = w0 / volume;
            else if (i1 > i0)
                blend = 1.0f - w1 / volume;
            else if (BoxInside(box0, box1))
                blend = w0 / volume;
            else if (BoxInside(box1, box0))
                blend = 1.0f - w1 / volume;
            else
                blend = w0 / (w0 + w1);
        }
        else
        {
            // With a single probe the second slot holds the default reflection. Usage 2 fades into
            // it as the node leaves the box, so overlap 2 of volume 8 gives 0.25; other usages
            // show the probe in full.
            blend = usage == 2 ? std::clamp(w0 / volume, 0.0f, 1.0f) : 1.0f;
        }
    }
    out.blendFactor = blend;

    // Box projection assumes a point inside the box. A node that sticks out gets a box enlarged to
    // contain it, in its own slot only; the shared array keeps the real one.
    for (int s = 0; s < 2; ++s)
    {
        NodeReflectionProbeSlot& slot = out.slots[s];
        if (slot.boxProjection == 0.0f)
            continue;
        const AABB box(Vector3f(slot.center[0], slot.center[1], slot.center[2]),
                       Vector3f(slot.extents[0], slot.extents[1], slot.extents[2]));
        const AABB grown = BoxUnion(box, bounds);
        for (int axis = 0; axis < 3; ++axis)
        {
            slot.center[axis] = grown.m_Center[axis];
            slot.extents[axis] = grown.m_Extent[axis];
        }
    }
}

// ---------------------------------------------------------------------------

void CreateReflectionProbeManager()
{
    // A second call does nothing, so the callbacks are registered once per manager.
    if (s_Manager)
        return;
    s_Manager = new ReflectionProbeManager();
    GetEngineCallbacks().activeSceneChanged.Register(&OnActiveSceneChanged);
    GetEngineCallbacks().realtimeGIProbeDataChanged.Register(&OnRenderAllProbes);
}

void DestroyReflectionProbeManager()
{
    if (!s_Manager)
        return;
    delete s_Manager;
    // Components destroyed later find null here and skip the manager.
    s_Manager = nullptr;
    GetEngineCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    GetEngineCallbacks().realtimeGIProbeDataChanged.Unregister(&OnRenderAllProbes);
}

ReflectionProbeManager* GetReflectionProbeManagerPtr()
{
    return s_Manager;
}

// ---------------------------------------------------------------------------
// The component

TypeRecord ReflectionProbeComponent::s_TypeRecord;

// The order of the fields is the order in which they are stored, so both reading and writing
// depend on it.
template<class TransferFunction>
void ReflectionProbeComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_Mode);
    TRANSFER(m_RefreshMode);
    TRANSFER(m_TimeSlicingMode);
    TRANSFER(m_Resolution);
    TRANSFER(m_Importance);
    transfer.Align();
    TRANSFER(m_BoxSize);
    TRANSFER(m_BoxOffset);
    TRANSFER(m_NearClip);
    TRANSFER(m_FarClip);
    TRANSFER(m_ShadowDistance);
    TRANSFER(m_CullingMask);
    TRANSFER(m_ClearFlags);
    TRANSFER(m_BackGroundColor);
    TRANSFER(m_IntensityMultiplier);
    TRANSFER(m_BlendDistance);
    TRANSFER(m_HDR);
    TRANSFER(m_BoxProjection);
    TRANSFER(m_UseOcclusionCulling);
    // Pads after the three bools, so that the texture references start at an aligned offset.
    transfer.Align();
    TRANSFER(m_BakedTexture);
    TRANSFER(m_CustomBakedTexture);
}

IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbeComponent);

// Registered under the name "ReflectionProbe", which differs from the class name.
void ReflectionProbeComponent::RegisterClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationDesc<ReflectionProbeComponent>("ReflectionProbe", "", 215, kTypeIsSealed));
}

void RegisterReflectionProbeClass()
{
    ReflectionProbeComponent::RegisterClass();
}

void ReflectionProbeComponent::CheckConsistency()
{
    Super::CheckConsistency();
    // Damaged data keeps a usable probe: finite, non-negative box and clips
    // in order; the resolution is clamped where the probe renders.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(m_BoxSize[axis]))
            m_BoxSize[axis] = 10.0f;
        if (!std::isfinite(m_BoxOffset[axis]))
            m_BoxOffset[axis] = 0.0f;
    }
    // The negated comparisons here and below also catch NaN and replace it with the limit.
    if (!(m_NearClip > 0.0001f))
        m_NearClip = 0.0001f;
    // Depends on the near distance being corrected first: near 5 with far 1 gives a far distance
    // of 5.0001.
    if (!(m_FarClip > m_NearClip + 0.0001f))
        m_FarClip = m_NearClip + 0.0001f;
    if (!std::isfinite(m_IntensityMultiplier))
        m_IntensityMultiplier = 1.0f;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
}

void ReflectionProbeComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The manager works on the probe record, so loaded values have no effect until they are copied
    // into it.
    ApplySettings();
}

ReflectionProbeComponent::~ReflectionProbeComponent()
{
    // The manager must not keep a record that goes with the component, and
    // the probe's own result texture goes with it.
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->RemoveProbe(&m_Probe);
    ReleaseProbeResultTexture(m_Probe);
}

// Copies the stored settings into the record the manager points to. Textures and the transform go
// over as instance IDs and are looked up when needed.
void ReflectionProbeComponent::ApplySettings()
{
    ReflectionProbe& p = m_Probe;
    p.instanceID = GetInstanceID();
    GameObject* go = GetGameObjectPtr();
    p.name = go ? go->GetName() : "";
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    p.transformID = transform ? transform->GetInstanceID() : 0;
    p.type = m_Type;
    p.mode = m_Mode;
    p.refreshMode = m_RefreshMode;
    p.timeSlicingMode = m_TimeSlicingMode;
    p.resolution = m_Resolution;
    p.importance = m_Importance;
    p.boxSize = m_BoxSize;
    p.boxOffset = m_BoxOffset;
    p.nearClip = m_NearClip;
    p.farClip = m_FarClip;
    p.shadowDistance = m_ShadowDistance;
    p.cullingMask = m_CullingMask;
    p.clearFlags = m_ClearFlags;
    p.backgroundColor = m_BackGroundColor;
    p.bakedTextureID = m_BakedTexture.instanceID;
    p.customTextureID = m_CustomBakedTexture.instanceID;
    p.intensity = m_IntensityMultiplier;
    p.blendDistance = m_BlendDistance;
    p.hdr = m_HDR;
    p.boxProjection = m_BoxProjection;
    p.occlusionCulling = m_UseOcclusionCulling;
    // An enabled probe already has an entry in the arrays, made from the old settings, so these
    // are rebuilt. A disabled probe gets its entry when it is added.
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        if (std::find(manager->GetEnabledProbes().begin(), manager->GetEnabledProbes().end(), &p) !=
            manager->GetEnabledProbes().end())
            manager->RebuildProbeData();
}

void ReflectionProbeComponent::AddToManager()
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (manager == nullptr)
        return;
    // Has to come first: AddProbe builds the shader entry from the record, and the test below
    // reads its mode.
    ApplySettings();
    manager->AddProbe(&m_Probe);
    // Queues the one refresh of an on-awake probe. Those refreshed every frame are picked up by
    // ScheduleEveryFrameProbes.
    if (m_Probe.mode == kReflectionProbeRealtime && m_Probe.refreshMode == kReflectionProbeRefreshOnAwake)
        manager->RenderProbe(&m_Probe, m_Probe.timeSlicingMode, 0, false);
}

// Drops the probe's queued steps and pool entry as well. Its finished texture stays with the
// component and is released in the destructor.
void ReflectionProbeComponent::RemoveFromManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->RemoveProbe(&m_Probe);
}
