#include "Runtime/GameCode/DelayedCallManager.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"

TypeRecord DelayedCallManager::s_TypeRecord;

namespace
{
IDelayedCallClock* s_Clock = nullptr;
DestroyObjectImmediateFunction s_DestroyImmediate = nullptr;

double CurTime() { return s_Clock ? s_Clock->GetCurTime() : 0.0; }
double FixedTime() { return s_Clock ? s_Clock->GetFixedTime() : 0.0; }
double FrameTime() { return s_Clock ? s_Clock->GetFrameTime() : 0.0; }
int32_t FrameCount() { return s_Clock ? s_Clock->GetFrameCount() : 0; }

int DestroyObjectCallback(Object* object, void*)
{
    if (s_DestroyImmediate)
        s_DestroyImmediate(object, false);
    else
        DestroyObject(object);
    return 0;
}
}

void SetDelayedCallClock(IDelayedCallClock* clock)
{
    s_Clock = clock;
}

IDelayedCallClock* GetDelayedCallClock()
{
    return s_Clock;
}

void SetDestroyObjectImmediateFunction(DestroyObjectImmediateFunction function)
{
    s_DestroyImmediate = function;
}

template<class TransferFunction>
void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager);

void DelayedCallManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<DelayedCallManager>("DelayedCallManager", "", 98, 0));
}

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextIterator(m_Calls.end()), m_UpdateCount(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    // Remaining records are freed without running callbacks or clean-ups.
    m_Calls.clear();
}

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction callback, int32_t objectInstanceID, void* userData,
                                     CleanupUserDataFunction cleanup, int flags, float delaySeconds, float repeatRate)
{
    double base;
    const bool fixed = (flags & kRunFixedFrameRate) != 0;
    const bool dynamic = (flags & kRunDynamicFrameRate) != 0;
    if (fixed && dynamic)
        base = FixedTime() < FrameTime() ? FixedTime() : FrameTime();
    else if (fixed)
        base = FixedTime();
    else if (dynamic)
        base = FrameTime();
    else
        base = CurTime();

    Callback record;
    record.time = static_cast<double>(delaySeconds) + base;
    record.earliestFrame = (flags & kWaitForNextFrame) ? FrameCount() + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.call = callback;
    record.cleanup = cleanup;
    record.objectInstanceID = objectInstanceID;
    record.flags = flags;
    record.timeStamp = m_UpdateCount;
    Insert(record);
}

void DelayedCallManager::Insert(Callback record)
{
    if (std::isnan(record.time))
        record.time = std::numeric_limits<double>::infinity();
    // Equal times go after the ones already there.
    m_Calls.insert(record);
}

void DelayedCallManager::Remove(Container::iterator it)
{
    if (it == m_NextIterator)
        ++m_NextIterator;
    m_Calls.erase(it);
}

namespace
{
struct PendingCleanup
{
    CleanupUserDataFunction cleanup;
    void* userData;
};

void RunCleanups(const dynamic_array<PendingCleanup>& cleanups)
{
    for (const PendingCleanup& c : cleanups)
        c.cleanup(c.userData);
}
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction callback, ShouldCancelCallFunction match, void* matchData)
{
    // The records go first, then their clean-ups: a clean-up may change the set.
    dynamic_array<PendingCleanup> cleanups(kMemTempAlloc);
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        auto current = it++;
        if (current->objectInstanceID != objectInstanceID || current->call != callback)
            continue;
        if (match && match(current->userData, matchData) == 0)
            continue;
        if (current->cleanup)
            cleanups.push_back(PendingCleanup{ current->cleanup, current->userData });
        Remove(current);
    }
    RunCleanups(cleanups);
}

void DelayedCallManager::CancelCallDelayedEither(int32_t objectInstanceID, DelayedCallFunction callbackA, DelayedCallFunction callbackB)
{
    dynamic_array<PendingCleanup> cleanups(kMemTempAlloc);
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        auto current = it++;
        if (current->objectInstanceID != objectInstanceID || (current->call != callbackA && current->call != callbackB))
            continue;
        if (current->cleanup)
            cleanups.push_back(PendingCleanup{ current->cleanup, current->userData });
        Remove(current);
    }
    RunCleanups(cleanups);
}

void DelayedCallManager::Update(int phaseMask)
{
    const double now = CurTime();
    const int32_t frame = FrameCount();
    ++m_UpdateCount;

    auto it = m_Calls.begin();
    while (it != m_Calls.end())
    {
        const Callback record = *it;
        // Later times stop the pass: all after are later. A never-due call
        // (filed at +infinity) stops it whatever the clock reads.
        if (!(record.time <= now) || record.time == std::numeric_limits<double>::infinity())
            break;
        m_NextIterator = std::next(it);
        if ((record.flags & phaseMask) == 0 || record.timeStamp == m_UpdateCount || record.earliestFrame > frame)
        {
            it = m_NextIterator;
            continue;
        }

        // A call for an object that is gone is dropped; so is a record
        // without a callback: there is nothing to run, only its clean-up.
        Object* object = record.call ? FindLiveObjectNoLock(record.objectInstanceID) : nullptr;
        if (!object)
        {
            Remove(it);
            if (record.cleanup)
                record.cleanup(record.userData);
            it = m_NextIterator;
            continue;
        }

        if (record.repeat)
        {
            // Next time on the call's own grid; the copy lies behind the
            // current position, so a call that is still behind the clock
            // is met again in this pass.
            Callback copy = record;
            copy.time = record.time + static_cast<double>(record.repeatRate);
            if (record.flags & kWaitForNextFrame)
                copy.earliestFrame = frame + 1;
            // A grid that the rate does not move on (an infinite or huge
            // negative due time, a rate too small for it) would meet its copy
            // again at once, for ever: that copy waits for the next pass.
            if (!(copy.time > record.time))
                copy.timeStamp = m_UpdateCount;
            Insert(copy);
            m_NextIterator = std::next(it);
            Remove(it);
            record.call(object, record.userData);
        }
        else
        {
            Remove(it);
            const int result = record.call(object, record.userData);
            if (record.cleanup && result == 1)
                record.cleanup(record.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    // The records are taken out first: the calls made here may schedule or
    // cancel others. What they schedule is freed too, so the set ends empty,
    // with its clean-ups run but not its calls: a shut-down call that
    // schedules another would otherwise keep the clear going for ever.
    bool runCalls = true;
    while (!m_Calls.empty())
    {
        Container calls;
        calls.swap(m_Calls);
        m_NextIterator = m_Calls.end();
        for (const Callback& record : calls)
        {
            if (runCalls && (record.flags & kCallOnClearAll) && record.call)
                if (Object* object = FindLiveObjectNoLock(record.objectInstanceID))
                    record.call(object, record.userData);
            if (record.cleanup)
                record.cleanup(record.userData);
        }
        runCalls = false;
    }
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return dynamic_pptr_cast<DelayedCallManager>(GetGameManager(kDelayedCallManager));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

void DestroyObjectDelayed(Object* object, float seconds)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (!manager)
    {
        ErrorString("DestroyObjectDelayed: there is no delayed-call manager.");
        return;
    }
    manager->CallDelayed(&DestroyObjectCallback, object ? object->GetInstanceID() : 0, nullptr, nullptr,
                         kRunFixedFrameRate | kRunDynamicFrameRate | kCallOnClearAll, seconds, 0.0f);
}
