#include "Managed/Game/Helpers/Analytics.h"

#include <map>

#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
namespace
{
AnalyticsSink s_Sink = nullptr;
std::string s_CurrentLevel;
int32_t s_TimeSlot = -1;
float s_SlotSince = 0.0f;
std::map<int32_t, float> s_SlotTotals;
std::map<int32_t, int32_t> s_Counters;
} // namespace

void SetAnalyticsSink(AnalyticsSink sink) { s_Sink = sink; }

void AnalyticsTrackEvent(const char* eventName, const AnalyticsProperties& properties)
{
    if (s_Sink)
        s_Sink(eventName, properties);
}

void AnalyticsTrackEventWithDefaults(const char* eventName)
{
    AnalyticsProperties properties;
    if (!s_CurrentLevel.empty())
        properties.emplace_back("level", s_CurrentLevel);
    AnalyticsTrackEvent(eventName, properties);
}

void AnalyticsSendLevelProperties(const char* levelName)
{
    s_CurrentLevel = levelName ? levelName : "";
    AnalyticsTrackEvent("Level Entered", {{"level", s_CurrentLevel}});
}

void AnalyticsSendLevelExit(const char* levelName) { AnalyticsTrackEvent("Level Exited", {{"level", levelName ? levelName : ""}}); }

void AnalyticsTrackTimeSlot(int32_t slot)
{
    if (slot == s_TimeSlot && slot != -1)
        return;
    const float now = VelmoEngine::Time::get_realtimeSinceStartup();
    if (s_TimeSlot != -1)
        s_SlotTotals[s_TimeSlot] += now - s_SlotSince;
    s_TimeSlot = slot;
    s_SlotSince = now;
}

void AnalyticsIncrementCounter(int32_t key) { ++s_Counters[key]; }

int32_t AnalyticsCounterValue(int32_t key)
{
    auto it = s_Counters.find(key);
    return it == s_Counters.end() ? 0 : it->second;
}
} // namespace Game
