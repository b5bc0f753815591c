// Blits and copies, execution order and completion, validation, libraries,
// object lifetimes and drawables.

#include <atomic>
#include <thread>

#include "tests/Metal/MetalLayerTestSupport.h"

using namespace Metal;

// Tests drive the device and queue of the shared test fixture from end to end: work is encoded on
// a command buffer, the encoder is ended, the buffer is run or committed, and the resulting bytes,
// statuses or counts are checked from the CPU. Validation errors and live objects are counted
// outside the objects under test, so tests reset the error count or compare with an earlier
// reading. Where a test must look at work before it runs, it turns on HoldCompletion before the
// commit and turns it off before waiting. Objects made by New calls are released by hand, while
// command buffers, encoders and drawables are left to an autorelease pool.
TEST_F(MetalLayerTest, TextureAndBufferCopiesMoveTheBytesOfTheirRegions)
{
    Texture* a = NewTexture(kPixelFormatRGBA8Unorm, 4, 4);
    Texture* b = NewTexture(kPixelFormatRGBA8Unorm, 4, 4);
    // 4 x 4 texels of 4 bytes make 64 bytes, with 16 to a row. Each byte holds its own index, so a
    // texel copied from the wrong place shows up as a wrong value.
    std::vector<uint8_t> pattern(64);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (uint8_t)i;
    a->ReplaceRegion(Region::Make2D(0, 0, 4, 4), 0, pattern.data(), 16);
    Buffer* src = device->NewBufferWithBytes(pattern.data(), 64, 0);
    Buffer* dst = device->NewBufferWithLength(64, 0);

    CommandBuffer* cb = queue->GetCommandBuffer();
    BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
    // Texels (1,1)-(2,2) of a to (0,2) of b; bytes 8..23 of src to 40.
    blit->CopyFromTexture(a, 0, 0, Origin{1, 1, 0}, Size{2, 2, 1}, b, 0, 0, Origin{0, 2, 0});
    blit->CopyFromBuffer(src, 8, dst, 40, 16);
    blit->EndEncoding();
    Run(cb);

    std::vector<uint8_t> out = Read(b);
    // For y = 0, x = 0, c = 0 this compares out[32], the start of row 2 in b, with pattern[20],
    // texel (1,1) of a.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(out[((2 + y) * 4 + x) * 4 + c], pattern[((1 + y) * 4 + 1 + x) * 4 + c]);
    EXPECT_EQ(out[0], 0); // outside the copied region
    EXPECT_EQ(std::memcmp(dst->Data() + 40, pattern.data() + 8, 16), 0);
    // The copy fills bytes 40 to 55. The byte just before must keep its initial zero; a copy
    // landing one byte early would put the value 8 here.
    EXPECT_EQ(dst->Data()[39], 0);
    a->Release();
    b->Release();
    src->Release();
    dst->Release();
}

TEST_F(MetalLayerTest, GenerateMipmapsAveragesTwoByTwoBlocks)
{
    // Three levels take the size from 4x2 to 2x1 to 1x1, so the last step has only one row to
    // average.
    Texture* t = NewTexture(kPixelFormatRGBA8Unorm, 4, 2, 3);
    // Red channel 0, 40, 80, 120 / 160, 200, 240, 255 in rows.
    const uint8_t reds[8] = {0, 40, 80, 120, 160, 200, 240, 255};
    // Green, blue and alpha stay at 255 throughout, so only red varies and the alpha check below
    // expects an average of equal values to be unchanged.
    std::vector<uint8_t> level0(32, 255);
    for (int i = 0; i < 8; ++i)
        level0[i * 4] = reds[i];
    t->ReplaceRegion(Region::Make2D(0, 0, 4, 2), 0, level0.data(), 16);
    CommandBuffer* cb = queue->GetCommandBuffer();
    BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
    blit->GenerateMipmapsForTexture(t);
    blit->EndEncoding();
    Run(cb);
    std::vector<uint8_t> level1 = Read(t, 1);
    ASSERT_EQ(level1.size(), 8u);
    EXPECT_EQ(level1[0], 100);  // (0 + 40 + 160 + 200) / 4
    // The sum is 695, and 173.75 must round to nearest; truncation would give 173.
    EXPECT_EQ(level1[4], 174);  // (80 + 120 + 240 + 255) / 4 = 173.75
    EXPECT_EQ(level1[3], 255);
    std::vector<uint8_t> level2 = Read(t, 2);
    // With a height of 1 the same row counts twice: (100 + 174 + 100 + 174) / 4 = 137.
    EXPECT_EQ(level2[0], 137); // (100 + 174) / 2 over the clamped 2x1 level
    t->Release();
}

TEST_F(MetalLayerTest, CommandBuffersCompleteInCommitOrderAndReadsBeforeCompletionSeeOldBytes)
{
    Buffer* src = device->NewBufferWithLength(16, 0);
    Buffer* dst = device->NewBufferWithLength(16, 0);
    std::memset(src->Contents(), 0xAB, 16);
    std::vector<int> order;
    std::mutex lock;
    // The hold has to be in place before the first commit, or a buffer could finish before the
    // status and old bytes are checked.
    device->HoldCompletion(true);
    std::vector<CommandBuffer*> buffers;
    for (int i = 0; i < 3; ++i)
    {
        CommandBuffer* cb = queue->GetCommandBuffer();
        // Only the first buffer carries work. The other two are empty and must still wait their
        // turn.
        if (i == 0)
        {
            BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
            blit->CopyFromBuffer(src, 0, dst, 0, 16);
            blit->EndEncoding();
        }
        // The handler takes i by value but order and lock by reference, so those locals must
        // outlive every handler; the wait on the last buffer ensures that. The status must already
        // read completed when the handler runs, and the mutex covers handlers called on another
        // thread.
        cb->AddCompletedHandler([&order, &lock, i](CommandBuffer* done) {
            EXPECT_EQ(done->GetStatus(), kStatusCompleted);
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(i);
        });
        cb->Commit();
        buffers.push_back(cb);
    }
    // Held: nothing ran, the copy's destination still has its old bytes.
    EXPECT_EQ(buffers[0]->GetStatus(), kStatusCommitted);
    EXPECT_EQ(static_cast<uint8_t*>(dst->Contents())[0], 0);
    device->HoldCompletion(false);
    // Waiting on the last buffer alone must be enough for all three. The vector is then read
    // without the lock, which relies on the handlers having returned before the wait does.
    buffers[2]->WaitUntilCompleted();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(static_cast<uint8_t*>(dst->Contents())[15], 0xAB);
    src->Release();
    dst->Release();
}

namespace
{
    // Holds one valid set of objects for the validation tests, plus pipelines that each differ
    // from the good one in a single property. The destructor releases everything except the
    // device, which is borrowed. Pass it by reference, since a copy would release the same objects
    // twice.
    struct Fixture
    {
        Device* device;
        Texture* color = nullptr;
        Texture* framebufferOnly = nullptr;
        Buffer* vertices = nullptr;
        Buffer* indices = nullptr;
        RenderPipelineState* pipeline = nullptr;
        RenderPipelineState* msaaPipeline = nullptr;
        RenderPipelineState* otherFormat = nullptr;
        RenderPassDescriptor* pass = nullptr;

        explicit Fixture(Device* d) : device(d)
        {
            // The descriptor comes from a factory method and not from new, so it has no matching
            // release here.
            TextureDescriptor* td = TextureDescriptor::Texture2DDescriptor(kPixelFormatRGBA8Unorm, 8, 8, false);
            td->usage = kTextureUsageRenderTarget;
            color = device->NewTextureWithDescriptor(td);
            framebufferOnly = device->NewFramebufferTexture(kPixelFormatBGRA8Unorm, 4, 4, true);
            vertices = device->NewBufferWithLength(64, 0); // four 16-byte vertices
            // Twelve bytes hold six 16-bit indices, which the index range case below depends on.
            indices = device->NewBufferWithLength(12, 0);
            Library* library = device->NewLibraryWithSource("vertex V v(A a) {}\nfragment F f(V v) {}\n", nullptr, nullptr);
            Function* v = library->NewFunctionWithName("v");
            Function* f = library->NewFunctionWithName("f");
            RenderPipelineDescriptor* pd = new RenderPipelineDescriptor();
            pd->SetVertexFunction(v);
            pd->SetFragmentFunction(f);
            // One float4 per vertex with a stride of 16 lets the 64-byte vertex buffer hold
            // exactly vertices 0 to 3.
            VertexDescriptor* vd = new VertexDescriptor();
            vd->Attribute(0)->format = kVertexFormatFloat4;
            vd->Attribute(0)->bufferIndex = 0;
            vd->Layout(0)->stride = 16;
            pd->SetVertexDescriptor(vd);
            pd->ColorAttachment(0)->pixelFormat = kPixelFormatRGBA8Unorm;
            pipeline = device->NewRenderPipelineStateWithDescriptor(pd, nullptr);
            // One descriptor is changed between the three creations, so a pipeline must keep the
            // values it was created with. The sample count goes back to 1 before the format
            // changes, leaving otherFormat different from pipeline in format alone.
            pd->sampleCount = 4;
            msaaPipeline = device->NewRenderPipelineStateWithDescriptor(pd, nullptr);
            pd->sampleCount = 1;
            pd->ColorAttachment(0)->pixelFormat = kPixelFormatBGRA8Unorm;
            otherFormat = device->NewRenderPipelineStateWithDescriptor(pd, nullptr);
            pass = new RenderPassDescriptor();
            pass->ColorAttachment(0)->SetTexture(color);
            pass->ColorAttachment(0)->storeAction = kStoreActionStore;
            // Only the construction helpers are dropped here; the pipelines have to work without
            // the caller's references to the functions, library and descriptors.
            vd->Release();
            pd->Release();
            v->Release();
            f->Release();
            library->Release();
        }
        ~Fixture()
        {
            // This also runs when a failed ASSERT leaves the test early, so the objects are
            // released on that path too.
            for (Object* o : std::initializer_list<Object*>{color, framebufferOnly, vertices, indices, pipeline,
                                                            msaaPipeline, otherFormat, pass})
                ReleaseRef(o);
        }
    };

    // One misuse of the API. The callback is a plain function pointer, so its lambda can't capture
    // anything and gets all it needs through the parameters.
    struct ValidationCase
    {
        const char* name;
        void (*encode)(Fixture& f, RenderCommandEncoder* e, CommandBuffer* cb);
    };

    // Each entry must raise exactly one validation error and record no draw. For that reason an
    // entry sets up everything else correctly and breaks a single rule.
    const ValidationCase kRefusedDraws[] = {
        {"draw without a pipeline", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetVertexBuffer(f.vertices, 0, 0);
             e->DrawPrimitives(kPrimitiveTypeTriangle, 0, 3);
         }},
        {"pipeline for another attachment format", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             // This pipeline was built for BGRA, while the pass renders to an RGBA texture.
             e->SetRenderPipelineState(f.otherFormat);
             e->SetVertexBuffer(f.vertices, 0, 0);
             e->DrawPrimitives(kPrimitiveTypeTriangle, 0, 3);
         }},
        {"pipeline for another sample count", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetRenderPipelineState(f.msaaPipeline);
             e->SetVertexBuffer(f.vertices, 0, 0);
             e->DrawPrimitives(kPrimitiveTypeTriangle, 0, 3);
         }},
        {"vertices past the buffer's end", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetRenderPipelineState(f.pipeline);
             // The 16-byte offset leaves room for three vertices, 0 to 2. Starting at vertex 1
             // needs vertex 3, which ends at 16 + 4 * 16 = 80 in a buffer of 64 bytes.
             e->SetVertexBuffer(f.vertices, 16, 0);
             e->DrawPrimitives(kPrimitiveTypeTriangle, 1, 3); // vertex 3 ends at byte 80
         }},
        {"indices past the index buffer's end", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetRenderPipelineState(f.pipeline);
             e->SetVertexBuffer(f.vertices, 0, 0);
             // Six 2-byte indices from offset 2 end at byte 14 of 12. The indices are all zero at
             // this point, so the vertex range is not what fails.
             e->DrawIndexedPrimitives(kPrimitiveTypeTriangle, 6, kIndexTypeUInt16, f.indices, 2);
         }},
        {"an index reaching a vertex past the buffer", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             // The indices become 0, 4, 0 and lie inside the index buffer, but vertex 4 would
             // occupy bytes 64 to 79. Refusing this draw means reading the index values while
             // encoding.
             static_cast<uint16_t*>(f.indices->Contents())[1] = 4;
             e->SetRenderPipelineState(f.pipeline);
             e->SetVertexBuffer(f.vertices, 0, 0);
             e->DrawIndexedPrimitives(kPrimitiveTypeTriangle, 3, kIndexTypeUInt16, f.indices, 0);
         }},
        {"a buffer index beyond the limit", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             // Slots count from zero, so the limit itself is the first invalid index. The texture
             // and sampler cases below test the same boundary.
             e->SetVertexBuffer(f.vertices, 0, kMaxBufferBindings);
         }},
        {"a texture index beyond the limit", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetFragmentTexture(f.color, kMaxTextureBindings);
         }},
        {"a sampler index beyond the limit", [](Fixture&, RenderCommandEncoder* e, CommandBuffer*) {
             e->SetFragmentSamplerState(nullptr, kMaxSamplerBindings);
         }},
        {"a scissor outside the target", [](Fixture&, RenderCommandEncoder* e, CommandBuffer*) {
             // The target is 8x8: 4 + 5 = 9 passes its right edge, while 4 + 1 = 5 fits its
             // height.
             e->SetScissorRect(ScissorRect{4, 4, 5, 1});
         }},
        {"encoding after endEncoding", [](Fixture& f, RenderCommandEncoder* e, CommandBuffer* cb) {
             // Ending is legal, so the single error comes from the call after it, and the pass
             // must stay empty.
             e->EndEncoding();
             e->SetRenderPipelineState(f.pipeline);
             EXPECT_TRUE(cb->GetPass(0).commands.empty());
         }},
        {"a second encoder while one is open", [](Fixture&, RenderCommandEncoder*, CommandBuffer* cb) {
             EXPECT_EQ(cb->GetBlitCommandEncoder(), nullptr);
         }},
        {"commit with an open encoder", [](Fixture&, RenderCommandEncoder*, CommandBuffer* cb) {
             // A refused commit must leave the status untouched, so that the caller can still end
             // the encoder.
             cb->Commit();
             EXPECT_EQ(cb->GetStatus(), kStatusNotEnqueued);
         }},
    };
}

TEST_F(MetalLayerTest, RefusedCallsAreLoggedCountedAndNotRecorded)
{
    Fixture f(device);
    // Without working pipelines the cases would be refused for the wrong reason, so the test stops
    // here.
    ASSERT_NE(f.pipeline, nullptr);
    ASSERT_NE(f.msaaPipeline, nullptr);
    for (const ValidationCase& c : kRefusedDraws)
    {
        SCOPED_TRACE(c.name);
        // The error count carries over from one command buffer to the next, so it restarts for
        // each case.
        ResetValidationErrors();
        // One case writes an index of 4 into this shared buffer. Clearing it keeps the cases
        // independent of their order.
        std::memset(f.indices->Contents(), 0, 12);
        CommandBuffer* cb = queue->GetCommandBuffer();
        RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(f.pass);
        c.encode(f, e, cb);
        EXPECT_EQ(GetValidationErrorCount(), 1u) << GetLastValidationError();
        // State-setting commands that were accepted may appear in the pass; only draws are ruled
        // out. The pass is inspected while the encoder may still be open.
        const EncodedPass& pass = cb->GetPass(0);
        for (const Command& command : pass.commands)
            EXPECT_TRUE(command.kind != kCmdDrawPrimitives && command.kind != kCmdDrawIndexedPrimitives)
                << GetCommandName(command.kind);
        // Most cases leave the encoder open, while the case that encodes after the end has already
        // closed its own.
        if (!e->IsEnded())
            e->EndEncoding();
    }
    // The same draw inside the buffers is accepted and recorded.
    ResetValidationErrors();
    CommandBuffer* cb = queue->GetCommandBuffer();
    RenderCommandEncoder* e = cb->RenderCommandEncoderWithDescriptor(f.pass);
    e->SetRenderPipelineState(f.pipeline);
    e->SetVertexBuffer(f.vertices, 16, 0);
    // Vertices 0 to 2 from offset 16 end at 16 + 3 * 16 = 64, exactly the buffer's size, so this
    // is the largest draw that must pass.
    e->DrawPrimitives(kPrimitiveTypeTriangle, 0, 3);
    e->EndEncoding();
    EXPECT_EQ(GetValidationErrorCount(), 0u) << GetLastValidationError();
    EXPECT_EQ(cb->GetPass(0).commands.back().kind, kCmdDrawPrimitives);
}

TEST_F(MetalLayerTest, RegionsOutsideATextureAndReadsOfFramebufferOnlyTexturesAreRefused)
{
    Fixture f(device);
    // There is room for the whole 8x8 texture, so the memory passed in is never the reason for a
    // refusal.
    std::vector<uint8_t> bytes(8 * 8 * 4);
    // The calls run while the array is initialised, in the order written. The refused ones break
    // one limit each: 5 + 4 = 9 is past the width of 8, level 1 doesn't exist in a texture made
    // without mipmaps, a pitch of 8 is less than 4 texels * 4 bytes = 16, and the last texture
    // can't be read.
    struct Case
    {
        const char* name;
        bool ok;
    } cases[] = {
        {"region inside", f.color->ReplaceRegion(Region::Make2D(4, 4, 4, 4), 0, bytes.data(), 16)},
        {"region past the right edge", f.color->ReplaceRegion(Region::Make2D(5, 0, 4, 1), 0, bytes.data(), 16)},
        {"level beyond the texture", f.color->GetBytes(bytes.data(), 4, Region::Make2D(0, 0, 1, 1), 1)},
        {"row pitch too short", f.color->GetBytes(bytes.data(), 8, Region::Make2D(0, 0, 4, 1), 0)},
        {"framebuffer-only read", f.framebufferOnly->GetBytes(bytes.data(), 16, Region::Make2D(0, 0, 4, 4), 0)},
    };
    EXPECT_TRUE(cases[0].ok);
    for (size_t i = 1; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_FALSE(cases[i].ok) << cases[i].name;
    // One error for each refusal and none for the valid region. The test never resets the count,
    // so it must be zero at the start.
    EXPECT_EQ(GetValidationErrorCount(), 4u);
}

TEST_F(MetalLayerTest, LibrariesRecordTheSourceAndFindDeclaredEntryPoints)
{
    // The first three lines are decoys, with the word vertex in a comment, in a macro body and as
    // a struct member. None of them declares an entry point.
    const char* source =
        "// vertex fake(\n#define X vertex y(\nstruct S { float4 vertex; };\n"
        "vertex float4 vmain(uint id [[vertex_id]]) { return 0; }\n"
        "fragment half4 fmain(S s [[stage_in]]) { return 0; }\n"
        "kernel void computeMain(device float* b [[buffer(0)]]) {}\n";
    Library* library = device->NewLibraryWithSource(source, nullptr, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetSource(), source);
    struct
    {
        const char* name;
        FunctionType type;
    } expected[] = {{"vmain", kFunctionTypeVertex}, {"fmain", kFunctionTypeFragment}, {"computeMain", kFunctionTypeKernel}};
    for (const auto& e : expected)
    {
        Function* function = library->NewFunctionWithName(e.name);
        ASSERT_NE(function, nullptr) << e.name;
        EXPECT_EQ(function->GetFunctionType(), e.type);
        function->Release();
    }
    // The name main is the tail of both vmain and fmain, so it also shows that lookup needs the
    // full name.
    for (const char* missing : {"fake", "y", "main", "S"})
        EXPECT_EQ(library->NewFunctionWithName(missing), nullptr) << missing;
    library->Release();

    // An empty source and an identifier with non-ASCII bytes must both fail with a null library
    // and a filled-in error.
    for (const char* bad : {"", "vertex float4 v\xC3\xA9() {}"})
    {
        Error* error = nullptr;
        EXPECT_EQ(device->NewLibraryWithSource(bad, nullptr, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_FALSE(error->LocalizedDescription().empty());
        EXPECT_FALSE(error->LocalizedFailureReason().empty());
    }
}

TEST_F(MetalLayerTest, LibrariesResolveConditionalsAndReadTheColoursAFragmentWrites)
{
    // Each case puts its own defines in front of this text. Attachment numbers go through the
    // remap array, so finding them takes macro expansion and an array lookup as well as choosing
    // the right conditional branch. The depth member must not be reported as a colour.
    const std::string body =
        "#ifndef REMAP\n#define REMAP {0, 1, 2, 3}\n#endif\n"
        "constexpr constant uint remap[] = REMAP;\n"
        "struct Two { half4 a [[color(remap[0])]]; float depth [[depth(any)]];\n"
        "#if defined(THIRD) && !defined(NO_THIRD)\n    half4 c [[color(3)]];\n#endif\n"
        "    half4 b [[color(remap[1])]]; };\n"
        "#if defined(TWO) || (defined(MORE) && 0)\n"
        "fragment Two fmain(half4 in0 [[color(remap[2])]]) { return {}; }\n"
        "#elif PLAIN\n"
        "fragment half4 fmain() { return 0; }\n"
        "#else\n"
        "fragment void fmain() {}\n"
        "#endif\n";
    // Outputs are expected in declaration order, not sorted: THIRD puts 3 between 0 and 1. With
    // REMAP {5, 4, 7, 6}, entries 0 and 1 give outputs 5 and 4, and entry 2 gives input 7. MORE
    // alone leaves the first condition false because of the && 0, so PLAIN decides; a plain half4
    // return counts as colour 0 and a void return as none.
    const struct
    {
        const char* prefix;
        std::vector<int> outputs, inputs;
    } cases[] = {
        {"#define TWO 1\n", {0, 1}, {2}},
        {"#define TWO 1\n#define THIRD 1\n", {0, 3, 1}, {2}},
        {"#define TWO 1\n#define THIRD 1\n#define NO_THIRD\n", {0, 1}, {2}},
        {"#define TWO 1\n#define REMAP {5, 4, 7, 6}\n", {5, 4}, {7}},
        {"#define MORE 1\n#define PLAIN 1\n", {0}, {}},
        {"#define PLAIN 0\n", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        // The joined string is destroyed at the end of this statement, so the library can't rely
        // on the caller's pointer for the lookups that follow.
        Library* library = device->NewLibraryWithSource((c.prefix + body).c_str(), nullptr, nullptr);
        ASSERT_NE(library, nullptr);
        Function* function = library->NewFunctionWithName("fmain");
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->GetColorOutputs(), c.outputs);
        EXPECT_EQ(function->GetColorInputs(), c.inputs);
        function->Release();
        library->Release();
    }

    // These are, in turn, an unclosed #if, an #endif and an #else with no #if, a missing
    // parenthesis, and an #elif with no #if. Each must fail the whole library, even where it
    // declares a function.
    for (const char* bad : {"#if 1\nfragment half4 f() {}\n", "#endif\n", "#else\n", "#if (1\n#endif\n", "#elif 1\n"})
    {
        Error* error = nullptr;
        EXPECT_EQ(device->NewLibraryWithSource(bad, nullptr, &error), nullptr) << bad;
        ASSERT_NE(error, nullptr) << bad;
        EXPECT_FALSE(error->LocalizedFailureReason().empty());
    }
}

TEST_F(MetalLayerTest, TheBundleKnowsTheSixteenDescriptorClasses)
{
    Bundle* bundle = Bundle::NewWithPath(kFrameworkPath);
    ASSERT_NE(bundle, nullptr);
    const char* names[] = {"MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor",
                           "MTLComputePipelineDescriptor", "MTLRenderPipelineColorAttachmentDescriptor",
                           "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor",
                           "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor",
                           "MTLRenderPassStencilAttachmentDescriptor", "MTLSamplerDescriptor", "MTLVertexDescriptor",
                           "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor", "MTLTextureDescriptor",
                           "MTLCompileOptions"};
    for (const char* name : names)
    {
        const Class* c = bundle->ClassNamed(name);
        ASSERT_NE(c, nullptr) << name;
        // The instance is created without naming its C++ type, so its reported class name is what
        // shows that the lookup led to the right class. New gives the caller a reference to
        // release.
        Object* instance = c->New();
        EXPECT_STREQ(instance->GetClassName(), name);
        instance->Release();
    }
    // MTLDevice is a protocol in Metal and not a class to instantiate, so the lookup returns null.
    EXPECT_EQ(bundle->ClassNamed("MTLDevice"), nullptr);
    EXPECT_EQ(Bundle::NewWithPath("/elsewhere"), nullptr);
    bundle->Release();
}

TEST_F(MetalLayerTest, AutoreleasedObjectsGoWithTheirPoolAndCommittedBuffersLiveUntilDone)
{
    // Taken before the test creates anything, so the last check can demand that every object has
    // gone.
    int64_t before = GetLiveObjectCount();
    Buffer* buffer = device->NewBufferWithLength(4, 0);
    {
        // The pool must be open before the command buffer and encoder are requested, so that they
        // belong to it and lose its reference at the closing brace.
        AutoreleasePool pool;
        CommandBuffer* cb = queue->GetCommandBuffer();
        BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
        blit->FillBuffer(buffer, 0, 4, 0x5A);
        blit->EndEncoding();
        device->HoldCompletion(true);
        cb->Commit();
    }
    // The pool is gone; the device keeps the committed buffer until it ran.
    EXPECT_GT(GetLiveObjectCount(), before + 1);
    // The buffer accounts for one live object, so the count above proves that something else
    // outlived the pool. The wait goes through the device because the test no longer has a command
    // buffer pointer it may use.
    device->HoldCompletion(false);
    device->WaitIdle();
    EXPECT_EQ(static_cast<uint8_t*>(buffer->Contents())[3], 0x5A);
    buffer->Release();
    EXPECT_EQ(GetLiveObjectCount(), before);
}

TEST_F(MetalLayerTest, DrawablesCycleThroughThreeTexturesAndPresentOnCompletion)
{
    Layer* layer = new Layer();
    layer->SetDevice(device);
    layer->SetPixelFormat(kPixelFormatBGRA8Unorm);
    layer->SetDrawableSize(2, 2);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // Nothing has been presented yet, so the read must report failure.
    EXPECT_FALSE(layer->ReadPresentedPixels(rgba, w, h));
    {
        AutoreleasePool pool;
        Drawable* drawable = layer->NextDrawable();
        ASSERT_NE(drawable, nullptr);
        EXPECT_TRUE(drawable->GetTexture()->IsFramebufferOnly());
        RenderPassDescriptor* pass = new RenderPassDescriptor();
        pass->ColorAttachment(0)->SetTexture(drawable->GetTexture());
        pass->ColorAttachment(0)->loadAction = kLoadActionClear;
        pass->ColorAttachment(0)->clearColor = ClearColor{0.0, 0.5, 1.0, 1.0};
        pass->ColorAttachment(0)->storeAction = kStoreActionStore;
        CommandBuffer* cb = queue->GetCommandBuffer();
        // No draw is needed, because the clear is done by the pass's load action. The encoder is
        // ended at once so that the buffer can be committed.
        cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
        cb->PresentDrawable(drawable);
        Run(cb);
        pass->Release();
    }
    ASSERT_TRUE(layer->ReadPresentedPixels(rgba, w, h));
    EXPECT_EQ(w, 2u);
    // The layer stores BGRA but the read returns RGBA, so red comes first. Green is 0.5 * 255 =
    // 127.5, rounded up to 128.
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 128, 255, 255}));
    // Two more are free besides the one on screen; a fourth waits and fails.
    {
        // The two drawables taken here are never presented and stay in use until the pool closes,
        // so no texture is free for the last request.
        AutoreleasePool pool;
        EXPECT_NE(layer->NextDrawable(), nullptr);
        EXPECT_NE(layer->NextDrawable(), nullptr);
        EXPECT_EQ(layer->NextDrawable(), nullptr);
    }
    layer->Release();
}
