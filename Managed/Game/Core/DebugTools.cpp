/*
 * Averages two rates over a refresh period and draws them as two text lines. Update and
 * FixedUpdate only add samples to a pair of sums and counts; the coroutine begun in Start calls
 * Refresh, which turns the sums into texts and colours and then clears them. OnGUI reads those
 * results and leaves the sums alone, so the screen shows the last finished period. The second line
 * is composed in OnGUI because it also carries the quality level, which can change between
 * refreshes.
 */
#include "Managed/Game/Core/DebugTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/GUIStyleApi.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;

namespace
{
const Color kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
const Color kGreen = {0.0f, 1.0f, 0.0f, 1.0f};
const Color kRed = {1.0f, 0.0f, 0.0f, 1.0f};
const Color kYellow = {1.0f, 0.92156863f, 0.015686275f, 1.0f};
const float kSecondLineDrop = 20.0f;


std::string FormatFixed(float value, int32_t decimals)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0.0f ? "Infinity" : "-Infinity";
    // The largest float has 39 digits before the point; with a sign, the point and the ten
    // decimals FormatRate allows, that makes 51 characters plus the terminator. Recheck the size
    // before passing more decimals.
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(value));
    return text;
}
} // namespace

Color FrameRateOverlay::RateColor(float rate)
{
    if (rate >= 30.0f)
        return kGreen;
    if (rate <= 10.0f)
        return kYellow;
    // A NaN rate fails both comparisons above and ends up here too.
    return kRed;
}

XentraString* FrameRateOverlay::FormatRate(float rate, int32_t decimals)
{
    return xentra_string_new(FormatFixed(rate, std::clamp(decimals, 0, 10)).c_str());
}

void FrameRateOverlay::Start() { StartCoroutine(UpdateRoutine()); }

void FrameRateOverlay::Update()
{
    // Dividing the time scale by the delta gives the rate at real speed: scale 1 with a delta of
    // 0.02 adds 50, and so does scale 0.5 with a delta of 0.01.
    frameRateSum += VelmoEngine::Time::get_timeScale() / VelmoEngine::Time::get_deltaTime();
    frameCount += 1;
}

void FrameRateOverlay::FixedUpdate()
{
    fixedRateSum += VelmoEngine::Time::get_timeScale() / VelmoEngine::Time::get_fixedDeltaTime();
    fixedCount += 1;
}

// Only builds the enumerator; the first Refresh comes with its first MoveNext.
XentraIEnumerator* FrameRateOverlay::UpdateRoutine()
{
    FrameRateRoutine* routine = xentra_new<FrameRateRoutine>();
    if (!routine)
        xentra_raise_out_of_memory();
    routine->overlay = this;
    return routine;
}

void FrameRateOverlay::Refresh()
{
    // With no samples counted, 0 / 0 gives NaN, which is then shown as "NaN". The fixed rate below
    // behaves the same way.
    const float rate = frameRateSum / static_cast<float>(frameCount);
    // The reciprocal of the mean rate, in milliseconds: a sum of 1800 over 30 frames gives 60 FPS
    // and 16.7 ms. It differs from the mean of the frame times when frames are uneven.
    frameTimeText = xentra_string_new(FormatFixed(static_cast<float>(frameCount) / frameRateSum * 1000.0f, 1).c_str());
    frameRateText = FormatRate(rate, decimals);
    const float fixed = fixedRateSum / static_cast<float>(fixedCount);
    fixedRateText = FormatRate(fixed, decimals);
    frameRateColor = RateColor(rate);
    frameRateSum = 0.0f;
    frameCount = 0;
    fixedRateColor = RateColor(fixed);
    fixedRateSum = 0.0f;
    fixedCount = 0;
    firstLine = xentra_string_new((Utf8(frameRateText) + " FPS (" + Utf8(frameTimeText) + " ms)").c_str());
    // Dropping the line makes the next OnGUI compose it from the new fixed rate and the quality
    // level of that moment.
    secondLine = nullptr;
}

void FrameRateOverlay::OnGUI()
{
    if (labelStyle == nullptr)
    {
        labelStyle = VelmoEngine::GUIStyle::New();
        // White text lets the GUI colour set before each label show unaltered.
        labelStyle->get_normal()->set_textColor(kWhite);
        labelStyle->set_alignment(VelmoEngine::TextAnchor::UpperLeft);
    }
    const int32_t quality = VelmoEngine::QualitySettings::GetQualityLevel();
    // Refresh composes this line, so it is null here only when drawing comes before the first
    // refresh.
    if (firstLine == nullptr)
        firstLine = xentra_string_new((Utf8(frameRateText) + " FPS (" + Utf8(frameTimeText) + " ms)").c_str());
    if (secondLine == nullptr || quality != secondLineQuality)
    {
        secondLine = xentra_string_new((Utf8(fixedRateText) + " fixed FPS, quality " + std::to_string(quality)).c_str());
        secondLineQuality = quality;
    }
    VelmoEngine::GUI::set_color(colorCoded ? frameRateColor : kWhite);
    VelmoEngine::GUI::Label(labelRect, firstLine, labelStyle);
    VelmoEngine::GUI::set_color(colorCoded ? fixedRateColor : kWhite);
    VelmoEngine::Rect second = labelRect;
    second.y += kSecondLineDrop;
    VelmoEngine::GUI::Label(second, secondLine, labelStyle);
}

// Refreshes first and waits afterwards, so the first texts do not have to wait for an interval. It
// returns true each time, so the routine never ends by itself.
bool FrameRateRoutine::MoveNext()
{
    if (!overlay)
        RaiseNullReference();
    overlay->Refresh();
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (!wait)
        xentra_raise_out_of_memory();
    // The interval is read again each round, so a changed value applies from the next wait.
    wait->CtorWithSeconds(overlay->interval);
    current = wait;
    return true;
}

void FrameRateRoutine::Reset() { RaiseNotSupported(); }

void RegisterDebugToolClasses(XentraImage* image)
{
    // Marks the sums, texts, colours and style as run-time state, which leaves labelRect,
    // colorCoded, interval and decimals as the serialized settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<FrameRateOverlay, VelmoEngine::MonoBehaviour>(image, "", "FrameRateOverlay")
        .Field("labelRect", &FrameRateOverlay::labelRect)
        .Field("colorCoded", &FrameRateOverlay::colorCoded)
        .Field("interval", &FrameRateOverlay::interval)
        .Field("decimals", &FrameRateOverlay::decimals)
        .Field("frameRateSum", &FrameRateOverlay::frameRateSum, state)
        .Field("fixedRateSum", &FrameRateOverlay::fixedRateSum, state)
        .Field("frameCount", &FrameRateOverlay::frameCount, state)
        .Field("fixedCount", &FrameRateOverlay::fixedCount, state)
        .Field("frameRateColor", &FrameRateOverlay::frameRateColor, state)
        .Field("frameRateText", &FrameRateOverlay::frameRateText, state)
        .Field("labelStyle", &FrameRateOverlay::labelStyle, state)
        .Field("fixedRateText", &FrameRateOverlay::fixedRateText, state)
        .Field("fixedRateColor", &FrameRateOverlay::fixedRateColor, state)
        .Field("frameTimeText", &FrameRateOverlay::frameTimeText, state)
        .Field("firstLine", &FrameRateOverlay::firstLine, state)
        .Field("secondLine", &FrameRateOverlay::secondLine, state)
        .Field("secondLineQuality", &FrameRateOverlay::secondLineQuality, state)
        .Method("Start", &FrameRateOverlay::Start, kXentraMethodPrivate)
        .Method("Update", &FrameRateOverlay::Update, kXentraMethodPrivate)
        .Method("FixedUpdate", &FrameRateOverlay::FixedUpdate, kXentraMethodPrivate)
        .Method("OnGUI", &FrameRateOverlay::OnGUI, kXentraMethodPrivate)
        .Method("UpdateRoutine", &FrameRateOverlay::UpdateRoutine, kXentraMethodPrivate)
        .Method("Refresh", &FrameRateOverlay::Refresh);
    XentraClassBuilder<FrameRateRoutine, XentraIEnumerator>(image, "", "FrameRateRoutine")
        .Field("overlay", &FrameRateRoutine::overlay, kXentraFieldPrivate)
        .Field("current", &FrameRateRoutine::current, kXentraFieldPrivate);
}
} // namespace Game
