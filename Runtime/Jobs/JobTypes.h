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
    kJobFlagNoDefaultDependency = 2
};

// One job of ScheduleJobsMultiple.
struct JobInfo
{
    JobFunc function;
    void* userData;
};
