#pragma once
// The one object through which the OpenGL ES backend talks to GL: the entry
// point table, the enum tables of the context and the GL state the engine
// changes, plus the shader, program, label and error-check operations.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"

struct DeviceStencilStateGLES;
struct EnumTablesGLES;
struct GraphicsCaps;
class GLInterfaceGLES;

// Framebuffers and vertex arrays belong to one context; their names travel
// with the context that created them.
struct GLContextObjectGLES
{
    uint32_t name;
    uint64_t context;
};

inline bool operator==(const GLContextObjectGLES& a, const GLContextObjectGLES& b)
{
    return a.name == b.name && a.context == b.context;
}

// What the current context's record provides to a state reset: its default
// framebuffer and its default vertex array (created by the caller when the
// context no longer knows the old one).
struct GLContextDefaultsGLES
{
    GLContextObjectGLES defaultFramebuffer;
    GLContextObjectGLES defaultVertexArray;
};

// Enable-bit indices (table of capabilities in EnumTablesGLES).
enum GLEnableBitGLES
{
    kGLEnableBlend = 0,
    kGLEnableCullFace = 1,
    kGLEnableDebugOutput = 2,
    kGLEnableDebugOutputSynchronous = 3,
    kGLEnableDepthTest = 4,
    kGLEnableDither = 5,
    kGLEnableFramebufferSRGB = 6,
    kGLEnableLineSmooth = 7,
    kGLEnableMultisample = 8,
    kGLEnablePolygonOffsetFill = 9,
    kGLEnablePolygonOffsetLine = 10,
    kGLEnableRasterizerDiscard = 11,
    kGLEnableSampleAlphaToCoverage = 12,
    kGLEnableScissorTest = 13,
    kGLEnableStencilTest = 14,
    kGLEnableTextureCubeMapSeamless = 15,
    kGLEnableProgramPointSize = 16,
    kGLEnableDepthClamp = 17
};

enum
{
    kGLMaxVertexAttributes = 15,
    kGLMaxTextureUnits = 32,
    kGLPlainBufferTargets = 6,
    kGLMaxUniformBufferSlots = 64,
    kGLMaxTransformFeedbackSlots = 4,
    kGLMaxStorageBufferSlots = 24,
    kGLMaxAtomicCounterSlots = 8,
    kGLBufferBindingCount = kGLPlainBufferTargets + kGLMaxUniformBufferSlots + kGLMaxTransformFeedbackSlots +
                            kGLMaxStorageBufferSlots + kGLMaxAtomicCounterSlots
};

struct GLVertexAttributeGLES
{
    uint32_t buffer;
    uint16_t format;
    uint8_t dimension;
    uint32_t stride;
    uint64_t offset;
};

struct GLTextureUnitGLES
{
    uint32_t texture;
    uint32_t target;
    uint32_t sampler;
};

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

// Sampling of one texture: filter 0 point, 1 bilinear, 2 trilinear; wrap 0
// repeat, 1 clamp, 2 mirror, 3 mirror once; compare mode 0 compare with
// GL_LEQUAL, 1 off, anything else leaves the compare state alone.
struct SamplerDescGLES
{
    int filter;
    int wrapU, wrapV, wrapW;
    int anisotropy;
    float mipBias;
    uint8_t hasMips;
    int compareMode;
};

// What the current framebuffer is made of.
struct FramebufferInfoGLES
{
    int redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits;
    int samples, sampleBuffers;
    int coverageSamples, coverageBuffers;
};

struct RectGLES
{
    int x, y, width, height;
};

// Plain buffer-target indices (the buffer-target table).
enum BufferTargetGLES
{
    kBufferTargetElementArray = 0,
    kBufferTargetArray = 1,
    kBufferTargetCopyWrite = 2,
    kBufferTargetCopyRead = 3,
    kBufferTargetDispatchIndirect = 4,
    kBufferTargetDrawIndirect = 5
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
    // The device's set-up: the same steps with capability detection between
    // loading the entry points and building the enum tables. The level comes
    // back lowered to what the context provides.
    void InitForDevice(GraphicsCaps& caps, int& level);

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

    // Issues the engine's default state unconditionally, then trusts the
    // shadow state until the next reset.
    void ResetState(const GLContextDefaultsGLES& defaults);

    // State setters: each skips its GL call while caching is on and the
    // shadow already holds the value.
    void Enable(int bit);
    void Disable(int bit);
    bool IsEnabledBit(int bit) const { return (m_EnableBits >> bit) & 1u; }
    void BindFramebuffer(int index, uint32_t name, uint64_t context);
    GLContextObjectGLES GetFramebufferBinding(int index) const;
    void ActiveTexture(int unit);
    void BindTexture(uint32_t name, uint32_t target);
    void BindTextureOnUnit(int unit, uint32_t name, uint32_t target);
    void BindSampler(int unit, uint32_t sampler);
    // Returns the GL target used (the upload target where buffers cannot be
    // bound to any target); 0 for an unknown target index.
    uint32_t BindBuffer(uint32_t name, int targetIndex);
    uint32_t UnbindBuffer(int targetIndex);
    void BindElementArrayBuffer(uint32_t name);
    void BindUniformBuffer(int slot, uint32_t name);
    void BindTransformFeedbackBuffer(int slot, uint32_t name);
    void BindStorageBuffer(int slot, uint32_t name);
    void BindAtomicCounterBuffer(int slot, uint32_t name);
    void BindVertexArray(uint32_t name, uint64_t context);
    void SetVertexAttribute(int index, uint32_t buffer, int vertexFormat, int dimension, uint32_t stride, uint64_t offset);
    void DisableVertexAttribute(int index);
    uint32_t GetEnabledVertexAttributes() const { return m_EnabledAttributes; }
    void SetPatchVertices(int count);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    void SetPolygonMode(bool wireframe);
    void SetCullMode(int mode);
    void SetClipDistances(uint32_t mask);

    // A headless play that keeps only some of its frames skips the screen's
    // own rasterization on the others: while skipping, draws, clears and
    // blits into the screen's framebuffers are dropped (draws that rasterize
    // nothing, such as transform feedback, still run), and everything else,
    // render textures included, runs as on any frame. A read of the screen
    // while skipping reads a frame that was not drawn: it is counted, so
    // that the player can draw every frame from then on.
    void SetScreenDrawsSkipped(bool skipped) { m_ScreenDrawsSkipped = skipped; }
    bool ScreenDrawsSkipped() const { return m_ScreenDrawsSkipped; }
    // The screen's colour buffers (renderbuffers, or textures), as the
    // shell makes and deletes them; a framebuffer made over one of them, by
    // the shell or the framebuffer cache, is marked as the screen's.
    void MarkScreenAttachment(uint32_t name, bool texture, bool screen);
    bool IsScreenAttachment(uint32_t name, bool texture) const;
    void MarkScreenFramebuffer(GLContextObjectGLES framebuffer, bool screen);
    bool IsScreenFramebuffer(GLContextObjectGLES framebuffer) const;
    // True when the call about to draw into the bound draw framebuffer is to be dropped.
    bool DropsScreenDraw() const;
    // The stencil buffer of the bound draw framebuffer is known to hold one
    // value everywhere after a whole clear of it, until a draw runs with the
    // stencil test on, a blit or an invalidation may write it, or a
    // framebuffer or renderbuffer goes: a stencil clear to that value
    // changes nothing and is left out (a stencil-only clear of a packed
    // depth and stencil buffer reads and writes every sample of it). Code
    // that invalidates or writes the stencil buffer with its own GL calls
    // forgets the value first.
    void ForgetClearedStencil() { m_ClearedStencil.known = false; }
    // The scissor rectangle of the next clear covers its whole target
    // (said by the caller that knows the target's size).
    void SetClearCoversTarget(bool covers) { m_ClearCoversTarget = covers; }
    // Before a read of the framebuffer: counts it when it reads the skipped screen.
    void NoteFramebufferRead(GLContextObjectGLES framebuffer);
    // The reads of the skipped screen since the last call (any thread).
    uint32_t TakeSkippedScreenReads() { return m_SkippedScreenReads.exchange(0); }

    GLContextObjectGLES CreateFramebuffer();
    GLContextObjectGLES CreateVertexArray();
    bool IsVertexArray(uint32_t name, uint64_t context);
    // Moves bindings off the framebuffer, deletes it and marks the record deleted.
    void DeleteFramebuffer(GLContextObjectGLES& framebuffer, GLContextObjectGLES defaultFramebuffer);

    // Called after the element-array binding changes (the device marks its
    // vertex-input state dirty).
    typedef void (*VertexInputDirtyCallback)(void* userData);
    void SetVertexInputDirtyCallback(VertexInputDirtyCallback callback, void* userData);
    // Called after a framebuffer binding changes, that is between passes:
    // where the shell looks, without waiting, whether the frame it holds
    // back for the window is drawn. Null: none.
    typedef void (*FramebufferBoundCallback)(void* userData);
    void SetFramebufferBoundCallback(FramebufferBoundCallback callback, void* userData);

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

    // Textures, renderbuffers and samplers.
    uint32_t GenTexture();
    // Answers the number of mip levels allocated.
    int AllocateTexture(uint32_t name, uint32_t target, int format, int mipCount, int samples, int width, int height,
                        int depth);
    uint32_t CreateTexture(uint32_t target, int format, int mipCount, int samples, int width, int height, int depth);
    void DeleteTexture(uint32_t& name);
    uint32_t CreateRenderbuffer(int samples, int format, int width, int height);
    void DeleteRenderbuffer(uint32_t& name);
    void UploadTexture(uint32_t name, uint32_t target, int faceOrLayer, int format, int level, int width, int height,
                       int depth, int imageSize, const void* data);
    void GenerateMipmaps(uint32_t name, uint32_t target);
    void SetTextureSamplerState(uint32_t target, const SamplerDescGLES& sampler, int sRGBDecode);
    void UploadTextureRegion(uint32_t name, uint32_t target, int format, int level, int x, int y, int z, int width,
                             int height, int depth, int imageSize, const void* data);
    void CopyTextureImage(uint32_t sourceName, uint32_t sourceTarget, int sourceLevel, int sourceX, int sourceY,
                          int sourceZ, uint32_t destinationName, uint32_t destinationTarget, int destinationLevel,
                          int destinationX, int destinationY, int destinationZ, int width, int height, int depth,
                          int mipCount, int layerCount);
    void SetTextureBuffer(uint32_t name, int format, uint32_t buffer);
    void SetTextureSwizzle(uint32_t target, int r, int g, int b, int a);
    // False (logged) when the size is not a multiple of the format's tile.
    bool CreateSparseTexture(uint32_t target, int mipCount, int format, int width, int height, int& tileWidth,
                             int& tileHeight, int& sparseLevels);
    void CommitTexturePages(uint32_t target, int level, int x, int y, int z, int width, int height, int depth,
                            bool commit);
    // The GL target an existing texture name of a dimension (2 to 7) uses.
    uint32_t QueryTextureTarget(int dimension, uint32_t name);
    // Temporary textures the target probe made so far (for inspection).
    int GetProbeTextureCount() const { return m_ProbeTextures; }
    uint32_t CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy);
    void DeleteSampler(uint32_t& name);

    // Buffer objects (target indices of the buffer-target table).
    uint32_t CreateBuffer(int targetIndex, size_t size, const void* data, uint32_t usage);
    void BufferData(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage);
    void BufferSubData(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data);
    void* MapBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, int targetIndex);
    void FlushMappedBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length);
    void CopyBufferData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset,
                        size_t size);
    void ClearBufferData(uint32_t name, int targetIndex, size_t offset, size_t length);
    void DeleteBuffer(uint32_t& name);

    // Draws, clears, draw buffers and blits.
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexSize);
    void DrawTransformFeedback(int topology, int vertexCount);
    void DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset);
    // The index type follows the bound index buffer's index size (2 or 4).
    void DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexSize);
    void DispatchCompute(int x, int y, int z);
    void DispatchComputeIndirect(uint32_t buffer, uintptr_t offset);
    void Clear(uint32_t flags, const float color[4], bool alphaOnly, int stencil, float depth);
    void SetDrawBuffers(int count, const uint32_t* attachments);
    // Mask index into the clear-mask table (0 colour, 1 depth, 2 stencil, 3
    // colour and depth); read-buffer index into the read-buffer table.
    void BlitFramebuffer(GLContextObjectGLES source, int readBufferIndex, GLContextObjectGLES destination,
                         GLContextObjectGLES intermediate, const RectGLES& sourceRect, const RectGLES& destinationRect,
                         int maskIndex);
    void ResolveFramebuffer(GLContextObjectGLES source, int readBufferIndex, GLContextObjectGLES destination,
                            int width, int height, int maskIndex);
    FramebufferInfoGLES GetFramebufferInfo();
    int GetInteger(uint32_t name);

    // Debug labels (only when the capabilities report them).
    void SetObjectLabel(int kind, uint32_t name, const char* text);
    void GetObjectLabel(int kind, uint32_t name, int bufferSize, int* length, char* text);

private:
    typedef uint32_t (GLInterfaceGLES::*TargetProbeGLES)(int dimension, uint32_t name);
    uint32_t SelectTargetProbe(int dimension, uint32_t name);
    uint32_t PrimaryTargetProbe(int dimension, uint32_t name);
    uint32_t ProbeTargetByParameter(int dimension, uint32_t name);
    uint32_t ProbeTargetByBinding(int dimension, uint32_t name);
    uint32_t ProbeTargetByFramebuffer(int dimension, uint32_t name);

    void InitSteps(GraphicsCaps& caps, int& level, bool detectCapabilities);
    void ForgetProgramIfCurrent(uint32_t program);
    uint32_t ContextName(uint32_t name, uint64_t context) const;
    void SetEnabled(int bit, bool enabled);
    void SetAttributeArrayEnabled(int index, bool enabled);
    void BindIndexedBuffer(uint32_t target, int firstSlot, int slotCount, int slot, uint32_t name);
    void ResetBuffers();
    void ResetTextureUnits();

    GraphicsCaps* m_Caps;
    EnumTablesGLES* m_EnumTables;
    DebugMarkerRecordGLES* m_DebugMarker;
    DebugMarkerRecordGLES* m_DebugMarkerAlias;
    uint32_t m_Program;
    uint32_t m_ProgramHasTessellation;
    GLContextObjectGLES m_Framebuffers[2];
    GLContextObjectGLES m_ProbeFramebuffer;
    uint32_t m_BufferBindings[kGLBufferBindingCount];
    GLContextObjectGLES m_VertexArray;
    GLVertexAttributeGLES m_Attributes[kGLMaxVertexAttributes];
    GLContextObjectGLES m_DefaultVertexArray;
    uint32_t m_EnabledAttributes;
    uint32_t m_CullMode;
    uint32_t m_PatchVertices;
    const DeviceStencilStateGLES* m_StencilState;
    uint32_t m_StencilReference;
    // The stencil write mask last given to GL.
    uint32_t m_StencilWriteMask = 255;
    // A draw with the stencil test on may write the stencil buffer.
    void NoteDrawStencilWrites();
    // Drivers with the unbind-after-upload workaround get the buffer unbound
    // after each data call on it.
    void UnbindBufferAfterUpload(int targetIndex);
    struct ClearedStencil
    {
        GLContextObjectGLES framebuffer;
        int value;
        bool known;
    };
    ClearedStencil m_ClearedStencil = {};
    bool m_ClearCoversTarget = false;
    uint32_t m_EnableBits;
    uint8_t m_PolygonMode;
    uint32_t m_ClipDistances;
    int m_ActiveTexture;
    GLTextureUnitGLES m_TextureUnits[kGLMaxTextureUnits];
    uint64_t m_CurrentContext;
    uint64_t m_OwningThread;
    uint8_t m_Caching;
    VertexInputDirtyCallback m_VertexInputDirty;
    void* m_VertexInputDirtyUserData;
    FramebufferBoundCallback m_FramebufferBound = nullptr;
    void* m_FramebufferBoundUserData = nullptr;
    TargetProbeGLES m_TargetProbes[6];
    int m_ProbeTextures;
    // A few per display: the shell's own and those the cache made over its buffers.
    GLContextObjectGLES m_ScreenFramebuffers[16] = {};
    int m_ScreenFramebufferCount = 0;
    struct ScreenAttachment
    {
        uint32_t name;
        bool texture;
    };
    ScreenAttachment m_ScreenAttachments[8] = {};
    int m_ScreenAttachmentCount = 0;
    bool m_ScreenDrawsSkipped = false;
    std::atomic<uint32_t> m_SkippedScreenReads{0};
};

// The interface of the active OpenGL ES device (set by Init).
GLInterfaceGLES* GetGLInterfaceGLES();

// Forgets the array buffer remembered by the element-array bind workaround.
void ResetRememberedArrayBufferGLES();

// Drains the GL error queue into the log; true when no error was pending.
bool CheckGLError(GLInterfaceGLES& api, const char* prefix, const char* file, int line);
void LogGLError(const char* prefix, const char* errorText, const char* file, int line);
