#pragma once
// The engine's one scheduler of calls made later on behalf of an object: a
// single time-ordered set of pending calls, run from several points of the
// player loop, each point running the calls whose flags name it. A call is
// tied to an object by instance id; when the object is gone by the time the
// call is due, only the call's clean-up runs.

#include <cstdint>
#include <set>

#include "Runtime/BaseClasses/GameManager.h"

// The delayed action; answers 1 when its clean-up should run afterwards.
typedef int (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*CleanupUserDataFunction)(void* userData);
typedef int (*ShouldCancelCallFunction)(void* userData, void* matchData);

enum DelayedCallFlags
{
    kRunFixedFrameRate = 1 << 0,      // fixed-step phase, fixed-step clock
    kRunDynamicFrameRate = 1 << 1,    // frame phase, frame clock
    kRunStartupFrame = 1 << 2,        // before the fixed-step loop
    kWaitForNextFrame = 1 << 3,       // not before the next frame
    kAfterLoadingCompleted = 1 << 4,  // when a scene load completes
    kEndOfFrame = 1 << 5,             // end-of-frame phase
    kCallOnClearAll = 1 << 6          // runs at shut-down if its object lives
};

// The four values the scheduler reads from the time manager. Installed by
// the time manager; without it every clock reads 0 and the frame count 0.
class IDelayedCallClock
{
public:
    virtual ~IDelayedCallClock() {}
    // The clock of the phase that is running.
    virtual double GetCurTime() = 0;
    virtual double GetFixedTime() = 0;
    virtual double GetFrameTime() = 0;
    virtual int32_t GetFrameCount() = 0;
};
void SetDelayedCallClock(IDelayedCallClock* clock);
IDelayedCallClock* GetDelayedCallClock();

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)
    // Stored in the global managers file like every global manager; it has
    // no fields of its own.
    DECLARE_OBJECT_SERIALIZE()
public:
    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    // Runs ClearAll, then the manager part.
    void CleanupBeforeDestroy() override;

    void CallDelayed(DelayedCallFunction callback, int32_t objectInstanceID, void* userData, CleanupUserDataFunction cleanup,
                     int flags, float delaySeconds, float repeatRate = 0.0f);
    void CancelCallDelayed(int32_t objectInstanceID, DelayedCallFunction callback, ShouldCancelCallFunction match, void* matchData);
    void CancelCallDelayedEither(int32_t objectInstanceID, DelayedCallFunction callbackA, DelayedCallFunction callbackB);

    // Runs the due calls whose flags share a bit with the phase mask.
    virtual void Update(int phaseMask);
    // Shut-down: calls flagged kCallOnClearAll whose object lives run, every
    // clean-up runs, the set is emptied.
    void ClearAll();

    int GetCallCount() const { return static_cast<int>(m_Calls.size()); }
    int GetUpdateCount() const { return m_UpdateCount; }

private:
    struct Callback
    {
        double time;
        int32_t earliestFrame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCallFunction call;
        CleanupUserDataFunction cleanup;
        int32_t objectInstanceID;
        int32_t flags;
        int32_t timeStamp;

        bool operator<(const Callback& other) const { return time < other.time; }
    };
    typedef std::multiset<Callback> Container;

    // Files a record. A due time that is not a number is filed as +infinity:
    // the set needs a strict order, and a not-a-number key would scatter the
    // records inserted after it. Such a call is never due.
    void Insert(Callback record);
    // Removes a record, stepping the pass's next-call iterator past it first.
    void Remove(Container::iterator it);

    Container m_Calls;
    Container::iterator m_NextIterator;
    int32_t m_UpdateCount;
};

DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();

// How a delayed destruction destroys its object: the scene layer's immediate
// destruction (a game object with its components). Without it the object
// alone is destroyed.
typedef void (*DestroyObjectImmediateFunction)(Object* object, bool allowDestroyingAssets);
void SetDestroyObjectImmediateFunction(DestroyObjectImmediateFunction function);

// Destroys the object (null for none) after the given seconds, or at
// shut-down when the manager is cleared first.
void DestroyObjectDelayed(Object* object, float seconds);
