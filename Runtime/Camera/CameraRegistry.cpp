/*
 * Keeps cameras as instance ids in an on-screen and an off-screen list and renders them one list
 * at a time. Adding and removing edit the lists at once, or go to the pending lists while
 * m_Rendering is set, and ApplyPendingChanges settles those after the walk. Both built-in walks go
 * through RenderCameraList, which filters the ids, groups neighbours into stacks, then culls and
 * draws camera by camera. With a script pipeline active the off-screen entry returns early and the
 * on-screen one hands over cameras from both lists. A separate ring of behaviour nodes is walked
 * by CallOnRenderObject.
 */
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/CameraStack.h"

#include <algorithm>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/PlatformBridge.h"

namespace
{
CameraRegistry* s_Registry = nullptr;

// Id 0 means no camera, and an id whose object is gone also gives null, so callers have to test
// the result.
Camera* Resolve(int32_t id)
{
    return id != 0 ? PPtr<Camera>(id).Dereference() : nullptr;
}

// The screen changed size or orientation: cameras that take their aspect
// from the screen take the new one (else they keep the start-up shape until
// something renders them explicitly).
void MarkCamerasForScreenChange()
{
    if (s_Registry != nullptr)
        s_Registry->ResetAspectOfAutomaticCameras();
}

// Takes out every occurrence and does nothing when the id is absent. The remaining ids keep their
// order, which the depth sorting relies on.
void Erase(CameraRegistry::IdList& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}
}

CameraRegistry::CameraRegistry()
    : m_CurrentCamera(0), m_CurrentStackState(nullptr), m_Onscreen(kMemRenderer), m_Offscreen(kMemRenderer),
      m_PendingAdditions(kMemRenderer), m_PendingRemovals(kMemRenderer), m_Rendering(false)
{
    // The anchor is part of a ring and points at itself when the list is empty, so linking and
    // unlinking need no null cases.
    m_RenderObjects.next = m_RenderObjects.previous = &m_RenderObjects;
}

CameraRegistry::~CameraRegistry()
{
    // The nodes belong to the behaviours. Each one is unlinked so that none keeps a pointer to the
    // anchor that is going away.
    while (m_RenderObjects.next != &m_RenderObjects)
        m_RenderObjects.next->RemoveFromList();
    m_RenderObjects.next = m_RenderObjects.previous = nullptr;
}

namespace
{
CameraRegistry::RenderObjectCall s_RenderObjectCall = nullptr;

void LinkAfter(BehaviourListNode& anchor, BehaviourListNode& node)
{
    node.next = anchor.next;
    node.previous = &anchor;
    // The old successor is reached through anchor.next, so this write has to come before
    // anchor.next is replaced.
    anchor.next->previous = &node;
    anchor.next = &node;
}

// In a ring, the place before the anchor is the end of the list, so passing the list's anchor
// appends.
void LinkBefore(BehaviourListNode& anchor, BehaviourListNode& node)
{
    LinkAfter(*anchor.previous, node);
}
}

void CameraRegistry::SetRenderObjectCall(RenderObjectCall call)
{
    s_RenderObjectCall = call;
}

void CameraRegistry::AddRenderObjectBehaviour(BehaviourListNode& node)
{
    // A node that is already linked moves to the front instead of being linked twice.
    node.RemoveFromList();
    LinkAfter(m_RenderObjects, node);
}

void CameraRegistry::CallOnRenderObject()
{
    if (m_RenderObjects.next == &m_RenderObjects)
        return;
    // The list moves onto a local anchor; each node goes back before its
    // call, so that a behaviour unlinking itself leaves both lists and one
    // linked during the pass waits for the next.
    BehaviourListNode local;
    local.next = m_RenderObjects.next;
    local.previous = m_RenderObjects.previous;
    // The first and last nodes still point at the member anchor. Both are redirected to the local
    // one before the member anchor is reset to empty.
    local.next->previous = &local;
    local.previous->next = &local;
    m_RenderObjects.next = m_RenderObjects.previous = &m_RenderObjects;
    while (local.next != &local)
    {
        BehaviourListNode& node = *local.next;
        node.RemoveFromList();
        // Going back at the tail keeps the order from pass to pass: A, B, C is called and ends up
        // as A, B, C again.
        LinkBefore(m_RenderObjects, node);
        // The node is not touched after the call, because the behaviour may have unlinked itself
        // during it. The loop goes on from the local anchor.
        if (s_RenderObjectCall && node.behaviour)
            s_RenderObjectCall(*node.behaviour);
    }
    local.next = local.previous = nullptr;
}

void CameraRegistry::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_Rendering)
    {
        // The latest request wins: a removal followed by an addition in the same walk leaves just
        // the addition, and AddNow then takes the id out of its old place itself.
        Erase(m_PendingRemovals, id);
        Erase(m_PendingAdditions, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    AddNow(camera, id);
}

// Erasing the id everywhere first makes this a re-sort as well: a camera whose depth or target
// changed gets its new place by being added again. Depth is read at insertion, so a later change
// does not move the camera by itself.
void CameraRegistry::AddNow(Camera* camera, int32_t id)
{
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    IdList& list = camera->GetTargetTextureID() != 0 ? m_Offscreen : m_Onscreen;
    const float depth = camera->GetDepth();
    // The new camera goes before the first one with a greater depth, so equal depths keep the
    // order of arrival. Adding depth 1 to depths 0, 1, 1, 2 gives index 3. Without a deeper camera
    // it goes to the end.
    size_t at = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* other = Resolve(list[i]);
        if (other && other->GetDepth() > depth)
        {
            at = i;
            break;
        }
    }
    list.insert(list.begin() + at, id);
}

void CameraRegistry::RemoveCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    // Withdraws an addition still waiting from the same walk. An id therefore waits in at most one
    // of the two pending lists.
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    if (m_Rendering)
    {
        m_PendingRemovals.push_back(id);
        return;
    }
    RemoveNow(id);
}

void CameraRegistry::RemoveNow(int32_t id)
{
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    // Losing the current camera makes the first on-screen one current, or none when that list is
    // empty.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen[0];
}

void CameraRegistry::ApplyPendingChanges()
{
    IdList removals(kMemTempAlloc);
    removals.swap(m_PendingRemovals);
    for (int32_t id : removals)
        RemoveNow(id);
    IdList additions(kMemTempAlloc);
    // AddNow erases ids from m_PendingAdditions, so the loop needs the swapped-out list; walking
    // the member would change it under the iteration.
    additions.swap(m_PendingAdditions);
    for (int32_t id : additions)
        if (Camera* camera = Resolve(id))
            AddNow(camera, id);
}

// The camera is kept by id, but the stack state is a borrowed pointer, so whoever sets it must
// replace it before that state goes out of scope.
void CameraRegistry::SetCurrentCamera(Camera* camera, void* stackState)
{
    m_CurrentCamera = camera ? camera->GetInstanceID() : 0;
    m_CurrentStackState = stackState;
}

void CameraRegistry::RenderCameraList(const IdList& ids, int displayIndex, bool offscreen)
{
    // A copy: the walk must not see the pending changes its cameras make.
    dynamic_array<int32_t> walk(kMemTempAlloc);
    for (int32_t id : ids)
    {
        Camera* camera = Resolve(id);
        if (camera == nullptr || !camera->IsAddedToManager())
            continue;
        // The display filter applies to screen cameras; texture cameras are drawn whatever display
        // they name.
        if (!offscreen && displayIndex != -1 && camera->GetTargetDisplay() != displayIndex)
            continue;
        walk.push_back(id);
    }
    // Neighbours drawing into the same target share one stack state.
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(walk, stacks);
    void* const outerState = m_CurrentStackState;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        CameraStackState state;
        state.BeginStack(stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
        {
            // Looked up again because a camera drawn earlier in this walk may have destroyed or
            // disabled this one since the list was copied.
            Camera* camera = Resolve(id);
            if (camera == nullptr || !camera->IsAddedToManager())
                continue;
            state.SetCurrentCamera(camera);
            SetCurrentCamera(camera, &state);
            CullingResults results;
            camera->CullForFrame(results);
            // Culling may itself take the camera out of the manager, so this is tested once more
            // before drawing.
            if (camera->IsAddedToManager())
            {
                camera->UpdateVelocity();
                camera->RenderCulled(results, nullptr, kCameraRenderSetupViewport, Camera::DefaultPerformRenderFunction::Instance());
            }
            // The requests made for this camera are drawn once: a render of
            // it later in the frame finds none.
            ClearPerCameraList(id, 0);
            // Renderers added or removed while the camera drew join or leave
            // before the next camera.
            if (RendererScene* scene = GetRendererScenePtr())
                scene->ApplyPendingChanges();
        }
        state.ReleaseTemporaries();
    }
    // The stack states above were locals of the loop, so the pointer must go back to the outer
    // one. The current camera is not put back: it stays the last one drawn.
    m_CurrentStackState = outerState;
}

void CameraRegistry::RenderOffscreenCameras()
{
    // A script pipeline renders texture cameras with the screen's, from the
    // on-screen walk.
    if (ScriptRenderPipelineActive())
        return;
    // The frame's first render step: proxy volumes sample the probes before
    // any camera draws with them.
    UpdateLightProbeProxyVolumes();
    ReflectionProbeManager* probes = GetReflectionProbeManagerPtr();
    if (probes)
        probes->ScheduleEveryFrameProbes();
    // The flag stays set through the probes' refresh steps too, so cameras added or removed by
    // them also wait for ApplyPendingChanges.
    m_Rendering = true;
    RenderCameraList(m_Offscreen, -1, true);
    // Realtime reflection probes render their scheduled steps after the
    // texture cameras, before the screen's.
    if (probes && probes == GetReflectionProbeManagerPtr())
        probes->ProcessRefreshSteps();
    m_Rendering = false;
    ApplyPendingChanges();
}

void CameraRegistry::RenderCamerasThroughPipeline(int displayIndex)
{
    // The cameras are gathered before the pipeline runs and m_Rendering stays unset, so additions
    // and removals made meanwhile change the lists at once.
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    for (const IdList* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
        {
            Camera* camera = Resolve(id);
            if (camera == nullptr)
                continue;
            const int display = camera->GetTargetDisplay();
            if ((displayIndex == -1 || display == displayIndex) && IsNotFlag(display))
                cameras.push_back(camera);
        }
    RendererScene* scene = GetRendererScenePtr();
    if (scene)
        scene->PrepareForCamera();
    RenderWithScriptPipeline(cameras, nullptr, nullptr);
    if (scene)
        scene->ApplyPendingChanges();
}

void CameraRegistry::RenderCameras(int displayIndex)
{
    if (ScriptRenderPipelineActive())
        RenderCamerasThroughPipeline(displayIndex);
    else
    {
        m_Rendering = true;
        RenderCameraList(m_Onscreen, displayIndex, false);
        m_Rendering = false;
        ApplyPendingChanges();
    }
    // This frame's draw requests have been drawn by every camera.
    ClearIntermediateRenderers();
}

void CameraRegistry::StorePreviousViewProjection()
{
    for (const IdList* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
            if (Camera* camera = Resolve(id))
                camera->AdvanceViewProjectionHistory();
}

bool CameraRegistry::AnyCameraWantsMotionVectors() const
{
    for (const IdList* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
        {
            Camera* camera = Resolve(id);
            if (camera && camera->IsAddedToManager() && (camera->GetDepthTextureMode() & 4))
                return true;
        }
    return false;
}

void CameraRegistry::ResetAspectOfAutomaticCameras()
{
    for (int32_t id : m_Onscreen)
    {
        Camera* camera = Resolve(id);
        if (camera && camera->IsImplicitAspect())
            camera->ResetAspect();
    }
}

// The result can be smaller than GetAllCamerasCount(), which also counts ids that no longer
// resolve.
int CameraRegistry::GetAllCameras(dynamic_array<Camera*>& out) const
{
    out.clear();
    for (const IdList* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
            if (Camera* camera = Resolve(id))
                out.push_back(camera);
    return static_cast<int>(out.size());
}

CameraRegistry* GetCameraRegistryPtr()
{
    return s_Registry;
}

CameraRegistry& GetCameraRegistry()
{
    if (s_Registry == nullptr)
        CreateCameraRegistry();
    return *s_Registry;
}

void CreateCameraRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = VELMO_NEW(CameraRegistry, kMemRenderer);
    // The accessors are read, changed in one field and written back, so the ones installed by
    // others survive. A repeated call keeps the existing registry.
    EngineBridgeAccessors accessors = GetEngineBridgeAccessors();
    accessors.markCamerasForScreenChange = &MarkCamerasForScreenChange;
    SetEngineBridgeAccessors(accessors);
}

void DestroyCameraRegistry()
{
    VELMO_DELETE(s_Registry, kMemRenderer);
    // The screen-change accessor stays installed after this, and MarkCamerasForScreenChange relies
    // on the null pointer to do nothing.
    s_Registry = nullptr;
}

// Asking does not create the registry, unlike GetCameraRegistry().
Camera* GetCurrentCamera()
{
    return s_Registry ? Resolve(s_Registry->GetCurrentCameraID()) : nullptr;
}
