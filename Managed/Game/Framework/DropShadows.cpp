/*
 * Keeps blob or mesh shadows under game objects, with one pooled shadow object for each request.
 * DropShadowSpawn takes a shadow from the manager's pool or builds one from the prefab, resets it
 * for its target and puts it on the active list. The manager's LateUpdate then runs Step on the
 * active shadows, which places, scales and, in mesh mode, draws them. Releasing a shadow only
 * hides it and clears its target; the next Step sees that and returns false, and LateUpdate moves
 * the shadow to the pool. A pinned shadow stays where it was, shrinks, and then releases itself.
 */
#include "Managed/Game/Framework/DropShadows.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Vector3;

namespace
{
Vector3 Divide(Vector3 a, Vector3 b) { return Vector3{a.x / b.x, a.y / b.y, a.z / b.z}; }
// One non-zero axis is enough, so a flat renderer still counts.
bool HasExtent(const VelmoEngine::Bounds& b) { return b.extents.x != 0.0f || b.extents.y != 0.0f || b.extents.z != 0.0f; }
} // namespace

// A linear search in which the first of duplicate ids wins. An unknown id gives null, which
// SetMesh accepts.
VelmoEngine::Mesh* DropShadowManager::MeshOfId(int32_t id)
{
    for (uint32_t i = 0; i < meshes.Length(); ++i)
        if (meshes.Data()[i].id == id)
            return meshes.Data()[i].mesh;
    return nullptr;
}

void DropShadowManager::Awake()
{
    SetInstance();
    // Both lists must exist before the first spawn, which reads the pool and adds to the active
    // list.
    active = NewList<DropShadow*>();
    pool = NewList<DropShadow*>();
}

void DropShadowManager::LateUpdate()
{
    // Runs backwards because a finished shadow is removed inside the loop: the entries that move
    // down have been stepped already, so none is skipped.
    for (int32_t i = active.Count() - 1; i >= 0; --i)
    {
        DropShadow* s = active.At(i);
        if (s->Step())
            continue;
        ListAdd(pool, s);
        ListRemoveAt(active, i);
    }
}

// ---- one shadow ----------------------------------------------------------------------

void DropShadow::SetFloorHeight(bool overrideMode, float height)
{
    // In mesh mode a shadow follows its target's height, so a floor is ignored unless the caller
    // overrides the mode.
    if (manager->drawMeshMode && !overrideMode)
        return;
    floorHeight = height;
    floorSet = true;
}

// A null list means the renderers found in the target's children, so the target must be set by
// then. Spawning clears the list, so this is called after it.
void DropShadow::SetRenderers(XentraArrayRef<VelmoEngine::Renderer*> list)
{
    if (list)
        renderers = list;
    else
        renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(target);
}

void DropShadow::PinPosition()
{
    pinnedPosition = shadowTransform->get_position();
    pinned = true;
}

// Flattens x and z to nothing but keeps the height. Step eases from the current scale, so an
// unpinned shadow grows out again from a point.
void DropShadow::Collapse()
{
    const Vector3 s = shadowTransform->get_localScale();
    shadowTransform->set_localScale(Vector3{0.0f, s.y, 0.0f});
}

void DropShadow::Release()
{
    shadowObject->SetActive(false);
    target = nullptr;
}

// Ends the caller's hold on a shadow, either shrinking in place or hidden at once. The caller's
// pointer is cleared because the object returns to the pool and may serve another target next.
void DropShadow::LetGo(DropShadow*& shadow, bool pin)
{
    if (!shadow)
        return;
    if (pin)
        shadow->PinPosition();
    else
        shadow->Release();
    shadow = nullptr;
}

void DropShadow::SetMaterial(VelmoEngine::Material* m)
{
    if (Object::op_Implicit(m))
        renderer->set_sharedMaterial(m);
}

// Scales the mesh so that its bounds cover size: a size of 2 over a mesh 4 wide gives a scale of
// 0.5. With a null mesh the scale stays as it was.
void DropShadow::SetMesh(VelmoEngine::Mesh* mesh)
{
    meshFilter->set_sharedMesh(mesh);
    if (Object::op_Implicit(mesh))
        shadowTransform->set_localScale(Divide(size, mesh->get_bounds().get_size()));
}

bool DropShadow::Step()
{
    // A missing or inactive target ends the shadow at once, even a pinned one that is still
    // shrinking.
    if (!Object::op_Implicit(target) || !target->get_activeSelf())
    {
        target = nullptr;
        shadowObject->SetActive(false);
        return false;
    }
    const bool drawMesh = manager->drawMeshMode;
    Vector3 p = pinned ? pinnedPosition : VelmoEngine::Transform::Of(target->get_transform())->get_position();
    // In mesh mode size.y is four times the height given at spawn, so a height of 0.5 is stored as
    // 2 and lowers the shadow by 0.8.
    if (drawMesh)
        p.y -= 0.4f * size.y;
    float h = 1.0f;
    Vector3 scale = shadowTransform->get_localScale();
    if (floorSet)
    {
        if (p.y < floorHeight && !drawMesh)
        {
            // Fades the shadow as the target sinks through the floor: 0.05 below gives h = 0.5,
            // and 0.1 below gives 0. h also scales the footprint further down.
            h = Mathf::Lerp(1.0f, 0.0f, (floorHeight - p.y) / 0.1f);
            scale.y *= h * 0.01f;
            shadowTransform->set_localScale(scale);
        }
        // The floor replaces the target's height, while x and z still follow it. The offset is
        // added only on this path.
        shadowTransform->set_position(Vector3{p.x, floorHeight, p.z} + offset);
    }
    else
        shadowTransform->set_position(p);
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (pinned)
    {
        // At a frame time of 0.02 this takes away 40% of the remaining scale each frame.
        scale = Vector3::Lerp(scale, Vector3::get_zero(), dt * 20.0f);
        shadowTransform->set_localScale(scale);
        // The squared length can round to zero while the parts are still tiny. Release clears the
        // target, so the shadow leaves the active list on the next pass.
        if (Vector3::SqrMagnitude(scale) == 0.0f)
            Release();
    }
    else
    {
        Vector3 footprint;
        // A set but empty renderers array counts as none: the size is used.
        if (renderers && renderers.Length() > 0)
        {
            // A renderer scaled to nothing (a hidden part) reports zero bounds
            // at the origin, not where it is: it adds nothing to the union.
            VelmoEngine::Bounds bounds = renderers.At(0)->get_bounds();
            // Tells whether bounds holds a real extent yet. If a hidden first renderer at the
            // origin were joined with one spanning x 9 to 11, the footprint would run from 0 to
            // 11.
            bool any = HasExtent(bounds);
            for (uint32_t i = 1; i < renderers.Length(); ++i)
            {
                const VelmoEngine::Bounds next = renderers.Data()[i]->get_bounds();
                if (!HasExtent(next))
                    continue;
                if (any)
                    bounds.EncapsulateBounds(next);
                else
                    bounds = next;
                any = true;
            }
            const Vector3 b = Vector3::Scale(bounds.get_size(), sizeScale);
            // The renderers decide only the width and depth; the height starts from the current
            // scale.
            footprint = Vector3{b.x, scale.y, b.z};
        }
        else
            footprint = size;
        // Read after the position was set above, so this is the height the shadow has this frame.
        const float shadowY = shadowTransform->get_position().y;
        // The shadow shrinks as the target rises: 1 above it gives a factor of 1, 2 above gives
        // 0.55, and 3 above gives 0.1.
        const float f = Mathf::Lerp(1.0f, 0.1f, (p.y - shadowY - 1.0f) * 0.5f);
        footprint = footprint * (f * h * scaleMultiplier);
        Vector3 next = Vector3::Lerp(scale, footprint, dt * 10.0f);
        // A negative timer means no fade is running. The fade lasts half a second, so 0.25 gives a
        // factor of 0.5, applied to the width and depth only.
        if (fadeTimer >= 0.0f)
        {
            fadeTimer += dt;
            const float fade = Mathf::Lerp(0.0f, 1.0f, fadeTimer * 2.0f);
            next.x *= fade;
            next.z *= fade;
            if (fadeTimer * 2.0f > 1.0f)
                fadeTimer = -1.0f;
        }
        // Keeps the height that SetMesh worked out, which the easing above would otherwise change.
        if (drawMesh)
            next.y = scale.y;
        shadowTransform->set_localScale(next);
    }
    if (drawMesh)
    {
        // Taken after the position and scale are written, so the mesh is drawn with this frame's
        // values. Spawning turned the renderer off in this mode, so these calls are what show the
        // shadow.
        const VelmoEngine::Matrix4x4 matrix = shadowTransform->get_localToWorldMatrix();
        const int32_t layer = shadowObject->get_layer();
        VelmoEngine::Mesh* mesh = meshFilter->get_sharedMesh();
        if (manager->twoPass)
        {
            VelmoEngine::Graphics::DrawMesh(mesh, matrix, manager->passMaterialA, layer);
            VelmoEngine::Graphics::DrawMesh(mesh, matrix, manager->passMaterialB, layer);
        }
        else
            VelmoEngine::Graphics::DrawMesh(mesh, matrix, manager->drawMaterial, layer);
    }
    return true;
}

// Returns null when there is no manager, so callers must allow for that; LetGo accepts a null
// shadow.
DropShadow* DropShadowSpawn(VelmoEngine::GameObject* target, int32_t meshId, Vector3 size, float thickness)
{
    DropShadowManager* m = SingletonGetInstance<DropShadowManager>();
    if (!Object::op_Implicit(m))
        return nullptr;
    DropShadow* s = nullptr;
    if (m->pool.Count() > 0)
        s = ListPopLast(m->pool);
    else
    {
        s = xentra_new<DropShadow>();
        if (!s)
            xentra_raise_out_of_memory();
        s->manager = m;
        VelmoEngine::GameObject* made = VelmoEngine::Generic::As<VelmoEngine::GameObject>(Object::Instantiate(m->prefab));
        if (!made)
            RaiseNullReference();
        s->shadowObject = made;
        s->shadowTransform = VelmoEngine::Transform::Of(made->get_transform());
        s->shadowTransform->set_parent(VelmoEngine::Transform::Of(m));
        s->renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(made);
        s->meshFilter = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(made);
        if (!Object::op_Implicit(s->renderer) || !Object::op_Implicit(s->meshFilter))
            RaiseNullReference();
        // Remembered from the prefab because later calls replace the renderer's material and the
        // filter's mesh; a reused shadow is set back to these.
        s->defaultMaterial = s->renderer->get_sharedMaterial();
        s->defaultMesh = s->meshFilter->get_sharedMesh();
        made->SetActive(false);
        if (m->drawMeshMode)
            s->renderer->set_enabled(false);
    }
    // A pooled shadow still holds the last target's renderers, which Step would go on measuring.
    s->renderers = XentraArrayRef<VelmoEngine::Renderer*>{};
    s->shadowObject->SetActive(true);
    s->target = target;
    // Must be set before SetMesh, which divides it by the mesh's bounds. The thickness is used
    // only outside mesh mode.
    s->size = Vector3{size.x, m->drawMeshMode ? size.y * 4.0f : thickness, size.z};
    s->offset = Vector3::get_zero();
    s->scaleMultiplier = 1.0f;
    s->sizeScale = Vector3::get_one();
    s->SetMesh(s->defaultMesh);
    s->renderer->set_sharedMaterial(s->defaultMaterial);
    s->floorSet = false;
    s->pinned = false;
    // Id 0 keeps the default mesh. An id that is not in the table leaves the shadow without a
    // mesh, at the scale set for the default one.
    if (meshId != 0)
        s->SetMesh(m->MeshOfId(meshId));
    if (m->useFloorHeight && !m->drawMeshMode)
    {
        s->floorHeight = m->floorHeight;
        s->floorSet = true;
    }
    // Comes after the default material, so the manager's material wins when there is one and the
    // default stays otherwise.
    s->SetMaterial(m->material);
    ListAdd(m->active, s);
    return s;
}

void RegisterDropShadowClasses(XentraImage* image)
{
    // For the active and pool lists, which are run-time state made anew in Awake.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<DropShadowMeshEntry>(image, "", "DropShadowMeshEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("id", &DropShadowMeshEntry::id)
        .Field("mesh", &DropShadowMeshEntry::mesh);
    // A shadow and its manager name each other: the shadow's class comes
    // first, its fields after the manager's class.
    XentraClass* shadow = XentraClassBuilder<DropShadow, XentraObject>(image, "", "DropShadow");
    Singleton<DropShadowManager>::RegisterClass(image, "Singleton`1<DropShadowManager>");
    XentraClassBuilder<DropShadowManager, Singleton<DropShadowManager> >(image, "", "DropShadowManager")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("drawMeshMode", &DropShadowManager::drawMeshMode)
        .Field("twoPass", &DropShadowManager::twoPass)
        .Field("meshes", &DropShadowManager::meshes)
        .Field("useFloorHeight", &DropShadowManager::useFloorHeight)
        .Field("floorHeight", &DropShadowManager::floorHeight)
        .Field("active", &DropShadowManager::active, hidden)
        .Field("pool", &DropShadowManager::pool, hidden)
        .Field("prefab", &DropShadowManager::prefab)
        .Field("material", &DropShadowManager::material)
        .Field("drawMaterial", &DropShadowManager::drawMaterial)
        .Field("passMaterialA", &DropShadowManager::passMaterialA)
        .Field("passMaterialB", &DropShadowManager::passMaterialB)
        .Method("Awake", &DropShadowManager::Awake, kXentraMethodPrivate)
        .Method("LateUpdate", &DropShadowManager::LateUpdate, kXentraMethodPrivate);
    // Continues the class created above, now that the manager's class exists for the manager field
    // to name.
    XentraClassBuilder<DropShadow>(shadow)
        .Field("target", &DropShadow::target)
        .Field("shadowObject", &DropShadow::shadowObject)
        .Field("shadowTransform", &DropShadow::shadowTransform)
        .Field("manager", &DropShadow::manager)
        .Field("defaultMesh", &DropShadow::defaultMesh)
        .Field("renderer", &DropShadow::renderer)
        .Field("meshFilter", &DropShadow::meshFilter)
        .Field("renderers", &DropShadow::renderers)
        .Field("sizeScale", &DropShadow::sizeScale)
        .Field("defaultMaterial", &DropShadow::defaultMaterial)
        .Field("size", &DropShadow::size)
        .Field("offset", &DropShadow::offset)
        .Field("scaleMultiplier", &DropShadow::scaleMultiplier)
        .Field("pinned", &DropShadow::pinned)
        .Field("pinnedPosition", &DropShadow::pinnedPosition)
        .Field("floorHeight", &DropShadow::floorHeight)
        .Field("floorSet", &DropShadow::floorSet)
        .Field("fadeTimer", &DropShadow::fadeTimer)
        .Method("SetFloorHeight", &DropShadow::SetFloorHeight)
        .Method("StartFadeIn", &DropShadow::StartFadeIn)
        .Method("PinPosition", &DropShadow::PinPosition)
        .Method("Collapse", &DropShadow::Collapse)
        .Method("Release", &DropShadow::Release);
}
} // namespace Game
