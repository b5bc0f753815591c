/*
 * Turns a fraction of a fade into a colour or float, hands it to the tween's callback event, and
 * registers the tween types with the runtime. A tween has no event until its first
 * AddOnChangedCallback, and TweenValue does nothing before that. The free functions give the
 * header's templates access to frame time, logging and the reset error without pulling in those
 * headers.
 */
#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Takes the pointer by reference so that a newly made event lands in the tween's own field. Later
// calls find it there and return the same event, so listeners add up instead of replacing each
// other.
template<class Callback>
Callback* EnsureTarget(Callback*& target)
{
    if (target == nullptr)
    {
        target = static_cast<Callback*>(Events::NewInitialized(XentraClassOf<Callback>::Get()));
        // Callers use the result at once to add a listener, so a failed allocation has to raise
        // here rather than return null.
        if (!target)
            xentra_raise_out_of_memory();
    }
    return target;
}
} // namespace

// With the flag set, a tween keeps its pace while the game is slowed or paused through the time
// scale.
float TweenDeltaTime(bool ignoreTimeScale) { return ignoreTimeScale ? Time::get_unscaledDeltaTime() : Time::get_deltaTime(); }

// Declared noreturn in the header, so the call it forwards to must not come back.
void RaiseTweenResetNotSupported() { RaiseResetNotSupported(); }

void LogTweenWithoutHost() { Debug::LogWarning("Coroutine container not configured... did you forget to call Init?"); }

void ColorTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    // A fraction outside 0 to 1 is pulled to the nearer end, so 1.5 gives the target colour and
    // not one beyond it.
    const float t = Mathf::Clamp01(floatPercentage);
    Color newColor{m_StartColor.r + (m_TargetColor.r - m_StartColor.r) * t, m_StartColor.g + (m_TargetColor.g - m_StartColor.g) * t,
                   m_StartColor.b + (m_TargetColor.b - m_StartColor.b) * t, m_StartColor.a + (m_TargetColor.a - m_StartColor.a) * t};
    // All four channels were interpolated above; the ones the mode leaves out are now put back to
    // their start values. From (1, 0, 0, 0) to (0, 0, 1, 1) at 0.5 the blend is (0.5, 0, 0.5,
    // 0.5); Alpha sends (1, 0, 0, 0.5) and RGB sends (0.5, 0, 0.5, 0).
    if (m_TweenMode == ColorTweenMode::Alpha)
    {
        newColor.r = m_StartColor.r;
        newColor.g = m_StartColor.g;
        newColor.b = m_StartColor.b;
    }
    else if (m_TweenMode == ColorTweenMode::RGB)
        newColor.a = m_StartColor.a;
    m_Target->Invoke(newColor);
}

// Has to run before the tween is given to a runner: the runner keeps a copy, and a copy made while
// the target is still null never sees an event created later in the source.
void ColorTween::AddOnChangedCallback(Events::EventCallbackT<Color>* callback) { EnsureTarget(m_Target)->AddListener(callback); }

void FloatTween::TweenValue(float floatPercentage)
{
    if (!ValidTarget())
        return;
    // From 10 to 20, a fraction of 0.25 sends 12.5.
    m_Target->Invoke(Mathf::Lerp(m_StartValue, m_TargetValue, floatPercentage));
}

void FloatTween::AddOnChangedCallback(Events::EventCallbackT<float>* callback) { EnsureTarget(m_Target)->AddListener(callback); }

void RegisterTweenClasses(XentraImage* image)
{
    // The header's RegisterClasses spells out this same namespace, so a change here has to be made
    // there too.
    const char* const ns = "VelmoEngine.UI.CoroutineTween";
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ColorTweenCallback, Events::VelmoEvent1<Color> >(image, ns, "ColorTweenCallback", record);
    XentraClassBuilder<FloatTweenCallback, Events::VelmoEvent1<float> >(image, ns, "FloatTweenCallback", record);
    // Tween fields are private to scripts and left out of serialized data.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t abstractMember = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    // The class is kept because both tween builders below name it as the interface they implement.
    XentraClass* tweenValue =
        XentraClassBuilder<ITweenValue, XentraObject>(image, ns, "ITweenValue",
                                                  kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
            .Method("TweenValue", &ITweenValue::TweenValue, abstractMember)
            .Method("get_ignoreTimeScale", &ITweenValue::get_ignoreTimeScale, abstractMember)
            .Method("get_duration", &ITweenValue::get_duration, abstractMember)
            .Method("ValidTarget", &ITweenValue::ValidTarget, abstractMember);
    XentraClassBuilder<ColorTween> color(image, ns, "ColorTween");
    // Needs the colour builder to exist already, since the enum is nested in it; that is why the
    // builder is a named variable here and a temporary for the float tween.
    XentraClassBuilder<ColorTween::ColorTweenMode>(image, ns, "ColorTweenMode")
        .NestedIn(color)
        .Value("All", ColorTween::ColorTweenMode::All)
        .Value("RGB", ColorTween::ColorTweenMode::RGB)
        .Value("Alpha", ColorTween::ColorTweenMode::Alpha);
    // The interface is met by name, so TweenValue, get_ignoreTimeScale, get_duration and
    // ValidTarget must be registered under exactly the names ITweenValue uses.
    color.Implements(tweenValue)
        .Field("m_Target", &ColorTween::m_Target, own)
        .Field("m_StartColor", &ColorTween::m_StartColor, own)
        .Field("m_TargetColor", &ColorTween::m_TargetColor, own)
        .Field("m_TweenMode", &ColorTween::m_TweenMode, own)
        .Field("m_Duration", &ColorTween::m_Duration, own)
        .Field("m_IgnoreTimeScale", &ColorTween::m_IgnoreTimeScale, own)
        .Method("get_startColor", &ColorTween::get_startColor)
        .Method("set_startColor", &ColorTween::set_startColor)
        .Method("get_targetColor", &ColorTween::get_targetColor)
        .Method("set_targetColor", &ColorTween::set_targetColor)
        .Method("get_tweenMode", &ColorTween::get_tweenMode)
        .Method("set_tweenMode", &ColorTween::set_tweenMode)
        .Method("get_duration", &ColorTween::get_duration)
        .Method("set_duration", &ColorTween::set_duration)
        .Method("get_ignoreTimeScale", &ColorTween::get_ignoreTimeScale)
        .Method("set_ignoreTimeScale", &ColorTween::set_ignoreTimeScale)
        .Method("GetDuration", &ColorTween::GetDuration)
        .Method("GetIgnoreTimescale", &ColorTween::GetIgnoreTimescale)
        .Method("AddOnChangedCallback", &ColorTween::AddOnChangedCallback)
        .Method("ValidTarget", &ColorTween::ValidTarget)
        .Method("TweenValue", &ColorTween::TweenValue);
    XentraClassBuilder<FloatTween>(image, ns, "FloatTween")
        .Implements(tweenValue)
        .Field("m_Target", &FloatTween::m_Target, own)
        .Field("m_StartValue", &FloatTween::m_StartValue, own)
        .Field("m_TargetValue", &FloatTween::m_TargetValue, own)
        .Field("m_Duration", &FloatTween::m_Duration, own)
        .Field("m_IgnoreTimeScale", &FloatTween::m_IgnoreTimeScale, own)
        .Method("get_startValue", &FloatTween::get_startValue)
        .Method("set_startValue", &FloatTween::set_startValue)
        .Method("get_targetValue", &FloatTween::get_targetValue)
        .Method("set_targetValue", &FloatTween::set_targetValue)
        .Method("get_duration", &FloatTween::get_duration)
        .Method("set_duration", &FloatTween::set_duration)
        .Method("get_ignoreTimeScale", &FloatTween::get_ignoreTimeScale)
        .Method("set_ignoreTimeScale", &FloatTween::set_ignoreTimeScale)
        .Method("GetDuration", &FloatTween::GetDuration)
        .Method("GetIgnoreTimescale", &FloatTween::GetIgnoreTimescale)
        .Method("AddOnChangedCallback", &FloatTween::AddOnChangedCallback)
        .Method("ValidTarget", &FloatTween::ValidTarget)
        .Method("TweenValue", &FloatTween::TweenValue);
    // The runner is a C++ template, so each tween type registers its own runner and coroutine
    // class, under a name that carries the type argument.
    TweenRunner<ColorTween>::RegisterClasses(image, "TweenRunner`1<VelmoEngine.UI.CoroutineTween.ColorTween>", "<Start>c__Iterator0`1<ColorTween>");
    TweenRunner<FloatTween>::RegisterClasses(image, "TweenRunner`1<VelmoEngine.UI.CoroutineTween.FloatTween>", "<Start>c__Iterator0`1<FloatTween>");
}
} // namespace UI
} // namespace VelmoEngine
