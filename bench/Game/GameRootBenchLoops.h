#pragma once
// The game root bench's baseline: plain C++ behaviours with two modules
// each, stepped by virtual calls that stay virtual (GameRootBenchLoops.cpp is
// compiled without devirtualisation, as a loop over many classes would be).

#include <memory>
#include <vector>

namespace benchloops
{
class PlainModule
{
public:
    virtual ~PlainModule() = default;
    virtual void OnUpdateHook() = 0;
    virtual void OnUpdate2Hook() = 0;
    virtual void OnUpdate3Hook() = 0;
};

// A behaviour's engine side: its enabled flag and its object's active flag.
struct PlainObject
{
    bool active = true;
};

class PlainBehaviour
{
public:
    virtual ~PlainBehaviour() = default;
    virtual void ManagedUpdate() = 0;
    virtual void ManagedUpdate2() = 0;
    virtual void ManagedUpdate3() = 0;
};

std::unique_ptr<PlainBehaviour> MakePlainBehaviour();
// The three steps over every behaviour, one after the other.
void PlainFrame(const std::vector<std::unique_ptr<PlainBehaviour> >& behaviours);
} // namespace benchloops
