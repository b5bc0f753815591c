/*
 * Declares the tween values and the templates that play them. TweenRunner copies a tween into a
 * TweenCoroutine and starts that on its host; each MoveNext adds the frame time, turns the sum
 * into a fraction from 0 to 1 and passes it to TweenValue, which invokes the callback event. Init
 * must come before StartTween, and the tween's callback, duration and end values must be set
 * before it too, because later changes to the caller's tween do not reach the copy.
 */
#pragma once
// Colour and float fades: a tween value describes one fade, and a runner
// plays one at a time as a coroutine on a host behaviour, calling the
// tween's change callback once per frame with the interpolated value.

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
// A named class for the event over Color, so that it can be registered and then created through
// XentraClassOf.
class ColorTweenCallback : public Events::VelmoEvent1<Color>
{
};

class FloatTweenCallback : public Events::VelmoEvent1<float>
{
};

// What scripts see of a tween value through its interface. The tweens are
// value types and implement it by name: the C++ runner calls their members
// directly, a script resolves these methods on the boxed value.
class ITweenValue : public XentraObject
{
public:
    // The coroutine passes fractions from 0 to 1, and 1 is the end of the fade.
    virtual void TweenValue(float floatPercentage) = 0;
    virtual bool get_ignoreTimeScale() = 0;
    virtual float get_duration() = 0;
    virtual bool ValidTarget() = 0;
};

// Copied by value, but the copies share one event through m_Target: a listener added through one
// copy is also called by the others, provided the event existed when they were made.
struct ColorTween
{
    enum class ColorTweenMode : int32_t
    {
        All = 0,
        // Alpha stays at its start value.
        RGB = 1,
        // Red, green and blue stay at their start values.
        Alpha = 2
    };

    // Null until the first AddOnChangedCallback. ValidTarget tests just this pointer, not whether
    // the event has listeners.
    ColorTweenCallback* m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    ColorTweenMode m_TweenMode;
    // Measured in the same unit as TweenDeltaTime. Zero or less makes the coroutine send the end
    // value on its first step.
    float m_Duration;
    bool m_IgnoreTimeScale;

    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::EventCallbackT<Color>* callback);
    bool ValidTarget() const { return m_Target != nullptr; }
    Color get_startColor() const { return m_StartColor; }
    void set_startColor(Color value) { m_StartColor = value; }
    Color get_targetColor() const { return m_TargetColor; }
    void set_targetColor(Color value) { m_TargetColor = value; }
    ColorTweenMode get_tweenMode() const { return m_TweenMode; }
    void set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }
    // Gives the same value as get_duration; scripts can call either name, while the interface asks
    // for get_duration.
    float GetDuration() const { return m_Duration; }
    bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
};

// Follows the same rules as ColorTween, with a single number and no mode.
struct FloatTween
{
    FloatTweenCallback* m_Target;
    float m_StartValue;
    float m_TargetValue;
    float m_Duration;
    bool m_IgnoreTimeScale;

    void TweenValue(float floatPercentage);
    void AddOnChangedCallback(Events::EventCallbackT<float>* callback);
    bool ValidTarget() const { return m_Target != nullptr; }
    float get_startValue() const { return m_StartValue; }
    void set_startValue(float value) { m_StartValue = value; }
    float get_targetValue() const { return m_TargetValue; }
    void set_targetValue(float value) { m_TargetValue = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }
    float GetDuration() const { return m_Duration; }
    bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
};

// The frame time a tween advances by.
float TweenDeltaTime(bool ignoreTimeScale);
[[noreturn]] void RaiseTweenResetNotSupported();
void LogTweenWithoutHost();

// The coroutine of one tween, with its own copy of it.
template<class T>
class TweenCoroutine : public XentraIEnumerator
{
public:
    T tweenInfo = {};
    float elapsedTime = 0;
    float percentage = 0;
    // 0 is not started, 1 is running and -1 is finished; nothing moves it back to 0.
    int32_t m_State = 0;

    // Time is added before the value is sent, so the first call already moves off the start. With
    // a duration of 1 and frames of 0.4, the calls send 0.4, 0.8 and 1 (1.2 clamped), each
    // returning true; the fourth sends 1 again and returns false.
    bool MoveNext() override
    {
        if (m_State == 0)
        {
            // Without a callback there is nobody to send values to, so the coroutine ends before
            // its first wait.
            if (!tweenInfo.ValidTarget())
            {
                m_State = -1;
                return false;
            }
            elapsedTime = 0;
            m_State = 1;
        }
        if (m_State != 1)
            return false;
        // A duration of zero fails this test at once, which also keeps the division below from
        // having a zero divisor.
        if (elapsedTime < tweenInfo.get_duration())
        {
            elapsedTime += TweenDeltaTime(tweenInfo.get_ignoreTimeScale());
            percentage = elapsedTime / tweenInfo.get_duration();
            // The last frame usually overshoots the duration, so the fraction is held to 1.
            percentage = percentage < 0 ? 0 : (percentage > 1 ? 1 : percentage);
            tweenInfo.TweenValue(percentage);
            return true;
        }
        // Sent on every normal finish, so the fade ends on the exact target whatever the frame
        // times were.
        tweenInfo.TweenValue(1.0f);
        m_State = -1;
        return false;
    }
    // There is no wait object to hand over; the coroutine simply goes on with the next frame.
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override { RaiseTweenResetNotSupported(); }
    // MoveNext then returns false without sending the end value.
    void Dispose() { m_State = -1; }
};

template<class T>
class TweenRunner : public XentraObject
{
public:
    MonoBehaviour* m_CoroutineContainer = nullptr;
    // Stays set when the coroutine finishes by itself, so a non-null value does not prove that a
    // fade is running.
    XentraIEnumerator* m_Tween = nullptr;

    static TweenRunner<T>* New()
    {
        TweenRunner<T>* runner = xentra_new<TweenRunner<T> >();
        if (!runner)
            xentra_raise_out_of_memory();
        return runner;
    }
    // Only makes the coroutine and stores the copy; nothing is sent until the host steps it.
    static XentraIEnumerator* Start(T tweenInfo)
    {
        TweenCoroutine<T>* routine = xentra_new<TweenCoroutine<T> >();
        if (!routine)
            xentra_raise_out_of_memory();
        routine->tweenInfo = tweenInfo;
        return routine;
    }
    void Init(MonoBehaviour* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }
    void StartTween(T info)
    {
        // Uses the engine's own object comparison, not a plain pointer test.
        if (Object::op_Equality(m_CoroutineContainer, nullptr))
        {
            LogTweenWithoutHost();
            return;
        }
        // Comes before the active check, so an earlier fade is also ended when the new one skips
        // straight to its end value.
        StopTween();
        // An inactive host gets no coroutine: the end value is sent right away and m_Tween stays
        // null.
        if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = Start(info);
        m_CoroutineContainer->StartCoroutine(m_Tween);
    }
    // Leaves the faded value where it is; no end value is sent. The host needs no check, since
    // m_Tween is set only after StartTween has found one.
    void StopTween()
    {
        if (m_Tween == nullptr)
            return;
        m_CoroutineContainer->StopCoroutine(m_Tween);
        m_Tween = nullptr;
    }

    // Called once per tween type, with the script-side names passed in because the template cannot
    // derive them from T.
    static void RegisterClasses(XentraImage* image, const char* runnerName, const char* coroutineName)
    {
        const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
        XentraClassBuilder<TweenCoroutine<T>, XentraIEnumerator>(image, "VelmoEngine.UI.CoroutineTween", coroutineName, kXentraTypeAttrSealed)
            .Field("tweenInfo", &TweenCoroutine<T>::tweenInfo, own)
            .Field("elapsedTime", &TweenCoroutine<T>::elapsedTime, own)
            .Field("percentage", &TweenCoroutine<T>::percentage, own)
            .VirtualMethod("MoveNext", &TweenCoroutine<T>::MoveNext)
            .VirtualMethod("get_Current", &TweenCoroutine<T>::get_Current)
            .VirtualMethod("Reset", &TweenCoroutine<T>::Reset)
            .Method("Dispose", &TweenCoroutine<T>::Dispose);
        XentraClassBuilder<TweenRunner<T>, XentraObject>(image, "VelmoEngine.UI.CoroutineTween", runnerName)
            .Field("m_CoroutineContainer", &TweenRunner<T>::m_CoroutineContainer, kXentraFieldFamily | kXentraFieldNotSerialized)
            .Field("m_Tween", &TweenRunner<T>::m_Tween, kXentraFieldFamily | kXentraFieldNotSerialized)
            .Method("Init", &TweenRunner<T>::Init)
            .Method("StartTween", &TweenRunner<T>::StartTween)
            .Method("StopTween", &TweenRunner<T>::StopTween);
    }
};

void RegisterTweenClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
