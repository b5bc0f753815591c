/*
 * Keeps the reference to a game object's mesh and pushes it to the MeshRenderer on the same
 * object, which holds its own record of the ID. Loading, being added to an object and
 * SetSharedMesh lead to that hand-over, and destruction takes the mesh away again. After either
 * step the game object is told through kMeshFilterChanged. Without a game object a new reference
 * is still stored, but no renderer is updated and no message is sent.
 */
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Serialize/TypeTreeReader.h"

TypeRecord MeshFilter::s_TypeRecord;
MessageIdentifier kMeshFilterChanged("OnMeshFilterChanged", MessageIdentifier::kNoOptions);

namespace
{
// Null both without a game object and for an object that has no MeshRenderer, so one test covers
// both cases.
MeshRenderer* RendererOf(const MeshFilter& filter)
{
    GameObject* go = filter.GetGameObjectPtr();
    return go ? go->QueryComponent<MeshRenderer>() : nullptr;
}

void SendFilterChanged(MeshFilter& filter)
{
    MessageData data;
    filter.SendMessageAny(kMeshFilterChanged, data);
}

void OnDidAddComponent(void* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
}

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode)
{
}

MeshFilter::~MeshFilter()
{
}

void MeshFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

// The renderer goes back to ID 0, the value for no mesh, so that it does not keep the mesh of a
// filter that is gone. The message goes out even if the renderer had no mesh to give up.
void MeshFilter::WillBeDestroyed()
{
    Super::WillBeDestroyed();
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = RendererOf(*this);
    if (renderer != nullptr && renderer->GetCachedMeshID() != 0)
        renderer->SetSharedMesh(0);
    SendFilterChanged(*this);
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = RendererOf(*this);
    if (renderer != nullptr && renderer->GetCachedMeshID() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendFilterChanged(*this);
}

// The renderer is updated even when the ID is unchanged, which makes it resolve the reference
// again; AssignMeshToRenderer skips that case.
void MeshFilter::SetSharedMesh(int32_t meshID)
{
    m_Mesh = PPtr<Mesh>(meshID);
    if (GetGameObjectPtr() == nullptr)
        return;
    if (MeshRenderer* renderer = RendererOf(*this))
        renderer->SetSharedMesh(meshID);
    SendFilterChanged(*this);
}

void MeshFilter::SetSharedMesh(Mesh* mesh)
{
    SetSharedMesh(mesh ? mesh->GetInstanceID() : 0);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* copy = Mesh::InstantiateForComponent(GetSharedMesh(), *this);
    if (copy != nullptr && copy->GetInstanceID() != m_Mesh.GetInstanceID())
    {
        MeshRenderer* renderer = GetGameObjectPtr() ? RendererOf(*this) : nullptr;
        // Copied by value before the swap, since SetSharedMesh makes the renderer drop its batch
        // range when a cached mesh is replaced. A range starting at submesh 2 with 3 submeshes is
        // thus put back as 2 and 3 for the copy.
        const StaticBatchInfo saved = renderer ? renderer->GetStaticBatchInfo() : StaticBatchInfo();
        SetSharedMesh(copy);
        if (renderer != nullptr)
            renderer->SetStaticBatchInfo(saved.firstSubMesh, saved.subMeshCount);
    }
    return copy;
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return m_Mesh.Dereference();
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Loading fills in just the reference; AwakeAfterLoad then gives it to the renderer.
    TRANSFER(m_Mesh);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter);

namespace
{
// A result of 0 means either no filter or a filter without a mesh.
int32_t FilterMeshOf(const GameObject& go)
{
    const MeshFilter* filter = go.QueryComponent<MeshFilter>();
    return filter ? filter->GetSharedMeshID() : 0;
}


// An unused-asset collection keeps the filter's mesh.
void CollectMeshFilterDependencies(Object& object, GenerateIDFunctor& collection)
{
    collection.MapInstanceID(static_cast<const MeshFilter&>(object).GetSharedMeshID(), kNoTransferFlags);
}
}

void MeshFilter::InitializeClass()
{
    RegisterDependencyCollector(TypeOf<MeshFilter>(), &CollectMeshFilterDependencies);
    SetMeshFilterMeshQuery(&FilterMeshOf);
    GetMessageHandler().SetMessageCallback(TypeOf<MeshFilter>(), kDidAddComponent, &OnDidAddComponent,
                                           TypeOf<Velmo::Component>());
}

void MeshFilter::CleanupClass()
{
    RegisterDependencyCollector(TypeOf<MeshFilter>(), nullptr);
}

void MeshFilter::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<MeshFilter>("MeshFilter", "", 33, kTypeIsSealed);
    desc.initCallback = &MeshFilter::InitializeClass;
    desc.cleanupCallback = &MeshFilter::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
    // Pairs the field name m_LodMesh with m_Mesh, the name Transfer uses.
    TypeTreeReader::RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
}
