// The GLSL program's uniform values: a CPU copy of every global value with a
// change stamp, written from value blocks; uniform-block members written
// straight into the device's constant buffers; and the upload of what
// changed since a program variant last uploaded.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kQuietNaN = 0x7FC00000u;
// Ends a numeric section when found in the index half of a header, so no parameter can have this
// index.
const uint32_t kSectionEnd = 0xFFFF;

namespace glsl_uniforms_gles_local
{
enum
{
    kRendererGLES2 = 8,
    kRendererGLES3 = 11,
    kRendererGLCore = 17
};
} // namespace glsl_uniforms_gles_local

// The renderer check is what makes the downcast valid. Null means there is no device or it is of
// another kind; ApplyParameters then still walks its stream but leaves out the device work.
GfxDeviceGLES* RealDeviceGLES()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (device == nullptr)
        return nullptr;
    const int renderer = device->GetRenderer();
    if (renderer != glsl_uniforms_gles_local::kRendererGLES2 && renderer != glsl_uniforms_gles_local::kRendererGLES3 && renderer != glsl_uniforms_gles_local::kRendererGLCore)
        return nullptr;
    return static_cast<GfxDeviceGLES*>(device);
}

uint32_t ReadWord(const uint8_t* position)
{
    // Copied rather than dereferenced, so the stream position needs no particular alignment.
    uint32_t word;
    std::memcpy(&word, position, 4);
    return word;
}

float ReadFloat(const uint8_t* position)
{
    float value;
    std::memcpy(&value, position, 4);
    return value;
}

// A stream float as the 32-bit word a parameter of the type stores:
// truncated, an unsigned one over the whole unsigned range; values outside
// the type's range saturate and NaN gives 0 (a plain cast of those is
// undefined).
uint32_t ConvertWord(const uint8_t* position, int type)
{
    // Float and half values keep their exact bits, and a half occupies a full 32-bit word.
    if (type == kProgramParamFloat || type == kProgramParamHalf)
        return ReadWord(position);
    // A double holds every float and both integer limits exactly, so the comparisons below do not
    // round.
    const double value = ReadFloat(position);
    if (value != value)
        return 0;
    // From 2^31 up the signed conversion below would saturate too early: 3000000000.0 has to
    // become 3000000000, not INT32_MAX.
    if (type == kProgramParamUInt && value >= 2147483648.0)
        return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    const int32_t truncated = value >= 2147483647.0    ? INT32_MAX
                              : value <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<int32_t>(value);
    uint32_t word;
    std::memcpy(&word, &truncated, 4);
    return word;
}

// Bytes one element of a parameter takes in a value block.
size_t StreamElementSize(const NumericParam& param)
{
    // The stream stores any matrix as a full 4x4 block of floats, whatever its declared shape.
    if (param.IsMatrix())
        return 64;
    // Vectors of two or three components are padded to four words; only scalars are tight.
    return param.columns == 1 ? 4 : 16;
}

bool IsFloatType(int type) { return type == kProgramParamFloat || type == kProgramParamHalf; }

// Scratch words for converted values: on the stack while small.
class ScratchWords
{
public:
    // m_Words may point into the object's own array, so a copy would refer to the original's
    // storage. The words start uninitialized, and users that leave gaps must clear them first.
    explicit ScratchWords(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count <= kStackWords)
            m_Words = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Words = m_Heap.data();
        }
    }
    uint32_t* Get() { return m_Words; }

private:
    // Enough for 31 4x4 matrices (496 words) before the heap is used.
    enum { kStackWords = 500 };
    uint32_t m_Stack[kStackWords];
    dynamic_array<uint32_t> m_Heap;
    uint32_t* m_Words;
};

// Packs n stream elements of a parameter into the words the cache holds.
size_t PackCacheWords(const NumericParam& param, uint32_t n, const uint8_t* data, uint32_t* out)
{
    // Input advances by the padded stream stride while output is tight, so two vec3 elements read
    // 32 bytes and give 6 words. A plain 3x3 matrix takes stream words 0-2, 4-6 and 8-10, giving
    // 9.
    const size_t stride = StreamElementSize(param);
    size_t count = 0;
    for (uint32_t e = 0; e < n; ++e)
    {
        const uint8_t* element = data + e * stride;
        if (!param.IsMatrix())
        {
            for (int c = 0; c < param.columns; ++c)
                out[count++] = ConvertWord(element + 4 * c, param.type);
        }
        else if (param.flags & kProgramParamVectorised)
        {
            // Keeps all four rows of each column whatever `rows` says, because
            // UploadChangedUniforms sends such a matrix as an array of vec4.
            for (int c = 0; c < param.columns; ++c)
                for (int r = 0; r < 4; ++r)
                    out[count++] = ReadWord(element + 4 * (4 * c + r));
        }
        else
        {
            // Column-major: GL takes `columns` columns of `rows` rows.
            for (int c = 0; c < param.columns; ++c)
                for (int r = 0; r < param.rows; ++r)
                    out[count++] = ReadWord(element + 4 * (4 * c + r));
        }
    }
    return count;
}

void UploadMatrix(GLInterfaceGLES& api, GLint location, GLsizei count, int rows, int columns, const GLfloat* data)
{
    typedef void(GL_APIENTRYP MatrixUpload)(GLint, GLsizei, GLboolean, const GLfloat*);
    MatrixUpload upload = nullptr;
    // GL names matrices columns first, and so does this key: 3 columns of 4 rows give 34 and
    // glUniformMatrix3x4fv. A shape not listed leaves the pointer null and uploads nothing.
    switch (columns * 10 + rows)
    {
        case 22: upload = api.glUniformMatrix2fv; break;
        case 33: upload = api.glUniformMatrix3fv; break;
        case 44: upload = api.glUniformMatrix4fv; break;
        case 23: upload = api.glUniformMatrix2x3fv; break;
        case 24: upload = api.glUniformMatrix2x4fv; break;
        case 32: upload = api.glUniformMatrix3x2fv; break;
        case 34: upload = api.glUniformMatrix3x4fv; break;
        case 42: upload = api.glUniformMatrix4x2fv; break;
        case 43: upload = api.glUniformMatrix4x3fv; break;
        default: break;
    }
    // The data is already column-major, so no transpose is requested; OpenGL ES 2.0 accepts only
    // GL_FALSE here.
    if (upload != nullptr)
        upload(location, count, GL_FALSE, data);
}

void UploadVector(GLInterfaceGLES& api, GLint location, GLsizei count, int columns, int type, const void* data)
{
    // Three views of the same words. The cache is declared as float, but ConvertWord stored
    // integer bits for integer parameters, so the type has to pick the matching view and GL call.
    const GLfloat* floats = static_cast<const GLfloat*>(data);
    const GLint* ints = static_cast<const GLint*>(data);
    const GLuint* uints = static_cast<const GLuint*>(data);
    if (IsFloatType(type))
    {
        switch (columns)
        {
            case 1: api.glUniform1fv(location, count, floats); break;
            case 2: api.glUniform2fv(location, count, floats); break;
            case 3: api.glUniform3fv(location, count, floats); break;
            case 4: api.glUniform4fv(location, count, floats); break;
        }
    }
    else if (type == kProgramParamUInt)
    {
        switch (columns)
        {
            case 1: api.glUniform1uiv(location, count, uints); break;
            case 2: api.glUniform2uiv(location, count, uints); break;
            case 3: api.glUniform3uiv(location, count, uints); break;
            case 4: api.glUniform4uiv(location, count, uints); break;
        }
    }
    else
    {
        switch (columns)
        {
            case 1: api.glUniform1iv(location, count, ints); break;
            case 2: api.glUniform2iv(location, count, ints); break;
            case 3: api.glUniform3iv(location, count, ints); break;
            case 4: api.glUniform4iv(location, count, ints); break;
        }
    }
}

// Writes n elements of a buffer member at its offset.
void WriteConstantBufferValue(ConstantBufferSetGLES& buffers, int buffer, const NumericParam& param, uint32_t n,
                              const uint8_t* data)
{
    // For a buffer member `index` is a byte offset into the buffer, whereas for a global it is the
    // uniform location.
    const size_t offset = static_cast<size_t>(param.index);
    if (param.IsMatrix())
    {
        // A 4x4 matrix has the same layout in the stream and the buffer and is copied directly.
        if (param.rows == 4 && param.columns == 4)
            buffers.UpdateData(buffer, offset, data, n * 64);
        else if (param.rows == 3 && param.columns == 3)
        {
            ScratchWords words(n * 9);
            const size_t count = PackCacheWords(param, n, data, words.Get());
            buffers.UpdateData(buffer, offset, words.Get(), count * 4);
        }
        return;
    }
    if (param.columns == 1)
    {
        // A lone scalar writes just its 4 bytes, since other members may share its 16-byte slot.
        if (n == 1)
        {
            const uint32_t word = ConvertWord(data, param.type);
            buffers.UpdateData(buffer, offset, &word, 4);
            return;
        }
        ScratchWords words(n * 4);
        // Array elements sit 16 bytes apart in the buffer but 4 apart in the stream. Three scalars
        // fill words 0, 4 and 8 of 12, and clearing first keeps uninitialized scratch out of the
        // gaps.
        std::memset(words.Get(), 0, n * 16);
        for (uint32_t e = 0; e < n; ++e)
            words.Get()[4 * e] = ConvertWord(data + 4 * e, param.type);
        buffers.UpdateData(buffer, offset, words.Get(), n * 16);
        return;
    }
    // A single vec3 writes 12 bytes, sparing a scalar packed right behind it. With two or more
    // elements the padding belongs to the array, so full 16-byte slots are written.
    const size_t used = n == 1 ? param.columns * 4u : n * 16u;
    if (IsFloatType(param.type))
    {
        // Float vectors already have the buffer's 16-byte spacing in the stream, so no repacking
        // is needed.
        buffers.UpdateData(buffer, offset, data, used);
        return;
    }
    ScratchWords words(n * 4);
    std::memset(words.Get(), 0, n * 16);
    for (uint32_t e = 0; e < n; ++e)
        for (int c = 0; c < param.columns; ++c)
            words.Get()[4 * e + c] = ConvertWord(data + 16 * e + 4 * c, param.type);
    buffers.UpdateData(buffer, offset, words.Get(), used);
}

// Walks one numeric section; `write` takes each (parameter, count, data).
template<class Writer>
const uint8_t* ReadNumericSection(const dynamic_array<NumericParam>& values, const uint8_t* position, const uint8_t* end,
                                  Writer write)
{
    while (position + 4 <= end)
    {
        // The low half is the parameter index and the high half the element count: 0x00020005
        // means two elements for parameter 5.
        const uint32_t header = ReadWord(position);
        position += 4;
        const uint32_t index = header & 0xFFFF;
        if (index == kSectionEnd)
            return position;
        const uint32_t count = header >> 16;
        // Without the parameter its element size is unknown, so the next header cannot be located
        // and the walk has to stop. Null tells the caller so; values written earlier in the
        // section stay applied.
        if (index >= values.size())
        {
            ErrorString(FormatString("GLSL: value block names parameter %u of %u; ignoring the rest", index,
                                     static_cast<uint32_t>(values.size()))
                            .c_str());
            return nullptr;
        }
        const size_t bytes = count * StreamElementSize(values[index]);
        // Checked before `write` runs, so a writer may read all `count` elements without a bounds
        // test.
        if (static_cast<size_t>(end - position) < bytes)
        {
            ErrorString("GLSL: value block ends inside a value; ignoring the rest");
            return nullptr;
        }
        write(static_cast<int>(index), values[index], count, position);
        position += bytes;
    }
    // Reached when the data runs out before an end marker, so even a section without values needs
    // its marker.
    ErrorString("GLSL: value block ends inside a section; ignoring the rest");
    return nullptr;
}
} // namespace

// Every matrix shape is cached and uploaded, not only 3x3 and 4x4: a global
// of another shape (a mat2, a mat3x4) left out would never reach its program.
int CachedElementFloats(const NumericParam& param)
{
    // Must equal the number of words PackCacheWords produces per element, because the cache
    // offsets are built from this count: 3 for a vec3, 9 for a plain 3x3 matrix, 12 for a
    // vectorised one with three columns.
    if (!param.IsMatrix())
        return param.columns;
    if (param.flags & kProgramParamVectorised)
        return param.columns * 4;
    return param.rows * param.columns;
}

void BuildUniformCache(GlslUniformCacheGLES& cache, const dynamic_array<NumericParam>& values,
                       dynamic_array<int32_t>& locations)
{
    // Entries and locations are filled in the order of `values`, so one index serves all three
    // arrays.
    cache.entries.clear();
    locations.clear();
    int32_t offset = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        cache.entries.push_back(GlslUniformCacheGLES::Entry{values[i].name, offset, 0});
        locations.push_back(values[i].index);
        // Offsets count floats. A vec4, a plain 3x3 matrix and a float[4] start at 0, 4 and 13,
        // for 17 in total. An array size of 0 marks a non-array and takes one element.
        offset += CachedElementFloats(values[i]) * (values[i].arraySize > 0 ? values[i].arraySize : 1);
    }
    // Filling with NaN makes the first real value differ from the cache, even a zero, so the
    // comparison in WriteCachedValue does not mistake it for unchanged.
    float nan;
    std::memcpy(&nan, &kQuietNaN, 4);
    cache.data.resize_initialized(static_cast<size_t>(offset), nan);
}

void GlslGpuProgramGLES::WriteCachedValue(const NumericParam& param, int entry, uint32_t count, const uint8_t* data,
                                          uint32_t stamp)
{
    // Elements beyond the declared size are dropped, as they would overwrite the next entry.
    // ReadNumericSection still steps over the full count in the stream.
    const uint32_t room = static_cast<uint32_t>(param.arraySize > 0 ? param.arraySize : 1);
    if (count > room)
        count = room;
    ScratchWords words(count * static_cast<uint32_t>(CachedElementFloats(param)));
    const size_t wordCount = PackCacheWords(param, count, data, words.Get());
    GlslUniformCacheGLES::Entry& cached = m_UniformCache.entries[entry];
    // The cache holds raw words, so integers and floats share it and are compared and copied bit
    // for bit.
    uint32_t* target = reinterpret_cast<uint32_t*>(m_UniformCache.data.data() + cached.offset);
    // Short values are compared, so that an unchanged one keeps its stamp;
    // scalars and vectors up to 16 words, matrices only one at a time.
    const bool compare = param.IsMatrix() && param.rows == 4 && param.columns == 4 ? count == 1 : wordCount <= 16;
    // A vec4[4] is 16 words and is compared, while a vec4[5] or two 4x4 matrices are stamped even
    // when equal. The comparison is bitwise, so 0.0 and -0.0 count as different.
    if (compare && std::memcmp(target, words.Get(), wordCount * 4) == 0)
        return;
    cached.stamp = stamp;
    std::memcpy(target, words.Get(), wordCount * 4);
}

// The stream holds, in order, the global values, one numeric section per constant buffer, the
// textures, the buffer pairs and the samplers. No section has an offset, so each must be consumed
// exactly to find the next. The result is the position after the samplers, or `end` when the data
// is malformed, so that the caller does not read on from the middle of a value.
const uint8_t* GlslGpuProgramGLES::ApplyParameters(uint32_t stamp, const ProgramParameterSet& parameters,
                                                   const uint8_t* stream, const uint8_t* end, bool setBindings)
{
    if (m_Variants.empty() || stream == nullptr)
        return stream;
    // Parameter indices from the stream are used directly on the cache entries, so both must have
    // the same count.
    if (parameters.values.size() != m_ValueCount)
    {
        ErrorString("GLSL: parameter set does not match the program's uniform cache");
        return end;
    }
    const uint8_t* position = ReadNumericSection(parameters.values, stream, end,
        [&](int index, const NumericParam& param, uint32_t count, const uint8_t* data) {
            WriteCachedValue(param, index, count, data, stamp);
        });
    if (position == nullptr)
        return end;

    // May be null. The sections below are then still walked, so that the returned position stays
    // correct.
    GfxDeviceGLES* device = RealDeviceGLES();
    for (size_t b = 0; b < parameters.constantBuffers.size(); ++b)
    {
        const ConstantBufferParam& buffer = parameters.constantBuffers[b];
        int index = -1;
        if (device != nullptr)
        {
            ConstantBufferSetGLES& buffers = device->GetConstantBuffers();
            index = buffers.FindOrCreate(buffer.GetKey(), nullptr, 0);
            // Contents are written either way; only the binding point depends on the flag.
            if (setBindings)
                buffers.SetBinding(index, buffer.bindIndex);
        }
        position = ReadNumericSection(buffer.values, position, end,
            [&](int, const NumericParam& param, uint32_t count, const uint8_t* data) {
                if (device != nullptr)
                    WriteConstantBufferValue(device->GetConstantBuffers(), index, param, count, data);
            });
        if (position == nullptr)
            return end;
    }

    // A texture section is a count followed by 16 bytes per texture, so 3 textures need 52 bytes.
    // The whole size is checked before the section is handed on.
    if (end - position < 4)
        return end;
    const uint32_t textures = ReadWord(position);
    if (static_cast<size_t>(end - position) < 4 + textures * 16u)
        return end;
    position = device != nullptr ? ApplyTextureSection(position, *device, 0) : position + 4 + textures * 16u;

    // Buffers: pairs until -1. Compute-buffer binding belongs to the
    // device's buffer registry; a non-zero handle is handed to it.
    while (end - position >= 4)
    {
        const int32_t bufferIndex = static_cast<int32_t>(ReadWord(position));
        position += 4;
        // The terminator stands alone, without a handle after it.
        if (bufferIndex == -1)
            break;
        if (end - position < 4)
            return end;
        const uint32_t handle = ReadWord(position);
        position += 4;
        // A zero handle or an index out of range skips the binding, but both words are already
        // consumed, so the next pair is still read correctly.
        if (handle != 0 && device != nullptr && bufferIndex >= 0 &&
            static_cast<size_t>(bufferIndex) < parameters.buffers.size())
        {
            const BufferParam& param = parameters.buffers[bufferIndex];
            device->BindProgramBuffer(param.index, handle, param.counterBinding, param.counterOffset);
        }
    }

    if (end - position < 4)
        return end;
    const uint32_t last = ReadWord(position);
    // The same layout as the textures: a count, then that many SamplerBinding records.
    if (static_cast<size_t>(end - position) < 4 + last * sizeof(SamplerBinding))
        return end;
    return device != nullptr ? ApplySamplerSection(position, *device, 0) : position + 4 + last * sizeof(SamplerBinding);
}

// glUniform calls act on the program in use, so the one these locations belong to must be current.
// Locations come in separately from the cache, which lets one set of cached values serve programs
// with different locations.
void UploadChangedUniforms(GLInterfaceGLES& api, const GlslUniformCacheGLES& cache, uint32_t since,
                           const dynamic_array<NumericParam>& values, const dynamic_array<int32_t>& locations)
{
    for (size_t i = 0; i < values.size() && i < cache.entries.size() && i < locations.size(); ++i)
    {
        // An equal stamp still uploads: with `since` at 7, entries stamped 7 or later go out and 6
        // is skipped. A `since` of 0 uploads all entries.
        if (cache.entries[i].stamp < since)
            continue;
        const NumericParam& param = values[i];
        const GLint location = locations[i];
        // The whole array is sent even if the last write covered only its first elements; the
        // others come from the cache.
        const GLsizei count = param.arraySize > 0 ? param.arraySize : 1;
        const float* data = cache.data.data() + cache.entries[i].offset;
        if (param.IsMatrix())
        {
            // Each column goes up as one vec4, so an array of two matrices with three columns
            // uploads 6.
            if (param.flags & kProgramParamVectorised)
                api.glUniform4fv(location, count * param.columns, data);
            else
                UploadMatrix(api, location, count, param.rows, param.columns, data);
        }
        else if (param.rows == 1)
            UploadVector(api, location, count, param.columns, param.type, data);
    }
}
