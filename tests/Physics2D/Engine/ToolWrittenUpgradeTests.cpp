// Older stored forms of the 2D classes as the data tool writes them into a
// file (fixtures/old-forms), read by the engine's loader into live
// components: each old version comes out in its current meaning.
#include <cmath>

#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
class ToolWrittenUpgrade2DTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_FORMS_2D, "old2d", error)) << error;
    }

    template<class T>
    T* ReadInto(GameObject* go, SInt64 pathID)
    {
        T* component = go->QueryComponent<T>();
        EXPECT_TRUE(m_File.Read(pathID, *component)) << "path ID " << pathID;
        return component;
    }

    ToolWrittenFile m_File;
};
} // namespace

TEST_F(ToolWrittenUpgrade2DTest, BodiesTakeTheirKinematicFlagAndFixedAngle)
{
    GameObject* go = Make("Body", {"Rigidbody2D"}, Vector2f(0, 0));
    Rigidbody2D* body = ReadInto<Rigidbody2D>(go, 1); // version 3, kinematic
    EXPECT_EQ(kRigidbodyKinematic, body->GetBodyType());
    EXPECT_EQ(0, body->GetConstraints());
    ReadInto<Rigidbody2D>(go, 2); // version 1, fixed angle
    EXPECT_EQ(kRigidbodyDynamic, body->GetBodyType());
    EXPECT_EQ(kFreezeRotation2D, body->GetConstraints());
}

TEST_F(ToolWrittenUpgrade2DTest, CollidersReadTheirCentreAsTheOffset)
{
    GameObject* go = Make("Colliders", {"BoxCollider2D", "CircleCollider2D"}, Vector2f(0, 0));
    EXPECT_EQ(Vector2f(1.5f, -2.0f), ReadInto<BoxCollider2D>(go, 3)->GetOffset());
    EXPECT_EQ(Vector2f(0.25f, 3.0f), ReadInto<CircleCollider2D>(go, 4)->GetOffset());
}

TEST_F(ToolWrittenUpgrade2DTest, JointsAndEffectorsAreBroughtToTheCurrentMeaning)
{
    GameObject* go = Make("Joints", {"Rigidbody2D", "HingeJoint2D", "SliderJoint2D", "SpringJoint2D", "BoxCollider2D", "AreaEffector2D"},
                          Vector2f(0, 0));
    // Joints of version 3 and older configured no connected anchor.
    HingeJoint2D* hinge = ReadInto<HingeJoint2D>(go, 5);
    EXPECT_TRUE(hinge->GetEnableCollision());
    EXPECT_EQ(Vector2f(0.5f, 1.0f), hinge->GetAnchor());
    EXPECT_FALSE(hinge->GetAutoConfigureConnectedAnchor());

    // Slider v1 measured its angle from the up axis.
    SliderJoint2D* slider = ReadInto<SliderJoint2D>(go, 6);
    EXPECT_EQ(30.0f, slider->GetAngle());
    EXPECT_TRUE(slider->GetAutoConfigureAngle());
    // Slider v2 and v3: no automatic angle, and the motor speed was in degrees.
    ReadInto<SliderJoint2D>(go, 7);
    EXPECT_EQ(10.0f, slider->GetAngle());
    EXPECT_FALSE(slider->GetAutoConfigureAngle());
    EXPECT_FALSE(slider->GetAutoConfigureConnectedAnchor());
    EXPECT_NEAR(3.14159265f, slider->GetMotor().m_MotorSpeed, 1e-5f);
    EXPECT_EQ(50.0f, slider->GetMotor().m_MaximumMotorForce);

    // Spring v3 configures neither its distance nor its anchor.
    SpringJoint2D* spring = ReadInto<SpringJoint2D>(go, 8);
    EXPECT_EQ(2.5f, spring->GetDistance());
    EXPECT_FALSE(spring->GetAutoConfigureDistance());
    EXPECT_FALSE(spring->GetAutoConfigureConnectedAnchor());

    // Effector v1: a force direction, always in world space.
    AreaEffector2D* effector = ReadInto<AreaEffector2D>(go, 9);
    EXPECT_EQ(45.0f, effector->GetForceAngle());
    EXPECT_TRUE(effector->GetUseGlobalAngle());
}

TEST_F(ToolWrittenUpgrade2DTest, SettingsAndPolygonsReachTheirRenamedFields)
{
    ASSERT_TRUE(m_File.Read(10, *m_Settings));
    EXPECT_FALSE(m_Settings->GetQueriesHitTriggers());
    EXPECT_FALSE(m_Settings->GetQueriesStartInColliders());
    EXPECT_TRUE(m_Settings->GetChangeStopsCallbacks());
    EXPECT_EQ(0.05f, m_Settings->GetDefaultContactOffset());

    GameObject* go = Make("Polygon", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* polygon = ReadInto<PolygonCollider2D>(go, 11);
    ASSERT_EQ(2u, polygon->GetPathCount());
    EXPECT_EQ(3u, polygon->GetPaths()[0].size());
    EXPECT_EQ(2.0f, polygon->GetPaths()[0][1].x);
    EXPECT_EQ(Vector2f(5, 6), polygon->GetPaths()[1][3]);
}
