// The mouse messages' dispatch for one slot over real cameras and scripted
// targets: which object hears what, in which order, as the button goes
// down, is held and comes up while the hit changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/SendMouseEvents.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace mouse_events_api_tests
{

namespace
{
namespace VE = VelmoEngine;
using HitInfo = VE::SendMouseEvents::HitInfo;

// One log is shared by every receiver and outlives a test, so SetUp has to empty it; tests also
// clear it midway to compare only the frames that follow.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

class MouseReceiver : public VE::MonoBehaviour
{
public:
    // The object's name goes in front of the message, so a single list shows the order between
    // targets as well as within one. The name is read from the live game object, so this has to
    // run before that object is destroyed.
    void Note(const char* message)
    {
        XentraString* name = get_gameObject()->get_name();
        Heard().push_back(std::string(xentra_string_to_utf8(name).c_str()) + " " + message);
    }
    void OnMouseDown() { Note("Down"); }
    void OnMouseDrag() { Note("Drag"); }
    void OnMouseUpAsButton() { Note("UpAsButton"); }
    void OnMouseUp() { Note("Up"); }
    void OnMouseEnter() { Note("Enter"); }
    void OnMouseOver() { Note("Over"); }
    void OnMouseExit() { Note("Exit"); }
};

// Destroys its own object when clicked, as a collectable does.
class ClickToDestroy : public MouseReceiver
{
public:
    // This hides the base method rather than overriding it, as neither is virtual; the script
    // class reaches it through its own registration under the same name. The note is taken first
    // because the object whose name it reads is gone after the next call.
    void OnMouseUpAsButton()
    {
        Note("UpAsButton");
        VE::Object::DestroyImmediate(get_gameObject());
    }
};

void RegisterMouseScripts(XentraImage* image)
{
    XentraClassBuilder<MouseReceiver, VE::MonoBehaviour>(image, "MouseTests", "MouseReceiver")
        .Method("OnMouseDown", &MouseReceiver::OnMouseDown)
        .Method("OnMouseDrag", &MouseReceiver::OnMouseDrag)
        .Method("OnMouseUpAsButton", &MouseReceiver::OnMouseUpAsButton)
        .Method("OnMouseUp", &MouseReceiver::OnMouseUp)
        .Method("OnMouseEnter", &MouseReceiver::OnMouseEnter)
        .Method("OnMouseOver", &MouseReceiver::OnMouseOver)
        .Method("OnMouseExit", &MouseReceiver::OnMouseExit);
    // Only the replaced message is registered here. The rest are found through the base class,
    // which is why a ClickToDestroy target still logs Down, Enter and Over.
    XentraClassBuilder<ClickToDestroy, MouseReceiver>(image, "MouseTests", "ClickToDestroy")
        .Method("OnMouseUpAsButton", &ClickToDestroy::OnMouseUpAsButton);
}

class MouseEventsApiTest : public RenderingApiTest
{
protected:
    // Called back from the base SetUp while the runtime starts, so the input manager's class is
    // known by the time SetUp makes the manager itself.
    void RegisterClasses() override
    {
        RenderingApiTest::RegisterClasses();
        InputManager::RegisterClass();
    }
    void SetUp() override
    {
        // SetUp runs for each test, but the static initialiser declares the assembly once per
        // process, ahead of the base SetUp that starts the runtime.
        static const bool declared = [] {
            xentra_declare_assembly("MouseTests.dll", &RegisterMouseScripts);
            return true;
        }();
        (void)declared;
        RenderingApiTest::SetUp();
        m_Input = MakeGameManager<InputManager>(kInputManager);
        Heard().clear();
        // A fresh dispatch state for each test.
        ASSERT_EQ(RunAsInternalCall([] { VE::SendMouseEvents::Cctor(); }), nullptr);
    }

    // Makes an object with just a transform and one script behaviour. The script class is set
    // before the behaviour is added, so the component already has its script when it joins the
    // object. The script argument must name a class that RegisterMouseScripts registers.
    VE::GameObject* Target(const char* name, const char* script = "MouseReceiver")
    {
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "MouseTests"));
        GameObject* go = MakeObject(name, {});
        auto* behaviour = static_cast<::MonoBehaviour*>(
            Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptByClass(xentra_class_from_name(image, "MouseTests", script));
        go->AddComponent(behaviour);
        return static_cast<VE::GameObject*>(GetOrCreateManagedWrapper(go));
    }
    VE::Camera* NewCamera(const char* name)
    {
        GameObject* go = MakeObject(name, {"Camera"});
        return reinterpret_cast<VE::Camera*>(GetOrCreateManagedWrapper(go->QueryComponent<Camera>()));
    }

    // One frame of slot 1 with the button's state and the frame's hit.
    void Frame(bool pressed, HitInfo hit)
    {
        // Clearing comes before the new state is set, so a press counts as new only in the frame
        // that changes it: two Frame(true, a) calls in a row give one Down, then a Drag.
        m_Input->ClearFrameInput();
        m_Input->SetKeyState(kMouse0KeyCode, pressed);
        ASSERT_EQ(RunAsInternalCall([&] { VE::SendMouseEvents::DispatchSlotEvents(VE::SendMouseEvents::kPhysicsSlot, hit); }), nullptr);
    }

    InputManager* m_Input = nullptr;
};
} // namespace

// Press and hover are tracked apart. Frame 1 gives A Down, Enter, Over; frame 2 gives A Drag,
// Over. In frame 3 the hit moves to B, yet the drag still goes to A, followed by A Exit, B Enter,
// B Over. On release A hears Up without UpAsButton, because the hit is no longer the one pressed.
TEST_F(MouseEventsApiTest, PressDragOntoAnotherAndReleaseThenATap)
{
    VE::Camera* eye = NewCamera("Eye");
    const HitInfo a{Target("A"), eye}, b{Target("B"), eye};
    Frame(true, a);
    Frame(true, a);
    Frame(true, b);
    Frame(false, b);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"A Down", "A Enter", "A Over", "A Drag", "A Over", "A Drag", "A Exit", "B Enter",
                                                 "B Over", "A Up", "B Over"}));
    Heard().clear();
    // The hover on B carries over from the last frame above, so A Down comes before B Exit. This
    // time press and release share one hit, which adds UpAsButton ahead of Up.
    Frame(true, a);
    Frame(false, a);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"A Down", "B Exit", "A Enter", "A Over", "A UpAsButton", "A Up", "A Over"}));
}

TEST_F(MouseEventsApiTest, AHitThroughAnotherCameraIsNoButtonAndAGoneTargetHearsNothing)
{
    VE::Camera* left = NewCamera("Left");
    VE::Camera* right = NewCamera("Right");
    VE::GameObject* a = Target("A");
    // Pressed through one camera, released over the same object through the
    // other: the records differ, so no button message.
    Frame(true, {a, left});
    // The hover compares the camera too: the object stays the same, but the new record makes A
    // hear Exit and then Enter within this one frame.
    Frame(false, {a, right});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"A Down", "A Enter", "A Over", "A Up", "A Exit", "A Enter", "A Over"}));

    // A target destroyed while pressed hears nothing more, and its press
    // record stays until the next press over a live object replaces it.
    VE::GameObject* gone = Target("Gone");
    VE::GameObject* b = Target("B");
    Frame(true, {gone, left});
    Heard().clear();
    // Only the native object is destroyed here. The press and hover records still hold a managed
    // wrapper that is not null, so the dispatch has to notice that its object is gone.
    DestroyObject(static_cast<GameObject*>(gone->m_NativeObject));
    // No Up is sent for the gone target, and B is merely hovered: Enter and Over, then Over alone.
    // The press on B in the third frame starts a new record, so the fourth can send UpAsButton and
    // Up.
    Frame(false, {b, left});
    Frame(false, {b, left});
    Frame(true, {b, left});
    Frame(false, {b, left});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"B Enter", "B Over", "B Over", "B Down", "B Over", "B UpAsButton", "B Up", "B Over"}));
}

TEST_F(MouseEventsApiTest, ATargetThatDestroysItselfOnTheClickHearsNoMoreAndTheDispatchGoesOn)
{
    VE::Camera* eye = NewCamera("Eye");
    VE::GameObject* popped = Target("P", "ClickToDestroy");
    VE::GameObject* b = Target("B");
    Frame(true, {popped, eye});
    // The object disappears in the middle of this dispatch, after UpAsButton, so the Up and Over
    // that would normally follow are missing from the list. The next frame sends it no Exit either
    // and goes straight to B Enter.
    Frame(false, {popped, eye});
    Frame(false, {b, eye});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"P Down", "P Enter", "P Over", "P UpAsButton", "B Enter", "B Over"}));
}

}  // namespace mouse_events_api_tests
