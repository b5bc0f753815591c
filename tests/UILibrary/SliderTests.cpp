// The slider's values, limits, visuals and key moves.

#include <initializer_list>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace slider_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::Slider;

// Listener class for the tests here: its static method writes each value it is sent to the shared
// UIJournal, so a test can compare the exact list of change events, in order, with strings such as
// "0.25". It has to be a registered class, because the listeners are built from a method looked up
// by name.
class SliderLog : public XentraObject
{
public:
    // std::to_string writes six decimals and substr keeps the first four characters, so 0.25
    // becomes "0.25" and 5 becomes "5.00". The rest is cut off, not rounded: 0.729990 would be
    // logged as "0.72".
    static void Changed(float v) { UIJournal().push_back(std::to_string(v).substr(0, 4)); }
};

void RegisterSliderTestClasses(XentraImage* image)
{
    // The name given here must match the FindMethod("Changed", 1) calls that build the listeners.
    XentraClassBuilder<SliderLog, XentraObject>(image, "UITests", "SliderLog").Method("Changed", &SliderLog::Changed);
}

// The comma expression runs AddTestClasses while statics are initialised and then yields true,
// which gives the call a variable to hang on.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterSliderTestClasses), true);

class SliderTest : public UILibraryTest
{
protected:
    // Builds a slider with a fill and a handle, each under an area of its own, and leaves their
    // rects in m_Fill and m_Handle. A second call overwrites both members, so they belong to the
    // newest slider. The listener goes on last, so nothing set up here reaches the journal.
    Slider* NewSlider()
    {
        VE::GameObject* go = NewUIObject("slider");
        VE::GameObject* fillArea = NewUIObject("fill area", go);
        VE::GameObject* fill = NewUIObject("fill", fillArea);
        VE::GameObject* handleArea = NewUIObject("handle area", go);
        VE::GameObject* handle = NewUIObject("handle", handleArea);
        m_Fill = RectOf(fill);
        m_Handle = RectOf(handle);
        auto* slider = static_cast<Slider*>(AddScript(go, UIClass("VelmoEngine.UI", "Slider")));
        Managed([&] {
            slider->set_fillRect(m_Fill);
            slider->set_handleRect(m_Handle);
            // The delegate gets a null target because Changed is static; the 1 stands for its
            // single float parameter.
            slider->get_onValueChanged()->AddListener(static_cast<VE::Events::EventCallbackT<float>*>(xentra_delegate_new(
                XentraClassOf<VE::Events::EventCallbackT<float> >::Get(), nullptr, XentraClassOf<SliderLog>::Get()->FindMethod("Changed", 1))));
        });
        return slider;
    }
    // A 100-wide track from the world origin whose areas fill it.
    static void TrackFromOrigin(VE::RectTransform* track, std::initializer_list<VE::RectTransform*> areas)
    {
        // With both anchors on one corner the sizeDelta is the whole size, so the track is exactly
        // 100 by 20. Pointer x then reads as a percentage: 25 means a quarter of the way along.
        track->set_anchorMin({0, 0});
        track->set_anchorMax({0, 0});
        track->set_pivot({0, 0});
        track->set_sizeDelta({100, 20});
        for (VE::RectTransform* area : areas)
        {
            // Anchors from 0 to 1 with a zero sizeDelta give the area the same rect as the track,
            // so a position measured against either one comes out alike.
            area->set_anchorMin({0, 0});
            area->set_anchorMax({1, 1});
            area->set_pivot({0, 0});
            area->set_sizeDelta({0, 0});
            area->set_anchoredPosition({0, 0});
        }
    }
    VE::RectTransform* m_Fill = nullptr;
    VE::RectTransform* m_Handle = nullptr;
};

TEST_F(SliderTest, WholeNumberValuesRoundHalfToEvenInsideTheLimits)
{
    Slider* slider = NewSlider();
    Managed([&] {
        slider->set_maxValue(10);
        slider->set_wholeNumbers(true);
        const struct
        {
            // The two halves tell the rounding rules apart: rounding half up would store 3 for
            // 2.5, while half to even stores 2, and 3.5 gives 4 under both. The last two rows
            // check the limits, 12 stopping at 10 and -3 at 0.
            float input, stored;
        } cases[] = {{2.5f, 2}, {3.5f, 4}, {12, 10}, {-3, 0}};
        for (const auto& c : cases)
        {
            slider->set_value(c.input);
            EXPECT_EQ(slider->get_value(), c.stored) << c.input;
        }
        // The loop has just logged its own changes and left the slider at 0, which is what makes
        // the next set_value(0) a call without a change.
        UIJournal().clear();
        slider->set_value(0); // unchanged: nothing sent
        slider->set_value(3);
        slider->set_minValue(5); // the clamp moves the value and tells
        EXPECT_EQ(slider->get_value(), 5.0f);
        // Minimum and maximum are now both 5, so a plain (value - min) / (max - min) would be 0 /
        // 0; the normalized value has to be 0 instead. The value stays 5, so no third entry is
        // logged.
        slider->set_maxValue(5);
        EXPECT_EQ(slider->get_normalizedValue(), 0.0f);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"3.00", "5.00"}));
}

TEST_F(SliderTest, ARightToLeftSliderFillsFromTheRight)
{
    Slider* slider = NewSlider();
    Managed([&] {
        // Reversed, a value of 0.25 is measured from the right: the fill runs from 1 - 0.25 = 0.75
        // to 1, and both handle anchors meet at 0.75.
        slider->set_direction(Slider::Direction::RightToLeft);
        slider->set_value(0.25f);
        EXPECT_FLOAT_EQ(m_Fill->get_anchorMin().x, 0.75f);
        EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().x, 1.0f);
        EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().x, 0.75f);
        EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().x, 0.75f);
    });
}

TEST_F(SliderTest, MovesStepAlongTheAxisAndRightButtonPressesDoNothing)
{
    Slider* slider = NewSlider();
    Managed([&] {
        ES::AxisEventData* move = ES::AxisEventData::New(nullptr);
        move->moveDir = ES::MoveDirection::Right;
        // On the starting range of 0 to 1 a move adds a tenth of the range.
        slider->OnMove(move);
        EXPECT_FLOAT_EQ(slider->get_value(), 0.1f);
        slider->set_wholeNumbers(true);
        slider->set_maxValue(10);
        // On whole numbers from 0 to 10 the same move lands on exactly 1.
        slider->OnMove(move);
        EXPECT_EQ(slider->get_value(), 1.0f);
        ES::PointerEventData* press = ES::PointerEventData::New(nullptr);
        press->button = ES::InputButton::Right;
        slider->OnPointerDown(press);
        EXPECT_FALSE(slider->m_IsPointerDown);
    });
}

// An explicit neighbour that was destroyed is no neighbour: the move steps.
TEST_F(SliderTest, AMoveTowardsADestroyedExplicitNeighbourSteps)
{
    Slider* slider = NewSlider();
    auto* neighbour = static_cast<Slider*>(AddScript(NewUIObject("neighbour"), UIClass("VelmoEngine.UI", "Slider")));
    Managed([&] {
        // nav is a local copy, so the edits below count only once set_navigation hands it back.
        VE::UI::Navigation nav = slider->get_navigation();
        nav.m_Mode = VE::UI::Navigation::Mode::Explicit;
        nav.m_SelectOnRight = neighbour;
        slider->set_navigation(nav);
        // The neighbour dies after the navigation was stored, so the slider was given a live
        // object that has since gone stale. If the move still went to it, the value would stay at
        // 0 and not reach 0.1.
        VE::Object::DestroyImmediate(neighbour->get_gameObject());
        ES::AxisEventData* move = ES::AxisEventData::New(nullptr);
        move->moveDir = ES::MoveDirection::Right;
        slider->OnMove(move);
        EXPECT_FLOAT_EQ(slider->get_value(), 0.1f);
    });
}

TEST_F(SliderTest, ScrollbarValuesStepAndTheHandleSpansItsSize)
{
    VE::GameObject* go = NewUIObject("scrollbar");
    VE::GameObject* area = NewUIObject("sliding area", go);
    VE::GameObject* handle = NewUIObject("handle", area);
    auto* bar = static_cast<VE::UI::Scrollbar*>(AddScript(go, UIClass("VelmoEngine.UI", "Scrollbar")));
    Managed([&] {
        bar->set_handleRect(RectOf(handle));
        bar->get_onValueChanged()->AddListener(static_cast<VE::Events::EventCallbackT<float>*>(xentra_delegate_new(
            XentraClassOf<VE::Events::EventCallbackT<float> >::Get(), nullptr, XentraClassOf<SliderLog>::Get()->FindMethod("Changed", 1))));
        bar->set_numberOfSteps(3);
        // Three steps allow the values 0, 0.5 and 1. m_Value is written directly, past the setter,
        // to show that get_value does the rounding: 0.25 * 2 = 0.5 goes to the even 0, and 0.75 *
        // 2 = 1.5 goes to 2, which reads back as 1.
        bar->m_Value = 0.25f;
        EXPECT_EQ(bar->get_value(), 0.0f);
        bar->m_Value = 0.75f;
        EXPECT_EQ(bar->get_value(), 1.0f);
        // With no steps set the value is continuous, and a move uses a step of 0.1.
        bar->set_numberOfSteps(0);
        EXPECT_FLOAT_EQ(bar->get_stepSize(), 0.1f);
        // Sizes are held to at most 1, the full track.
        bar->set_size(1.5f);
        EXPECT_EQ(bar->get_size(), 1.0f);
        bar->set_size(0.2f);
        UIJournal().clear();
        bar->Set(0.75f, true);  // raw value unchanged: no event
        bar->Set(0.5f, false);  // never notifies
        bar->set_direction(VE::UI::Scrollbar::Direction::RightToLeft);
        // The silent Set left the value at 0.5, so this is a change and logs "0.00". Reversed,
        // value 0 puts the handle at the right end, and its size of 0.2 makes it span 0.8 to 1.
        bar->set_value(0);
        EXPECT_FLOAT_EQ(RectOf(handle)->get_anchorMin().x, 0.8f);
        EXPECT_FLOAT_EQ(RectOf(handle)->get_anchorMax().x, 1.0f);
        ES::AxisEventData* move = ES::AxisEventData::New(nullptr);
        move->moveDir = ES::MoveDirection::Left;
        bar->OnMove(move); // reversed: left raises the value
        EXPECT_FLOAT_EQ(bar->get_value(), 0.1f);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.00", "0.10"}));
}

TEST_F(SliderTest, APressOnTheTrackJumpsToThePointerAndADragFollowsIt)
{
    Slider* slider = NewSlider();
    Managed([&] {
        TrackFromOrigin(static_cast<VE::RectTransform*>(slider->get_transform()),
                        {static_cast<VE::RectTransform*>(m_Fill->get_parent()), static_cast<VE::RectTransform*>(m_Handle->get_parent())});
        // A handle 4 wide at the left end does not reach x 25, so the press lands on bare track
        // and the value jumps to 25 / 100.
        m_Handle->set_sizeDelta({4, 0});
        ES::PointerEventData* press = ES::PointerEventData::New(nullptr);
        press->position = VE::Vector2{25, 10};
        slider->OnPointerDown(press);
        EXPECT_NEAR(slider->get_value(), 0.25f, 1e-4f);
        // The same event object is moved and reused, as one pointer held down would be; 73 / 100
        // gives 0.73.
        press->position = VE::Vector2{73, 10};
        slider->OnDrag(press);
        EXPECT_NEAR(slider->get_value(), 0.73f, 1e-4f);
    });
    // Stops the test before the index below if an entry is lacking. Two entries also mean one
    // event for the press and one for the drag.
    ASSERT_EQ(UIJournal().size(), 2u);
    EXPECT_EQ(UIJournal()[1], "0.73");
}

// A press on the track beside the handle pages the value towards the
// pointer at once and once a step while held, until the handle covers the
// pointer; a drag then puts the handle's centre under the pointer.
TEST_F(SliderTest, AScrollbarPressPagesTowardsThePointerAndADragCentresTheHandle)
{
    VE::GameObject* go = NewUIObject("scrollbar");
    VE::GameObject* area = NewUIObject("sliding area", go);
    VE::GameObject* handle = NewUIObject("handle", area);
    auto* bar = static_cast<VE::UI::Scrollbar*>(AddScript(go, UIClass("VelmoEngine.UI", "Scrollbar")));
    ES::PointerEventData* press = nullptr;
    Managed([&] {
        TrackFromOrigin(static_cast<VE::RectTransform*>(bar->get_transform()), {RectOf(area)});
        RectOf(handle)->set_sizeDelta({0, 0});
        bar->set_handleRect(RectOf(handle));
        // Size and value are set before the listener is added, so the journal starts with the
        // press. At size 0.2 the handle travels over 0.8 of the track, so value 0.8 places it from
        // 64 to 84, well to the right of the pointer at 10.
        bar->set_size(0.2f);
        bar->set_value(0.8f);
        bar->get_onValueChanged()->AddListener(static_cast<VE::Events::EventCallbackT<float>*>(xentra_delegate_new(
            XentraClassOf<VE::Events::EventCallbackT<float> >::Get(), nullptr, XentraClassOf<SliderLog>::Get()->FindMethod("Changed", 1))));
        press = ES::PointerEventData::New(nullptr);
        press->position = VE::Vector2{10, 10};
        bar->OnPointerDown(press);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.60"})) << "the first page comes with the press";
    // The held press's later steps, as the repeat runs them once a step.
    VE::UI::ClickRepeat* repeat = nullptr;
    Managed([&] {
        // The repeat is built by hand so that the test decides when each step runs.
        repeat = xentra_new<VE::UI::ClickRepeat>();
        repeat->scrollbar = bar;
        repeat->eventData = press;
        // Each page moves the value by 0.2, the handle's size. The handle's left edge goes from 48
        // to 32, 16 and 0; only the last position, 0 to 20, covers the pointer at 10. The fourth
        // step therefore changes nothing, yet still returns true because the press is held.
        for (int step = 0; step < 4; ++step)
            EXPECT_TRUE(repeat->MoveNext());
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.60", "0.40", "0.20", "0.00"})) << "no page once the handle covers the pointer";
    Managed([&] {
        bar->OnPointerUp(press);
        EXPECT_FALSE(repeat->MoveNext()) << "a release ends the repeat";
        UIJournal().clear();
        // The drag begins with the pointer at 10, the middle of the handle's 0 to 20 span.
        bar->OnBeginDrag(press);
        // A handle centred on 50 spans 40 to 60, and its left edge is at 0.4 of the track out of a
        // possible 0.8, so the value is 0.5.
        press->position = VE::Vector2{50, 10};
        bar->OnDrag(press);
        EXPECT_FLOAT_EQ(bar->get_value(), 0.5f);
        EXPECT_FLOAT_EQ(RectOf(handle)->get_anchorMin().x, 0.4f);
        EXPECT_FLOAT_EQ(RectOf(handle)->get_anchorMax().x, 0.6f);
    });
}
TEST_F(SliderTest, ASliderWhoseFillOrHandleWasDestroyedStillChangesItsValue)
{
    for (const bool destroyFill : {false, true})
    {
        // Each pass needs a new slider, since the last one lost a part.
        Slider* slider = NewSlider();
        Managed([&] {
            TrackFromOrigin(static_cast<VE::RectTransform*>(slider->get_transform()),
                            {static_cast<VE::RectTransform*>(m_Fill->get_parent()), static_cast<VE::RectTransform*>(m_Handle->get_parent())});
            m_Handle->set_sizeDelta({4, 0});
            VE::Object::DestroyImmediate((destroyFill ? m_Fill : m_Handle)->get_gameObject());
        });
        // Drops anything logged by the setup or the destruction, so only the changes made without
        // the part are compared.
        UIJournal().clear();
        Managed([&] {
            slider->set_value(0.5f);
            ES::PointerEventData* press = ES::PointerEventData::New(nullptr);
            press->position = VE::Vector2{25, 10};
            // One of the two areas still has its rect, and both cover the track, so x 25 gives
            // 0.25 whichever part is gone.
            slider->OnPointerDown(press);
            // Must cope with the lost part as well, and adds no entry of its own.
            slider->OnDidApplyAnimationProperties();
        });
        EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.50", "0.25"})) << (destroyFill ? "fill" : "handle") << " destroyed";
        Managed([&] { VE::Object::DestroyImmediate(slider->get_gameObject()); });
    }
}

TEST_F(SliderTest, AScrollbarWhoseHandleOrTrackWasDestroyedStillChangesItsValue)
{
    for (const bool destroyTrack : {false, true})
    {
        VE::GameObject* go = NewUIObject("scrollbar");
        VE::GameObject* area = NewUIObject("sliding area", go);
        VE::GameObject* handle = NewUIObject("handle", area);
        auto* bar = static_cast<VE::UI::Scrollbar*>(AddScript(go, UIClass("VelmoEngine.UI", "Scrollbar")));
        Managed([&] {
            TrackFromOrigin(static_cast<VE::RectTransform*>(bar->get_transform()), {RectOf(area)});
            bar->set_handleRect(RectOf(handle));
            bar->get_onValueChanged()->AddListener(static_cast<VE::Events::EventCallbackT<float>*>(xentra_delegate_new(
                XentraClassOf<VE::Events::EventCallbackT<float> >::Get(), nullptr, XentraClassOf<SliderLog>::Get()->FindMethod("Changed", 1))));
            // Destroying the area takes the handle with it, as its child; destroying the handle
            // alone leaves the area in place.
            VE::Object::DestroyImmediate(destroyTrack ? area : handle);
        });
        UIJournal().clear();
        Managed([&] {
            bar->set_value(0.5f);
            ES::PointerEventData* press = ES::PointerEventData::New(nullptr);
            press->position = VE::Vector2{90, 10};
            // From here on nothing is left to measure the pointer against, so a press and drag at
            // x 90 must leave the value at 0.5. The "0.50" from set_value is the only entry
            // expected.
            bar->OnPointerDown(press);
            bar->OnBeginDrag(press);
            bar->OnDrag(press);
            bar->OnPointerUp(press);
            // The resize makes the bar meet a change of its own rect with the handle gone; it must
            // not log anything either.
            static_cast<VE::RectTransform*>(bar->get_transform())->set_sizeDelta({200, 20});
        });
        EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.50"})) << (destroyTrack ? "track" : "handle") << " destroyed";
        Managed([&] { VE::Object::DestroyImmediate(go); });
    }
}
} // namespace

}  // namespace slider_tests
