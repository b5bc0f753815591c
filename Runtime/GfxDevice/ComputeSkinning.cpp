/*
 * Skins vertices on the GPU with a kernel of a built-in compute shader, and loads such shaders
 * from stored records. SkinOnGPUWithComputeShader unpacks a skinning record for
 * SkinWithComputeShader, which fetches the shader, picks a kernel and passes the buffers and
 * vertex count to DispatchComputeShaderKernel. Arguments are matched to a kernel by property id:
 * loading turns stored names into ids, and skinning uses ids from the same lookup. That lookup
 * hook has to be installed before first use, because the skinning ids are resolved only once. The
 * cached shader and its fetcher are shared state guarded by s_ShaderMutex.
 */
#include "Runtime/GfxDevice/ComputeSkinning.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kSkinningShaderName = "internalskinning.compute";
// Three bone counts times four channel sets, so it must stay one above the highest
// ComputeSkinningKernelIndex result, 11.
const int kSkinningKernelCount = 12;
// Has to equal the group size the kernels are written with; a larger number here would dispatch
// too few groups and leave the last vertices unskinned.
const int kSkinningGroupSize = 64;

// Property names of the kernels' buffers and value.
enum SkinningProperty
{
    kBones,
    kSourceVBO,
    kSourceSkin,
    kMeshVertsOut,
    kVertCount,
    kSkinningPropertyCount
};
// In the order of SkinningProperty, which indexes both this array and s_PropertyIDs.
const char* const kPropertyNames[kSkinningPropertyCount] = {"g_mBones", "g_SourceVBO", "g_SourceSkin",
                                                            "g_MeshVertsOut", "g_VertCount"};

int32_t s_PropertyIDs[kSkinningPropertyCount];
std::once_flag s_PropertyIDsOnce;

std::mutex s_ShaderMutex;
BuiltinComputeShaderFetcher s_Fetcher = nullptr;
BuiltinComputeShader* s_SkinningShader = nullptr;

void ResolvePropertyIDs()
{
    std::call_once(s_PropertyIDsOnce, [] {
        int (*lookup)(const char*) = GetGfxDeviceStartupHooks().getShaderPropertyID;
        // Without a lookup the ids run from -2 to -6, which leaves -1 for unknown names.
        // PropertyIDOf has to use the same formula, or the ids stored in a loaded kernel would not
        // match these.
        for (int i = 0; i < kSkinningPropertyCount; ++i)
            s_PropertyIDs[i] = lookup != nullptr ? lookup(kPropertyNames[i]) : -(i + 2);
    });
}

BuiltinComputeShader* FetchSkinningShader(GfxDevice& device)
{
    // The lock is held while the fetcher runs and std::mutex is not recursive, so a fetcher must
    // not call the functions here that take it, such as ReleaseBuiltinSkinningComputeShader.
    // CreateBuiltinComputeShader does not take it.
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    if (s_SkinningShader == nullptr && s_Fetcher != nullptr)
    {
        // One shader is cached whichever device asks, so it has to be released or forgotten before
        // another device skins.
        s_SkinningShader = s_Fetcher(device, kSkinningShaderName);
        // The kernel index rule needs all twelve kernels.
        if (s_SkinningShader != nullptr && s_SkinningShader->kernels.size() != kSkinningKernelCount)
        {
            ErrorString(FormatString("%s has %d kernels; skinning needs %d", kSkinningShaderName,
                                     (int)s_SkinningShader->kernels.size(), kSkinningKernelCount).c_str());
            DestroyBuiltinComputeShader(device, s_SkinningShader);
            s_SkinningShader = nullptr;
        }
    }
    return s_SkinningShader;
}

// The first match wins; -1 means the kernel does not list the name.
int FindBinding(const dynamic_array<ComputeKernelBinding>& bindings, int32_t nameID)
{
    for (const ComputeKernelBinding& binding : bindings)
        if (binding.nameID == nameID)
            return binding.bindPoint;
    return -1;
}

// A null buffer becomes id 0 and does not stop the dispatch.
ComputeBufferID ComputeIDOf(const GfxBuffer* buffer)
{
    return ComputeBufferID(buffer != nullptr ? static_cast<int32_t>(buffer->GetDesc().computeID) : 0);
}

// Property ids by name: the shader's lookup when the engine installed it,
// else (tests of the device alone) fixed ids for the skinning names.
int32_t PropertyIDOf(const core::string& name)
{
    if (int (*lookup)(const char*) = GetGfxDeviceStartupHooks().getShaderPropertyID)
        return lookup(name.c_str());
    for (int i = 0; i < kSkinningPropertyCount; ++i)
        if (name == kPropertyNames[i])
            return -(i + 2);
    return -1;
}

// Bounds-checked reads of the stored record.
class RecordReader
{
public:
    RecordReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Int(int32_t& out)
    {
        // m_At stays at or below m_Size, so this unsigned subtraction cannot wrap. The other reads
        // rely on the same rule.
        if (m_Size - m_At < 4)
            return false;
        // memcpy works for whatever alignment the record bytes have.
        std::memcpy(&out, m_Data + m_At, 4);
        m_At += 4;
        return true;
    }
    // Refuses a count that the remaining bytes cannot hold, which bounds the callers' loops before
    // they start. smallestEntry is the least an entry can take: with 20 bytes left and 8 per
    // entry, 2 passes and 3 fails. Dividing avoids the overflow a multiplication could have.
    bool Count(int32_t& out, size_t smallestEntry)
    {
        return Int(out) && out >= 0 && (size_t)out <= (m_Size - m_At) / smallestEntry;
    }
    bool String(core::string& out)
    {
        int32_t length = 0;
        if (!Int(length) || length < 0 || (size_t)length > m_Size - m_At)
            return false;
        out.assign(reinterpret_cast<const char*>(m_Data + m_At), (size_t)length);
        // Steps over the padding too: a 5-byte string advances by 8. A last string without its
        // full padding is accepted, and clamping m_At then keeps the later subtractions from
        // wrapping.
        m_At += ((size_t)length + 3) & ~size_t(3);
        if (m_At > m_Size)
            m_At = m_Size;
        return true;
    }
private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// A kernel as read from the record. Its source is kept here so that compiling starts only after
// the whole record has parsed.
struct StoredKernel
{
    core::string name;
    core::string program;
    dynamic_array<ComputeKernelBinding> buffers;
    dynamic_array<ComputeKernelBinding> values;
};

bool ReadBindings(RecordReader& in, dynamic_array<ComputeKernelBinding>& out)
{
    int32_t count = 0;
    // The smallest binding takes 8 bytes: the length of an empty name and the int32 point.
    if (!in.Count(count, 8))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        core::string name;
        int32_t point = 0;
        if (!in.String(name) || !in.Int(point))
            return false;
        // Names become ids at load time, so a dispatch compares integers only.
        out.push_back(ComputeKernelBinding{PropertyIDOf(name), point});
    }
    return true;
}

// The kernels of the variant for `renderer`; false for a malformed record
// (`found` tells whether the renderer had a variant).
bool ReadVariant(RecordReader& in, int renderer, core::string& name, std::vector<StoredKernel>& kernels, bool& found)
{
    found = false;
    int32_t variants = 0;
    // The name comes first so that the caller can quote it when a later part is malformed. A
    // variant without kernels takes 12 bytes, its three int32 values.
    if (!in.String(name) || !in.Count(variants, 12))
        return false;
    for (int32_t v = 0; v < variants; ++v)
    {
        int32_t variantRenderer = 0, level = 0, count = 0;
        // The smallest kernel takes 16 bytes: two empty strings and two zero counts of 4 bytes
        // each.
        if (!in.Int(variantRenderer) || !in.Int(level) || !in.Count(count, 16))
            return false;
        // The first variant for the renderer wins; level is read just to step over it.
        const bool wanted = !found && variantRenderer == renderer;
        for (int32_t k = 0; k < count; ++k)
        {
            StoredKernel kernel;
            // Kernels of other variants are parsed as well, because the record holds no sizes to
            // skip by. Damage in one of them therefore rejects the whole record.
            if (!in.String(kernel.name) || !in.String(kernel.program) || !ReadBindings(in, kernel.buffers) ||
                !ReadBindings(in, kernel.values))
                return false;
            if (wanted)
                kernels.push_back(std::move(kernel));
        }
        // A matching variant counts as found even when it has no kernels.
        found = found || wanted;
    }
    return true;
}
} // namespace

int ComputeSkinningKernelIndex(int bonesPerVertex, uint32_t channelMask)
{
    // Clearing the low two bits leaves room for the channel offset of 0 to 3. Bone counts 1, 2 and
    // 4 give 0, 4 and 8, so 4 bones with normals and tangents give 11.
    int index = (bonesPerVertex * 2) & ~3;
    if (channelMask & kGPUSkinNormal)
        index += 1;
    if (channelMask & kGPUSkinTangent)
        index += 2;
    return index;
}

int ComputeSkinningGroupCount(int vertexCount)
{
    // Rounds up so that a partly filled last group still runs: 64 vertices take 1 group, 65 take 2
    // and 0 take none.
    return (vertexCount + kSkinningGroupSize - 1) / kSkinningGroupSize;
}

bool DispatchComputeShaderKernel(GfxDevice& device, const BuiltinComputeShader& shader, int kernelIndex,
                                 const ComputeKernelBuffer* buffers, int bufferCount, const ComputeKernelValue* values,
                                 int valueCount, int groupsX, int groupsY, int groupsZ)
{
    if (kernelIndex < 0 || kernelIndex >= static_cast<int>(shader.kernels.size()) ||
        shader.kernels[kernelIndex].program == nullptr)
    {
        ErrorString(FormatString("Compute shader kernel index (%d) out of range", kernelIndex).c_str());
        return false;
    }
    const BuiltinComputeKernel& kernel = shader.kernels[kernelIndex];
    dynamic_array<ComputeBufferResource> bound;
    for (int i = 0; i < bufferCount; ++i)
    {
        const int point = FindBinding(kernel.buffers, buffers[i].nameID);
        // An argument the kernel does not list is left out without an error, so one argument list
        // can serve kernels that use different subsets. The values below are handled the same way.
        if (point >= 0)
            bound.push_back(ComputeBufferResource{point, -1, ComputeBackendBuffer(buffers[i].buffer)});
    }
    device.UpdateComputeResources(0, nullptr, 0, nullptr, static_cast<int>(bound.size()), bound.data(), 0, nullptr);
    for (int i = 0; i < valueCount; ++i)
    {
        const int location = FindBinding(kernel.values, values[i].nameID);
        if (location >= 0)
            device.SetComputeUniform(kernel.program, location, values[i].size, values[i].data);
    }
    // Comes last, since the buffers and values have to be in place when the groups start.
    device.DispatchComputeProgram(kernel.program, groupsX, groupsY, groupsZ);
    return true;
}

BuiltinComputeShader* CreateBuiltinComputeShader(GfxDevice& device, const uint8_t* data, size_t size)
{
    // Null with a size returns without a message; null with size 0 goes on, fails in ReadVariant
    // and is logged there.
    if (data == nullptr && size != 0)
        return nullptr;
    ResolvePropertyIDs();
    RecordReader in(data, size);
    core::string name;
    std::vector<StoredKernel> kernels;
    bool found = false;
    if (!ReadVariant(in, device.GetRenderer(), name, kernels, found))
    {
        ErrorString(FormatString("The stored compute shader \"%s\" is cut short or malformed (%zu bytes)", name.c_str(),
                                 size).c_str());
        return nullptr;
    }
    if (!found)
    {
        ErrorString(FormatString("The compute shader \"%s\" has no kernels for this graphics device (renderer %d)",
                                 name.c_str(), device.GetRenderer()).c_str());
        return nullptr;
    }
    BuiltinComputeShader* shader = VELMO_NEW(BuiltinComputeShader, kMemGfxDevice);
    // Kernels keep the order of the record, because ComputeSkinningKernelIndex addresses them by
    // position.
    shader->kernels.resize(kernels.size());
    for (size_t k = 0; k < kernels.size(); ++k)
    {
        const StoredKernel& stored = kernels[k];
        BuiltinComputeKernel& kernel = shader->kernels[k];
        kernel.program = device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(stored.program.c_str()),
                                                     stored.program.size());
        if (kernel.program == nullptr)
        {
            ErrorString(FormatString("Kernel %s of the compute shader \"%s\" did not compile", stored.name.c_str(),
                                     name.c_str()).c_str());
            // Frees the programs compiled so far together with the shader; the null program of the
            // failed kernel is skipped.
            DestroyBuiltinComputeShader(device, shader);
            return nullptr;
        }
        kernel.buffers = stored.buffers;
        kernel.values = stored.values;
    }
    return shader;
}

// The device has to be the one that created the programs. s_SkinningShader is not touched here, so
// code that frees the cached shader clears the pointer itself.
void DestroyBuiltinComputeShader(GfxDevice& device, BuiltinComputeShader* shader)
{
    if (shader == nullptr)
        return;
    for (BuiltinComputeKernel& kernel : shader->kernels)
        if (kernel.program != nullptr)
            device.DestroyComputeProgram(kernel.program);
    VELMO_DELETE(shader, kMemGfxDevice);
}

void SetBuiltinComputeShaderFetcher(BuiltinComputeShaderFetcher fetcher)
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    // A shader that is already cached stays in use; the new fetcher is asked once the cache is
    // empty.
    s_Fetcher = fetcher;
}

void ForgetBuiltinSkinningComputeShader()
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    // Only drops the pointer. Destroying here as well would free a shader that its owner has
    // already destroyed.
    s_SkinningShader = nullptr;
}

void ReleaseBuiltinSkinningComputeShader(GfxDevice& device)
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    DestroyBuiltinComputeShader(device, s_SkinningShader);
    s_SkinningShader = nullptr;
}

bool SkinWithComputeShader(GfxDevice& device, GfxBuffer* sourceVertices, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer,
                           GfxBuffer* destinationVertices, int vertexCount, int bonesPerVertex, uint32_t channelMask)
{
    // The fetch comes before the argument checks, so even a call refused below can load the
    // shader.
    const BuiltinComputeShader* shader = FetchSkinningShader(device);
    if (shader == nullptr)
        return false;
    ResolvePropertyIDs();
    // Position, optionally normal and tangent, and nothing else.
    if ((channelMask & ~(kGPUSkinNormal | kGPUSkinTangent)) != kGPUSkinPosition)
        return false;
    // The kernels skin 1, 2 or 4 bones; any other count would land on a
    // kernel that reads fewer bones than the vertices carry.
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return false;
    const int32_t count = vertexCount;
    // Holds the address of count, which therefore has to live until the dispatch returns.
    const ComputeKernelValue value = {s_PropertyIDs[kVertCount], 4, &count};
    const ComputeKernelBuffer buffers[4] = {{s_PropertyIDs[kBones], ComputeIDOf(poseBuffer)},
                                            {s_PropertyIDs[kSourceVBO], ComputeIDOf(sourceVertices)},
                                            {s_PropertyIDs[kSourceSkin], ComputeIDOf(skinBuffer)},
                                            {s_PropertyIDs[kMeshVertsOut], ComputeIDOf(destinationVertices)}};
    // For example, 1000 vertices with 4 bones, normals and tangents run kernel 11 with 16 groups.
    // Those have room for 1024 vertices, and the exact count goes along as g_VertCount.
    return DispatchComputeShaderKernel(device, *shader, ComputeSkinningKernelIndex(bonesPerVertex, channelMask),
                                       buffers, 4, &value, 1, ComputeSkinningGroupCount(vertexCount), 1, 1);
}

void GfxDevice::SkinOnGPUWithComputeShader(const SkinningRecord* record, GfxBuffer* source, GfxBuffer* destination,
                                           GPUSkinPoseBuffer* poses)
{
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    // The cast gives null for a null pointer as well as for another kind of pose buffer, so one
    // test covers both.
    const ComputeSkinPoseBuffer* pose = dynamic_cast<const ComputeSkinPoseBuffer*>(poses);
    GPUSkinningRequest request;
    // The order matters: reader is tested before it is called, and request is used only after it
    // reports success.
    if (record == nullptr || pose == nullptr || reader == nullptr || !reader(*record, request))
        return;
    // boneData is passed as the skin buffer, while the matrices come from the pose. The result is
    // dropped, so the caller does not learn whether anything was dispatched.
    SkinWithComputeShader(*this, source, request.boneData, pose->GetMatrices(), destination, request.vertexCount,
                          request.bonesPerVertex, request.channelFlags);
}
