// The GUI layer of a camera: registered elements drawn in local z order
// under the camera's culling mask, and the hit test's topmost element.

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/CameraTestSupport.h"

namespace
{
// Registers elements that record their name instead of drawing, so draw order can be read back as
// a list of strings. MakeElement puts one on its own game object with a z and a layer, then enters
// it in the GUI registry. RenderGUIElements calls each element that passes the mask, which appends
// to this shared list. The list has to be cleared between renders, or the names of an earlier one
// stay in front.
std::vector<std::string> s_Drawn;

class TestGUIElement : public GUIElement
{
    DECLARE_OBJECT_CLASS(TestGUIElement, GUIElement)
public:
    TestGUIElement(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    // Left empty, as is the removal below, so the registry changes only through the explicit calls
    // in MakeElement and at the end of the test.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    Rectf GetScreenRect(const Rectf&) override { return rect; }
    void RenderGUIElement(const Rectf&, int32_t) override { s_Drawn.push_back(GetGameObjectPtr()->GetName()); }
    Rectf rect = Rectf(0, 0, 100, 100);
};
}

TypeRecord TestGUIElement::s_TypeRecord;
void TestGUIElement::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestGUIElement>("TestGUIElement", "", 9004, 0));
}

// Outside the unnamed namespace, so other source files can call it although they cannot name the
// class. MakeElement adds the component by its string name, which relies on this registration
// having run.
void RegisterTestGUIElementClass()
{
    TestGUIElement::RegisterClass();
}

namespace
{
class GUILayerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_Drawn.clear();
        GameObject* go = CreateGameObjectWithComponents("Cam", {"Transform", "Camera", "GUILayer"});
        m_Camera = go->QueryComponent<Camera>();
        m_Layer = go->QueryComponent<GUILayer>();
    }
    TestGUIElement* MakeElement(const char* name, float z, int layer)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        go->SetLayer(layer);
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, z));
        TestGUIElement* element = static_cast<TestGUIElement*>(AddComponentByName(*go, "TestGUIElement", nullptr));
        AddGUIElementToRegistry(element->GetInstanceID());
        return element;
    }
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};
}

TEST_F(GUILayerTest, ElementsDrawByLocalZUnderTheMaskAndHitTheTopmost)
{
    ASSERT_NE(nullptr, m_Layer);
    TestGUIElement* back = MakeElement("Back", 1, 0);
    TestGUIElement* front = MakeElement("Front", 5, 0);
    MakeElement("Hidden", 3, 2);
    // Changes wait for the next render of the elements.
    EXPECT_EQ(nullptr, m_Layer->HitTest(10, 10));
    // Clears bit 2 only, so "Hidden" on layer 2 is skipped while the two elements on layer 0 pass.
    m_Camera->SetCullingMask(~(1u << 2));
    m_Layer->RenderGUIElements(m_Camera->GetCullingMask(), 0, 0, 0, 1024, 768);
    EXPECT_EQ((std::vector<std::string>{"Back", "Front"}), s_Drawn);
    // Layer 2 is drawn when the mask has it, but never hit.
    s_Drawn.clear();
    m_Layer->RenderGUIElements(~0u, 0, 0, 0, 1024, 768);
    EXPECT_EQ((std::vector<std::string>{"Back", "Hidden", "Front"}), s_Drawn);
    m_Camera->SetCullingMask(~0u);
    // All three rectangles cover (10, 10), and the highest z on a layer that can be hit wins: 5
    // for "Front".
    EXPECT_EQ(front, m_Layer->HitTest(10, 10));
    // Moves "Front" off the point. "Hidden" at z 3 still covers it and lies above "Back" at z 1,
    // yet "Back" is the answer, even with every mask bit set.
    front->rect = Rectf(500, 500, 10, 10);
    EXPECT_EQ(back, m_Layer->HitTest(10, 10));
    EXPECT_EQ(nullptr, m_Layer->HitTest(-5, 10));
    RemoveGUIElementFromRegistry(back->GetInstanceID());
    RemoveGUIElementFromRegistry(front->GetInstanceID());
}
