#pragma once
// Deferred work run on the main thread near the end of each frame. Objects
// that other threads may still read without a lock (an outgrown lock-free
// table, say) are handed over here to be freed later. Any thread may queue;
// only the main thread drains. An item runs at the next drain, or with
// "later" at the one after it, so at least one whole frame passes.

class EndOfFrameCallback
{
public:
    // Runs once; it disposes of the object itself.
    virtual void Invoke() = 0;
    virtual ~EndOfFrameCallback() {}
};

// Queues the callback for the coming drain (or the one after it when later
// is set). Answers false (logged) when the queues do not exist, outside the
// runtime's initialisation and clean-up, or when out of memory; the caller
// then keeps the callback.
bool EnqueueEndOfFrameCallback(EndOfFrameCallback* callback, bool later);

// Runs every callback of the current queue, then makes the other queue
// current. The player loop calls it once per frame.
void RunEndOfFrameCallbacks();
