/*
 * Covers the screen with a coloured quad and animates its colour through a coroutine. The fade
 * methods choose two end colours and a duration and hand them to StartFade, which replaces the
 * running coroutine with a new FadeRoutine. The routine writes each step's colour into the
 * material, and OnPostRender reads the alpha back from there to decide whether to draw, so the
 * material is the one store of the current colour. Awake has to run first, because it makes the
 * fader's own material and finds the camera.
 */
#include "Managed/Game/Core/OverlayFader.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraKeptStrings.h"

namespace Game
{
namespace Overlay
{
using VelmoEngine::Color;
using VelmoEngine::Object;

ScreenFader* ScreenFader::instance = nullptr;

namespace
{
// Keeps the colour channels, so a fade to transparent changes only the opacity. Going from white
// to transparent black instead would pass through grey.
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
const Color kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
// Blend factors of the quad's pass: one and zero, or by the source alpha.
const float kBlendOne = 1.0f, kBlendZero = 0.0f, kBlendSrcAlpha = 5.0f, kBlendOneMinusSrcAlpha = 10.0f;

VelmoEngine::WaitForEndOfFrame* NewWait()
{
    VelmoEngine::WaitForEndOfFrame* wait = xentra_new<VelmoEngine::WaitForEndOfFrame>();
    if (!wait)
        xentra_raise_out_of_memory();
    return wait;
}
} // namespace

void ScreenFader::Awake()
{
    instance = this;
    if (!Object::op_Implicit(overlayMaterial))
        RaiseNullReference();
    VelmoEngine::Material* copy = xentra_new<VelmoEngine::Material>();
    if (!copy)
        xentra_raise_out_of_memory();
    // The fader works on its own copy, so colour, blend factors and queue never change the
    // material assigned in the scene. Without the copy, each fader that wakes would add another
    // 100 to the shared material's queue.
    copy->CtorWithMaterial(overlayMaterial);
    overlayMaterial = copy;
    overlayMaterial->set_renderQueue(overlayMaterial->get_renderQueue() + 100);
    // A missing camera goes unnoticed here; DrawOverlay raises the null reference when it first
    // needs it.
    overlayCamera = VelmoEngine::Generic::GetComponent<VelmoEngine::Camera>(static_cast<VelmoEngine::Component*>(this));
}

// The visible flag is tested first, so a hidden fader does not touch the material, whose absence
// would make GetAlpha raise.
void ScreenFader::OnPostRender()
{
    // The quad blends its colour by its alpha: at alpha 0 it leaves every
    // pixel as it was, so a fader at rest draws nothing.
    if (visible && GetAlpha() > 0.0f)
        DrawOverlay();
}

void ScreenFader::DrawOverlay()
{
    if (!Object::op_Implicit(overlayCamera) || !Object::op_Implicit(overlayMaterial))
        RaiseNullReference();
    const float depth = overlayCamera->get_nearClipPlane() + 0.1f;
    // The pass has to be set before the vertices are sent, since immediate-mode geometry is drawn
    // with the current pass.
    overlayMaterial->SetPass(0);
    // The push and the pop below keep the pixel matrix from leaking into whatever is drawn next.
    VelmoEngine::GL::PushMatrix();
    VelmoEngine::GL::LoadPixelMatrix();
    VelmoEngine::GL::Viewport(VelmoEngine::Rect{0.0f, 0.0f, static_cast<float>(VelmoEngine::Screen::get_width()),
                                                static_cast<float>(VelmoEngine::Screen::get_height())});
    VelmoEngine::GL::Begin(7);
    // The corners go round the edge: lower left, upper left, upper right, lower right. Swapping
    // two neighbours would cross the quad's sides and leave part of the screen uncovered.
    VelmoEngine::GL::Vertex3(0.0f, 0.0f, depth);
    VelmoEngine::GL::Vertex3(0.0f, static_cast<float>(VelmoEngine::Screen::get_height()), depth);
    VelmoEngine::GL::Vertex3(static_cast<float>(VelmoEngine::Screen::get_width()), static_cast<float>(VelmoEngine::Screen::get_height()), depth);
    VelmoEngine::GL::Vertex3(static_cast<float>(VelmoEngine::Screen::get_width()), 0.0f, depth);
    VelmoEngine::GL::End();
    VelmoEngine::GL::PopMatrix();
}

// Colour and blend factors change together here, so other methods should set the colour through
// this one.
void ScreenFader::SetMaterialColor(Color colour)
{
    if (!Object::op_Implicit(overlayMaterial))
        RaiseNullReference();
    overlayMaterial->set_color(colour);
    // An opaque quad replaces every pixel with its colour: the same picture
    // as the blend by its alpha, without reading each pixel back (the
    // shader's pass takes its factors from these two floats).
    const bool opaque = colour.a >= 1.0f;
    // Both factors are written on each call, because a fade that starts opaque must return to
    // blending at its next step. If one and zero stayed in place, a colour at alpha 0.5 would
    // still hide the picture completely.
    overlayMaterial->SetFloatID(VelmoEngine::Shader::PropertyToID(xentra_string_intern("_SrcBlend")), opaque ? kBlendOne : kBlendSrcAlpha);
    overlayMaterial->SetFloatID(VelmoEngine::Shader::PropertyToID(xentra_string_intern("_DstBlend")), opaque ? kBlendZero : kBlendOneMinusSrcAlpha);
}

Color ScreenFader::GetColor()
{
    if (!Object::op_Implicit(overlayMaterial))
        RaiseNullReference();
    return overlayMaterial->get_color();
}

void ScreenFader::SetWhite(bool hide) { SetColor(hide, kWhite); }

// Does not stop a running fade: the routine overwrites this colour at its next step and sets
// visible again when it ends.
void ScreenFader::SetColor(bool hide, Color colour)
{
    SetMaterialColor(colour);
    visible = !hide;
}

void ScreenFader::StartFade(Color from, Color to, float duration, bool hide)
{
    // Two routines writing the same material would fight over the colour. A stopped routine never
    // reaches its last step, so the fading flag stays set until the new routine finishes.
    StopAllCoroutines();
    FadeRoutine* r = xentra_new<FadeRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->from = from;
    r->to = to;
    r->duration = duration;
    r->hideWhenDone = hide;
    r->fader = this;
    StartCoroutine(r);
}

// The "From" fades uncover the picture, going from opaque to transparent over fadeInDuration; the
// "To" fades cover it over fadeOutDuration. The returned time leaves out the two opening waits, so
// the fade ends slightly later than that.
float ScreenFader::FadeFromWhite(bool hide)
{
    StartFade(kWhite, WithAlpha(kWhite, 0.0f), fadeInDuration, hide);
    return fadeInDuration;
}

float ScreenFader::FadeToWhite(bool hide)
{
    StartFade(WithAlpha(kWhite, 0.0f), kWhite, fadeOutDuration, hide);
    return fadeOutDuration;
}

float ScreenFader::FadeFromColor(bool hide, Color colour)
{
    StartFade(colour, WithAlpha(colour, 0.0f), fadeInDuration, hide);
    return fadeInDuration;
}

// Interrupting a fade at alpha 0.4 starts the new one from that colour, and it still takes the
// full fadeOutDuration. The other fades begin at their fixed start colour even when they
// interrupt.
float ScreenFader::FadeToColor(bool hide, Color colour)
{
    // A fade that interrupts another goes on from the colour on screen.
    const Color from = fading ? GetColor() : WithAlpha(colour, 0.0f);
    StartFade(from, colour, fadeOutDuration, hide);
    return fadeOutDuration;
}

float ScreenFader::FadeFromDefault(bool hide)
{
    StartFade(defaultColor, WithAlpha(defaultColor, 0.0f), fadeInDuration, hide);
    return fadeInDuration;
}

float ScreenFader::FadeToDefault(bool hide) { return FadeToDefaultOver(hide, fadeOutDuration); }

float ScreenFader::FadeToDefaultOver(bool hide, float duration)
{
    StartFade(WithAlpha(defaultColor, 0.0f), defaultColor, 0.2f * duration, hide);
    return duration;
}

// A hand-written iterator in which step names the place to resume: 0 shows the start colour, 1
// waits once more, 2 starts the clock, 3 advances it, and -1 means finished. Steps 2 and 3 both go
// on to the shared code below the switch.
bool FadeRoutine::MoveNext()
{
    switch (step)
    {
    case 0:
        fader->SetMaterialColor(from);
        fader->visible = true;
        fader->fading = true;
        current = NewWait();
        step = 1;
        return true;
    case 1:
        current = NewWait();
        step = 2;
        return true;
    // The clock starts at zero without adding this frame's delta, so time spent in the opening
    // waits, such as a long loading frame, does not shorten the fade.
    case 2:
        elapsed = 0.0f;
        break;
    case 3:
        elapsed += VelmoEngine::Time::get_deltaTime();
        break;
    default:
        return false;
    }
    // A duration of zero or less fails this test at once, which goes straight to the final colour
    // and avoids a division by zero.
    if (elapsed < duration)
    {
        // The curve turns the elapsed share into the blend weight: at 0.41 of 0.82 seconds it is
        // read at 0.5.
        const float t = CurveEvaluate(fader->fadeCurve, elapsed / duration);
        fader->SetMaterialColor(Color::Lerp(from, to, t));
        current = nullptr;
        step = 3;
        return true;
    }
    // Sets the end colour exactly, since the last step falls short of the full duration and the
    // curve need not end at 1.
    fader->SetMaterialColor(to);
    fader->visible = !hideWhenDone;
    fader->fading = false;
    // Any further call now falls to the default case and returns false without touching the fader.
    step = -1;
    current = nullptr;
    return false;
}

void FadeRoutine::Reset() { RaiseNotSupported(); }
} // namespace Overlay

void RegisterOverlayFaderClasses(XentraImage* image)
{
    using Overlay::FadeRoutine;
    using Overlay::ScreenFader;
    // Run-time state is marked as not serialised, so the scene stores only the settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ScreenFader, VelmoEngine::MonoBehaviour>(image, "Overlay", "ScreenFader")
        .Field("fadeCurve", &ScreenFader::fadeCurve)
        .Field("defaultColor", &ScreenFader::defaultColor)
        .Field("overlayMaterial", &ScreenFader::overlayMaterial)
        .Field("fadeInDuration", &ScreenFader::fadeInDuration)
        .Field("fadeOutDuration", &ScreenFader::fadeOutDuration)
        .Field("visible", &ScreenFader::visible, state)
        .Field("overlayCamera", &ScreenFader::overlayCamera, state)
        .Field("fading", &ScreenFader::fading, state)
        .StaticField("instance", &ScreenFader::instance)
        .Method("Awake", &ScreenFader::Awake, kXentraMethodPrivate)
        .Method("OnPostRender", &ScreenFader::OnPostRender, kXentraMethodPrivate)
        .Method("DrawOverlay", &ScreenFader::DrawOverlay)
        .Method("SetWhite", &ScreenFader::SetWhite)
        .Method("SetColor", &ScreenFader::SetColor)
        .Method("Hide", &ScreenFader::Hide)
        .Method("GetColor", &ScreenFader::GetColor)
        .Method("GetAlpha", &ScreenFader::GetAlpha)
        .Method("GetFadeOutDuration", &ScreenFader::GetFadeOutDuration)
        .Method("IsFading", &ScreenFader::IsFading)
        .Method("FadeFromWhite", &ScreenFader::FadeFromWhite)
        .Method("FadeToWhite", &ScreenFader::FadeToWhite)
        .Method("FadeFromColor", &ScreenFader::FadeFromColor)
        .Method("FadeToColor", &ScreenFader::FadeToColor)
        .Method("FadeFromDefault", &ScreenFader::FadeFromDefault)
        .Method("FadeToDefault", &ScreenFader::FadeToDefault)
        .Method("FadeToDefault", &ScreenFader::FadeToDefaultOver);
    // Only the fields are listed; MoveNext, get_Current and Reset are overrides of the enumerator
    // base.
    XentraClassBuilder<FadeRoutine, XentraIEnumerator>(image, "Overlay", "FadeRoutine")
        .Field("from", &FadeRoutine::from, kXentraFieldPrivate)
        .Field("to", &FadeRoutine::to, kXentraFieldPrivate)
        .Field("duration", &FadeRoutine::duration, kXentraFieldPrivate)
        .Field("hideWhenDone", &FadeRoutine::hideWhenDone, kXentraFieldPrivate)
        .Field("fader", &FadeRoutine::fader, kXentraFieldPrivate)
        .Field("elapsed", &FadeRoutine::elapsed, kXentraFieldPrivate)
        .Field("current", &FadeRoutine::current, kXentraFieldPrivate)
        .Field("step", &FadeRoutine::step, kXentraFieldPrivate);
}
} // namespace Game
