#pragma once
// The gameplay's analytics helpers. Events go to the app framework's
// analytics client once the framework has started it (ReachKitApi installs
// the sink); before that, as on the device, nothing is sent.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Game
{
typedef std::vector<std::pair<std::string, std::string> > AnalyticsProperties;

// Where events go: the analytics client's track call.
typedef void (*AnalyticsSink)(const char* eventName, const AnalyticsProperties& properties);
void SetAnalyticsSink(AnalyticsSink sink);

void AnalyticsTrackEvent(const char* eventName, const AnalyticsProperties& properties);
// The event with the helper's default properties (the current level).
void AnalyticsTrackEventWithDefaults(const char* eventName);
void AnalyticsSendLevelProperties(const char* levelName);
void AnalyticsSendLevelExit(const char* levelName);
// Adds the seconds since the previous change to the current slot's total
// and makes the slot current; -1 adds and stops timing.
void AnalyticsTrackTimeSlot(int32_t slot);
void AnalyticsIncrementCounter(int32_t key);
int32_t AnalyticsCounterValue(int32_t key);
} // namespace Game
