/*
 * Scatters copies of one variant mesh over the target's vertices and bakes them into a single mesh
 * shown on a child object. Rebuild drives it all: GetBaseMesh finds the source and records in
 * skinnedSource whether it is skinned, a loop builds one placed copy per kept vertex, and ShowBake
 * puts the result on screen. The whole bake is done in the target's local space, which is why
 * exclusion centres are converted first and the output child sits at an identity pose.
 * skinnedSource, outputRenderer and bakedMesh carry state between these steps and from one bake to
 * the next.
 */
#include "Managed/Game/MixingRoom/MeshBaker.h"

#include <algorithm>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::BoneWeight;
using VelmoEngine::Color;
using VelmoEngine::GameObject;
using VelmoEngine::Matrix4x4;
using VelmoEngine::Mesh;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

namespace
{
// Raises on a failed allocation, so callers never get null. The caller owns the mesh and has to
// destroy it.
Mesh* NewMesh()
{
    Mesh* mesh = xentra_new<Mesh>();
    if (!mesh)
        xentra_raise_out_of_memory();
    mesh->Ctor();
    return mesh;
}

template<class T>
T* FindOn(GameObject* go)
{
    return VelmoEngine::Generic::GetComponent<T>(go);
}
} // namespace

// Relies on localCenter, which Rebuild refreshes before it tests any vertex. A point exactly on
// the surface counts as outside, and a zero sqrRadius contains nothing.
bool BakeExclusion::Contains(Vector3 p) const
{
    Vector3 o = p - localCenter;
    // Halving x and doubling y makes the volume twice as wide and half as tall. With sqrRadius 4
    // it reaches 4 along x, 1 along y and 2 along z.
    if (squashed)
        o = Vector3{o.x * 0.5f, o.y * 2.0f, o.z};
    return (o.x * o.x + o.y * o.y + o.z * o.z) / sqrRadius < 1.0f;
}

// A blendShapeIndex of -1 means that no blend shape is applied; 0 would already select the first
// one.
void MeshBaker::Ctor()
{
    weight = 1.0f;
    scale = 1.0f;
    blendShapeIndex = -1;
}

// Runs as Awake. A target that was assigned beforehand is kept; otherwise the baker covers its own
// object.
void MeshBaker::CacheTarget()
{
    if (!Object::op_Implicit(target))
        target = get_gameObject();
}

// Also decides the kind of bake: skinnedSource is cleared first and set only when no MeshFilter is
// found, so a MeshFilter wins over a skinned renderer. Returns null when the target has neither,
// and Rebuild then leaves the last bake as it is.
Mesh* MeshBaker::GetBaseMesh()
{
    skinnedSource = nullptr;
    GameObject* go = Required(target);
    if (VelmoEngine::MeshFilter* filter = FindOn<VelmoEngine::MeshFilter>(go); Object::op_Implicit(filter))
        return filter->get_sharedMesh();
    skinnedSource = FindOn<VelmoEngine::SkinnedMeshRenderer>(go);
    return Object::op_Implicit(skinnedSource) ? skinnedSource->get_sharedMesh() : nullptr;
}

VelmoEngine::Material* MeshBaker::GetBaseMaterial() { return Required(FindOn<VelmoEngine::Renderer>(Required(target)))->get_sharedMaterial(); }

void MeshBaker::Rebuild()
{
    // Zero weight only hides the last bake. Its mesh is kept, and the next bake with another
    // weight replaces it and enables the renderer again.
    if (weight == 0.0f)
    {
        if (Object::op_Implicit(outputRenderer))
            outputRenderer->set_enabled(false);
        return;
    }
    Mesh* base = GetBaseMesh();
    if (!Object::op_Implicit(base))
        return;
    const int32_t variantCount = variants ? variants.Count() : 0;
    // The clamped index is written back to the field. With 3 variants, 7 becomes 2; with no
    // variants the result is 0, and the count test further down raises before that index is used.
    variantIndex = std::max(0, std::min(variantIndex, variantCount - 1));
    XentraArrayRef<Vector3> vertices = base->get_vertices();
    XentraArrayRef<Color> colours = base->get_colors();
    XentraArrayRef<Vector3> normals = base->get_normals();
    XentraArrayRef<Vector4> tangents = base->get_tangents();
    XentraArrayRef<Vector2> uvs = base->get_uv();
    XentraArrayRef<BoneWeight> boneWeights = base->get_boneWeights();
    const int32_t n = static_cast<int32_t>(vertices.Length());
    // Adds the deltas of the shape's frame 0 at full strength, so the copies sit on the deformed
    // surface and not on the neutral one.
    if (blendShapeIndex != -1)
    {
        XentraArrayRef<Vector3> dv = NewArray<Vector3>(n), dn = NewArray<Vector3>(n), dt = NewArray<Vector3>(n);
        base->GetBlendShapeFrameVertices(blendShapeIndex, 0, dv, dn, dt);
        for (int32_t j = 0; j < n; ++j)
        {
            vertices.At(j) = vertices.At(j) + dv.At(j);
            if (j < static_cast<int32_t>(normals.Length()))
                normals.At(j) = normals.At(j) + dn.At(j);
            if (j < static_cast<int32_t>(tangents.Length()))
            {
                // Only x, y and z have deltas. The w component is the handedness sign of the
                // tangent and must stay unchanged.
                Vector4& t = tangents.At(j);
                t = Vector4{t.x + dt.At(j).x, t.y + dt.At(j).y, t.z + dt.At(j).z, t.w};
            }
        }
    }
    Transform* targetTransform = Transform::Of(target->get_transform());
    Matrix4x4 toLocal = targetTransform->get_worldToLocalMatrix();
    // Stops here before the list is read and before any mesh is made, so nothing is left over to
    // destroy.
    if (variantCount == 0)
        RaiseIndexOutOfRange();
    Mesh* variant = Required(variants.At(variantIndex));
    XentraArrayRef<Vector3> variantVertices = variant->get_vertices();
    XentraArrayRef<Color> variantColours = variant->get_colors();
    XentraArrayRef<Vector3> variantNormals = variant->get_normals();
    XentraArrayRef<Vector4> variantTangents = variant->get_tangents();
    XentraArrayRef<int32_t> variantTriangles = variant->get_triangles();
    const int32_t m = static_cast<int32_t>(variantVertices.Length());
    // Centres are converted once per bake because the vertices they are compared with are local to
    // the target. A centre that moves later counts only from the next Rebuild, and sqrRadius is
    // measured in the target's local units.
    for (int32_t e = 0; exclusions && e < exclusions.Count(); ++e)
    {
        BakeExclusion* exclusion = Required(exclusions.At(e));
        exclusion->localCenter = toLocal.MultiplyPoint3x4(Required(exclusion->center)->get_position());
    }

    // Per-vertex data the base lacks reads as absent rather than out of range.
    const bool hasColours = colours.Length() > 0;
    const bool skinned = Object::op_Implicit(skinnedSource);
    XentraListRef<VelmoEngine::CombineInstance> copies = NewList<VelmoEngine::CombineInstance>();
    XentraListRef<Mesh*> made = NewList<Mesh*>();
    XentraListRef<BoneWeight> weights = NewList<BoneWeight>();
    XentraArrayRef<Vector2> copyUvs = NewArray<Vector2>(m);
    for (int32_t j = 0; j < n; ++j)
    {
        const Vector3 p = vertices.At(j);
        // Red acts as a density mask: 0 leaves the vertex bare, 0.5 gives a copy of half size, and
        // a mesh without colours counts as 1 everywhere.
        const float d = hasColours && j < static_cast<int32_t>(colours.Length()) ? colours.At(j).r : 1.0f;
        bool excluded = false;
        for (int32_t e = 0; exclusions && e < exclusions.Count() && !excluded; ++e)
            excluded = exclusions.At(e)->Contains(p);
        if (excluded || d <= 0.0f)
            continue;
        Mesh* copy = NewMesh();
        copy->set_vertices(variantVertices);
        if (variantColours.Length() > 0)
            copy->set_colors(variantColours);
        if (variantNormals.Length() > 0)
            copy->set_normals(variantNormals);
        if (variantTangents.Length() > 0)
            copy->set_tangents(variantTangents);
        // All vertices of a copy take the uv of the base vertex it stands on, so the whole copy
        // picks up the base texture's colour at that one point.
        const Vector2 uv = j < static_cast<int32_t>(uvs.Length()) ? uvs.At(j) : Vector2{};
        for (int32_t k = 0; k < m; ++k)
            copyUvs.At(k) = uv;
        copy->set_uv(copyUvs);
        copy->set_triangles(variantTriangles);
        ListAdd(made, copy);
        if (skinned)
        {
            // Giving the whole copy one weight makes it follow the bones rigidly instead of
            // bending. Weights are appended in the same order as the copies, since entry i must
            // belong to vertex i of the combined mesh; a skipped vertex therefore adds neither.
            const BoneWeight w = j < static_cast<int32_t>(boneWeights.Length()) ? boneWeights.At(j) : BoneWeight{};
            for (int32_t k = 0; k < m; ++k)
                ListAdd(weights, w);
        }
        // Without tangents or normals the copies fall back to the target's x axis as forward and
        // its y axis as up.
        const Vector4 t = j < static_cast<int32_t>(tangents.Length()) ? tangents.At(j) : Vector4{1.0f, 0.0f, 0.0f, 1.0f};
        const Vector3 normal = j < static_cast<int32_t>(normals.Length()) ? normals.At(j) : Vector3{0.0f, 1.0f, 0.0f};
        const Vector3 position = targetTransform->TransformPoint(p);
        const Quaternion rotation = Quaternion::LookRotation(targetTransform->TransformDirection(Vector3{t.x, t.y, t.z}),
                                                             targetTransform->TransformDirection(normal));
        // One random factor is drawn per copy, so two bakes differ unless randomScale is 0. Red
        // 0.5, weight 0.8, scale 2 and randomScale 0.25 give a size between 0.6 and 1.0.
        const float size = d * weight * scale * VelmoEngine::Random::Range(1.0f - randomScale, 1.0f + randomScale);
        VelmoEngine::CombineInstance instance;
        instance.set_mesh(copy);
        instance.set_subMeshIndex(0);
        // The placement is built in world space, so a scaled target does not distort the copies,
        // and is then taken back to local space. Without toLocal the target's transform would
        // count twice once the output hangs below it.
        instance.set_transform(toLocal * Matrix4x4::TRS(position, rotation, Vector3{size, size, size}));
        ListAdd(copies, instance);
    }
    Mesh* combined = NewMesh();
    XentraArrayRef<VelmoEngine::CombineInstance> all = NewArray<VelmoEngine::CombineInstance>(copies.Count());
    for (int32_t i = 0; i < copies.Count(); ++i)
        all.At(i) = copies.At(i);
    // Merging into one submesh fits the single material that ShowBake assigns, and applying the
    // matrices puts each copy in its place. If every vertex was skipped the array is empty, yet
    // the old bake is still replaced.
    combined->CombineMeshes(all, true, true, false);
    // The copies served only the combine.
    for (int32_t i = 0; i < made.Count(); ++i)
        Object::Destroy(made.At(i));
    lastCopyCount = made.Count();
    ShowBake(combined, base, weights);
}

void MeshBaker::ShowBake(Mesh* combined, Mesh* base, XentraListRef<BoneWeight> weights)
{
    // The output object is made on the first bake and reused afterwards, as are its components,
    // which are fetched or added.
    if (!Object::op_Implicit(outputObject))
    {
        outputObject = xentra_new<GameObject>();
        if (!outputObject)
            xentra_raise_out_of_memory();
        outputObject->CtorWithName(xentra_string_new(kOutputName));
    }
    Transform* out = Transform::Of(outputObject->get_transform());
    // Parenting is repeated on each bake, so a changed target takes the output along. The identity
    // pose is required because the combined vertices are already local to the target.
    out->SetParent(Transform::Of(target->get_transform()), false);
    out->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    out->set_localPosition(Vector3{});
    out->set_localRotation(Quaternion::get_identity());
    VelmoEngine::Renderer* renderer = nullptr;
    if (!Object::op_Implicit(skinnedSource))
    {
        renderer = GetOrAddComponentOn<VelmoEngine::MeshRenderer>(outputObject);
        GetOrAddComponentOn<VelmoEngine::MeshFilter>(outputObject)->set_sharedMesh(combined);
    }
    else
    {
        // Bone indices in the copied weights refer to the base mesh's bones, so the bind poses and
        // the bone list must both come from that same source.
        combined->set_bindposes(base->get_bindposes());
        XentraArrayRef<BoneWeight> w = NewArray<BoneWeight>(weights.Count());
        for (int32_t i = 0; i < weights.Count(); ++i)
            w.At(i) = weights.At(i);
        combined->set_boneWeights(w);
        VelmoEngine::SkinnedMeshRenderer* skin = GetOrAddComponentOn<VelmoEngine::SkinnedMeshRenderer>(outputObject);
        skin->set_sharedMesh(combined);
        skin->set_bones(skinnedSource->get_bones());
        skin->set_quality(skinnedSource->get_quality());
        skin->set_rootBone(skinnedSource->get_rootBone());
        skin->set_updateWhenOffscreen(skinnedSource->get_updateWhenOffscreen());
        skin->set_skinnedMotionVectors(skinnedSource->get_skinnedMotionVectors());
        renderer = skin;
    }
    // The old mesh is destroyed only now that the new one is assigned, so the renderer is not left
    // holding a destroyed mesh.
    if (Object::op_Implicit(bakedMesh))
        Object::Destroy(bakedMesh);
    bakedMesh = combined;
    renderer->set_sharedMaterial(GetBaseMaterial());
    outputRenderer = renderer;
    renderer->set_enabled(true);
}

// The combined mesh was created in code and does not go away with the component, so it is
// destroyed here by hand. The test covers a baker that never baked.
void MeshBaker::OnDestroyed()
{
    if (Object::op_Implicit(bakedMesh))
        Object::Destroy(bakedMesh);
    bakedMesh = nullptr;
}

// The message names differ from the C++ ones: Awake runs CacheTarget, and Rebuild goes through
// RebuildFromMessage.
void RegisterMeshBakerClasses(XentraImage* image)
{
    // Marks state that a bake works out again, such as localCenter and bakedMesh, so it is not
    // stored with the component's settings.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<BakeExclusion, XentraObject>(image, "", "BakeExclusion", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("center", &BakeExclusion::center)
        .Field("sqrRadius", &BakeExclusion::sqrRadius)
        .Field("squashed", &BakeExclusion::squashed)
        .Field("localCenter", &BakeExclusion::localCenter, runtime);
    XentraClassBuilder<MeshBaker, VelmoEngine::MonoBehaviour>(image, "", "MeshBaker")
        .Field("variants", &MeshBaker::variants)
        .Field("target", &MeshBaker::target)
        .Field("weight", &MeshBaker::weight)
        .Field("randomScale", &MeshBaker::randomScale)
        .Field("scale", &MeshBaker::scale)
        .Field("variantIndex", &MeshBaker::variantIndex)
        .Field("blendShapeIndex", &MeshBaker::blendShapeIndex)
        .Field("skinnedSource", &MeshBaker::skinnedSource, runtime)
        .Field("outputRenderer", &MeshBaker::outputRenderer, runtime)
        .Field("outputObject", &MeshBaker::outputObject, runtime)
        .Field("exclusions", &MeshBaker::exclusions)
        .Field("bakedMesh", &MeshBaker::bakedMesh, runtime)
        .Field("lastCopyCount", &MeshBaker::lastCopyCount, runtime)
        .Constructor(&MeshBaker::Ctor)
        .Method("Awake", &MeshBaker::CacheTarget, kXentraMethodPrivate)
        .Method("Rebuild", &MeshBaker::RebuildFromMessage, kXentraMethodPrivate)
        .Method("OnDestroy", &MeshBaker::OnDestroyed, kXentraMethodPrivate)
        .Method("GetBaseMesh", &MeshBaker::GetBaseMesh)
        .Method("GetBaseMaterial", &MeshBaker::GetBaseMaterial);
}
} // namespace Game
