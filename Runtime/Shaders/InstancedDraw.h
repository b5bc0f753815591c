#pragma once
// Filling instancing constant buffers from property sheets and drawing a
// mesh instanced in groups of at most a layout's maximum.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class GfxBuffer;
class GfxDevice;
class InstancingLayout;
class ShaderPropertySheet;
class VertexDeclaration;
struct DrawBuffersRange;
struct VertexStreamSource;

// The bytes each of the layout's buffers needs for n instances, and the
// size each is registered with (rounded as the support flags say).
void ComputeInstancedBufferSizes(const InstancingLayout& layout, uint32_t n, dynamic_array<uint32_t>& byteSizes, dynamic_array<uint64_t>& keys);

// Writes instances first .. first + count - 1 into the buffers (one
// destination per layout buffer, element 0 at the destination): the
// per-instance matrices for the matrix built-ins, every other entry from
// the per-draw sheet's arrays, else the default sheet's value, else zeros.
void FillInstancedFromSheet(const InstancingLayout& layout, uint8_t* const* destinations, uint32_t first, uint32_t count,
                            const ShaderPropertySheet* perDraw, const ShaderPropertySheet* defaults, const float* matrices);

// The sheet path of instanced drawing: "velmo_ObjectToWorldArray" of the
// sheet gives the instance count and matrices; ordinary uniforms are set
// through the device's properties. Answers the number of draws issued.
int DrawInstancedFromSheet(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDraw, GfxBuffer* indexBuffer,
                           const VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range, VertexDeclaration* declaration,
                           uint32_t channels);

// Fills the buffers for one default instance (zeros, identity matrix),
// sized for the layout's maximum; false unless the layout is of dynamic size.
bool PrewarmInstancedBuffers(GfxDevice& device, const InstancingLayout& layout);
