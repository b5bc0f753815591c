#pragma once
// The game's developer tools. FrameRateOverlay draws two immediate-mode GUI
// lines: the average frame rate with its frame time, and the average fixed
// step rate with the quality level, each coloured by its rate and refreshed
// every `interval` seconds by a coroutine.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class GUIStyle;
} // namespace VelmoEngine

namespace Game
{
class FrameRateOverlay;

class FrameRateRoutine : public XentraIEnumerator
{
public:
    FrameRateOverlay* overlay = nullptr;
    XentraObject* current = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class FrameRateOverlay : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Rect labelRect = {10.0f, 10.0f, 75.0f, 10.0f};
    bool colorCoded = true;
    float interval = 0.5f;
    int32_t decimals = 1;
    float frameRateSum = 0.0f;
    float fixedRateSum = 0.0f;
    int32_t frameCount = 0;
    int32_t fixedCount = 0;
    VelmoEngine::Color frameRateColor = {1.0f, 1.0f, 1.0f, 1.0f};
    XentraString* frameRateText = nullptr;
    VelmoEngine::GUIStyle* labelStyle = nullptr;
    XentraString* fixedRateText = nullptr;
    VelmoEngine::Color fixedRateColor = {};
    XentraString* frameTimeText = nullptr;
    // The two drawn lines, composed when their parts change rather than on
    // every GUI event, so that a steady frame allocates nothing.
    XentraString* firstLine = nullptr;
    XentraString* secondLine = nullptr;
    int32_t secondLineQuality = -1;

    void Start();
    void Update();
    void FixedUpdate();
    void OnGUI();
    XentraIEnumerator* UpdateRoutine();
    // One refresh of the texts and colours from the sums, which it clears.
    void Refresh();

    // Green at 30 and above, yellow at 10 and below, red between.
    static VelmoEngine::Color RateColor(float rate);
    // The rate with Clamp(decimals, 0, 10) decimals; "NaN" for no number.
    static XentraString* FormatRate(float rate, int32_t decimals);
};

void RegisterDebugToolClasses(XentraImage* image);
} // namespace Game
