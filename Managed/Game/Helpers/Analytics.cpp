/*
 * Measures how long levels, sub-areas and modes last, counts things by kind, and sends the figures
 * as named events made of text pairs. AnalyticsSendLevelProperties opens a level and starts its
 * timers, the counter, sub-area and mode calls add to the totals, and AnalyticsSendLevelExit
 * closes the timers and reports. Events pass through SendPairs, which turns values into properties
 * for the installed sink. The totals live in one HelperState reached through S(), without a lock,
 * and a level has to be entered before its exit for the durations to mean anything.
 */
#include "Managed/Game/Helpers/Analytics.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Misc/PlatformServices.h"

namespace Game
{
// Picked by position: 0 on entry, 1 on exit, 6 for mode times, 7 for level C's counters and 8 for
// level A's. Reordering the list would send figures under the wrong name.
const char* const kAnalyticsEventNames[10] = {"Level Entered", "Level Exited",     "Activity Step Done",   "Feature Event B",   "Feature Event C",
                                              "Unused Event",  "Level Mode Times", "Level C Counters", "Level A Counters", "Collectible Found"};
// A: the toy room, which counts kinds 9 to 37 and pages between two views;
// B: the creature room, two views and no counters of its own.
const char* const kAnalyticsLevelNameA = "ToyRoom";
const char* const kAnalyticsLevelNameB = "CreatureRoom";
// C is the level timed by mode, and it reports kinds 0 to 8.
const char* const kAnalyticsLevelNameC = "MusicMachineRoom";
const char* const kAnalyticsLevelKey = "level";
const char* const kAnalyticsDurationKey = "duration";

namespace
{
// Same order as subAreaSeconds; kModeKeys likewise follows modeSeconds.
const char* const kSubAreaKeys[2] = {"area 1 seconds", "area 2 seconds"};
const char* const kModeKeys[3] = {"mode 1 seconds", "mode 2 seconds", "mode 3 seconds"};
const char* const kMilestoneKey = "milestone";

// The counter key of a kind: "count 0" .. "count 37".
const char* CounterKey(int kind)
{
    // Static storage keeps the returned pointers valid after the call. The longest key, "count
    // 37", takes 9 of the 12 bytes with its terminator. The kind isn't range-checked, so callers
    // stay within the table.
    static char keys[kAnalyticsCounterKinds][12];
    static bool made = false;
    if (!made)
    {
        for (int i = 0; i < kAnalyticsCounterKinds; ++i)
            snprintf(keys[i], sizeof(keys[i]), "count %d", i);
        made = true;
    }
    return keys[kind];
}

// Local wall time as seconds: UTC plus the zone's offset at that moment, so two hours east adds
// 7200. Only the offset lookup uses whole seconds; the fraction stays in the result.
double SystemLocalSeconds()
{
    const auto now = std::chrono::system_clock::now();
    const double utc = std::chrono::duration<double>(now.time_since_epoch()).count();
    const time_t whole = static_cast<time_t>(utc);
    struct tm local;
    localtime_r(&whole, &local);
    return utc + static_cast<double>(local.tm_gmtoff);
}

// On the virtual clock: a fixed date plus the virtual time since start-up.
double VirtualLocalSeconds() { return 1577836800.0 + GetTimeSinceStartup(); }

// Kept outside HelperState, so AnalyticsReset leaves an installed clock in place and AnalyticsNow
// can run while S() is still setting up.
AnalyticsClock s_Clock = nullptr;

struct HelperState
{
    AnalyticsSink sink = nullptr;
    std::string currentLevel;
    AnalyticsProperties properties;
    std::vector<AnalyticsValue> pairBuffer;
    std::string keyText;
    double levelStartTime = 0.0;
    double levelEndTime = 0.0;
    // Start of the stretch not yet added to subAreaSeconds; modeMarkTime does the same for modes.
    double subAreaMarkTime = 0.0;
    int32_t subAreaSeconds[2] = {0, 0};
    float modeSeconds[3] = {0.0f, 0.0f, 0.0f};
    double modeMarkTime = 0.0;
    // -1 means no mode is being timed.
    int32_t currentMode = -1;
    std::map<int32_t, int32_t> counters;
    bool started = false;

    HelperState()
    {
        properties.reserve(10);
        // Level A's counter event is the largest built here: the level pair and 29 counter pairs
        // make 60 values, so the buffer needn't grow.
        pairBuffer.reserve(64);
    }
};

// The flag is set before the clock is read, so a clock that calls back into these functions
// doesn't start the set-up again.
HelperState& S()
{
    static HelperState state;
    if (!state.started)
    {
        state.started = true;
        state.levelStartTime = state.levelEndTime = AnalyticsNow();
    }
    return state;
}

bool HasKey(const AnalyticsProperties& properties, const std::string& key)
{
    for (const auto& kv : properties)
        if (kv.first == key)
            return true;
    return false;
}

// The dictionary from the pair list: first value wins, a lone last key is
// dropped.
void FillFromPairs(AnalyticsProperties& properties, const AnalyticsValue* values, int count)
{
    std::string& key = S().keyText;
    // Five values give the pairs 0-1 and 2-3, and value 4 is left out. A null key raises instead
    // of being skipped.
    for (int i = 0; i + 1 < count; i += 2)
    {
        if (values[i].IsNull())
            xentra_raise_exception(xentra_get_exception_argument_null("key"));
        values[i].AssignTo(key);
        if (HasKey(properties, key))
            continue;
        properties.emplace_back();
        properties.back().first = key;
        values[i + 1].AssignTo(properties.back().second);
    }
}

// The pairs are converted even without a sink, so a null key raises either way.
void SendPairs(const char* eventName, const AnalyticsValue* values, int count)
{
    HelperState& s = S();
    s.properties.clear();
    FillFromPairs(s.properties, values, count);
    if (s.sink)
        s.sink(eventName, s.properties);
}

void SendBuffer(const char* eventName)
{
    HelperState& s = S();
    SendPairs(eventName, s.pairBuffer.data(), static_cast<int>(s.pairBuffer.size()));
}

int32_t& Counter(int32_t kind)
{
    // A kind never added (no level A or C entered yet) counts from 0.
    return S().counters[kind];
}

bool IsSubAreaLevel(const std::string& name) { return name == kAnalyticsLevelNameA || name == kAnalyticsLevelNameB; }
} // namespace

int32_t AnalyticsCurrentSubArea = 0;
// A second name for the same integer: writing the view also changes the sub-area that the exit
// charges time to.
int32_t& AnalyticsCurrentView = AnalyticsCurrentSubArea;
// Sent with level C's counters. Entering a level doesn't clear it; AnalyticsReset does.
int32_t AnalyticsMilestoneFlag = 0;

// Replaces whatever out held. Null plain text becomes an empty string, and seconds keep one
// decimal, so 12.34 becomes "12.3".
void AnalyticsValue::AssignTo(std::string& out) const
{
    switch (m_Kind)
    {
    case kText:
        out.assign(m_Text ? m_Text : "");
        break;
    case kManagedText:
        out = Utf8(m_Managed);
        break;
    case kInt:
    {
        // The longest value, -2147483648, needs 12 bytes with its terminator.
        char text[16];
        out.assign(text, static_cast<size_t>(snprintf(text, sizeof(text), "%d", m_Int)));
        break;
    }
    case kSeconds:
    {
        char text[32];
        out.assign(text, static_cast<size_t>(snprintf(text, sizeof(text), "%.1f", static_cast<double>(m_Float))));
        break;
    }
    }
}

void SetAnalyticsSink(AnalyticsSink sink) { S().sink = sink; }
AnalyticsSink GetAnalyticsSink() { return S().sink; }

void SetAnalyticsClock(AnalyticsClock clock) { s_Clock = clock; }

// An installed clock wins over the virtual clock, which wins over system time.
double AnalyticsNow()
{
    if (s_Clock)
        return s_Clock();
    return IsVirtualClockEnabled() ? VirtualLocalSeconds() : SystemLocalSeconds();
}

void AnalyticsTrackEvent(const char* eventName, const AnalyticsValue* values, int count)
{
    HelperState& s = S();
    // The buffer is emptied before the copy, so values has to point outside it.
    s.pairBuffer.clear();
    s.pairBuffer.insert(s.pairBuffer.end(), values, values + count);
    SendBuffer(eventName);
}

void AnalyticsTrackEvent(const char* eventName, std::initializer_list<AnalyticsValue> values)
{
    AnalyticsTrackEvent(eventName, values.begin(), static_cast<int>(values.size()));
}

void AnalyticsTrackEvent(const char* eventName, const AnalyticsProperties& properties)
{
    HelperState& s = S();
    s.pairBuffer.clear();
    for (const auto& kv : properties)
    {
        s.pairBuffer.emplace_back(kv.first);
        s.pairBuffer.emplace_back(kv.second);
    }
    SendBuffer(eventName);
}

void AnalyticsTrackPlainEvent(const char* eventName) { SendPairs(eventName, nullptr, 0); }

// The exit doesn't clear currentLevel, so events sent between levels still carry the last one
// entered.
void AnalyticsTrackEventWithDefaults(const char* eventName)
{
    HelperState& s = S();
    if (s.currentLevel.empty())
        AnalyticsTrackPlainEvent(eventName);
    else
        AnalyticsTrackEvent(eventName, {kAnalyticsLevelKey, s.currentLevel});
}

void AnalyticsIncrementCounter(int32_t kind) { Counter(kind) = Counter(kind) + 1; }

void AnalyticsSendLevelProperties(const char* levelName)
{
    HelperState& s = S();
    const std::string name = levelName ? levelName : "";
    s.currentLevel = name;
    AnalyticsCurrentSubArea = 0;
    // Read once and reused for the sub-area and mode marks, so all the timers start at the same
    // instant.
    s.levelStartTime = AnalyticsNow();
    if (IsSubAreaLevel(name))
        s.subAreaMarkTime = s.levelStartTime;
    AnalyticsTrackEvent(kAnalyticsEventNames[0], {kAnalyticsLevelKey, name});
    if (name == kAnalyticsLevelNameC)
    {
        s.currentMode = 0;
        s.modeMarkTime = s.levelStartTime;
    }
    // Level B and the other levels leave the counters as they were.
    if (name == kAnalyticsLevelNameC || name == kAnalyticsLevelNameA)
    {
        s.counters.clear();
        for (int32_t kind = 0; kind < kAnalyticsCounterKinds; ++kind)
            s.counters[kind] = 0;
    }
}

// The name given here, not currentLevel, decides which reports go out. Totals are cleared after
// sending, so the next visit starts from 0.
void AnalyticsSendLevelExit(const char* levelName)
{
    HelperState& s = S();
    const std::string name = levelName ? levelName : "";
    s.levelEndTime = AnalyticsNow();
    // Subtracted as doubles and only then narrowed: near 1.6 billion seconds, floats are 128
    // apart.
    const int32_t seconds = VelmoEngine::Mathf::RoundToInt(static_cast<float>(s.levelEndTime - s.levelStartTime));
    if (!IsSubAreaLevel(name))
        AnalyticsTrackEvent(kAnalyticsEventNames[1], {kAnalyticsLevelKey, name, kAnalyticsDurationKey, seconds});
    else
    {
        // Adds the stretch still running before the totals are read. The current sub-area has to
        // be 0 or 1, or this raises.
        AnalyticsAddSubAreaTime(AnalyticsCurrentSubArea);
        AnalyticsTrackEvent(kAnalyticsEventNames[1], {kAnalyticsLevelKey, name, kAnalyticsDurationKey, seconds, kSubAreaKeys[0],
                                                      s.subAreaSeconds[0], kSubAreaKeys[1], s.subAreaSeconds[1]});
        s.subAreaSeconds[0] = s.subAreaSeconds[1] = 0;
    }
    if (name == kAnalyticsLevelNameC)
    {
        // Credits the running mode before its seconds are sent.
        AnalyticsSwitchMode(-1);
        AnalyticsTrackEvent(kAnalyticsEventNames[6], {kAnalyticsLevelKey, name, kModeKeys[0], s.modeSeconds[0], kModeKeys[1], s.modeSeconds[1],
                                                      kModeKeys[2], s.modeSeconds[2]});
        s.modeSeconds[0] = s.modeSeconds[1] = s.modeSeconds[2] = 0.0f;
        // Filled only now because the events above use the same buffer.
        s.pairBuffer.clear();
        s.pairBuffer.emplace_back(kAnalyticsLevelKey);
        s.pairBuffer.emplace_back(name);
        s.pairBuffer.emplace_back(kMilestoneKey);
        s.pairBuffer.emplace_back(AnalyticsMilestoneFlag);
        for (int32_t kind = 0; kind <= 8; ++kind)
        {
            s.pairBuffer.emplace_back(CounterKey(kind));
            s.pairBuffer.emplace_back(Counter(kind));
        }
        SendBuffer(kAnalyticsEventNames[7]);
    }
    if (name == kAnalyticsLevelNameA)
    {
        s.pairBuffer.clear();
        s.pairBuffer.emplace_back(kAnalyticsLevelKey);
        s.pairBuffer.emplace_back(name);
        for (int32_t kind = 9; kind <= 37; ++kind)
        {
            s.pairBuffer.emplace_back(CounterKey(kind));
            s.pairBuffer.emplace_back(Counter(kind));
        }
        SendBuffer(kAnalyticsEventNames[8]);
    }
}

void AnalyticsAddSubAreaTime(int32_t index)
{
    if (index < 0 || index > 1)
        RaiseIndexOutOfRange();
    HelperState& s = S();
    const double now = AnalyticsNow();
    // Each stretch is rounded by itself, so sub-areas needn't add up to the duration: two of 10.4
    // seconds give 10 + 10, while the level reports 21.
    s.subAreaSeconds[index] += VelmoEngine::Mathf::RoundToInt(static_cast<float>(now - s.subAreaMarkTime));
    s.subAreaMarkTime = now;
}

// Time since the last mark is dropped and charged to neither sub-area.
void AnalyticsRestartSubAreaTime() { S().subAreaMarkTime = AnalyticsNow(); }

// Entering at 100, switching to mode 1 at 130 and to -1 at 150 gives mode 0 30 seconds and mode 1
// 20. Naming the current mode again adds nothing and leaves the mark, so its stretch runs on.
void AnalyticsSwitchMode(int32_t mode)
{
    HelperState& s = S();
    double elapsed = 0.0;
    if (mode == -1 || mode != s.currentMode)
    {
        const double now = AnalyticsNow();
        elapsed = now - s.modeMarkTime;
        if (mode != -1)
            s.modeMarkTime = now;
    }
    // Time spent with no mode active fails this test and is credited to none.
    if (s.currentMode >= 0 && s.currentMode < 3)
        s.modeSeconds[s.currentMode] += static_cast<float>(elapsed);
    s.currentMode = mode;
}

// Uses find because indexing the map would insert an entry on a mere read.
int32_t AnalyticsCounterValue(int32_t kind)
{
    auto it = S().counters.find(kind);
    return it == S().counters.end() ? 0 : it->second;
}

// Gives 0 for an index out of range, where AnalyticsAddSubAreaTime raises. The running stretch
// isn't included.
int32_t AnalyticsSubAreaSeconds(int32_t index) { return index >= 0 && index < 2 ? S().subAreaSeconds[index] : 0; }

float AnalyticsModeSeconds(int32_t mode) { return mode >= 0 && mode < 3 ? S().modeSeconds[mode] : 0.0f; }

int32_t AnalyticsCurrentMode() { return S().currentMode; }

// The sink is carried over the fresh state. Setting started stops S() from taking the start times
// again.
void AnalyticsReset()
{
    HelperState& s = S();
    const AnalyticsSink sink = s.sink;
    s = HelperState();
    s.sink = sink;
    s.started = true;
    s.levelStartTime = s.levelEndTime = AnalyticsNow();
    AnalyticsCurrentSubArea = 0;
    AnalyticsMilestoneFlag = 0;
}
} // namespace Game
