/*
 * Checks the rules on which components require, exclude or forbid a second copy of one another.
 * Classes that the rules name but the fixture lacks are registered as bare type records, and no
 * component is created. The queries take and return record pointers, so results are compared by
 * address.
 */
#include "ObjectModelFixture.h"

#include <algorithm>

#include "Runtime/BaseClasses/ComponentRequirement.h"

namespace
{
// Stand-ins registered under the engine's class names.
TypeRecord s_Rigidbody2D, s_Effector2D, s_Camera, s_FlareLayer, s_SpriteRenderer;

// Replaces the record in the description with the given one, so the class registered under this
// name has an address the tests can compare.
void RegisterNamed(TypeRecord* record, const char* name, int32_t id)
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Velmo::Component>(name, "", id, 0);
    desc.type = record;
    GetTypeRegistry().RegisterType(desc);
}

class ComponentRequirementTest : public ObjectModelTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterNamed(&s_Rigidbody2D, "Rigidbody2D", 50);
        RegisterNamed(&s_Effector2D, "Effector2D", 248);
        RegisterNamed(&s_Camera, "Camera", 20);
        RegisterNamed(&s_FlareLayer, "FlareLayer", 124);
        RegisterNamed(&s_SpriteRenderer, "SpriteRenderer", 212);
    }
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
    }
    static bool Contains(const ComponentClassList& list, const TypeRecord* type)
    {
        // Matches the exact record. A derived class is not found through its base.
        return std::find(list.begin(), list.end(), type) != list.end();
    }
};
}

TEST_F(ComponentRequirementTest, RequirementsHoldForDerivedClasses)
{
    const ComponentClassList& renderer = GetRequiredComponents(TypeOf<TestMeshRenderer>());
    ASSERT_EQ(renderer.size(), 1u);
    EXPECT_EQ(renderer[0], TypeOf<TestTransform>());
    // Repeated pairs (Rigidbody2D appears twice) leave one entry.
    EXPECT_EQ(GetRequiredComponents(&s_Rigidbody2D).size(), 1u);
    EXPECT_EQ(GetRequiredComponents(&s_FlareLayer).size(), 1u);
    EXPECT_EQ(GetRequiredComponents(&s_FlareLayer)[0], &s_Camera);
    // A class without rules gets an empty list.
    EXPECT_TRUE(GetRequiredComponents(TypeOf<GameObject>()).empty());
    EXPECT_TRUE(GetConflictingComponents(TypeOf<TestTransform>()).empty());
    // Counts the whole rule list, so adding or removing a rule means updating this number.
    EXPECT_EQ(GetClassRequirementList().count, 60u);
}

TEST_F(ComponentRequirementTest, ConflictsAndSingleInstanceClasses)
{
    // BoxCollider conflicts with Rigidbody2D through the rule on Collider;
    // the rules naming Rigidbody and Joint (not registered here) are skipped.
    EXPECT_TRUE(Contains(GetConflictingComponents(TypeOf<TestBoxCollider>()), &s_Rigidbody2D));
    // Seen from the other side, the list holds Collider, the class the rule names, and not
    // BoxCollider as well.
    const ComponentClassList& body = GetConflictingComponents(&s_Rigidbody2D);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0], TypeOf<TestCollider>());
    // Effector2D conflicts with itself, in line with the refusal of multiple copies below.
    EXPECT_TRUE(Contains(GetConflictingComponents(&s_Effector2D), &s_Effector2D));
    EXPECT_TRUE(Contains(GetConflictingComponents(&s_SpriteRenderer), TypeOf<TestMeshRenderer>()));
    EXPECT_TRUE(Contains(GetConflictingComponents(TypeOf<TestMeshRenderer>()), &s_SpriteRenderer));

    EXPECT_TRUE(IsMultipleComponentAllowed(TypeOf<TestBoxCollider>()));
    // The base class refuses a second copy while BoxCollider allows one, so the answer for a class
    // cannot be taken from its base.
    EXPECT_FALSE(IsMultipleComponentAllowed(TypeOf<TestCollider>()));
    EXPECT_FALSE(IsMultipleComponentAllowed(&s_Effector2D));
    EXPECT_FALSE(IsMultipleComponentAllowed(TypeOf<TestTransform>()));
}
