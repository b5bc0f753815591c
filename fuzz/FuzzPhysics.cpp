/*
 * Builds a small 3D and 2D physics scene as a list of objects paired with consecutive numbers, and
 * steps the physics of a scene once it is loaded. MakeScene creates the one Builder and hands it
 * on to MakeScene2D, so both halves append to the same list and share its counter. Class
 * registration comes first, then the messages, then StartManager ahead of a load and
 * StepLoadedScene after it.
 */
#include "fuzz/FuzzPhysics.h"

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/TestObjects.h"

namespace fuzzphysics
{
namespace
{
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Makes objects and lists them in the caller's array, which it holds by reference and which must
// therefore outlive it.
struct Builder
{
    dynamic_array<PersistentWriteEntry>& entries;
    SInt64 next;

    // Numbers follow the order of the calls, so adding, removing or moving one in the scene shifts
    // the number of every later object.
    void Keep(Object* object) { entries.push_back(PersistentWriteEntry{ object, next++ }); }

    // Uses two numbers, the game object's and then its transform's. Counting from 1, the first
    // node is 1, its transform 2 and a collider added next 3.
    GameObject* Node(const char* name, const Vector3f& position)
    {
        GameObject* go = Produce<GameObject>();
        go->SetName(name);
        Transform* t = Produce<Transform>();
        t->Reset();
        go->AddComponent(t);
        t->SetLocalPosition(position);
        Keep(go);
        Keep(t);
        return go;
    }

    // The entry holds the object's pointer, so setters called on the returned component still
    // change what has been listed.
    template<class T>
    T* Add(GameObject* go)
    {
        T* c = Produce<T>();
        c->Reset();
        go->AddComponent(c);
        Keep(c);
        return c;
    }
};

// Bits 0, 1 and 2 of the vertex index choose the sign of x, y and z: vertex 5 (binary 101) is
// (0.5, -0.5, 0.5). The mesh is not listed here; the caller has to Keep it.
Mesh* MakeCube()
{
    std::vector<Vector3f> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    // Two triangles a face, in the order -z, +z, -y, +y, -x, +x. They depend on the vertex
    // numbering above: 0 to 3 have bit 2 clear, so they form the face at z = -0.5.
    const uint32_t triangles[] = { 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7 };
    Mesh* mesh = Produce<Mesh>();
    mesh->SetName("Cube");
    mesh->SetVertices(p.data(), static_cast<uint32_t>(p.size()));
    mesh->SetIndices(triangles, 36, 0, kPrimitiveTriangles, 0, 0);
    return mesh;
}

// The 2D share, beside the 3D one: a floor, a body and a ball on a hinge to
// it, a cart with the other seven joint kinds, an L-shaped polygon body
// with a bouncy material, and a trigger used by an area effector.
void MakeScene2D(Builder& b)
{
    // One unit high and centred at -0.5, so its top lies at y = 0.
    GameObject* floor = b.Node("Floor 2D", Vector3f(0, -0.5f, 0));
    b.Add<BoxCollider2D>(floor)->SetSize(Vector2f(20, 1));

    GameObject* box = b.Node("Box 2D", Vector3f(0, 2, 0));
    Rigidbody2D* boxBody = b.Add<Rigidbody2D>(box);
    b.Add<BoxCollider2D>(box)->SetAutoTiling(true);

    GameObject* ball = b.Node("Ball 2D", Vector3f(1.5f, 3, 0));
    b.Add<Rigidbody2D>(ball);
    b.Add<CircleCollider2D>(ball)->SetRadius(0.4f);
    HingeJoint2D* hinge = b.Add<HingeJoint2D>(ball);
    hinge->SetConnectedBody(boxBody);
    hinge->SetUseMotor(true);

    GameObject* cart = b.Node("Cart 2D", Vector3f(-2, 2, 0));
    b.Add<Rigidbody2D>(cart);
    b.Add<CapsuleCollider2D>(cart);
    b.Add<SliderJoint2D>(cart)->SetConnectedBody(boxBody);
    b.Add<SpringJoint2D>(cart)->SetConnectedBody(boxBody);
    b.Add<WheelJoint2D>(cart)->SetConnectedBody(boxBody);
    b.Add<FixedJoint2D>(cart)->SetConnectedBody(boxBody);
    b.Add<FrictionJoint2D>(cart)->SetConnectedBody(boxBody);
    b.Add<RelativeJoint2D>(cart)->SetConnectedBody(boxBody);
    // The only joint on the cart that is given no connected body.
    b.Add<TargetJoint2D>(cart);

    // A material is not a component, so Add cannot make it; it is produced, reset and kept by
    // hand.
    PhysicsMaterial2D* bouncy = Produce<PhysicsMaterial2D>();
    bouncy->Reset();
    bouncy->SetName("Bouncy");
    b.Keep(bouncy);
    GameObject* ell = b.Node("Ell 2D", Vector3f(3, 4, 0));
    b.Add<Rigidbody2D>(ell);
    PolygonCollider2D* polygon = b.Add<PolygonCollider2D>(ell);
    // A 2 by 2 square without its upper right quarter; the corner at (1, 1) makes the outline
    // concave.
    const Vector2f lShape[] = { Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2) };
    polygon->SetPoints(lShape, 6);
    polygon->SetMaterial(bouncy->GetInstanceID());

    GameObject* wind = b.Node("Wind 2D", Vector3f(0, 1, 0));
    BoxCollider2D* zone = b.Add<BoxCollider2D>(wind);
    zone->SetIsTrigger(true);
    zone->SetUsedByEffector(true);
    zone->SetSize(Vector2f(4, 2));
    // The effector sits on the same game object as the trigger collider that is marked as used by
    // it.
    b.Add<AreaEffector2D>(wind)->SetForceMagnitude(5);
}
} // namespace

void RegisterClasses()
{
    Behaviour::RegisterClass();
    Mesh::RegisterClass();
    TimeManager::RegisterClass();
    RegisterPhysicsClasses();
    RegisterPhysics2DClasses();
}

void RegisterMessages()
{
    RegisterColliderMessages();
    RegisterRigidbodyMessages();
    RegisterMeshColliderMessages();
}

void MakeScene(dynamic_array<PersistentWriteEntry>& entries, SInt64 firstID)
{
    // The 3D half lists 20 objects, so with firstID 1 the 2D floor is number 21.
    Builder b{ entries, firstID };
    GameObject* floor = b.Node("Floor", Vector3f(0, -0.5f, 0));
    b.Add<BoxCollider>(floor)->SetSize(Vector3f(20, 1, 20));

    GameObject* box = b.Node("Box", Vector3f(0, 2, 0));
    Rigidbody* boxBody = b.Add<Rigidbody>(box);
    boxBody->SetMass(2.0f);
    b.Add<BoxCollider>(box);

    GameObject* pill = b.Node("Pill", Vector3f(1.5f, 3, 0));
    Rigidbody* pillBody = b.Add<Rigidbody>(pill);
    CapsuleCollider* capsule = b.Add<CapsuleCollider>(pill);
    capsule->SetHeight(1.5f);
    capsule->SetDirection(0);
    b.Add<HingeJoint>(pill)->SetConnectedBody(boxBody);
    (void)pillBody;

    GameObject* gate = b.Node("Gate", Vector3f(0, 1, 0));
    SphereCollider* sphere = b.Add<SphereCollider>(gate);
    sphere->SetRadius(0.75f);
    sphere->SetIsTrigger(true);

    Mesh* cube = MakeCube();
    // No game object owns the mesh as a component, so it needs its own entry beside the collider
    // that refers to it.
    b.Keep(cube);
    GameObject* rock = b.Node("Rock", Vector3f(-2, 1, 0));
    b.Add<Rigidbody>(rock);
    MeshCollider* hull = b.Add<MeshCollider>(rock);
    hull->SetConvex(true);
    hull->SetSharedMesh(cube);

    MakeScene2D(b);
}

void StartManager()
{
    PhysicsManager* manager = MakeGameManager<PhysicsManager>(kPhysicsManager);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Physics2DSettings* settings = MakeGameManager<Physics2DSettings>(kPhysics2DSettings);
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void StepLoadedScene()
{
    // Looked up again rather than remembered from StartManager, because loading may have changed
    // the slot. A null result skips the 3D steps.
    PhysicsManager* manager = dynamic_pptr_cast<PhysicsManager>(GetGameManager(kPhysicsManager));
    PhysicsManager2D* manager2D = GetIPhysics2D();
    // Three steps of 0.02 advance each world by 0.06 in all, the 3D one first in every round.
    for (int i = 0; i < 3; ++i)
    {
        if (manager)
            manager->Simulate(0.02f);
        if (manager2D)
            manager2D->Simulate(0.02f);
    }
}
} // namespace fuzzphysics
