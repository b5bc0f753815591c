#pragma once
// The managed side of internal calls: every managed member whose work the
// engine does keeps one cache slot for the native function bound to its
// name. The first call resolves the full signature text
// ("VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&)")
// through the runtime's table, which falls back to the registered short name
// before "("; later calls load the slot and call through it.
//
//   static InternalCall<void (*)(XentraObject*, Vector3f*)> s_GetPosition(
//       "VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&)");
//   s_GetPosition.Get()(self, &result);
//
// A name that resolves to nothing raises System.MissingMethodException with
// the full signature text as its message; nothing is cached then, so every
// later call looks the name up again. The slot is written without a lock:
// two threads resolving at once store the same pointer.

#include <atomic>

#if defined(__clang__)
#define VELMO_INTERNAL_CALL_BOUNDARY __attribute__((no_sanitize("function")))
#else
#define VELMO_INTERNAL_CALL_BOUNDARY
#endif

// The resolved native function, or a raised System.MissingMethodException.
const void* ResolveInternalCall(const char* signature);

template<class F>
class InternalCall
{
public:
    explicit constexpr InternalCall(const char* signature) : m_Signature(signature), m_Function(nullptr) {}

    const char* GetSignature() const { return m_Signature; }
    bool IsResolved() const { return m_Function.load(std::memory_order_relaxed) != nullptr; }

    F Get()
    {
        const void* f = m_Function.load(std::memory_order_relaxed);
        if (__builtin_expect(f == nullptr, 0))
            f = Resolve();
        return reinterpret_cast<F>(const_cast<void*>(f));
    }

    // The call crosses the managed boundary: F has the managed side's own
    // types (VelmoEngine.Vector3 for the engine's Vector3f), laid out alike,
    // so the function-type check of the sanitizer does not apply here.
    template<class... A>
    VELMO_INTERNAL_CALL_BOUNDARY decltype(auto) operator()(A&&... args)
    {
        return Get()(static_cast<A&&>(args)...);
    }

private:
    const void* Resolve()
    {
        const void* f = ResolveInternalCall(m_Signature);
        m_Function.store(f, std::memory_order_relaxed);
        return f;
    }

    const char* m_Signature;
    std::atomic<const void*> m_Function;
};
