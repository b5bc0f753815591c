// RectTransform's members over the engine's rect transforms, and RectOffset.

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/RectTransform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
namespace VE = VelmoEngine;

// Drives the managed RectTransform members on native rect transforms built by the fixture and
// compares the layout numbers that result. The base fixture supplies object creation, and this one
// adds the rect transform class and wakes the script manager before wrappers are made. Setters and
// getters go through the managed wrapper, while parenting needs the native object behind it. The
// last test leaves layout and covers the driven-properties callback and the two ways a RectOffset
// can hold its memory.
class ApiRectTransformTest : public BindingsScriptedObjectTest
{
protected:
    void RegisterClasses() override
    {
        BindingsScriptedObjectTest::RegisterClasses();
        UI::RectTransform::RegisterClass();
    }
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll"});
    }
    // Builds the native object first and returns its managed wrapper. The transform is reset
    // before it is attached, and the parent is set before activation, so the object becomes active
    // with its hierarchy in place. Without a parent it stays a root.
    VE::RectTransform* NewRect(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = Make<GameObject>();
        go->SetName(name);
        UI::RectTransform* t = Make<UI::RectTransform>();
        t->Reset();
        go->AddComponent(t);
        if (parent)
            t->SetParent(parent);
        go->Activate();
        return static_cast<VE::RectTransform*>(GetOrCreateManagedWrapper(t));
    }
    // Gives the native transform behind a wrapper, which NewRect takes as a parent.
    static UI::RectTransform* Native(VE::RectTransform* t) { return static_cast<UI::RectTransform*>(t->m_NativeObject); }
};

void ExpectVector(VE::Vector2 v, float x, float y)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
}

TEST_F(ApiRectTransformTest, OffsetsEdgesAndSizesFollowTheAnchors)
{
    VE::RectTransform* stretched = NewRect("stretched");
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->GetClass(), XentraClassOf<VE::RectTransform>::Get());
    stretched->set_anchorMin({0, 0});
    stretched->set_anchorMax({1, 1});
    stretched->set_pivot({0.5f, 0.5f});
    stretched->set_sizeDelta({0, 0});
    stretched->set_anchoredPosition({0, 0});
    // Moving the lower-left corner by (10, 20) with the upper-right one fixed shrinks the size by
    // the same amount. With the pivot at 0.5, the position moves by half of it, to (5, 10).
    stretched->set_offsetMin({10, 20});
    ExpectVector(stretched->get_sizeDelta(), -10, -20);
    ExpectVector(stretched->get_anchoredPosition(), 5, 10);
    // The upper-right offset was (0, 0), so the change is (-4, -6). The size goes from (-10, -20)
    // to (-14, -26), and the position moves by half the change, from (5, 10) to (3, 7).
    stretched->set_offsetMax({-4, -6});
    ExpectVector(stretched->get_sizeDelta(), -14, -26);
    ExpectVector(stretched->get_anchoredPosition(), 3, 7);

    VE::RectTransform* edge = NewRect("edge");
    edge->set_pivot({0.5f, 0.5f});
    // Both x anchors go to the right edge. The pivot then lies the inset plus half the size to its
    // left: -(10 + 100 * 0.5) = -60.
    edge->SetInsetAndSizeFromParentEdge(VE::RectEdge::Right, 10, 100);
    EXPECT_FLOAT_EQ(edge->get_anchorMin().x, 1);
    EXPECT_FLOAT_EQ(edge->get_anchorMax().x, 1);
    EXPECT_FLOAT_EQ(edge->get_sizeDelta().x, 100);
    EXPECT_FLOAT_EQ(edge->get_anchoredPosition().x, -60);
    // From the bottom edge the distance counts upward: 5 + 40 * 0.5 = 25.
    edge->SetInsetAndSizeFromParentEdge(VE::RectEdge::Bottom, 5, 40);
    EXPECT_FLOAT_EQ(edge->get_anchorMin().y, 0);
    EXPECT_FLOAT_EQ(edge->get_sizeDelta().y, 40);
    EXPECT_FLOAT_EQ(edge->get_anchoredPosition().y, 25);

    VE::RectTransform* parent = NewRect("parent");
    parent->set_sizeDelta({200, 100});
    VE::RectTransform* child = NewRect("child", Native(parent));
    child->set_anchorMin({0.25f, 0});
    child->set_anchorMax({0.75f, 1});
    // The anchors span half of the parent's width, 200 * 0.5 = 100. A final width of 50 therefore
    // needs a size delta of 50 - 100 = -50.
    child->SetSizeWithCurrentAnchors(VE::RectAxis::Horizontal, 50);
    EXPECT_FLOAT_EQ(child->get_sizeDelta().x, -50);

    // Under a plain transform the parent's size is (0, 0).
    GameObject* plain = NewNode("plain");
    VE::RectTransform* orphan = NewRect("orphan", static_cast<Transform*>(plain->QueryTransform()));
    orphan->set_anchorMin({0.25f, 0});
    orphan->set_anchorMax({0.75f, 1});
    orphan->SetSizeWithCurrentAnchors(VE::RectAxis::Horizontal, 50);
    // The anchors span nothing here, so the delta is the full 50.
    EXPECT_FLOAT_EQ(orphan->get_sizeDelta().x, 50);
}

TEST_F(ApiRectTransformTest, CornersNeedFourElementsAndLeaveTheRest)
{
    VE::RectTransform* parent = NewRect("parent");
    parent->set_sizeDelta({200, 100});
    parent->set_pivot({0, 0});
    XentraClass* vector3 = XentraClassOf<VE::Vector3>::Get();
    XentraArrayRef<VE::Vector3> three{xentra_array_new(vector3, 3)};
    // A marker that a partly filled array would overwrite.
    three.Data()[0] = {7, 7, 7};
    ClearCapturedLogs();
    // A short array is answered with a logged scripting error, not an exception, and none of its
    // elements are written. The null array below is handled the same way.
    parent->GetLocalCorners(three);
    ASSERT_EQ(CapturedLogs().size(), 1u);
    EXPECT_NE(CapturedLogs()[0].mode & kLogScriptingError, 0);
    EXPECT_EQ(three.Data()[0].x, 7);
    parent->GetWorldCorners(XentraArrayRef<VE::Vector3>{});
    EXPECT_EQ(CapturedLogs().size(), 2u);

    // One element more than needed; the marker in the last one shows that the call stops after
    // four.
    XentraArrayRef<VE::Vector3> five{xentra_array_new(vector3, 5)};
    five.Data()[4] = {9, 9, 9};
    parent->GetLocalCorners(five);
    // Corners run clockwise from the lower left. The pivot at (0, 0) puts that first corner on the
    // local origin.
    const float expected[4][2] = {{0, 0}, {0, 100}, {200, 100}, {200, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(five.Data()[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(five.Data()[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(five.Data()[4].x, 9);

    parent->set_position({1, 2, 3});
    parent->GetWorldCorners(five);
    // The corner at index 2 is (200, 100) locally; adding the position (1, 2, 3) gives (201, 102,
    // 3).
    EXPECT_FLOAT_EQ(five.Data()[2].x, 201);
    EXPECT_FLOAT_EQ(five.Data()[2].y, 102);
    EXPECT_FLOAT_EQ(five.Data()[2].z, 3);
}

TEST_F(ApiRectTransformTest, DrivenPropertyCallbacksAndOffsets)
{
    // Static because a member function of a local class cannot use the automatic variables around
    // it.
    static VE::RectTransform* s_Driven = nullptr;
    struct Receiver : public XentraObject
    {
        static void Reapply(VE::RectTransform* t) { s_Driven = t; }
    };
    // The assembly is declared and opened once per process, even if the test is repeated.
    static bool registered = [] {
        xentra_declare_assembly("RectTests.dll", [](XentraImage* image) {
            XentraClassBuilder<Receiver, XentraObject>(image, "RectTests", "Receiver").Method("Reapply", &Receiver::Reapply);
        });
        return xentra_domain_assembly_open(xentra_domain_get(), "RectTests") != nullptr;
    }();
    ASSERT_TRUE(registered);
    XentraClass* callbackClass = XentraClassOf<VE::RectTransform::ReapplyDrivenProperties>::Get();
    ASSERT_NE(callbackClass, nullptr);
    // The delegate has no target object because Reapply is a static method.
    auto* callback = static_cast<VE::RectTransform::ReapplyDrivenProperties*>(
        xentra_delegate_new(callbackClass, nullptr, XentraClassOf<Receiver>::Get()->FindMethod("Reapply", 1)));
    VE::RectTransform* rect = NewRect("driven");
    // With nothing subscribed, sending must do nothing; the null check below proves that the later
    // hit comes from the added callback.
    VE::RectTransform::SendReapplyDrivenProperties(rect);
    EXPECT_EQ(s_Driven, nullptr);
    VE::RectTransform::add_reapplyDrivenProperties(callback);
    VE::RectTransform::SendReapplyDrivenProperties(rect);
    EXPECT_EQ(s_Driven, rect);
    VE::RectTransform::remove_reapplyDrivenProperties(callback);
    // Removing the last callback leaves a null list, not an empty delegate.
    EXPECT_EQ(VE::RectTransform::reapplyDrivenProperties, nullptr);

    auto* offset = xentra_new<VE::RectOffset>();
    ASSERT_EQ(xentra_runtime_object_init(offset), nullptr);
    VE::RectOffsetMembers::set_left(offset, 3);
    VE::RectOffsetMembers::set_right(offset, 4);
    VE::RectOffsetMembers::set_top(offset, 5);
    VE::RectOffsetMembers::set_bottom(offset, 6);
    // Horizontal is left plus right, 3 + 4. Vertical is top plus bottom, 5 + 6.
    EXPECT_EQ(VE::RectOffsetMembers::get_horizontal(offset), 7);
    EXPECT_EQ(VE::RectOffsetMembers::get_vertical(offset), 11);
    EXPECT_EQ(xentra_string_to_utf8(VE::RectOffsetMembers::ToString(offset)), "RectOffset (l:3 r:4 t:5 b:6)");
    // This offset was built by its own constructor, so finalizing clears its pointer. Later reads
    // then raise a null reference.
    offset->Finalize();
    EXPECT_EQ(offset->m_Ptr, nullptr);
    EXPECT_EQ(Raise([&] { VE::RectOffsetMembers::get_left(offset); }).klass, "System.NullReferenceException");

    // A style's offsets stay with the style when the handle goes.
    static int32_t s_StyleRecord[4] = {1, 2, 3, 4};
    auto* owned = xentra_new<VE::RectOffset>();
    // Binds the offset to a record that belongs to the style. The third integer is the top, hence
    // the 3 read back below.
    VE::RectOffsetMembers::ConstructOwned(owned, xentra_string_new("style"), s_StyleRecord);
    EXPECT_EQ(VE::RectOffsetMembers::get_top(owned), 3);
    owned->Finalize();
    // The pointer is kept, in contrast to the offset finalized above.
    EXPECT_EQ(owned->m_Ptr, s_StyleRecord);
}
} // namespace
