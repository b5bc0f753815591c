/*
 * Fills a table of GL function pointers by looking up names in the running process, then answers
 * extension and string queries through that same table. LoadGLEntryPoints resolves the core names
 * and then runs groups of fallbacks which, with few exceptions, write a slot that is still null,
 * so the first name found wins. Many fallbacks depend on an extension, and that question goes
 * through glGetString or glGetStringi in the half-filled table. The core pass must therefore come
 * first, with a GL context current and the context level already stored in the interface's caps.
 */
#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"

#include <EGL/egl.h>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Written once inside the call_once below and afterwards just read, so threads can share it
// without a lock.
void* s_ProcessHandle = nullptr;
std::once_flag s_ProcessHandleOnce;

void* ProcessHandle()
{
    // A null path opens the main program, whose handle also searches the libraries loaded with it.
    // If dlopen fails, the handle stays null and is not tried again, because call_once counts the
    // attempt as done; later lookups then return null.
    std::call_once(s_ProcessHandleOnce, [] { s_ProcessHandle = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL); });
    return s_ProcessHandle;
}

// Overwrites the slot even when the name is missing, so a failed lookup turns an earlier pointer
// into null. Use LoadIfEmpty where a slot may already hold a pointer worth keeping.
template <typename Slot>
void Load(Slot& slot, const char* name)
{
    slot = reinterpret_cast<Slot>(LookupGLEntryPoint(name));
}

// Keeps the first pointer found, which makes the order of calls for one slot its order of
// preference.
template <typename Slot>
void LoadIfEmpty(Slot& slot, const char* name)
{
    if (slot == nullptr)
        Load(slot, name);
}

// Both ends are inclusive, and the test relies on the level constants being numbered in order.
bool InLevels(int level, int first, int last) { return level >= first && level <= last; }

void LoadCoreEntryPoints(GLInterfaceGLES& api)
{
// The slot name also serves as the string to look up, so an entry glFoo becomes Load(api.glFoo,
// "glFoo"). Entries marked GL_EXTRA_ENTRY expand to nothing here and keep their value until a
// fallback fills them.
#define GL_CORE_ENTRY(name, type) Load(api.name, #name);
#define GL_EXTRA_ENTRY(name, type)
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_CORE_ENTRY
#undef GL_EXTRA_ENTRY
}

void LoadBlendAndMultisampleFallbacks(GLInterfaceGLES& api)
{
    if (IsGLExtensionSupported(api, "GL_ARB_draw_buffers_blend"))
    {
        LoadIfEmpty(api.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        LoadIfEmpty(api.glBlendEquationi, "glBlendEquationiARB");
        LoadIfEmpty(api.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    Load(api.glGetTextureParameteriv, "glGetTextureParameteriv");
    Load(api.glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv");

    // The EXT storage call pairs with the EXT render-to-texture call, so it
    // wins over the core entry whenever the driver has it.
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storageEXT = nullptr;
    // Loaded into a local first, because Load would write null over the core pointer on drivers
    // without the EXT name.
    Load(storageEXT, "glRenderbufferStorageMultisampleEXT");
    if (storageEXT != nullptr)
        api.glRenderbufferStorageMultisample = storageEXT;
    LoadIfEmpty(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    // From here the vendor names compete for what is still empty, in the order IMG, APPLE, NV. If
    // core or EXT storage was found, the storage lookups below do nothing.
    LoadIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    LoadIfEmpty(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    LoadIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    LoadIfEmpty(api.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    LoadIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
}

void LoadDebugFallbacks(GLInterfaceGLES& api, int level)
{
    // On ES the KHR_debug functions carry a KHR suffix, while desktop GL exports them without one,
    // so the level decides which spelling to try. A level outside both ranges keeps whatever the
    // core pass found.
    if (InLevels(level, kGLContextLevelES20, kGLContextLevelES31AEP))
    {
        LoadIfEmpty(api.glDebugMessageControl, "glDebugMessageControlKHR");
        LoadIfEmpty(api.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        LoadIfEmpty(api.glDebugMessageInsert, "glDebugMessageInsertKHR");
        LoadIfEmpty(api.glObjectLabel, "glObjectLabelKHR");
        LoadIfEmpty(api.glGetObjectLabel, "glGetObjectLabelKHR");
        LoadIfEmpty(api.glPushDebugGroup, "glPushDebugGroupKHR");
        LoadIfEmpty(api.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    if (InLevels(level, kGLContextLevelGL32, kGLContextLevelGL45))
    {
        LoadIfEmpty(api.glDebugMessageControl, "glDebugMessageControl");
        LoadIfEmpty(api.glDebugMessageCallback, "glDebugMessageCallback");
        LoadIfEmpty(api.glDebugMessageInsert, "glDebugMessageInsert");
        LoadIfEmpty(api.glObjectLabel, "glObjectLabel");
        LoadIfEmpty(api.glGetObjectLabel, "glGetObjectLabel");
        LoadIfEmpty(api.glPushDebugGroup, "glPushDebugGroup");
        LoadIfEmpty(api.glPopDebugGroup, "glPopDebugGroup");
    }
    // Looked up at every level without asking for the extension. A non-null slot shows that a
    // loaded library exports the name, not that the context supports it, so callers need a
    // capability check of their own, as SetObjectLabel does with hasDebugLabel.
    LoadIfEmpty(api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    LoadIfEmpty(api.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    LoadIfEmpty(api.glLabelObjectEXT, "glLabelObjectEXT");
    LoadIfEmpty(api.glGetObjectLabelEXT, "glGetObjectLabelEXT");
}

void LoadQueryFallbacks(GLInterfaceGLES& api)
{
    LoadIfEmpty(api.glGenQueries, "glGenQueriesEXT");
    LoadIfEmpty(api.glDeleteQueries, "glDeleteQueriesEXT");
    LoadIfEmpty(api.glBeginQuery, "glBeginQueryEXT");
    LoadIfEmpty(api.glEndQuery, "glEndQueryEXT");
    // The 64-bit result has two suffixed sources: EXT is tried first, and the NV name at the end
    // of this function is used if the slot is still null.
    LoadIfEmpty(api.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    LoadIfEmpty(api.glGenQueries, "glGenQueriesEXT");
    LoadIfEmpty(api.glDeleteQueries, "glDeleteQueriesEXT");
    LoadIfEmpty(api.glBeginQuery, "glBeginQueryEXT");
    LoadIfEmpty(api.glEndQuery, "glEndQueryEXT");
    LoadIfEmpty(api.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
}

void LoadTextureFallbacks(GLInterfaceGLES& api, int level)
{
    if (InLevels(level, kGLContextLevelES31, kGLContextLevelES31AEP))
        LoadIfEmpty(api.glTexBuffer, "glTexBufferEXT");
    else if (InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45))
        LoadIfEmpty(api.glTexBuffer, "glTexBuffer");

    // At most one branch runs. If the driver lists GL_OES_texture_view but the OES name cannot be
    // resolved, the slot stays null and the EXT name is not tried.
    if (InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) || IsGLExtensionSupported(api, "GL_ARB_texture_view"))
        LoadIfEmpty(api.glTextureView, "glTextureView");
    else if (IsGLExtensionSupported(api, "GL_OES_texture_view"))
        LoadIfEmpty(api.glTextureView, "glTextureViewOES");
    else if (IsGLExtensionSupported(api, "GL_EXT_texture_view"))
        LoadIfEmpty(api.glTextureView, "glTextureViewEXT");

    // Matters for ES 2.0, where 3D textures are an extension; ES 3.0 and desktop GL have both
    // calls in core.
    if (IsGLExtensionSupported(api, "GL_OES_texture_3D"))
    {
        LoadIfEmpty(api.glTexImage3D, "glTexImage3DOES");
        LoadIfEmpty(api.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (IsGLExtensionSupported(api, "GL_OES_vertex_array_object"))
    {
        LoadIfEmpty(api.glBindVertexArray, "glBindVertexArrayOES");
        LoadIfEmpty(api.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        LoadIfEmpty(api.glGenVertexArrays, "glGenVertexArraysOES");
    }
}

void LoadFramebufferAndBufferFallbacks(GLInterfaceGLES& api)
{
    // Both variants take the same count and buffer array, so callers use the glDrawBuffers slot
    // without knowing which one filled it.
    if (IsGLExtensionSupported(api, "GL_EXT_draw_buffers"))
        LoadIfEmpty(api.glDrawBuffers, "glDrawBuffersEXT");
    else if (IsGLExtensionSupported(api, "GL_NV_draw_buffers"))
        LoadIfEmpty(api.glDrawBuffers, "glDrawBuffersNV");
    if (IsGLExtensionSupported(api, "GL_NV_read_buffer"))
        LoadIfEmpty(api.glReadBuffer, "glReadBufferNV");
    if (IsGLExtensionSupported(api, "GL_NV_framebuffer_blit"))
        LoadIfEmpty(api.glBlitFramebuffer, "glBlitFramebufferNV");
    // Discard takes the same arguments as invalidate and shares its slot.
    if (IsGLExtensionSupported(api, "GL_EXT_discard_framebuffer"))
        LoadIfEmpty(api.glInvalidateFramebuffer, "glDiscardFramebufferEXT");

    if (IsGLExtensionSupported(api, "GL_EXT_map_buffer_range"))
    {
        LoadIfEmpty(api.glMapBufferRange, "glMapBufferRangeEXT");
        LoadIfEmpty(api.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // The outer test protects a core glUnmapBuffer, because the plain Load inside would
        // overwrite it. With the slot empty, the OES name is tried and then the EXT name.
        if (api.glUnmapBuffer == nullptr)
        {
            Load(api.glUnmapBuffer, "glUnmapBufferOES");
            LoadIfEmpty(api.glUnmapBuffer, "glUnmapBufferEXT");
        }
    }
    if (IsGLExtensionSupported(api, "GL_OES_map_buffer"))
    {
        LoadIfEmpty(api.glMapBufferOES, "glMapBufferOES");
        // Has an effect when the range block above left the slot empty, for instance on a driver
        // that lists GL_OES_map_buffer alone.
        LoadIfEmpty(api.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (IsGLExtensionSupported(api, "GL_OES_get_program_binary"))
    {
        LoadIfEmpty(api.glGetProgramBinary, "glGetProgramBinaryOES");
        LoadIfEmpty(api.glProgramBinary, "glProgramBinaryOES");
    }
    if (IsGLExtensionSupported(api, "GL_OES_copy_image"))
        LoadIfEmpty(api.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (IsGLExtensionSupported(api, "GL_EXT_copy_image"))
        LoadIfEmpty(api.glCopyImageSubData, "glCopyImageSubDataEXT");
}

void LoadLateFallbacks(GLInterfaceGLES& api, int level)
{
    if (IsGLExtensionSupported(api, "GL_OES_tessellation_shader"))
        LoadIfEmpty(api.glPatchParameteri, "glPatchParameteriOES");
    else if (IsGLExtensionSupported(api, "GL_EXT_tessellation_shader"))
        LoadIfEmpty(api.glPatchParameteri, "glPatchParameteriEXT");

    if (IsGLExtensionSupported(api, "GL_OES_draw_elements_base_vertex"))
    {
        LoadIfEmpty(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        LoadIfEmpty(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (IsGLExtensionSupported(api, "GL_EXT_draw_elements_base_vertex"))
    {
        LoadIfEmpty(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        LoadIfEmpty(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }

    // The ARB and EXT commitment calls share one signature, so either can sit in the ARB-named
    // slot.
    if (IsGLExtensionSupported(api, "GL_ARB_sparse_texture"))
        LoadIfEmpty(api.glTexPageCommitmentARB, "glTexPageCommitmentARB");
    else if (IsGLExtensionSupported(api, "GL_EXT_sparse_texture"))
        LoadIfEmpty(api.glTexPageCommitmentARB, "glTexPageCommitmentEXT");

    if (IsGLExtensionSupported(api, "GL_EXT_texture_storage"))
    {
        LoadIfEmpty(api.glTexStorage2D, "glTexStorage2DEXT");
        LoadIfEmpty(api.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (IsGLExtensionSupported(api, "GL_KHR_blend_equation_advanced"))
        LoadIfEmpty(api.glBlendBarrier, "glBlendBarrierKHR");
    else if (IsGLExtensionSupported(api, "GL_NV_blend_equation_advanced"))
        LoadIfEmpty(api.glBlendBarrier, "glBlendBarrierNV");

    // The multisampled variant is asked for inside the multiview branch because it builds on
    // multiview. Outside ES 3.0 to ES 3.1 AEP neither slot is touched here.
    if (InLevels(level, kGLContextLevelES30, kGLContextLevelES31AEP) && IsGLExtensionSupported(api, "GL_OVR_multiview"))
    {
        LoadIfEmpty(api.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (IsGLExtensionSupported(api, "GL_OVR_multiview_multisampled_render_to_texture"))
            LoadIfEmpty(api.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    LoadIfEmpty(api.glTexImage2DMultisample, "glTexImage2DMultisample");
    LoadIfEmpty(api.glTexStorage2DMultisample, "glTexStorage2DMultisample");
    if (IsGLExtensionSupported(api, "GL_ARB_direct_state_access"))
        LoadIfEmpty(api.glGetTextureParameteriv, "glGetTextureParameteriv");
}

int ContextLevel(const GLInterfaceGLES& api)
{
    // An interface without caps reports kGLContextLevelNone, which sends the queries below to the
    // indexed extension list rather than to the single ES 2.0 string.
    return api.GetCaps() != nullptr ? api.GetCaps()->gles.level : kGLContextLevelNone;
}

// Level 1 lists its extensions in one string; a match counts only when a
// space or the end of the string follows it.
bool FindInExtensionString(const char* extensions, const char* name)
{
    const size_t length = strlen(name);
    // strstr finds an empty name at once, and stepping on by a length of zero would search the
    // same position forever.
    if (length == 0)
        return false;
    // Looking for GL_EXT_texture in "GL_EXT_texture_storage GL_EXT_texture", the first hit is
    // followed by an underscore and rejected. The search resumes 14 characters on and accepts the
    // second hit, which the end of the string follows.
    for (const char* p = strstr(extensions, name); p != nullptr; p = strstr(p + length, name))
    {
        if (p[length] == ' ' || p[length] == '\0')
            return true;
    }
    return false;
}
} // namespace

// Null can mean no process handle, a null name or a missing symbol; the loaders here treat all
// three as an absent function.
void* LookupGLEntryPoint(const char* name)
{
    void* handle = ProcessHandle();
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

// The level argument drives the range tests, but the extension checks read the level from the
// interface's caps, so the two must agree. A second call reloads the core slots, while an extra
// slot filled through LoadIfEmpty keeps its old pointer.
void LoadGLEntryPoints(GLInterfaceGLES& api, int level)
{
    LoadCoreEntryPoints(api);
    LoadBlendAndMultisampleFallbacks(api);
    LoadDebugFallbacks(api, level);
    LoadQueryFallbacks(api);
    LoadTextureFallbacks(api, level);
    LoadFramebufferAndBufferFallbacks(api);
    LoadLateFallbacks(api, level);
}

bool IsGLExtensionSupported(const GLInterfaceGLES& api, const char* name)
{
    // The no-extensions argument makes every query answer false. That also switches off the
    // fallbacks guarded by a query, while the unguarded lookups still run.
    if (name == nullptr || HasCommandLineArgument("no-extensions"))
        return false;
    if (ContextLevel(api) == kGLContextLevelES20)
    {
        if (api.glGetString == nullptr)
            return false;
        const char* extensions = reinterpret_cast<const char*>(api.glGetString(GL_EXTENSIONS));
        return extensions != nullptr && FindInExtensionString(extensions, name);
    }
    if (api.glGetIntegerv == nullptr || api.glGetStringi == nullptr)
        return false;
    // Starts at zero so that a failed query gives an empty loop. The list is walked afresh on each
    // call, with nothing cached, so frequent callers should store the answer.
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, (GLuint)i));
        if (entry != nullptr && strcmp(entry, name) == 0)
            return true;
    }
    return false;
}

// Ignores the no-extensions argument and shows what the driver lists. The form depends on the
// level: ES 2.0 gives the driver's string unchanged, while the indexed path puts a space before
// each entry, so A and B give " A B". Missing entry points give an empty string.
core::string GetGLExtensionString(const GLInterfaceGLES& api)
{
    core::string result(kMemString);
    if (ContextLevel(api) == kGLContextLevelES20)
    {
        const char* extensions = api.glGetString != nullptr ? reinterpret_cast<const char*>(api.glGetString(GL_EXTENSIONS)) : nullptr;
        if (extensions != nullptr)
            result.assign(extensions);
        return result;
    }
    if (api.glGetIntegerv == nullptr || api.glGetStringi == nullptr)
        return result;
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, (GLuint)i));
        result.append(" ");
        if (entry != nullptr)
            result.append(entry);
    }
    return result;
}

const char* GetGLString(const GLInterfaceGLES& api, int which)
{
    if (which < kGLStringVendor || which > kGLStringExtensions)
    {
        ErrorString("GLES: unknown GL string requested");
        return nullptr;
    }
    if (api.glGetString == nullptr)
        return nullptr;
    // The four enums are consecutive from GL_VENDOR at 0x1F00, so kGLStringVersion, 2, gives
    // 0x1F02, which is GL_VERSION. Desktop core contexts return null for GL_EXTENSIONS here;
    // GetGLExtensionString uses the indexed query for those.
    return reinterpret_cast<const char*>(api.glGetString((GLenum)(GL_VENDOR + which)));
}

uint64_t GetCurrentEAGLContext()
{
    EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT)
        return kNoEAGLContext;
    // The step through uintptr_t widens a 32-bit pointer with zero upper bits, so one context
    // always gives the same 64-bit value.
    return (uint64_t)(uintptr_t)context;
}
