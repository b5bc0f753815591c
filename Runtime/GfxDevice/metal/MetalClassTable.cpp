/*
 * Looks up Metal descriptor classes by name in a bundle and keeps them in one table shared by the
 * whole process. Loading fills the table and the getter hands out a reference to it, so a later
 * load shows through references already held.
 */
#include "Runtime/GfxDevice/metal/MetalClassTable.h"

#include "Platform/Metal/MetalDescriptors.h"

namespace
{
MetalClassTable s_Table;
}

void LoadMetalClassTable(Metal::Bundle* (*getBundle)())
{
    // Slots and names are paired by position: slots[15], compileOptions, receives
    // "MTLCompileOptions". A new class must go at the same place in both lists, and the loop bound
    // must grow with them.
    const Metal::Class** slots[] = {
        &s_Table.depthStencilDescriptor, &s_Table.stencilDescriptor, &s_Table.renderPipelineDescriptor,
        &s_Table.computePipelineDescriptor, &s_Table.renderPipelineColorAttachmentDescriptor,
        &s_Table.renderPassDescriptor, &s_Table.renderPassAttachmentDescriptor,
        &s_Table.renderPassColorAttachmentDescriptor, &s_Table.renderPassDepthAttachmentDescriptor,
        &s_Table.renderPassStencilAttachmentDescriptor, &s_Table.samplerDescriptor, &s_Table.vertexDescriptor,
        &s_Table.vertexAttributeDescriptor, &s_Table.vertexBufferLayoutDescriptor, &s_Table.textureDescriptor,
        &s_Table.compileOptions};
    static const char* const names[] = {
        "MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor",
        "MTLComputePipelineDescriptor", "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor",
        "MTLRenderPassAttachmentDescriptor", "MTLRenderPassColorAttachmentDescriptor",
        "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor", "MTLSamplerDescriptor",
        "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor",
        "MTLTextureDescriptor", "MTLCompileOptions"};
    for (int i = 0; i < 16; ++i)
    {
        // Without a bundle the slot is set to null, which also overwrites a class found by an
        // earlier load.
        Metal::Bundle* bundle = getBundle != nullptr ? getBundle() : nullptr;
        *slots[i] = bundle != nullptr ? bundle->ClassNamed(names[i]) : nullptr;
    }
}

const MetalClassTable& GetMetalClassTable()
{
    return s_Table;
}
