/*
 * Runs a flash effect as a small state machine with two states, waiting and flashing. Awake
 * fetches the renderer and material and draws the first wait, then Step either counts that wait
 * down or plays the running flash, never both in one frame. Flash is the one way into the flashing
 * state, whether Step calls it or other code does, and it also draws the wait that follows. Awake
 * must have run before Flash or Step, as both use the renderer and material it caches.
 */
#include "Managed/Game/Effects/TimedFlash.h"

#include <cfloat>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;

const char* const TimedFlash::kColorProperty = "_Color";

// A negative draw becomes -FLT_MAX, which Step reads as "no timed flashes". A range of (-1, -1)
// therefore leaves the pane to outside calls of Flash.
float TimedFlash::DrawCountdown()
{
    const float draw = VelmoEngine::Random::Range(intervalRange.x, intervalRange.y);
    return draw < 0.0f ? -FLT_MAX : draw;
}

void TimedFlash::Awake()
{
    SetInstance();
    flashRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(flashRenderer))
        RaiseNullReference();
    flashMaterial = flashRenderer->get_material();
    colorPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kColorProperty));
    countdown = DrawCountdown();
}

// May be called during a flash: time returns to zero and the next curve takes over at once.
void TimedFlash::Flash(Color flashTint)
{
    flashing = true;
    flashTime = 0.0f;
    tint = flashTint;
    if (!Object::op_Implicit(flashRenderer))
        RaiseNullReference();
    flashRenderer->set_enabled(true);
    countdown = DrawCountdown();
    if (!flashCurves)
        RaiseNullReference();
    if (flashCurves.Length() == 0)
        RaiseIndexOutOfRange();
    // The index advances before use, so with three curves the order is 1, 2, 0, 1. The length test
    // above must come first, as a zero length would divide by zero here.
    curveIndex = (curveIndex + 1) % static_cast<int32_t>(flashCurves.Length());
    currentCurve = flashCurves.At(curveIndex);
    flashDuration = CurveGetEndTime(currentCurve);
    brightness = VelmoEngine::Random::Range(0.0f, 1.0f);
    // Brightness 0 gives speed 1.5 and brightness 1 gives 1.0, so the dimmest flash plays a 3
    // second curve in 2 seconds.
    speed = Mathf::Lerp(1.5f, 1.0f, brightness);
    VelmoEngine::Debug::Log(("TimedFlash: flash with curve " + std::to_string(curveIndex) + ", brightness " + std::to_string(brightness)).c_str(),
                            this);
}

void TimedFlash::Step()
{
    if (flashing)
    {
        flashTime += VelmoEngine::Time::get_deltaTime() * speed;
        const float v = CurveEvaluate(currentCurve, flashTime);
        if (!colorGradient)
            RaiseNullReference();
        const Color c = Color::op_Multiply(VelmoEngine::CurveMembers::GradientEvaluate(colorGradient, v), tint);
        if (!Object::op_Implicit(flashMaterial))
            RaiseNullReference();
        // Brightness 0 still keeps half of the colour and 0.5 keeps three quarters, before
        // intensity scales it.
        flashMaterial->SetColorID(colorPropertyId, Color::Lerp(Color::get_black(), c, Mathf::Lerp(0.5f, 1.0f, brightness) * intensity));
        if (flashTime > flashDuration)
        {
            flashing = false;
            flashRenderer->set_enabled(false);
        }
        // The countdown stands still during a flash, so the drawn wait runs from the flash's end.
        return;
    }
    // The exact comparison works because this value is assigned as it is and never counted down.
    if (countdown == -FLT_MAX)
        return;
    countdown -= VelmoEngine::Time::get_deltaTime();
    // The flash of its own shows the gradient's colours: a clear tint would
    // multiply them to nothing and hold the pane black for the whole flash.
    if (countdown < 0.0f)
        Flash(Color{1.0f, 1.0f, 1.0f, 1.0f});
}

void RegisterTimedFlashClasses(XentraImage* image)
{
    // Fields given this flag are run-time state; those without it are the settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    Singleton<TimedFlash>::RegisterClass(image, "Singleton`1<TimedFlash>");
    XentraClassBuilder<TimedFlash, Singleton<TimedFlash> >(image, "", "TimedFlash")
        .Field("intervalRange", &TimedFlash::intervalRange)
        .Field("colorGradient", &TimedFlash::colorGradient)
        .Field("flashCurves", &TimedFlash::flashCurves)
        .Field("intensity", &TimedFlash::intensity)
        .Field("currentCurve", &TimedFlash::currentCurve, state)
        .Field("curveIndex", &TimedFlash::curveIndex, state)
        .Field("flashMaterial", &TimedFlash::flashMaterial, state)
        .Field("flashRenderer", &TimedFlash::flashRenderer, state)
        .Field("colorPropertyId", &TimedFlash::colorPropertyId, state)
        .Field("flashing", &TimedFlash::flashing, state)
        .Field("flashTime", &TimedFlash::flashTime, state)
        .Field("flashDuration", &TimedFlash::flashDuration, state)
        .Field("countdown", &TimedFlash::countdown, state)
        .Field("tint", &TimedFlash::tint, state)
        .Field("brightness", &TimedFlash::brightness, state)
        .Field("speed", &TimedFlash::speed, state)
        .Method("Awake", &TimedFlash::Awake, kXentraMethodPrivate)
        .Method("Update", &TimedFlash::Step, kXentraMethodPrivate)
        .Method("Flash", &TimedFlash::Flash)
        .Method("IsFlashing", &TimedFlash::IsFlashing);
}
} // namespace Game
