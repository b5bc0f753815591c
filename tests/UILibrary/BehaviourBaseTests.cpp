// The behaviour base every UI component derives from, and set-if-changed.

#include <cmath>
#include <limits>

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace behaviour_base_tests
{

namespace
{
namespace VE = VelmoEngine;
using VE::EventSystems::UIBehaviour;
using VE::UI::SetPropertyUtility;

// Journals the messages it overrides; the rest reach the base's.
class Probe : public UIBehaviour
{
public:
    void OnEnable() override { UIJournal().push_back("OnEnable"); }
    void OnDisable() override { UIJournal().push_back("OnDisable"); }
};

// The name given here is the one the test later passes to TestClass.
void RegisterProbe(XentraImage* image) { XentraClassBuilder<Probe, UIBehaviour>(image, "UITests", "Probe"); }

// The comma expression registers the class builder while statics are initialized, before any test
// runs; the value true only gives the constant something to hold.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterProbe), true);

class UIBehaviourTest : public UILibraryTest
{
};

TEST_F(UIBehaviourTest, ActiveFollowsEnabledAndHierarchyDestroyedFollowsTheNativeObject)
{
    VE::GameObject* parent = NewUIObject("parent");
    VE::GameObject* child = NewUIObject("child", parent);
    // Adding the script to an active object enables it at once, which puts the first OnEnable in
    // the journal.
    auto* probe = static_cast<UIBehaviour*>(AddScript(child, TestClass("Probe")));
    ASSERT_NE(probe, nullptr);
    Managed([&] {
        EXPECT_TRUE(probe->IsActive());
        EXPECT_FALSE(probe->IsDestroyed());
        probe->set_enabled(false);
        EXPECT_FALSE(probe->IsActive());
        probe->set_enabled(true);
        // Switching off the parent is enough: the probe's own enabled flag stays true, yet it
        // stops being active and receives OnDisable.
        parent->SetActive(false);
        EXPECT_FALSE(probe->IsActive());
        parent->SetActive(true);
        EXPECT_TRUE(probe->IsActive());
        // The base messages do nothing and raise nothing.
        probe->Awake();
        probe->Start();
        probe->OnDestroy();
        probe->OnRectTransformDimensionsChange();
        probe->OnBeforeTransformParentChanged();
        probe->OnTransformParentChanged();
        probe->OnDidApplyAnimationProperties();
        probe->OnCanvasGroupChanged();
        probe->OnCanvasHierarchyChanged();
        // Only the native object goes away. The managed one can still be called, which is how it
        // reports itself destroyed.
        VE::Object::DestroyImmediate(probe);
        EXPECT_TRUE(probe->IsDestroyed());
    });
    // The three pairs are: added and disabled, enabled again and parent switched off, parent
    // switched on and destroyed. The base messages called by hand leave no entry.
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"OnEnable", "OnDisable", "OnEnable", "OnDisable", "OnEnable", "OnDisable"}));
}

TEST(SetPropertyUtilityTest, StoresOnlyWhatDiffers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VE::Color color{1, 0.5f, 0, 1};
    EXPECT_FALSE(SetPropertyUtility::SetColor(color, VE::Color{1, 0.5f, 0, 1}));
    // Only alpha differs, so one changed channel is enough to store the colour.
    EXPECT_TRUE(SetPropertyUtility::SetColor(color, VE::Color{1, 0.5f, 0, 0.5f}));
    EXPECT_EQ(color.a, 0.5f);
    VE::Color withNan{nan, 0, 0, 1};
    // NaN is not equal to itself, so a colour with a NaN channel counts as changed even when the
    // same value is set again.
    EXPECT_TRUE(SetPropertyUtility::SetColor(withNan, VE::Color{nan, 0, 0, 1}));

    float value = nan;
    // Unlike the colour setter, this one treats NaN as equal to NaN, so setting it again reports
    // no change.
    EXPECT_FALSE(SetPropertyUtility::SetStruct(value, nan));
    EXPECT_TRUE(SetPropertyUtility::SetStruct(value, 2.0f));
    EXPECT_EQ(value, 2.0f);
    VE::UI::CanvasUpdate stage = VE::UI::CanvasUpdate::Layout;
    EXPECT_FALSE(SetPropertyUtility::SetStruct(stage, VE::UI::CanvasUpdate::Layout));
    EXPECT_TRUE(SetPropertyUtility::SetStruct(stage, VE::UI::CanvasUpdate::PreRender));
}

// Walks one reference through each transition: null to null and an object to itself report no
// change, while null to object, object to another object and object to null store the new value
// and return true.
TEST_F(UIBehaviourTest, SetClassComparesNullsByReferenceAndObjectsByTheirEquality)
{
    VE::GameObject* first = NewUIObject("first");
    VE::GameObject* second = NewUIObject("second");
    Managed([&] {
        VE::GameObject* current = nullptr;
        EXPECT_FALSE(SetPropertyUtility::SetClass(current, static_cast<VE::GameObject*>(nullptr)));
        EXPECT_TRUE(SetPropertyUtility::SetClass(current, first));
        EXPECT_EQ(current, first);
        EXPECT_FALSE(SetPropertyUtility::SetClass(current, first));
        EXPECT_TRUE(SetPropertyUtility::SetClass(current, second));
        EXPECT_TRUE(SetPropertyUtility::SetClass(current, static_cast<VE::GameObject*>(nullptr)));
        EXPECT_EQ(current, nullptr);
    });
}
} // namespace

}  // namespace behaviour_base_tests
