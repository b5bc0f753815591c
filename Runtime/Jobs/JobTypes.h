#pragma once
// Plain types shared by everything that schedules or waits for jobs.

#include <cstdint>

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

// What scheduling returns and waiting consumes: a group and the version its
// tag reaches when the group is finished. All zero = nothing to wait for.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
};

enum JobScheduleFlags : int
{
    kJobFlagNone = 0,
    // The jobs go to the ready stack at once instead of waiting in the
    // deferred queue.
    kJobFlagImmediate = 1,
    // Without a dependency fence: depend on nothing rather than on the
    // queue's default dependency.
    kJobFlagNoDefaultDependency = 2,
    // The scheduling thread waits for the jobs at once and runs them itself
    // meanwhile: no sleeping worker is woken for them (a worker already
    // looking for work may still take them). Saves the wake-up and the move
    // of the jobs' data to another processor for work nothing runs beside.
    kJobFlagWaiterRuns = 4
};

// One job of ScheduleJobsMultiple.
struct JobInfo
{
    JobFunc function;
    void* userData;
};
