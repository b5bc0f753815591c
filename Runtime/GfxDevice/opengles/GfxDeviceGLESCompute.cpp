// Compute programs: creation from GLSL source, resource resolution by GL
// reflection, loose uniforms through glProgramUniform*, and dispatch.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int32_t LooseType(int32_t programType)
{
    switch (programType)
    {
        case kProgramParamInt:
        case kProgramParamBool: return kComputeUniformInt;
        case kProgramParamUInt: return kComputeUniformUInt;
        default: return kComputeUniformFloat;
    }
}

template <class T>
int FindByName(const dynamic_array<T>& list, int32_t name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}
} // namespace

void GfxDeviceGLES::UpdateComputeResources(int textureCount, const TextureID* textures, const int* textureBindPoints,
                                           int bufferCount, const ComputeBufferID* buffers, const int* bufferBindPoints)
{
    for (int i = 0; i < textureCount && textures != nullptr && textureBindPoints != nullptr; ++i)
    {
        const TextureGLES* texture = FindTextureGLES(static_cast<uint32_t>(textures[i].m_ID));
        if (texture != nullptr && texture->name != 0 && textureBindPoints[i] >= 0)
            m_Api.BindTextureOnUnit(textureBindPoints[i], texture->name, texture->target);
    }
    for (int i = 0; i < bufferCount && buffers != nullptr && bufferBindPoints != nullptr; ++i)
    {
        BufferGLES* buffer = FindComputeBuffer(buffers[i]);
        if (buffer == nullptr || bufferBindPoints[i] < 0 || m_Api.glBindBufferBase == nullptr)
            continue;
        buffer->EnsureDataBuffer(static_cast<size_t>(buffer->GetSize()));
        if (buffer->GetDataBuffer() == nullptr)
            continue;
        m_Api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(bufferBindPoints[i]),
                               buffer->GetDataBuffer()->GetName());
        m_ComputeStorageBound = true;
    }
}

void GfxDeviceGLES::MarkComputeStorageWritten()
{
    if (!m_ComputeStorageBound)
        return;
    m_ComputeStorageBound = false;
    AddPendingBarrier(kBarrierVertexAttrib);
    AddPendingBarrier(kBarrierBufferUpdate);
    AddPendingBarrier(kBarrierShaderStorage);
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data)
{
    if (program == nullptr || data == nullptr || location < 0)
        return;
    const GLint* values = static_cast<const GLint*>(data);
    switch (size)
    {
        case 4: m_Api.glProgramUniform1iv(program->program, location, 1, values); return;
        case 8: m_Api.glProgramUniform2iv(program->program, location, 1, values); return;
        case 12: m_Api.glProgramUniform3iv(program->program, location, 1, values); return;
        case 16: m_Api.glProgramUniform4iv(program->program, location, 1, values); return;
        default: ErrorString(FormatString("GLES: compute value of %u bytes not supported", (unsigned)size).c_str());
    }
}

bool GfxDeviceGLES::HasComputeSupport() const { return (GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) != 0; }

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!HasComputeSupport() || code == nullptr)
        return nullptr;
    const core::string source(reinterpret_cast<const char*>(code), codeSize);
    uint32_t shader = m_Api.CompileShader(kShaderStageCompute, source.c_str());
    if (shader == 0 || !m_Api.CheckShaderCompiled(shader))
    {
        if (IsValidGLName(shader))
            m_Api.DeleteShader(shader);
        return nullptr;
    }
    uint32_t program = m_Api.CreateComputeProgram(shader);
    m_Api.DeleteShader(shader);
    if (program == 0)
        return nullptr;
    if (!m_Api.CheckProgramLinked(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return nullptr;
    }
    ComputeProgram* handle = VELMO_NEW(ComputeProgram, kMemGfxDevice);
    handle->program = program;
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    m_Api.DeleteProgram(program->program);
    VELMO_DELETE(program, kMemGfxDevice);
    program = nullptr;
}

void GfxDeviceGLES::MakeComputeProgramCurrent(const ComputeProgram& program)
{
    if (m_Api.GetCurrentProgram() != program.program)
        m_Api.UseProgram(program.program, false);
}

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, void* kernelRequest)
{
    if (program == nullptr || kernelRequest == nullptr)
        return;
    const ComputeResolveRequest& request = *static_cast<const ComputeResolveRequest*>(kernelRequest);
    ComputeKernelResources& kernel = *request.kernel;
    const bool updateOnly = (request.flags & kComputeResolveUpdateOnly) != 0;
    if (!updateOnly)
    {
        kernel.constantBuffers.clear();
        kernel.constantBufferSlots.clear();
        kernel.textures.clear();
        kernel.buffers.clear();
    }
    kernel.constantBufferBindings.clear();

    MakeComputeProgramCurrent(*program);
    ProgramParameterSet reflected;
    ReflectGLSLProgram(program->program, reflected, nullptr, nullptr, 0);

    GLint size[3] = {0, 0, 0};
    m_Api.glGetProgramiv(program->program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = size[i];

    if (request.parameters != nullptr)
    {
        for (const NumericParam& value : reflected.values)
        {
            // Vectors are reflected as one row of components.
            const bool vector = !value.IsMatrix();
            const ComputeLooseParam param = {value.name,
                                             LooseType(value.type),
                                             value.index,
                                             value.arraySize > 0 ? value.arraySize : 1,
                                             vector ? value.columns : value.rows,
                                             vector ? 1 : value.columns};
            request.parameters->push_back(param);
        }
    }

    for (const ConstantBufferParam& block : reflected.constantBuffers)
    {
        if (request.constantBuffers != nullptr)
        {
            int found = FindByName(*request.constantBuffers, block.name);
            if (found < 0)
            {
                ComputeConstantBufferDesc desc;
                desc.name = block.name;
                desc.size = block.size;
                request.constantBuffers->push_back(desc);
                found = static_cast<int>(request.constantBuffers->size()) - 1;
            }
            ComputeConstantBufferDesc& desc = (*request.constantBuffers)[found];
            if (desc.members.empty())
                desc.members = block.values;
        }
        kernel.constantBufferBindings.push_back(ComputeNameBinding{block.name, block.bindIndex});
    }

    for (const TextureParam& texture : reflected.textures)
    {
        if (!updateOnly)
        {
            kernel.textures.push_back(
                ComputeTextureBinding{texture.name, texture.index, texture.samplerIndex, texture.multisampled ? 1 : 0});
            continue;
        }
        const int found = FindByName(kernel.textures, texture.name);
        if (found < 0)
            continue;
        ComputeTextureBinding& entry = kernel.textures[found];
        entry.unit = texture.index;
        entry.samplerIndex = texture.samplerIndex < 0 ? -1 : texture.samplerIndex;
        entry.multisampled = texture.samplerIndex < 0 ? -1 : (texture.multisampled ? 1 : 0);
    }

    if (updateOnly)
    {
        for (int i = static_cast<int>(kernel.constantBuffers.size()) - 1; i >= 0; --i)
        {
            const int found = FindByName(reflected.constantBuffers, kernel.constantBuffers[i].name);
            if (found < 0)
            {
                kernel.constantBuffers.erase(kernel.constantBuffers.begin() + i);
                if (i < static_cast<int>(kernel.constantBufferSlots.size()))
                    kernel.constantBufferSlots.erase(kernel.constantBufferSlots.begin() + i);
                continue;
            }
            kernel.constantBuffers[i].binding = reflected.constantBuffers[found].bindIndex;
        }
    }
    else
    {
        for (const ConstantBufferParam& block : reflected.constantBuffers)
        {
            kernel.constantBuffers.push_back(ComputeNameBinding{block.name, block.bindIndex});
            kernel.constantBufferSlots.push_back(-1);
        }
    }

    // Storage buffers, then images (which take their unit as binding).
    dynamic_array<ComputeStorageBinding> storage;
    for (const BufferParam& buffer : reflected.buffers)
        storage.push_back(ComputeStorageBinding{buffer.name, buffer.index, buffer.counterBinding});
    for (const UAVParam& image : reflected.uavs)
        storage.push_back(ComputeStorageBinding{image.name, image.index, -1});
    for (const ComputeStorageBinding& entry : storage)
    {
        if (!updateOnly)
        {
            kernel.buffers.push_back(entry);
            continue;
        }
        const int found = FindByName(kernel.buffers, entry.name);
        if (found >= 0)
            kernel.buffers[found].binding = entry.binding;
    }
}

void GfxDeviceGLES::SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param,
                                             size_t byteCount, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    const int expected = param.arraySize * param.rows * param.columns;
    const int given = static_cast<int>(byteCount / 4);
    if (given > expected)
        LogString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                               "excess data is being discarded.",
                               given, expected)
                      .c_str());
    else if (given < expected)
    {
        ErrorString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could "
                                 "not set uniform.",
                                 given, expected)
                        .c_str());
        return;
    }
    const GLuint gl = program->program;
    const GLint location = param.location;
    const GLsizei count = param.arraySize;
    if (param.type == kComputeUniformFloat && param.columns == 1)
    {
        const GLfloat* values = static_cast<const GLfloat*>(data);
        switch (param.rows)
        {
            case 1: m_Api.glProgramUniform1fv(gl, location, count, values); return;
            case 2: m_Api.glProgramUniform2fv(gl, location, count, values); return;
            case 3: m_Api.glProgramUniform3fv(gl, location, count, values); return;
            case 4: m_Api.glProgramUniform4fv(gl, location, count, values); return;
            default: return;
        }
    }
    if (param.type == kComputeUniformFloat)
    {
        typedef void(GL_APIENTRYP Setter)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
        const Setter setters[9] = {m_Api.glProgramUniformMatrix2fv,   m_Api.glProgramUniformMatrix2x3fv,
                                   m_Api.glProgramUniformMatrix2x4fv, m_Api.glProgramUniformMatrix3x2fv,
                                   m_Api.glProgramUniformMatrix3fv,   m_Api.glProgramUniformMatrix3x4fv,
                                   m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv,
                                   m_Api.glProgramUniformMatrix4fv};
        if (param.columns < 2 || param.columns > 4 || param.rows < 2 || param.rows > 4)
            return;
        setters[(param.columns - 2) * 3 + (param.rows - 2)](gl, location, count, GL_FALSE,
                                                             static_cast<const GLfloat*>(data));
        return;
    }
    if (param.columns != 1)
        return;
    if (param.type == kComputeUniformInt)
    {
        const GLint* values = static_cast<const GLint*>(data);
        switch (param.rows)
        {
            case 1: m_Api.glProgramUniform1iv(gl, location, count, values); return;
            case 2: m_Api.glProgramUniform2iv(gl, location, count, values); return;
            case 3: m_Api.glProgramUniform3iv(gl, location, count, values); return;
            case 4: m_Api.glProgramUniform4iv(gl, location, count, values); return;
            default: return;
        }
    }
    const GLuint* values = static_cast<const GLuint*>(data);
    switch (param.rows)
    {
        case 1: m_Api.glProgramUniform1uiv(gl, location, count, values); return;
        case 2: m_Api.glProgramUniform2uiv(gl, location, count, values); return;
        case 3: m_Api.glProgramUniform3uiv(gl, location, count, values); return;
        case 4: m_Api.glProgramUniform4uiv(gl, location, count, values); return;
        default: return;
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    if (program == nullptr)
        return;
    MakeComputeProgramCurrent(*program);
    m_RequiredBarriers = kBarriersForDispatches;
    FlushPendingBarriers();
    m_Api.DispatchCompute(groupsX, groupsY, groupsZ);
    MarkComputeStorageWritten();
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset)
{
    if (program == nullptr || args.m_ID == 0)
        return;
    BufferGLES* buffer = FindComputeBuffer(args);
    if (buffer == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    MakeComputeProgramCurrent(*program);
    m_RequiredBarriers = kBarriersForDispatches;
    FlushPendingBarriers();
    m_Api.DispatchComputeIndirect(buffer->GetDataBuffer()->GetName(), offset);
}
