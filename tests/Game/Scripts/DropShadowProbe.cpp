// Probe of the drop shadows: a manager with a prefab of a unit cube, shadows
// spawned for targets at chosen heights over the floor and stepped (the
// manager's update run many times in one frame, so each shadow's easing
// reaches its goal), a pinned shadow shrinking away, and the mesh-draw mode
// that takes no floor height from the manager.
#include <string>

#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::GameObject;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Eight corners of the unit cube around the origin, two triangles: bounds
// of size (1, 1, 1), so a shadow's scale is its size.
VelmoEngine::Mesh* UnitCube()
{
    VelmoEngine::Mesh* mesh = xentra_new<VelmoEngine::Mesh>();
    mesh->Ctor();
    XentraArrayRef<Vector3> v = NewArray<Vector3>(8);
    for (int32_t i = 0; i < 8; ++i)
        v.At(i) = Vector3{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f};
    mesh->set_vertices(v);
    XentraArrayRef<int32_t> tris = NewArray<int32_t>(6);
    const int32_t corners[6] = {0, 2, 1, 5, 7, 6};
    for (int32_t i = 0; i < 6; ++i)
        tris.At(i) = corners[i];
    mesh->set_triangles(tris);
    mesh->RecalculateBounds();
    return mesh;
}

GameObject* Target(float y)
{
    GameObject* go = NewProbeObject("Shadow Target", true);
    Transform::Of(go->get_transform())->set_position(Vector3{0.0f, y, 0.0f});
    return go;
}

Transform* ShadowOf(DropShadow* s) { return s->shadowTransform; }
} // namespace

class DropShadowProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t updates = 0;
    DropShadowManager* manager = nullptr;

    void Update()
    {
        // A frame with a frame time, the set-up's done.
        if (++updates != 3 || VelmoEngine::Time::get_deltaTime() <= 0.0f)
            return;
        MakeManager();
        Heights();
        Pinned();
        HiddenPart();
        DrawMeshMode();
    }

    void MakeManager()
    {
        GameObject* prefab = NewProbeObject("Shadow Prefab", false);
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(prefab)->set_sharedMesh(UnitCube());
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(prefab);
        GameObject* holder = NewProbeObject("Drop Shadows", false);
        manager = VelmoEngine::Generic::AddComponent<DropShadowManager>(holder);
        manager->prefab = prefab;
        manager->useFloorHeight = true;
        manager->floorHeight = 0.0f;
        holder->SetActive(true);
    }
    // The manager's update as many times as the easing needs in one frame.
    void Settle(int32_t steps = 200)
    {
        for (int32_t i = 0; i < steps; ++i)
            manager->LateUpdate();
    }

    // The footprint's width (its x scale) for targets at each height over
    // the floor at 0; a unit footprint.
    void Heights()
    {
        const float heights[] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, -0.05f, -0.1f, -0.2f};
        DropShadow* shadows[8];
        for (int32_t i = 0; i < 8; ++i)
            shadows[i] = DropShadowSpawn(Target(heights[i]), 0, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
        Settle();
        std::string line;
        for (int32_t i = 0; i < 8; ++i)
        {
            char text[48];
            std::snprintf(text, sizeof(text), "%s%.2f:%.3f", i ? " " : "", heights[i], ShadowOf(shadows[i])->get_localScale().x);
            line += text;
        }
        ProbeLine("heights %s floor y %.2f", line.c_str(), ShadowOf(shadows[2])->get_position().y);
        for (DropShadow* s : shadows)
            s->Release();
        Settle(1);
    }

    // Pinned where it lies: the target's moves are not followed, one step
    // shrinks it by the step's share (20 times the frame time), and once
    // nothing is left it is released and pooled.
    void Pinned()
    {
        GameObject* target = Target(0.5f);
        DropShadow* s = DropShadowSpawn(target, 0, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
        Settle();
        s->PinPosition();
        Transform::Of(target->get_transform())->set_position(Vector3{5.0f, 0.5f, 0.0f});
        const float before = ShadowOf(s)->get_localScale().x;
        Settle(1);
        const float share = 1.0f - ShadowOf(s)->get_localScale().x / before;
        const float x = ShadowOf(s)->get_position().x;
        Settle(400);
        ProbeLine("pinned x %.2f share %.3f expected %.3f squared %g target %d shown %d pooled %d", x, share,
                  20.0f * VelmoEngine::Time::get_deltaTime(), Vector3::SqrMagnitude(ShadowOf(s)->get_localScale()), s->target ? 1 : 0,
                  s->shadowObject->get_activeSelf() ? 1 : 0, manager->pool.Count() > 0 && manager->pool.At(manager->pool.Count() - 1) == s ? 1 : 0);
    }

    // A target away from the origin sized by two unit cubes, one of them
    // on a part scaled to nothing (hidden): the hidden part's bounds, zero
    // at the origin, add no width; the footprint is the shown cube's.
    void HiddenPart()
    {
        GameObject* target = Target(0.5f);
        Transform::Of(target->get_transform())->set_position(Vector3{5.0f, 0.5f, 0.0f});
        XentraArrayRef<VelmoEngine::Renderer*> list = NewArray<VelmoEngine::Renderer*>(2);
        for (int32_t i = 0; i < 2; ++i)
        {
            GameObject* part = NewProbeObject("Shadow Target Part", true);
            Transform* t = Transform::Of(part->get_transform());
            t->SetParent(Transform::Of(target->get_transform()), false);
            if (i == 0)
                t->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
            VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(part)->set_sharedMesh(UnitCube());
            list.At(i) = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(part);
        }
        DropShadow* s = DropShadowSpawn(target, 0, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
        s->SetRenderers(list);
        Settle();
        ProbeLine("hidden part width %.2f at x %.2f", ShadowOf(s)->get_localScale().x, ShadowOf(s)->get_position().x);
        s->Release();
        Settle(1);
    }

    // In the mesh-draw mode the manager's floor height is not applied: the
    // shadow stays 0.4 of its fourfold height below the target; a floor
    // height given without override is refused, one with override taken.
    void DrawMeshMode()
    {
        manager->drawMeshMode = true;
        manager->drawMaterial = VelmoEngine::Generic::GetBuiltinResource<VelmoEngine::Material>(xentra_string_new("Arial.ttf"));
        DropShadow* s = DropShadowSpawn(Target(2.0f), 0, Vector3{1.0f, 0.5f, 1.0f}, 0.01f);
        Settle(1);
        const float spawned = ShadowOf(s)->get_position().y;
        const bool floorAtSpawn = s->floorSet;
        s->SetFloorHeight(false, 0.0f);
        const bool refusedSet = s->floorSet;
        Settle(1);
        const float refused = ShadowOf(s)->get_position().y;
        s->SetFloorHeight(true, 0.25f);
        Settle(1);
        ProbeLine("draw mesh floor %d y %.2f refused %d y %.2f override y %.2f", floorAtSpawn ? 1 : 0, spawned, refusedSet ? 1 : 0, refused,
                  ShadowOf(s)->get_position().y);
        s->Release();
        manager->drawMeshMode = false;
    }
};

void RegisterDropShadowProbe(XentraImage* image)
{
    XentraClassBuilder<DropShadowProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "DropShadowProbe")
        .Method("Update", &DropShadowProbe::Update, kXentraMethodPrivate);
}
} // namespace GameTests
