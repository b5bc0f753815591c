// Reading a compute shader's stored form (layout in ComputeShader.h): every
// count is checked against the bytes left before anything is allocated for
// it, and every value against its range, so damaged data is refused with
// one logged error instead of being read past its end.

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Largest constant buffer and array a stored value may declare.
const int32_t kMaxStoredBufferSize = 64 * 1024;
const int32_t kMaxStoredArraySize = 1023;
const int32_t kMaxStoredBinding = 1023;

// A forward cursor over the stored bytes. m_At never passes m_Size, so m_Size - m_At is the count
// of bytes left and cannot wrap. A read that returns false leaves its reason in m_Error, and
// callers chain reads with || or && so that nothing is read after the first failure.
class StoredReader
{
public:
    // Null data counts as zero bytes, so the first Int fails before m_Data is touched.
    StoredReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(data != nullptr ? size : 0) {}

    bool Int(int32_t& out)
    {
        if (m_Size - m_At < 4)
            return Fail("the data ends inside a number");
        // Copied rather than read through a cast pointer, since the caller's data may start at any
        // alignment.
        std::memcpy(&out, m_Data + m_At, 4);
        m_At += 4;
        return true;
    }
    bool IntIn(int32_t& out, int32_t low, int32_t high, const char* what)
    {
        if (!Int(out))
            return false;
        // The cursor is already past the number here and out holds the refused value, so callers
        // must not use out after a false.
        if (out < low || out > high)
            return Fail(FormatString("%s %d is outside %d to %d", what, out, low, high).c_str());
        return true;
    }
    // A count of entries of at least `smallest` bytes each that the bytes
    // left can hold.
    bool Count(int32_t& out, size_t smallest, const char* what)
    {
        if (!Int(out))
            return false;
        // The sign is tested before the cast, and the bytes are divided instead of the count
        // multiplied, so a huge count cannot overflow. With 50 bytes left and entries of at least
        // 20, a count of 2 passes and 3 fails.
        if (out < 0 || static_cast<size_t>(out) > (m_Size - m_At) / smallest)
            return Fail(FormatString("%s count %d does not fit the %zu bytes left", what, out, m_Size - m_At).c_str());
        return true;
    }
    bool Bytes(dynamic_array<uint8_t>& out)
    {
        int32_t length = 0;
        if (!Int(length))
            return false;
        if (length < 0 || static_cast<size_t>(length) > m_Size - m_At)
            return Fail(FormatString("a text of %d bytes does not fit the %zu bytes left", length, m_Size - m_At).c_str());
        out.assign(m_Data + m_At, m_Data + m_At + length);
        // Steps over the padding too: a length of 5 moves the cursor by 8, a length of 8 by 8.
        m_At += (static_cast<size_t>(length) + 3) & ~size_t(3);
        // Only the text itself was checked against the bytes left, so a last text without its
        // padding is accepted. The cursor is pulled back to the end, or the next subtraction from
        // m_Size would wrap.
        if (m_At > m_Size)
            m_At = m_Size;
        return true;
    }
    bool String(core::string& out)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!Bytes(bytes))
            return false;
        // Name passes the string on as a C string, which would end at an inner zero. Kernel code
        // is read through Bytes and skips this test.
        if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr)
            return Fail("a name holds a zero byte");
        out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    // A name as its property name id.
    bool Name(int32_t& out)
    {
        core::string name;
        if (!String(name))
            return false;
        // An empty name becomes -1 without asking for an id.
        out = name.empty() ? -1 : ProgramParameterNameID(name.c_str());
        return true;
    }
    const core::string& Error() const { return m_Error; }

private:
    bool Fail(const char* reason)
    {
        // Keeps the first reason. For a value out of range the position is just after the number:
        // a wrong version at byte 0 is reported at byte 4.
        if (m_Error.empty())
            m_Error = FormatString("%s (at byte %zu of %zu)", reason, m_At, m_Size).c_str();
        return false;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
    core::string m_Error;
};

bool ReadResources(StoredReader& in, dynamic_array<ComputeShaderResource>& out)
{
    int32_t count = 0;
    // The smallest resource has two empty strings of 4 bytes each and three int32, 20 bytes
    // together.
    if (!in.Count(count, 20, "resource"))
        return false;
    // The entries hold garbage until the loop fills them. After a failure some still do, which is
    // why ReadStored drops all variants.
    out.resize_uninitialized(static_cast<size_t>(count));
    for (ComputeShaderResource& resource : out)
        if (!in.Name(resource.name) || !in.Name(resource.generatedName) ||
            !in.IntIn(resource.bindPoint, -1, kMaxStoredBinding, "binding") ||
            !in.IntIn(resource.samplerBindPoint, -1, kMaxStoredBinding, "sampler binding") ||
            !in.IntIn(resource.textureDimension, -1, 6, "texture dimension"))
            return false;
    return true;
}

bool ReadKernel(StoredReader& in, ComputeShaderKernel& kernel)
{
    int32_t samplers = 0;
    if (!in.Name(kernel.name) || !ReadResources(in, kernel.constantBuffers) || !ReadResources(in, kernel.textures) ||
        !in.Count(samplers, 8, "sampler"))
        return false;
    kernel.builtinSamplers.resize_uninitialized(static_cast<size_t>(samplers));
    for (ComputeShaderBuiltinSampler& sampler : kernel.builtinSamplers)
        if (!in.Int(sampler.sampler) || !in.IntIn(sampler.bindPoint, -1, kMaxStoredBinding, "sampler binding"))
            return false;
    // The order of these calls is the stored order; the cursor has no other way to tell the lists
    // apart.
    return ReadResources(in, kernel.inBuffers) && ReadResources(in, kernel.outBuffers) && in.Bytes(kernel.code);
}

bool ReadConstantBuffer(StoredReader& in, ComputeShaderConstantBuffer& buffer)
{
    int32_t count = 0;
    // 24 bytes is a value with an empty name: 4 for its length and five int32.
    if (!in.Name(buffer.name) || !in.IntIn(buffer.byteSize, 0, kMaxStoredBufferSize, "constant buffer size") ||
        !in.Count(count, 24, "value"))
        return false;
    buffer.params.resize_uninitialized(static_cast<size_t>(count));
    for (ComputeShaderParam& param : buffer.params)
    {
        if (!in.Name(param.name) || !in.IntIn(param.type, 0, 2, "value type") ||
            !in.IntIn(param.offset, 0, kMaxStoredBufferSize - 1, "value offset") ||
            !in.IntIn(param.arraySize, 0, kMaxStoredArraySize, "array size") ||
            !in.IntIn(param.rowCount, 1, 4, "row count") || !in.IntIn(param.columnCount, 1, 4, "column count"))
            return false;
    }
    return true;
}

bool ReadVariant(StoredReader& in, ComputeShaderPlatformVariant& variant)
{
    int32_t kernels = 0, buffers = 0;
    // 28 bytes is a kernel with nothing in it: the name length, five list counts and the code
    // length.
    if (!in.Int(variant.renderer) || !in.Int(variant.level) || !in.Count(kernels, 28, "kernel"))
        return false;
    // Kernels own arrays, so they are constructed here, not left uninitialized like the plain
    // resource entries.
    variant.kernels.resize(static_cast<size_t>(kernels));
    for (ComputeShaderKernel& kernel : variant.kernels)
        if (!ReadKernel(in, kernel))
            return false;
    if (!in.Count(buffers, 12, "constant buffer"))
        return false;
    variant.constantBuffers.resize(static_cast<size_t>(buffers));
    for (ComputeShaderConstantBuffer& buffer : variant.constantBuffers)
        if (!ReadConstantBuffer(in, buffer))
            return false;
    return in.IntIn(variant.resourcesResolved, 0, 1, "resolved flag");
}
} // namespace

bool ComputeShader::ReadStored(const uint8_t* data, size_t size)
{
    // Emptied first, so a failed read also loses what an earlier read had loaded.
    m_Variants.clear();
    m_Name.clear();
    StoredReader in(data, size);
    int32_t version = 0, variants = 0;
    // Equal bounds let exactly one version through, and a wrong one stops the chain before the
    // name is read.
    bool read = in.IntIn(version, kComputeShaderStoredVersion, kComputeShaderStoredVersion, "version") &&
                in.String(m_Name) && in.Count(variants, 16, "variant");
    if (read)
    {
        m_Variants.resize(static_cast<size_t>(variants));
        for (ComputeShaderPlatformVariant& variant : m_Variants)
            if (!(read = ReadVariant(in, variant)))
                break;
    }
    if (read)
        return true;
    // The name is empty in this message when the failure came before or inside the name.
    ErrorStringWithInstanceID(FormatString("The stored compute shader \"%s\" cannot be read: %s", m_Name.c_str(),
                                           in.Error().c_str()).c_str(), m_InstanceID);
    m_Variants.clear();
    return false;
}
