#include "Runtime/Dynamics/MeshCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/VertexWelding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

TypeRecord MeshCollider::s_TypeRecord;

namespace
{
const char* kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* kNonConvexTrigger =
    "Non-convex MeshCollider cannot be used as a trigger in Velmo 5.\nIf you want to use this mesh as a trigger you have to make the MeshCollider convex.";
const char* kNonConvexBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velmo 5.\nIf you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* kScaleFailed = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
}

bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, int flags)
{
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0)
        return false;
    if (!mesh.IsReadable())
    {
        core::string text = "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh asset path \"\" Mesh name \"";
        text += mesh.GetName();
        text += "\"";
        ErrorStringWithInstanceID(text.c_str(), mesh.GetInstanceID());
        return false;
    }
    vertices.resize_uninitialized(count);
    mesh.ExtractVertices(vertices.data());
    indices.clear();
    dynamic_array<uint32_t> sub(kMemTempAlloc);
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        sub.clear();
        if (mesh.GetTriangles(sub, s, true))
            indices.insert(indices.end(), sub.begin(), sub.end());
    }
    if (!(flags & 1))
    {
        if (!WeldVertices(vertices, indices, remap))
        {
            for (uint32_t index : indices)
                if (index >= vertices.size())
                    return false;
        }
    }
    return true;
}

void* CreateKitMesh(const Mesh& mesh, bool convex)
{
    KitCooking* cooking = GetKitCooking();
    KitPhysics* physics = GetKitPhysics();
    if (!cooking || !physics)
        return nullptr;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap, convex ? 1 : 0))
        return nullptr;
    static_assert(sizeof(Vector3f) == sizeof(KitVec3), "positions are handed to the kit as they are");
    KitMeshDesc desc;
    desc.points = reinterpret_cast<const KitVec3*>(vertices.data());
    desc.pointCount = static_cast<uint32_t>(vertices.size());
    desc.triangles = indices.data();
    desc.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    MemoryStream stream;
    if (convex)
    {
        if (!KitCookConvexMesh(*cooking, desc, stream))
            return nullptr;
        MemoryStream in(stream.GetData(), stream.GetSize());
        return KitCreateConvexMesh(*physics, in);
    }
    if (!KitCookTriangleMesh(*cooking, desc, stream))
        return nullptr;
    MemoryStream in(stream.GetData(), stream.GetSize());
    return KitCreateTriangleMesh(*physics, in);
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Convex(false)
    , m_CookingOptions(14)
    , m_SkinWidth(0.01f)
    , m_MeshAtCreation(0)
    , m_Modified(true)
{
    m_NonConvexMessage.object = this;
    m_NonConvexMessage.warning = false;
}

MeshCollider::~MeshCollider()
{
    PhysicsManager::UnlinkDeferredMessage(m_NonConvexMessage);
}

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_CookingOptions = 14;
    m_SkinWidth = 0.01f;
    m_Modified = true;
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Align();
    TRANSFER(m_Convex);
    transfer.Align();
    if (transfer.IsOldVersion(2))
    {
        bool inflate = false;
        transfer.Transfer(inflate, "m_InflateMesh");
        if (inflate)
            m_CookingOptions |= 1;
    }
    else
        transfer.Transfer(m_CookingOptions, "m_CookingOptions", static_cast<TransferMetaFlags>(0x800000));
    transfer.Align();
    TRANSFER(m_SkinWidth);
    TRANSFER(m_Mesh);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshCollider);

void MeshCollider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<MeshCollider>("MeshCollider", "", 64, 0);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

void RegisterMeshColliderClass()
{
    MeshCollider::RegisterClass();
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    m_SkinWidth = std::min(std::max(m_SkinWidth, 1.00000005e-20f), 3.4028233e38f);
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh;
}

KitMeshScale MeshCollider::CurrentScale() const
{
    KitMeshScale scale;
    scale.scale = ToKit(GetTransform().GetLossyScale());
    return scale;
}

void MeshCollider::Create(Rigidbody* excluded)
{
    if (m_Shape)
        Cleanup();
    PhysicsManager::UnlinkDeferredMessage(m_NonConvexMessage);
    m_MeshAtCreation = m_Mesh.GetInstanceID();
    Mesh* mesh = m_Mesh;
    if (!mesh || mesh->GetVertexCount() == 0)
        return;
    if (!m_Convex)
    {
        Rigidbody* body = FindNewAttachedRigidbody(excluded);
        if (body && !body->GetIsKinematic())
        {
            m_NonConvexMessage.text = kNonConvexBody;
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                manager->QueueDeferredMessage(m_NonConvexMessage);
            return;
        }
        if (m_IsTrigger)
        {
            m_NonConvexMessage.text = kNonConvexTrigger;
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                manager->QueueDeferredMessage(m_NonConvexMessage);
            return;
        }
    }
    void* kitMesh = CreateKitMesh(*mesh, m_Convex);
    if (!kitMesh)
        return;
    const KitMeshScale scale = CurrentScale();
    if (m_Convex)
    {
        CreateActor(KitGeometry::Convex(static_cast<KitConvexMesh*>(kitMesh), scale), excluded);
        KitReleaseConvexMesh(static_cast<KitConvexMesh*>(kitMesh));
    }
    else
    {
        CreateActor(KitGeometry::Triangles(static_cast<KitTriangleMesh*>(kitMesh), scale), excluded);
        KitReleaseTriangleMesh(static_cast<KitTriangleMesh*>(kitMesh));
    }
    m_Modified = false;
}

void MeshCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    KitGeometry geometry = KitShapeGetGeometry(*m_Shape);
    geometry.meshScale = CurrentScale();
    if (!KitGeometryIsValid(geometry))
    {
        WarningStringWithInstanceID(kScaleFailed, GetInstanceID());
        return;
    }
    KitShapeSetGeometry(*m_Shape, geometry);
    UpdateRigidbodyMass();
}

void MeshCollider::TransformChanged(bool forceMassUpdate)
{
    if (m_Shape)
    {
        Super::TransformChanged(forceMassUpdate);
        return;
    }
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringWithInstanceID(kConcaveTrigger, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    if (!convex && GetIsTrigger())
    {
        ErrorStringWithInstanceID(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = convex;
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    const int32_t id = mesh ? mesh->GetInstanceID() : 0;
    if (id == m_MeshAtCreation && !m_Modified)
        return;
    m_Mesh = PPtr<Mesh>(mesh);
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = std::min(std::max(width, 1.00000005e-20f), 3.4028233e38f);
}

void MeshCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape)
    {
        const bool convexShape = KitShapeGetGeometryType(*m_Shape) == kGeometryConvexMesh;
        if (convexShape != m_Convex)
            SetConvex(m_Convex);
        if (m_Shape)
            SetSharedMesh(m_Mesh);
    }
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::CleanupBeforeDestroy()
{
    PhysicsManager::UnlinkDeferredMessage(m_NonConvexMessage);
    Super::CleanupBeforeDestroy();
}
