// Compute programs: creation from GLSL source, resource resolution by GL
// reflection, loose uniforms through glProgramUniform*, and dispatch.

#include <algorithm>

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
// Linear search by name ID that returns the first match, or -1. The result is an index, so it goes
// stale once an element before it is erased.
template <class T>
int FindByName(const dynamic_array<T>& list, int32_t name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}
} // namespace

void GfxDeviceGLES::UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                           const int32_t* samplers, int bufferCount,
                                           const ComputeBufferResource* buffers, int randomWriteCount,
                                           const ComputeRandomWriteResource* randomWrites)
{
    // A texture unit is its own sampler here: the texture samples with its
    // own filtering and wrapping, so no sampler object a draw left on the
    // unit may stay bound (the sampler list only says which textures the
    // kernel filters).
    for (int i = 0; i < textureCount && textures != nullptr; ++i)
    {
        TextureGLES* texture = textures[i].texture != 0 ? FindTextureGLES(static_cast<uint32_t>(textures[i].texture))
                                                        : nullptr;
        if (texture == nullptr || texture->name == 0 || textures[i].binding < 0)
            continue;
        // An image a dispatch wrote is read after the writes land.
        CheckBarrier(kBarrierTextureFetch, texture->writeStamp);
        SetTextureGLES(textures[i].binding, texture->name, texture->target, 0xFFFFFFFFu);
    }
    // Storage blocks carry no read-only mark the device can query, so every
    // bound buffer counts as written by the dispatch (a later read then
    // waits for it; at worst a barrier too many). Counters are bound at the
    // dispatch from the program's own reflection.
    const int64_t noCounter = MakeCounterBinding(-1, -1);
    for (int i = 0; i < bufferCount && buffers != nullptr; ++i)
    {
        const int binding = buffers[i].binding;
        if (binding < 0)
            continue;
        const ComputeBufferID id = ComputeBufferOfBackend(buffers[i].buffer);
        BindComputeBuffer(id, binding, noCounter, true, true);
        // Remembers which buffer sits at each binding. A binding beyond the table is still bound
        // above, only not recorded.
        if (binding < kComputeStorageSlots)
            m_ComputeStorage[binding] = id;
    }
    for (int i = 0; i < randomWriteCount && randomWrites != nullptr; ++i)
    {
        const ComputeRandomWriteResource& target = randomWrites[i];
        // The sign bit of the selector tells images from buffers, and for an image the low 31 bits
        // are the unit: 0x80000003 is negative as an int and selects image unit 3. A buffer uses
        // the separate binding field instead, where a negative value means that it is not bound.
        if (target.selector < 0)
        {
            TextureID texture;
            texture.m_ID = target.texture;
            BindImageTexture(texture, target.selector & 0x7FFFFFFF, target.mipLevel);
        }
        else if (target.binding >= 0)
        {
            const ComputeBufferID id = ComputeBufferOfBackend(target.buffer);
            BindComputeBuffer(id, target.binding, noCounter, true, true);
            if (target.binding < kComputeStorageSlots)
                m_ComputeStorage[target.binding] = id;
        }
    }
}

// Binds one mip level of a texture as a shader image and records it as written by the next
// operation. The stamp is set whatever the access argument says, so a later read may wait for a
// barrier even after a read-only binding. On false nothing was bound or stamped, and the unit
// keeps its previous image.
bool GfxDeviceGLES::BindImageTexture(TextureID id, int unit, int mipLevel, uint32_t access)
{
    TextureGLES* texture = id.m_ID != 0 ? FindTextureGLES(static_cast<uint32_t>(id.m_ID)) : nullptr;
    if (texture == nullptr || texture->name == 0 || unit < 0 || m_Api.glBindImageTexture == nullptr)
        return false;
    // A mip count of 0 is taken as one level, so level 0 passes. With 5 levels, 0 to 4 are
    // accepted.
    if (mipLevel < 0 || mipLevel >= std::max(1, texture->mipCount))
    {
        ErrorString(FormatString("GLES: image mip level %d is outside the texture's %d levels", mipLevel,
                                 std::max(1, texture->mipCount)).c_str());
        return false;
    }
    uint32_t name = texture->name;
    uint32_t format = texture->internalFormat != 0 ? texture->internalFormat : GL_RGBA8;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        // Images have no sRGB formats: the same texels through a linear view.
        format = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (!GetGraphicsCaps()->gles.hasTextureViews || m_Api.glTextureView == nullptr)
            return false;
        // The view is made once and kept with the texture. It covers all mip levels, so later
        // binds of other levels can use the same one, and it shares the texels, so writes through
        // it land in the original texture.
        if (texture->secondaryName == 0)
        {
            GLuint view = 0;
            m_Api.glGenTextures(1, &view);
            // A cube map has six layers and other targets use their depth: an array of 8 slices
            // gives 8. A 3D texture passes 1 below even when its depth is 8, because GL demands a
            // single layer for 3D views.
            const int layers = texture->target == GL_TEXTURE_CUBE_MAP ? 6 : std::max(1, texture->depth);
            m_Api.glTextureView(view, texture->target, texture->name, format, 0, std::max(1, texture->mipCount), 0,
                                texture->target == GL_TEXTURE_3D ? 1 : layers);
            texture->secondaryName = view;
        }
        name = texture->secondaryName;
    }
    // The check must come before the mark. With the counter at 7, an old stamp of 3 and the last
    // image barrier at 5, no barrier is needed; marking first would make the stamp 8, newer than
    // any barrier issued so far, and so request one on every bind.
    CheckBarrier(kBarrierImageAccess, texture->writeStamp);
    MarkShaderWrite(texture->writeStamp);
    // Layered targets are bound with all layers of the level, so the shader can address any slice
    // or face; the layer argument of 0 then has no effect.
    const bool layered = texture->target == GL_TEXTURE_3D || texture->target == GL_TEXTURE_2D_ARRAY ||
                         texture->target == GL_TEXTURE_CUBE_MAP || texture->target == GL_TEXTURE_CUBE_MAP_ARRAY;
    m_Api.glBindImageTexture(static_cast<GLuint>(unit), name, mipLevel, layered ? GL_TRUE : GL_FALSE, 0, access, format);
    return true;
}

// ---- Constant buffers of compute kernels

namespace
{
uint32_t ConstantBufferIDOf(ConstantBufferHandle handle)
{
    // The handle is a numeric ID in the shape of a pointer, never an address. It is only good as a
    // key into m_ComputeConstantBuffers.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
} // namespace

DataBufferGLES* GfxDeviceGLES::FindComputeConstantBuffer(ConstantBufferHandle handle) const
{
    auto found = m_ComputeConstantBuffers.find(ConstantBufferIDOf(handle));
    return found != m_ComputeConstantBuffers.end() ? found->second : nullptr;
}

// Every entry of outBuffers is written, with null where compute or the sizes are missing, so
// callers never see an uninitialised handle.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers)
{
    if (outBuffers == nullptr)
        return;
    const bool supported = HasComputeSupport() && sizes != nullptr;
    for (int i = 0; i < count; ++i)
    {
        outBuffers[i] = nullptr;
        if (!supported)
            continue;
        // ID 0 would be the same as a null handle, so the counter steps over it when it wraps:
        // after 0xFFFFFFFF comes 1.
        if (++m_LastComputeConstantBufferID == 0)
            ++m_LastComputeConstantBufferID;
        const uint32_t id = m_LastComputeConstantBufferID;
        // A block gets at least 16 bytes: a size of 4 acquires 16, a size of 64 stays 64.
        m_ComputeConstantBuffers[id] = GetBufferPoolGLES().Acquire(std::max<size_t>(sizes[i], 16), kDataBufferUniform, false);
        outBuffers[i] = reinterpret_cast<ConstantBufferHandle>(static_cast<uintptr_t>(id));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    for (int i = 0; i < count && buffers != nullptr; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ConstantBufferIDOf(buffers[i]));
        if (buffers[i] == nullptr || found == m_ComputeConstantBuffers.end())
            continue;
        GetBufferPoolGLES().Release(found->second);
        m_ComputeConstantBuffers.erase(found);
        // Clearing the caller's handle makes a second destroy of the same array harmless, as null
        // entries are skipped.
        buffers[i] = nullptr;
    }
}

// Returns all remaining buffers to the pool without touching the handles that callers hold. The ID
// counter is not reset, so an old handle finds nothing rather than a buffer created later, unless
// the counter has wrapped.
void GfxDeviceGLES::ReleaseComputeConstantBuffers()
{
    for (auto& entry : m_ComputeConstantBuffers)
        GetBufferPoolGLES().Release(entry.second);
    m_ComputeConstantBuffers.clear();
}

// Uploads the blocks marked dirty from one shared data array, where block i takes sizes[i] bytes
// at offsets[i], and then binds the blocks it handled, dirty or not. Clean blocks need the bind
// too, since uniform buffer binding points belong to the context and other work may have changed
// them.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                 size_t size, const uint8_t* data, const uint32_t* sizes,
                                                 const uint32_t* offsets, const int* bindPoints)
{
    if (buffers == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr)
        return;
    BufferPoolGLES& pool = GetBufferPoolGLES();
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        auto found = m_ComputeConstantBuffers.find(ConstantBufferIDOf(buffers[i]));
        if (buffers[i] == nullptr || found == m_ComputeConstantBuffers.end())
            continue;
        // A reference to the map's own entry: when the buffer is swapped below, the map follows
        // and the caller's handle stays valid.
        DataBufferGLES*& buffer = found->second;
        // The index is tested first because shifting a 32-bit value by 32 or more is undefined.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && data != nullptr)
        {
            // A block that does not fit is neither uploaded nor bound. With 256 bytes of data,
            // offset 240 and size 32 end at 272 and fail, while offset 224 ends at exactly 256 and
            // passes.
            if (static_cast<size_t>(offsets[i]) + sizes[i] > size)
            {
                ErrorString(FormatString("GLES: compute constant buffer %d lies past the %u bytes of its data", i,
                                         static_cast<unsigned>(size))
                                .c_str());
                continue;
            }
            // A buffer an earlier dispatch may still read is swapped, not
            // overwritten.
            if (pool.IsInFlight(*buffer))
            {
                // The replacement is requested with the old buffer's capacity rather than this
                // block's size, so swapping does not shrink it. The size has to be read before the
                // buffer is released.
                const size_t capacity = buffer->GetSize();
                pool.Release(buffer);
                buffer = pool.Acquire(capacity, kDataBufferUniform, false);
            }
            buffer->Upload(0, std::min<size_t>(sizes[i], buffer->GetSize()), data + offsets[i]);
        }
        buffer->RecordRender();
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetName());
    }
}

// Sets a single integer scalar or vector, chosen by the byte count: 12 bytes make an ivec3. The
// value is always sent as integers; floats, matrices and arrays go through
// SetComputeProgramUniform. The program need not be current, as glProgramUniform names it
// directly. A negative location is ignored, as GL uses -1 for a uniform that is not active.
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

// Compiles and links GLSL source into a handle, or returns null when compute is missing or a step
// fails. The caller owns the handle and gives it back through DestroyComputeProgram.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!HasComputeSupport() || code == nullptr)
        return nullptr;
    // The string copy adds the terminator that c_str() needs, so the code bytes need not end in
    // zero.
    const core::string source(reinterpret_cast<const char*>(code), codeSize);
    uint32_t shader = m_Api.CompileShader(kShaderStageCompute, source.c_str());
    if (shader == 0 || !m_Api.CheckShaderCompiled(shader))
    {
        if (IsValidGLName(shader))
            m_Api.DeleteShader(shader);
        return nullptr;
    }
    uint32_t program = m_Api.CreateComputeProgram(shader);
    // The shader object has done its work once the program was built from it, so it is deleted
    // before the result is tested, which covers success and failure alike.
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
    // The GL name is stored in the handle, so the program must be deleted before the handle is
    // freed. The handle comes in by reference and is nulled, so a repeated call returns at the
    // top.
    m_Api.DeleteProgram(program->program);
    VELMO_DELETE(program, kMemGfxDevice);
    program = nullptr;
}

void GfxDeviceGLES::MakeComputeProgramCurrent(const ComputeProgram& program)
{
    // Compares with the program tracked as current, so repeated dispatches of one kernel do not
    // switch programs again.
    if (m_Api.GetCurrentProgram() != program.program)
        m_Api.UseProgram(program.program, false);
}

// Fills a kernel's resource lists from what GL reports for the linked program. A full resolve
// rebuilds the lists. An update-only resolve keeps their order and matches by name to refresh
// bindings: constant buffers that the program lacks are removed, while textures and storage
// buffers without a match keep their old values. The optional outputs, constantBuffers and
// parameters, are added to and never cleared, so one list can collect from several kernels.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernelOut,
                                                   dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                                   dynamic_array<ComputeLooseParam>* parameters, uint8_t flags)
{
    if (program == nullptr || kernelOut == nullptr)
        return;
    ComputeKernelResources& kernel = *kernelOut;
    const bool updateOnly = (flags & kComputeResolveUpdateOnly) != 0;
    if (!updateOnly)
    {
        kernel.constantBuffers.clear();
        kernel.constantBufferSlots.clear();
        kernel.textures.clear();
        kernel.buffers.clear();
    }
    // Cleared in both modes, because the loop over the constant blocks below refills it in both;
    // otherwise an update would append duplicates.
    kernel.constantBufferBindings.clear();

    MakeComputeProgramCurrent(*program);
    ProgramParameterSet reflected;
    ReflectGLSLProgram(program->program, reflected, nullptr, nullptr, 0);

    GLint size[3] = {0, 0, 0};
    // Returns three integers, the local size in x, y and z that the shader declares, so the array
    // must hold three.
    m_Api.glGetProgramiv(program->program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = size[i];

    if (parameters != nullptr)
    {
        for (const NumericParam& value : reflected.values)
        {
            // Vectors are reflected as one row of components.
            const bool vector = !value.IsMatrix();
            // Vectors swap rows and columns here: a four-component vector reflected as 1 row by 4
            // columns is stored as 4 rows by 1 column. SetComputeProgramUniform depends on this,
            // taking columns == 1 as the mark of a scalar or vector and rows as its component
            // count. An array size of 0 is stored as 1, so that the expected element count does
            // not become zero.
            const ComputeLooseParam param = {value.name,
                                             ComputeValueTypeOf(value.type),
                                             value.index,
                                             value.arraySize > 0 ? value.arraySize : 1,
                                             vector ? value.columns : value.rows,
                                             vector ? 1 : value.columns};
            parameters->push_back(param);
        }
    }

    for (const ConstantBufferParam& block : reflected.constantBuffers)
    {
        if (constantBuffers != nullptr)
        {
            // Blocks are shared by name. The first kernel to report a block sets its size, and a
            // later kernel with the same name only supplies the members if none are known yet.
            int found = FindByName(*constantBuffers, block.name);
            if (found < 0)
            {
                ComputeConstantBufferDesc desc;
                desc.name = block.name;
                desc.size = block.size;
                constantBuffers->push_back(desc);
                found = static_cast<int>(constantBuffers->size()) - 1;
            }
            // The reference is taken after the push_back above, since growing the array can move
            // its elements.
            ComputeConstantBufferDesc& desc = (*constantBuffers)[found];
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
        // Any negative sampler index is stored as -1, and multisampled is then -1 as well, so
        // after an update that field can be -1, 0 or 1.
        entry.samplerIndex = texture.samplerIndex < 0 ? -1 : texture.samplerIndex;
        entry.multisampled = texture.samplerIndex < 0 ? -1 : (texture.multisampled ? 1 : 0);
    }

    if (updateOnly)
    {
        // Runs from the end so that erasing entry i only shifts entries already visited; going
        // forward, the one after each erased entry would be skipped.
        for (int i = static_cast<int>(kernel.constantBuffers.size()) - 1; i >= 0; --i)
        {
            const int found = FindByName(reflected.constantBuffers, kernel.constantBuffers[i].name);
            if (found < 0)
            {
                kernel.constantBuffers.erase(kernel.constantBuffers.begin() + i);
                // constantBufferSlots runs parallel to constantBuffers, so the same index must go
                // from both or later blocks would pair with the wrong slot. The test covers a slot
                // list that is shorter.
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
            // One slot is pushed per block, keeping the two lists the same length; -1 marks it as
            // not yet assigned.
            kernel.constantBufferSlots.push_back(-1);
        }
    }

    // Storage buffers, then images (which take their unit as binding).
    dynamic_array<ComputeStorageBinding> storage;
    // Buffers and images end up in one list, buffers first. Images have no counter, hence the -1,
    // and a lookup by name in kernel.buffers covers both kinds.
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

// Sets a loose uniform, or a whole array of them, from raw 4-byte elements. The parameter must
// come from ResolveComputeProgramResources for the same program, because its location and its row
// and column layout are used as they stand.
void GfxDeviceGLES::SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param,
                                             size_t byteCount, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    // Two 4x4 matrices expect 2 * 4 * 4 = 32 elements, which is 128 bytes. Surplus data only
    // causes a log message, as the setters read just what the count asks for. With too little data
    // nothing is set, because GL would read past the end of it.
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
    // One column means a scalar or vector with as many components as rows. Testing this before the
    // matrix case keeps such values away from the matrix table, which starts at two columns.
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
        // Ordered by columns, then rows, as in the GL names, where 3x4 means 3 columns and 4 rows.
        // Three columns and four rows give (3 - 2) * 3 + (4 - 2) = 5, the 3x4 setter. Reordering
        // the entries would break this index.
        const Setter setters[9] = {m_Api.glProgramUniformMatrix2fv,   m_Api.glProgramUniformMatrix2x3fv,
                                   m_Api.glProgramUniformMatrix2x4fv, m_Api.glProgramUniformMatrix3x2fv,
                                   m_Api.glProgramUniformMatrix3fv,   m_Api.glProgramUniformMatrix3x4fv,
                                   m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv,
                                   m_Api.glProgramUniformMatrix4fv};
        // Must run before the lookup: one column or five rows, for example, would give a wrong
        // entry or an index outside the nine.
        if (param.columns < 2 || param.columns > 4 || param.rows < 2 || param.rows > 4)
            return;
        // GL_FALSE means no transposing, so the data has to be laid out column by column already.
        setters[(param.columns - 2) * 3 + (param.rows - 2)](gl, location, count, GL_FALSE,
                                                             static_cast<const GLfloat*>(data));
        return;
    }
    // GLSL ES has no integer matrices, so integer values with more than one column are dropped.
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
    // Every type that is neither float nor int arrives here and is sent as unsigned integers.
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

// Runs the kernel with whatever the earlier resource calls have bound. The flush has to come after
// all binding, because the binds request barriers and mark writes, and before the dispatch,
// because the barriers must precede the reads they protect.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    if (program == nullptr)
        return;
    MakeComputeProgramCurrent(*program);
    BindDispatchCounters(*program);
    // Set before each flush, since a flush that does its work puts the mask back to the one for
    // draws.
    m_RequiredBarriers = kBarriersForDispatches;
    // Also moves the operation counter on to the stamps of this dispatch's writes. With the
    // counter at 10, a bound buffer is stamped 11 and the flush makes the counter 11. A later read
    // compares 11 with a barrier stamp of at most 10 and requests a barrier, which is then
    // recorded as 11 and satisfies further reads.
    FlushPendingBarriers();
    m_Api.DispatchCompute(groupsX, groupsY, groupsZ);
}

// Like DispatchComputeProgram, but the three group counts are read by the GPU from a buffer,
// starting at a byte offset that GL requires to be a multiple of 4.
void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset)
{
    if (program == nullptr || args.m_ID == 0)
        return;
    BufferGLES* buffer = FindComputeBuffer(args);
    // On a device without compute a buffer can be known by ID and still have no storage, so both
    // cases are tested.
    if (buffer == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    MakeComputeProgramCurrent(*program);
    BindDispatchCounters(*program);
    // Arguments a kernel wrote are read as commands: the dispatch set plus
    // the command barrier.
    CheckBufferRead(buffer, kBarrierCommand);
    // The check above only makes the barrier pending. FlushPendingBarriers issues just the kinds
    // in this mask and leaves the others pending for a later operation, so the command bit has to
    // be added here for the arguments to be read correctly.
    m_RequiredBarriers = kBarriersForDispatches | GetBarrierBit(kBarrierCommand);
    FlushPendingBarriers();
    buffer->GetDataBuffer()->RecordRender();
    m_Api.DispatchComputeIndirect(buffer->GetDataBuffer()->GetName(), offset);
}
