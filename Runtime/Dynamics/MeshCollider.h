#pragma once
// Mesh colliders: a collision shape made from a mesh, as a convex hull or
// as a triangle mesh, with the transform's scale carried in the geometry;
// and the cooking of a mesh's data into a kit mesh.

#include <cstdint>

#include "Runtime/Dynamics/Collider.h"

class Mesh;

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
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    void SetIsTrigger(bool trigger) override;

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(Mesh* mesh);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    int GetCookingOptions() const { return m_CookingOptions; }
    // The mesh changed: setting the same mesh again rebuilds the shape.
    void MeshModified() { m_Modified = true; }

private:
    physkit::KitMeshScale CurrentScale() const;

    bool m_Convex;
    int32_t m_CookingOptions;
    float m_SkinWidth;
    PPtr<Mesh> m_Mesh;
    int32_t m_MeshAtCreation;
    bool m_Modified;
    PhysicsDeferredMessage m_NonConvexMessage;
};

// Mesh data for cooking: every vertex position and the triangles of every
// submesh; unless flags bit 0 is set, equal positions are welded and remap
// tells each input vertex its welded index. False for an empty mesh or one
// whose data is not readable (with an error).
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices,
                              dynamic_array<uint32_t>& remap, int flags);
// Cooks a kit convex or triangle mesh from the mesh (null on failure). The
// caller owns one reference of the result.
void* CreateKitMesh(const Mesh& mesh, bool convex);

void RegisterMeshColliderClass();
