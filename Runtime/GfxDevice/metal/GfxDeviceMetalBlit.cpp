// Clears (load actions, or the clear program inside an open pass), the final
// blit, texture copies, mip generation and readback of the Metal device.

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/ShellSurfacesMetal.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// An unchecked downcast: a null surface stays null, so callers test the result, and a surface of
// any other class would be read as the wrong type.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// The device's clear program: a quad over the viewport in the given colour.
const char kClearProgramSource[] =
    "#include <metal_stdlib>\n"
    "#include <metal_texture>\n"
    "using namespace metal;\n"
    "struct VGlobals_Type\n"
    "{\n"
    "    float4 hlslcc_mtx4x4velmo_ObjectToWorld[4];\n"
    "    float4 hlslcc_mtx4x4velmo_MatrixVP[4];\n"
    "};\n"
    "struct Mtl_VertexIn\n"
    "{\n"
    "    float4 POSITION0 [[ attribute(0) ]];\n"
    "    half4 COLOR0 [[ attribute(1) ]];\n"
    "};\n"
    "struct Mtl_VertexOut\n"
    "{\n"
    "    float4 mtl_Position [[ position ]];\n"
    "    half4 COLOR0 [[ user(COLOR0) ]];\n"
    "};\n"
    "vertex Mtl_VertexOut mtlClearVertexShader(\n"
    "    constant VGlobals_Type& VGlobals [[ buffer(0) ]],\n"
    "    Mtl_VertexIn input [[ stage_in ]])\n"
    "{\n"
    "    Mtl_VertexOut output;\n"
    "    float4 u_xlat0;\n"
    "    float4 u_xlat1;\n"
    "    u_xlat0 = input.POSITION0.yyyy * VGlobals.hlslcc_mtx4x4velmo_ObjectToWorld[1];\n"
    "    u_xlat0 = VGlobals.hlslcc_mtx4x4velmo_ObjectToWorld[0] * input.POSITION0.xxxx + u_xlat0;\n"
    "    u_xlat0 = VGlobals.hlslcc_mtx4x4velmo_ObjectToWorld[2] * input.POSITION0.zzzz + u_xlat0;\n"
    "    u_xlat0 = u_xlat0 + VGlobals.hlslcc_mtx4x4velmo_ObjectToWorld[3];\n"
    "    u_xlat1 = u_xlat0.yyyy * VGlobals.hlslcc_mtx4x4velmo_MatrixVP[1];\n"
    "    u_xlat1 = VGlobals.hlslcc_mtx4x4velmo_MatrixVP[0] * u_xlat0.xxxx + u_xlat1;\n"
    "    u_xlat1 = VGlobals.hlslcc_mtx4x4velmo_MatrixVP[2] * u_xlat0.zzzz + u_xlat1;\n"
    "    output.mtl_Position = VGlobals.hlslcc_mtx4x4velmo_MatrixVP[3] * u_xlat0.wwww + u_xlat1;\n"
    "    output.COLOR0 = input.COLOR0;\n"
    "    return output;\n"
    "}\n"
    "struct Mtl_FragmentOut\n"
    "{\n"
    "    half4 SV_Target0 [[ color(0) ]];\n"
    "};\n"
    "fragment Mtl_FragmentOut mtlClearFragmentShader(Mtl_VertexOut input [[ stage_in ]])\n"
    "{\n"
    "    Mtl_FragmentOut output;\n"
    "    output.SV_Target0 = input.COLOR0;\n"
    "    return output;\n"
    "}\n";

// The final blit: a textured quad, clamped and linear.
const char kFinalBlitSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct VertexIn { float4 in_pos [[ attribute(0) ]]; };\n"
    "struct VertexOut { float4 pos [[ position ]]; float2 uv; };\n"
    "constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);\n"
    "vertex VertexOut vprog(VertexIn input [[ stage_in ]])\n"
    "{\n"
    "    VertexOut output;\n"
    "    output.pos = float4(input.in_pos.xy, 0.0, 1.0);\n"
    "    output.uv = input.in_pos.zw;\n"
    "    return output;\n"
    "}\n"
    "fragment half4 fshader(VertexOut input [[ stage_in ]], texture2d<half> tex [[ texture(0) ]])\n"
    "{\n"
    "    return tex.sample(blitSampler, input.uv);\n"
    "}\n";

// Creation goes through the class table first, and a null result falls back to plain new, so
// callers use the descriptor without a test. The caller owns the reference it gets and must
// release it, as PrepareFinalBlit does.
Metal::RenderPipelineDescriptor* NewPipelineDescriptor()
{
    Metal::RenderPipelineDescriptor* d =
        NewMetalObject<Metal::RenderPipelineDescriptor>(GetMetalClassTable().renderPipelineDescriptor);
    return d != nullptr ? d : new Metal::RenderPipelineDescriptor();
}

// Same fallback and ownership as NewPipelineDescriptor.
Metal::VertexDescriptor* NewVertexDescriptor()
{
    Metal::VertexDescriptor* d = NewMetalObject<Metal::VertexDescriptor>(GetMetalClassTable().vertexDescriptor);
    return d != nullptr ? d : new Metal::VertexDescriptor();
}

// The error object may be null even though the pipeline failed, so empty strings stand in and the
// message is still printed.
void LogPipelineError(Metal::Error* error)
{
    ConsolePrint("Metal: Error creating pipeline state: %s\n%s\n",
                 error != nullptr ? error->LocalizedDescription().c_str() : "",
                 error != nullptr ? error->LocalizedFailureReason().c_str() : "");
}
}

// ---- Clear

void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    static const float kBlack[4] = {0, 0, 0, 0};
    // A caller that clears only depth or stencil may pass no colour; it then gets zeros in all
    // four channels, so the code below can index the array freely.
    if (color == nullptr)
        color = kBlack;
    if (!m_PassOpen)
    {
        // The clear becomes the load actions of the pass it begins.
        BeginMetalRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    // The open pass has already run its load actions, so the only way left to clear inside it is
    // to draw over the viewport.
    DrawClearQuad(clearFlags, color);
    (void)depth;
}

// Builds the clear programs and their parameters on first use and answers true when both are
// ready. After that, each call only tests pointers. DrawClearQuad returns without drawing when
// this fails.
bool GfxDeviceMetal::EnsureClearPrograms()
{
    static const char* const kEntries[2] = {"mtlClearVertexShader", "mtlClearFragmentShader"};
    static const int kStages[2] = {kGpuProgramStageVertex, kGpuProgramStageFragment};
    for (int i = 0; i < 2; ++i)
    {
        // Each stage is tested on its own. If the vertex stage compiled and the fragment stage
        // failed, the next call skips index 0 and compiles only index 1.
        if (m_ClearPrograms[i] != nullptr)
            continue;
        GpuProgramMetal* program = VELMO_NEW(GpuProgramMetal, kMemGfxDevice);
        // The length leaves out the terminating null that sizeof counts for a string literal.
        if (!program->CreateFromSource(kStages[i], kEntries[i], kClearProgramSource, sizeof(kClearProgramSource) - 1))
        {
            // Not kept: the next clear compiles again.
            VELMO_DELETE(program, kMemGfxDevice);
            return false;
        }
        program->SetDebugLabel("Hidden/InternalClearMetal");
        m_ClearPrograms[i] = program;
    }
    // The vertex parameters stand as the flag for this whole block, so both parameter sets and the
    // channel map are set up together, once. The block must follow the loop above, because the map
    // belongs to the vertex program.
    if (m_ClearParameters[0] == nullptr)
    {
        // VGlobals at buffer 0: object-to-world at byte 0, view-projection at
        // 64; position comes from attribute 0, colour (channel 2) from 1.
        GpuProgramParameters* vertex = VELMO_NEW(GpuProgramParameters, kMemShader);
        ConstantBufferParam globals;
        globals.name = ProgramParameterNameID("VGlobals");
        // Two matrices of four float4 rows, 64 bytes each, make 128. Size, offsets and buffer
        // index must stay in step with VGlobals_Type in the clear source, or the shader reads the
        // wrong bytes.
        globals.size = 128;
        globals.bindIndex = 0;
        vertex->constantBuffers.push_back(globals);
        vertex->AddMatrixParam("velmo_ObjectToWorld", 0, 0, 0, 4, 4, 0, -1, nullptr);
        vertex->AddMatrixParam("velmo_MatrixVP", 64, 0, 0, 4, 4, 0, -1, nullptr);
        vertex->Finalize();
        m_ClearParameters[0] = vertex;
        m_ClearParameters[1] = VELMO_NEW(GpuProgramParameters, kMemShader);
        m_ClearParameters[1]->Finalize();
        int8_t* locations = m_ClearPrograms[0]->GetChannelMapA();
        // Channels that the clear shader does not read are marked -1. Only the two set below have
        // an attribute, and these numbers must match the attribute indices of Mtl_VertexIn.
        for (int c = 0; c < GpuProgram::kChannelMapSize; ++c)
            locations[c] = -1;
        locations[0] = 0;
        locations[2] = 1;
    }
    return true;
}

// Draws one quad through the ordinary state setters and immediate mode, so everything it changes
// has to be saved first and put back at the end. A new state change in here needs its own save and
// restore.
void GfxDeviceMetal::DrawClearQuad(uint32_t clearFlags, const float color[4])
{
    if (!EnsureClearPrograms())
        return;
    // What the caller has in force, put back after the quad.
    const BlendStateMetal* blend = m_CurrentBlend;
    const RasterStateMetal* raster = m_CurrentRaster;
    const DepthStateMetal* depth = m_CurrentDepth;
    const StencilStateMetal* stencil = m_CurrentStencil;
    const int stencilRef = m_StencilRef;
    GpuProgram* programs[kShaderTypeCount];
    GpuProgramParameters* parameters[kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        programs[i] = m_Programs[i];
        parameters[i] = m_Parameters[i];
    }
    // The constants are saved before the clear programs are set, since the draw writes its own
    // matrices into the same areas. Saving later could keep the clear's values in place of the
    // caller's.
    MetalConstantAreas::SavedContents constants;
    m_ConstantAreas->SaveContents(constants);

    // Only the first two entries are given; the language fills the rest with null, so stages
    // beyond vertex and fragment have no program during the clear.
    GpuProgram* clearPrograms[kShaderTypeCount] = {m_ClearPrograms[0], m_ClearPrograms[1]};
    GpuProgramParameters* clearParameters[kShaderTypeCount] = {m_ClearParameters[0], m_ClearParameters[1]};
    const uint8_t* noValues[kShaderTypeCount] = {};
    SetShadersThreadable(clearPrograms, clearParameters, noValues);

    GfxBlendState blendDesc = {};
    for (GfxRenderTargetBlendState& target : blendDesc.renderTargets)
        target = GfxRenderTargetBlendState{15, 1, 0, 1, 0, 0, 0, 0};
    // Without the colour flag the quad is still drawn, for the sake of depth or stencil, and a
    // write mask of 0 keeps it from touching the colour target.
    blendDesc.renderTargets[0].renderTargetWriteMask = (clearFlags & kGfxClearColor) ? 15 : 0;
    GfxDepthState depthDesc = {};
    // The quad must win at every pixel whatever depth is already there. Whether it then changes
    // the depth buffer is decided by depthWrite alone, so a colour clear leaves depth as it was.
    depthDesc.depthFunc = 8; // always
    depthDesc.depthWrite = (clearFlags & kGfxClearDepth) ? 1 : 0;
    GfxStencilState stencilDesc = {};
    // With the stencil flag absent the stencil stage is off and the stored values stay. Front and
    // back get equal settings, so the winding of the quad does not matter.
    stencilDesc.stencilEnable = (clearFlags & kGfxClearStencil) ? 1 : 0;
    stencilDesc.readMask = stencilDesc.writeMask = 255;
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = 8; // always
    // The pass writes zero (the reference) into the stencil.
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = 1;
    GfxRasterState rasterDesc = {};
    rasterDesc.cullMode = 0;
    rasterDesc.depthClip = 1;
    SetBlendState(CreateBlendState(blendDesc));
    SetDepthState(CreateDepthState(depthDesc));
    SetStencilState(CreateStencilState(stencilDesc), 0);
    SetRasterState(CreateRasterState(rasterDesc));
    const bool wireframe = GetWireframe();
    // In wireframe the quad would be drawn as lines and most of the viewport would keep its old
    // contents.
    SetWireframe(false);

    // The unit square at z -100: the far plane of this projection, so a
    // depth clear writes the far value.
    const Matrix4x4f world = GetWorldMatrix(), view = GetViewMatrix(), projection = GetProjectionMatrix();
    Matrix4x4f ortho;
    // This maps x and y from 0..1 to the full -1..1 of clip space, so the corners (0,0), (0,1),
    // (1,1) and (1,0) land on the viewport corners.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    SetProjectionMatrix(ortho);
    SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    ImmediateBegin(kPrimitiveQuads, 5);
    ImmediateColor(color[0], color[1], color[2], color[3]);
    ImmediateVertex(0, 0, -100);
    ImmediateVertex(0, 1, -100);
    ImmediateVertex(1, 1, -100);
    ImmediateVertex(1, 0, -100);
    ImmediateEnd();

    SetWireframe(wireframe);
    // The programs go back with no constant values attached. The caller's values come from the
    // copy that RestoreContents writes next, which is why it follows this call.
    SetShadersThreadable(programs, parameters, noValues);
    m_ConstantAreas->RestoreContents(constants);
    SetBlendState(blend);
    SetDepthState(depth);
    SetStencilState(stencil, stencilRef);
    SetRasterState(raster);
    // The matrices are put back last, from copies taken before the quad's own projection and view
    // were set.
    SetProjectionMatrix(projection);
    SetViewMatrix(view);
    SetWorldMatrix(world);
}

void GfxDeviceMetal::ReleaseClearResources()
{
    // Programs and parameters are dropped together and nulled, so a later clear rebuilds both
    // through EnsureClearPrograms. Keeping the parameters alone would skip the channel map setup
    // for a newly compiled vertex program.
    for (int i = 0; i < 2; ++i)
    {
        if (m_ClearPrograms[i] != nullptr)
            DestroyGpuProgram(m_ClearPrograms[i]);
        m_ClearPrograms[i] = nullptr;
        if (m_ClearParameters[i] != nullptr)
            DestroyGpuProgramParameters(m_ClearParameters[i]);
        m_ClearParameters[i] = nullptr;
    }
}

// ---- Final blit

bool GfxDeviceMetal::PrepareFinalBlit(Metal::Texture* target)
{
    FinalBlitter& b = m_Blitter;
    Metal::Device* device = GetMetalDevice();
    // Functions and quad buffers do not depend on the target, so they are made once and the vertex
    // function serves as the flag. The pipeline further down is tied to a pixel format and has its
    // own test.
    if (b.vertex == nullptr)
    {
        Metal::Error* error = nullptr;
        Metal::Library* library = device->NewLibraryWithSource(kFinalBlitSource, nullptr, &error);
        if (library != nullptr)
        {
            b.vertex = library->NewFunctionWithName("vprog");
            b.fragment = library->NewFunctionWithName("fshader");
            library->Release();
        }
        // Each corner is x, y, u, v, 16 bytes in all. The first is clip-space top left (-1, 1)
        // with texture coordinate (0, 0), and v grows downwards, so the image is drawn upright
        // with row 0 at the top.
        const float vertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        // Two triangles sharing the diagonal between corners 0 and 2.
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        b.vertices = device->NewBufferWithBytes(vertices, sizeof(vertices), 0);
        b.indices = device->NewBufferWithBytes(indices, sizeof(indices), 0);
    }
    // With no target the call only prepares the shared parts and reports whether both functions
    // exist. The pipeline and the remembered target are left as they are.
    if (target == nullptr)
        return b.vertex != nullptr && b.fragment != nullptr;
    // A Metal pipeline state is fixed to the pixel format of its attachment, and a single one is
    // cached. Blits that alternate between two formats therefore rebuild it at each change.
    if (b.pipeline == nullptr || b.pipelineFormat != target->GetPixelFormat())
    {
        Metal::ReleaseRef(b.pipeline);
        b.pipeline = nullptr;
        Metal::RenderPipelineDescriptor* d = NewPipelineDescriptor();
        d->sampleCount = 1;
        d->ColorAttachment(0)->pixelFormat = target->GetPixelFormat();
        d->ColorAttachment(0)->blendingEnabled = false;
        d->SetVertexFunction(b.vertex);
        d->SetFragmentFunction(b.fragment);
        Metal::VertexDescriptor* vd = NewVertexDescriptor();
        vd->Attribute(0)->format = Metal::kVertexFormatFloat4;
        vd->Attribute(0)->bufferIndex = 0;
        // Four floats per vertex. This must match both the vertex array above and the single
        // float4 attribute of the shader, which splits it into xy for position and zw for texture
        // coordinate.
        vd->Layout(0)->stride = 16;
        vd->Layout(0)->stepFunction = Metal::kStepPerVertex;
        vd->Layout(0)->stepRate = 1;
        d->SetVertexDescriptor(vd);
        vd->Release();
        d->SetLabel("Final Blit");
        Metal::Error* error = nullptr;
        b.pipeline = device->NewRenderPipelineStateWithDescriptor(d, &error);
        d->Release();
        if (b.pipeline == nullptr)
            LogPipelineError(error);
        // The format is recorded even when creation failed. The null test on the pipeline still
        // makes the next call try again, and until then FinalBlit finds no pipeline and draws
        // nothing.
        b.pipelineFormat = target->GetPixelFormat();
    }
    // FinalBlit takes its destination from here and not from an argument, so this call has to come
    // first. The reference is held until another target is prepared or ReleaseFinalBlitter runs.
    Metal::Assign(b.target, target);
    return b.vertex != nullptr && b.fragment != nullptr;
}

void GfxDeviceMetal::FinalBlit(Metal::Texture* source, int sourceSlice, int sourceLevel, int destinationSlice,
                               int destinationLevel, bool fit)
{
    FinalBlitter& b = m_Blitter;
    if (source == nullptr || b.target == nullptr || b.pipeline == nullptr)
        return;
    Metal::Texture* view = nullptr;
    // The fragment shader declares a plain texture2d, so a cube, an array or a lower level cannot
    // be bound as it is. Source slice 3 at level 1 becomes a 2D view of level range {1, 1} and
    // slice range {3, 1}.
    if (sourceSlice != 0 || sourceLevel != 0 || source->GetTextureType() != Metal::kTextureType2D)
    {
        if (!GetGraphicsCaps()->metal.hasTextureViews)
        {
            ConsolePrint("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
            return;
        }
        view = source->NewTextureView(source->GetPixelFormat(), Metal::kTextureType2D,
                                      Metal::Range{(uint32_t)sourceLevel, 1}, Metal::Range{(uint32_t)sourceSlice, 1});
        if (view == nullptr)
            return;
        // From here on the view is the source, so its width and height are already those of the
        // chosen level and need no shift.
        source = view;
    }
    // A command buffer has one open encoder at a time, so the current pass ends before the blit's
    // own begins. Clearing the flag makes a following Clear begin a new pass instead of drawing
    // into one that is gone.
    EndRenderEncoder();
    m_PassOpen = false;
    // The size of the destination level, never below one texel: 256 at level 3 gives 32, while 4
    // at level 3 shifts to 0 and becomes 1.
    const int targetWidth = (int)std::max(1u, b.target->GetWidth() >> destinationLevel);
    const int targetHeight = (int)std::max(1u, b.target->GetHeight() >> destinationLevel);
    RectInt rect(0, 0, targetWidth, targetHeight);
    if (fit)
        rect = FitRectWithAspect((int)source->GetWidth(), (int)source->GetHeight(), targetWidth, targetHeight);
    // True when the fitted rectangle leaves part of the target uncovered.
    const bool needsViewport = !(rect == RectInt(0, 0, targetWidth, targetHeight));
    Metal::RenderPassDescriptor* pass =
        NewMetalObject<Metal::RenderPassDescriptor>(GetMetalClassTable().renderPassDescriptor);
    if (pass == nullptr)
        pass = new Metal::RenderPassDescriptor();
    Metal::RenderPassColorAttachmentDescriptor* a = pass->ColorAttachment(0);
    a->SetTexture(b.target);
    a->slice = (uint32_t)destinationSlice;
    a->level = (uint32_t)destinationLevel;
    // When the quad covers the whole target, its old contents need not be loaded. When it does
    // not, the uncovered bars are cleared to opaque black, as they would otherwise show undefined
    // pixels.
    a->loadAction = needsViewport ? Metal::kLoadActionClear : Metal::kLoadActionDontCare;
    a->clearColor = Metal::ClearColor{0, 0, 0, 1};
    a->storeAction = Metal::kStoreActionStore;
    BeginRenderEncoder(pass);
    pass->Release();
    if (m_RenderEncoder != nullptr)
    {
        // A new encoder's viewport covers the whole attachment, so it is set only for a smaller
        // rectangle.
        if (needsViewport)
            m_RenderEncoder->SetViewport(
                Metal::Viewport{(double)rect.x, (double)rect.y, (double)rect.width, (double)rect.height, 0.0, 1.0});
        m_RenderEncoder->SetRenderPipelineState(b.pipeline);
        m_RenderEncoder->SetCullMode(Metal::kCullModeNone);
        m_RenderEncoder->SetVertexBuffer(b.vertices, 0, 0);
        m_RenderEncoder->SetFragmentTexture(source, 0);
        m_RenderEncoder->DrawIndexedPrimitives(Metal::kPrimitiveTypeTriangle, 6, Metal::kIndexTypeUInt16, b.indices, 0);
    }
    EndRenderEncoder();
    Metal::ReleaseRef(view);
    // The blit set the pipeline, buffers and texture directly on its own encoder, past the
    // device's state tracking. What the device remembers as bound no longer holds and has to be
    // set again for the next draw.
    InvalidateState();
}

void GfxDeviceMetal::BlitTextureToSurface(TextureID texture)
{
    Metal::Texture* source = GetMetalTexture(texture);
    if (source == nullptr)
        return;
    // The destination is the target last given to PrepareFinalBlit; without one, FinalBlit returns
    // and nothing is drawn. The source aspect is kept.
    FinalBlit(source, 0, 0, 0, 0, true);
}

void GfxDeviceMetal::ReleaseFinalBlitter()
{
    FinalBlitter& b = m_Blitter;
    Metal::ReleaseRef(b.vertex);
    Metal::ReleaseRef(b.fragment);
    Metal::ReleaseRef(b.vertices);
    Metal::ReleaseRef(b.indices);
    Metal::ReleaseRef(b.pipeline);
    Metal::ReleaseRef(b.target);
    // Resetting the whole struct clears the vertex pointer too, so the next PrepareFinalBlit
    // starts from nothing.
    b = FinalBlitter();
}

// ---- Copies and mips

void GfxDeviceMetal::CopyTexturesCommon(TextureID sourceID, TextureID destinationID, int srcElement, int srcMip,
                                        int srcX, int srcY, int width, int height, int dstElement, int dstMip, int dstX,
                                        int dstY, bool whole)
{
    TextureMetal* sr = GetMetalTextureRecord(sourceID);
    TextureMetal* dr = GetMetalTextureRecord(destinationID);
    if (sr == nullptr || dr == nullptr || sr->texture == nullptr || dr->texture == nullptr)
        return;
    // A secondary texture, where the record has one, is what gets read. Writes go to the
    // destination's main texture.
    Metal::Texture* source = sr->secondary != nullptr ? sr->secondary : sr->texture;
    Metal::Texture* destination = dr->texture;
    // Blit commands need an encoder of their own, so the render pass ends here. This comes before
    // the format checks, so the pass is over even when the copy then gives up.
    EndRenderEncoder();
    m_PassOpen = false;
    const Metal::PixelFormatInfo* si = Metal::GetPixelFormatInfo(source->GetPixelFormat());
    const Metal::PixelFormatInfo* di = Metal::GetPixelFormatInfo(destination->GetPixelFormat());
    if (si == nullptr || di == nullptr)
        return;
    auto slicesOf = [](const Metal::Texture* t) {
        // Metal reports an array length of 1 for a cube, whose faces are addressed as slices 0 to
        // 5.
        return t->GetTextureType() == Metal::kTextureTypeCube ? 6u : t->GetArrayLength();
    };
    // Only levels that both textures have are copied: 10 levels against 7 gives 7.
    const uint32_t mipCount = std::min(source->GetMipmapLevelCount(), destination->GetMipmapLevelCount());
    Metal::Texture* view = nullptr;
    bool blit = true;
    if (source->GetPixelFormat() != destination->GetPixelFormat())
    {
        // Renderable destinations are tested first because drawing converts the values, whereas a
        // view only relabels the bytes. Copying RGBA8 into BGRA8 through a view would swap red and
        // blue. The view serves destinations that cannot be drawn to but have blocks of equal byte
        // size and width.
        if (IsRenderableMetalColorFormat(destination->GetPixelFormat()))
            blit = false; // draw instead
        else if (si->bytesPerBlock == di->bytesPerBlock && si->blockWidth == di->blockWidth)
            destination = view = destination->NewTextureView(source->GetPixelFormat());
        else
            blit = false;
        if (blit && destination == nullptr)
            return;
    }
    if (blit)
    {
        Metal::BlitCommandEncoder* encoder = GetBlitEncoder();
        if (encoder == nullptr)
        {
            Metal::ReleaseRef(view);
            return;
        }
        const uint32_t minimum = si->blockWidth;
        // A whole copy walks each slice and level that both sides share, whereas a region copy
        // runs the loops once, with the elements and levels given by the caller.
        const uint32_t slices = whole ? std::min(slicesOf(source), slicesOf(destination)) : 1u;
        for (uint32_t slice = 0; slice < slices; ++slice)
            for (uint32_t level = 0; level < (whole ? mipCount : 1u); ++level)
            {
                const uint32_t sl = whole ? level : (uint32_t)srcMip, dl = whole ? level : (uint32_t)dstMip;
                Metal::Origin so{(uint32_t)srcX >> (whole ? level : 0), (uint32_t)srcY >> (whole ? level : 0), 0};
                Metal::Origin dO{(uint32_t)dstX >> (whole ? level : 0), (uint32_t)dstY >> (whole ? level : 0), 0};
                uint32_t w = whole ? std::max(minimum, source->GetWidth() >> level) : (uint32_t)width;
                uint32_t h = whole ? std::max(minimum, source->GetHeight() >> level) : (uint32_t)height;
                // The size is limited to the source level. For a source 256 wide, a request for
                // 100 texels at mip 2 is cut to 64.
                w = std::min(w, std::max(1u, source->GetWidth() >> sl));
                h = std::min(h, std::max(1u, source->GetHeight() >> sl));
                // Depth halves with the level as width and height do, so all layers of a 3D
                // texture go in a single copy.
                Metal::Size size{w, h, std::max(1u, source->GetDepth() >> sl)};
                encoder->CopyFromTexture(source, whole ? slice : (uint32_t)srcElement, sl, so, size, destination,
                                         whole ? slice : (uint32_t)dstElement, dl, dO);
            }
        encoder->EndEncoding();
    }
    else if (PrepareFinalBlit(destination))
    {
        // Each slice and level gets a pass of its own through FinalBlit. One PrepareFinalBlit is
        // enough, since target and format stay the same throughout.
        if (whole)
        {
            for (uint32_t slice = 0; slice < slicesOf(source); ++slice)
                for (uint32_t level = 0; level < mipCount; ++level)
                    FinalBlit(source, (int)slice, (int)level, (int)slice, (int)level, false);
        }
        else
            FinalBlit(source, srcElement, srcMip, dstElement, dstMip, false);
    }
    Metal::ReleaseRef(view);
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    CopyTexturesCommon(source, destination, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true);
}

void GfxDeviceMetal::CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY,
                                                int width, int height, TextureID destination, int dstElement,
                                                int dstMip, int dstX, int dstY)
{
    // Offsets are cast to unsigned further on, where -1 would turn into 4294967295, so negative
    // values are refused here.
    if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0)
        return;
    CopyTexturesCommon(source, destination, srcElement, srcMip, srcX, srcY, width, height, dstElement, dstMip, dstX,
                       dstY, false);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination,
                                       int dstElement, int dstMip)
{
    Metal::Texture* s = GetMetalTexture(source);
    if (s == nullptr)
        return;
    // The region is the full source level: a 1024 wide texture at mip 3 gives 128.
    CopyTexturesCommon(source, destination, srcElement, srcMip, 0, 0, (int)std::max(1u, s->GetWidth() >> srcMip),
                       (int)std::max(1u, s->GetHeight() >> srcMip), dstElement, dstMip, 0, 0, false);
}

void GfxDeviceMetal::GenerateMips(TextureID texture)
{
    Metal::Texture* t = GetMetalTexture(texture);
    // With a single level there is nothing to fill, and returning here leaves the open render pass
    // undisturbed.
    if (t == nullptr || t->GetMipmapLevelCount() <= 1)
        return;
    EndRenderEncoder();
    m_PassOpen = false;
    Metal::BlitCommandEncoder* encoder = GetBlitEncoder();
    if (encoder == nullptr)
        return;
    encoder->GenerateMipmapsForTexture(t);
    encoder->EndEncoding();
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The current depth buffer goes into the depth surface given (the colour
    // surface is not written; callers pass none).
    (void)color;
    // The source is the depth surface now bound, so this has to be called while that target is
    // still active. A blit copy converts nothing, so both textures need the same pixel format.
    RenderSurfaceMetal* active = AsMetal(m_Active.depth);
    RenderSurfaceMetal* destination = AsMetal(depth);
    if (active == nullptr || destination == nullptr || active->texture == nullptr || destination->texture == nullptr)
        return;
    EndRenderEncoder();
    Metal::BlitCommandEncoder* encoder = GetBlitEncoder();
    if (encoder != nullptr)
    {
        encoder->CopyFromTexture(active->texture, 0, 0, Metal::Origin{},
                                 Metal::Size{active->texture->GetWidth(), active->texture->GetHeight(), 1},
                                 destination->texture, 0, 0, Metal::Origin{});
        encoder->EndEncoding();
    }
    // Outside the encoder test on purpose: the render encoder was ended above whether or not a
    // blit encoder could be had.
    m_PassOpen = false;
}

// ---- Readback

void GfxDeviceMetal::KeepTargetContents()
{
    // A readback cuts the current pass in two. Zeroing the actions on the surfaces and in
    // m_Active, before the encoder ends, stops the earlier clear or discard setting from being
    // applied when the pass is begun again. Only colour target 0 and depth are covered.
    if (m_Active.color[0] != nullptr)
    {
        m_Active.color[0]->loadAction = 0;
        m_Active.color[0]->storeAction = 0;
    }
    if (m_Active.depth != nullptr)
    {
        m_Active.depth->loadAction = 0;
        m_Active.depth->storeAction = 0;
    }
    m_Active.colorLoad[0] = 0;
    m_Active.depthLoad = 0;
}

bool GfxDeviceMetal::ReadSurfacePixels(RenderSurfaceBase* surface, int x, int y, int width, int height,
                                       std::vector<uint8_t>& pixels, TextureFormat& format)
{
    RenderSurfaceMetal* s = AsMetal(surface);
    if (s == nullptr)
        return false;
    KeepTargetContents();
    // Multisampled texels cannot be read directly, so a colour surface is read through its resolve
    // texture if it has one. On other surfaces the same field may hold stencil, hence the test of
    // isColor.
    Metal::Texture* texture = s->resolveOrStencil != nullptr && s->isColor ? s->resolveOrStencil : s->texture;
    EndRenderEncoder();
    // GetBytes copies on the CPU, so the draws recorded so far must be submitted first. The
    // command buffer is used up by this, and ReadPixels, ReadbackImage and GrabIntoRenderTexture
    // call EnsureCommandBuffer afterwards, whether the read worked or not.
    CommitCommandBuffer(2);
    if (texture == nullptr)
        return false;
    const int surfaceHeight = (int)texture->GetHeight();
    // Callers count y from the bottom while texture rows count from the top. On a 720 high
    // surface, y 0 with height 100 starts at row 620. With the projection inverted, y is already
    // in texture order.
    if (!m_InvertProjectionMatrix)
        y = surfaceHeight - y - height;
    // Tested after the flip, so the y in the message is the texture row and not the caller's
    // value.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || (uint32_t)(x + width) > texture->GetWidth() ||
        y + height > surfaceHeight)
    {
        ErrorString(FormatString("Metal: reading %dx%d pixels at (%d, %d) from a %ux%u target", width, height, x, y,
                                 texture->GetWidth(), texture->GetHeight())
                        .c_str());
        return false;
    }
    if (texture->IsFramebufferOnly())
    {
        ErrorString("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return false;
    }
    const Metal::PixelFormatInfo* info = Metal::GetPixelFormatInfo(texture->GetPixelFormat());
    // Formats that DecodeColor cannot handle, and depth formats, are refused before any texel is
    // interpreted.
    if (info == nullptr || !Metal::IsExecutableFormat(info->format) || Metal::IsDepthFormat(info->format))
        return false;
    // Rows are packed without padding: 100 texels of 4 bytes give a 400 byte row.
    std::vector<uint8_t> raw((size_t)width * height * info->bytesPerBlock);
    Metal::Region region = Metal::Region::Make2D((uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height);
    bool ok;
    // For a cube the face now being rendered is read, capped at 5, the last one. Everything else
    // is read from slice 0.
    if (s->dimension == 4 && m_Active.cubeFace >= 0)
        ok = texture->GetBytes(raw.data(), (size_t)width * info->bytesPerBlock, 0, region, 0, (uint32_t)std::min(m_Active.cubeFace, 5));
    else
        ok = texture->GetBytes(raw.data(), (size_t)width * info->bytesPerBlock, region, 0);
    if (!ok)
        return false;
    // The texels as they are where an engine format holds them (8-bit RGBA
    // or BGRA, half or float RGBA); any other colour format as float RGBA,
    // so that no texel is read as bytes of another layout.
    const uint32_t pf = texture->GetPixelFormat();
    const bool bgra8 = pf == Metal::kPixelFormatBGRA8Unorm || pf == Metal::kPixelFormatBGRA8Unorm_sRGB;
    format = TextureFormatForMetalPixelFormat(pf);
    // BGRA32 coming back for a pixel format that is not one of the two BGRA8 formats is taken as
    // no match, and such texels go on to be decoded.
    if (format != kTexFormatBGRA32 || bgra8)
    {
        pixels.swap(raw);
        return true;
    }
    format = kTexFormatRGBAFloat;
    // Four floats, 16 bytes per texel, whatever the source size was.
    pixels.resize((size_t)width * height * 16);
    for (size_t i = 0; i < (size_t)width * height; ++i)
    {
        float c[4];
        Metal::DecodeColor(*info, &raw[i * info->bytesPerBlock], c);
        std::memcpy(&pixels[i * 16], c, 16);
    }
    return true;
}

namespace
{
// The read rows (top first) into the destination, bottom row first.
void BlitFlipped(const ImageReference& destination, std::vector<uint8_t>& pixels, TextureFormat format, int width,
                 int height)
{
    // The view points into the caller's vector and copies nothing, so the vector must outlive the
    // blit. Source and destination have equal sizes; BlitImageView converts only the format.
    ImageReference source = MakeImageView(width, height, ComputeRowBytes(width, format), format, pixels.data());
    FlipImageViewY(source);
    BlitImageView(destination, source, kImageBlitNoScale);
}
}

bool GfxDeviceMetal::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    // The screen: the shell's surfaces become the targets, and the back
    // buffer is read as 8-bit RGBA.
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    MetalBindMainDisplaySurfaces(*this);
    std::vector<uint8_t> pixels;
    TextureFormat format;
    // The caller's buffer must hold width * height * 4 bytes, packed without row padding. If the
    // read fails, it is left untouched.
    if (ReadSurfacePixels(m_BackBufferColor, x, y, width, height, pixels, format))
        BlitFlipped(MakeImageView(width, height, width * 4, kTexFormatRGBA32, rgba), pixels, format, width, height);
    EnsureCommandBuffer();
    m_PassOpen = false;
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    // The active colour target into the image, converted to its format.
    RenderSurfaceBase* color = m_Active.color[0];
    // Memoryless targets exist only in tile memory during a pass, so there is nothing to read
    // afterwards. This is the one case that returns false.
    if (color != nullptr && (color->flags & kMetalSurfaceMemoryless))
        return false;
    // A rectangle that does not fit the image is skipped and not clipped, and the call still
    // returns true.
    if (image.pixels == nullptr || width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.width ||
        destY + height > image.height)
        return true;
    KeepTargetContents();
    std::vector<uint8_t> pixels;
    TextureFormat format;
    // The sub-view limits writing to the rectangle at destX, destY; the rest of the image keeps
    // its pixels.
    if (ReadSurfacePixels(color, left, bottom, width, height, pixels, format))
        BlitFlipped(GetSubImageView(image, destX, destY, width, height), pixels, format, width, height);
    EnsureCommandBuffer();
    m_PassOpen = false;
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                           int height)
{
    // The pass is opened first, so that load actions still waiting, such as a clear, take effect
    // before the target is copied.
    EnsureMetalRenderPass();
    if (!m_PassOpen)
        return;
    RenderSurfaceMetal* source = AsMetal(m_Active.color[0]);
    RenderSurfaceMetal* destination = AsMetal(color);
    if (source == nullptr || destination == nullptr || destination->texture == nullptr)
        return;
    if (source->flags & kMetalSurfaceMemoryless)
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    Metal::Texture* sourceTexture = source->resolveOrStencil != nullptr ? source->resolveOrStencil : source->texture;
    Metal::Texture* destinationTexture = destination->texture;
    if (sourceTexture == nullptr)
        return;
    if (sourceTexture->IsFramebufferOnly())
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return;
    }
    KeepTargetContents();
    // KeepTargetContents does not touch depthStore, so it is set here, while the pass is still
    // open and before EndRenderEncoder closes it.
    if (GetGraphicsCaps()->metal.deferStoreActions && source->samples > 1 && m_Active.depthStore == 3)
        m_Active.depthStore = 0;
    const int sourceHeight = (int)sourceTexture->GetHeight();
    // Three routes, cheapest first: a GPU copy for equal formats, CopyTexture when the whole
    // destination is filled from the origin and can be rendered to, and otherwise a read and
    // conversion on the CPU.
    if (sourceTexture->GetPixelFormat() == destinationTexture->GetPixelFormat())
    {
        EndRenderEncoder();
        Metal::BlitCommandEncoder* encoder = GetBlitEncoder();
        if (encoder != nullptr)
        {
            // The bottom-based y becomes a top row: in a 1080 high source, y 100 with height 200
            // starts at row 780.
            encoder->CopyFromTexture(sourceTexture, 0, 0, Metal::Origin{(uint32_t)x, (uint32_t)(sourceHeight - y - height), 0},
                                     Metal::Size{(uint32_t)width, (uint32_t)height, 1}, destinationTexture, 0, 0,
                                     Metal::Origin{});
            encoder->EndEncoding();
        }
    }
    else if (x == 0 && y == 0 && width == destination->width && height == destination->height &&
             IsRenderableMetalColorFormat(destinationTexture->GetPixelFormat()) && source->textureID.m_ID != 0)
        CopyTexture(source->textureID, destination->textureID);
    else
    {
        // On the CPU, into the destination's own format.
        const Metal::PixelFormatInfo* info = Metal::GetPixelFormatInfo(destinationTexture->GetPixelFormat());
        if (info == nullptr || !Metal::IsExecutableFormat(info->format) || Metal::IsDepthFormat(info->format))
        {
            ErrorString(FormatString("Metal: Cannot grab pixels into a RenderTexture of pixel format %u",
                                     destinationTexture->GetPixelFormat())
                            .c_str());
            m_PassOpen = false;
            return;
        }
        std::vector<uint8_t> pixels;
        TextureFormat format;
        if (ReadSurfacePixels(source, x, y, width, height, pixels, format))
        {
            // Through float RGBA, so that half and float sources keep their values.
            std::vector<float> values((size_t)width * height * 4);
            BlitImageView(MakeImageView(width, height, width * 16, kTexFormatRGBAFloat, values.data()),
                          MakeImageView(width, height, ComputeRowBytes(width, format), format, pixels.data()),
                          kImageBlitNoScale);
            // The result is clipped to the destination, so the two arrays have different row
            // lengths. With width 100 and w 64, row 2 column 3 is texel 203 in values but 131 in
            // converted.
            const int w = std::min(width, destination->width), h = std::min(height, destination->height);
            std::vector<uint8_t> converted((size_t)w * h * info->bytesPerBlock);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    Metal::EncodeColor(*info, &values[((size_t)r * width + c) * 4],
                                       &converted[((size_t)r * w + c) * info->bytesPerBlock]);
            // Rows stay top first, as ReadSurfacePixels gave them, because the destination is a
            // texture with the same row order. That is why BlitFlipped is not used here.
            destinationTexture->ReplaceRegion(Metal::Region::Make2D(0, 0, (uint32_t)w, (uint32_t)h), 0, 0, converted.data(),
                                              (size_t)w * info->bytesPerBlock, (size_t)w * h * info->bytesPerBlock);
        }
        EnsureCommandBuffer();
    }
    // Each route that reaches this point has ended the encoder, so the next draw or clear must
    // begin a pass again.
    m_PassOpen = false;
}
