/*
 * Checks module interface pointers, message descriptors, the four-box overlap query, object
 * ordering and the start of the scripting runtime. Much of what is tested is process-wide state
 * reached through free functions, so the tests put back pointers and callbacks they install. The
 * ordering tests use a fixture that needs a started manager before the order table is created. The
 * runtime start test is different: it leaves the runtime running when it ends.
 */
#include <gtest/gtest.h>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "tests/ScriptingManager/ScriptingTestAssemblies.h"

namespace
{
TEST(ModuleInterfaces, PointersAreNullUntilSetAndAfterCleanup)
{
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIRaycast(), nullptr);
    EXPECT_EQ(GetTerrainModuleInterface(), nullptr);
    EXPECT_EQ(GetClothModuleInterface(), nullptr);
    // A made-up address is enough because the test compares the pointer and never follows it.
    IAudio* audio = reinterpret_cast<IAudio*>(0x1000);
    SetIAudio(audio);
    EXPECT_EQ(GetIAudio(), audio);
    SetIAudio(nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    PhysicsModule* physics = reinterpret_cast<PhysicsModule*>(0x2000);
    // Unlike the audio setter, this one has its result checked: it hands back the pointer it was
    // given, null included.
    EXPECT_EQ(SetIPhysics(physics), physics);
    EXPECT_EQ(SetIPhysics(nullptr), nullptr);
}

TEST(ModuleMessages, DeclaredWithTheirOptionsAndParameters)
{
    struct Case
    {
        const MessageIdentifier& message;
        const char* name;
        int options;
        const TypeRecord* parameter;
    } cases[] = {
        {kAnimatorMove, "OnAnimatorMove", 13, nullptr},
        {kAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", 0, GetPseudoType(kPseudoTypeRootMotionData)},
        {kAnimatorIK, "OnAnimatorIK", 13, GetPseudoType(kPseudoTypeInt)},
        {kStayTrigger, "OnTriggerStay", 9, nullptr},
        {kExitContact, "OnCollisionExit", 9, GetPseudoType(kPseudoTypeCollision)},
        {kJointBreakEvent, "OnJointBreak", 1, GetPseudoType(kPseudoTypeFloat)},
        {kDidVelocityChange, "OnDidVelocityChange", 12, GetPseudoType(kPseudoTypeVector3f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.message.name, c.name);
        EXPECT_EQ(c.message.options, c.options) << c.name;
        // A null parameter in a row means the type is not compared, so the rows for kAnimatorMove
        // and kStayTrigger pin just the name and the options.
        if (c.parameter)
        {
            EXPECT_EQ(c.message.parameterType, c.parameter) << c.name;
        }
        EXPECT_EQ(c.message.scriptParameterClass, nullptr) << c.name;
    }
}

TEST(ModuleMessages, BoxOverlapQuery)
{
    // Box 0 at the origin with extent 1, the others far away.
    FourAABBs boxes = {};
    for (int axis = 0; axis < 3; ++axis)
        for (int box = 0; box < 4; ++box)
        {
            // Values are grouped by axis first and box second. Box 2 gets 200 on all three axes,
            // which is where the last case below places its item.
            boxes.center[axis][box] = box == 0 ? 0.0f : 100.0f * box;
            boxes.extent[axis][box] = 1.0f;
        }
    struct Case
    {
        AABBItem item;
        bool overlaps;
    } cases[] = {
        {{{0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}}, true},
        {{{2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, true},   // touching
        {{{2.01f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, false},
        {{{0.0f, 0.0f, -3.0f}, {1.0f, 1.0f, 1.0f}}, false}, // one axis apart is enough
        {{{200.0f, 200.0f, 200.0f}, {0.0f, 0.0f, 0.0f}}, true}, // box 2
    };
    // Boxes overlap when, on all three axes, the centre distance is at most the sum of the
    // extents. Against box 0, a distance of 2.0 equals 1 + 1 and counts, while 2.01 does not.
    for (const Case& c : cases)
        EXPECT_EQ(AnyAABBOverlapsFourAABBs(boxes, &c.item, 1), c.overlaps) << c.item.center[0] << " " << c.item.center[2];
    // The first item misses all the boxes and the second hits box 0, so a miss must not end the
    // search. A count of zero gives false even though the array holds a hit.
    AABBItem items[] = {cases[2].item, cases[0].item};
    EXPECT_TRUE(AnyAABBOverlapsFourAABBs(boxes, items, 2));
    EXPECT_FALSE(AnyAABBOverlapsFourAABBs(boxes, items, 0));
}

class ObjectOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Fixture.Start();
        CreateObjectOrderTable();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the callback and the table go before the fixture stops.
        SetBehaviourExecutionOrderFunction(nullptr);
        DestroyObjectOrderTable();
        m_Fixture.Stop();
    }
    ScriptingManagerFixture m_Fixture;
};

// Returning false leaves the order untouched for objects that are not managers. The value 50
// differs from the 5 put in the table, so the test can tell which source was used.
bool ManagersRunLate(Object& object, int& order)
{
    if (!object.Is<MonoManager>())
        return false;
    order = 50;
    return true;
}

TEST_F(ObjectOrderTest, OrderFromTheTypeTableOrTheBehaviour)
{
    MonoManager& manager = m_Fixture.Manager();
    const TypeRecord* type = manager.GetType();
    EXPECT_EQ(GetLoadCategory(type), 18);
    // The table is indexed by runtime type index. Instance 0 has no object, so its order is 0
    // unless a type is passed too, which then gives 5. The comparison below holds because 0 sorts
    // before 5.
    GetObjectOrderTable()[type->runtimeTypeIndex].order = 5;
    EXPECT_EQ(GetObjectOrder(manager.GetInstanceID()), 5);
    EXPECT_EQ(GetObjectOrder(0), 0);
    EXPECT_EQ(GetObjectOrderForType(0, type), 5);
    EXPECT_TRUE(CompareObjectOrder(0, manager.GetInstanceID()));

    // Once the callback answers, its 50 wins over the table's 5, with or without a type passed in.
    SetBehaviourExecutionOrderFunction(&ManagersRunLate);
    EXPECT_EQ(GetObjectOrder(manager.GetInstanceID()), 50);
    EXPECT_EQ(GetObjectOrderForType(manager.GetInstanceID(), type), 50);
}

TEST(ScriptingRuntimeStart, RegistersCallsAndBootsTheRootDomain)
{
    // Static storage lets the lambda below count without capturing anything.
    static int registrations = 0;
    SetScriptingInternalCallRegistration([] { ++registrations; });
    const char* argv[] = {""};
    EXPECT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv));
    EXPECT_EQ(registrations, 1);
    EXPECT_STREQ(xentra_get_data_dir(), "Data/Managed");
    EXPECT_STREQ(xentra_get_config(), "unused_application_configuration");
    EXPECT_TRUE(xentra_is_running());
    EXPECT_NE(GetScriptingProfilerState(), nullptr);
    SetScriptingInternalCallRegistration(nullptr);
    // The runtime keeps running for the other tests of this process.
    DestroyScriptingProfilerState();
}

TEST(ScriptingRuntimeStart, TheCollectorsMarkerIsListedFromProgramStart)
{
    const ProfilerMarkerNode* found = nullptr;
    // The walk stops at the first match or at the end of the list, and the assertion after it
    // guards the reads through the found node.
    for (const ProfilerMarkerNode* node = GetFirstProfilerMarker(); node && !found; node = node->next)
        if (node->name == "GC.Collect")
            found = node;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->category, 13);
    EXPECT_EQ(found->flags, 0);
}
} // namespace
