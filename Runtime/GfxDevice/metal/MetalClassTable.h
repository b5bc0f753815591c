#pragma once
// The Metal classes the backend instantiates, looked up once by name on the
// framework bundle the shell loaded.

#include "Platform/Metal/MetalDescriptors.h"

struct MetalClassTable
{
    const Metal::Class* depthStencilDescriptor = nullptr;
    const Metal::Class* stencilDescriptor = nullptr;
    const Metal::Class* renderPipelineDescriptor = nullptr;
    const Metal::Class* computePipelineDescriptor = nullptr;
    const Metal::Class* renderPipelineColorAttachmentDescriptor = nullptr;
    const Metal::Class* renderPassDescriptor = nullptr;
    const Metal::Class* renderPassAttachmentDescriptor = nullptr;
    const Metal::Class* renderPassColorAttachmentDescriptor = nullptr;
    const Metal::Class* renderPassDepthAttachmentDescriptor = nullptr;
    const Metal::Class* renderPassStencilAttachmentDescriptor = nullptr;
    const Metal::Class* samplerDescriptor = nullptr;
    const Metal::Class* vertexDescriptor = nullptr;
    const Metal::Class* vertexAttributeDescriptor = nullptr;
    const Metal::Class* vertexBufferLayoutDescriptor = nullptr;
    const Metal::Class* textureDescriptor = nullptr;
    const Metal::Class* compileOptions = nullptr;
};

// Fills the table from the bundle (the shell's, fetched once per lookup
// through the getter). A name the bundle lacks leaves a null handle.
void LoadMetalClassTable(Metal::Bundle* (*getBundle)());
const MetalClassTable& GetMetalClassTable();
// Instances through the table (owned by the caller; null when the class is
// missing).
template <class T>
T* NewMetalObject(const Metal::Class* c)
{
    return c != nullptr ? c->template NewAs<T>() : nullptr;
}
