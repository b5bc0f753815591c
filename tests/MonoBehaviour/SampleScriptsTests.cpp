/*
 * Attaches the sample HelloBehaviour to a live game object, runs 25 frames on the fixture's
 * virtual clock and checks what it wrote to the captured log.
 */
#include "Managed/Samples/SampleScripts.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
class SampleScriptsTest : public BoundScriptHostingTest
{
};

// The sample behaviour through the engine's bound functions: it wakes,
// starts, logs every other frame and its coroutine ticks once a second.
TEST_F(SampleScriptsTest, HelloBehaviourLogsAndTicks)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "SampleScripts.dll"));
    ScriptingClassPtr klass = xentra_class_from_name(image, "", "HelloBehaviour");
    ASSERT_NE(klass, nullptr);
    GameObject* go = NewGameObject("hello");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    // Set before the component is attached, so it holds from the first frame: with 2, frame 4 is
    // logged and frame 5 is not.
    static_cast<Samples::HelloBehaviour*>(behaviour->GetInstance())->logEvery = 2;
    go->AddComponent(behaviour);
    EXPECT_TRUE(Logged("HelloBehaviour: Awake on hello"));

    // At a clock step of 0.1, 25 frames come to about 2.5 seconds, room for ticks 1 and 2 but not
    // for 3.
    Frames(25);
    EXPECT_TRUE(Logged("HelloBehaviour: Start on hello"));
    EXPECT_TRUE(Logged("HelloBehaviour: frame 4"));
    EXPECT_FALSE(Logged("HelloBehaviour: frame 5"));
    EXPECT_TRUE(Logged("HelloBehaviour: tick 1"));
    EXPECT_TRUE(Logged("HelloBehaviour: tick 2"));
    EXPECT_FALSE(Logged("HelloBehaviour: tick 3"));
}
} // namespace
