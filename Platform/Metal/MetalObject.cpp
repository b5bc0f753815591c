/*
 * Objects start with one reference and delete themselves when the last one is released.
 * Autorelease postpones a release by appending the object to a list owned by the calling thread,
 * and popping a pool runs the releases added since the matching push, so push, autorelease and pop
 * must happen on the same thread. The constructor and destructor also keep the process-wide live
 * count and, while tracking is on, a set of living objects. Refused calls take a separate path
 * that counts the error, stores its text and then logs it.
 */
#include "Platform/Metal/MetalObject.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

namespace Metal
{
    namespace
    {
        std::atomic<int64_t> s_LiveObjects{0};
        std::atomic<uint64_t> s_ValidationErrors{0};
        std::mutex s_LastErrorLock;
        std::string s_LastError;

        // Each pool is the index in the thread's list where it starts.
        struct ThreadPools
        {
            // Nested pools share this one list. With starts {0, 3} and five objects, a pop
            // releases objects 4 and 3 and leaves 0 to 2 to the outer pool.
            std::vector<Object*> objects;
            std::vector<size_t> starts;
        };
        thread_local ThreadPools t_Pools;

        std::atomic<bool> s_Tracking{false};
        std::mutex s_TrackedLock;
        std::set<Object*> s_Tracked;
    }

    Object::Object() : m_RefCount(1)
    {
        s_LiveObjects.fetch_add(1, std::memory_order_relaxed);
        if (s_Tracking.load(std::memory_order_relaxed))
        {
            std::lock_guard<std::mutex> lock(s_TrackedLock);
            s_Tracked.insert(this);
        }
    }

    Object::~Object()
    {
        s_LiveObjects.fetch_sub(1, std::memory_order_relaxed);
        if (s_Tracking.load(std::memory_order_relaxed))
        {
            std::lock_guard<std::mutex> lock(s_TrackedLock);
            s_Tracked.erase(this);
        }
    }

    void SetObjectTracking(bool enabled)
    {
        std::lock_guard<std::mutex> lock(s_TrackedLock);
        // Cleared on every switch, because objects that die while tracking is off do not erase
        // themselves and would leave dangling pointers here.
        s_Tracked.clear();
        s_Tracking.store(enabled);
    }

    std::string DescribeTrackedObjects()
    {
        std::lock_guard<std::mutex> lock(s_TrackedLock);
        std::string text;
        for (Object* object : s_Tracked)
            text += std::string(object->GetClassName()) + " (" + std::to_string(object->GetRetainCount()) + ") " +
                    object->GetLabel() + "\n";
        return text;
    }

    Object* Object::Retain()
    {
        m_RefCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }

    void Object::Release()
    {
        // fetch_sub answers the count before the subtraction, so 1 means this was the last
        // reference. The acquire-release order makes what other threads wrote before their own
        // releases visible to the destructor.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    Object* Object::Autorelease()
    {
        if (t_Pools.starts.empty())
        {
            LogMessage(("Metal: object of class " + std::string(GetClassName()) +
                        " autoreleased with no pool in place - just leaking").c_str(),
                       0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
            return this;
        }
        t_Pools.objects.push_back(this);
        return this;
    }

    int64_t GetLiveObjectCount() { return s_LiveObjects.load(std::memory_order_relaxed); }

    void PushAutoreleasePool() { t_Pools.starts.push_back(t_Pools.objects.size()); }

    void PopAutoreleasePool()
    {
        if (t_Pools.starts.empty())
        {
            METAL_VALIDATION_ERROR("Metal: autorelease pool popped with none pushed");
            return;
        }
        size_t start = t_Pools.starts.back();
        // Releases may autorelease more objects into this pool: drain until
        // the pool is empty, newest first.
        while (t_Pools.objects.size() > start)
        {
            Object* object = t_Pools.objects.back();
            // The entry is removed before the release, because a destructor may autorelease and
            // append to this same vector.
            t_Pools.objects.pop_back();
            object->Release();
        }
        // The start stays until the drain is done, so that autoreleases made by destructors still
        // find this pool.
        t_Pools.starts.pop_back();
    }

    int GetAutoreleasePoolDepth() { return (int)t_Pools.starts.size(); }

    Error::Error(int code, const std::string& description, const std::string& failureReason)
        : m_Code(code), m_Description(description), m_FailureReason(failureReason)
    {
    }

    void SetError(Error** out, int code, const std::string& description, const std::string& failureReason)
    {
        if (out == nullptr)
            return;
        // The pool takes over the reference from new, so a caller that keeps the error past the
        // pop must retain it.
        Error* error = new Error(code, description, failureReason);
        *out = AutoreleaseRef(error);
    }

    void ReportValidationError(const char* file, int line, const char* format, ...)
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        // Text beyond 1023 characters is cut off but still terminated.
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        s_ValidationErrors.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(s_LastErrorLock);
            s_LastError = buffer;
        }
        LogMessage(buffer, 0, file, line, kLogModeError, 0, 0, nullptr);
    }

    uint64_t GetValidationErrorCount() { return s_ValidationErrors.load(std::memory_order_relaxed); }

    std::string GetLastValidationError()
    {
        std::lock_guard<std::mutex> lock(s_LastErrorLock);
        return s_LastError;
    }

    void ResetValidationErrors()
    {
        s_ValidationErrors.store(0);
        std::lock_guard<std::mutex> lock(s_LastErrorLock);
        s_LastError.clear();
    }
}
