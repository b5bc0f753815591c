#pragma once
// The one object through which the OpenGL ES backend talks to GL: the entry
// point table, the enum tables of the context and the GL state the engine
// changes, plus the shader, program, label and error-check operations.

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"

struct EnumTablesGLES;
struct GraphicsCaps;
class GLInterfaceGLES;

// Handed to InsertDebugMarker callers; points back to its interface.
struct DebugMarkerRecordGLES
{
    GLInterfaceGLES* api;
};

// Object kinds for labels (index into the label-type table).
enum ObjectLabelKindGLES
{
    kGLObjectLabelBuffer = 0,
    kGLObjectLabelShader,
    kGLObjectLabelProgram,
    kGLObjectLabelVertexArray,
    kGLObjectLabelQuery,
    kGLObjectLabelTransformFeedback,
    kGLObjectLabelSampler,
    kGLObjectLabelTexture,
    kGLObjectLabelRenderbuffer,
    kGLObjectLabelFramebuffer
};

enum ShaderStageGLES
{
    kShaderStageVertex = 0,
    kShaderStageTessControl,
    kShaderStageTessEvaluation,
    kShaderStageGeometry,
    kShaderStageFragment,
    kShaderStageCompute,
    kShaderStageCount
};

// Names 0 and 0xFFFFFFFF both mean "no object".
inline bool IsValidGLName(uint32_t name) { return name + 1u > 1u; }
const uint32_t kInvalidGLName = 0xFFFFFFFFu;

class GLInterfaceGLES : public GLEntryPointsGLES
{
public:
    GLInterfaceGLES();
    ~GLInterfaceGLES();
    GLInterfaceGLES(const GLInterfaceGLES&) = delete;
    GLInterfaceGLES& operator=(const GLInterfaceGLES&) = delete;

    // With the new context current: records it, publishes this interface
    // as the global one, stores the level into the capabilities, loads the
    // entry points and builds the enum tables.
    void Init(GraphicsCaps& caps, int level);

    const GraphicsCaps* GetCaps() const { return m_Caps; }
    // Binds the capability record without loading anything (used before Init
    // by code that inspects a partly filled table).
    void SetCaps(GraphicsCaps* caps) { m_Caps = caps; }
    const EnumTablesGLES& GetEnumTables() const { return *m_EnumTables; }
    DebugMarkerRecordGLES* GetDebugMarkerRecord() const { return m_DebugMarker; }

    // Records the context as current; false for the no-context marker.
    bool SetContext(uint64_t context);
    uint64_t GetCurrentContext() const { return m_CurrentContext; }

    // 0 glFlush, 1 glFinish, anything else nothing.
    void Submit(int mode);
    void InsertDebugMarker(const char* text);

    void UseProgram(uint32_t program, bool hasTessellation);
    uint32_t GetCurrentProgram() const { return m_Program; }
    bool CurrentProgramHasTessellation() const { return m_ProgramHasTessellation != 0; }
    void SetCaching(bool enabled) { m_Caching = enabled ? 1 : 0; }
    bool IsCaching() const { return m_Caching != 0; }

    // Shader and program objects.
    uint32_t CompileShader(int stage, const char* source);
    bool CheckShaderCompiled(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    uint32_t CreateProgramWithShaders(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation,
                                      uint32_t geometry, uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t computeShader);
    void LinkProgram(uint32_t program);
    bool CheckProgramLinked(uint32_t& program);
    void DetachShaders(uint32_t program, uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation,
                       uint32_t geometry, uint32_t fragment);
    void DeleteProgram(uint32_t& program);

    // Debug labels (only when the capabilities report them).
    void SetObjectLabel(int kind, uint32_t name, const char* text);
    void GetObjectLabel(int kind, uint32_t name, int bufferSize, int* length, char* text);

private:
    void ForgetProgramIfCurrent(uint32_t program);

    GraphicsCaps* m_Caps;
    EnumTablesGLES* m_EnumTables;
    DebugMarkerRecordGLES* m_DebugMarker;
    DebugMarkerRecordGLES* m_DebugMarkerAlias;
    uint32_t m_Program;
    uint32_t m_ProgramHasTessellation;
    uint64_t m_CurrentContext;
    uint64_t m_OwningThread;
    uint8_t m_Caching;
};

// The interface of the active OpenGL ES device (set by Init).
GLInterfaceGLES* GetGLInterfaceGLES();

// Drains the GL error queue into the log; true when no error was pending.
bool CheckGLError(GLInterfaceGLES& api, const char* prefix, const char* file, int line);
void LogGLError(const char* prefix, const char* errorText, const char* file, int line);
