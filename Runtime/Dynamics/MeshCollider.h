#pragma once
// Mesh colliders: a collision shape made from a mesh, as a convex hull or
// as a triangle mesh. With the default cooking options and a scale the
// geometry can carry, every collider of a mesh shares the mesh's two cached
// kit meshes and carries its scale in the geometry; otherwise it cooks a
// mesh of its own with the scale baked in. Also the cooking of a mesh's data
// into a kit mesh.

#include <cstdint>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class Matrix3x3f;

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void Create(Rigidbody* excluded) override;
    // Also leaves the mesh's and the body's lists and drops a queued
    // non-convex message, shape or not.
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    void SetIsTrigger(bool trigger) override;

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    Mesh* GetSharedMesh() const;
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetSharedMesh(Mesh* mesh);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    int GetCookingOptions() const { return m_CookingOptions; }
    // The mesh changed: setting the same mesh again rebuilds the shape.
    void MeshModified() { m_Modified = true; }

    bool UsesSharedKitMesh() const { return m_SharedKitMesh; }
    // The mesh's messages: its data changed, or it is being destroyed.
    void OnMeshModified();
    void OnMeshDeleted();

private:
    // The kit mesh for the current transform, its mesh scale and whether it
    // is the mesh's shared one; false for none.
    bool ObtainKitMesh(Mesh& mesh, void*& kitMesh, physkit::KitMeshScaling& scale, bool& shared);
    bool NeedsBakedScale(const Matrix3x3f& worldScale, int transformType) const;
    // The shape for the kit mesh: convex on any body; a triangle mesh only
    // without a body or on a kinematic one (a non-kinematic body or a
    // trigger queues its message instead). Joins the body's list so that a
    // kinematic change rebuilds it.
    void CreateShapeWithMesh(void* kitMesh, Rigidbody* excluded, const physkit::KitMeshScaling& scale);
    void QueueNonConvexMessage(const char* text);
    void UnlinkLists();
    bool IsActiveAndEnabled() const;

    bool m_Convex;
    int32_t m_CookingOptions;
    float m_SkinWidth;
    float m_SkinWidthInUse;
    int32_t m_CookingOptionsInUse;
    PPtr<Mesh> m_Mesh;
    int32_t m_MeshAtCreation;
    bool m_Modified;
    bool m_SharedKitMesh;
    PhysicsDeferredMessage m_NonConvexMessage;
    MeshUserLink m_MeshUser;
    BodyColliderLink m_BodyLink;
};

// Mesh data for cooking: every vertex position and the triangles of every
// submesh; unless flags bit 0 is set, equal positions are welded and remap
// tells each input vertex its welded index. False for an empty mesh or one
// whose data is not readable (with an error).
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, int flags);
// Cooks a kit convex or triangle mesh from the mesh (null on failure), the
// positions first transformed by bake when given. The cooking options (bit
// 0 inflates a hull by the skin width, bit 1 the simulation-performance
// hint, bit 2 keeps the preprocessing flag 0x8 clear, bit 3 welds triangle
// vertices) and the skin width are the kit cooking's for this cook
// only; an odd-negative transform type turns the triangles. The caller owns
// one reference of the result.
enum { kDefaultMeshCookingOptions = 14 };
void* CreateKitMesh(const Mesh& mesh, bool convex, int cookingOptions = kDefaultMeshCookingOptions, const Matrix3x3f* bake = nullptr,
                    int transformType = 0, float skinWidth = 0.0f);
// Cooks the mesh as it is (no scale) into bytes that the physics module
// reads back; on failure the bytes are emptied and false is returned.
bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, dynamic_array<uint8_t>& out);

// The kit meshes a mesh shares among its colliders, cooked on first use with
// the default options and no scale, kept until the mesh changes or goes
// (the physics module keeps them by the mesh's instance id).
struct CollisionMeshCache
{
    physkit::KitConvexMesh* convex = nullptr;
    physkit::KitTriangleMesh* triangles = nullptr;
    // Set when the mesh's data no longer matches the cached meshes.
    bool stale = false;
};
CollisionMeshCache& GetCollisionMeshCache(const Mesh& mesh);
// The shared mesh, cooked now when not cached (a failed cook is tried
// again next time); no reference is handed over.
physkit::KitConvexMesh* GetOrCookSharedConvexMesh(const Mesh& mesh);
physkit::KitTriangleMesh* GetOrCookSharedTriangleMesh(const Mesh& mesh);
// Cooks what the mesh's collision flags ask for (bit 1 convex, bit 2
// triangles) when not cached yet.
void PrecookCollisionMeshes(const Mesh& mesh, int collisionFlags);
// The mesh's data changed: with a cached mesh the cache is stale, so that
// colliders built from now on cook meshes of their own; the cached meshes
// stay for the colliders that share them.
void MarkCollisionMeshCacheStale(const Mesh& mesh);
void ReleaseCollisionMeshCache(int32_t meshInstanceID);
void ReleaseAllCollisionMeshCaches();
// Lets meshes drive their caches (stale, released, pre-cooked, filled from
// cooked bytes); the physics start-up installs, its shutdown removes.
void InstallMeshCollisionCallbacks(bool install);
int GetCollisionMeshCacheCount();

void RegisterMeshColliderClass();
void RegisterMeshColliderMessages();
