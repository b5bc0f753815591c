/*
 * Redraws the objects inside a projector's frustum with the projector's own material. Enabled
 * components sit in a map. For the current camera, each entry becomes a settings snapshot, then a
 * set of matrices and a list of receiver indices, stored in one extra render node placed after the
 * nodes it may draw on. Drawing that node applies the projector's passes and calls each receiver's
 * own draw callback. The node owns a reference on the shared material data, taken when the
 * matrices are computed and given back by its cleanup callback. The map and the counters are
 * statics shared by all cameras.
 */
#include "Runtime/Camera/ProjectorRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Counters grow across every projector node drawn until ResetProjectorDrawStats clears them.
ProjectorDrawStats s_Stats = {};

Matrix4x4f Scale(const Vector3f& s)
{
    Matrix4x4f m;
    m.SetScale(s);
    return m;
}

Matrix4x4f Translate(const Vector3f& t)
{
    Matrix4x4f m;
    m.SetTranslate(t);
    return m;
}

// Identity with its first row (0, 0, 1, 0): x receives the local z.
Matrix4x4f DepthToX()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetRow(0, Vector4f(0, 0, 1, 0));
    return m;
}

ShaderLabShader* RuntimeOf(const Shader* shader)
{
    return shader ? shader->GetShaderLabShader() : nullptr;
}

// The projector matrices' names in the built-in matrix table.
int ProjectorMatrixIndex(int which)
{
    // -2 means not looked up yet and -1 means the name has no built-in slot, so each name is
    // searched for only once, whether or not it is found.
    static int indices[3] = {-2, -2, -2};
    static const char* const names[3] = {"velmo_Projector", "velmo_ProjectorDistance", "velmo_ProjectorClip"};
    if (indices[which] == -2)
    {
        int index = -1;
        indices[which] = FindBuiltinMatrixParam(names[which], index) ? index : -1;
    }
    return indices[which];
}
// A camera bound to a scene draws projectors only from scenes that share
// its mask; a projector in no scene passes.
bool SharesCameraScene(const Projector& projector, const Camera& camera)
{
    const RuntimeScene* bound = static_cast<const RuntimeScene*>(camera.GetSceneBinding());
    if (bound == nullptr || projector.transform == nullptr || projector.transform->GetGameObjectPtr() == nullptr)
        return true;
    return (GetCullSceneMask(*projector.transform->GetGameObjectPtr()) & bound->GetCullingMask()) != 0;
}
} // namespace

// Fills the matrices even when it returns false for a null material. On true, out may hold a
// reference on the shared material data, and the caller must release it or pass it on to a node.
bool CalculateProjectorMatrices(const Projector& projector, Material* material, ProjectorNodeData& out)
{
    Matrix4x4f world;
    // The transform's scale is left out, so the clip distances and the orthographic size stay in
    // world units. With no transform, the projector sits at the world origin.
    if (projector.transform)
        world = projector.transform->GetWorldToLocalMatrixNoScale();
    else
        world.SetIdentity();

    Matrix4x4f projection;
    if (projector.orthographic)
    {
        // The size is half the height: size 10 with aspect 2 covers x from -20 to 20 and y from
        // -10 to 10.
        const float size = projector.orthographicSize;
        const float aspect = projector.aspectRatio;
        projection.SetOrtho(-size * aspect, size * aspect, -size, size, projector.nearClip, projector.farClip);
    }
    else
    {
        projection.SetPerspective(projector.fieldOfView, projector.aspectRatio, projector.nearClip, projector.farClip);
    }

    // The projector shines along its local +z, while the projection expects the view to look along
    // -z.
    const Matrix4x4f flipZ = Scale(Vector3f(1, 1, -1));
    // Maps the frustum to texture coordinates from 0 to 1. Halving x and y before the projection
    // turns the clip range -w..w into -w/2..w/2, and the translation then adds w/2. After the
    // divide by w, the left edge is 0, the centre 0.5 and the right edge 1.
    out.matrices.projector =
        Translate(Vector3f(0.5f, 0.5f, 0)) * projection * flipZ * Scale(Vector3f(0.5f, 0.5f, 1)) * world;
    const float far = projector.farClip;
    // x becomes local depth over the far distance: with far 100, a point 25 units ahead gives
    // 0.25.
    out.matrices.distance = DepthToX() * Scale(Vector3f(1.0f / far, 1.0f / far, 1.0f / far)) * world;
    const float range = projector.farClip - projector.nearClip;
    const float near = projector.nearClip;
    // x runs from 0 at the near plane to 1 at the far plane: with near 10 and far 110, depth 60
    // gives (60 - 10) / 100 = 0.5.
    out.matrices.clip = DepthToX() * Scale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range)) *
                        Translate(Vector3f(-near, -near, -near)) * world;
    // Kept without the texture-space halving and offset, because the culling planes are extracted
    // from it.
    out.matrices.viewProjection = projection * flipZ * world;

    out.material = material;
    out.sharedMaterial = nullptr;
    out.subShaderIndex = 0;
    out.passCount = 0;
    if (material == nullptr)
        return false;
    out.sharedMaterial = material->AcquireSharedMaterialData();
    ShaderLabShader* runtime = out.sharedMaterial ? RuntimeOf(out.sharedMaterial->shader) : nullptr;
    // Only the first sub-shader is used, matching subShaderIndex 0. Without a runtime shader the
    // pass count stays 0 and the node draws nothing.
    if (runtime != nullptr && !runtime->m_SubShaders.empty())
        out.passCount = runtime->m_SubShaders[0]->m_PassCount;
    return true;
}

// Writes one projector node at nodeIndex and returns true, or returns false and leaves that slot
// untouched. Only nodes below receiverLimit can become receivers. They are stored as indices, so
// the nodes must keep their positions until the projector node is drawn.
bool AddProjectorRenderNode(uint32_t projectorKey, uint32_t nodeIndex, const Projector& projector, RenderNode* nodes,
                            uint32_t receiverLimit, LinearPageBuffer& pageBuffer, const Camera& camera)
{
    if (projector.material == nullptr)
        return false;
    // Shifting by 32 or more is undefined, so such a layer gets an empty bit: a projector there is
    // never drawn, while a receiver there cannot be ignored.
    if ((camera.GetCullingMask() & (projector.layer < 32 ? 1u << projector.layer : 0u)) == 0)
        return false;
    if (!SharesCameraScene(projector, camera))
        return false;
    // A camera with a replacement shader draws no projectors.
    if (camera.GetReplacementShaderID() != 0)
        return false;

    ProjectorNodeData data;
    if (!CalculateProjectorMatrices(projector, projector.material, data))
        return false;
    Plane planes[6];
    ExtractProjectionPlanes(data.matrices.viewProjection, planes);

    // Receivers are counted first, then written into the page buffer.
    uint32_t count = 0;
    for (uint32_t i = 0; i < receiverLimit; ++i)
    {
        const RenderNode& node = nodes[i];
        const uint32_t layerBit = node.layer < 32 ? 1u << node.layer : 0u;
        if ((projector.ignoreLayers & layerBit) == 0 && IntersectAABBPlanes(node.worldBounds, planes, 6))
            ++count;
    }
    // From here on data holds a material reference, so each failing exit has to release it.
    if (count == 0)
    {
        if (data.sharedMaterial)
            data.sharedMaterial->Release();
        return false;
    }
    uint32_t* receivers = static_cast<uint32_t*>(pageBuffer.Append(sizeof(uint32_t) * count));
    ProjectorNodeData* stored = static_cast<ProjectorNodeData*>(pageBuffer.Append(sizeof(ProjectorNodeData)));
    if (receivers == nullptr || stored == nullptr)
    {
        if (data.sharedMaterial)
            data.sharedMaterial->Release();
        return false;
    }
    uint32_t written = 0;
    // Repeats the counting test exactly, so the list fills completely; the check against count
    // keeps writes inside the allocated array.
    for (uint32_t i = 0; i < receiverLimit && written < count; ++i)
    {
        const RenderNode& node = nodes[i];
        const uint32_t layerBit = node.layer < 32 ? 1u << node.layer : 0u;
        if ((projector.ignoreLayers & layerBit) == 0 && IntersectAABBPlanes(node.worldBounds, planes, 6))
            receivers[written++] = i;
    }
    data.receiverCount = written;
    data.receivers = receivers;
    // The page memory is raw, so the copy is constructed in place. It takes over the material
    // reference, which is why data does not release it here.
    new (stored) ProjectorNodeData(data);

    RenderNode& node = nodes[nodeIndex];
    node = RenderNode();
    node.nodeKind = kRenderNodeProjection;
    node.kindValue = projectorKey;
    node.kindData = stored;
    node.drawSingle = &DrawProjectorNode;
    node.cleanup = &ReleaseProjectorNode;
    node.rendererInstanceID = 0;
    node.renderer = nullptr;
    node.materials = nullptr;
    node.materialCount = 0;
    node.propertySheet = nullptr;
    return true;
}

// Returns the projector material's render queue, or 0 for a node of another kind or one without a
// material.
int GetProjectorNodeQueue(const RenderNode& node)
{
    if (node.nodeKind != kRenderNodeProjection || node.kindData == nullptr)
        return 0;
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(node.kindData);
    return data->material ? data->material->GetActualRenderQueue() : 0;
}

// Loops over receivers, then passes, then sub-meshes. The two unnamed parameters are ignored,
// since the pass state and sub-mesh are chosen per receiver.
void DrawProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t, uint32_t)
{
    const RenderNode& self = queue.GetNode(static_cast<int>(nodeIndex));
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(self.kindData);
    if (data == nullptr || data->sharedMaterial == nullptr)
        return;
    SharedMaterialData& shared = *data->sharedMaterial;
    ShaderLabShader* runtime = RuntimeOf(shared.shader);
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return;
    SubShader& subShader = *runtime->m_SubShaders[static_cast<size_t>(data->subShaderIndex)];

    GfxDevice& device = GetGfxDevice();
    // Saved here and restored after the loop, so that view or projection changes made while
    // receivers draw do not reach the next node.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    ShaderPassContext local;
    ShaderPassContext& context = GetGlobalPassContextPtr() ? GetGlobalPassContext() : local;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    for (uint32_t r = 0; r < data->receiverCount; ++r)
    {
        const uint32_t receiverIndex = data->receivers[r];
        if (receiverIndex >= static_cast<uint32_t>(queue.GetTotalNodeCount()))
            continue;
        const RenderNode& receiver = queue.GetNode(static_cast<int>(receiverIndex));
        const Matrix4x4f* matrices[3] = {&data->matrices.projector, &data->matrices.distance, &data->matrices.clip};
        for (int j = 0; j < 3; ++j)
        {
            const int index = ProjectorMatrixIndex(j);
            // The stored matrices start from world space. Multiplying by the receiver's world
            // matrix lets them take its object-space vertices, so they must be set again for each
            // receiver.
            if (index >= 0)
                builtins.SetMatrix(index, *matrices[j] * receiver.worldMatrix);
        }
        SetDeviceWorldMatrixAndType(receiver.worldMatrix, static_cast<int>(receiver.transformType));
        ++s_Stats.receiversDrawn;

        const int passCount = std::min<int>(data->passCount, static_cast<int>(subShader.m_Passes.size()));
        for (int p = 0; p < passCount; ++p)
        {
            ShaderPass* pass = subShader.m_Passes[static_cast<size_t>(p)];
            if (pass == nullptr)
                continue;
            // The projector material's keywords are added only while its pass is applied;
            // otherwise they would leak into later draws that share the global context.
            const ShaderKeywordSet savedKeywords = context.keywords;
            context.keywords |= shared.keywords;
            const int32_t state =
                ApplyMaterialPassFromSharedData(shared, *pass, context, shared.shader, p, nullptr, nullptr, nullptr);
            context.keywords = savedKeywords;
            if (state == -1 || receiver.drawSingle == nullptr)
                continue;
            // A receiver without materials still draws one sub-mesh.
            const int subMeshCount = std::max(1, receiver.materialCount);
            for (int m = 0; m < subMeshCount; ++m)
            {
                const RenderNodeMaterial* own = receiver.materials && m < receiver.materialCount ? &receiver.materials[m] : nullptr;
                ShaderLabShader* ownRuntime = own && own->sharedMaterial ? RuntimeOf(own->sharedMaterial->shader) : nullptr;
                // The receiver's own shader can opt out of projectors, and this is decided per
                // material, so one object may be drawn only in part.
                if (ownRuntime != nullptr && ownRuntime->m_IgnoreProjector)
                {
                    ++s_Stats.subMeshesSkipped;
                    continue;
                }
                // A static batch's materials past its sub-mesh range draw the
                // range's last one, never a neighbour's sub-meshes.
                const int count = receiver.staticBatchSubMeshCount;
                // With first sub-mesh 10, a range of 2 and three materials, the draws use 10, 11
                // and 11. A count of 0 means no range, so m is used as it is.
                const int index = (m < count || count == 0) ? m : count - 1;
                const uint32_t subMesh = static_cast<uint32_t>(index) + receiver.staticBatchFirstSubMesh;
                receiver.drawSingle(queue, receiverIndex, state, subMesh);
                // Counted per pass: two passes over three sub-meshes add 6.
                ++s_Stats.subMeshesDrawn;
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(node.kindData);
    if (data && data->sharedMaterial)
    {
        data->sharedMaterial->Release();
        // Cleared so that a second cleanup of the same node cannot release the reference twice.
        data->sharedMaterial = nullptr;
    }
}

const ProjectorDrawStats& GetProjectorDrawStats()
{
    return s_Stats;
}

void ResetProjectorDrawStats()
{
    s_Stats = ProjectorDrawStats{};
}

// ---- The component and the projection map

TypeRecord ProjectorComponent::s_TypeRecord;

namespace
{
// Enabled projectors by key (their instance id), walked in key order.
std::map<int32_t, ProjectorComponent*>& ProjectionMap()
{
    // Built on first use. It stores bare pointers, so a component must be removed before it is
    // destroyed.
    static std::map<int32_t, ProjectorComponent*> map;
    return map;
}

// An upper limit on the nodes added, since culling may reject some projectors.
int ProjectionEntryCount()
{
    return static_cast<int>(ProjectionMap().size());
}

// Returns how many nodes were written, packed without gaps: from index 40, with the second of
// three projectors rejected, slots 40 and 41 are filled and the result is 2.
int AppendProjectionNodes(RenderNodeQueue& queue, int firstIndex)
{
    const Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return 0;
    LinearPageBuffer pageBuffer(queue.GetPageAllocator());
    int added = 0;
    for (const auto& entry : ProjectionMap())
    {
        const int index = firstIndex + added;
        if (index >= queue.GetTotalNodeCount())
            break;
        // Passing firstIndex as the receiver limit keeps projector nodes from becoming receivers
        // of one another.
        if (AddProjectorRenderNode(static_cast<uint32_t>(entry.first), static_cast<uint32_t>(index), entry.second->GetSettings(),
                                   queue.GetNodes(), static_cast<uint32_t>(firstIndex), pageBuffer, *camera))
            ++added;
    }
    return added;
}

const RenderNodeProjectionSource s_ProjectionSource = {&ProjectionEntryCount, &AppendProjectionNodes};
}

// The order of fields is the serialized layout. The second Align pads after the bool, so the
// following float starts on an aligned offset.
template<class TransferFunction>
void ProjectorComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_NearClipPlane);
    TRANSFER(m_FarClipPlane);
    TRANSFER(m_FieldOfView);
    TRANSFER(m_AspectRatio);
    TRANSFER(m_Orthographic);
    transfer.Align();
    TRANSFER(m_OrthographicSize);
    TRANSFER(m_Material);
    TRANSFER(m_IgnoreLayers);
}

IMPLEMENT_OBJECT_SERIALIZE(ProjectorComponent);

void ProjectorComponent::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ProjectorComponent>("Projector", "", 119, kTypeIsSealed));
}

void RegisterProjectorClass()
{
    ProjectorComponent::RegisterClass();
    SetRenderNodeProjectionSource(&s_ProjectionSource);
}

int GetEnabledProjectorCount()
{
    return ProjectionEntryCount();
}

// Adding the same component again overwrites its own entry, and removing one that is absent does
// nothing.
void ProjectorComponent::AddToManager()
{
    ProjectionMap()[GetInstanceID()] = this;
}

void ProjectorComponent::RemoveFromManager()
{
    ProjectionMap().erase(GetInstanceID());
}

// The comparisons are negated so that NaN, which fails every comparison, is replaced too. The near
// plane is settled first because the far limit is built from it: near 5 with far 3 gives far
// 5.0001.
void ProjectorComponent::CheckConsistency()
{
    Super::CheckConsistency();
    // A frustum needs near < far and a positive size; damaged data keeps
    // valid values.
    if (!(m_NearClipPlane > 0.0001f))
        m_NearClipPlane = 0.0001f;
    if (!(m_FarClipPlane > m_NearClipPlane + 0.0001f))
        m_FarClipPlane = m_NearClipPlane + 0.0001f;
    // 200 becomes 179, while NaN and values that are too small become 0.0001.
    if (!(m_FieldOfView >= 0.0001f && m_FieldOfView <= 179.0f))
        m_FieldOfView = m_FieldOfView > 179.0f ? 179.0f : 0.0001f;
    if (!(m_AspectRatio > 0.0f) || !std::isfinite(m_AspectRatio))
        m_AspectRatio = 1.0f;
    if (!(m_OrthographicSize > 0.0f) || !std::isfinite(m_OrthographicSize))
        m_OrthographicSize = 0.0001f;
}

// Returns a snapshot by value. Without a game object, the transform is null and the layer 0, which
// the matrix and scene checks accept; a null material makes AddProjectorRenderNode reject the
// projector.
Projector ProjectorComponent::GetSettings() const
{
    Projector p;
    GameObject* go = GetGameObjectPtr();
    p.transform = go ? go->QueryComponent<Transform>() : nullptr;
    p.layer = go ? static_cast<uint32_t>(go->GetLayer()) : 0;
    p.nearClip = m_NearClipPlane;
    p.farClip = m_FarClipPlane;
    p.fieldOfView = m_FieldOfView;
    p.aspectRatio = m_AspectRatio;
    p.orthographic = m_Orthographic;
    p.orthographicSize = m_OrthographicSize;
    p.ignoreLayers = m_IgnoreLayers;
    p.material = m_Material.Dereference();
    return p;
}
