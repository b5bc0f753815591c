#pragma once
// AnalyticsHelper, the game-side front of usage analytics: named events with
// string properties, counters, and the time spent in a level, in the two
// sub-areas of two special levels (A and B) and in the three modes of a
// third (C). Every event goes through the sink (the app framework's event
// tracking, installed once its analytics client runs; before that nothing is
// sent) with the helper's one shared property list, which the sink reads
// before the call returns. Main thread only.
//
// Arguments are read as key, value, key, value...: a key already present
// keeps its first value, a last key without a value is dropped. Values are
// text: ints in plain decimal, mode seconds with one decimal.
//
// Times are the local date and time of the system clock, read through one
// clock that tests may replace; on the virtual clock (--fixed-dt) it follows
// the virtual time, so durations repeat between runs.
//
// Some rooms' code knows AnalyticsSwitchMode as AnalyticsTrackTimeSlot, and
// AnalyticsAddSubAreaTime as AnalyticsAddViewTime (with the current
// sub-area as AnalyticsCurrentView).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class XentraString;

namespace Game
{
typedef std::vector<std::pair<std::string, std::string> > AnalyticsProperties;

// Where events go: the framework's track call.
typedef void (*AnalyticsSink)(const char* eventName, const AnalyticsProperties& properties);
void SetAnalyticsSink(AnalyticsSink sink);
AnalyticsSink GetAnalyticsSink();

// The helper's clock: seconds of the local date and time. Null restores the
// system clock (or the virtual one on the virtual clock).
typedef double (*AnalyticsClock)();
void SetAnalyticsClock(AnalyticsClock clock);
double AnalyticsNow();

// One argument of an event: text, or a number shown as text.
class AnalyticsValue
{
public:
    AnalyticsValue(const char* text) : m_Kind(kText), m_Text(text) {}
    AnalyticsValue(const std::string& text) : m_Kind(kText), m_Text(text.c_str()) {}
    AnalyticsValue(XentraString* text) : m_Kind(kManagedText), m_Managed(text) {}
    AnalyticsValue(int32_t number) : m_Kind(kInt), m_Int(number) {}
    AnalyticsValue(float seconds) : m_Kind(kSeconds), m_Float(seconds) {}

    // The text into out (its storage reused).
    void AssignTo(std::string& out) const;
    bool IsNull() const { return (m_Kind == kText && !m_Text) || (m_Kind == kManagedText && !m_Managed); }

private:
    enum Kind { kText, kManagedText, kInt, kSeconds };
    Kind m_Kind;
    union
    {
        const char* m_Text;
        XentraString* m_Managed;
        int32_t m_Int;
        float m_Float;
    };
};

// The ten event names, in order: level entered, level exited, three of other
// features, one no feature sends, mode times, level C counters, level A
// counters, collectible found.
extern const char* const kAnalyticsEventNames[10];
// The special levels, by their level records' names.
extern const char* const kAnalyticsLevelNameA;
extern const char* const kAnalyticsLevelNameB;
extern const char* const kAnalyticsLevelNameC;
extern const char* const kAnalyticsLevelKey;
extern const char* const kAnalyticsDurationKey;
enum { kAnalyticsCounterKinds = 38 };

void AnalyticsTrackEvent(const char* eventName, const AnalyticsValue* values, int count);
void AnalyticsTrackEvent(const char* eventName, std::initializer_list<AnalyticsValue> values);
// The same with the arguments already paired.
void AnalyticsTrackEvent(const char* eventName, const AnalyticsProperties& properties);
void AnalyticsTrackPlainEvent(const char* eventName);
// The event with the helper's default properties (the current level).
void AnalyticsTrackEventWithDefaults(const char* eventName);
void AnalyticsIncrementCounter(int32_t kind);
void AnalyticsSendLevelProperties(const char* levelName);
void AnalyticsSendLevelExit(const char* levelName);
// Closes the open sub-area interval into the index's seconds (0 or 1;
// another raises System.IndexOutOfRangeException).
void AnalyticsAddSubAreaTime(int32_t index);
inline void AnalyticsAddViewTime(int32_t index) { AnalyticsAddSubAreaTime(index); }
enum { kAnalyticsSubAreaCount = 2 };
// Restarts the open sub-area interval without adding it to any index (a
// view that has no seconds of its own).
void AnalyticsRestartSubAreaTime();
// Closes the open mode interval and makes the mode (0 to 2) current; -1
// closes without opening another.
void AnalyticsSwitchMode(int32_t mode);
inline void AnalyticsTrackTimeSlot(int32_t slot) { AnalyticsSwitchMode(slot); }

// The sub-area whose open interval is added at level exit (set by the
// behaviours that move between them), and the milestone of level C.
extern int32_t AnalyticsCurrentSubArea;
extern int32_t& AnalyticsCurrentView;
extern int32_t AnalyticsMilestoneFlag;

// Read-outs, for tests and the debug panel.
int32_t AnalyticsCounterValue(int32_t kind);
int32_t AnalyticsSubAreaSeconds(int32_t index);
inline int32_t AnalyticsViewTime(int32_t index) { return AnalyticsSubAreaSeconds(index); }
float AnalyticsModeSeconds(int32_t mode);
int32_t AnalyticsCurrentMode();
// Back to the state of a fresh run (tests).
void AnalyticsReset();
} // namespace Game
