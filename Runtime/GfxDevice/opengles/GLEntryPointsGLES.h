#pragma once
// The table of GL entry points, resolved by name in the running process, and
// the extension and string queries built on it.

#include <cstdint>

#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"

class GLInterfaceGLES;

// Stands for "no current context" wherever a context handle is stored.
const uint64_t kNoEAGLContext = 0xDEADDEADDEADDEADull;

// One nullable pointer per entry point. A vendor-suffixed variant is stored in
// the slot of the core name it stands in for.
struct GLEntryPointsGLES
{
#define GL_CORE_ENTRY(name, type) type name = nullptr;
#define GL_EXTRA_ENTRY(name, type) type name = nullptr;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_CORE_ENTRY
#undef GL_EXTRA_ENTRY
};

// dlsym in the process's own namespace; null for a missing name.
void* LookupGLEntryPoint(const char* name);

// Fills the table of the interface for the given context level: core names
// first, then the suffixed fallbacks (which may ask for extensions through the
// partly filled table).
void LoadGLEntryPoints(GLInterfaceGLES& api, int level);

bool IsGLExtensionSupported(const GLInterfaceGLES& api, const char* name);
core::string GetGLExtensionString(const GLInterfaceGLES& api);

enum GLStringName
{
    kGLStringVendor = 0,
    kGLStringRenderer = 1,
    kGLStringVersion = 2,
    kGLStringExtensions = 3
};
// glGetString(GL_VENDOR + which); null when the entry point is missing.
const char* GetGLString(const GLInterfaceGLES& api, int which);

// The calling thread's current context, or kNoEAGLContext when there is none.
uint64_t GetCurrentEAGLContext();
