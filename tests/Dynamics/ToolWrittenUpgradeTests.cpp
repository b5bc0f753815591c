// Older stored forms of the physics classes as the data tool writes them into
// a file (fixtures/old-forms), read by the engine's loader into live
// components and the manager: each old version comes out in its current
// meaning.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "tests/Dynamics/DynamicsTestSupport.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
class ToolWrittenUpgradeTest : public DynamicsTest
{
protected:
    void SetUp() override
    {
        DynamicsTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_FORMS_3D, "old3d", error)) << error;
    }

    ToolWrittenFile m_File;
};
} // namespace

TEST_F(ToolWrittenUpgradeTest, CollidersAndBodiesAreUpgraded)
{
    GameObject* go = Make("Old", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    BoxCollider* box = go->QueryComponent<BoxCollider>();
    ASSERT_TRUE(m_File.Read(1, *box));
    EXPECT_EQ(Vector3f(2, 4, 6), box->GetSize()); // extents were half the size

    Rigidbody* body = go->QueryComponent<Rigidbody>();
    ASSERT_TRUE(m_File.Read(2, *body));
    EXPECT_EQ(kFreezeRotation, body->GetConstraints());

    MeshCollider* mesh = static_cast<MeshCollider*>(
        Object::Produce(TypeOf<MeshCollider>(), TypeOf<MeshCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    EXPECT_TRUE(m_File.Read(5, *mesh));
    EXPECT_EQ(1, mesh->GetCookingOptions() & 1);
    DestroyObject(mesh);
}

TEST_F(ToolWrittenUpgradeTest, ManagerSettingsAreUpgraded)
{
    // Version 1 named the trigger query setting differently; up to version 3
    // the contact generation was a flag.
    ASSERT_TRUE(m_File.Read(3, *m_Manager));
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    EXPECT_EQ(1, m_Manager->GetContactsGeneration());
    ASSERT_TRUE(m_File.Read(4, *m_Manager));
    EXPECT_EQ(0, m_Manager->GetContactsGeneration());
}
