// Older stored forms of the physics classes read into the current ones
// through their type trees, as a load of an older file reads them.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "tests/Dynamics/DynamicsTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
template<class Old>
void ReadOld(Old& old, const char* className, Object& into)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, className, tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, into));
}

struct OldBox
{
    Vector3f m_Extents = Vector3f(1, 2, 3);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Extents);
    }
};

struct OldBody
{
    bool m_FreezeRotation = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_FreezeRotation);
        transfer.Align();
    }
};

template<int kVersion>
struct OldManager
{
    bool m_RaycastsHitTriggers = false;
    bool m_EnablePCM = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        if (kVersion == 1)
            TRANSFER(m_RaycastsHitTriggers);
        TRANSFER(m_EnablePCM);
        transfer.Align();
    }
};

struct StoredBodyTuning
{
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Mass);
        TRANSFER(m_Drag);
        TRANSFER(m_AngularDrag);
    }
};

struct OldMeshCollider
{
    bool m_InflateMesh = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_InflateMesh);
        transfer.Align();
    }
};
} // namespace

TEST_F(DynamicsTest, OldFormsOfCollidersAndBodiesAreUpgraded)
{
    GameObject* go = Make("Old", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    BoxCollider* box = go->QueryComponent<BoxCollider>();
    OldBox oldBox;
    ReadOld(oldBox, "BoxCollider", *box);
    EXPECT_EQ(Vector3f(2, 4, 6), box->GetSize());

    Rigidbody* body = go->QueryComponent<Rigidbody>();
    OldBody oldBody;
    ReadOld(oldBody, "Rigidbody", *body);
    EXPECT_EQ(kFreezeRotation, body->GetConstraints());

    MeshCollider* mesh = static_cast<MeshCollider*>(
        Object::Produce(TypeOf<MeshCollider>(), TypeOf<MeshCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    OldMeshCollider oldMesh;
    ReadOld(oldMesh, "MeshCollider", *mesh);
    EXPECT_EQ(1, mesh->GetCookingOptions() & 1);
    DestroyObject(mesh);
}

TEST_F(DynamicsTest, OldManagerSettingsAreUpgraded)
{
    // Version 1 named the trigger query setting differently; up to version 3
    // the contact generation was a flag.
    OldManager<1> first;
    ReadOld(first, "PhysicsManager", *m_Manager);
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    EXPECT_EQ(1, m_Manager->GetContactsGeneration());
    OldManager<3> third;
    third.m_EnablePCM = false;
    ReadOld(third, "PhysicsManager", *m_Manager);
    EXPECT_EQ(0, m_Manager->GetContactsGeneration());
}

// The flags a stored tree carries on the marked fields, so the trees written
// match the ones older files hold.
TEST_F(DynamicsTest, StoredTreesMarkTheirFlaggedFields)
{
    GameObject* go = Make("Marked", {"Rigidbody", "CapsuleCollider", "HingeJoint"}, Vector3f(0, 0, 0));
    const struct
    {
        Object* object;
        const char* field;
        UInt32 flags;
    } cases[] = {
        {go->QueryComponent<Rigidbody>(), "m_Constraints", 0xC00001u},
        {go->QueryComponent<Rigidbody>(), "m_CollisionDetection", 0x800000u},
        {go->QueryComponent<CapsuleCollider>(), "m_Enabled", 0x101u},
        {go->QueryComponent<CapsuleCollider>(), "m_Direction", 0x800000u},
        {go->QueryComponent<HingeJoint>(), "freeSpin", 0x800100u},
        {go->QueryComponent<HingeJoint>(), "m_ConnectedAnchor", 0x800000u | kTransferAsValueType},
        {go->QueryComponent<HingeJoint>(), "m_ConnectedMassScale", 0x800000u},
        {m_Manager, "m_ClothInterCollisionSettingsToggle", 0x800000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, StoredFieldFlags(*c.object, c.field)) << c.field;
}

// A loaded body's check mends only a mass too small to simulate: drags are
// left for the kit to judge, and a large mass is clamped when it is applied.
TEST_F(DynamicsTest, ALoadedBodyCheckMendsOnlyATooSmallMass)
{
    const struct
    {
        StoredBodyTuning stored;
        float mass, drag, angularDrag;
    } cases[] = {
        {{0.0f, -1.0f, -2.0f}, 1e-7f, -1.0f, -2.0f},
        {{5e9f, 0.5f, 0.25f}, 5e9f, 0.5f, 0.25f},
        {{-3.0f, 0.0f, 0.05f}, 1e-7f, 0.0f, 0.05f},
    };
    for (const auto& c : cases)
    {
        // Without a game object the body has no actor: it answers from its fields.
        Rigidbody* body = static_cast<Rigidbody*>(
            Object::Produce(TypeOf<Rigidbody>(), TypeOf<Rigidbody>(), 0, kMemBaseObject, kCreateObjectDefault));
        StoredBodyTuning stored = c.stored;
        ReadOld(stored, "Rigidbody", *body);
        body->CheckConsistency();
        EXPECT_FLOAT_EQ(c.mass, body->GetMass());
        EXPECT_FLOAT_EQ(c.drag, body->GetDrag());
        EXPECT_FLOAT_EQ(c.angularDrag, body->GetAngularDrag());
        DestroyObject(body);
    }
}
