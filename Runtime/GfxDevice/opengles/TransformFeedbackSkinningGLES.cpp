/*
 * Skins vertices on the GPU by drawing them as points through a generated vertex program and
 * capturing the results with transform feedback. UploadMatrices comes first: it picks a TFMethod
 * for the pose and fills it with three rows per bone. QueueTFSkinning then finds or builds a
 * program that matches that method and queues the request. RunQueue later binds output, program,
 * matrices and vertex streams for each request and draws. The program cache, the request queue and
 * one fragment shader are shared by all pose buffers until ReleaseTFSkinningPrograms drops them.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Graphics format 52: four 32-bit floats per texel.
const int kBoneTextureFormat = 52;
// Vertex format 11: a 4-byte unsigned integer.
const uint8_t kVertexFormatBoneIndex = 11;
const uint8_t kVertexFormatFloat32 = 0;

// The vertex shader name is kept beside the program because ReleaseTFSkinningPrograms deletes
// both.
struct TFProgramEntry
{
    uint32_t program;
    uint32_t vertexShader;
    // Uniform location of "bones" for the uniform and texture methods, block index of "MtxBlock"
    // for the uniform buffer method. Only UniformTFMethod::Bind reads it; the other two rely on
    // slot 0, which BuildProgram set in the program.
    int bonesLocation;
};

// Keyed by TFSkinningProgramKey. Entries stay until ReleaseTFSkinningPrograms, so a program is
// built once per key between releases.
std::map<uint64_t, TFProgramEntry>& ProgramCache()
{
    static std::map<uint64_t, TFProgramEntry> cache;
    return cache;
}

// Holds copies of the entry and the request, but the pose and buffer pointers inside the request
// are not owned. They must stay valid until the queue runs or is cleared.
struct QueuedTFRequest
{
    TFProgramEntry entry;
    TFSkinningRequestGLES request;
};

// Keyed by the program's GL name: equal programs run one after the other,
// in arrival order.
std::multimap<uint32_t, QueuedTFRequest>& RequestQueue()
{
    static std::multimap<uint32_t, QueuedTFRequest> queue;
    return queue;
}

// One fragment shader serves every cached program; 0 means it has yet to be compiled.
uint32_t s_FragmentShader = 0;

const GraphicsCapsGLES& GlesCaps() { return GetGraphicsCaps()->gles; }

bool IsESLevel(int level) { return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP; }

// The program needs a fragment stage to link with, but its colour is never seen, because the
// skinning draws run with rasterisation off.
core::string FragmentSource(bool es)
{
    core::string text = "#version ";
    text += es ? "300 es" : "150";
    text += "\n\n";
    // GLSL ES gives floats no default precision in fragment shaders, so without this line the ES
    // text would not compile.
    if (es)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

// The name is stored only after a successful compile, so a failure leaves 0 and the next program
// build tries again. `es` matters only on the call that compiles.
bool EnsureFragmentShader(GLInterfaceGLES& api, bool es)
{
    if (s_FragmentShader != 0)
        return true;
    uint32_t shader = api.CompileShader(kShaderStageFragment, FragmentSource(es).c_str());
    if (shader == 0 || !api.CheckShaderCompiled(shader))
    {
        ConsolePrint("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return false;
    }
    s_FragmentShader = shader;
    return true;
}

// Generates, compiles and links the program for one request, then ties its bone input to slot 0
// where the method needs one. `entry` is written only on success.
bool BuildProgram(GLInterfaceGLES& api, bool es, const TFSkinningRequestGLES& request, int methodKind,
                  TFProgramEntry& entry)
{
    if (!EnsureFragmentShader(api, es))
        return false;
    const uint32_t boneCount = static_cast<uint32_t>(request.pose->GetBoneCount());
    const core::string source =
        TFSkinningVertexSource(es, boneCount, methodKind, static_cast<uint32_t>(request.bonesPerVertex), request.channelFlags);
    uint32_t vertex = api.CompileShader(kShaderStageVertex, source.c_str());
    if (vertex == 0 || !api.CheckShaderCompiled(vertex))
    {
        ConsolePrint("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return false;
    }
    uint32_t program = api.CreateProgramWithShaders(vertex, 0, 0, 0, s_FragmentShader);
    // The order of the names is the order of the captured data. With all three channels an output
    // vertex is position at byte 0, normal at 12 and tangent at 24, 40 bytes in all; without the
    // normal the tangent moves to 12. SkinningLayout uses the same offsets for the source.
    const char* varyings[3];
    int varyingCount = 0;
    if (request.channelFlags & kGPUSkinPosition)
        varyings[varyingCount++] = "out_pos";
    if (request.channelFlags & kGPUSkinNormal)
        varyings[varyingCount++] = "out_normal";
    if (request.channelFlags & kGPUSkinTangent)
        varyings[varyingCount++] = "out_tangent";
    if (program != 0)
    {
        // The varyings take effect at link time, so they must be named before LinkProgram.
        api.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
        api.LinkProgram(program);
    }
    if (program == 0 || !api.CheckProgramLinked(program))
    {
        ConsolePrint("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteShader(vertex);
        return false;
    }
    int location = -1;
    if (methodKind == kTFMethodUniformBuffer)
    {
        // A missing block gives GL_INVALID_INDEX, which is stored as -1 and gets no binding.
        // Otherwise the block reads binding point 0, the one UniformBufferTFMethod::Bind fills.
        location = static_cast<int>(api.glGetUniformBlockIndex(program, "MtxBlock"));
        if (location != static_cast<int>(GL_INVALID_INDEX))
            api.glUniformBlockBinding(program, static_cast<GLuint>(location), 0);
    }
    else
    {
        location = api.glGetUniformLocation(program, "bones");
        if (methodKind == kTFMethodTexture)
        {
            // glUniform1i writes to the current program, so this one is made current for a moment
            // and the previous one put back. The sampler keeps unit 0 as program state, so setting
            // it once is enough for later draws.
            const uint32_t previous = api.GetCurrentProgram();
            api.glUseProgram(program);
            api.glUniform1i(location, 0);
            api.glUseProgram(previous);
        }
    }
    entry = TFProgramEntry{program, vertex, location};
    return true;
}

// The skinning draw's vertex layout: source channels on stream 0, bone
// indices (channel 4) and weights (channel 5) on stream 1.
VertexChannelsLayout SkinningLayout(int bonesPerVertex, uint32_t channelFlags, uint32_t& channelMask)
{
    VertexChannelsLayout layout;
    // Channels that are not filled in below stay all zero, and their bits stay clear in the mask.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
    // Position and bone indices are present in each layout; normal, tangent and weights add their
    // bits when used. The generated shader numbers its inputs in the same ascending channel order:
    // 0, 1, 4, 5, 7.
    channelMask = (1u << 0) | (1u << 4);
    const bool normal = (channelFlags & kGPUSkinNormal) != 0;
    if (normal)
    {
        layout.channels[1] = ChannelInfo{0, 12, kVertexFormatFloat32, 3};
        channelMask |= 1u << 1;
    }
    if (channelFlags & kGPUSkinTangent)
    {
        // The tangent follows whatever precedes it in the source vertex: 12 bytes of position,
        // plus 12 of normal if there is one.
        layout.channels[7] = ChannelInfo{0, static_cast<uint8_t>(normal ? 24 : 12), kVertexFormatFloat32, 4};
        channelMask |= 1u << 7;
    }
    // A single bone needs no weight, so stream 1 holds just a 4-byte index per vertex.
    if (bonesPerVertex == 1)
        layout.channels[4] = ChannelInfo{1, 0, kVertexFormatBoneIndex, 1};
    else
    {
        // Weights come first and indices after them. Two bones put weights at bytes 0 to 7 and
        // indices at 8 to 15; four bones put them at 0 to 15 and 16 to 31. The strides of 16 and
        // 32 in RunQueue must match this.
        const uint8_t n = static_cast<uint8_t>(bonesPerVertex == 2 ? 2 : 4);
        layout.channels[5] = ChannelInfo{1, 0, kVertexFormatFloat32, n};
        layout.channels[4] = ChannelInfo{1, static_cast<uint8_t>(n * 4), kVertexFormatBoneIndex, n};
        channelMask |= 1u << 5;
    }
    return layout;
}

// Runs the queued requests in order of program name and empties the queue, including requests
// skipped for want of an output data buffer.
void RunQueue(GfxDeviceGLES& device)
{
    GLInterfaceGLES& api = device.GetInterface();
    std::multimap<uint32_t, QueuedTFRequest>& queue = RequestQueue();
    api.Enable(kGLEnableRasterizerDiscard);
    for (auto& item : queue)
    {
        const TFSkinningRequestGLES& request = item.second.request;
        BufferGLES* output = static_cast<BufferGLES*>(request.output);
        output->EnsureDataBuffer(static_cast<size_t>(output->GetSize()));
        DataBufferGLES* data = output->GetDataBuffer();
        if (data == nullptr)
            continue;
        // Transform feedback writes into storage that already exists, so the output gets its
        // storage, without contents, before it is bound.
        if (!data->HasStorage())
            data->AllocateStorage(data->GetSize(), nullptr);
        api.BindTransformFeedbackBuffer(0, data->GetName());
        // The program must be set before the method binds, because UniformTFMethod sends its
        // values with glUniform4fv, which acts on the current program.
        device.SetProgramGLES(item.second.entry.program, false, 0, 0);
        TFMethod* method = request.pose->GetMethod();
        method->Bind(device, item.second.entry.bonesLocation);

        uint32_t channelMask = 0;
        const VertexChannelsLayout layout = SkinningLayout(request.bonesPerVertex, request.channelFlags, channelMask);
        const VertexDeclarationGLES* declaration =
            static_cast<const VertexDeclarationGLES*>(device.GetVertexDeclaration(layout));
        // Bytes per vertex of stream 1: one index (4), two weights and two indices (16), or four
        // of each (32).
        const uint32_t boneStride = request.bonesPerVertex == 1 ? 4u : request.bonesPerVertex == 2 ? 16u : 32u;
        const VertexStreamSource streams[2] = {request.source, VertexStreamSource{request.boneData, boneStride}};
        BindVertexAttributes(device, channelMask, declaration, streams, 0, 2, 0);
        // Drawn as points, each vertex is captured exactly once and in order, so output vertex i
        // is the skinned source vertex i.
        api.DrawTransformFeedback(kPrimitivePoints, request.vertexCount);
        method->AfterDraw(device);
        data->RecordUpdate();
        if (BufferGLES* source = static_cast<BufferGLES*>(request.source.buffer))
            if (source->GetDataBuffer() != nullptr)
                source->GetDataBuffer()->RecordRender();
        if (BufferGLES* bones = static_cast<BufferGLES*>(request.boneData))
            if (bones->GetDataBuffer() != nullptr)
                bones->GetDataBuffer()->RecordRender();
    }
    // The entries are cleared only after the loop, since `request` and the entry are read by
    // reference from the queue.
    queue.clear();
    api.Disable(kGLEnableRasterizerDiscard);
    // Slot 0 of both buffer targets is released so that later work does not find the skinning
    // buffers still bound there. The uniform target is touched only where the device has uniform
    // buffers.
    if (GlesCaps().hasUniformBuffers)
        api.BindUniformBuffer(0, 0);
    api.BindTransformFeedbackBuffer(0, 0);
}
} // namespace

// ---- Methods

bool UniformTFMethod::Fits(uint32_t boneCount)
{
    // A bone takes three vec4 uniforms and ten vectors are held back. With 1024 components that is
    // 256 - 10 = 246 vectors, or 82 bones; the test is strict, so 81 fits and 82 does not. As
    // UploadMatrices asks in multiples of 8, 80 is the largest count it would accept there.
    return static_cast<int64_t>(boneCount) < (GlesCaps().maxVertexUniformComponents / 4 - 10) / 3;
}

bool UniformTFMethod::CanHandle(uint32_t boneCount) const { return Fits(boneCount); }

// The values stay in this array. Upload has nothing to do for this method, because Bind sends them
// at draw time.
float* UniformTFMethod::Prepare(size_t count)
{
    m_Values.resize_initialized(count, 0.0f);
    return m_Values.data();
}

void UniformTFMethod::Bind(GfxDeviceGLES& device, int location)
{
    // Uniform values belong to the program, and poses can share one, so they are sent again for
    // each draw. The count is in vec4s: 8 bones are 96 floats, hence 24 vectors.
    device.GetInterface().glUniform4fv(location, static_cast<GLsizei>(m_Values.size() / 4), m_Values.data());
}

bool UniformBufferTFMethod::Fits(uint32_t boneCount)
{
    const GraphicsCapsGLES& gles = GlesCaps();
    // A bone takes 48 bytes, three vec4s of 16. A 16384-byte block holds 341 bones, so a rounded
    // count of 336 fits and 344 does not.
    return gles.hasUniformBuffers && static_cast<int64_t>(gles.maxUniformBlockSize / 48) >= boneCount;
}

bool UniformBufferTFMethod::CanHandle(uint32_t boneCount) const { return Fits(boneCount); }

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
    {
        // A buffer still mapped from Prepare is unmapped before it goes back to the pool, where
        // another user may acquire it.
        if (m_Mapped)
            m_Buffer->Unmap();
        GetBufferPoolGLES().Release(m_Buffer);
    }
}

// Returns the previous buffer to the pool and acquires one for the new matrices. The result points
// into the mapping or, failing that, into the staging array. It is null when no buffer could be
// acquired, and UploadMatrices then stops before Upload.
float* UniformBufferTFMethod::Prepare(size_t count)
{
    BufferPoolGLES& pool = GetBufferPoolGLES();
    if (m_Buffer != nullptr)
    {
        if (m_Mapped)
            m_Buffer->Unmap();
        pool.Release(m_Buffer);
    }
    m_Mapped = false;
    const size_t bytes = count * sizeof(float);
    m_Buffer = pool.Acquire(bytes, kDataBufferUniform, false);
    if (m_Buffer == nullptr)
        return nullptr;
    void* mapped = nullptr;
    // The invalidate flag discards the old contents, so floats the caller does not write are
    // undefined.
    if (GlesCaps().hasMapBufferRange)
        mapped = m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped != nullptr)
    {
        m_Mapped = true;
        return static_cast<float*>(mapped);
    }
    // Reached when the device cannot map buffers or when the mapping failed; m_Mapped stays false,
    // which sends Upload down the copying path.
    m_Staging.resize_initialized(count, 0.0f);
    return m_Staging.data();
}

// Ends what Prepare began: a mapping is closed, which GL requires before a draw may read the
// buffer, and staged values are copied into it.
void UniformBufferTFMethod::Upload()
{
    if (m_Buffer == nullptr)
        return;
    if (m_Mapped)
    {
        m_Buffer->Unmap();
        m_Mapped = false;
    }
    else
        m_Buffer->Upload(0, m_Staging.size() * sizeof(float), m_Staging.data());
}

// `location` is not needed, as BuildProgram already tied the block to binding point 0.
void UniformBufferTFMethod::Bind(GfxDeviceGLES& device, int location)
{
    device.GetInterface().BindUniformBuffer(0, m_Buffer != nullptr ? m_Buffer->GetName() : 0);
}

void UniformBufferTFMethod::AfterDraw(GfxDeviceGLES& device)
{
    if (m_Buffer != nullptr)
        m_Buffer->RecordRender();
}

// Only names are made here. The zero heights make the first Upload into each ring slot create a
// texture of the needed height.
TextureTFMethod::TextureTFMethod() : TFMethod(kTFMethodTexture)
{
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    for (int i = 0; i < kRingSize; ++i)
    {
        m_Textures[i] = api != nullptr ? api->GenTexture() : 0;
        m_Heights[i] = 0;
    }
}

TextureTFMethod::~TextureTFMethod()
{
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    if (api == nullptr)
        return;
    for (uint32_t& name : m_Textures)
        if (name != 0)
            api->DeleteTexture(name);
}

bool TextureTFMethod::CanHandle(uint32_t boneCount) const
{
    // Each bone is one row of the texture, so the maximum texture size limits the bone count.
    return static_cast<int64_t>(GetGraphicsCaps()->maxTextureSize) >= boneCount;
}

float* TextureTFMethod::Prepare(size_t count)
{
    // Twelve floats make one row of three RGBA texels, so 96 floats give 8 rows. The array only
    // grows, and Upload therefore goes by m_Rows rather than by the array's size.
    m_Rows = static_cast<int>(count / 12);
    if (m_Values.size() < count)
        m_Values.resize_initialized(count, 0.0f);
    return m_Values.data();
}

void TextureTFMethod::Upload()
{
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    if (api == nullptr || m_Rows <= 0)
        return;
    // Taken by reference, so that a texture created below replaces the old name in the ring.
    uint32_t& name = m_Textures[m_Ring];
    if (m_Heights[m_Ring] < m_Rows)
    {
        if (name != 0)
            api->DeleteTexture(name);
        name = api->CreateTexture(GL_TEXTURE_2D, kBoneTextureFormat, 1, 1, 3, m_Rows, 1);
        m_Heights[m_Ring] = m_Rows;
    }
    // Three texels of 16 bytes per row: 8 bones upload 8 x 3 x 16 = 384 bytes.
    api->UploadTextureRegion(name, GL_TEXTURE_2D, kBoneTextureFormat, 0, 0, 0, 0, 3, m_Rows, 1,
                             m_Rows * 3 * 16, m_Values.data());
}

void TextureTFMethod::Bind(GfxDeviceGLES& device, int location)
{
    // Point sampling: float textures do not filter.
    device.SetTextureGLES(0, m_Textures[m_Ring], GL_TEXTURE_2D, 0);
}

// Clears unit 0 and steps the ring 0, 1, 2, 0, so the next Upload writes to a different texture
// from the one this draw has just read.
void TextureTFMethod::AfterDraw(GfxDeviceGLES& device)
{
    device.SetTextureGLES(0, 0, GL_TEXTURE_2D, 0);
    m_Ring = (m_Ring + 1) % kRingSize;
}

// ---- Pose buffer

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    VELMO_DELETE(m_Method, kMemGfxDevice);
}

// Turns the pose's matrices into the packed rows the shader reads. It must run before a request
// with this pose is queued, since QueueTFSkinning refuses a pose without a method. Negative counts
// are treated as 0.
void TransformFeedbackSkinPoseBuffer::UploadMatrices(const Matrix4x4f* matrices, int boneCount)
{
    if (boneCount < 0)
        boneCount = 0;
    // 13 bones become (13 + 7) & ~7 = 16, while 16 stays 16. The count is compiled into the shader
    // and is part of the program key, so rounding lets poses of 9 to 16 bones share a program.
    const uint32_t rounded = (static_cast<uint32_t>(boneCount) + 7u) & ~7u;
    // The method is dropped only when the rounded count changed and no longer fits. One that still
    // fits is kept, even if an earlier choice in the list below would now do.
    if (rounded != static_cast<uint32_t>(m_BoneCount) && m_Method != nullptr && !m_Method->CanHandle(rounded))
    {
        VELMO_DELETE(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_BoneCount = static_cast<int>(rounded);
    if (m_Method == nullptr)
    {
        // Tried in order: plain uniforms, then a uniform buffer, and the texture for whatever
        // neither can hold.
        if (UniformTFMethod::Fits(rounded))
            m_Method = VELMO_NEW(UniformTFMethod, kMemGfxDevice);
        else if (UniformBufferTFMethod::Fits(rounded))
            m_Method = VELMO_NEW(UniformBufferTFMethod, kMemGfxDevice);
        else
            m_Method = VELMO_NEW(TextureTFMethod, kMemGfxDevice);
    }
    float* out = m_Method->Prepare(static_cast<size_t>(rounded) * 12);
    if (out == nullptr)
        return;
    const uint32_t written = std::min<uint32_t>(rounded, static_cast<uint32_t>(boneCount));
    // With null matrices nothing is written, yet Upload still runs. Entries between the real and
    // the rounded count are not written here either.
    for (uint32_t b = 0; b < written && matrices != nullptr; ++b)
    {
        const float* m = matrices[b].m_Data;
        float* row = out + b * 12;
        // The source is column-major, so m[c * 4 + r] is row r, column c. Each row becomes one
        // vec4 with the translation (elements 12, 13 and 14) in its last float, at row[3], row[7]
        // and row[11]. The fourth row is left out and the shader supplies it as 0, 0, 0, 1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                row[r * 4 + c] = m[c * 4 + r];
    }
    m_Method->Upload();
}

// ---- Programs and requests

uint64_t TFSkinningProgramKey(uint32_t bonesPerVertex, uint32_t channelFlags, int methodKind, uint32_t boneCount)
{
    // The channel flags take the bits below 16, bones per vertex (1, 2 or 4) bits 16 to 18, the
    // method kind starts at 19 and the bone count at 25. For 4 bones per vertex, flags 1, kind 1
    // and 16 bones: 262144 + 1 + 524288 + 536870912 = 537657345. The parts are added, so flags of
    // 1 << 16 or more would run into the next field.
    return (static_cast<uint64_t>(bonesPerVertex) << 16) + channelFlags + (static_cast<uint64_t>(methodKind) << 19) +
           (static_cast<uint64_t>(boneCount) << 25);
}

core::string TFSkinningVertexSource(bool es, uint32_t boneCount, int methodKind, uint32_t bonesPerVertex,
                                    uint32_t channelFlags)
{
    const bool normal = (channelFlags & kGPUSkinNormal) != 0;
    const bool tangent = (channelFlags & kGPUSkinTangent) != 0;
    core::string s = "#version ";
    s += es ? "300 es\n" : "150\n";
    s += "\n";
    // Version 150 has no layout locations for vertex inputs without this extension; ES 3.00 has
    // them built in.
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += FormatString("const int max_bone_count = %u;\nconst", boneCount);
    s += es ? " highp " : " ";
    s += "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst";
    s += es ? " highp " : " ";
    s += "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    // Locations are handed out without gaps, so the bone and tangent inputs move down when the
    // normal is absent.
    int location = 1;
    if (normal)
        s += FormatString("layout(location=%d) in vec3 in_normal;\n", location++);
    // Bone indices are fed as 4-byte integers, so the inputs that receive
    // them are integer typed.
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        const char* indexType = bonesPerVertex == 2 ? "uvec2" : "uvec4";
        const char* weightType = bonesPerVertex == 2 ? "vec2" : "vec4";
        s += FormatString("layout(location=%d) in %s in_boneIndices;\n", location, indexType);
        s += FormatString("layout(location=%d) in %s in_boneWeights;\n", location + 1, weightType);
        location += 2;
    }
    else
    {
        s += FormatString("layout(location=%d) in %s in_boneIndices;\n", location++, es ? "highp uint" : "uint");
    }
    if (tangent)
        s += FormatString("layout(location=%d) in vec4 in_tangent;\n", location++);
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (methodKind == kTFMethodUniform)
        s += "uniform vec4 bones[max_bone_count*3];\n";
    else if (methodKind == kTFMethodUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else
        s += "uniform sampler2D bones;\n";
    // The macro's text is completed by the shared last vector further down. For the texture kind,
    // 0.166, 0.5 and 0.833 are the centres of three texels across, and half a texel is added to
    // reach the middle of a row: bone 2 of 8 samples at 2/8 + 0.5/8 = 0.3125, the centre of the
    // third of 8 rows.
    s += "#define GET_MATRIX(idx) ";
    if (methodKind == kTFMethodUniform)
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (methodKind == kTFMethodUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        s += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex != 2 && bonesPerVertex != 4)
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    else
    {
        // The first bone is applied without a test, which also initialises the sum; the others are
        // fetched only where their weight is above zero.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        static const char* const kComponents = "xyzw";
        for (uint32_t i = 1; i < bonesPerVertex; ++i)
        {
            s += FormatString("\tif(in_boneWeights[%u] > 0.0)\n", i);
            s += FormatString("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.%c) * in_boneWeights[%u] ;\n ",
                              kComponents[i], i);
        }
    }
    // The bone rows were passed to mat4 as columns, so the matrix is transposed and the vector has
    // to stand on its left. Swapping the operands would break the skinning.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of directions. The results are not normalised, and the
    // tangent's own w passes through unchanged.
    if (normal)
        s += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangent)
        s += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Drops an unusable request, otherwise queues it with its program. A dropped request does not stop
// `runNow` from running those queued earlier.
void QueueTFSkinning(GfxDeviceGLES& device, const TFSkinningRequestGLES& request, bool runNow)
{
    const bool valid = request.pose != nullptr && request.pose->GetMethod() != nullptr && request.output != nullptr &&
                       request.source.buffer != nullptr && request.boneData != nullptr && request.vertexCount > 0 &&
                       (request.bonesPerVertex == 1 || request.bonesPerVertex == 2 || request.bonesPerVertex == 4);
    if (!valid)
    {
        // Only a pose without matrices or an unsupported bone count per vertex is reported. A null
        // buffer or a vertex count of zero or less drops the request silently.
        if (request.pose != nullptr && request.pose->GetMethod() == nullptr)
            ErrorString("GPU skinning: the pose buffer has no bone matrices; the request is dropped");
        else if (request.bonesPerVertex != 1 && request.bonesPerVertex != 2 && request.bonesPerVertex != 4)
            ErrorString(FormatString("GPU skinning: %d bones per vertex is not 1, 2 or 4; the request is dropped",
                                     request.bonesPerVertex).c_str());
    }
    else
    {
        const int methodKind = request.pose->GetMethod()->GetKind();
        const uint32_t boneCount = static_cast<uint32_t>(request.pose->GetBoneCount());
        const uint64_t key = TFSkinningProgramKey(static_cast<uint32_t>(request.bonesPerVertex), request.channelFlags,
                                                  methodKind, boneCount);
        std::map<uint64_t, TFProgramEntry>& cache = ProgramCache();
        auto found = cache.find(key);
        if (found == cache.end())
        {
            TFProgramEntry entry;
            // A failed build is not cached: this request is dropped and the next one with the same
            // key tries to build again.
            if (BuildProgram(device.GetInterface(), IsESLevel(device.GetContextLevel()), request, methodKind, entry))
                found = cache.emplace(key, entry).first;
        }
        if (found != cache.end())
            RequestQueue().emplace(found->second.program, QueuedTFRequest{found->second, request});
    }
    if (runNow && !RequestQueue().empty())
        RunQueue(device);
}

size_t GetQueuedTFSkinningCount() { return RequestQueue().size(); }
size_t GetCachedTFSkinningProgramCount() { return ProgramCache().size(); }

// Needs a live GL context for the deletions. The queue is emptied too, because its entries hold
// copies of the program names deleted here, and requests still waiting in it are lost.
void ReleaseTFSkinningPrograms(GLInterfaceGLES& api)
{
    if (s_FragmentShader != 0)
        api.DeleteShader(s_FragmentShader);
    // Back to 0, so the next program build compiles the shader again, for a new context if need
    // be.
    s_FragmentShader = 0;
    for (auto& item : ProgramCache())
    {
        api.DeleteProgram(item.second.program);
        api.DeleteShader(item.second.vertexShader);
    }
    ProgramCache().clear();
    RequestQueue().clear();
}
