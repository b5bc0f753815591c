/*
 * Turns a camera's culled render nodes into an opaque and a transparent object list and draws them
 * in a fixed order. A holder owns one reference-counted context, which CreateRenderLoopContext
 * must set up before DoRenderLoop, since the loop returns at once without it. DoRenderLoop copies
 * the camera's view and sorting state into the context, builds the lists, then draws opaque
 * objects, skybox, motion vectors, halos, opaque filters and transparent objects. It leaves the
 * final image filters to a separate RenderImageEffects call. The remaining functions fire camera
 * events, decide when a screen loop can be skipped and order reflection probe candidates.
 */
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLoop.h"

#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/DepthReplacementPasses.h"
#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/PrepassRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LightHalos.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// Starts with one reference, which CreateRenderLoopContext hands to the holder. The view and
// sorting values are placeholders until DoRenderLoop fills them in.
RenderLoopContext::RenderLoopContext()
    : label(kMemTempJobAlloc), refCount(1), camera(nullptr), viewMatrix(Matrix4x4f::kIdentity), viewport(0, 0, 0, 0),
      cameraPosition(0, 0, 0), sortAxis(0, 0, 1), cameraType(0), transparencySortMode(1), callerFlag(0), hasReplacement(0),
      stackMode(0), cullingResults(nullptr), nodeQueue(nullptr), opaque(kMemTempJobAlloc), transparent(kMemTempJobAlloc),
      holder(nullptr)
{
}

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes from other threads that released earlier visible
    // before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    RenderLoopContext* self = this;
    VELMO_DELETE(self, kMemTempJobAlloc);
}

RenderLoopHolder* CreateRenderLoopHolder()
{
    return VELMO_NEW(RenderLoopHolder, kMemRenderer);
}

void DestroyRenderLoopHolder(RenderLoopHolder* holder)
{
    if (holder == nullptr)
        return;
    ReleaseRenderLoopContext(*holder);
    VELMO_DELETE(holder, kMemRenderer);
}

// Drops any context the holder already has, so a holder never keeps two. The context stores plain
// pointers to the camera, results and queue and does not own them; they must stay alive for as
// long as it is used.
void CreateRenderLoopContext(Camera& camera, CullingResults& results, RenderNodeQueue& queue, RenderLoopHolder& holder)
{
    ReleaseRenderLoopContext(holder);
    RenderLoopContext* context = VELMO_NEW(RenderLoopContext, kMemTempJobAlloc);
    context->camera = &camera;
    context->cullingResults = &results;
    context->nodeQueue = &queue;
    context->holder = &holder;
    context->hasReplacement = results.replacementShader != 0 ? 1 : 0;
    holder.context = context;
}

void ReleaseRenderLoopContext(RenderLoopHolder& holder)
{
    if (holder.context == nullptr)
        return;
    // Gives up only the holder's reference; the context lives on while someone else holds one.
    // Clearing the pointer makes a second call do nothing.
    holder.context->Release();
    holder.context = nullptr;
}

int GetRenderObjectQueue(int customQueue, Shader* shader)
{
    // A custom queue of 0 or more wins, 0 included; negative means none is set. With -1 and no
    // shader the result is 2000, which lands in the opaque list.
    if (customQueue >= 0)
        return customQueue;
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    return runtime ? runtime->m_Queue : 2000;
}

namespace
{
// A replacement subshader's own queue when it declares one, else its
// shader's.
int ReplacementQueue(int customQueue, Shader& replacement, int subShader)
{
    if (customQueue >= 0)
        return customQueue;
    ShaderLabShader* runtime = replacement.GetShaderLabShader();
    if (runtime == nullptr)
        return 2000;
    // A negative subshader queue means it declares none. The index is checked first because it may
    // be -1 or beyond the shader's subshaders.
    if (subShader >= 0 && subShader < static_cast<int>(runtime->m_SubShaders.size()) && runtime->m_SubShaders[subShader]->m_Queue >= 0)
        return runtime->m_SubShaders[subShader]->m_Queue;
    return runtime->m_Queue;
}

ReplacementShader ResultsReplacement(const CullingResults* results)
{
    ReplacementShader replacement;
    if (results == nullptr || results->replacementShader == 0)
        return replacement;
    Object* o = Object::IDToPointer(results->replacementShader, true);
    // If the id no longer names a live Shader, the shader stays null and the list builder draws
    // with the materials' own shaders, although the tag is still set.
    replacement.shader = o != nullptr && o->Is<Shader>() ? static_cast<Shader*>(o) : nullptr;
    replacement.tag = results->replacementTag;
    return replacement;
}
}

namespace
{
// Smaller results mean farther away in every mode, and a positive fudge pushes an object farther.
// Mode 3 measures along the sort axis, mode 2 uses view-space z (10 units ahead with fudge 2 gives
// -12), and the others use the distance to the camera.
float SortDistance(const RenderLoopContext& context, const Vector3f& position, float fudge)
{
    switch (context.transparencySortMode)
    {
        case 3: return -(Dot(position, context.sortAxis) + fudge);
        case 2: return context.viewMatrix.MultiplyPoint3(position).z - fudge;
        default:
        {
            const float d = Magnitude(position - context.cameraPosition);
            if (fudge == 0.0f)
                return -(d * d);
            const float v = d + fudge;
            // Squares the fudged distance but keeps its sign, so a large negative fudge still
            // sorts nearer. Distance 3 with fudge 1 gives -16; with fudge -5, v is -2 and the
            // result is +4.
            return -(v >= 0.0f ? 1.0f : -1.0f) * v * v;
        }
    }
}
}

// Adds one entry for each drawn material of each node, in queue order; nothing is sorted here. The
// lists are cleared first, so without a node queue both end up empty.
void BuildRenderObjectLists(RenderLoopContext& context)
{
    context.opaque.clear();
    context.transparent.clear();
    RenderNodeQueue* queue = context.nodeQueue;
    if (queue == nullptr)
        return;
    const ReplacementShader replacement = ResultsReplacement(context.cullingResults);
    const dynamic_array<SortingGroupSortData>* groups = context.cullingResults ? &context.cullingResults->sortingGroups : nullptr;
    for (int n = 0; n < queue->GetNodeCount(); ++n)
    {
        const RenderNode& node = queue->GetNode(n);
        // Both bits must be set for the node to be skipped; a node with just one of them is still
        // drawn.
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        // A node in a sorting group sorts by the group's position and key.
        Vector3f position = node.worldBounds.GetCenter();
        uint32_t sortingKey = node.sortingKey;
        // The upper 20 bits index the sorting groups and 0xFFFFF stands for no group: 0x00003005
        // refers to group 3. An index past the end of the results' groups falls back to the node's
        // own position and key.
        const uint32_t group = node.sortingGroup >> 12;
        if (group != 0xFFFFFu && groups != nullptr && group < groups->size())
        {
            position = (*groups)[group].position;
            sortingKey = (*groups)[group].key;
        }
        const float fudge = node.sortingFudge;
        const float sortDistance = SortDistance(context, position, fudge);
        // Negated because view space looks down negative z, so points ahead of the camera get a
        // positive depth. It follows the group position too, but ignores the fudge.
        const float viewDepth = -context.viewMatrix.MultiplyPoint3(position).z;
        for (int m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& material = node.materials[m];
            // An empty slot is skipped without renumbering the others, so the material and submesh
            // indices below still match the node's slots.
            if (material.sharedMaterial == nullptr)
                continue;
            Shader* shader = material.sharedMaterial->shader;
            RenderObjectData data;
            data.shader = shader;
            data.subShaderIndex = -1;
            if (replacement.shader != nullptr)
            {
                // Objects the replacement has no subshader for are not drawn.
                const int sub = shader ? SelectReplacementSubshader(*shader, replacement, &material.sharedMaterial->tagOverrides) : -1;
                if (sub < 0)
                    continue;
                data.shader = replacement.shader;
                data.subShaderIndex = static_cast<int16_t>(sub);
            }
            // Instanced materials draw nodes of every batch key in one run,
            // so the node's key does not keep them apart in the sort.
            data.batchKey = static_cast<uint32_t>(material.sharedMaterial->ownerID) << 20;
            if ((material.sharedMaterial->flags & kSharedMaterialInstancing) == 0)
                data.batchKey |= node.batchWord & 0xFFFFFu;
            data.nodeIndex = static_cast<uint32_t>(n);
            // A replacement shader also supplies the queue, so an object can change lists under
            // replacement; the material's custom queue still comes first.
            data.renderQueue = static_cast<int16_t>(replacement.shader != nullptr
                                                        ? ReplacementQueue(material.customRenderQueue, *replacement.shader, data.subShaderIndex)
                                                        : GetRenderObjectQueue(material.customRenderQueue, shader));
            const int count = node.staticBatchSubMeshCount;
            // Materials beyond the batch's submesh count reuse its last submesh. With first
            // submesh 4 and count 2, materials 0, 1 and 2 get 4, 5 and 5; a count of 0 means no
            // limit and gives 4, 5 and 6.
            data.subMesh = static_cast<uint16_t>(node.staticBatchFirstSubMesh + ((m < count || count == 0) ? m : count - 1));
            data.materialIndex = static_cast<uint16_t>(m);
            data.sortDistance = sortDistance;
            data.viewDepth = viewDepth;
            // The submesh was already narrowed to 16 bits, so it cannot spill into the kind value
            // above it.
            data.meshAndSubMesh = node.kindValue << 16 | data.subMesh;
            data.sortingKey = sortingKey;
            data.sortingGroup = node.sortingGroup;
            // Queue 2500 is the last opaque one; 2501 and up is drawn after the skybox and the
            // opaque filters.
            if (data.renderQueue < 2501)
                context.opaque.push_back(data);
            else
                context.transparent.push_back(data);
        }
    }
}

// Runs the script callbacks for the three forward events first, then the camera's command buffers
// for the event. Other events have no callbacks here.
void ExecuteCameraEvent(Camera& camera, int event, ShaderPassContext& context, RenderNodeQueue* queue)
{
    switch (event)
    {
        case kCameraEventBeforeForwardOpaque: camera.InvokeRenderCallbacks(kCameraCallbackBeforeForwardOpaque); break;
        case kCameraEventBeforeForwardAlpha: camera.InvokeRenderCallbacks(kCameraCallbackBeforeForwardAlpha); break;
        case kCameraEventAfterForwardAlpha: camera.InvokeRenderCallbacks(kCameraCallbackAfterForwardAlpha); break;
        default: break;
    }
    if (camera.GetCommandBufferCount(event) == 0)
        return;
    // Without a queue from the caller, the nodes of the camera's current render loop are used.
    if (queue == nullptr && camera.GetRenderLoopHolder().context != nullptr)
        queue = camera.GetRenderLoopHolder().context->nodeQueue;
    if (queue != nullptr)
    {
        camera.ExecuteCommandBuffers(event, context, *queue);
        return;
    }
    // Command buffers need a queue even when no loop is active, so they get an empty temporary
    // one.
    RenderNodeQueue empty(kMemTempAlloc);
    camera.ExecuteCommandBuffers(event, context, empty);
    empty.Cleanup();
}

void ExecuteCameraEvent(Camera& camera, int event, RenderNodeQueue* queue)
{
    if (ShaderPassContext* global = GetGlobalPassContextPtr())
    {
        ExecuteCameraEvent(camera, event, *global, queue);
        return;
    }
    // Without a global pass context the buffers start from a fresh one, and whatever they set in
    // it is gone on return.
    ShaderPassContext local;
    ExecuteCameraEvent(camera, event, local, queue);
}

// The before and after events fire even when no filter runs, so command buffers attached to them
// do not depend on filters being present.
void RenderImageEffects(RenderLoopHolder& holder, bool opaque)
{
    RenderLoopContext* context = holder.context;
    if (context == nullptr || context->camera == nullptr)
        return;
    Camera& camera = *context->camera;
    ExecuteCameraEvent(camera, opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, context->nodeQueue);
    const dynamic_array<ImageFilter>& list =
        opaque ? holder.imageFilters.GetOpaqueFilters() : holder.imageFilters.GetFinalFilters();
    // Without final filters the chain still copies a stack's intermediate
    // into the target.
    const CameraStackState* stack = GetCurrentCameraStackState();
    const bool finalCopy =
        !opaque && camera.GetCurrentTargetID() != (stack ? stack->GetFinalTarget() : camera.GetTargetTextureID());
    if (!list.empty() || finalCopy)
    {
        GfxPassMarker marker(opaque ? "Image effects (opaque)" : "Image effects");
        RenderTexture* result = opaque ? RenderOpaqueImageFilters(camera, holder.imageFilters)
                                       : RenderImageFilters(camera, holder.imageFilters);
        // The chain may finish in a different texture, so the camera is moved to it and set up
        // again before anything else is drawn. A null result is recorded as target 0.
        camera.SetCurrentTargetID(result ? result->GetInstanceID() : 0);
        camera.SetupRender(camera.GetRenderMatrices(), 0);
    }
    ExecuteCameraEvent(camera, opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, context->nodeQueue);
}

void RenderHalosForCamera(CullingResults& results, Camera& camera)
{
    HaloList& halos = GetHaloList();
    if (!HasHalosToRender(halos, &results))
        return;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ShaderPassContext local;
    GfxPassMarker marker("Halos");
    RenderHalos(halos, &results, global ? *global : local, camera.GetWorldToViewMatrix());
}

namespace
{
// One switch for all cameras, off until SetScreenRenderLoopsSkipped turns it on.
bool s_ScreenRenderLoopsSkipped = false;
}

void SetScreenRenderLoopsSkipped(bool skipped)
{
    s_ScreenRenderLoopsSkipped = skipped;
}

bool ScreenRenderLoopsSkipped()
{
    return s_ScreenRenderLoopsSkipped;
}

bool ScreenRenderLoopSkippable(const Camera& camera, const RenderLoopHolder& holder, int32_t currentTarget)
{
    // Anything a script or a later pass could read keeps the loop: a render
    // texture, explicit target surfaces, command buffers, callbacks and
    // filters.
    return s_ScreenRenderLoopsSkipped && currentTarget == 0 && !camera.DrawsIntoExplicitSurfaces() && !camera.HasCommandBuffers() &&
           !camera.HasRenderCallbacks() && holder.imageFilters.IsEmpty();
}

bool SkipsScreenRenderLoop(const Camera& camera, const RenderLoopHolder& holder, int32_t currentTarget)
{
    // An active render texture keeps the loop even when the camera's target is 0. The answer
    // therefore depends on when it is asked.
    return ScreenRenderLoopSkippable(camera, holder, currentTarget) && RenderTexture::GetActive() == nullptr;
}

void DoRenderLoop(RenderLoopHolder& holder, int renderingPath, CullingResults& results, bool callerFlag)
{
    RenderLoopContext* context = holder.context;
    if (context == nullptr || context->camera == nullptr)
        return;
    Camera& camera = *context->camera;
    context->cullingParameters = results.parameters;
    context->callerFlag = callerFlag ? 1 : 0;
    GfxDevice* device = HasGfxDevice() ? &GetGfxDevice() : nullptr;
    // Remembered so that the setting can be put back after the passes and callbacks in between.
    const bool wireframe = device ? device->GetWireframe() : false;

    context->viewMatrix = camera.GetWorldToViewMatrix();
    context->cameraPosition = camera.GetPosition();
    context->viewport = RectfToRectInt(camera.GetScreenViewportRect(true));
    context->cameraType = camera.GetCameraType();
    int mode = camera.GetTransparencySortMode();
    Vector3f axis = camera.GetTransparencySortAxis();
    // 0 means undecided: the camera is asked first, then the graphics settings, which replace the
    // axis along with the mode.
    if (mode == 0)
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            mode = settings->m_TransparencySortMode;
            axis = settings->m_TransparencySortAxis;
        }
    }
    // Still undecided, so the projection chooses: view depth (2) for an orthographic camera,
    // distance to the camera (1) for perspective.
    if (mode == 0)
        mode = camera.GetOrthographic() ? 2 : 1;
    context->transparencySortMode = mode;
    context->sortAxis = axis;

    // Must follow the assignments above, because the sort distances read the view matrix, camera
    // position, sort mode and axis.
    BuildRenderObjectLists(*context);
    if (device)
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    // The deferred paths fall back to forward where the device cannot run
    // them (GetRenderingPath already made that choice).
    CameraStackState localStack;
    // Outside the camera walks the loop has a stack state of its own; the
    // registry's current camera is restored afterwards.
    const bool ownStack = GetCurrentCameraStackState() == nullptr;
    // Kept as an id, not a pointer, so a camera destroyed during the loop resolves to null at the
    // end.
    const int32_t savedCamera = GetCameraRegistry().GetCurrentCameraID();
    if (ownStack)
        GetCameraRegistry().SetCurrentCamera(&camera, &localStack);
    // The deferred paths hand back the depth textures they made; the lists
    // drawn forward after them are added to those.
    LoopDepthTextures depth;
    // Paths 3 and 2 return the opaque objects they did not draw in leftovers, which are then drawn
    // forward. Any other value draws the whole opaque list forward and leaves depth as
    // constructed.
    if (renderingPath == 3 || renderingPath == 2)
    {
        dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
        if (renderingPath == 3)
            DeferredRenderLoop::Render(*context, context->opaque, leftovers, results, depth.depth, depth.depthNormals, depth.made);
        else
            DoPrepassRenderLoop(*context, context->opaque, leftovers, results, depth.depth, depth.depthNormals, depth.made);
        RenderLeftovers(renderingPath, *context, results, depth, leftovers);
    }
    else
        ForwardShaderRenderLoop::Render(*context, context->opaque, results, true, false, true);
    // Comes after the opaque objects and before the transparent ones, which blend over it.
    camera.RenderSkybox();
    RenderMotionVectors(*context);
    RenderHalosForCamera(results, camera);
    // Runs before the transparent list, so these filters see an image without transparent objects.
    // It may switch the camera's target, and the transparent objects then go into the new one.
    RenderImageEffects(holder, true);
    // Transparent objects can be drawn without the projection jitter, as the camera chooses.
    SetCameraRenderMatrices(camera, camera.GetJitteredProjectionForTransparent());
    ForwardShaderRenderLoop::Render(*context, context->transparent, results, false, false, false);
    if (ShaderPassContext* global = GetGlobalPassContextPtr())
        RenderAfterForwardDepthTextures(*context, depth.depth, depth.depthNormals, context->transparent, depth.made, 0, false, *global);
    // Goes back to the jittered projection whatever was chosen for the transparent objects, so
    // later drawing does not inherit that choice.
    SetCameraRenderMatrices(camera, true);
    if (device)
        device->SetWireframe(wireframe);
    if (ownStack)
    {
        // The registry must let go of localStack before it goes out of scope. The stack is set to
        // null because there was none on entry.
        localStack.ReleaseTemporaries();
        GetCameraRegistry().SetCurrentCamera(PPtr<Camera>(savedCamera).Dereference(), nullptr);
    }
}

void RenderLeftovers(int renderingPath, RenderLoopContext& context, CullingResults& results, const LoopDepthTextures& depth,
                     dynamic_array<RenderObjectData>& list)
{
    if (list.empty())
        return;
    // The deferred shading path draws its leftovers without fog.
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings ? settings->GetUseFog() : false;
    // Fog is switched off in the shared render settings, so it has to be restored right after the
    // draw, before the depth pass. For path 2 settings is null and fog stays as it was.
    if (settings)
        settings->SetUseFog(false);
    ForwardShaderRenderLoop::Render(context, list, results, true, true, false);
    if (settings)
        settings->SetUseFog(fog);
    if (ShaderPassContext* global = GetGlobalPassContextPtr())
        RenderAfterForwardDepthTextures(context, depth.depth, depth.depthNormals, list, depth.made, 1, true, *global);
}

void SetCameraRenderMatrices(Camera& camera, bool jittered)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(camera.GetWorldToViewMatrix());
    // The unjittered case uses the projection kept for motion vectors; the view matrix is the same
    // either way.
    device.SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetMotionVectorProjection());
}

// Puts the more important probe first, then the one with the larger weight, then the one whose
// center is nearer to the renderer.
bool ReflectionProbeCandidateOrder::operator()(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) const
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float dw = a.weight - b.weight;
    // Weights closer than about 0.003 count as equal: 0.500 and 0.502 differ by 0.000004 when
    // squared, so distance decides, while 0.50 and 0.51 give 0.0001 and the weight decides.
    if (dw * dw > 0.00001f)
        return a.weight > b.weight;
    // Squared distances are enough because they are only compared with each other.
    const float da = SqrMagnitude(probeCenters[a.probeIndex] - rendererCenter);
    const float db = SqrMagnitude(probeCenters[b.probeIndex] - rendererCenter);
    return da < db;
}

void SortReflectionProbeCandidates(ReflectionProbeCandidate* candidates, int count, const ReflectionProbeCandidateOrder& order)
{
    // The comparison looks up centers by probe index, so without them the candidates keep their
    // order. std::sort is not stable, so full ties may come out either way.
    if (candidates && count > 1 && order.probeCenters)
        std::sort(candidates, candidates + count, order);
}
