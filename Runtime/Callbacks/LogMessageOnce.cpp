/*
 * Logs a message unless the same text, mode and instance id were already recorded since the last
 * clear. LogMessageOnce inserts a key into an ordered set and lets the insert's result decide
 * whether LogMessage is called. When the set does not exist, the duplicate check is skipped and
 * the message is logged.
 */
#include "Runtime/Callbacks/LogMessageOnce.h"

#include <cstring>
#include <set>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeStatic.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct LogOnceKey
{
    core::string message;
    int mode;
    int instanceID;

    // Ordered by instance id, then mode, then the message's bytes.
    bool operator<(const LogOnceKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        size_t common = message.size() < other.message.size() ? message.size() : other.message.size();
        int bytes = common ? memcmp(message.c_str(), other.message.c_str(), common) : 0;
        if (bytes != 0)
            return bytes < 0;
        // With equal leading bytes the shorter text sorts first, "Load" before "Loading". Equal
        // lengths give false in both directions, which is how the set recognises a duplicate.
        return message.size() < other.message.size();
    }
};

// Set nodes live under label "Utility", 16-byte aligned.
template<class T>
struct UtilityAllocator
{
    typedef T value_type;
    UtilityAllocator() = default;
    template<class U> UtilityAllocator(const UtilityAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* memory = AllocateWithLabel(n * sizeof(T), 16, kMemUtility, kAllocateOptionNone, "", __LINE__);
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemUtility); }
    // The allocator has no state and uses one label throughout, so memory from one instance can be
    // freed through another.
    template<class U> bool operator==(const UtilityAllocator<U>&) const { return true; }
    template<class U> bool operator!=(const UtilityAllocator<U>&) const { return false; }
};

typedef std::set<LogOnceKey, std::less<LogOnceKey>, UtilityAllocator<LogOnceKey> > LogOnceSet;

RuntimeStatic<LogOnceSet> s_LogMessages("LogMessages", "LogMessages", kMemUtility, 16, kRuntimeStaticCreateAtInitialization, 0);
} // namespace

void LogMessageOnce(const char* message, int mode, int instanceID)
{
    if (message == nullptr)
        message = "";
    if (LogOnceSet* seen = s_LogMessages.Get())
    {
        LogOnceKey key{core::string(message, kMemUtility), mode, instanceID};
        // The second member is false when the key was already present. The same text and mode with
        // instance id 8 after 7 is a new key and logs again.
        if (!seen->insert(key).second)
            return;
    }
    LogMessage(message, 0, "", 0, mode, instanceID, 0, nullptr);
}

void ClearLogMessageOnce()
{
    if (LogOnceSet* seen = s_LogMessages.Get())
        seen->clear();
}
