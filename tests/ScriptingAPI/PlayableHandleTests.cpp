// The playable-handle calls: validity follows the node's version; the
// managed type query gives null for a handle that is not valid, and the
// bound query itself checks its handle with the three texts of the
// argument check.

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/AnimationScriptBindings.h"
#include "Runtime/Animation/Director/Playable.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
namespace VE = VelmoEngine;

// Exercises playable handles, which pair a node pointer with a version number, and the playable
// structs that compare through such a pair. One test asks the same handles for their type in two
// ways, through the managed method and directly through the bound internal call, because the two
// answer differently for a handle that is not valid. The other invokes Equals through the
// runtime's method lookup, as a script's call would arrive. The fixture starts the runtime first
// and then adds the animation calls that the type query needs.
class PlayableHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        // SetUp runs before each test, but the static initializer registers the calls once per
        // process.
        static const bool registered = [] {
            RegisterAnimationInternalCalls();
            return true;
        }();
        ASSERT_TRUE(registered);
    }
};

TEST_F(PlayableHandleTest, ValidityFollowsTheNodeVersionAndTypeQueriesCheckTheirHandle)
{
    // The node lives on the stack, so the handles must not be used after this test. It has a
    // version and no playable.
    PlayableHandleNode node;
    node.version = 12;
    VE::PlayableHandle live{&node, 12};
    VE::PlayableHandle stale{&node, 11};
    // Each result starts at the opposite of what is expected, and the type at a non-null marker,
    // so a query that never ran would fail the checks below.
    bool liveValid = false, staleValid = true, nullValid = true;
    XentraReflectionType* type = reinterpret_cast<XentraReflectionType*>(1);
    // RunAsInternalCall returns the exception raised inside the lambda; null means that nothing
    // was raised.
    ASSERT_EQ(RunAsInternalCall([&] {
                  liveValid = live.IsValid();
                  staleValid = stale.IsValid();
                  VE::PlayableHandle none = VE::PlayableHandle::Null();
                  nullValid = none.IsValid();
                  // A live node without a playable: no type.
                  type = live.GetPlayableType();
              }),
              nullptr);
    EXPECT_TRUE(liveValid);
    EXPECT_FALSE(staleValid);
    EXPECT_FALSE(nullValid);
    EXPECT_EQ(type, nullptr);

    struct Case
    {
        VE::PlayableHandle handle;
        const char* klass;
        const char* text;
    };
    // The rows differ in pointer and version. No node with version 0 is a handle that was never
    // created, a node with another version (11 against 12) is a deleted playable, and no node with
    // a version other than 0 is a null argument. Each has its own exception class.
    const Case cases[] = {
        {{nullptr, 0}, "System.ArgumentException",
         "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
        {{&node, 11}, "System.InvalidOperationException", "The playable passed as an argument is invalid. It may have been deleted."},
        {{nullptr, 10}, "System.ArgumentNullException",
         "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them."},
    };
    // Called as the managed side calls it, through its internal-call slot.
    typedef XentraReflectionType* (*TypeQuery)(VE::PlayableHandle*);
    const char* const kTypeQuery = "VelmoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VelmoEngine.Playables.PlayableHandle&)";
    // Checked first, so that a missing registration is reported here and not as a wrong exception
    // class in the loop.
    ASSERT_NE(BoundFunction<TypeQuery>(kTypeQuery), nullptr);
    InternalCall<TypeQuery> query(kTypeQuery);
    for (const Case& c : cases)
    {
        // The rows are const and the query takes a plain pointer, so each round works on a copy.
        VE::PlayableHandle handle = c.handle;
        XentraReflectionType* managed = reinterpret_cast<XentraReflectionType*>(1);
        // The managed method tests validity itself: it returns null and raises nothing, where the
        // direct call below raises.
        EXPECT_EQ(RunAsInternalCall([&] { managed = handle.GetPlayableType(); }), nullptr);
        EXPECT_EQ(managed, nullptr);
        XentraException* raised = RunAsInternalCall([&] { query(&handle); });
        ASSERT_NE(raised, nullptr) << c.text;
        EXPECT_EQ(ExceptionClassName(raised), c.klass) << c.text;
        // The null check's text is its parameter name.
        XentraString* paramName = xentra_object_isinst(raised, xentra_core_classes().argumentNullException)
                                      ? static_cast<XentraArgumentException*>(raised)->paramName
                                      : nullptr;
        const std::string text = paramName ? xentra_string_to_utf8(paramName).c_str() : ExceptionMessage(raised);
        EXPECT_EQ(text, c.text);
    }
}
// The graphics playables compare with another value of their own kind: the
// same node at the same version.
template<class T>
void ExpectComparesByNodeAndVersion(const char* name)
{
    // Adds the type's name to each failure, since the three instantiations share these lines.
    SCOPED_TRACE(name);
    XentraClass* klass = XentraClassBinding<T>::klass;
    ASSERT_NE(klass, nullptr);
    const XentraMethod* equals = klass->FindMethod("Equals", 1);
    ASSERT_NE(equals, nullptr);
    // The integers are never read as nodes; their addresses serve as two distinct identities.
    int node = 0, otherNode = 0;
    T self = {{&node, 3}};
    struct Case
    {
        // One row matches, and the others change the version, the node, or replace the node with
        // null.
        T other;
        bool equal;
    } cases[] = {{{{&node, 3}}, true}, {{{&node, 4}}, false}, {{{&otherNode, 3}}, false}, {{{nullptr, 3}}, false}};
    for (Case& c : cases)
    {
        // Value-type arguments are passed to the invoke by address, and the bool result comes back
        // boxed.
        void* args[] = {&c.other};
        XentraException* error = nullptr;
        XentraObject* boxed = xentra_runtime_invoke(equals, &self, args, &error);
        ASSERT_EQ(error, nullptr);
        ASSERT_NE(boxed, nullptr);
        EXPECT_EQ(*static_cast<bool*>(xentra_object_unbox(boxed)), c.equal);
    }
}

TEST_F(PlayableHandleTest, GraphicsPlayablesEqualTheSameNodeAtTheSameVersion)
{
    // An ASSERT that fails inside the helper leaves that helper alone, so the remaining types are
    // still compared.
    ExpectComparesByNodeAndVersion<VE::CameraPlayable>("CameraPlayable");
    ExpectComparesByNodeAndVersion<VE::MaterialEffectPlayable>("MaterialEffectPlayable");
    ExpectComparesByNodeAndVersion<VE::TextureMixerPlayable>("TextureMixerPlayable");
}
} // namespace
