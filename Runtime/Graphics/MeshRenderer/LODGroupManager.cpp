#include "Runtime/Graphics/MeshRenderer/LODGroupManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Utilities/Word.h"

namespace
{
LODGroupManager* s_Manager = nullptr;
HandleAllocator* s_ManagerIndices = nullptr;
int s_ReferencePointSystem = -1;
int s_GroupRebuildSystem = -1;

// Interest kinds of the two change-tracking systems.
const uint32_t kReferencePointInterest = 1u << 3;
const uint32_t kGroupRebuildInterest = 1u << 4;

HandleAllocator& GetManagerIndices()
{
    if (s_ManagerIndices == nullptr)
    {
        s_ManagerIndices = VELMO_NEW(HandleAllocator, kMemRenderer);
        s_ManagerIndices->Init(kMemRenderer);
    }
    return *s_ManagerIndices;
}

// No group component class exists: no game object has a group.
LODGroup* FindLODGroup(GameObject*)
{
    return nullptr;
}

// The renderer class of the last-level rule is not part of this engine.
bool IsLastLevelSpecialRenderer(int32_t)
{
    return false;
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

LODGroupSelection EmptySelection()
{
    LODGroupSelection r;
    r.worldReferencePoint = Vector3f(0, 0, 0);
    r.worldSize = 0.0f;
    r.maxDistance = 0.0f;
    r.levelCount = 0;
    for (int i = 0; i < kMaxLODLevels; ++i)
    {
        r.thresholds[i] = 0.0f;
        r.fadeDescriptors[i] = 0;
    }
    r.group = nullptr;
    r.forcedMask = 0;
    return r;
}

bool IsBandDescriptor(uint32_t d)
{
    return d != 0 && (d & 0x80000000u) == 0;
}

// The cross-fade animation of an animated level; false when it leaves the
// choice to the caller.
bool AnimatedStep(uint32_t descriptor, uint32_t bit, uint8_t& mask, float& fade, float step)
{
    if (step <= 0.0f)
        return false;
    if ((descriptor & 2u) != 0)
    {
        const uint32_t previous = bit >> 1;
        if (mask == previous)
        {
            mask = static_cast<uint8_t>(bit | previous);
            fade = 1.0f;
            return true;
        }
        if (mask == (bit | previous))
        {
            fade -= step;
            if (fade > 0.0f)
                return true;
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
            return true;
        }
    }
    if (bit == 0x80)
        return false;
    const uint32_t next = (bit << 1) & 0xFF;
    if (mask == next)
    {
        mask = static_cast<uint8_t>(bit | next);
        fade = 0.0f;
        return true;
    }
    if (mask == (bit | next))
    {
        fade += step;
        if (fade < 1.0f)
            return true;
        mask = static_cast<uint8_t>(bit);
        fade = 0.0f;
        return true;
    }
    return false;
}

void InitializeLODGroupManagerCallback(void*)
{
    InitializeLODGroupManager();
}

void CleanupLODGroupManagerCallback(void*)
{
    CleanupLODGroupManager();
}

RegisterRuntimeInitializeAndCleanup s_LODGroupManagerRegistration(&InitializeLODGroupManagerCallback,
                                                                  &CleanupLODGroupManagerCallback, 0);
} // namespace

LODGroupManager::LODGroupManager(MemLabelId label)
    : m_Index(static_cast<int32_t>(GetManagerIndices().AllocateIndex()) - 1), m_Groups(label), m_LODBias(1.0f),
      m_MaximumLODLevel(0), m_CrossFadeDuration(0.5f), m_CameraStates(label), m_Label(label)
{
    m_Groups.push_back(EmptySelection());
}

LODGroupManager::~LODGroupManager()
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        VELMO_DELETE(m_CameraStates[i], m_Label);
    m_CameraStates.clear();
    if (s_ManagerIndices != nullptr)
        s_ManagerIndices->FreeIndex(static_cast<uint32_t>(m_Index + 1));
}

int LODGroupManager::AddGroupSlot()
{
    m_Groups.push_back(EmptySelection());
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
    {
        m_CameraStates[i]->activeMasks.push_back(0);
        m_CameraStates[i]->fadeValues.push_back(0.0f);
    }
    return static_cast<int>(m_Groups.size()) - 1;
}

void LODGroupManager::UpdateGroup(int slot, LODGroup& group, const Vector3f& point, float worldSize)
{
    LODGroupSelection& r = m_Groups[slot];
    r.worldReferencePoint = point;
    r.worldSize = worldSize;
    r.group = &group;
    r.levelCount = static_cast<uint32_t>(group.levels.size());
    r.maxDistance = 0.0f;

    const int count = static_cast<int>(group.levels.size());
    int interpolationEnd = 0;
    if (group.fadeMode == kLODFadePercentage)
    {
        const LODLevel* last = count > 0 ? &group.levels[count - 1] : nullptr;
        if (last != nullptr && last->renderers.size() == 1 && IsLastLevelSpecialRenderer(last->renderers[0]))
            interpolationEnd = count < 2 ? 0 : count - 2;
        else
            interpolationEnd = count > 0 ? count - 1 : 0;
    }

    for (int i = 0; i < count && i < kMaxLODLevels; ++i)
    {
        const LODLevel& level = group.levels[i];
        r.thresholds[i] = worldSize / level.screenRelativeHeight;
        if (r.thresholds[i] > r.maxDistance)
            r.maxDistance = r.thresholds[i];
        r.fadeDescriptors[i] = 0;
        if (std::fabs(worldSize) <= 0.000001f)
            continue;
        if (i >= interpolationEnd && group.fadeMode != kLODFadeNone)
        {
            if (group.animateCrossFading)
                r.fadeDescriptors[i] = i > interpolationEnd ? kLODDescriptorAnimatedFadeIn : kLODDescriptorAnimated;
            if (i == kMaxLODLevels - 1)
            {
                if (!level.renderers.empty())
                    WarningStringWithInstanceID(FormatString("Cross-fading from LOD%d to Culled is disabled.", i).c_str(),
                                                group.instanceID);
                break;
            }
            if (!group.animateCrossFading && level.fadeTransitionWidth > 0.00001f)
            {
                const float previousHeight = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
                const float h = level.screenRelativeHeight + level.fadeTransitionWidth * (previousHeight - level.screenRelativeHeight);
                float band = r.thresholds[i] - worldSize / h;
                if (band < 0.0f)
                    band = 0.0f;
                r.fadeDescriptors[i] = FloatBits(band);
            }
        }
        else if (i < interpolationEnd && group.fadeMode == kLODFadePercentage)
        {
            r.fadeDescriptors[i] = kLODDescriptorPercentage;
        }
    }
}

void LODGroupManager::UpdateChangedGroups()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    if (s_ReferencePointSystem >= 0 && this == s_Manager)
    {
        dispatch->GetChangedTransforms(s_ReferencePointSystem, changed);
        for (size_t c = 0; c < changed.size(); ++c)
        {
            const TransformHierarchy& h = *changed[c].hierarchy;
            Transform* transform = h.transforms[changed[c].index];
            LODGroup* group = transform != nullptr ? FindLODGroup(transform->GetGameObjectPtr()) : nullptr;
            if (group == nullptr)
                continue;
            Vector3f p = group->localReferencePoint;
            for (int node = changed[c].index; node >= 0; node = h.parentIndices[node])
            {
                const TransformTRS& trs = h.localTRS[node];
                p = Vector3f(p.x * trs.scale.x, p.y * trs.scale.y, p.z * trs.scale.z);
                p = RotateVectorByQuat(trs.rotation, p);
                p = p + Vector3f(trs.position.x, trs.position.y, trs.position.z);
            }
            m_Groups[group->groupSlot].worldReferencePoint = p;
        }
    }
    if (s_GroupRebuildSystem >= 0 && this == s_Manager)
    {
        changed.clear();
        dispatch->GetChangedTransforms(s_GroupRebuildSystem, changed);
        for (size_t c = 0; c < changed.size(); ++c)
        {
            Transform* transform = changed[c].hierarchy->transforms[changed[c].index];
            LODGroup* group = transform != nullptr ? FindLODGroup(transform->GetGameObjectPtr()) : nullptr;
            if (group == nullptr)
                continue;
            const Vector3f scale = transform->GetLossyScale();
            float largest = std::fabs(scale.x);
            if (std::fabs(scale.y) > largest)
                largest = std::fabs(scale.y);
            if (std::fabs(scale.z) > largest)
                largest = std::fabs(scale.z);
            UpdateGroup(group->groupSlot, *group, transform->TransformPoint(group->localReferencePoint), group->size * largest);
        }
    }
}

LODDataForCamera LODGroupManager::GetCameraLODData(int cameraInstanceID, const LODCameraParameters& camera, float timeStep)
{
    return GetCameraLODDataAt(cameraInstanceID, camera, timeStep, GetTimeSinceStartup());
}

LODDataForCamera LODGroupManager::GetCameraLODDataAt(int cameraInstanceID, const LODCameraParameters& camera, float timeStep,
                                                     double now)
{
    LODCameraFadeState* state = nullptr;
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        if (m_CameraStates[i]->cameraInstanceID == cameraInstanceID)
        {
            state = m_CameraStates[i];
            break;
        }
    if (state == nullptr)
    {
        state = VELMO_NEW(LODCameraFadeState, m_Label, m_Label);
        state->cameraInstanceID = cameraInstanceID;
        state->lastUpdateTime = 0.0;
        state->activeMasks.resize_initialized(m_Groups.size(), static_cast<uint8_t>(0));
        state->fadeValues.resize_initialized(m_Groups.size(), 0.0f);
        m_CameraStates.push_back(state);
    }
    if (now - state->lastUpdateTime > 0.001)
    {
        state->lastUpdateTime = now;
        SelectForCamera(*state, camera, timeStep);
    }
    LODDataForCamera out;
    out.activeMasks = state->activeMasks.data();
    out.fadeValues = state->fadeValues.data();
    out.slotCount = static_cast<uint32_t>(state->activeMasks.size());
    return out;
}

void LODGroupManager::SelectForCamera(LODCameraFadeState& state, const LODCameraParameters& camera, float timeStep)
{
    double factor;
    if (camera.orthographic)
        factor = camera.orthographicSize;
    else
        factor = std::tan(static_cast<double>(camera.fieldOfView) / 360.0 * 2.0 * 3.14159265358979323846 * 0.5);
    const float k = static_cast<float>(2.0 * factor / m_LODBias);
    if (!state.fadeValues.empty())
        state.fadeValues[0] = 0.0f;
    const int firstLevel = m_MaximumLODLevel;
    const uint32_t startBit = 1u << (m_MaximumLODLevel < 7 ? m_MaximumLODLevel : 7);
    const float step = timeStep / m_CrossFadeDuration;
    const size_t count = state.activeMasks.size() < m_Groups.size() ? state.activeMasks.size() : m_Groups.size();
    for (size_t g = 1; g < count; ++g)
    {
        const LODGroupSelection& r = m_Groups[g];
        float d;
        if (camera.orthographic)
            d = k;
        else
        {
            const Vector3f delta = r.worldReferencePoint - camera.position;
            d = std::sqrt(k * k * (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z));
        }
        SelectLODLevel(r, firstLevel, startBit, state.activeMasks[g], state.fadeValues[g], d, step);
    }
}

void SelectLODLevel(const LODGroupSelection& r, int firstLevel, uint32_t startBit, uint8_t& mask, float& fade,
                    float d, float step)
{
    if (r.forcedMask != 0)
    {
        mask = r.forcedMask;
        fade = 0.0f;
        return;
    }
    if (firstLevel >= 0 && r.levelCount > static_cast<uint32_t>(firstLevel) && r.maxDistance > d)
    {
        uint32_t bit = startBit;
        const uint32_t levels = r.levelCount < static_cast<uint32_t>(kMaxLODLevels) ? r.levelCount : static_cast<uint32_t>(kMaxLODLevels);
        for (uint32_t i = static_cast<uint32_t>(firstLevel); i < levels; ++i, bit = (bit << 1) & 0xFF)
        {
            if (!(r.thresholds[i] > d))
                continue;
            const uint32_t descriptor = r.fadeDescriptors[i];
            if (IsBandDescriptor(descriptor))
            {
                const float band = BitsFloat(descriptor);
                const float e = r.thresholds[i] - d;
                if (e >= band)
                {
                    mask = static_cast<uint8_t>(bit);
                    fade = 0.0f;
                }
                else
                {
                    mask = static_cast<uint8_t>(bit | (bit << 1));
                    fade = e / band;
                }
            }
            else if (descriptor == kLODDescriptorPercentage)
            {
                const float previous = i == 0 ? r.worldSize : r.thresholds[i - 1];
                mask = static_cast<uint8_t>(bit);
                fade = (d - previous) / (r.thresholds[i] - previous);
            }
            else if (descriptor == kLODDescriptorAnimated || descriptor == kLODDescriptorAnimatedFadeIn)
            {
                if (!AnimatedStep(descriptor, bit, mask, fade, step))
                {
                    mask = static_cast<uint8_t>(bit);
                    fade = 0.0f;
                }
            }
            else
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    if (r.levelCount == 0 || r.levelCount > 7 || (r.fadeDescriptors[r.levelCount - 1] & ~2u) != kLODDescriptorAnimated)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const uint32_t cull = 1u << r.levelCount;
    const uint32_t last = cull >> 1;
    if (step <= 0.0f)
    {
        mask = static_cast<uint8_t>(cull);
        fade = 0.0f;
    }
    else if (mask == last)
    {
        mask = static_cast<uint8_t>(last | cull);
        fade = 1.0f;
    }
    else if (mask == (last | cull))
    {
        fade -= step;
        if (!(fade > 0.0f))
        {
            mask = static_cast<uint8_t>(cull);
            fade = 0.0f;
        }
    }
    else
    {
        mask = static_cast<uint8_t>(cull);
        fade = 0.0f;
    }
}

void LODGroupManager::RemoveCameraAt(size_t index)
{
    VELMO_DELETE(m_CameraStates[index], m_Label);
    m_CameraStates[index] = m_CameraStates.back();
    m_CameraStates.pop_back();
}

void LODGroupManager::RemoveCamera(int cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        if (m_CameraStates[i]->cameraInstanceID == cameraInstanceID)
        {
            RemoveCameraAt(i);
            return;
        }
}

void LODGroupManager::RemoveStaleCameras()
{
    RemoveStaleCamerasAt(GetTimeSinceStartup());
}

void LODGroupManager::RemoveStaleCamerasAt(double now)
{
    for (size_t i = 0; i < m_CameraStates.size();)
    {
        if (now - m_CameraStates[i]->lastUpdateTime > m_CrossFadeDuration)
            RemoveCameraAt(i);
        else
            ++i;
    }
}

void LODGroupManager::CollectManagers(dynamic_array<LODGroupManager*>& out, uint32_t skipTerrainFlags)
{
    (void)skipTerrainFlags; // no terrain module adds managers here
    uint32_t count = s_ManagerIndices != nullptr ? s_ManagerIndices->GetSlotCount() : 0;
    count = count > 1 ? count - 1 : 1; // slot 0 of the allocator is never handed out
    out.clear();
    out.resize_initialized(count, nullptr);
    out[0] = s_Manager;
}

LODGroupManager* GetLODGroupManager()
{
    return s_Manager;
}

int GetLODReferencePointSystem()
{
    return s_ReferencePointSystem;
}

int GetLODGroupRebuildSystem()
{
    return s_GroupRebuildSystem;
}

namespace
{
// The built-in LOD source: groups moved since the last selection are
// brought up to date first, then the camera's levels are selected.
void SelectForCameraSource(void* userData, int32_t cameraInstanceID, const LODParameters& parameters, float frameTime,
                           LODSelectionRecord& out)
{
    LODGroupManager& manager = *static_cast<LODGroupManager*>(userData);
    manager.UpdateChangedGroups();
    LODCameraParameters camera;
    camera.orthographic = parameters.orthographic;
    camera.position = parameters.cameraPosition;
    camera.fieldOfView = parameters.fieldOfView;
    camera.orthographicSize = parameters.orthographicSize;
    const LODDataForCamera data = manager.GetCameraLODData(cameraInstanceID, camera, frameTime);
    out.activeMasks = data.activeMasks;
    out.fadeValues = data.fadeValues;
    out.slotCount = data.slotCount;
}

void ForgetCameraSource(void* userData, int32_t cameraInstanceID)
{
    static_cast<LODGroupManager*>(userData)->RemoveCamera(cameraInstanceID);
}

bool QualityHasLODManager()
{
    return s_Manager != nullptr;
}

void QualitySetLODBias(float bias)
{
    if (s_Manager != nullptr)
        s_Manager->SetLODBias(bias);
}

void QualitySetMaximumLODLevel(int level)
{
    if (s_Manager != nullptr)
        s_Manager->SetMaximumLODLevel(level);
}

void InstallQualityHooks(bool install)
{
    QualityApplyHooks hooks = GetQualityApplyHooks();
    hooks.hasLODManager = install ? &QualityHasLODManager : nullptr;
    hooks.setLODBias = install ? &QualitySetLODBias : nullptr;
    hooks.setMaximumLODLevel = install ? &QualitySetMaximumLODLevel : nullptr;
    SetQualityApplyHooks(hooks);
}

Renderer* RendererOfID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}
} // namespace

void InitializeLODGroupManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VELMO_NEW(LODGroupManager, kMemRenderer, kMemRenderer);
    LODSource source;
    source.userData = s_Manager;
    source.select = &SelectForCameraSource;
    source.forgetCamera = &ForgetCameraSource;
    RegisterLODSource(source);
    InstallQualityHooks(true);
    SetLODGroupPresenceQuery([] { return s_Manager != nullptr && s_Manager->GetGroupSlotCount() > 1; });
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        s_ReferencePointSystem = dispatch->RegisterSystem(kReferencePointInterest);
        s_GroupRebuildSystem = dispatch->RegisterSystem(kGroupRebuildInterest);
    }
}

void CleanupLODGroupManager()
{
    if (s_Manager != nullptr)
    {
        UnregisterLODSource(s_Manager);
        InstallQualityHooks(false);
    }
    VELMO_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
    if (s_ManagerIndices != nullptr)
    {
        s_ManagerIndices->Destroy();
        VELMO_DELETE(s_ManagerIndices, kMemRenderer);
        s_ManagerIndices = nullptr;
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        if (s_ReferencePointSystem >= 0)
            dispatch->UnregisterSystem(&s_ReferencePointSystem);
        if (s_GroupRebuildSystem >= 0)
            dispatch->UnregisterSystem(&s_GroupRebuildSystem);
    }
    s_ReferencePointSystem = -1;
    s_GroupRebuildSystem = -1;
}

void GetRendererLODMembership(const LODGroup* group, int32_t rendererInstanceID, int32_t& slot, uint8_t& mask)
{
    slot = -1;
    mask = 0;
    if (group == nullptr)
        return;
    slot = group->groupSlot;
    for (size_t i = 0; i < group->levels.size() && i < kMaxLODLevels; ++i)
    {
        const dynamic_array<int32_t>& renderers = group->levels[i].renderers;
        for (size_t r = 0; r < renderers.size(); ++r)
            if (renderers[r] == rendererInstanceID)
            {
                mask |= static_cast<uint8_t>(1u << i);
                break;
            }
    }
}

void AttachLODGroupRenderers(LODGroup& group)
{
    group.rendererPointers.clear();
    for (size_t i = 0; i < group.levels.size() && i < kMaxLODLevels; ++i)
        for (int32_t id : group.levels[i].renderers)
        {
            Renderer* renderer = RendererOfID(id);
            if (renderer == nullptr)
                continue;
            int32_t slot;
            uint8_t mask;
            GetRendererLODMembership(&group, id, slot, mask);
            if (renderer->GetLODGroupSlot() != static_cast<uint32_t>(slot))
                group.rendererPointers.push_back(renderer);
            renderer->SetLODData(static_cast<uint32_t>(slot), mask);
        }
}

void DetachLODGroupRenderers(LODGroup& group)
{
    // By instance id: a renderer destroyed meanwhile is simply not found.
    for (const LODLevel& level : group.levels)
        for (int32_t id : level.renderers)
            if (Renderer* renderer = RendererOfID(id))
                if (renderer->GetLODGroupSlot() == static_cast<uint32_t>(group.groupSlot))
                    renderer->SetLODData(0, 0);
    group.rendererPointers.clear();
}

void RemoveRendererFromLODGroup(LODGroup& group, Renderer* renderer)
{
    for (size_t i = 0; i < group.rendererPointers.size(); ++i)
        if (group.rendererPointers[i] == renderer)
        {
            group.rendererPointers[i] = group.rendererPointers.back();
            group.rendererPointers.pop_back();
            return;
        }
}

void GetLODFadeShaderParams(float fade, float outVector[4], int& keyword)
{
    const float a = std::fabs(fade);
    float q = std::floor(16.0f * a);
    if (q > 15.0f)
        q = 15.0f;
    outVector[0] = a;
    outVector[1] = q / 16.0f;
    outVector[2] = 0.0f;
    outVector[3] = 0.0f;
    keyword = fade < 0.0f ? 1 : (fade > 0.0f ? 2 : 0);
}
