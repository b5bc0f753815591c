#pragma once
// The object model of the Metal layer: reference-counted objects with
// per-thread autorelease pools, a process-wide count of live objects (so tests
// see leaks), error objects with a description and a failure reason, and the
// validation log every refused call goes through.
//
// Ownership follows the usual rule: a "New..." call and Copy() hand out an
// object the caller owns (release it once); every other call that returns an
// object hands out an autoreleased one, valid until the innermost pool of the
// calling thread is popped.

#include <atomic>
#include <cstdint>
#include <string>

namespace Metal
{
    class Object
    {
    public:
        Object();
        Object* Retain();
        void Release();
        // Puts one release into the calling thread's innermost pool. With no
        // pool in place the object is leaked, and the layer says so.
        Object* Autorelease();
        int32_t GetRetainCount() const { return m_RefCount.load(std::memory_order_relaxed); }
        virtual const char* GetClassName() const = 0;

        const std::string& GetLabel() const { return m_Label; }
        void SetLabel(const std::string& label) { m_Label = label; }

    protected:
        virtual ~Object();

    private:
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;
        std::atomic<int32_t> m_RefCount;
        std::string m_Label;
    };

    template <class T>
    inline T* RetainRef(T* object)
    {
        if (object != nullptr)
            object->Retain();
        return object;
    }
    inline void ReleaseRef(Object* object)
    {
        if (object != nullptr)
            object->Release();
    }
    template <class T>
    inline T* AutoreleaseRef(T* object)
    {
        if (object != nullptr)
            object->Autorelease();
        return object;
    }
    // Replaces *slot by value (retained), releasing what it held.
    template <class T>
    inline void Assign(T*& slot, T* value)
    {
        if (slot == value)
            return;
        RetainRef(value);
        ReleaseRef(slot);
        slot = value;
    }

    // Objects alive in the process (every kind of the layer).
    int64_t GetLiveObjectCount();
    // With tracking on, the class names of the objects made since it was
    // turned on and still alive (for finding a leak).
    void SetObjectTracking(bool enabled);
    std::string DescribeTrackedObjects();

    // Autorelease pools of the calling thread; pops release what was put in
    // since the matching push.
    void PushAutoreleasePool();
    void PopAutoreleasePool();
    int GetAutoreleasePoolDepth();
    struct AutoreleasePool
    {
        AutoreleasePool() { PushAutoreleasePool(); }
        ~AutoreleasePool() { PopAutoreleasePool(); }
    };

    // An error handed back through an out parameter (autoreleased).
    class Error : public Object
    {
    public:
        Error(int code, const std::string& description, const std::string& failureReason);
        const char* GetClassName() const override { return "NSError"; }
        int GetCode() const { return m_Code; }
        const std::string& LocalizedDescription() const { return m_Description; }
        const std::string& LocalizedFailureReason() const { return m_FailureReason; }

    private:
        int m_Code;
        std::string m_Description;
        std::string m_FailureReason;
    };
    // Stores an autoreleased error into *out when out is given.
    void SetError(Error** out, int code, const std::string& description, const std::string& failureReason);

    // Refused calls: logged as errors through the engine's log with the file
    // and line of the check, and counted.
    void ReportValidationError(const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    uint64_t GetValidationErrorCount();
    std::string GetLastValidationError();
    void ResetValidationErrors();
}

#define METAL_VALIDATION_ERROR(...) ::Metal::ReportValidationError(__FILE__, __LINE__, __VA_ARGS__)
