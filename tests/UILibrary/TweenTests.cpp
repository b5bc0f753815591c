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

// Two fixed decimals turn a float into text that compares as a plain string, so 0.4f becomes
// "0.40" and small rounding errors vanish. The write stops at the buffer's size.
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
    // Each call adds exactly one entry, channels in the order r, g, b, a, so the journal's length
    // also counts the callbacks made.
    static void TakeColor(VE::Color c) { UIJournal().push_back(Text(c.r) + " " + Text(c.g) + " " + Text(c.b) + " " + Text(c.a)); }
    static void TakeFloat(float v) { UIJournal().push_back(Text(v)); }
};

// A plain behaviour to host tweens.
class Host : public VE::MonoBehaviour
{
};

void RegisterTweenTestClasses(XentraImage* image)
{
    // Callback looks these methods up by name and parameter count, so the names here and in the
    // tests must agree.
    XentraClassBuilder<Sink, XentraObject>(image, "UITests", "Sink").Method("TakeColor", &Sink::TakeColor).Method("TakeFloat", &Sink::TakeFloat);
    // The managed name is "TweenHost", not the C++ name, and TestClass needs the managed one.
    XentraClassBuilder<Host, VE::MonoBehaviour>(image, "UITests", "TweenHost");
}

// The comma expression adds the registrar during static initialisation, before a test runs, and
// then yields true. The registrar list is a function-local static, so it exists however the source
// files are initialised.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterTweenTestClasses), true);

class TweenTest : public UILibraryTest
{
protected:
    // T has to be the parameter type of the named method: the lookup compares only the name and a
    // count of one, and the cast checks nothing. The methods are static, hence the null target.
    template<class T>
    static VE::Events::EventCallbackT<T>* Callback(const char* method)
    {
        XentraClass* sink = XentraClassOf<Sink>::Get();
        return static_cast<VE::Events::EventCallbackT<T>*>(
            xentra_delegate_new(XentraClassOf<VE::Events::EventCallbackT<T> >::Get(), nullptr, sink->FindMethod(method, 1)));
    }
    // Start and target differ in red, blue and alpha, so a mode that touches a channel it should
    // leave alone shows up in the journal. The tween is returned by value with its callback
    // already attached.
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
        // Halfway, RGB mode gives 0.5, 0, 0.5 and keeps the start's alpha of 1. Alpha mode keeps
        // the start's red and moves only alpha, to 0.5.
        RedToBlue(ColorTween::ColorTweenMode::RGB).TweenValue(0.5f);
        RedToBlue(ColorTween::ColorTweenMode::Alpha).TweenValue(0.5f);
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(0.5f);
        // Fractions outside 0 to 1 are clamped. Without that, 1.5 would give red -0.50 and blue
        // 1.50 instead of the target, and -1 would give red 2.00 instead of the start.
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(1.5f);
        RedToBlue(ColorTween::ColorTweenMode::All).TweenValue(-1);
        // With no callback attached the call returns quietly, which is why six calls leave five
        // entries.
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
    // Frames of 0.04 s against 0.1 s give 0.04 / 0.1 = 0.40, then 0.80, then 1.2 clamped to 1.00.
    // The fourth step finds the time used up, applies 1.00 once more and ends.
    tween.m_Duration = 0.1f;
    tween.m_IgnoreTimeScale = true;
    Managed([&] { tween.AddOnChangedCallback(Callback<float>("TakeFloat")); });
    XentraIEnumerator* routine = nullptr;
    // Start only makes the enumerator; nothing is journalled until the first MoveNext.
    Managed([&] { routine = VE::UI::TweenRunner<FloatTween>::Start(tween); });
    std::vector<bool> steps;
    AdvanceTime(0.04); // the clock's first frame
    for (int i = 0; i < 5; ++i)
    {
        // The clock moves before the step, because each step adds the current frame's time to what
        // has elapsed.
        AdvanceTime(0.04);
        Managed([&] { steps.push_back(routine->MoveNext()); });
    }
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"0.40", "0.80", "1.00", "1.00"}));
    // The fourth step returns false although it still journals a value; the fifth returns false
    // and journals nothing.
    EXPECT_EQ(steps, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(Raise([&] { routine->Reset(); }).klass, "System.NotSupportedException");
}

TEST_F(TweenTest, TheRunnerNeedsAnActiveHostAndReplacesItsRunningTween)
{
    VE::GameObject* holder = NewUIObject("host");
    auto* host = static_cast<VE::MonoBehaviour*>(AddScript(holder, TestClass("TweenHost")));
    FloatTween tween{};
    // The start value stays 0 from the empty initialiser, so the end of this tween reads "2.00".
    tween.m_TargetValue = 2;
    tween.m_Duration = 1;
    Managed([&] {
        tween.AddOnChangedCallback(Callback<float>("TakeFloat"));
        // This runner never gets Init, so StartTween logs the missing container and neither steps
        // nor journals.
        auto* orphan = VE::UI::TweenRunner<FloatTween>::New();
        orphan->StartTween(tween);
        auto* runner = VE::UI::TweenRunner<FloatTween>::New();
        runner->Init(host);
        runner->StartTween(tween);
        XentraIEnumerator* first = runner->m_Tween;
        // Starting again stops the running coroutine and makes a new enumerator, so the pointer
        // must differ from the one kept in first.
        runner->StartTween(tween);
        EXPECT_NE(runner->m_Tween, first);
        runner->StopTween();
        EXPECT_EQ(runner->m_Tween, nullptr);
        // StopTween has already cleared m_Tween, so the null checked below shows that an inactive
        // host gets no coroutine stored.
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

// What a script does with tweens: the properties and the two getter methods
// by name on the value, and the tween-value interface resolved on the boxed
// value and called through.
class TweenScriptTest : public TweenTest
{
protected:
    // The method's boxed result, or null (a missing method fails the test).
    static XentraObject* Call(XentraClass* klass, void* value, const char* name, void* argument = nullptr)
    {
        // The presence of an argument picks the overload: none means a getter with no parameters,
        // one means a setter.
        const XentraMethod* method = klass->FindMethod(name, argument ? 1 : 0);
        EXPECT_NE(nullptr, method) << name;
        if (!method)
            return nullptr;
        void* args[1] = {argument};
        XentraException* raised = nullptr;
        // The receiver is the address of the tween itself, so a setter invoked here writes
        // straight into the caller's local variable.
        XentraObject* result = xentra_runtime_invoke(method, value, args, &raised);
        EXPECT_EQ(nullptr, raised) << name;
        return result;
    }
    template<class T>
    static T Unboxed(XentraObject* boxed)
    {
        // A null box gives a default value, so a call that has already failed its expectation does
        // not also crash the test. T must match the boxed type's layout.
        return boxed ? *static_cast<T*>(xentra_object_unbox(boxed)) : T{};
    }
    // The interface's method as the boxed value's class implements it.
    static const XentraMethod* Through(XentraObject* boxed, const char* name, int parameters)
    {
        const XentraMethod* declared = UIClass("VelmoEngine.UI.CoroutineTween", "ITweenValue")->FindMethod(name, parameters);
        EXPECT_NE(nullptr, declared) << name;
        const XentraMethod* found = declared ? xentra_object_get_virtual_method(boxed, declared) : nullptr;
        EXPECT_TRUE(found && found->GetClass() == boxed->GetClass()) << name;
        // Only a method declared by the boxed value's own class is passed on; finding the
        // interface's declaration instead counts as a failure.
        return found && found->GetClass() == boxed->GetClass() ? found : nullptr;
    }
    static XentraObject* CallThrough(XentraObject* boxed, const char* name, void* argument = nullptr)
    {
        const XentraMethod* method = Through(boxed, name, argument ? 1 : 0);
        if (!method)
            return nullptr;
        void* args[1] = {argument};
        XentraException* raised = nullptr;
        // Methods of a value type take the address of the data inside the box, not the box itself.
        XentraObject* result = xentra_runtime_invoke(method, xentra_object_unbox(boxed), args, &raised);
        EXPECT_EQ(nullptr, raised) << name;
        return result;
    }
};

TEST_F(TweenScriptTest, PropertiesAndGettersReadAndWriteTheFields)
{
    XentraClass* colorClass = UIClass("VelmoEngine.UI.CoroutineTween", "ColorTween");
    XentraClass* floatClass = UIClass("VelmoEngine.UI.CoroutineTween", "FloatTween");
    ASSERT_NE(nullptr, colorClass);
    ASSERT_NE(nullptr, floatClass);
    ColorTween c{};
    VE::Color start{1, 0, 0, 1}, target{0, 0, 1, 0};
    // The enum travels as its 32-bit integer, both into the setter and out of the getter.
    int32_t mode = static_cast<int32_t>(ColorTween::ColorTweenMode::Alpha);
    float duration = 0.25f;
    bool ignore = true;
    Call(colorClass, &c, "set_startColor", &start);
    Call(colorClass, &c, "set_targetColor", &target);
    Call(colorClass, &c, "set_tweenMode", &mode);
    Call(colorClass, &c, "set_duration", &duration);
    Call(colorClass, &c, "set_ignoreTimeScale", &ignore);
    EXPECT_EQ(1.0f, c.m_StartColor.r);
    EXPECT_EQ(1.0f, c.m_TargetColor.b);
    EXPECT_EQ(ColorTween::ColorTweenMode::Alpha, c.m_TweenMode);
    EXPECT_EQ(0.25f, c.m_Duration);
    EXPECT_TRUE(c.m_IgnoreTimeScale);
    EXPECT_EQ(1.0f, Unboxed<VE::Color>(Call(colorClass, &c, "get_targetColor")).b);
    EXPECT_EQ(mode, Unboxed<int32_t>(Call(colorClass, &c, "get_tweenMode")));
    EXPECT_EQ(0.25f, Unboxed<float>(Call(colorClass, &c, "GetDuration")));
    EXPECT_TRUE(Unboxed<bool>(Call(colorClass, &c, "GetIgnoreTimescale")));

    FloatTween f{};
    float from = 2, to = 4;
    duration = 0.5f;
    ignore = false;
    // An empty tween already holds false, so the flag is set first; otherwise a setter that did
    // nothing would pass.
    f.m_IgnoreTimeScale = true;
    Call(floatClass, &f, "set_startValue", &from);
    Call(floatClass, &f, "set_targetValue", &to);
    Call(floatClass, &f, "set_duration", &duration);
    Call(floatClass, &f, "set_ignoreTimeScale", &ignore);
    // 2, 4 and 0.5 are exact in binary, so comparing floats for equality is sound here.
    EXPECT_EQ((std::vector<float>{2, 4, 0.5f}), (std::vector<float>{f.m_StartValue, f.m_TargetValue, f.m_Duration}));
    EXPECT_FALSE(f.m_IgnoreTimeScale);
    EXPECT_EQ(4.0f, Unboxed<float>(Call(floatClass, &f, "get_targetValue")));
    EXPECT_EQ(0.5f, Unboxed<float>(Call(floatClass, &f, "GetDuration")));
    EXPECT_FALSE(Unboxed<bool>(Call(floatClass, &f, "GetIgnoreTimescale")));
}

TEST_F(TweenScriptTest, BothTweensImplementTheTweenValueInterface)
{
    (void)TestClass("Sink");
    XentraClass* tweenValue = UIClass("VelmoEngine.UI.CoroutineTween", "ITweenValue");
    ASSERT_NE(nullptr, tweenValue);
    ASSERT_TRUE(tweenValue->IsInterface());
    FloatTween f{};
    f.m_StartValue = 2;
    f.m_TargetValue = 4;
    f.m_Duration = 0.5f;
    f.m_IgnoreTimeScale = true;
    Managed([&] { f.AddOnChangedCallback(Callback<float>("TakeFloat")); });
    ColorTween silent = RedToBlue(ColorTween::ColorTweenMode::All);
    // RedToBlue attached a callback; clearing it makes this tween's target invalid. Both tweens
    // get their final fields before they are boxed, since the calls below go to the boxes.
    silent.m_Target = nullptr;
    silent.m_Duration = 0.1f;
    XentraObject* boxedFloat = xentra_value_box(UIClass("VelmoEngine.UI.CoroutineTween", "FloatTween"), &f);
    XentraObject* boxedColor = xentra_value_box(UIClass("VelmoEngine.UI.CoroutineTween", "ColorTween"), &silent);
    ASSERT_NE(nullptr, boxedFloat);
    ASSERT_NE(nullptr, boxedColor);
    EXPECT_TRUE(boxedFloat->GetClass()->IsSubclassOf(tweenValue));
    EXPECT_TRUE(boxedColor->GetClass()->IsSubclassOf(tweenValue));

    // The float tween gives 2 + (4 - 2) * 0.5 = 3.00.
    float half = 0.5f;
    CallThrough(boxedFloat, "TweenValue", &half);
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"3.00"}));
    EXPECT_EQ(0.5f, Unboxed<float>(CallThrough(boxedFloat, "get_duration")));
    EXPECT_TRUE(Unboxed<bool>(CallThrough(boxedFloat, "get_ignoreTimeScale")));
    EXPECT_TRUE(Unboxed<bool>(CallThrough(boxedFloat, "ValidTarget")));
    // A colour tween without a callback: not a valid target, and applying
    // it does nothing.
    EXPECT_FALSE(Unboxed<bool>(CallThrough(boxedColor, "ValidTarget")));
    EXPECT_EQ(0.1f, Unboxed<float>(CallThrough(boxedColor, "get_duration")));
    CallThrough(boxedColor, "TweenValue", &half);
    // The count is still one, so the colour tween's call added nothing.
    EXPECT_EQ(1u, UIJournal().size());
}
} // namespace

}  // namespace tween_tests
