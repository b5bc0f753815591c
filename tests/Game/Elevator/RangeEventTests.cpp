// The car's range events in process: a car that moved from one place in
// the shaft to another in a frame, and which of the range's start, stay and
// end listeners that step calls, over the half-open range [0.3, 0.5). A
// jump across the whole range calls start and end in the one step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Events.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class RangeRecorder : public XentraObject
{
public:
    void Start(float at) { Calls().push_back("start " + std::to_string(at).substr(0, 4)); }
    void Stay(float) { Calls().push_back("stay"); }
    void End(float at) { Calls().push_back("end " + std::to_string(at).substr(0, 4)); }
};

void RegisterRecorder(XentraImage* image)
{
    XentraClassBuilder<RangeRecorder, XentraObject>(image, "RangeEventTests", "RangeRecorder")
        .Method("Start", &RangeRecorder::Start)
        .Method("Stay", &RangeRecorder::Stay)
        .Method("End", &RangeRecorder::End);
}

void StartRecorderAssembly()
{
    static bool opened = [] {
        StartGameRuntime();
        xentra_declare_assembly("RangeEventTests.dll", &RegisterRecorder);
        return xentra_domain_assembly_open(xentra_domain_get(), "RangeEventTests") != nullptr;
    }();
    ASSERT_TRUE(opened);
}

Game::ElevatorFloatEvent* Listened(RangeRecorder* recorder, const char* method)
{
    using Callback = Game::ElevatorFloatEvent::Callback;
    auto* event = VelmoEngine::Events::NewEvent<Game::ElevatorFloatEvent>();
    event->AddListener(Game::NewDelegateOf<Callback>(recorder, method, 1));
    return event;
}
} // namespace

TEST(ElevatorRangeEvents, StartStayAndEndFollowTheCarAcrossTheHalfOpenRange)
{
    StartRecorderAssembly();
    struct Case
    {
        float before, now;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0.20f, 0.25f, {}},
        {0.20f, 0.35f, {"start 0.35"}},
        {0.20f, 0.30f, {"start 0.30"}}, // the range's first point is inside
        {0.55f, 0.45f, {"start 0.45"}}, // coming down from above
        {0.35f, 0.40f, {"stay"}},
        {0.45f, 0.50f, {"end 0.50"}}, // its last point is outside
        {0.45f, 0.25f, {"end 0.25"}},
        {0.20f, 0.60f, {"start 0.60", "end 0.60"}}, // a jump over it: both at once
        {0.70f, 0.10f, {"start 0.10", "end 0.10"}},
        {0.50f, 0.70f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.now));
        Calls().clear();
        const std::string raised = RaisedBy([&] {
            RangeRecorder* recorder = xentra_new<RangeRecorder>();
            Game::ElevatorEvent* range = xentra_new<Game::ElevatorEvent>();
            range->rangeStart = 0.3f;
            range->rangeEnd = 0.5f;
            range->start = Listened(recorder, "Start");
            range->stay = Listened(recorder, "Stay");
            range->end = Listened(recorder, "End");
            // A shaft from 0 (the top) to 1: the normalised place is the
            // car's displayed position.
            Game::ElevatorCar* car = xentra_new<Game::ElevatorCar>();
            car->upperBound = 0.0f;
            car->lowerBound = 1.0f;
            car->previousDisplayedPosition = c.before;
            car->displayedPosition = c.now;
            Game::ElevatorRangeEvents* events = xentra_new<Game::ElevatorRangeEvents>();
            events->elevator = car;
            events->events = Game::NewArray<Game::ElevatorEvent*>(1);
            events->events.Data()[0] = range;
            events->OnUpdateHook();
        });
        EXPECT_EQ("", raised);
        EXPECT_EQ(c.calls, Calls());
    }
    // A range with a missing listener event is the null-reference error.
    EXPECT_EQ("NullReferenceException", RaisedBy([] {
                  Game::ElevatorCar* car = xentra_new<Game::ElevatorCar>();
                  car->lowerBound = 1.0f;
                  car->displayedPosition = 0.4f;
                  Game::ElevatorEvent* range = xentra_new<Game::ElevatorEvent>();
                  range->rangeStart = 0.3f;
                  range->rangeEnd = 0.5f;
                  Game::ElevatorRangeEvents* events = xentra_new<Game::ElevatorRangeEvents>();
                  events->elevator = car;
                  events->events = Game::NewArray<Game::ElevatorEvent*>(1);
                  events->events.Data()[0] = range;
                  events->OnUpdateHook();
              }));
}
