#include "Runtime/GfxDevice/ComputeSkinning.h"

#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kSkinningShaderName = "internalskinning.compute";
const int kSkinningKernelCount = 12;
const int kSkinningGroupSize = 64;

// Property names of the kernels' buffers and value, with the bindings the
// shader text gives them.
enum SkinningProperty
{
    kBones,
    kSourceVBO,
    kSourceSkin,
    kMeshVertsOut,
    kVertCount,
    kSkinningPropertyCount
};
const char* const kPropertyNames[kSkinningPropertyCount] = {"g_mBones", "g_SourceVBO", "g_SourceSkin",
                                                            "g_MeshVertsOut", "g_VertCount"};
const int kPropertyBindings[kSkinningPropertyCount] = {0, 1, 2, 3, 0};

int32_t s_PropertyIDs[kSkinningPropertyCount];
std::once_flag s_PropertyIDsOnce;

std::mutex s_ShaderMutex;
BuiltinComputeShaderFetcher s_Fetcher = nullptr;
BuiltinComputeShader* s_SkinningShader = nullptr;

void ResolvePropertyIDs()
{
    std::call_once(s_PropertyIDsOnce, [] {
        int (*lookup)(const char*) = GetGfxDeviceStartupHooks().getShaderPropertyID;
        for (int i = 0; i < kSkinningPropertyCount; ++i)
            s_PropertyIDs[i] = lookup != nullptr ? lookup(kPropertyNames[i]) : -(i + 2);
    });
}

BuiltinComputeShader* FetchSkinningShader(GfxDevice& device)
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    if (s_SkinningShader == nullptr && s_Fetcher != nullptr)
        s_SkinningShader = s_Fetcher(device, kSkinningShaderName);
    return s_SkinningShader;
}

int FindBinding(const dynamic_array<ComputeKernelBinding>& bindings, int32_t nameID)
{
    for (const ComputeKernelBinding& binding : bindings)
        if (binding.nameID == nameID)
            return binding.bindPoint;
    return -1;
}

ComputeBufferID ComputeIDOf(const GfxBuffer* buffer)
{
    return ComputeBufferID(buffer != nullptr ? static_cast<int32_t>(buffer->GetDesc().computeID) : 0);
}

const char* const kSkinningSource = R"GLSL(
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Bones { mat4 g_mBones[]; };
layout(std430, binding = 1) readonly buffer SourceVBO { float g_SourceVBO[]; };
layout(std430, binding = 2) readonly buffer SourceSkin { uint g_SourceSkin[]; };
layout(std430, binding = 3) writeonly buffer MeshVertsOut { float g_MeshVertsOut[]; };
layout(location = 0) uniform int g_VertCount;

const uint kStride = 3u + (SKIN_NORMAL != 0 ? 3u : 0u) + (SKIN_TANGENT != 0 ? 4u : 0u);

mat4 BlendedBone(uint vertex)
{
#if BONES_PER_VERTEX == 1
    return g_mBones[g_SourceSkin[vertex]];
#else
    uint base = vertex * uint(2 * BONES_PER_VERTEX);
    mat4 m = mat4(0.0);
    for (int i = 0; i < BONES_PER_VERTEX; ++i)
        m += uintBitsToFloat(g_SourceSkin[base + uint(i)]) * g_mBones[g_SourceSkin[base + uint(BONES_PER_VERTEX + i)]];
    return m;
#endif
}

vec3 Read3(uint at) { return vec3(g_SourceVBO[at], g_SourceVBO[at + 1u], g_SourceVBO[at + 2u]); }
void Write3(uint at, vec3 v) { g_MeshVertsOut[at] = v.x; g_MeshVertsOut[at + 1u] = v.y; g_MeshVertsOut[at + 2u] = v.z; }

void main()
{
    uint vertex = gl_GlobalInvocationID.x;
    if (int(vertex) >= g_VertCount)
        return;
    mat4 m = BlendedBone(vertex);
    uint at = vertex * kStride;
    // Blended normals and tangents keep the length the blend gives them, as
    // CPU skinning does.
    Write3(at, (m * vec4(Read3(at), 1.0)).xyz);
    at += 3u;
#if SKIN_NORMAL != 0
    Write3(at, mat3(m) * Read3(at));
    at += 3u;
#endif
#if SKIN_TANGENT != 0
    Write3(at, mat3(m) * Read3(at));
    g_MeshVertsOut[at + 3u] = g_SourceVBO[at + 3u];
#endif
}
)GLSL";

core::string KernelSource(int kernel, const char* source, size_t size)
{
    const int bones = kernel < 4 ? 1 : kernel < 8 ? 2 : 4;
    core::string text = FormatString("#version 310 es\n#define BONES_PER_VERTEX %d\n#define SKIN_NORMAL %d\n"
                                     "#define SKIN_TANGENT %d\n",
                                     bones, kernel & 1, (kernel >> 1) & 1);
    text.append(source, size);
    return text;
}
} // namespace

int ComputeSkinningKernelIndex(int bonesPerVertex, uint32_t channelMask)
{
    int index = (bonesPerVertex * 2) & ~3;
    if (channelMask & kGPUSkinNormal)
        index += 1;
    if (channelMask & kGPUSkinTangent)
        index += 2;
    return index;
}

int ComputeSkinningGroupCount(int vertexCount)
{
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
    const ComputeShaderKernel& kernel = shader.kernels[kernelIndex];
    dynamic_array<ComputeBufferID> ids;
    dynamic_array<int> points;
    for (int i = 0; i < bufferCount; ++i)
    {
        const int point = FindBinding(kernel.buffers, buffers[i].nameID);
        if (point < 0)
            continue;
        ids.push_back(buffers[i].buffer);
        points.push_back(point);
    }
    device.UpdateComputeResources(0, nullptr, nullptr, static_cast<int>(ids.size()), ids.data(), points.data());
    for (int i = 0; i < valueCount; ++i)
    {
        const int location = FindBinding(kernel.values, values[i].nameID);
        if (location >= 0)
            device.SetComputeUniform(kernel.program, location, values[i].size, values[i].data);
    }
    device.DispatchComputeProgram(kernel.program, groupsX, groupsY, groupsZ);
    return true;
}

const char* GetSkinningComputeShaderSource() { return kSkinningSource; }

BuiltinComputeShader* CreateSkinningComputeShader(GfxDevice& device, const char* source, size_t size)
{
    if (source == nullptr)
        return nullptr;
    ResolvePropertyIDs();
    BuiltinComputeShader* shader = VELMO_NEW(BuiltinComputeShader, kMemGfxDevice);
    shader->kernels.resize(kSkinningKernelCount);
    for (int k = 0; k < kSkinningKernelCount; ++k)
    {
        const core::string text = KernelSource(k, source, size);
        ComputeShaderKernel& kernel = shader->kernels[k];
        kernel.program = device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(text.c_str()), text.size());
        if (kernel.program == nullptr)
        {
            ErrorString(FormatString("Compute skinning kernel %d did not compile", k).c_str());
            DestroyBuiltinComputeShader(device, shader);
            return nullptr;
        }
        for (int p = kBones; p <= kMeshVertsOut; ++p)
            kernel.buffers.push_back(ComputeKernelBinding{s_PropertyIDs[p], kPropertyBindings[p]});
        kernel.values.push_back(ComputeKernelBinding{s_PropertyIDs[kVertCount], kPropertyBindings[kVertCount]});
    }
    return shader;
}

void DestroyBuiltinComputeShader(GfxDevice& device, BuiltinComputeShader* shader)
{
    if (shader == nullptr)
        return;
    for (ComputeShaderKernel& kernel : shader->kernels)
        if (kernel.program != nullptr)
            device.DestroyComputeProgram(kernel.program);
    VELMO_DELETE(shader, kMemGfxDevice);
}

void SetBuiltinComputeShaderFetcher(BuiltinComputeShaderFetcher fetcher)
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    s_Fetcher = fetcher;
}

void ForgetBuiltinSkinningComputeShader()
{
    std::lock_guard<std::mutex> lock(s_ShaderMutex);
    s_SkinningShader = nullptr;
}

bool SkinWithComputeShader(GfxDevice& device, GfxBuffer* sourceVertices, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer,
                           GfxBuffer* destinationVertices, int vertexCount, int bonesPerVertex, uint32_t channelMask)
{
    const BuiltinComputeShader* shader = FetchSkinningShader(device);
    if (shader == nullptr)
        return false;
    ResolvePropertyIDs();
    // Position, optionally normal and tangent, and nothing else.
    if ((channelMask & ~(kGPUSkinNormal | kGPUSkinTangent)) != kGPUSkinPosition)
        return false;
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return false;
    const int32_t count = vertexCount;
    const ComputeKernelValue value = {s_PropertyIDs[kVertCount], 4, &count};
    const ComputeKernelBuffer buffers[4] = {{s_PropertyIDs[kBones], ComputeIDOf(poseBuffer)},
                                            {s_PropertyIDs[kSourceVBO], ComputeIDOf(sourceVertices)},
                                            {s_PropertyIDs[kSourceSkin], ComputeIDOf(skinBuffer)},
                                            {s_PropertyIDs[kMeshVertsOut], ComputeIDOf(destinationVertices)}};
    return DispatchComputeShaderKernel(device, *shader, ComputeSkinningKernelIndex(bonesPerVertex, channelMask),
                                       buffers, 4, &value, 1, ComputeSkinningGroupCount(vertexCount), 1, 1);
}

void GfxDevice::SkinOnGPUWithComputeShader(const SkinningRecord* record, GfxBuffer* source, GfxBuffer* destination,
                                           GPUSkinPoseBuffer* poses)
{
    GPUSkinningRecordReader reader = GetGPUSkinningRecordReader();
    const ComputeSkinPoseBuffer* pose = dynamic_cast<const ComputeSkinPoseBuffer*>(poses);
    GPUSkinningRequest request;
    if (record == nullptr || pose == nullptr || reader == nullptr || !reader(*record, request))
        return;
    SkinWithComputeShader(*this, source, request.boneData, pose->GetMatrices(), destination, request.vertexCount,
                          request.bonesPerVertex, request.channelFlags);
}
