#pragma once
// Skinning by a compute shader. The built-in compute shader
// "internalskinning.compute" holds twelve kernels, one per bone count (1, 2,
// 4) and skinned channel set (position; + normal; + tangent; + both); each
// kernel reads the source vertices, the per-vertex bone weights and the bone
// matrices, and writes the skinned vertices, 64 vertices per thread group.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GfxBuffer;
struct ComputeProgram;

// Where one named resource or value of a kernel binds.
struct ComputeKernelBinding
{
    int32_t nameID;
    int32_t bindPoint;
};

struct BuiltinComputeKernel
{
    ComputeProgram* program = nullptr;
    dynamic_array<ComputeKernelBinding> buffers;
    dynamic_array<ComputeKernelBinding> values;
};

// A compute shader as the device dispatches it: its kernels by index.
struct BuiltinComputeShader
{
    dynamic_array<BuiltinComputeKernel> kernels;
};

// A buffer argument of a dispatch, by property name id.
struct ComputeKernelBuffer
{
    int32_t nameID;
    ComputeBufferID buffer;
};
// A value argument (at most 16 bytes).
struct ComputeKernelValue
{
    int32_t nameID;
    uint32_t size;
    const void* data;
};

// Finds the kernel by index, binds its buffers, sets its values and
// dispatches the thread groups through the device; false for a kernel the
// shader does not have (logged).
bool DispatchComputeShaderKernel(GfxDevice& device, const BuiltinComputeShader& shader, int kernelIndex,
                                 const ComputeKernelBuffer* buffers, int bufferCount, const ComputeKernelValue* values,
                                 int valueCount, int groupsX, int groupsY, int groupsZ);

// Kernel of a bone count and channel mask: (bones x 2, down to a multiple of
// 4) + 1 with normals + 2 with tangents.
int ComputeSkinningKernelIndex(int bonesPerVertex, uint32_t channelMask);
// Thread groups of a vertex count (64 vertices a group).
int ComputeSkinningGroupCount(int vertexCount);

// A built-in compute shader as stored in the built-in resources (written by
// velmo-data). Little-endian; a string is an int32 byte count, the bytes,
// then zeros up to a multiple of 4:
//   string name; int32 variant count; per variant:
//     int32 renderer, int32 level, int32 kernel count; per kernel:
//       string name, string program (the whole kernel source),
//       int32 buffer count, {string property name, int32 binding} each,
//       int32 value count, {string property name, int32 location} each.
// Reads the record and compiles the kernels of the variant for the device's
// renderer; null (logged) for a record that is cut short or malformed, no
// variant for the renderer, or a kernel that does not compile. Free with
// DestroyBuiltinComputeShader.
BuiltinComputeShader* CreateBuiltinComputeShader(GfxDevice& device, const uint8_t* data, size_t size);
void DestroyBuiltinComputeShader(GfxDevice& device, BuiltinComputeShader* shader);

// Where the device gets the built-in "internalskinning.compute": installed by
// the code that owns the built-in resources; answers null while the shader
// is not there (the next skinning call asks again).
typedef BuiltinComputeShader* (*BuiltinComputeShaderFetcher)(GfxDevice& device, const char* name);
void SetBuiltinComputeShaderFetcher(BuiltinComputeShaderFetcher fetcher);
// Forgets the fetched shader (its owner destroyed it with its device).
void ForgetBuiltinSkinningComputeShader();
// Destroys the fetched shader's kernels on the device that made them and
// forgets it (before that device goes).
void ReleaseBuiltinSkinningComputeShader(GfxDevice& device);

// Skins vertexCount vertices of the source buffer into the destination with
// the bone matrices of the pose buffer (64 bytes each) and the skin buffer's
// weights (1 bone: an index; 2 or 4: the weights, then the indices). The
// buffers are compute buffers (their descriptions carry compute ids).
// channelMask: bit 0 position, bit 1 normal, bit 7 tangent; masks with
// anything else skin nothing. False when nothing was dispatched.
bool SkinWithComputeShader(GfxDevice& device, GfxBuffer* sourceVertices, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer,
                           GfxBuffer* destinationVertices, int vertexCount, int bonesPerVertex, uint32_t channelMask);

// The pose record compute skinning reads its matrices from: a compute
// buffer of the bone matrices.
class ComputeSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    explicit ComputeSkinPoseBuffer(GfxBuffer* matrices, int boneCount)
        : GPUSkinPoseBuffer(boneCount), m_Matrices(matrices) {}
    GfxBuffer* GetMatrices() const { return m_Matrices; }

private:
    GfxBuffer* m_Matrices;
};
