/*
 * Builds plain behaviours behind a factory and steps them in three whole passes, so every
 * behaviour finishes one step before the first begins the next. Callers hold the base type and
 * reach the hooks through virtual calls. Within a step a behaviour runs its own hook, then its
 * modules' in the order they were added.
 */
#include "bench/Game/GameRootBenchLoops.h"

#include <cstdint>

namespace benchloops
{
namespace
{
class CountingModule : public PlainModule
{
public:
    // Grows by three a frame while the owner receives updates.
    int64_t calls = 0;
    void OnUpdateHook() override { ++calls; }
    void OnUpdate2Hook() override { ++calls; }
    void OnUpdate3Hook() override { ++calls; }
};

class TwoModuleBehaviour : public PlainBehaviour
{
public:
    bool enabled = true;
    std::unique_ptr<PlainObject> object = std::make_unique<PlainObject>();
    std::vector<std::unique_ptr<PlainModule> > modules;
    int64_t calls = 0;

    TwoModuleBehaviour()
    {
        modules.push_back(std::make_unique<CountingModule>());
        modules.push_back(std::make_unique<CountingModule>());
    }
    // Asked again at each step, so a change between passes takes effect within the frame; a null
    // object counts as inactive.
    bool ReceivesUpdates() const { return enabled && object && object->active; }
    virtual void OnUpdateHook() { ++calls; }
    virtual void OnUpdate2Hook() { ++calls; }
    virtual void OnUpdate3Hook() { ++calls; }
    void ManagedUpdate() override
    {
        if (!ReceivesUpdates())
            return;
        OnUpdateHook();
        // Indexing with a fresh size keeps the walk valid if a hook appends a module, which then
        // runs in this same step.
        for (size_t i = 0; i < modules.size(); ++i)
            modules[i]->OnUpdateHook();
    }
    void ManagedUpdate2() override
    {
        if (!ReceivesUpdates())
            return;
        OnUpdate2Hook();
        for (size_t i = 0; i < modules.size(); ++i)
            modules[i]->OnUpdate2Hook();
    }
    void ManagedUpdate3() override
    {
        if (!ReceivesUpdates())
            return;
        OnUpdate3Hook();
        for (size_t i = 0; i < modules.size(); ++i)
            modules[i]->OnUpdate3Hook();
    }
};
} // namespace

std::unique_ptr<PlainBehaviour> MakePlainBehaviour() { return std::make_unique<TwoModuleBehaviour>(); }

// With 1000 behaviours of two modules, each pass makes 3000 hook calls, 9000 a frame.
void PlainFrame(const std::vector<std::unique_ptr<PlainBehaviour> >& behaviours)
{
    for (size_t i = 0; i < behaviours.size(); ++i)
        behaviours[i]->ManagedUpdate();
    for (size_t i = 0; i < behaviours.size(); ++i)
        behaviours[i]->ManagedUpdate2();
    for (size_t i = 0; i < behaviours.size(); ++i)
        behaviours[i]->ManagedUpdate3();
}
} // namespace benchloops
