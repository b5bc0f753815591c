/*
 * Wraps the GL entry-point table in an object that remembers bound state and carries the shader,
 * program and debug-label calls. Construction touches no GL; Init or InitForDevice must then run
 * with a context current. Both go through InitSteps, which registers the object as the global
 * interface, loads the table, optionally detects capabilities and builds the enum tables. Shaders
 * pass from CompileShader through CheckShaderCompiled into a program, which is linked and checked
 * in a similar way. Functions that delete a name through a reference overwrite it with
 * kInvalidGLName, because GL may hand the old name out again.
 */
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The interface initialised last; a later one takes the place of an earlier one. This pointer does
// not own the object.
GLInterfaceGLES* s_GLInterface = nullptr;

const int kMaxReportedGLErrors = 10;

// The driver's own glBindBuffer and the array buffer last bound through the
// wrapper; written only while an interface initialises or resets.
PFNGLBINDBUFFERPROC s_RealBindBuffer = nullptr;
GLuint s_RememberedArrayBuffer = 0;

// Serves drivers on which binding an element array buffer disturbs the array buffer binding.
// Binding array buffer 5 stores 5; binding element buffer 9 then calls the driver with 9 and once
// more to put 5 back. It is a free function with file-level state because it sits in a plain GL
// function-pointer slot, which carries no object.
void GL_APIENTRY BindBufferRestoringArrayBuffer(GLenum target, GLuint buffer)
{
    s_RealBindBuffer(target, buffer);
    if (target == GL_ARRAY_BUFFER)
        s_RememberedArrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_RealBindBuffer(GL_ARRAY_BUFFER, s_RememberedArrayBuffer);
}

// Hands the info log of a shader or a program (through its query and log
// entry points) to `report`; false when the object has none.
template<class Report>
bool ReportInfoLog(GLuint object, PFNGLGETSHADERIVPROC getObjectiv, PFNGLGETSHADERINFOLOGPROC getInfoLog, Report report)
{
    GLint length = 0;
    getObjectiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return false;
    // The extra byte leaves room for the terminator even when written equals length: for a length
    // of 20 the buffer has 21 bytes, and index 20 is the last. A written count outside 0 to length
    // gives an empty string instead of an out-of-range write.
    char* log = (char*)VELMO_MALLOC(kMemTempAlloc, (size_t)length + 1);
    GLsizei written = 0;
    getInfoLog(object, length, &written, log);
    log[written >= 0 && written <= length ? written : 0] = '\0';
    // The buffer is freed straight afterwards, so report must not keep the pointer.
    report(log);
    VELMO_FREE(kMemTempAlloc, log);
    return true;
}
} // namespace

// Without this, a buffer name remembered from before a reset would be bound again by the next
// element array bind.
void ResetRememberedArrayBufferGLES()
{
    s_RememberedArrayBuffer = 0;
}

// Null until an interface has been initialised, and again once the registered one is destroyed.
GLInterfaceGLES* GetGLInterfaceGLES()
{
    return s_GLInterface;
}

// Makes no GL calls, so it can run before a context exists. Caching starts at 0, so UseProgram
// passes each call on until caching is switched on.
GLInterfaceGLES::GLInterfaceGLES()
    : m_Caps(nullptr)
    , m_EnumTables(VELMO_NEW(EnumTablesGLES, kMemGfxDevice))
    , m_DebugMarker(VELMO_NEW(DebugMarkerRecordGLES, kMemGfxDevice))
    , m_DebugMarkerAlias(nullptr)
    , m_Program(0)
    , m_ProgramHasTessellation(0)
    , m_VertexArray{0, kNoEAGLContext}
    , m_DefaultVertexArray{0, ~0ull}
    , m_EnabledAttributes(0)
    , m_CullMode(0)
    , m_PatchVertices(0)
    , m_StencilState(nullptr)
    , m_StencilReference(0)
    , m_EnableBits(0)
    , m_PolygonMode(0)
    , m_ClipDistances(0)
    , m_ActiveTexture(-1)
    , m_CurrentContext(kNoEAGLContext)
    , m_OwningThread((uint64_t)CurrentThreadID())
    , m_Caching(0)
    , m_VertexInputDirty(nullptr)
    , m_VertexInputDirtyUserData(nullptr)
    , m_ProbeTextures(0)
{
    // Gives each probe slot a callable starting value, so none starts out null.
    for (TargetProbeGLES& probe : m_TargetProbes)
        probe = &GLInterfaceGLES::SelectTargetProbe;
    m_DebugMarker->api = this;
    // Both pointers name one record, which the destructor frees once, through m_DebugMarker.
    m_DebugMarkerAlias = m_DebugMarker;
    // No context has the all-bits value, so the first bind always reaches GL.
    m_Framebuffers[0] = m_Framebuffers[1] = GLContextObjectGLES{0, ~0ull};
    m_ProbeFramebuffer = GLContextObjectGLES{kInvalidGLName, kNoEAGLContext};
    memset(m_BufferBindings, 0, sizeof(m_BufferBindings));
    memset(m_Attributes, 0, sizeof(m_Attributes));
    memset(m_TextureUnits, 0, sizeof(m_TextureUnits));
}

GLInterfaceGLES::~GLInterfaceGLES()
{
    // Another interface may have registered since, and its pointer must survive this destructor.
    if (s_GLInterface == this)
        s_GLInterface = nullptr;
    VELMO_DELETE(m_EnumTables, kMemGfxDevice);
    VELMO_DELETE(m_DebugMarker, kMemGfxDevice);
}

void GLInterfaceGLES::Init(GraphicsCaps& caps, int level)
{
    // Skips detection, so caps must already hold the capability flags that InitSteps reads.
    InitSteps(caps, level, false);
}

void GLInterfaceGLES::InitForDevice(GraphicsCaps& caps, int& level)
{
    InitSteps(caps, level, true);
}

void GLInterfaceGLES::InitSteps(GraphicsCaps& caps, int& level, bool detectCapabilities)
{
    m_CurrentContext = GetCurrentEAGLContext();
    s_GLInterface = this;
    // Caps and level must be in place before loading, because the extension checks made during
    // loading read the level through GetCaps. The caps object is held by pointer and has to
    // outlive its use here.
    m_Caps = &caps;
    caps.gles.level = level;
    LoadGLEntryPoints(*this, level);
    if (detectCapabilities)
        GraphicsCaps::InitGLES(*this, caps, level);
    // Follows detection so that the tables are built from the caps and level that detection leaves
    // behind.
    InitEnumTablesGLES(*m_EnumTables, caps, level);
    for (GLTextureUnitGLES& unit : m_TextureUnits)
        unit.target = GL_TEXTURE_2D;

    // The wrapper must not be saved as the real function, or it would call itself without end; the
    // last condition rules that out when the slot already holds it.
    if (caps.gles.buggyBindElementArrayBuffer && glBindBuffer != nullptr &&
        glBindBuffer != BindBufferRestoringArrayBuffer)
    {
        if (glBindBuffer != s_RealBindBuffer)
            s_RealBindBuffer = glBindBuffer;
        glBindBuffer = BindBufferRestoringArrayBuffer;
    }
    ResetRememberedArrayBufferGLES();

    FillTextureFormatSupportGLES(caps);
    FillRenderTextureFormatSupport(caps);
}

bool GLInterfaceGLES::SetContext(uint64_t context)
{
    // Records the handle and makes no EGL call, so the context has to be made current elsewhere.
    if (context == kNoEAGLContext)
        return false;
    m_CurrentContext = context;
    return true;
}

void GLInterfaceGLES::Submit(int mode)
{
    // Mode 0 sends queued commands to the driver, mode 1 also waits for them to complete, and
    // other values do nothing.
    if (mode == 0 && glFlush != nullptr)
        glFlush();
    else if (mode == 1 && glFinish != nullptr)
        glFinish();
}

void GLInterfaceGLES::InsertDebugMarker(const char* text)
{
    if (m_Caps == nullptr || !m_Caps->gles.hasDebugMessageInsert || glDebugMessageInsert == nullptr || text == nullptr)
        return;
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

void GLInterfaceGLES::UseProgram(uint32_t program, bool hasTessellation)
{
    // With caching on, a repeated bind returns before the tessellation flag is stored, so
    // hasTessellation must be the same for every bind of one program.
    if (m_Caching && m_Program == program)
        return;
    m_Program = program;
    m_ProgramHasTessellation = hasTessellation ? 1 : 0;
    if (glUseProgram != nullptr)
        glUseProgram(program);
}

// Returns the shader without asking whether it compiled; CheckShaderCompiled does that. Bad
// arguments give 0, which CreateProgramWithShaders skips as an absent stage.
uint32_t GLInterfaceGLES::CompileShader(int stage, const char* source)
{
    if (stage < 0 || stage >= kShaderStageCount || source == nullptr || glCreateShader == nullptr)
    {
        ErrorString("GLES: cannot compile a shader without a valid stage and source");
        return 0;
    }
    const GLuint shader = glCreateShader(kShaderStageGLES[stage]);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool GLInterfaceGLES::CheckShaderCompiled(uint32_t& shader)
{
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    // The log is printed through %s so that percent signs in it are not read as format directives.
    if (!ReportInfoLog(shader, glGetShaderiv, glGetShaderInfoLog, [](const char* log) { ConsolePrint("%s\n", log); }))
        ErrorString("GLSL compilation failed, no infolog provided");

    if (IsValidGLName(shader))
    {
        glDeleteShader(shader);
        shader = kInvalidGLName;
    }
    return false;
}

void GLInterfaceGLES::DeleteShader(uint32_t& shader)
{
    if (IsValidGLName(shader) && glDeleteShader != nullptr)
        glDeleteShader(shader);
    shader = kInvalidGLName;
}

uint32_t GLInterfaceGLES::CreateProgram()
{
    return glCreateProgram != nullptr ? glCreateProgram() : 0;
}

// Attaches the stages without linking, so the caller must follow with LinkProgram and
// CheckProgramLinked. CreateComputeProgram, in contrast, links by itself.
uint32_t GLInterfaceGLES::CreateProgramWithShaders(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation,
                                                   uint32_t geometry, uint32_t fragment)
{
    const GLuint program = CreateProgram();
    if (program == 0)
        return 0;
    // The hint takes effect at the next link, so it has to be set before LinkProgram is called.
    if (m_Caps != nullptr && m_Caps->gles.setsProgramRetrievableHint && glProgramParameteri != nullptr)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    const uint32_t shaders[5] = {vertex, tessControl, tessEvaluation, geometry, fragment};
    for (uint32_t shader : shaders)
        if (shader != 0)
            glAttachShader(program, shader);
    return program;
}

uint32_t GLInterfaceGLES::CreateComputeProgram(uint32_t computeShader)
{
    const GLuint program = CreateProgram();
    if (program == 0)
        return 0;
    glAttachShader(program, computeShader);
    glLinkProgram(program);
    return program;
}

void GLInterfaceGLES::LinkProgram(uint32_t program)
{
    glLinkProgram(program);
}

// GL keeps a deleted program alive while it is current, so callers unbind it here before deleting.
// Clearing m_Program matters too: if GL reused the name with caching on, UseProgram would take the
// new program for the bound one and skip the call.
void GLInterfaceGLES::ForgetProgramIfCurrent(uint32_t program)
{
    if (m_Program != program)
        return;
    m_Program = 0;
    glUseProgram(0);
}

bool GLInterfaceGLES::CheckProgramLinked(uint32_t& program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    // The program query and log functions have the same signatures as the shader ones, so one
    // helper serves both.
    if (!ReportInfoLog(program, glGetProgramiv, glGetProgramInfoLog,
                       [](const char* log) { ErrorString(FormatString("-------- GLSL link error: %s\n\n", log).c_str()); }))
        ErrorString("-------- GLSL link failed, no info log provided.");

    if (IsValidGLName(program))
    {
        ForgetProgramIfCurrent(program);
        glDeleteProgram(program);
        program = kInvalidGLName;
    }
    return false;
}

// A shader flagged for deletion lives on while it is attached, so detaching after the link lets
// the driver free it. The linked program stays usable.
void GLInterfaceGLES::DetachShaders(uint32_t program, uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation,
                                    uint32_t geometry, uint32_t fragment)
{
    const uint32_t shaders[5] = {vertex, tessControl, tessEvaluation, geometry, fragment};
    for (uint32_t shader : shaders)
        if (shader != 0)
            glDetachShader(program, shader);
}

void GLInterfaceGLES::DeleteProgram(uint32_t& program)
{
    if (!IsValidGLName(program))
        return;
    ForgetProgramIfCurrent(program);
    glDeleteProgram(program);
    program = kInvalidGLName;
}

void GLInterfaceGLES::SetObjectLabel(int kind, uint32_t name, const char* text)
{
    if (m_Caps == nullptr || !m_Caps->gles.hasDebugLabel || text == nullptr)
        return;
    const GLenum type = GetObjectLabelTypeGLES(*m_EnumTables, kind);
    // The two extensions mark a null-terminated text differently: KHR takes a length of -1, EXT a
    // length of 0.
    if (m_Caps->gles.hasDebugKHR)
    {
        if (glObjectLabel != nullptr)
            glObjectLabel(type, name, -1, text);
    }
    else if (glLabelObjectEXT != nullptr)
        glLabelObjectEXT(type, name, 0, text);
}

// When the feature or the entry point is missing, neither length nor text is written, so callers
// should set both beforehand.
void GLInterfaceGLES::GetObjectLabel(int kind, uint32_t name, int bufferSize, int* length, char* text)
{
    if (m_Caps == nullptr || !m_Caps->gles.hasDebugLabel)
        return;
    const GLenum type = GetObjectLabelTypeGLES(*m_EnumTables, kind);
    if (m_Caps->gles.hasDebugKHR)
    {
        if (glGetObjectLabel != nullptr)
            glGetObjectLabel(type, name, bufferSize, length, text);
    }
    else if (glGetObjectLabelEXT != nullptr)
        glGetObjectLabelEXT(type, name, bufferSize, length, text);
}

void LogGLError(const char* prefix, const char* errorText, const char* file, int line)
{
    if (prefix != nullptr)
    {
        // A prefix of Draw gives a message such as "Draw: GL_INVALID_ENUM: enum argument out of
        // range".
        const core::string message = core::string(prefix, kMemString) + ": " + errorText;
        LogMessage(message.c_str(), 0, file, line, kLogAssert, 0, 0, nullptr);
    }
    else
        LogMessage(errorText, 0, file, line, kLogAssert, 0, 0, nullptr);
}

namespace
{
const char* GLErrorText(GLenum error)
{
    switch (error)
    {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW_KHR: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW_KHR: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}
} // namespace

bool CheckGLError(GLInterfaceGLES& api, const char* prefix, const char* file, int line)
{
    // True here means that no error could be read, not that none occurred.
    if (api.glGetError == nullptr)
        return true;
    int reported = 0;
    bool clean = true;
    for (;;)
    {
        // glGetError returns and clears one recorded error per call, so it is repeated until it
        // gives GL_NO_ERROR. What it reports may stem from GL calls well before this check.
        const GLenum error = api.glGetError();
        if (error == GL_NO_ERROR)
            break;
        clean = false;
        LogGLError(prefix, GLErrorText(error), file, line);
        // A driver that keeps returning errors would otherwise hold the loop forever. The count
        // passes 10 at the eleventh error, which is still logged before the loop gives up.
        if (++reported > kMaxReportedGLErrors)
        {
            ConsolePrint("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedGLErrors);
            return false;
        }
    }
    return clean;
}
