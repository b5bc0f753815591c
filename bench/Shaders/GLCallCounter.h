#pragma once
// Counts every GL call an interface makes: each entry point of the
// interface is replaced by a wrapper that counts, then calls the real one.

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

namespace glcount
{
inline uint64_t g_Calls = 0;

template <typename F, int Id>
struct Wrap;

template <typename R, typename... A, int Id>
struct Wrap<R(GL_APIENTRYP)(A...), Id>
{
    static inline R(GL_APIENTRYP real)(A...) = nullptr;
    static R GL_APIENTRY Call(A... a)
    {
        ++g_Calls;
        return real(a...);
    }
};

template <int Id, typename F>
void Install(F& slot)
{
    if (slot == nullptr || Wrap<F, Id>::real != nullptr)
        return;
    Wrap<F, Id>::real = slot;
    slot = &Wrap<F, Id>::Call;
}

// Once per interface (the wrappers keep one real entry each).
inline void InstallCounters(GLInterfaceGLES& api)
{
#define GL_CORE_ENTRY(name, type) Install<__COUNTER__>(api.name);
#define GL_EXTRA_ENTRY(name, type) Install<__COUNTER__>(api.name);
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_CORE_ENTRY
#undef GL_EXTRA_ENTRY
}
} // namespace glcount
