// Load and store actions, resolves, and the device's two programs, read back
// with getBytes.

#include <cmath>

#include "tests/Metal/MetalLayerTestSupport.h"

using namespace Metal;

namespace
{
    // One format's case: the colour handed to the clear and the bytes a single texel must then
    // hold, in memory order. The length of texel also serves as the format's bytes per texel when
    // the test steps through the read-back image.
    struct ClearCase
    {
        PixelFormat format;
        ClearColor color;
        std::vector<uint8_t> texel;
    };

    uint16_t Half(float v) { return FloatToHalf(v); }
    // Copies n raw bytes into a vector, so that texels can be compared by content with one
    // EXPECT_EQ and are printed when they differ. The caller must own at least n readable bytes at
    // p.
    std::vector<uint8_t> Bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    }
}

TEST_F(MetalLayerTest, LoadActionClearsWriteEveryTexelInTheTargetFormat)
{
    // The same four values in both float encodings: the half array supplies the 8 bytes expected
    // for RGBA16Float, the float array the 16 bytes for RGBA32Float.
    const float f[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const uint16_t h[4] = {Half(0.25f), Half(0.5f), Half(0.75f), Half(1.0f)};
    // Unorm bytes are the value times 255, rounded: 0.5 gives 127.5 and so 128, 0.2 gives 51. In
    // the sRGB case alpha stays linear, so the same 0.5 is 188 in red but 128 in alpha. The
    // one-channel format takes red and drops the 0.9s.
    const ClearCase cases[] = {
        {kPixelFormatRGBA8Unorm, {1.0, 0.5, 0.0, 1.0}, {255, 128, 0, 255}},
        // Blue first in memory.
        {kPixelFormatBGRA8Unorm, {1.0, 0.5, 0.0, 1.0}, {0, 128, 255, 255}},
        // Linear 0.5 is stored as sRGB 188.
        {kPixelFormatRGBA8Unorm_sRGB, {0.5, 0.0, 1.0, 0.5}, {188, 0, 255, 128}},
        {kPixelFormatRGBA16Float, {0.25, 0.5, 0.75, 1.0}, Bytes(h, 8)},
        {kPixelFormatRGBA32Float, {0.25, 0.5, 0.75, 1.0}, Bytes(f, 16)},
        {kPixelFormatR8Unorm, {0.2, 0.9, 0.9, 0.9}, {51}},
    };
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(c.format);
        Texture* target = NewTexture(c.format, 5, 3);
        RenderPassDescriptor* pass = new RenderPassDescriptor();
        pass->ColorAttachment(0)->SetTexture(target);
        pass->ColorAttachment(0)->loadAction = kLoadActionClear;
        pass->ColorAttachment(0)->storeAction = kStoreActionStore;
        pass->ColorAttachment(0)->clearColor = c.color;
        CommandBuffer* cb = queue->GetCommandBuffer();
        // The encoder ends without a draw, so whatever reaches the target comes from the load
        // action alone.
        cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
        Run(cb);
        std::vector<uint8_t> pixels = Read(target);
        // The 5 x 3 target has 15 texels and Read packs its rows tightly, so texel i starts at i *
        // texel.size(). A wrong size has to stop the test here, before the loop indexes past the
        // end.
        ASSERT_EQ(pixels.size(), 15 * c.texel.size());
        for (size_t i = 0; i < 15; ++i)
            ASSERT_EQ(Bytes(&pixels[i * c.texel.size()], c.texel.size()), c.texel) << "texel " << i;
        pass->Release();
        target->Release();
    }
    EXPECT_EQ(GetValidationErrorCount(), 0u);
}

TEST_F(MetalLayerTest, DepthAndStencilClearsAndDontCarePoison)
{
    Texture* color = NewTexture(kPixelFormatRGBA8Unorm, 4, 4);
    Texture* depth = NewTexture(kPixelFormatDepth32Float_Stencil8, 4, 4);
    Texture* memoryless = NewTexture(kPixelFormatRGBA8Unorm, 4, 4, 1, 1, kStorageModeMemoryless);
    // 4 x 4 texels of 4 bytes are 64 bytes, 16 to a row. The value 7 is what would still be there
    // if the don't-care store left the loaded contents alone.
    std::vector<uint8_t> before(64, 7);
    color->ReplaceRegion(Region::Make2D(0, 0, 4, 4), 0, before.data(), 16);

    RenderPassDescriptor* pass = new RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(color);
    pass->ColorAttachment(0)->loadAction = kLoadActionLoad;
    pass->ColorAttachment(0)->storeAction = kStoreActionDontCare;
    // This attachment is given a clear but no store action; its contents are expected to be gone
    // after the pass because of the storage mode.
    pass->ColorAttachment(1)->SetTexture(memoryless);
    pass->ColorAttachment(1)->loadAction = kLoadActionClear;
    pass->DepthAttachment()->SetTexture(depth);
    pass->DepthAttachment()->loadAction = kLoadActionClear;
    pass->DepthAttachment()->clearDepth = 0.0;
    pass->DepthAttachment()->storeAction = kStoreActionStore;
    // Depth and stencil are separate attachments with their own load, clear and store settings,
    // here sharing one combined texture. Both need a store action for the checks below to find
    // their values.
    pass->StencilAttachment()->SetTexture(depth);
    pass->StencilAttachment()->loadAction = kLoadActionClear;
    pass->StencilAttachment()->clearStencil = 9;
    pass->StencilAttachment()->storeAction = kStoreActionStore;
    CommandBuffer* cb = queue->GetCommandBuffer();
    cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
    // Run returns only after completion. The checks below look straight into GetStorage(), so they
    // depend on the pass having finished.
    Run(cb);

    // A don't-care store leaves poison where the loaded bytes were.
    EXPECT_EQ(Read(color), std::vector<uint8_t>(64, kPoisonByte));
    // Memoryless contents end with their pass.
    EXPECT_EQ(memoryless->GetStorage().planes[0], std::vector<uint8_t>(64, kPoisonByte));
    // The combined format keeps 8 bytes per texel in one plane: the depth float in bytes 0 to 3
    // and the stencil value in byte 4. Offset 8 * 5 = 40 is texel 5, which is (1,1) in a texture 4
    // wide.
    const std::vector<uint8_t>& d = depth->GetStorage().planes[0];
    float value;
    // Copying the bytes out avoids reading a float through a pointer into a byte array, which the
    // aliasing rules forbid.
    std::memcpy(&value, &d[8 * 5], 4);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(d[8 * 5 + 4], 9);
    EXPECT_EQ(GetValidationErrorCount(), 0u);
    pass->Release();
    color->Release();
    depth->Release();
    memoryless->Release();
}

// Runs two passes over the same multisampled texture. The first clears, keeps the samples and
// resolves; the test then edits two samples by hand, and the second pass loads and resolves them
// so that the average is visible.
TEST_F(MetalLayerTest, MultisampleResolveAveragesSamplesIntoTheResolveTexture)
{
    Texture* msaa = NewTexture(kPixelFormatRGBA8Unorm, 3, 2, 1, 4);
    Texture* resolved = NewTexture(kPixelFormatRGBA8Unorm, 3, 2);
    // Samples 0 and 1 of texel (1,0) differ from 2 and 3.
    RenderPassDescriptor* pass = new RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(msaa);
    pass->ColorAttachment(0)->loadAction = kLoadActionClear;
    pass->ColorAttachment(0)->clearColor = ClearColor{1.0, 0.0, 0.2, 1.0};
    // Storing as well as resolving matters: the second pass loads these samples again, and a
    // resolve-only store would have poisoned them.
    pass->ColorAttachment(0)->storeAction = kStoreActionStoreAndMultisampleResolve;
    pass->ColorAttachment(0)->SetResolveTexture(resolved);
    CommandBuffer* cb = queue->GetCommandBuffer();
    cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
    Run(cb);
    std::vector<uint8_t> first = Read(resolved);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4), (std::vector<uint8_t>{255, 0, 51, 255}));

    // The samples of a texel lie next to each other, 4 bytes each, so a texel with 4 samples takes
    // 16 bytes and (1,0) starts at byte 16. texel[0] is then the red of sample 0 and texel[4] the
    // red of sample 1.
    uint8_t* texel = msaa->GetStorage().planes[0].data() + 4 * 4; // texel (1,0), sample 0
    texel[0] = 0;
    texel[4] = 0;
    // The load keeps the two edited samples; leaving the clear in place would overwrite them
    // before the resolve.
    pass->ColorAttachment(0)->loadAction = kLoadActionLoad;
    pass->ColorAttachment(0)->storeAction = kStoreActionMultisampleResolve;
    cb = queue->GetCommandBuffer();
    cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
    Run(cb);
    std::vector<uint8_t> second = Read(resolved);
    // The resolved texture has one sample per texel, so byte 4 is the red of texel (1,0). The mean
    // of 127.5 rounds up to 128, while texel (0,0), with four equal samples, stays at 255.
    EXPECT_EQ(second[4], 128); // (0 + 0 + 255 + 255) / 4
    EXPECT_EQ(second[0], 255);
    // A resolve-only store leaves the samples undefined.
    EXPECT_EQ(msaa->GetStorage().planes[0][0], kPoisonByte);
    pass->Release();
    msaa->Release();
    resolved->Release();
}

namespace
{
    // The vertex body applies no transform, yet the tests expect a transformed, coloured quad: the
    // pixels come from the built-in program the layer picks for the pipeline, which the first quad
    // test checks to be kProgramClear. VGlobals fixes the layout of vertex buffer 0: the object
    // matrix in the first 64 bytes, the view-projection matrix in the next 64.
    const char* kClearSource =
        "#include <metal_stdlib>\nusing namespace metal;\n"
        "struct VGlobals { float4 hlslcc_mtx4x4velmo_ObjectToWorld[4]; float4 hlslcc_mtx4x4velmo_MatrixVP[4]; };\n"
        "vertex Out mtlClearVertexShader(In in [[stage_in]], constant VGlobals& g [[buffer(0)]]) { Out o; return o; }\n"
        "fragment half4 mtlClearFragmentShader(Out in [[stage_in]]) { return in.color; }\n";
    // Source for the pipeline expected to map to kProgramFinalBlit. It has a single float4
    // attribute, with the clip position in xy and the texture coordinate in zw, and samples
    // fragment texture 0.
    const char* kBlitSource =
        "vertex v2f vprog(float4 in_pos [[attribute(0)]]) { v2f o; return o; }\n"
        "fragment half4 fshader(v2f i [[stage_in]], texture2d<half> tex [[texture(0)]]) { return tex.sample(s, i.uv); }\n";

    // Builds a pipeline whose vertices come from buffer index 1, leaving index 0 to the constants.
    // The library, functions and descriptors are released before returning, so the caller owns
    // only the returned state and must release it. The colour attribute is added for the clear
    // program and left out for the blit.
    RenderPipelineState* MakePipeline(Device* device, const char* source, const char* vertex, const char* fragment,
                                      PixelFormat format, bool withColor)
    {
        Library* library = device->NewLibraryWithSource(source, nullptr, nullptr);
        RenderPipelineDescriptor* d = new RenderPipelineDescriptor();
        Function* v = library->NewFunctionWithName(vertex);
        Function* f = library->NewFunctionWithName(fragment);
        d->SetVertexFunction(v);
        d->SetFragmentFunction(f);
        d->ColorAttachment(0)->pixelFormat = format;
        VertexDescriptor* vd = new VertexDescriptor();
        vd->Attribute(0)->format = kVertexFormatFloat4;
        vd->Attribute(0)->bufferIndex = 1;
        if (withColor)
        {
            vd->Attribute(1)->format = kVertexFormatFloat4;
            vd->Attribute(1)->offset = 16;
            vd->Attribute(1)->bufferIndex = 1;
        }
        // A float4 position takes 16 bytes, and a float4 colour at offset 16 brings the vertex to
        // 32. The stride must match the vertex arrays the tests build, or every vertex after the
        // first is read from the wrong place.
        vd->Layout(1)->stride = withColor ? 32 : 16;
        d->SetVertexDescriptor(vd);
        RenderPipelineState* state = device->NewRenderPipelineStateWithDescriptor(d, nullptr);
        vd->Release();
        v->Release();
        f->Release();
        d->Release();
        library->Release();
        return state;
    }

    // Writes 16 floats, so m needs room for 64 bytes. The diagonal sits at 0, 5, 10 and 15;
    // callers that add a translation put it at 12 and 13, the column-major places.
    void Identity(float* m)
    {
        std::memset(m, 0, 64);
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
}

// Draws a green quad over a target cleared to red, with a viewport and a scissor rectangle that
// overlap only in part, then checks each texel for which of the two colours it holds.
TEST_F(MetalLayerTest, ClearQuadFillsInsideViewportAndScissorUnderTheWriteMask)
{
    const uint32_t W = 8, H = 6;
    Texture* target = NewTexture(kPixelFormatRGBA8Unorm, W, H);
    RenderPipelineState* pipeline = MakePipeline(device, kClearSource, "mtlClearVertexShader", "mtlClearFragmentShader",
                                                 kPixelFormatRGBA8Unorm, true);
    // Both checks are fatal: the next line dereferences the pipeline, and the pixel checks mean
    // nothing unless the clear program is the one that runs.
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->GetBuiltinProgram(), kProgramClear);
    // Model: identity; view-projection: 0..1 to clip space.
    float constants[32];
    Identity(constants);
    Identity(constants + 16);
    // Scale 2 and translation -1 map the quad's 0..1 corners to clip space: 0 becomes -1 and 1
    // becomes 2 - 1 = 1, so the quad fills exactly the viewport.
    constants[16 + 0] = 2.0f;
    constants[16 + 5] = 2.0f;
    constants[16 + 12] = -1.0f;
    constants[16 + 13] = -1.0f;
    Buffer* vgl = device->NewBufferWithBytes(constants, sizeof(constants), 0);
    // Each vertex is 8 floats, a position and then the colour green, matching the 32-byte stride
    // MakePipeline sets when it is asked for colour.
    const float quad[] = {0, 0, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f, 0, 1, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f,
                          1, 1, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f, 1, 0, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f};
    Buffer* vertices = device->NewBufferWithBytes(quad, sizeof(quad), 0);
    // Two triangles that share the diagonal between corners 0 and 2.
    const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
    Buffer* indexBuffer = device->NewBufferWithBytes(indices, sizeof(indices), 0);

    RenderPassDescriptor* pass = new RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(target);
    // A load-action clear covers the whole target whatever the viewport or scissor, which is why
    // texels outside the quad are expected to be red.
    pass->ColorAttachment(0)->loadAction = kLoadActionClear;
    pass->ColorAttachment(0)->clearColor = ClearColor{1.0, 0.0, 0.0, 1.0};
    pass->ColorAttachment(0)->storeAction = kStoreActionStore;
    CommandBuffer* cb = queue->GetCommandBuffer();
    RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(pass);
    e->SetRenderPipelineState(pipeline);
    // The viewport spans x 2 to 5 and y 1 to 4. The scissor set next ends at x = 5, exclusive, and
    // cuts off column 5.
    e->SetViewport(Viewport{2, 1, 4, 4, 0, 1});
    e->SetScissorRect(ScissorRect{0, 0, 5, 6});
    e->SetVertexBuffer(vgl, 0, 0);
    e->SetVertexBuffer(vertices, 0, 1);
    e->DrawIndexedPrimitives(kPrimitiveTypeTriangle, 6, kIndexTypeUInt16, indexBuffer, 0);
    e->EndEncoding();
    Run(cb);

    std::vector<uint8_t> pixels = Read(target);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
        {
            // The overlap of viewport and scissor: columns 2 to 4 and rows 1 to 4, 12 of the 48
            // texels.
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            const uint8_t* p = &pixels[(y * W + x) * 4];
            EXPECT_EQ(p[0], inside ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[1], inside ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(GetValidationErrorCount(), 0u);
    pass->Release();
    pipeline->Release();
    vgl->Release();
    vertices->Release();
    indexBuffer->Release();
    target->Release();
}

TEST_F(MetalLayerTest, ClearQuadKeepsMaskedChannels)
{
    Texture* target = NewTexture(kPixelFormatRGBA8Unorm, 2, 2);
    // The pipeline is put together here because MakePipeline offers neither a write mask nor a
    // colour attribute made of bytes.
    Library* library = device->NewLibraryWithSource(kClearSource, nullptr, nullptr);
    RenderPipelineDescriptor* d = new RenderPipelineDescriptor();
    Function* v = library->NewFunctionWithName("mtlClearVertexShader");
    Function* f = library->NewFunctionWithName("mtlClearFragmentShader");
    d->SetVertexFunction(v);
    d->SetFragmentFunction(f);
    d->ColorAttachment(0)->pixelFormat = kPixelFormatRGBA8Unorm;
    // Only green and alpha may be written; red and blue must keep the 255 that the load action put
    // there.
    d->ColorAttachment(0)->writeMask = kColorWriteGreen | kColorWriteAlpha;
    VertexDescriptor* vd = new VertexDescriptor();
    vd->Attribute(0)->format = kVertexFormatFloat4;
    vd->Attribute(0)->bufferIndex = 1;
    // The colour is four normalised bytes after the 16-byte position, hence the stride of 20 and
    // the 20-byte steps when the vertices are packed below.
    vd->Attribute(1)->format = kVertexFormatUChar4Normalized;
    vd->Attribute(1)->offset = 16;
    vd->Attribute(1)->bufferIndex = 1;
    vd->Layout(1)->stride = 20;
    d->SetVertexDescriptor(vd);
    RenderPipelineState* pipeline = device->NewRenderPipelineStateWithDescriptor(d, nullptr);
    float constants[32];
    // Both matrices are the identity, so the vertex positions are used as clip coordinates
    // unchanged.
    Identity(constants);
    Identity(constants + 16);
    Buffer* vgl = device->NewBufferWithBytes(constants, sizeof(constants), 0);
    // A clip-space strip over everything, colour (10, 20, 30, 40).
    uint8_t bytes[4 * 20];
    // Strip order, left pair and then right pair: triangles 0-1-2 and 1-2-3 together cover all of
    // clip space.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        float p[4] = {corners[i][0], corners[i][1], 0.5f, 1.0f};
        std::memcpy(bytes + 20 * i, p, 16);
        const uint8_t c[4] = {10, 20, 30, 40};
        std::memcpy(bytes + 20 * i + 16, c, 4);
    }
    Buffer* vertices = device->NewBufferWithBytes(bytes, sizeof(bytes), 0);
    RenderPassDescriptor* pass = new RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(target);
    pass->ColorAttachment(0)->loadAction = kLoadActionClear;
    pass->ColorAttachment(0)->clearColor = ClearColor{1, 1, 1, 1};
    pass->ColorAttachment(0)->storeAction = kStoreActionStore;
    CommandBuffer* cb = queue->GetCommandBuffer();
    RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(pass);
    e->SetRenderPipelineState(pipeline);
    e->SetVertexBuffer(vgl, 0, 0);
    e->SetVertexBuffer(vertices, 0, 1);
    e->DrawPrimitives(kPrimitiveTypeTriangleStrip, 0, 4);
    e->EndEncoding();
    Run(cb);
    // Every texel mixes both sources: 255 from the clear in red and blue, 20 and 40 from the quad
    // in green and alpha. A byte n read as n / 255 is stored as n again, so the match is exact.
    EXPECT_EQ(Read(target), (std::vector<uint8_t>{255, 20, 255, 40, 255, 20, 255, 40, 255, 20, 255, 40, 255, 20, 255, 40}));
    pass->Release();
    pipeline->Release();
    vd->Release();
    v->Release();
    f->Release();
    d->Release();
    library->Release();
    vgl->Release();
    vertices->Release();
    target->Release();
}

TEST_F(MetalLayerTest, FinalBlitSamplesLinearlyWithClampedEdgesIntoTheViewport)
{
    // A 2x1 source into a 4x4 target, aspect-fitted to rows 1 and 2.
    Texture* source = NewTexture(kPixelFormatRGBA8Unorm, 2, 1);
    // Texel 0 is black and texel 1 is (200, 100, 40), so each blitted channel is simply the weight
    // of texel 1 times that channel.
    const uint8_t texels[] = {0, 0, 0, 255, 200, 100, 40, 255};
    source->ReplaceRegion(Region::Make2D(0, 0, 2, 1), 0, texels, 8);
    Texture* target = NewTexture(kPixelFormatBGRA8Unorm, 4, 4);
    RenderPipelineState* pipeline = MakePipeline(device, kBlitSource, "vprog", "fshader", kPixelFormatBGRA8Unorm, false);
    ASSERT_EQ(pipeline->GetBuiltinProgram(), kProgramFinalBlit);
    // Each vertex is x, y, u, v. v is 0 at the top edge (y = 1), so the first row of the source
    // lands at the top of the viewport.
    const float quad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
    Buffer* vertices = device->NewBufferWithBytes(quad, sizeof(quad), 0);
    const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
    Buffer* indexBuffer = device->NewBufferWithBytes(indices, sizeof(indices), 0);
    RenderPassDescriptor* pass = new RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(target);
    pass->ColorAttachment(0)->loadAction = kLoadActionClear;
    pass->ColorAttachment(0)->clearColor = ClearColor{0, 0, 0, 1};
    pass->ColorAttachment(0)->storeAction = kStoreActionStore;
    CommandBuffer* cb = queue->GetCommandBuffer();
    RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(pass);
    // The viewport is 4 wide and 2 high, starting at row 1. Rows 0 and 3 receive no fragments and
    // keep the opaque black of the clear.
    e->SetViewport(Viewport{0, 1, 4, 2, 0, 1});
    e->SetRenderPipelineState(pipeline);
    e->SetVertexBuffer(vertices, 0, 1);
    e->SetFragmentTexture(source, 0);
    e->DrawIndexedPrimitives(kPrimitiveTypeTriangle, 6, kIndexTypeUInt16, indexBuffer, 0);
    e->EndEncoding();
    Run(cb);
    std::vector<uint8_t> pixels = Read(target);
    // Column x samples u = (x + 0.5) / 4: weights of texel 1 are 0, 0.25,
    // 0.75, 1 (clamped at both edges).
    const float weights[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            const uint8_t* p = &pixels[(y * 4 + x) * 4];
            bool inside = y == 1 || y == 2;
            // In source texels the sample point is u * 2 - 0.5: column 0 gives -0.25, clamped to
            // 0, and column 1 gives 0.25. Red over the columns is thus 0, 50, 150, 200 and blue 0,
            // 10, 30, 40.
            int red = inside ? (int)std::lround(200 * weights[x]) : 0;
            int blue = inside ? (int)std::lround(40 * weights[x]) : 0;
            // The target is BGRA, so red is byte 2 and blue byte 0. A difference of one step is
            // accepted for the filtered values, while alpha must be exact.
            EXPECT_NEAR(p[2], red, 1) << x << "," << y;
            EXPECT_NEAR(p[0], blue, 1) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    pass->Release();
    pipeline->Release();
    vertices->Release();
    indexBuffer->Release();
    source->Release();
    target->Release();
}

// Compares the 8-bit table conversions with the general float ones, bit for bit, in both
// directions. No device is involved, so this is a plain TEST without the fixture.
TEST(MetalPixelTables, Unorm8TablesGiveTheFloatConversionsBits)
{
    const PixelFormat formats[] = {kPixelFormatA8Unorm,      kPixelFormatR8Unorm,          kPixelFormatR8Unorm_sRGB,
                                   kPixelFormatRG8Unorm_sRGB, kPixelFormatRGBA8Unorm,      kPixelFormatRGBA8Unorm_sRGB,
                                   kPixelFormatBGRA8Unorm,    kPixelFormatBGRA8Unorm_sRGB};
    // Inputs at and beyond the ends of the range: both encoders must treat negatives, negative
    // zero, values above 1 and infinity alike.
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1.0f, 1.5f, INFINITY};
    // A sweep of [0, 1] and every value near the points where either
    // encoding steps from one byte to the next.
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 65537)
    {
        // Non-negative floats sort in the order of their bit patterns, and 0x3f800000 is 1.0f, so
        // counting through the bits walks from 0 to 1 with the samples densest near zero.
        float v;
        std::memcpy(&v, &bits, 4);
        values.push_back(v);
    }
    for (int k = 1; k < 256; ++k)
    {
        // s is where rounding moves from byte k - 1 to k: for k = 128 it is 127.5 / 255 = 0.5. The
        // loop below also takes the linear value that sRGB encodes to s, about 0.214 for that k,
        // so both kinds of format are probed at their own steps.
        double s = (k - 0.5) / 255.0;
        for (double step : {s, s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4)})
        {
            // Takes the float nearest the step and 64 neighbouring floats on each side, one
            // representable value at a time, so a threshold that is off by a single float is
            // noticed.
            float down = (float)step, up = down;
            values.push_back(down);
            for (int i = 0; i < 64; ++i)
            {
                values.push_back(down = std::nextafter(down, -1.0f));
                values.push_back(up = std::nextafter(up, 2.0f));
            }
        }
    }
    for (PixelFormat format : formats)
    {
        SCOPED_TRACE(format);
        const PixelFormatInfo& info = *GetPixelFormatInfo(format);
        // The table functions are meant for 8-bit unorm formats only, so a format outside that
        // group must stop the test before they are called.
        ASSERT_TRUE(IsUnorm8Format(info));
        for (int b = 0; b < 256; ++b)
        {
            // Four different functions of b, so the channels of a texel mostly differ and a
            // swapped channel shows up: b = 1 gives 1, 254, 7 and 91.
            const uint8_t texel[4] = {(uint8_t)b, (uint8_t)(255 - b), (uint8_t)(b * 7), (uint8_t)(b ^ 0x5a)};
            float generic[4], table[4];
            DecodeColor(info, texel, generic);
            DecodeUnorm8(info, texel, table);
            // memcmp compares the bits, which is stricter than ==: 0.0f and -0.0f would count as
            // different.
            ASSERT_EQ(0, std::memcmp(generic, table, sizeof(generic))) << "byte " << b;
        }
        for (size_t i = 0; i < values.size(); ++i)
        {
            // A window of four neighbouring values that wraps at the end. As i advances, each
            // value passes through all four channels, which matters because sRGB formats encode
            // alpha differently from colour.
            const float rgba[4] = {values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()],
                                   values[(i + 3) % values.size()]};
            // Both buffers start at zero, so bytes that a format of fewer than four channels does
            // not write compare equal.
            uint8_t generic[4] = {}, table[4] = {};
            EncodeColor(info, rgba, generic);
            EncodeUnorm8(info, rgba, table);
            ASSERT_EQ(Bytes(generic, 4), Bytes(table, 4)) << "value " << values[i];
        }
    }
    EXPECT_TRUE(Unorm8BlendsOfEqualTexelsKeepThem());
}

namespace
{
    // One run of ResolveAndBlit. The width and height are those of the multisampled and resolved
    // textures; the sizes of the blit targets are derived from them.
    struct ConversionCase
    {
        PixelFormat format;   // of the multisampled and resolved textures
        PixelFormat target;   // of the blit's target
        uint32_t samples;
        uint32_t width, height;
    };

    // Multisampled texels of random bytes (sample 0 of some texels differs
    // from the rest, as at triangle edges; halves are values in [0, 1]),
    // resolved, then blitted into a target at texel centres and scaled.
    // Returns the resolved bytes and both blits' bytes.
    std::vector<std::vector<uint8_t>> ResolveAndBlit(Device* device, const ConversionCase& c)
    {
        // The fixture's NewTexture works only on the fixture's own device, while this function
        // also runs on the reference device. The texture returned belongs to the caller.
        auto texture = [&](PixelFormat format, uint32_t w, uint32_t h, uint32_t samples) {
            TextureDescriptor* d = TextureDescriptor::Texture2DDescriptor(format, w, h, false);
            d->sampleCount = samples;
            d->textureType = samples > 1 ? kTextureType2DMultisample : kTextureType2D;
            d->usage = kTextureUsageRenderTarget | kTextureUsageShaderRead;
            return device->NewTextureWithDescriptor(d);
        };
        auto read = [](Texture* t) {
            const PixelFormatInfo* info = GetPixelFormatInfo(t->GetPixelFormat());
            size_t row = RowBytes(*info, t->GetWidth());
            std::vector<uint8_t> out(row * t->GetHeight());
            EXPECT_TRUE(t->GetBytes(out.data(), row, Region::Make2D(0, 0, t->GetWidth(), t->GetHeight()), 0));
            return out;
        };
        CommandQueue* queue = device->NewCommandQueue();
        Texture* msaa = texture(c.format, c.width, c.height, c.samples);
        Texture* resolved = texture(c.format, c.width, c.height, 1);
        TextureStorage& storage = msaa->GetStorage();
        const size_t size = storage.info.bytesPerBlock;
        // The seed is fixed, so two calls with the same case fill their textures with identical
        // bytes. Comparing the results of two devices relies on this.
        uint32_t seed = 12345;
        // A linear congruential generator, with unsigned arithmetic wrapping at 32 bits. The shift
        // drops the low bits, which repeat after very short periods.
        auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
            {
                // Samples of a texel are stored together, so a texel is samples * size bytes wide:
                // with 4 samples of 4 bytes, x = 2 starts 32 bytes into its row.
                uint8_t* texel = storage.Plane(0, 0) + y * storage.RowPitch(0) + (size_t)x * c.samples * size;
                // About one texel in four is an edge. Two in three, outside the first column,
                // repeat their left neighbour, which gives runs of equal texels among the random
                // ones.
                bool edge = next() % 4 == 0, flat = next() % 3 != 0 && x > 0;
                for (uint32_t s = 0; s < c.samples; ++s)
                {
                    uint8_t* sample = texel + s * size;
                    // Samples after the first copy sample 0, except sample 1 of an edge texel,
                    // which falls through to values of its own. Sample 0 must therefore be filled
                    // first, as the loop order ensures.
                    if (s > 0 && !(edge && s == 1))
                        std::memcpy(sample, texel, size);
                    else if (flat && s == 0)
                        std::memcpy(sample, texel - c.samples * size, size); // as its left neighbour
                    else if (storage.info.kind == kKindHalf)
                        for (size_t i = 0; i < size; i += 2)
                        {
                            // Halves are built from values in [0, 1] because random bytes could
                            // form infinities or NaNs.
                            uint16_t h = FloatToHalf((next() % 1000) / 999.0f);
                            std::memcpy(sample + i, &h, 2);
                        }
                    else
                        for (size_t i = 0; i < size; ++i)
                            sample[i] = (uint8_t)next();
                }
            }
        RenderPassDescriptor* resolve = new RenderPassDescriptor();
        resolve->ColorAttachment(0)->SetTexture(msaa);
        // The samples were written by hand, so the pass has to load them; it draws nothing and
        // exists only for the resolve in its store action.
        resolve->ColorAttachment(0)->loadAction = kLoadActionLoad;
        resolve->ColorAttachment(0)->storeAction = kStoreActionMultisampleResolve;
        resolve->ColorAttachment(0)->SetResolveTexture(resolved);
        CommandBuffer* cb = queue->GetCommandBuffer();
        cb->RenderCommandEncoderWithDescriptor(resolve)->EndEncoding();
        cb->Commit();
        // The wait must come before the read: the resolved texture is filled when the command
        // buffer runs, not when the pass is encoded.
        cb->WaitUntilCompleted();
        std::vector<std::vector<uint8_t>> out = {read(resolved)};

        RenderPipelineState* pipeline = MakePipeline(device, kBlitSource, "vprog", "fshader", c.target, false);
        const float quad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        Buffer* vertices = device->NewBufferWithBytes(quad, sizeof(quad), 0);
        const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
        Buffer* indexBuffer = device->NewBufferWithBytes(indices, sizeof(indices), 0);
        for (uint32_t scale : {1u, 3u})
        {
            // At scale 1 the target has the size of the source, so each sample point is a texel
            // centre. At scale 3 one column is added (width 37 becomes 112), so the horizontal
            // ratio is not a whole number and the filter weights vary along a row.
            Texture* target = texture(c.target, c.width * scale + scale / 2, c.height * scale, 1);
            RenderPassDescriptor* pass = new RenderPassDescriptor();
            pass->ColorAttachment(0)->SetTexture(target);
            pass->ColorAttachment(0)->loadAction = kLoadActionClear;
            pass->ColorAttachment(0)->storeAction = kStoreActionStore;
            cb = queue->GetCommandBuffer();
            RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(pass);
            e->SetRenderPipelineState(pipeline);
            e->SetVertexBuffer(vertices, 0, 1);
            e->SetFragmentTexture(resolved, 0);
            e->DrawIndexedPrimitives(kPrimitiveTypeTriangle, 6, kIndexTypeUInt16, indexBuffer, 0);
            e->EndEncoding();
            cb->Commit();
            cb->WaitUntilCompleted();
            // The results are kept in a fixed order that the caller indexes: the resolve, the blit
            // at scale 1, the blit at scale 3.
            out.push_back(read(target));
            pass->Release();
            target->Release();
        }
        pipeline->Release();
        vertices->Release();
        indexBuffer->Release();
        resolve->Release();
        msaa->Release();
        resolved->Release();
        queue->Release();
        return out;
    }
}

// Runs each case on the fixture's device and on one with table conversions switched off, and
// requires identical bytes. The cases mix 2 and 4 samples, odd sizes down to a single texel, sRGB
// to linear targets and back, and a half-float source.
TEST_F(MetalLayerTest, ResolvesAndTheFinalBlitGiveTheFloatConversionsBytes)
{
    const ConversionCase cases[] = {
        {kPixelFormatBGRA8Unorm_sRGB, kPixelFormatBGRA8Unorm_sRGB, 2, 37, 9},
        {kPixelFormatBGRA8Unorm_sRGB, kPixelFormatBGRA8Unorm_sRGB, 4, 5, 3},
        {kPixelFormatBGRA8Unorm, kPixelFormatBGRA8Unorm, 2, 1, 1},
        {kPixelFormatBGRA8Unorm, kPixelFormatBGRA8Unorm_sRGB, 4, 23, 6},
        {kPixelFormatRGBA8Unorm_sRGB, kPixelFormatBGRA8Unorm, 2, 16, 16},
        {kPixelFormatRGBA8Unorm, kPixelFormatRGBA8Unorm, 4, 31, 4},
        {kPixelFormatRG8Unorm_sRGB, kPixelFormatRGBA8Unorm_sRGB, 2, 9, 5},
        {kPixelFormatRGBA16Float, kPixelFormatBGRA8Unorm_sRGB, 4, 11, 3},
    };
    DeviceConfig floats;
    floats.tableConversions = false;
    // The test creates this second device itself, so it must also be released here for the
    // fixture's count of live objects to balance.
    Device* reference = new Device(floats);
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " -> " << c.target << ", " << c.samples << " samples, " << c.width
                                        << "x" << c.height);
        std::vector<std::vector<uint8_t>> table = ResolveAndBlit(device, c), generic = ResolveAndBlit(reference, c);
        // Guards the three indexed comparisons that follow: the resolve and the two blits.
        ASSERT_EQ(table.size(), 3u);
        EXPECT_EQ(table[0], generic[0]) << "resolve";
        EXPECT_EQ(table[1], generic[1]) << "blit at texel centres";
        EXPECT_EQ(table[2], generic[2]) << "scaled blit";
        // At a texel centre the linear filter returns that texel alone, so with equal formats
        // decoding and encoding must give back the same bytes. With differing formats the bytes
        // may change, and only the two devices are compared.
        if (c.format == c.target)
            EXPECT_EQ(table[1], table[0]) << "a blit at texel centres keeps the bytes";
    }
    // Its executor lets go of the last command buffers after they report
    // completion: the fixture counts live objects once both devices are idle.
    reference->WaitIdle();
    reference->Release();
    EXPECT_EQ(0u, GetValidationErrorCount()) << GetLastValidationError();
}
