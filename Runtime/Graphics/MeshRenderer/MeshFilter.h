#pragma once
// Names the mesh of a game object and hands it to the object's mesh
// renderer.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;
class MessageIdentifier;

extern MessageIdentifier kMeshFilterChanged;

class MeshFilter : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void WillBeDestroyed() override;

    void SetSharedMesh(int32_t meshID);
    void SetSharedMesh(Mesh* mesh);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetSharedMesh() const;
    // This filter's own copy of its mesh (made on first request), installed
    // in place of the shared one with the renderer's static-batch range kept.
    Mesh* GetInstantiatedMesh();

    // Gives the game object's mesh renderer this filter's mesh when it
    // differs, then tells the game object.
    void AssignMeshToRenderer();

    static void InitializeClass();
    static void CleanupClass();

private:
    PPtr<Mesh> m_Mesh;
};
