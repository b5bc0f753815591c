// The scroll rect: drags with elastic edges and their spring back, inertia,
// the wheel on clamped and one-axis views, normalised positions, scrollbar
// visibility, and a frame without time. Frames move on the virtual clock.

#include <cmath>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Controls/ScrollRect.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::ScrollRect;

// A 200 x 200 view at the origin (its own rect) scrolling a 200 x 600
// content whose top edge starts at the view's top.
class ScrollRectTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        UILibraryTest::SetUp();
        m_ViewObject = NewUIObject("view");
        m_ContentObject = NewUIObject("content", m_ViewObject);
        Managed([&] {
            VE::RectTransform* view = RectOf(m_ViewObject);
            view->set_sizeDelta({200, 200});
            VE::RectTransform* content = RectOf(m_ContentObject);
            content->set_anchorMin({0, 1});
            content->set_anchorMax({0, 1});
            content->set_pivot({0, 1});
            content->set_sizeDelta({200, 600});
            content->set_anchoredPosition({0, 0});
        });
        m_Scroll = static_cast<ScrollRect*>(AddScript(m_ViewObject, UIClass("VelmoEngine.UI", "ScrollRect")));
        Managed([&] { m_Scroll->set_content(RectOf(m_ContentObject)); });
    }
    VE::Vector2 ContentPosition()
    {
        VE::Vector2 p{};
        Managed([&] { p = RectOf(m_ContentObject)->get_anchoredPosition(); });
        return p;
    }
    ES::PointerEventData* Pointer(float x, float y)
    {
        ES::PointerEventData* data = nullptr;
        Managed([&] {
            data = ES::PointerEventData::New(nullptr);
            data->position = VE::Vector2{x, y};
        });
        return data;
    }
    // A drag from the first point to the second, one frame per step.
    void Drag(float y0, float y1, int steps, bool release = true)
    {
        ES::PointerEventData* data = Pointer(0, y0);
        Managed([&] { m_Scroll->OnBeginDrag(data); });
        for (int i = 1; i <= steps; ++i)
        {
            data->position = VE::Vector2{0, y0 + (y1 - y0) * static_cast<float>(i) / static_cast<float>(steps)};
            Managed([&] { m_Scroll->OnDrag(data); });
            Frame(1.0 / 60);
        }
        if (release)
            Managed([&] { m_Scroll->OnEndDrag(data); });
    }
    // A viewport 100 units shorter than the view, centred in it.
    VE::GameObject* NewViewport()
    {
        VE::GameObject* viewport = NewUIObject("viewport", m_ViewObject);
        Managed([&] {
            VE::RectTransform* rect = RectOf(viewport);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({1, 1});
            rect->set_sizeDelta({0, -100});
        });
        return viewport;
    }
    void Frame(double seconds)
    {
        AdvanceTime(seconds);
        Managed([&] { m_Scroll->LateUpdate(); });
    }

    VE::GameObject* m_ViewObject = nullptr;
    VE::GameObject* m_ContentObject = nullptr;
    ScrollRect* m_Scroll = nullptr;
};
} // namespace

TEST_F(ScrollRectTest, AnElasticEdgeResistsAndSpringsBack)
{
    // Pulling the top edge down by 100 in a 200-unit view.
    Drag(0, -100, 10);
    EXPECT_NEAR(-(1 - 1 / (100 * 0.55f / 200 + 1)) * 200, ContentPosition().y, 0.01f);
    for (int i = 0; i < 120; ++i)
        Frame(1.0 / 60);
    EXPECT_NEAR(0, ContentPosition().y, 0.01f);
    EXPECT_FLOAT_EQ(0, m_Scroll->get_velocity().y) << "snapped to 0 below 1 unit per second";
}

TEST_F(ScrollRectTest, InertiaCarriesOnAndDecaysOrStopsAtOnceWithoutIt)
{
    Drag(0, 100, 5);
    const float released = ContentPosition().y;
    const float speed = m_Scroll->get_velocity().y;
    ASSERT_GT(speed, 100);
    Frame(0.5);
    EXPECT_NEAR(speed * std::pow(0.135f, 0.5f), m_Scroll->get_velocity().y, 0.01f);
    EXPECT_GT(ContentPosition().y, released);

    Managed([&] {
        m_Scroll->set_inertia(false);
        m_Scroll->StopMovement();
    });
    Drag(0, 50, 5);
    const float stopped = ContentPosition().y;
    Frame(0.1);
    EXPECT_FLOAT_EQ(stopped, ContentPosition().y);
    EXPECT_FLOAT_EQ(0, m_Scroll->get_velocity().y);
}

TEST_F(ScrollRectTest, TheWheelStopsAtAClampedLimitAndTurnsForOneAxisViews)
{
    Managed([&] {
        m_Scroll->set_movementType(ScrollRect::MovementType::Clamped);
        m_Scroll->set_horizontal(false);
    });
    ES::PointerEventData* wheel = Pointer(0, 0);
    wheel->scrollDelta = VE::Vector2{0, -1000};
    Managed([&] { m_Scroll->OnScroll(wheel); });
    EXPECT_FLOAT_EQ(400, ContentPosition().y) << "exactly at the bottom limit";
    // A purely horizontal delta scrolls a vertical-only view vertically.
    wheel->scrollDelta = VE::Vector2{-30, 0};
    Managed([&] { m_Scroll->OnScroll(wheel); });
    EXPECT_FLOAT_EQ(370, ContentPosition().y);
    EXPECT_FLOAT_EQ(0, ContentPosition().x);
}

TEST_F(ScrollRectTest, NormalisedPositionsMapTheHiddenLength)
{
    float top = 0, bottom = 0;
    Managed([&] {
        top = m_Scroll->get_verticalNormalizedPosition();
        m_Scroll->set_verticalNormalizedPosition(0);
        bottom = m_Scroll->get_verticalNormalizedPosition();
    });
    EXPECT_FLOAT_EQ(1, top);
    EXPECT_NEAR(0, bottom, 1e-4f);
    EXPECT_NEAR(400, ContentPosition().y, 0.01f);
    Managed([&] { m_Scroll->set_verticalNormalizedPosition(0.5f); });
    EXPECT_NEAR(200, ContentPosition().y, 0.01f);
    // Content as wide as the view: 0 or 1, never a fraction.
    Managed([&] { EXPECT_FLOAT_EQ(0, m_Scroll->get_horizontalNormalizedPosition()); });
    // Setting the position it has keeps the velocity.
    Managed([&] {
        m_Scroll->set_velocity({0, 50});
        m_Scroll->set_verticalNormalizedPosition(0.5f);
    });
    EXPECT_FLOAT_EQ(50, m_Scroll->get_velocity().y);
}

TEST_F(ScrollRectTest, AutoHideScrollbarsShowOnlyWhenNeeded)
{
    VE::GameObject* hBar = NewUIObject("h", m_ViewObject);
    VE::GameObject* vBar = NewUIObject("v", m_ViewObject);
    auto* horizontal = static_cast<VE::UI::Scrollbar*>(AddScript(hBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    auto* vertical = static_cast<VE::UI::Scrollbar*>(AddScript(vBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    Managed([&] {
        m_Scroll->set_horizontalScrollbar(horizontal);
        m_Scroll->set_verticalScrollbar(vertical);
        m_Scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHide);
        m_Scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::Permanent);
    });
    Frame(1.0 / 60);
    Managed([&] {
        EXPECT_FALSE(hBar->get_activeSelf()) << "the content fits across";
        EXPECT_TRUE(vBar->get_activeSelf());
        EXPECT_NEAR(200.0f / 600.0f, vertical->get_size(), 1e-5f);
        // The scrollbar drives the view.
        vertical->set_value(0);
    });
    EXPECT_NEAR(400, ContentPosition().y, 0.01f);
    // Disabled, the view no longer hears its scrollbar.
    Managed([&] {
        m_Scroll->set_enabled(false);
        vertical->set_value(1);
    });
    EXPECT_NEAR(400, ContentPosition().y, 0.01f);
}

TEST_F(ScrollRectTest, AFrameWithoutTimeLeavesNoNaN)
{
    ES::PointerEventData* data = Pointer(0, 0);
    Frame(1.0 / 60);
    Managed([&] {
        m_Scroll->OnBeginDrag(data);
        data->position = VE::Vector2{0, -80};
        m_Scroll->OnDrag(data);
        m_Scroll->MoveBy(0);
        // The frame's drag is reported all the same.
        EXPECT_EQ(m_Scroll->m_PrevPosition.y, RectOf(m_ContentObject)->get_anchoredPosition().y);
        m_Scroll->OnEndDrag(data);
        m_Scroll->MoveBy(0);
    });
    EXPECT_FALSE(std::isnan(m_Scroll->get_velocity().y));
    // It still springs back afterwards.
    for (int i = 0; i < 120; ++i)
        Frame(1.0 / 60);
    EXPECT_NEAR(0, ContentPosition().y, 0.01f);
}

// A script may set the value event to null: moving the content then raises
// a null reference for the event dispatch to log, not a crash.
TEST_F(ScrollRectTest, AValueEventSetToNullRaisesANullReference)
{
    Managed([&] { m_Scroll->set_onValueChanged(nullptr); });
    Frame(1.0 / 60);
    Managed([&] { RectOf(m_ContentObject)->set_anchoredPosition({0, 50}); });
    AdvanceTime(1.0 / 60);
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { m_Scroll->LateUpdate(); })));
}

// A scrollbar given while the view has no content is not taken into the
// cached hierarchy data until the next pre-layout: a layout step before
// that leaves it alone instead of laying out a scrollbar rect it does not
// know yet.
TEST_F(ScrollRectTest, AScrollbarGivenBeforeTheContentWaitsForTheNextPass)
{
    VE::GameObject* frame = NewUIObject("frame");
    VE::GameObject* viewport = NewUIObject("viewport", frame);
    VE::GameObject* vBar = NewUIObject("v", frame);
    VE::GameObject* hBar = NewUIObject("h", frame);
    VE::GameObject* content = NewUIObject("content", viewport);
    auto* vertical = static_cast<VE::UI::Scrollbar*>(AddScript(vBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    auto* horizontal = static_cast<VE::UI::Scrollbar*>(AddScript(hBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    auto* scroll = static_cast<ScrollRect*>(AddScript(frame, UIClass("VelmoEngine.UI", "ScrollRect")));
    Managed([&] {
        scroll->set_viewport(RectOf(viewport));
        scroll->set_verticalScrollbar(vertical);
        scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    ASSERT_TRUE(scroll->m_VSliderExpand);
    Managed([&] {
        scroll->set_horizontalScrollbar(horizontal);
        scroll->set_content(RectOf(content));
        RectOf(hBar)->set_anchorMin({0.25f, 0});
    });
    EXPECT_EQ(nullptr, RunAsInternalCall([&] { scroll->SetLayoutVertical(); }));
    Managed([&] { EXPECT_FLOAT_EQ(0.25f, RectOf(hBar)->get_anchorMin().x); });
    // The next pass takes it in and stretches it across the frame.
    Managed([&] {
        scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::Permanent);
        VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
        EXPECT_FLOAT_EQ(0, RectOf(hBar)->get_anchorMin().x);
    });
}

// A viewport destroyed under a running view counts as none, as every
// destroyed engine object does: the view falls back to its own rect and
// keeps scrolling instead of raising a null reference every frame.
TEST_F(ScrollRectTest, ADestroyedViewportFallsBackToTheOwnRect)
{
    VE::GameObject* viewport = NewViewport();
    Managed([&] { m_Scroll->set_viewport(RectOf(viewport)); });
    Frame(1.0 / 60);
    Managed([&] { VE::Object::DestroyImmediate(viewport); });
    AdvanceTime(1.0 / 60);
    EXPECT_EQ(nullptr, RunAsInternalCall([&] { m_Scroll->LateUpdate(); }));
    Managed([&] {
        EXPECT_EQ(RectOf(m_ViewObject), m_Scroll->get_viewRect());
        m_Scroll->set_verticalNormalizedPosition(0);
    });
    EXPECT_NEAR(400, ContentPosition().y, 0.01f) << "the own 200-unit view's bottom limit";
}

// A viewport given after the view was first measured takes over from the
// one measured before.
TEST_F(ScrollRectTest, AViewportGivenLaterReplacesTheMeasuredView)
{
    VE::GameObject* viewport = NewViewport();
    Frame(1.0 / 60);
    Managed([&] {
        m_Scroll->set_viewport(RectOf(viewport));
        EXPECT_EQ(RectOf(viewport), m_Scroll->get_viewRect());
        m_Scroll->set_verticalNormalizedPosition(0);
    });
    // The centred 100-unit viewport's low edge lies 50 above the view's.
    EXPECT_NEAR(450, ContentPosition().y, 0.01f);
}

// In the expand mode with both scrollbars needed, the viewport gives up each
// scrollbar's size plus its spacing, and each scrollbar is shortened by the
// other's size plus spacing.
TEST_F(ScrollRectTest, ExpandingScrollbarsShareTheFrameWithTheViewport)
{
    VE::GameObject* frame = NewUIObject("frame");
    VE::GameObject* viewport = NewUIObject("viewport", frame);
    VE::GameObject* content = NewUIObject("content", viewport);
    VE::GameObject* hBar = NewUIObject("h", frame);
    VE::GameObject* vBar = NewUIObject("v", frame);
    auto* horizontal = static_cast<VE::UI::Scrollbar*>(AddScript(hBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    auto* vertical = static_cast<VE::UI::Scrollbar*>(AddScript(vBar, UIClass("VelmoEngine.UI", "Scrollbar")));
    auto* scroll = static_cast<ScrollRect*>(AddScript(frame, UIClass("VelmoEngine.UI", "ScrollRect")));
    Managed([&] {
        RectOf(frame)->set_sizeDelta({200, 200});
        RectOf(content)->set_sizeDelta({400, 400});
        RectOf(hBar)->set_sizeDelta({200, 20});
        RectOf(vBar)->set_sizeDelta({20, 200});
        scroll->set_content(RectOf(content));
        scroll->set_viewport(RectOf(viewport));
        scroll->set_horizontalScrollbar(horizontal);
        scroll->set_verticalScrollbar(vertical);
        scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        scroll->set_horizontalScrollbarSpacing(-3);
        scroll->set_verticalScrollbarSpacing(2);
        VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    ASSERT_TRUE(scroll->m_HSliderExpand && scroll->m_VSliderExpand);
    Managed([&] {
        const VE::Vector2 view = RectOf(viewport)->get_sizeDelta();
        EXPECT_FLOAT_EQ(-(20 + 2), view.x);
        EXPECT_FLOAT_EQ(-(20 - 3), view.y);
        EXPECT_FLOAT_EQ(-(20 + 2), RectOf(hBar)->get_sizeDelta().x);
        EXPECT_FLOAT_EQ(0, RectOf(hBar)->get_anchorMin().x);
        EXPECT_FLOAT_EQ(1, RectOf(hBar)->get_anchorMax().x);
        EXPECT_FLOAT_EQ(-(20 - 3), RectOf(vBar)->get_sizeDelta().y);
        EXPECT_FLOAT_EQ(1, RectOf(vBar)->get_anchorMax().y);
    });
}
