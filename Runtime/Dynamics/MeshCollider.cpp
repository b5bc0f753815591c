/*
 * Turns a mesh into a kit collision shape: the vertices and triangles are extracted, welded if
 * asked, scaled if needed, cooked into a stream and read back as a kit mesh. MeshCollider::Create
 * gets that mesh from ObtainKitMesh, which chooses between a cache shared by the mesh's colliders
 * and a private cook, and CreateShapeWithMesh then builds the shape. The cache is keyed by mesh
 * instance ID, filled on first use or from cooked bytes, marked stale when the mesh changes and
 * erased when it is released. A private kit mesh has one reference to give back after its shape is
 * made; a shared one belongs to the cache.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/VertexWelding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Utilities/Word.h"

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
const char* kNotReadable = "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";

// The map is built on the first call, so it does not depend on the start-up order of other
// statics. References to its entries survive later insertions, which matters because callers hold
// one while cooking; only erasing the entry ends them.
std::unordered_map<int32_t, CollisionMeshCache>& CollisionMeshCaches()
{
    static std::unordered_map<int32_t, CollisionMeshCache> s_Caches;
    return s_Caches;
}

// Gives back the cache's own references only; a shape that uses one of these meshes holds its own
// and keeps it alive. The stale flag is left as it is, since both callers throw the entry away
// straight after.
void ReleaseCachedMeshes(CollisionMeshCache& cache)
{
    KitReleaseConvexMesh(cache.convex);
    KitReleaseTriangleMesh(cache.triangles);
    cache.convex = nullptr;
    cache.triangles = nullptr;
}
}

bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, int flags)
{
    const uint32_t count = mesh.GetVertexCount();
    // Tested before readability, so an empty mesh fails silently and not with an error.
    if (count == 0)
        return false;
    if (!mesh.IsReadable())
    {
        // An instanced mesh is placed by the object it was made for.
        Object* owner = mesh.GetInstantiatedForID() != 0 ? Object::IDToPointer(mesh.GetInstantiatedForID()) : nullptr;
        const core::string nameText = core::string("Mesh name \"") + mesh.GetName() + "\"";
        const core::string details = JoinWithSeparator(JoinWithSeparator(GetHierarchyPathMessage(owner), ", ", "Mesh asset path \"\""), " ", nameText);
        const core::string text = JoinWithSeparator("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.", " ", details);
        ErrorStringWithInstanceID(text.c_str(), mesh.GetInstanceID());
        return false;
    }
    vertices.resize_uninitialized(count);
    mesh.ExtractVertices(vertices.data());
    // The indices are appended per submesh, so old content has to go first; the vertices are
    // simply overwritten.
    indices.clear();
    dynamic_array<uint32_t> sub(kMemTempAlloc);
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        sub.clear();
        // A submesh that yields no triangles here is skipped and does not fail the extraction. The
        // rest run together in one list, so submesh borders are lost.
        if (mesh.GetTriangles(sub, s, true))
            indices.insert(indices.end(), sub.begin(), sub.end());
    }
    if (!(flags & 1))
    {
        // A false result from welding is not a failure in itself: the extraction fails only if an
        // index points past the vertices. With 4 vertices, index 3 passes and index 4 fails.
        if (!WeldVertices(vertices, indices, remap))
        {
            for (uint32_t index : indices)
                if (index >= vertices.size())
                    return false;
        }
    }
    return true;
}

namespace
{
// The cooking's parameters for one cook, given back afterwards.
struct ScopedCookingSettings
{
    KitCooking& cooking;
    KitCookingSettings kept;
    ScopedCookingSettings(KitCooking& c, int options, float skinWidth) : cooking(c), kept(KitCookingGetSettings(c))
    {
        // Starts from the kept settings so that the parameters not set below stay as they were.
        KitCookingSettings params = kept;
        params.skinWidth = skinWidth;
        params.meshSpeedChoice = (options & 2) ? 0u : 1u;
        // Setting the option bit clears the flag, and the other way round. The default options 14
        // (8 + 4 + 2) give speed choice 0 and flag 8 cleared; options 0 give speed choice 1 and
        // flag 8 set.
        params.meshPreparationFlags = (options & 4) ? (kept.meshPreparationFlags & ~8u) : (kept.meshPreparationFlags | 8u);
        KitCookingSetSettings(cooking, params);
    }
    // Runs on each way out of the scope, a failed cook included, so one collider's options do not
    // leak into the next cook.
    ~ScopedCookingSettings() { KitCookingSetSettings(cooking, kept); }
};
}

namespace
{
// Extracts, transforms and cooks the mesh into the stream. A hull the kit
// cannot build is reported against the mesh.
bool CookMeshToStream(KitCooking& cooking, const Mesh& mesh, bool convex, bool inflate, const Matrix3x3f* bake, int transformType,
                      int extraction, KitOutputStream& out)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap, extraction))
        return false;
    // The matrix is 3x3, so it scales and skews but does not move the points. It is applied after
    // welding, which therefore compares the mesh's own positions.
    if (bake)
        for (Vector3f& v : vertices)
            v = bake->MultiplyVector3(v);
    // Guards the cast below: a size change in either type would make the kit read the positions at
    // the wrong stride.
    static_assert(sizeof(Vector3f) == sizeof(KitVec3), "positions are handed to the kit as they are");
    KitMeshSource desc;
    // The description only points into the local arrays, so the cook has to finish before this
    // function returns.
    desc.points = reinterpret_cast<const KitVec3*>(vertices.data());
    desc.pointCount = static_cast<uint32_t>(vertices.size());
    if (convex)
    {
        // The hull is computed from the points alone; the indices are not passed on.
        desc.flags = kKitConvexComputeHull | (inflate ? kKitConvexInflate : 0u);
        if (KitCookConvexMesh(cooking, desc, out))
            return true;
        core::string text = "Failed to create Convex Mesh from source mesh \"";
        text += mesh.GetName();
        text += "\". Source mesh is likely have too many smooth surface regions. Please reduce the surface smoothness of the source mesh. "
                "Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.";
        ErrorStringWithInstanceID(text.c_str(), mesh.GetInstanceID());
        return false;
    }
    desc.triangles = indices.data();
    // Three indices make a triangle, so 36 indices give 12.
    desc.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    // Mirroring along an odd number of axes, such as a scale of (-1, 1, 1), reverses the
    // triangles' winding. Flipping the normals keeps the surface facing outwards.
    desc.flags = (transformType & kOddNegativeScaleTransform) ? kKitTrianglesFlipNormals : 0u;
    return KitCookTriangleMesh(cooking, desc, out);
}
}

// The result is a KitConvexMesh when convex is true and a KitTriangleMesh otherwise. The void
// pointer does not say which, so the caller must cast and release it by the same flag.
void* CreateKitMesh(const Mesh& mesh, bool convex, int options, const Matrix3x3f* bake, int transformType, float skinWidth)
{
    KitCooking* cooking = GetKitCooking();
    KitPhysics* physics = GetKitPhysics();
    if (!cooking || !physics)
        return nullptr;
    // Bit 3 welds a triangle mesh's coincident vertices (extraction flag 1
    // leaves them); hulls are always welded.
    const int extraction = convex || (options & 8) ? 0 : 1;
    // Must stay in scope until the cook below is done, as its destructor puts the old settings
    // back.
    ScopedCookingSettings params(*cooking, options, skinWidth);
    MemoryStream stream;
    if (!CookMeshToStream(*cooking, mesh, convex, (options & 1) != 0, bake, transformType, extraction, stream))
        return nullptr;
    MemoryStream in(stream.GetData(), stream.GetSize());
    if (convex)
        return KitCreateConvexMesh(*physics, in);
    return KitCreateTriangleMesh(*physics, in);
}

// Needs the kit cooking but not the kit physics, because no kit mesh is created. It cooks with
// whatever settings the cooking holds at the time, and extraction flags 0 mean that the vertices
// are welded.
bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, dynamic_array<uint8_t>& out)
{
    KitCooking* cooking = GetKitCooking();
    MemoryStream stream;
    if (!cooking || !CookMeshToStream(*cooking, mesh, convex, inflate, nullptr, 0, 0, stream))
    {
        out.clear_dealloc();
        return false;
    }
    out.resize_uninitialized(stream.GetSize());
    // An empty stream may have no buffer, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (stream.GetSize())
        memcpy(out.data(), stream.GetData(), stream.GetSize());
    return true;
}

// ---------------------------------------------------------------------------
// The meshes' shared kit meshes.

CollisionMeshCache& GetCollisionMeshCache(const Mesh& mesh) { return CollisionMeshCaches()[mesh.GetInstanceID()]; }

KitConvexMesh* GetOrCookSharedConvexMesh(const Mesh& mesh)
{
    // The lookup adds an empty entry for a mesh not seen before, and the entry remains if the cook
    // fails. The null slot is what makes the next call try again.
    CollisionMeshCache& cache = GetCollisionMeshCache(mesh);
    if (!cache.convex)
        cache.convex = static_cast<KitConvexMesh*>(CreateKitMesh(mesh, true));
    return cache.convex;
}

// Like its convex counterpart, this does not look at the stale flag; ObtainKitMesh tests that
// before it turns to the shared meshes.
KitTriangleMesh* GetOrCookSharedTriangleMesh(const Mesh& mesh)
{
    CollisionMeshCache& cache = GetCollisionMeshCache(mesh);
    if (!cache.triangles)
        cache.triangles = static_cast<KitTriangleMesh*>(CreateKitMesh(mesh, false));
    return cache.triangles;
}

// The bits are independent: flags 6 cook both kinds, flags 2 just the hull. The returned pointers
// can be ignored because the cache keeps the meshes.
void PrecookCollisionMeshes(const Mesh& mesh, int collisionFlags)
{
    if (collisionFlags & 4)
        GetOrCookSharedTriangleMesh(mesh);
    if (collisionFlags & 2)
        GetOrCookSharedConvexMesh(mesh);
}

void MarkCollisionMeshCacheStale(const Mesh& mesh)
{
    // Uses find and not the subscript, so a change to a mesh that was never cooked adds no entry.
    auto it = CollisionMeshCaches().find(mesh.GetInstanceID());
    if (it == CollisionMeshCaches().end())
        return;
    // The cached meshes stay: the colliders that share them keep using them
    // until they rebuild, and the mesh's release frees them. Rebuilt and new
    // colliders cook meshes of their own from the changed data.
    CollisionMeshCache& cache = it->second;
    // An entry with both slots empty needs no mark, since its first cook will read the changed
    // data anyway.
    if (cache.convex || cache.triangles)
        cache.stale = true;
}

void ReleaseCollisionMeshCache(int32_t meshInstanceID)
{
    auto it = CollisionMeshCaches().find(meshInstanceID);
    if (it == CollisionMeshCaches().end())
        return;
    ReleaseCachedMeshes(it->second);
    // Ends the life of references handed out by GetCollisionMeshCache for this mesh.
    CollisionMeshCaches().erase(it);
}

void ReleaseAllCollisionMeshCaches()
{
    for (auto& entry : CollisionMeshCaches())
        ReleaseCachedMeshes(entry.second);
    CollisionMeshCaches().clear();
}

// Counts entries, not kit meshes: a mesh with both a hull and triangles counts as 1, and so does
// one whose cook failed.
int GetCollisionMeshCacheCount() { return static_cast<int>(CollisionMeshCaches().size()); }

namespace
{
// A slot filled from cooked bytes counts as cached; a mesh read again gets
// the new bytes' mesh.
void FillCacheFromCookedData(const Mesh& mesh, bool convex, const uint8_t* data, uint32_t size)
{
    PhysicsModule* module = GetIPhysics();
    // The new mesh is made before the old one is touched, so bytes that cannot be read leave the
    // cache as it was.
    KitObject* kitMesh = module ? module->CreateKitMeshFromCookedData(convex, data, size) : nullptr;
    if (!kitMesh)
        return;
    CollisionMeshCache& cache = GetCollisionMeshCache(mesh);
    if (convex)
    {
        // The slot owns a reference, which must be given back before the pointer is overwritten or
        // the old mesh would leak.
        KitReleaseConvexMesh(cache.convex);
        cache.convex = KitObjectAsConvexMesh(kitMesh);
    }
    else
    {
        KitReleaseTriangleMesh(cache.triangles);
        cache.triangles = KitObjectAsTriangleMesh(kitMesh);
    }
}
}

// Without install, a default-constructed set is handed over and replaces the four functions.
void InstallMeshCollisionCallbacks(bool install)
{
    MeshCollisionCallbacks callbacks;
    if (install)
    {
        callbacks.geometryChanged = &MarkCollisionMeshCacheStale;
        callbacks.released = &ReleaseCollisionMeshCache;
        callbacks.precook = &PrecookCollisionMeshes;
        callbacks.cookedDataLoaded = &FillCacheFromCookedData;
    }
    SetMeshCollisionCallbacks(callbacks);
}

// ---------------------------------------------------------------------------
// MeshCollider.

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Convex(false)
    , m_CookingOptions(kDefaultMeshCookingOptions)
    , m_SkinWidth(0.01f)
    , m_SkinWidthInUse(0.0f)
    , m_CookingOptionsInUse(kDefaultMeshCookingOptions)
    , m_MeshAtCreation(0)
    , m_Modified(true)
    , m_SharedKitMesh(false)
{
    // The list nodes are members of the collider and point back to it, so whoever walks a list can
    // find the collider from its node.
    m_MeshUser.owner = this;
    m_BodyLink.owner = this;
    m_NonConvexMessage.object = this;
    m_NonConvexMessage.warning = false;
}

MeshCollider::~MeshCollider()
{
    // The nodes die with this object, so they must leave their lists now or those lists would
    // point into freed memory.
    UnlinkLists();
}

void MeshCollider::Reset()
{
    Super::Reset();
    // A collider added beside a mesh filter collides with the filter's mesh.
    if (GetGameObjectPtr() && m_Mesh.GetInstanceID() == 0)
    {
        // Asked only when no mesh is assigned, so a mesh already chosen is kept.
        const int32_t filterMesh = GetMeshFilterMeshID(GetGameObject());
        if (filterMesh != 0)
        {
            m_Mesh = PPtr<Mesh>(filterMesh);
            if (GetGameObject().IsActive())
                Create(nullptr);
        }
    }
    m_Convex = false;
    m_CookingOptions = m_CookingOptionsInUse = kDefaultMeshCookingOptions;
    m_SkinWidth = 0.01f;
    // Makes the next SetSharedMesh rebuild even when it is given the same mesh.
    m_Modified = true;
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Align();
    // A bool takes one byte, so the aligns around it keep the four-byte fields on their
    // boundaries. Field order and aligns together are the stored layout.
    TRANSFER(m_Convex);
    transfer.Align();
    // Version 2 data has a single inflate bool in place of the option bits. It is merged into bit
    // 0, so with the default options 14 a true value gives 15 and a false one leaves 14.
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

namespace
{
// Declared ahead because RegisterClass takes its address before the definition further down.
void UnregisterMeshColliderDependencies();
}

void MeshCollider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<MeshCollider>("MeshCollider", "", 64, 0);
    desc.postInitCallback = &RegisterMeshColliderMessages;
    desc.cleanupCallback = &UnregisterMeshColliderDependencies;
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

void RegisterMeshColliderClass()
{
    MeshCollider::RegisterClass();
}

namespace
{
// The cast from void is valid because this function is registered for the MeshCollider type only.
void OnDidModifyMeshMessage(void* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->OnMeshModified(); }
void OnDidModifyMeshDeleteMessage(void* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->OnMeshDeleted(); }
}

namespace
{
// An unused-asset collection keeps the collider's physics material and mesh.
void CollectMeshColliderDependencies(Object& object, GenerateIDFunctor& collection)
{
    const MeshCollider& collider = static_cast<const MeshCollider&>(object);
    collection.MapInstanceID(collider.GetMaterial(), kNoTransferFlags);
    // The mesh is reported by its ID, so it need not be resolved to a pointer for this.
    collection.MapInstanceID(collider.GetSharedMeshID(), kNoTransferFlags);
}

void UnregisterMeshColliderDependencies()
{
    // A null collector takes the place of the one set in RegisterMeshColliderMessages.
    RegisterDependencyCollector(TypeOf<MeshCollider>(), nullptr);
}
}

void RegisterMeshColliderMessages()
{
    RegisterDependencyCollector(TypeOf<MeshCollider>(), &CollectMeshColliderDependencies);
    GetMessageHandler().SetMessageCallback(TypeOf<MeshCollider>(), kDidModifyMesh, &OnDidModifyMeshMessage, nullptr);
    GetMessageHandler().SetMessageCallback(TypeOf<MeshCollider>(), kDidModifyMeshDelete, &OnDidModifyMeshDeleteMessage,
                                           TypeOf<Mesh>());
}

void MeshCollider::OnMeshModified()
{
    // The shape stays as it is; setting the mesh again rebuilds it.
    m_Modified = true;
}

void MeshCollider::OnMeshDeleted()
{
    // Drops the shape and takes the collider off the mesh's user list while the mesh still exists.
    // m_Mesh keeps its ID.
    Cleanup();
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Keeps the width positive and finite: 0 and -1 both become 1.00000005e-20, and infinity
    // becomes 3.4028233e38.
    m_SkinWidth = std::min(std::max(m_SkinWidth, 1.00000005e-20f), 3.4028233e38f);
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh;
}

bool MeshCollider::NeedsBakedScale(const Matrix3x3f& m, int transformType) const
{
    // A uniform scale (never mirrored: an odd number of negative axes
    // counts as non-uniform) is carried by the geometry as it is.
    if (!(transformType & kNonUniformScaleTransform))
        return false;
    // Off-diagonal terms are skew, which a scale along three axes cannot express. Up to 0.01 is
    // tolerated: 0.005 passes, 0.02 needs baking. The negated comparison also catches NaN, for
    // which a plain greater-than test would be false.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && !(std::fabs(m.Get(r, c)) <= 0.01f))
                return true;
    // Mirrored axes are baked too: a diagonal of (2, 1, 3) can stay in the geometry, (-2, 1, 3)
    // cannot.
    return m.Get(0, 0) < 0 || m.Get(1, 1) < 0 || m.Get(2, 2) < 0;
}

bool MeshCollider::ObtainKitMesh(Mesh& mesh, void*& kitMesh, KitMeshScaling& scale, bool& shared)
{
    // The outputs get their values before the first early return, so a caller never sees them
    // uninitialised.
    kitMesh = nullptr;
    scale = KitMeshScaling();
    shared = false;
    // Nothing to collide with: no shape and nothing to report.
    if (mesh.GetVertexCount() == 0 || mesh.GetPrimitiveCount() == 0)
        return false;
    Matrix3x3f worldScale;
    GetTransform().GetWorldScale(worldScale);
    // Remembered for SetSkinWidth, and only when hulls are inflated, since the width has no
    // bearing on the shared meshes.
    if (m_CookingOptions & 1)
        m_SkinWidthInUse = m_SkinWidth;
    // A plain find, so asking about staleness does not create a cache entry.
    auto cached = CollisionMeshCaches().find(mesh.GetInstanceID());
    const bool stale = cached != CollisionMeshCaches().end() && cached->second.stale;
    const int transformType = GetTransform().GetTransformType();
    // Any one of these rules out the shared meshes: they are cooked with the default options,
    // without a scale, and perhaps from older data.
    if (m_CookingOptions != kDefaultMeshCookingOptions || NeedsBakedScale(worldScale, transformType) || stale)
    {
        // A private cook reads the vertex data. The shared path below does not insist on this,
        // because its cache may already hold a mesh, for instance one loaded from cooked bytes.
        if (!mesh.IsReadable())
        {
            ErrorStringWithInstanceID(kNotReadable, GetInstanceID());
            return false;
        }
        // The scale goes into the vertices here, so the scale output stays at its default and is
        // not applied twice. The caller owns the reference that comes back.
        kitMesh = CreateKitMesh(mesh, m_Convex, m_CookingOptions, &worldScale, transformType, m_SkinWidth);
        return kitMesh != nullptr;
    }
    // Only the diagonal is carried over; off-diagonal terms within the tolerance are dropped.
    scale.scale = KitVec3{worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2)};
    kitMesh = m_Convex ? static_cast<void*>(GetOrCookSharedConvexMesh(mesh)) : static_cast<void*>(GetOrCookSharedTriangleMesh(mesh));
    shared = true;
    return kitMesh != nullptr;
}

bool MeshCollider::IsActiveAndEnabled() const
{
    return GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled();
}

// The message is a member, so a collider has one at a time and a later text replaces the earlier.
// Being queued, it can still be withdrawn by UnlinkLists or by the next CreateShapeWithMesh.
// Without a physics manager nothing is queued.
void MeshCollider::QueueNonConvexMessage(const char* text)
{
    m_NonConvexMessage.text = text;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->QueueDeferredMessage(m_NonConvexMessage);
}

// Also runs for nodes that are in no list, as when Create is called on a collider without a shape,
// so each unlink has to accept that.
void MeshCollider::UnlinkLists()
{
    m_MeshUser.Unlink();
    m_BodyLink.Unlink();
    PhysicsManager::UnlinkDeferredMessage(m_NonConvexMessage);
}

void MeshCollider::Cleanup()
{
    UnlinkLists();
    // The shape holds the only reference to a mesh cooked for this
    // collider, so that mesh goes with it.
    Super::Cleanup();
    m_Modified = false;
}

void MeshCollider::Create(Rigidbody* excluded)
{
    // Rebuilding starts from nothing: Cleanup removes the shape along with the links, while
    // without a shape only the links need to go.
    if (m_Shape)
        Cleanup();
    else
        UnlinkLists();
    // Recorded before the early returns, so SetSharedMesh compares against the last mesh tried,
    // whether or not a shape came of it.
    m_MeshAtCreation = m_Mesh.GetInstanceID();
    m_CookingOptionsInUse = m_CookingOptions;
    Mesh* mesh = m_Mesh;
    if (!mesh)
        return;
    void* kitMesh = nullptr;
    KitMeshScaling scale;
    bool shared = false;
    if (!ObtainKitMesh(*mesh, kitMesh, scale, shared))
        return;
    m_SharedKitMesh = shared;
    // Joined only once there is a kit mesh; Cleanup, or the next Create, leaves the list again.
    mesh->AddObjectUser(m_MeshUser);
    CreateShapeWithMesh(kitMesh, excluded, scale);
    // The shape takes its own reference; a mesh cooked for this collider
    // lives as long as the shape.
    if (!shared)
    {
        // If no shape was made, as for a triangle mesh on a non-kinematic body, this gives back
        // the last reference and the mesh is freed at once.
        if (m_Convex)
            KitReleaseConvexMesh(static_cast<KitConvexMesh*>(kitMesh));
        else
            KitReleaseTriangleMesh(static_cast<KitTriangleMesh*>(kitMesh));
    }
    m_Modified = false;
}

void MeshCollider::CreateShapeWithMesh(void* kitMesh, Rigidbody* excluded, const KitMeshScaling& scale)
{
    PhysicsManager::UnlinkDeferredMessage(m_NonConvexMessage);
    if (m_Convex)
    {
        // A hull works on any body, so it needs neither the checks below nor a place in the body's
        // list.
        CreateActor(KitGeometry::Convex(static_cast<KitConvexMesh*>(kitMesh), scale), excluded);
        return;
    }
    Rigidbody* body = FindNewAttachedRigidbody(excluded);
    // Joined before the checks, so a collider refused for its non-kinematic body is still known to
    // that body when it turns kinematic.
    if (body)
        body->AttachColliderNode(m_BodyLink);
    // The body is tested first, so a trigger on a non-kinematic body reports the body message
    // only.
    if (body && !body->GetIsKinematic())
        QueueNonConvexMessage(kNonConvexBody);
    else if (m_IsTrigger)
        QueueNonConvexMessage(kNonConvexTrigger);
    else
        CreateActor(KitGeometry::Triangles(static_cast<KitTriangleMesh*>(kitMesh), scale), excluded);
}

// Swaps the geometry inside the existing shape and does not rebuild the shape. On either failure
// the shape keeps its old geometry, so it stays at the previous scale.
void MeshCollider::ScaleChanged()
{
    Mesh* mesh = m_Mesh;
    if (!m_Shape || !mesh)
        return;
    void* kitMesh = nullptr;
    KitMeshScaling scale;
    bool shared = false;
    if (!ObtainKitMesh(*mesh, kitMesh, scale, shared))
    {
        WarningStringWithInstanceID(kScaleFailed, GetInstanceID());
        return;
    }
    // Starts from the current geometry so that only the scale and the mesh change. The shape must
    // already be of the kind m_Convex names, because just that one pointer is replaced.
    KitGeometry geometry = KitShapeGetGeometry(*m_Shape);
    geometry.meshScaling = scale;
    if (m_Convex)
        geometry.convexMesh = static_cast<KitConvexMesh*>(kitMesh);
    else
        geometry.triangleMesh = static_cast<KitTriangleMesh*>(kitMesh);
    if (!KitGeometryIsValid(geometry))
        WarningStringWithInstanceID(kScaleFailed, GetInstanceID());
    else
    {
        m_SharedKitMesh = shared;
        KitShapeSetGeometry(*m_Shape, geometry);
        // Mass properties derived from the colliders depend on their size, so they are refreshed
        // after the new geometry is in place.
        UpdateRigidbodyMass();
    }
    if (!shared)
    {
        // Reached whether or not the geometry was accepted. An accepted mesh lives on through the
        // shape's reference; a rejected one is freed here.
        if (m_Convex)
            KitReleaseConvexMesh(static_cast<KitConvexMesh*>(kitMesh));
        else
            KitReleaseTriangleMesh(static_cast<KitTriangleMesh*>(kitMesh));
    }
}

void MeshCollider::TransformChanged(bool forceMassUpdate)
{
    if (m_Shape)
    {
        Super::TransformChanged(forceMassUpdate);
        return;
    }
    // With no shape, a change of transform is a new chance to build one: the scale may now suit
    // the shared meshes, or a different body may be above the collider.
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    // Only switching on is refused, so the order matters: make the collider convex first, then a
    // trigger. On refusal the old state stays.
    if (trigger && !m_Convex)
    {
        ErrorStringWithInstanceID(kConcaveTrigger, GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    // The mirror of the check in SetIsTrigger: the trigger has to be switched off before convex
    // can be.
    if (!convex && GetIsTrigger())
    {
        ErrorStringWithInstanceID(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = convex;
    // Rebuilds even when the value is unchanged. AwakeAfterLoad relies on this, as it passes
    // m_Convex back in after loading has already changed the field.
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    const int32_t id = mesh ? mesh->GetInstanceID() : 0;
    // Compares with the mesh last built from, not with m_Mesh, because loading may have written
    // m_Mesh directly. The modified flag lets the same mesh through once its data has changed.
    if (id == m_MeshAtCreation && !m_Modified)
        return;
    m_Mesh = PPtr<Mesh>(mesh);
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = std::min(std::max(width, 1.00000005e-20f), 3.4028233e38f);
    // The width matters only to an inflated hull: with options 14 bit 0 is clear and nothing is
    // rebuilt, with 15 a new width cooks again.
    if (m_Convex && (m_CookingOptions & 1) && m_SkinWidth != m_SkinWidthInUse && GetGameObjectPtr() && GetGameObject().IsActive())
        Create(nullptr);
}

void MeshCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape)
    {
        // The shape's own type tells what was built, while m_Convex may just have been loaded with
        // another value.
        const bool convexShape = KitShapeGetGeometryType(*m_Shape) == kGeometryConvexMesh;
        if (convexShape != m_Convex)
            SetConvex(m_Convex);
        // Tested again because the rebuild in SetConvex may have ended without a shape. The two
        // setters then compare the loaded values with those in use and rebuild only on a
        // difference.
        if (m_Shape)
        {
            SetSharedMesh(m_Mesh);
            SetSkinWidth(m_SkinWidth);
        }
    }
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::CleanupBeforeDestroy()
{
    // The shape goes here and not in the destructor, which only unlinks the lists.
    Cleanup();
    Super::CleanupBeforeDestroy();
}
