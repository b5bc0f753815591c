// Colour and float tweens and their runner.

#include <cstdio>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace tween_tests
{

namespace
{
namespace VE = VelmoEngine;
using VE::UI::ColorTween;
using VE::UI::FloatTween;

std::string Text(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(v));
    return text;
}

// Journals the values it is called with.
class Sink : public XentraObject
{
public:
    static void TakeColor(VE::Color c) { UIJournal().push_back(Text(c.r) + " " + Text(c.g) + " " + Text(c.b) + " " + Text(c.a)); }
    static void TakeFloat(float v) { UIJournal().push_back(Text(v)); }
};

// A plain behaviour to host tweens.
class Host : public VE::MonoBehaviour
{
};

void RegisterTweenTestClasses(XentraImage* image)
{
    XentraClassBuilder<Sink, XentraObject>(image, "UITests", "Sink").Method("TakeColor", &Sink::TakeColor).Method("TakeFloat", &Sink::TakeFloat);
    XentraClassBuilder<Host, VE::MonoBehaviour>(image, "UITests", "TweenHost");
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterTweenTestClasses), true);

class TweenTest : public UILibraryTest
{
protected:
    template<class T>
    static VE::Events::EventCallbackT<T>* Callback(const char* method)
    {
        XentraClass* sink = XentraClassOf<Sink>::Get();
        return static_cast<VE::Events::EventCallbackT<T>*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallbackT<T> >::Get(), nullptr, sink->FindMethod(method, 1)));
    }
    ColorTween RedToBlue(ColorTween::ColorTweenMode mode)
    {
        ColorTween tween{};
        tween.m_StartColor = {1, 0, 0, 1};
        tween.m_TargetColor = {0, 0, 1, 0};
        tween.m_TweenMode = mode;
        Managed([&] { tween.AddOnChangedCallback(Callback<VE::Color>("TakeColor")); });
        return tween;
    }
};

TEST_F(TweenTest, ColourModesKeepTheChannelsTheyDoNotTween)
{
    (void)TestClass("Sink");
    Managed([&] {
        RedToBlue(ColorTween::ColorTweenMode::RGB).TweenValue(0.5f);
        RedToBlue(ColorTween::ColorTweenMode::Alpha).TweenValue(0.5f);
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(0.5f);
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(1.5f);
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(-1);
        ColorTween silent{};
        silent.TweenValue(0.5f);
    });
    const std::vector<std::string> expected = {"0.50 0.00 0.50 1.00", "1.00 0.00 0.00 0.50", "0.50 0.00 0.50 0.50",
                                               "0.00 0.00 1.00 0.00", "1.00 0.00 0.00 1.00"};
    EXPECT_EQ(UIJournal(), expected);
}

TEST_F(TweenTest, ACoroutineAdvancesByFrameTimeAndAppliesTheEndTwice)
{
    (void)TestClass("Sink");
    FloatTween tween{};
    tween.m_StartValue = 0;
    tween.m_TargetValue = 1;
    tween.m_Duration = 0.1f;
    tween.m_IgnoreTimeScale = true;
    Managed([&] { tween.AddOnChangedCallback(Callback<float>("TakeFloat")); });
    XentraIEnumerator* routine = nullptr;
    Managed([&] { routine = VE::UI::TweenRunner<FloatTween>::Start(tween); });
    std::vector<bool> steps;
    AdvanceTime(0.04); // the clock's first frame
    for (int i = 0; i < 5; ++i)
    {
        AdvanceTime(0.04);
        Managed([&] { steps.push_back(routine->MoveNext()); });
    }
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.40", "0.80", "1.00", "1.00"}));
    EXPECT_EQ(steps, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(Raise([&] { routine->Reset(); }).klass, "System.NotSupportedException");
}

TEST_F(TweenTest, TheRunnerNeedsAnActiveHostAndReplacesItsRunningTween)
{
    VE::GameObject* holder = NewUIObject("host");
    auto* host = static_cast<VE::MonoBehaviour*>(AddScript(holder, TestClass("TweenHost")));
    FloatTween tween{};
    tween.m_TargetValue = 2;
    tween.m_Duration = 1;
    Managed([&] {
        tween.AddOnChangedCallback(Callback<float>("TakeFloat"));
        auto* orphan = VE::UI::TweenRunner<FloatTween>::New();
        orphan->StartTween(tween);
        auto* runner = VE::UI::TweenRunner<FloatTween>::New();
        runner->Init(host);
        runner->StartTween(tween);
        XentraIEnumerator* first = runner->m_Tween;
        runner->StartTween(tween);
        EXPECT_NE(runner->m_Tween, first);
        runner->StopTween();
        EXPECT_EQ(runner->m_Tween, nullptr);
        holder->SetActive(false);
        runner->StartTween(tween);
        EXPECT_EQ(runner->m_Tween, nullptr);
    });
    EXPECT_EQ(CountLogged("Coroutine container not configured"), 1);
    // Each started coroutine takes its first step at once; the inactive
    // host's tween jumps to its end.
    ASSERT_EQ(UIJournal().size(), 3u);
    EXPECT_EQ(UIJournal().back(), "2.00");
}
} // namespace

}  // namespace tween_tests
