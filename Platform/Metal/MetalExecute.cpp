// What a GPU does with a recorded pass, run on CPU memory: load and store
// actions, multisample resolves, blits, and the two programs the device owns
// (the clear quad and the final blit). Other draws and dispatches write
// nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalPixelFormat.h"

namespace Metal
{
    namespace
    {
        // One attachment's image: a level of a slice (and plane of a 3D
        // texture), every sample of each texel side by side.
        struct Image
        {
            // A default Image means there is no attachment: base stays null, and Resolve,
            // ShadeFragment and ExecuteDraw test it before touching texels. Nothing here is owned.
            // The info and base pointers lead into the texture's storage, so an Image must not
            // outlive its texture.
            Texture* texture = nullptr;
            const PixelFormatInfo* info = nullptr;
            uint8_t* base = nullptr;
            // The pitch is the byte distance from one row to the next. The field bytes is the size
            // of one whole plane, which is both the step between planes in ImageOf and the length
            // Poison overwrites.
            size_t pitch = 0;
            size_t bytes = 0;
            uint32_t width = 0, height = 0, samples = 1;
            uint8_t* Texel(uint32_t x, uint32_t y, uint32_t sample = 0) const
            {
                // No range check is made, so x, y and sample must lie inside the image. With 4
                // samples of 4 bytes, sample 2 of texel 3 starts (3 * 4 + 2) * 4 = 56 bytes into
                // its row. The size_t cast keeps the product out of 32-bit arithmetic. Coordinates
                // count texels, so formats with larger blocks are addressed by the copy functions
                // themselves.
                return base + y * pitch + ((size_t)x * samples + sample) * info->bytesPerBlock;
            }
        };

        // The level and slice are the texture's own numbering. StorageLevel and StorageLayer
        // translate them to the storage's numbering, which has to happen before the storage is
        // asked for sizes or addresses. A null texture gives the empty Image.
        Image ImageOf(Texture* texture, uint32_t level, uint32_t slice, uint32_t plane)
        {
            Image image;
            if (texture == nullptr)
                return image;
            TextureStorage& s = texture->GetStorage();
            uint32_t l = texture->StorageLevel(level);
            image.texture = texture;
            image.info = &s.info;
            image.pitch = s.RowPitch(l);
            image.width = s.LevelWidth(l);
            image.height = s.LevelHeight(l);
            image.samples = s.samples;
            image.bytes = s.ImagePitch(l);
            image.base = s.Plane(texture->StorageLayer(slice), l) + plane * image.bytes;
            return image;
        }

        // An attachment without a texture yields the empty Image, so the result may be built first
        // and tested through base afterwards.
        Image ImageOf(const RenderPassAttachmentDescriptor* a)
        {
            return ImageOf(a->GetTexture(), a->level, a->slice, a->depthPlane);
        }

        void FillImage(const Image& image, const uint8_t* texel)
        {
            // The fill is one unbroken run from base, so it relies on rows being packed: the pitch
            // has to equal width * samples * bytesPerBlock. The image must not be the empty one,
            // since info is read without a test.
            FillPattern(image.base, texel, image.info->bytesPerBlock, (size_t)image.width * image.height * image.samples);
        }

        // Writes depth and/or stencil into every texel (keeping the other part
        // of a combined format).
        void FillDepthStencil(const Image& image, bool depth, float depthValue, bool stencil, uint8_t stencilValue)
        {
            size_t count = (size_t)image.width * image.height * image.samples;
            // The scratch texel is zeroed first, so any byte that neither encoder writes gets a
            // fixed value instead of stack contents.
            uint8_t texel[16];
            std::memset(texel, 0, sizeof(texel));
            bool combined = image.info->kind == kKindDepth24Stencil8 || image.info->kind == kKindDepth32FStencil8;
            // One pattern can be repeated over the image when the format has a single part or when
            // both parts are being set. For a combined format with just one part to set, the
            // pattern would wipe the other part, so that case goes on to the loop below.
            if (!combined || (depth && stencil))
            {
                if (depth)
                    EncodeDepth(*image.info, depthValue, texel);
                if (stencil)
                    EncodeStencil(*image.info, stencilValue, texel);
                FillPattern(image.base, texel, image.info->bytesPerBlock, count);
                return;
            }
            // Encoding in place, texel by texel, is what preserves the other part: clearing
            // stencil in a depth-stencil texture whose depth was loaded leaves the depth bits as
            // they were.
            for (size_t i = 0; i < count; ++i)
            {
                uint8_t* t = image.base + i * image.info->bytesPerBlock;
                if (depth)
                    EncodeDepth(*image.info, depthValue, t);
                if (stencil)
                    EncodeStencil(*image.info, stencilValue, t);
            }
        }

        // Overwrites one whole plane with a fixed byte, so contents the pass gave up show as that
        // byte rather than as old pixels. The base must not be null, and both parts of a combined
        // depth-stencil texel are lost.
        void Poison(const Image& image) { std::memset(image.base, kPoisonByte, image.bytes); }

        // Decode and encode by table where the format allows: the same bits.
        void Decode(const PixelFormatInfo& info, const uint8_t* texel, float rgba[4], bool tables)
        {
            // The table route is limited to 8-bit normalized formats. Any other format takes the
            // general conversion even when tables is on, so callers may pass the flag without
            // checking the format.
            if (tables && IsUnorm8Format(info))
                DecodeUnorm8(info, texel, rgba);
            else
                DecodeColor(info, texel, rgba);
        }

        void Encode(const PixelFormatInfo& info, const float rgba[4], uint8_t* texel, bool tables)
        {
            if (tables && IsUnorm8Format(info))
                EncodeUnorm8(info, rgba, texel);
            else
                EncodeColor(info, rgba, texel);
        }

        // Whether two texels hold the same bytes (four-byte ones without a
        // library call).
        bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size)
        {
            if (size != 4)
                return std::memcmp(a, b, size) == 0;
            // Copying into integers works at any alignment of the texel pointers, and comparing
            // the integers for equality gives the same answer whatever the byte order.
            uint32_t x, y;
            std::memcpy(&x, a, 4);
            std::memcpy(&y, b, 4);
            return x == y;
        }

        // Averages one texel's samples as floats.
        void ResolveTexel(const Image& source, const Image& destination, uint32_t x, uint32_t y, bool tables)
        {
            // Decoding uses the source's format and encoding the destination's, so the two may
            // differ. Four samples with red 1, 1, 0, 0 sum to 2 and are written as 0.5. The result
            // goes to sample 0 of the destination texel.
            float sum[4] = {0, 0, 0, 0};
            for (uint32_t s = 0; s < source.samples; ++s)
            {
                float c[4];
                Decode(*source.info, source.Texel(x, y, s), c, tables);
                for (int i = 0; i < 4; ++i)
                    sum[i] += c[i];
            }
            for (float& v : sum)
                v /= (float)source.samples;
            Encode(*destination.info, sum, destination.Texel(x, y), tables);
        }

        // What averaging `samples` equal copies of each byte gives, per kind
        // of 8-bit channel (plain, sRGB), by the float path above.
        struct EqualSamples
        {
            // Both tables are indexed by the byte the samples share and hold the byte the resolve
            // must write. They depend on the sample count, so they are built for the source at
            // hand.
            uint8_t plain[256], curve[256];
            explicit EqualSamples(uint32_t samples)
            {
                // One-channel formats serve as probes: the byte under test sits in the first
                // channel, and the result holds for any channel that uses the same conversion.
                const PixelFormatInfo& r8 = *GetPixelFormatInfo(kPixelFormatR8Unorm);
                const PixelFormatInfo& r8s = *GetPixelFormatInfo(kPixelFormatR8Unorm_sRGB);
                for (int b = 0; b < 256; ++b)
                    for (const PixelFormatInfo* info : {&r8, &r8s})
                    {
                        uint8_t texel[4] = {(uint8_t)b, 0, 0, 255};
                        float c[4], sum = 0.0f;
                        DecodeUnorm8(*info, texel, c);
                        // The value is added once per sample and then divided, just as
                        // ResolveTexel does. Multiplying instead, or skipping the average, could
                        // round differently and make flat areas disagree with edge texels.
                        for (uint32_t s = 0; s < samples; ++s)
                            sum += c[0];
                        float average[4] = {sum / (float)samples, 0.0f, 0.0f, 1.0f};
                        EncodeUnorm8(*info, average, texel);
                        (info->srgb ? curve : plain)[b] = texel[0];
                    }
            }
        };

        void Resolve(const Image& source, const Image& destination, bool tables)
        {
            // A resolve action with no resolve texture arrives here with an empty destination and
            // writes nothing.
            if (source.base == nullptr || destination.base == nullptr)
                return;
            // The overlap of the two sizes is resolved, so neither image is addressed beyond its
            // own width or height.
            uint32_t w = std::min(source.width, destination.width), h = std::min(source.height, destination.height);
            // Averaging needs a conversion to float colour and back. Formats without one, and
            // depth and stencil formats even where one exists, take the copying branch. That
            // branch copies the source's texel size, so the destination's texels must have the
            // same size.
            bool executable = IsExecutableFormat(source.info->format) && !IsDepthFormat(source.info->format) &&
                              !IsStencilFormat(source.info->format);
            if (!executable)
            {
                // Depth, stencil and byte formats take sample 0.
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        std::memcpy(destination.Texel(x, y), source.Texel(x, y, 0), source.info->bytesPerBlock);
                return;
            }
            const PixelFormatInfo& info = *source.info;
            // The byte tables need the same 8-bit format on both sides, because a byte is written
            // back to the position it was read from with one conversion for both directions.
            // Anything else is averaged texel by texel.
            if (!tables || source.info->format != destination.info->format || !IsUnorm8Format(info))
            {
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        ResolveTexel(source, destination, x, y, tables);
                return;
            }
            // One 8-bit format: where a texel's samples hold the same bytes
            // (all but the edges of a frame) each byte maps through a table.
            const EqualSamples equal(source.samples);
            // There is one table per byte of a texel, so the formats that reach this point must
            // have at most four bytes.
            const uint8_t* maps[4];
            // In an sRGB format the first three bytes follow the curve, while the fourth, alpha,
            // is linear and uses the plain table.
            for (int i = 0; i < 4; ++i)
                maps[i] = info.srgb && i < 3 ? equal.curve : equal.plain;
            // The stride passes over a source texel with its samples, while the destination
            // advances by one sample. With 4 samples of 4 bytes, the source moves 16 bytes for
            // every 4 written.
            const size_t size = info.bytesPerBlock, stride = size * source.samples;
            for (uint32_t y = 0; y < h; ++y)
            {
                const uint8_t* first = source.base + y * source.pitch;
                uint8_t* out = destination.base + y * destination.pitch;
                for (uint32_t x = 0; x < w; ++x, first += stride, out += size)
                {
                    // Samples are compared with sample 0 and the loop stops at the first
                    // difference. A source with a single sample has nothing to compare, so it goes
                    // through the tables.
                    bool same = true;
                    for (uint32_t s = 1; s < source.samples && same; ++s)
                        same = SameBytes(first, first + s * size, size);
                    if (!same)
                        ResolveTexel(source, destination, x, y, tables);
                    else
                        for (size_t i = 0; i < size; ++i)
                            out[i] = maps[i][first[i]];
                }
            }
        }

        // Must run before the pass's draws, since it sets the contents they test and blend
        // against. A load action other than clear or don't-care leaves the bytes alone, which is
        // how existing contents are kept.
        void Load(const RenderPassDescriptor& pass)
        {
            for (int i = 0; i < kMaxColorAttachments; ++i)
            {
                const RenderPassColorAttachmentDescriptor* a = pass.ColorAttachment(i);
                if (a->GetTexture() == nullptr)
                    continue;
                // The image is built after the null test, so the code below may use info and base
                // directly.
                Image image = ImageOf(a);
                if (a->loadAction == kLoadActionClear)
                {
                    if (!IsExecutableFormat(image.info->format))
                        continue; // a format without conversion keeps its bytes
                    float c[4] = {(float)a->clearColor.red, (float)a->clearColor.green, (float)a->clearColor.blue,
                                  (float)a->clearColor.alpha};
                    // Sixteen bytes hold four 32-bit channels. The clear colour is encoded once
                    // here and the finished bytes are repeated over the image.
                    uint8_t texel[16];
                    EncodeColor(*image.info, c, texel);
                    FillImage(image, texel);
                }
                else if (a->loadAction == kLoadActionDontCare)
                    Poison(image);
            }
            const RenderPassDepthAttachmentDescriptor* d = pass.DepthAttachment();
            const RenderPassStencilAttachmentDescriptor* s = pass.StencilAttachment();
            // When depth and stencil live in one texture, an action on one part must not destroy
            // the other, so the pair is decided together in the depth branch and the stencil
            // branch below is skipped.
            bool shared = d->GetTexture() != nullptr && d->GetTexture() == s->GetTexture();
            if (d->GetTexture() != nullptr)
            {
                Image image = ImageOf(d);
                // This is true just for a stencil clear in the shared texture. It lets a clear of
                // both parts happen in one fill, and it drives the last branch when depth itself
                // is loaded or unspecified.
                bool clearStencil = shared && s->loadAction == kLoadActionClear;
                // With depth cleared and stencil loaded, the fill writes depth alone and stencil
                // survives. With depth unspecified, the texture is poisoned only if stencil is
                // unspecified too, because poisoning covers whole texels. With depth loaded and
                // stencil cleared, the last branch writes stencil alone.
                if (d->loadAction == kLoadActionClear)
                    FillDepthStencil(image, true, (float)d->clearDepth, clearStencil, (uint8_t)s->clearStencil);
                else if (d->loadAction == kLoadActionDontCare && !(shared && s->loadAction != kLoadActionDontCare))
                    Poison(image);
                else if (clearStencil)
                    FillDepthStencil(image, false, 0.0f, true, (uint8_t)s->clearStencil);
            }
            // Reached for a stencil texture of its own. Here poisoning the whole image is harmless
            // to depth, which lives elsewhere or is absent.
            if (s->GetTexture() != nullptr && !shared)
            {
                Image image = ImageOf(s);
                if (s->loadAction == kLoadActionClear)
                    FillDepthStencil(image, false, 0.0f, true, (uint8_t)s->clearStencil);
                else if (s->loadAction == kLoadActionDontCare)
                    Poison(image);
            }
        }

        void StoreAttachment(const RenderPassAttachmentDescriptor* a, bool tables)
        {
            Texture* t = a->GetTexture();
            if (t == nullptr)
                return;
            Image image = ImageOf(a);
            StoreAction store = a->storeAction;
            // The resolve has to come before the poisoning below, since it reads the samples that
            // a plain resolve action then gives up.
            if (store == kStoreActionMultisampleResolve || store == kStoreActionStoreAndMultisampleResolve)
                Resolve(image, ImageOf(a->GetResolveTexture(), a->resolveLevel, a->resolveSlice, a->resolveDepthPlane),
                        tables);
            // An unknown store action counts as keeping the contents. A resolve without store does
            // not: the resolve texture has the result and the multisampled image is poisoned.
            bool keep = store == kStoreActionStore || store == kStoreActionStoreAndMultisampleResolve ||
                        store == kStoreActionUnknown;
            // Memoryless contents never outlive their pass.
            if (!keep || t->GetStorageMode() == kStorageModeMemoryless)
                Poison(image);
        }

        // Runs after the last draw of the pass. Colour attachments are handled independently,
        // while depth and stencil are looked at together when they are one texture.
        void Store(const RenderPassDescriptor& pass, bool tables)
        {
            for (int i = 0; i < kMaxColorAttachments; ++i)
                StoreAttachment(pass.ColorAttachment(i), tables);
            const RenderPassDepthAttachmentDescriptor* d = pass.DepthAttachment();
            const RenderPassStencilAttachmentDescriptor* s = pass.StencilAttachment();
            bool shared = d->GetTexture() != nullptr && d->GetTexture() == s->GetTexture();
            if (shared)
            {
                // One texture: poison only when neither part is kept.
                bool keepDepth = d->storeAction != kStoreActionDontCare, keepStencil = s->storeAction != kStoreActionDontCare;
                if (keepDepth || keepStencil)
                {
                    if (d->GetTexture()->GetStorageMode() == kStorageModeMemoryless)
                        Poison(ImageOf(d));
                    else if (d->storeAction == kStoreActionMultisampleResolve ||
                             d->storeAction == kStoreActionStoreAndMultisampleResolve)
                        Resolve(ImageOf(d), ImageOf(d->GetResolveTexture(), d->resolveLevel, d->resolveSlice,
                                                    d->resolveDepthPlane),
                                tables);
                    // Returning here keeps StoreAttachment from seeing the parts one at a time.
                    // With depth stored and stencil not, the stencil call would poison the texture
                    // and take the stored depth with it.
                    return;
                }
            }
            // A shared texture gets this far only when neither part is kept, so the call for depth
            // poisons it and a second call for stencil is not needed.
            StoreAttachment(d, tables);
            if (!shared)
                StoreAttachment(s, tables);
        }

        // ---- The device's two programs

        float ReadComponent(const uint8_t* p, VertexFormat format, int component)
        {
            // Components that a format lacks read as 0, or as 1 for the fourth, so a
            // three-component position comes out with w = 1. Formats not listed give (0, 0, 0, 1)
            // without touching memory.
            switch (format)
            {
                case kVertexFormatFloat:
                case kVertexFormatFloat2:
                case kVertexFormatFloat3:
                case kVertexFormatFloat4:
                {
                    // Relies on the four float formats having consecutive values: for
                    // kVertexFormatFloat3 the difference is 2 and n is 3, so component 3 takes the
                    // default.
                    int n = format - kVertexFormatFloat + 1;
                    if (component >= n)
                        return component == 3 ? 1.0f : 0.0f;
                    // The value is copied out rather than read through a float pointer, because an
                    // attribute's offset need not be aligned for a float.
                    float v;
                    std::memcpy(&v, p + 4 * component, 4);
                    return v;
                }
                case kVertexFormatHalf2:
                case kVertexFormatHalf4:
                {
                    int n = format == kVertexFormatHalf2 ? 2 : 4;
                    if (component >= n)
                        return component == 3 ? 1.0f : 0.0f;
                    uint16_t h;
                    std::memcpy(&h, p + 2 * component, 2);
                    return HalfToFloat(h);
                }
                case kVertexFormatUChar4Normalized: return p[component] / 255.0f;
                // Signed bytes reach -128, and -128 / 127 is about -1.008, so the lower end is
                // clamped to -1.
                case kVertexFormatChar4Normalized: return std::max(-1.0f, (int8_t)p[component] / 127.0f);
                case kVertexFormatUShort4Normalized:
                {
                    uint16_t v;
                    std::memcpy(&v, p + 2 * component, 2);
                    return v / 65535.0f;
                }
                default: return component == 3 ? 1.0f : 0.0f;
            }
        }

        struct State
        {
            // These are the bindings in force at the current point of the command list. The
            // pointers are borrowed from the recorded commands, and a null entry means nothing is
            // bound.
            RenderPipelineState* pipeline = nullptr;
            DepthStencilState* depthStencil = nullptr;
            uint32_t stencilReference = 0;
            Viewport viewport;
            ScissorRect scissor;
            Buffer* vertexBuffers[kMaxBufferBindings] = {};
            uint64_t vertexOffsets[kMaxBufferBindings] = {};
            Texture* fragmentTextures[kMaxTextureBindings] = {};
        };

        struct Vertex
        {
            float x, y, z;  // window coordinates
            float v[4];     // colour, or texture coordinate in v[0], v[1]
        };

        bool FetchAttribute(const State& state, int attribute, uint32_t vertex, float out[4])
        {
            // A false result means the attribute is unavailable and out is untouched. ShadeVertex
            // decides what that means: a missing position cancels the draw, a missing colour
            // becomes white.
            const VertexDescriptor* vd = state.pipeline->GetDescriptor().GetVertexDescriptor();
            if (vd == nullptr || vd->Attribute(attribute)->format == kVertexFormatInvalid)
                return false;
            const VertexAttributeDescriptor* a = vd->Attribute(attribute);
            const Buffer* buffer = state.vertexBuffers[a->bufferIndex];
            if (buffer == nullptr)
                return false;
            uint32_t stride = vd->Layout(a->bufferIndex)->stride;
            // The widening to 64 bits comes before the multiplication, so a large index times the
            // stride cannot wrap. With a binding offset of 256, vertex 3, stride 20 and attribute
            // offset 12, the address is 256 + 60 + 12 = 328.
            uint64_t at = state.vertexOffsets[a->bufferIndex] + (uint64_t)vertex * stride + a->offset;
            if (at + 16 > buffer->Length() && at + 4 > buffer->Length())
                return false;
            const uint8_t* p = buffer->Data() + at;
            for (int i = 0; i < 4; ++i)
                out[i] = ReadComponent(p, a->format, i);
            return true;
        }

        // Clip position of the clear program: MatrixVP x (ObjectToWorld x p),
        // each matrix four float4 columns in the constant buffer at index 0.
        void Transform(const float* m, const float in[4], float out[4])
        {
            // Columns are four floats apart, so m[12] to m[14] hold the translation, which takes
            // effect in proportion to in[3].
            for (int r = 0; r < 4; ++r)
                out[r] = m[0 + r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
        }

        bool ShadeVertex(const State& state, uint32_t index, Vertex& v)
        {
            // Position is attribute 0 for both programs. For the clear it is an object-space
            // point. For the final blit it packs a clip-space x, y with the texture coordinate in
            // the last two components.
            float position[4], clip[4];
            if (!FetchAttribute(state, 0, index, position))
                return false;
            BuiltinProgram program = state.pipeline->GetBuiltinProgram();
            if (program == kProgramClear)
            {
                const Buffer* constants = state.vertexBuffers[0];
                // Two matrices of 16 floats take 128 bytes. The check covers both before the copy
                // below, and a shorter or unbound constant buffer cancels the draw.
                if (constants == nullptr || state.vertexOffsets[0] + 128 > constants->Length())
                    return false;
                float matrices[32];
                std::memcpy(matrices, constants->Data() + state.vertexOffsets[0], sizeof(matrices));
                float world[4];
                // The first matrix in the buffer takes the point to world space and the second, 16
                // floats further on, takes it to clip space. Swapping the two calls would change
                // the result, as matrix products do not commute.
                Transform(matrices, position, world);
                Transform(matrices + 16, world, clip);
                if (!FetchAttribute(state, 1, index, v.v))
                    v.v[0] = v.v[1] = v.v[2] = v.v[3] = 1.0f;
            }
            else
            {
                // The blit's positions are already in clip space. With w set to 1 the division
                // below changes nothing, and z is 0, so its fragments land on the viewport's
                // znear.
                clip[0] = position[0];
                clip[1] = position[1];
                clip[2] = 0.0f;
                clip[3] = 1.0f;
                v.v[0] = position[2];
                v.v[1] = position[3];
                v.v[2] = v.v[3] = 0.0f;
            }
            // A zero w has no window position. Returning false makes ExecuteDraw drop the whole
            // draw, not just this vertex.
            if (clip[3] == 0.0f)
                return false;
            float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
            const Viewport& vp = state.viewport;
            // Clip space spans -1 to 1 with y up, while window rows count downwards, so y is
            // flipped. In a viewport 1080 high at origin 0, ny = 1 maps to row 0 and ny = -1 to
            // 1080.
            v.x = (float)(vp.originX + (nx + 1.0) * 0.5 * vp.width);
            v.y = (float)(vp.originY + (1.0 - ny) * 0.5 * vp.height);
            v.z = (float)(vp.znear + nz * (vp.zfar - vp.znear));
            return true;
        }

        // A texture the final blit samples: its first level, looked up once a
        // draw rather than at every pixel.
        struct Sampler
        {
            Image image;
            // The sizes are signed because Sample forms coordinates such as -1 before clamping,
            // which unsigned arithmetic would turn into huge values.
            int width = 0, height = 0;
            bool readable = false;
            bool unorm8 = false;
            bool tables = false;
        };

        Sampler SamplerOf(Texture* texture, bool tables)
        {
            Sampler sampler;
            // The texture must not be null; ExecuteDraw tests the binding before it calls this.
            TextureStorage& s = texture->GetStorage();
            uint32_t l = texture->StorageLevel(0);
            sampler.image = ImageOf(texture, 0, 0, 0);
            sampler.width = (int)s.LevelWidth(l);
            sampler.height = (int)s.LevelHeight(l);
            // Formats without a colour conversion and depth formats are marked unreadable, and
            // Sample then answers opaque black instead of decoding them.
            sampler.readable = IsExecutableFormat(s.info.format) && !IsDepthFormat(s.info.format);
            // A blend of equal 8-bit texels encodes back to their bytes only
            // when the tables say values a few ulps off do.
            sampler.tables = tables;
            // This allows the equal-texel shortcut on the source's side alone. ExecuteDraw narrows
            // it further, because copying bytes is valid only when the target has the same format.
            sampler.unorm8 = tables && sampler.readable && IsUnorm8Format(s.info) && Unorm8BlendsOfEqualTexelsKeepThem();
            return sampler;
        }

        // Bilinear lookup with clamped edges. Where the four texels hold the
        // same bytes of an 8-bit format the target shares (a blit at texel
        // centres, or inside flat areas) the blend would encode back to that
        // texel: `uniform` points at it and `out` is left alone.
        void Sample(const Sampler& sampler, float u, float v, float out[4], const uint8_t** uniform)
        {
            *uniform = nullptr;
            // The output is set and uniform stays null, so the caller uses this colour like any
            // other sampled one.
            if (!sampler.readable)
            {
                out[0] = out[1] = out[2] = 0.0f;
                out[3] = 1.0f;
                return;
            }
            const Image& image = sampler.image;
            int w = sampler.width, h = sampler.height;
            // Texel centres sit at half coordinates, so half a texel is taken off. For a width of
            // 4, u = 0.375 gives 1.5 - 0.5 = 1.0: column 1 with no share of column 2.
            float fx = u * w - 0.5f, fy = v * h - 0.5f;
            // Floor matters left of the first centre. At u = 0, fx is -0.5 and floor gives -1 with
            // a fraction of 0.5, where a bare cast would give 0 and a negative weight.
            int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
            float ax = fx - x0, ay = fy - y0;
            // Both neighbours are clamped separately, so at an edge they become the same column
            // and the blend returns that edge texel. The example with -1 reads column 0 twice.
            int xa = std::clamp(x0, 0, w - 1), xb = std::clamp(x0 + 1, 0, w - 1);
            int ya = std::clamp(y0, 0, h - 1), yb = std::clamp(y0 + 1, 0, h - 1);
            // A sampled texture has one sample a texel.
            const size_t size = image.info->bytesPerBlock;
            const uint8_t* rowA = image.base + ya * image.pitch;
            const uint8_t* rowB = image.base + yb * image.pitch;
            const uint8_t* t00 = rowA + xa * size;
            const uint8_t* t10 = rowA + xb * size;
            const uint8_t* t01 = rowB + xa * size;
            const uint8_t* t11 = rowB + xb * size;
            // Comparing three texels with the first is enough to prove all four equal. On success
            // the decoding and blending below are skipped.
            if (sampler.unorm8)
            {
                if (SameBytes(t00, t10, size) && SameBytes(t00, t01, size) && SameBytes(t00, t11, size))
                {
                    *uniform = t00;
                    return;
                }
            }
            float c00[4], c10[4], c01[4], c11[4];
            Decode(*image.info, t00, c00, sampler.tables);
            Decode(*image.info, t10, c10, sampler.tables);
            Decode(*image.info, t01, c01, sampler.tables);
            Decode(*image.info, t11, c11, sampler.tables);
            // Blends along x within the upper and lower rows, then along y between them. The four
            // weights add up to 1, so the result stays within the range of the four texels apart
            // from rounding.
            for (int i = 0; i < 4; ++i)
                out[i] = (c00[i] * (1 - ax) + c10[i] * ax) * (1 - ay) + (c01[i] * (1 - ax) + c11[i] * ax) * ay;
        }

        // The incoming depth or the stencil reference is a and the stored value is b, so "less"
        // passes when the new value is below the stored one. The default covers the function that
        // passes everything.
        bool Compare(CompareFunction f, float a, float b)
        {
            switch (f)
            {
                case kCompareNever: return false;
                case kCompareLess: return a < b;
                case kCompareEqual: return a == b;
                case kCompareLessEqual: return a <= b;
                case kCompareGreater: return a > b;
                case kCompareNotEqual: return a != b;
                case kCompareGreaterEqual: return a >= b;
                default: return true;
            }
        }

        uint8_t StencilOp(StencilOperation op, uint8_t value, uint8_t reference)
        {
            // The clamping forms stop at 255 and 0, while the wrapping forms rely on the cast to
            // eight bits: 255 + 1 becomes 0 and 0 - 1 becomes 255. The default keeps the value.
            switch (op)
            {
                case kStencilZero: return 0;
                case kStencilReplace: return reference;
                case kStencilIncrementClamp: return value == 255 ? 255 : value + 1;
                case kStencilDecrementClamp: return value == 0 ? 0 : value - 1;
                case kStencilInvert: return (uint8_t)~value;
                case kStencilIncrementWrap: return (uint8_t)(value + 1);
                case kStencilDecrementWrap: return (uint8_t)(value - 1);
                default: return value;
            }
        }

        // A draw's attachments and what its fragments share, set up once a
        // draw: the per-pixel path only tests and writes.
        struct Targets
        {
            // An image whose attachment is missing stays empty, and its base switches off the
            // matching test or write in ShadeFragment.
            Image color;
            Image depth;
            Image stencil;
            // False when there is no colour target, its format has no conversion, the write mask
            // is empty or the blit has no source. Fragments still go through the depth and stencil
            // steps.
            bool colorWritable = false;
            uint32_t writeMask = 0;
            bool finalBlit = false;
            Sampler source;
            bool sameFormat = false; // source and colour target share a format
            bool tables = false;

        };

        void ShadeFragment(const State& state, const Targets& t, uint32_t x, uint32_t y, float z, const float v[4])
        {
            const DepthStencilState* ds = state.depthStencil;
            // Depth and stencil tests (front face: the device's programs draw
            // no back faces that matter).
            bool depthPass = true;
            if (ds != nullptr && t.depth.base != nullptr)
            {
                // The tests read sample 0 and give one verdict for the pixel, and the writes below
                // then go to all of its samples. The depth verdict is only noted here, because the
                // stencil step needs it to choose its operation.
                float stored = DecodeDepth(*t.depth.info, t.depth.Texel(x, y));
                depthPass = Compare(ds->depthCompare, z, stored);
            }
            if (ds != nullptr && ds->front.enabled && t.stencil.base != nullptr)
            {
                uint8_t* texel = t.stencil.Texel(x, y);
                uint8_t stored = DecodeStencil(*t.stencil.info, texel);
                uint8_t ref = (uint8_t)state.stencilReference;
                const DepthStencilState::Face& f = ds->front;
                // Both sides are masked before comparing, with the reference as the left operand.
                // Values up to 255 are exact in a float, so sharing Compare with depth loses
                // nothing.
                bool stencilPass = Compare(f.compare, (float)(ref & f.readMask), (float)(stored & f.readMask));
                // The stencil result is looked at first, then depth: a failed stencil test picks
                // stencilFail whatever depth said, and depthFail applies only when stencil passed.
                StencilOperation op = !stencilPass ? f.stencilFail : (!depthPass ? f.depthFail : f.pass);
                uint8_t next = StencilOp(op, stored, ref);
                // Bits outside the write mask keep their stored value. With 0xF0 stored, 0x05 as
                // the new value and a mask of 0x0F, the result is 0xF0 | 0x05 = 0xF5.
                next = (uint8_t)((stored & ~f.writeMask) | (next & f.writeMask));
                for (uint32_t s = 0; s < t.stencil.samples; ++s)
                    EncodeStencil(*t.stencil.info, next, t.stencil.Texel(x, y, s));
                // The stencil write comes before this return on purpose of the rules above: the
                // failing operations also update the buffer, though the fragment goes no further.
                if (!stencilPass)
                    return;
            }
            if (!depthPass)
                return;
            // Reached by fragments that passed both tests. A missing depth-stencil state means no
            // test and no depth write.
            if (ds != nullptr && ds->depthWrite && t.depth.base != nullptr)
                for (uint32_t s = 0; s < t.depth.samples; ++s)
                    EncodeDepth(*t.depth.info, std::clamp(z, 0.0f, 1.0f), t.depth.Texel(x, y, s));
            // Depth and stencil have had their effect by now, so a draw without a writable colour
            // target ends here.
            if (!t.colorWritable)
                return;
            uint32_t mask = t.writeMask;
            float color[4];
            if (t.finalBlit)
            {
                const uint8_t* uniform = nullptr;
                Sample(t.source, v[0], v[1], color, &uniform);
                // The bytes can be copied only with a full write mask, since a copy replaces the
                // whole texel.
                if (uniform != nullptr && mask == kColorWriteAll)
                {
                    // Same format: the texel's bytes as they stand.
                    for (uint32_t s = 0; s < t.color.samples; ++s)
                        std::memcpy(t.color.Texel(x, y, s), uniform, t.color.info->bytesPerBlock);
                    return;
                }
                // With a partial mask the channels are needed one by one, and Sample left color
                // unset when it reported a uniform texel, so that texel is decoded here.
                if (uniform != nullptr)
                    DecodeUnorm8(*t.source.image.info, uniform, color);
            }
            else
                std::memcpy(color, v, sizeof(color));
            for (uint32_t s = 0; s < t.color.samples; ++s)
            {
                uint8_t* texel = t.color.Texel(x, y, s);
                float out[4];
                // Channels outside the mask must be written back as they were, so the present
                // texel is read first. With a full mask the four assignments below fill out
                // completely and the read is skipped.
                if (mask != kColorWriteAll)
                    Decode(*t.color.info, texel, out, t.tables);
                if (mask & kColorWriteRed)
                    out[0] = color[0];
                if (mask & kColorWriteGreen)
                    out[1] = color[1];
                if (mask & kColorWriteBlue)
                    out[2] = color[2];
                if (mask & kColorWriteAlpha)
                    out[3] = color[3];
                Encode(*t.color.info, out, texel, t.tables);
            }
        }

        // Fills the pixels whose centres lie inside the triangle, within the
        // viewport and scissor (shared edges may be written twice: the
        // programs write opaque values).
        void Rasterize(const State& state, const Targets& t, uint32_t width, uint32_t height, const Vertex& a,
                       const Vertex& b, const Vertex& c)
        {
            // This is twice the signed area, and its sign depends on the winding. The weights
            // below are divided by it, so the sign cancels and both windings fill. A degenerate
            // triangle has no area to divide by and is skipped.
            float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (area == 0.0f)
                return;
            const Viewport& vp = state.viewport;
            // The fill region is the intersection of the pass, the viewport and the scissor. The
            // triangle's bounding box then shrinks it further, and an empty result ends the draw
            // of this triangle.
            double left = std::max({0.0, vp.originX, (double)state.scissor.x});
            double top = std::max({0.0, vp.originY, (double)state.scissor.y});
            double right = std::min({(double)width, vp.originX + vp.width, (double)state.scissor.x + state.scissor.width});
            double bottom =
                std::min({(double)height, vp.originY + vp.height, (double)state.scissor.y + state.scissor.height});
            double minX = std::max(left, (double)std::min({a.x, b.x, c.x}));
            double maxX = std::min(right, (double)std::max({a.x, b.x, c.x}));
            double minY = std::max(top, (double)std::min({a.y, b.y, c.y}));
            double maxY = std::min(bottom, (double)std::max({a.y, b.y, c.y}));
            if (minX >= maxX || minY >= maxY)
                return;
            // Rounding outwards may include pixels whose centres lie outside the limits; the tests
            // on py and px in the loops reject them.
            int x0 = (int)std::floor(minX), x1 = (int)std::ceil(maxX), y0 = (int)std::floor(minY), y1 = (int)std::ceil(maxY);
            for (int y = y0; y < y1; ++y)
            {
                float py = y + 0.5f;
                // The limits are half-open. With bottom at 10, row 9 has its centre at 9.5 and is
                // filled, while row 10 is not, so adjoining regions do not share a row.
                if (py < top || py >= bottom)
                    continue;
                for (int x = x0; x < x1; ++x)
                {
                    float px = x + 0.5f;
                    if (px < left || px >= right)
                        continue;
                    // Each weight is the area opposite a corner over the whole. For corners (0,0),
                    // (4,0), (0,4) the area term is 16, and the centre (0.5, 0.5) gives w0 = 12 /
                    // 16 = 0.75, w1 = 2 / 16 = 0.125 and w2 = 0.125.
                    float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                    float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                    float w2 = 1.0f - w0 - w1;
                    // The small negative tolerance keeps a centre that lies on an edge from being
                    // lost to rounding in both triangles that share the edge, which would leave a
                    // gap.
                    const float eps = -1e-6f;
                    if (w0 < eps || w1 < eps || w2 < eps)
                        continue;
                    float v[4];
                    for (int i = 0; i < 4; ++i)
                        v[i] = a.v[i] * w0 + b.v[i] * w1 + c.v[i] * w2;
                    float z = a.z * w0 + b.z * w1 + c.z * w2;
                    ShadeFragment(state, t, (uint32_t)x, (uint32_t)y, z, v);
                }
            }
        }

        void ExecuteDraw(const State& state, const EncodedPass& pass, const Command& c, bool tables)
        {
            // Draws with other pipelines end here, before any vertex, index or texture binding is
            // read.
            if (state.pipeline == nullptr || state.pipeline->GetBuiltinProgram() == kProgramNone)
                return;
            if (c.primitive != kPrimitiveTypeTriangle && c.primitive != kPrimitiveTypeTriangleStrip)
                return;
            Targets t;
            t.tables = tables;
            t.color = ImageOf(pass.pass->ColorAttachment(0));
            t.depth = ImageOf(pass.pass->DepthAttachment());
            t.stencil = ImageOf(pass.pass->StencilAttachment());
            t.writeMask = state.pipeline->GetDescriptor().ColorAttachment(0)->writeMask;
            // The test on base comes first because the empty Image has no info to look at.
            t.colorWritable = t.color.base != nullptr && IsExecutableFormat(t.color.info->format) && t.writeMask != 0;
            t.finalBlit = state.pipeline->GetBuiltinProgram() == kProgramFinalBlit;
            if (t.finalBlit)
            {
                // Without a source the blit writes no colour (depth and
                // stencil still take its fragments).
                Texture* source = state.fragmentTextures[0];
                // The missing source is caught here, before SamplerOf would use it.
                if (source == nullptr)
                    t.colorWritable = false;
                else
                {
                    t.source = SamplerOf(source, tables);
                    t.sameFormat = t.colorWritable && source->GetStorage().info.format == t.color.info->format;
                    // Between formats a texel's value may sit near a rounding
                    // step of the other encoding: blend as the generic path.
                    t.source.unorm8 = t.source.unorm8 && t.sameFormat;
                }
            }
            std::vector<uint32_t> indices;
            if (c.kind == kCmdDrawIndexedPrimitives)
            {
                // Indices are widened to 32 bits whatever their stored size, so the shading loop
                // handles indexed and plain draws alike.
                const Buffer* ib = static_cast<const Buffer*>(c.object2);
                for (uint32_t i = 0; i < c.count; ++i)
                {
                    uint32_t value;
                    if (c.indexType == kIndexTypeUInt32)
                        std::memcpy(&value, ib->Data() + c.offset2 + 4 * i, 4);
                    else
                    {
                        uint16_t v16;
                        std::memcpy(&v16, ib->Data() + c.offset2 + 2 * i, 2);
                        value = v16;
                    }
                    // The base vertex is added in 64 bits because it may be negative: index 10
                    // with a base of -4 selects vertex 6.
                    indices.push_back((uint32_t)((int64_t)value + c.baseVertex));
                }
            }
            else if (c.kind == kCmdDrawPrimitives)
                for (uint32_t i = 0; i < c.count; ++i)
                    indices.push_back(c.start + i);
            else
                return;
            // Vertices are shaded before any pixel is written, so a vertex that cannot be fetched
            // or projected cancels the draw as a whole and leaves no partly drawn result.
            std::vector<Vertex> vertices(indices.size());
            for (size_t i = 0; i < indices.size(); ++i)
                if (!ShadeVertex(state, indices[i], vertices[i]))
                    return;
            // Instances of these programs land on the same pixels with the
            // same values: one is enough.
            if (c.instanceCount == 0)
                return;
            // A list moves on by three vertices, a strip by one. Four strip vertices give the
            // triangles 0-1-2 and 1-2-3; the alternating winding does not matter, as Rasterize
            // accepts both.
            size_t step = c.primitive == kPrimitiveTypeTriangle ? 3 : 1;
            // Writing the limit as i + 2 avoids subtracting from an unsigned size, which would
            // wrap for an empty draw. Leftover vertices are ignored: seven in a list make two
            // triangles.
            for (size_t i = 0; i + 2 < vertices.size(); i += step)
                Rasterize(state, t, pass.width, pass.height, vertices[i], vertices[i + 1], vertices[i + 2]);
        }

        void ExecuteRender(const EncodedPass& pass, bool tables)
        {
            // Load, the commands in recorded order, then Store: the store step may resolve or
            // poison what the draws produced, so it has to be last.
            Load(*pass.pass);
            // Bindings start afresh with each pass, and nothing carries over from the one before.
            // Until a command says otherwise, viewport and scissor cover the whole pass.
            State state;
            state.viewport.width = pass.width;
            state.viewport.height = pass.height;
            state.scissor.width = pass.width;
            state.scissor.height = pass.height;
            for (const Command& c : pass.commands)
            {
                switch (c.kind)
                {
                    case kCmdSetRenderPipelineState: state.pipeline = static_cast<RenderPipelineState*>(c.object); break;
                    case kCmdSetDepthStencilState: state.depthStencil = static_cast<DepthStencilState*>(c.object); break;
                    case kCmdSetStencilReference: state.stencilReference = c.count; break;
                    case kCmdSetViewport: state.viewport = c.viewport; break;
                    case kCmdSetScissorRect: state.scissor = c.scissor; break;
                    case kCmdSetVertexBuffer:
                        // Binding a buffer replaces its offset as well. The separate offset
                        // command below moves the offset and leaves the buffer bound.
                        state.vertexBuffers[c.index] = static_cast<Buffer*>(c.object);
                        state.vertexOffsets[c.index] = c.offset;
                        break;
                    case kCmdSetVertexBufferOffset: state.vertexOffsets[c.index] = c.offset; break;
                    case kCmdSetFragmentTexture: state.fragmentTextures[c.index] = static_cast<Texture*>(c.object); break;
                    case kCmdDrawPrimitives:
                    case kCmdDrawIndexedPrimitives: ExecuteDraw(state, pass, c, tables); break;
                    default: break;
                }
            }
            Store(*pass.pass, tables);
        }

        // ---- Blits

        void CopyTexture(const Command& c)
        {
            Texture* src = static_cast<Texture*>(c.object);
            Texture* dst = static_cast<Texture*>(c.object2);
            const PixelFormatInfo& info = src->GetStorage().info;
            for (uint32_t z = 0; z < c.copySize.depth; ++z)
            {
                // Images are looked up again for each plane, so a copy with depth walks through
                // the planes of both textures from their own z origins.
                Image from = ImageOf(src, c.srcLevel, c.srcSlice, c.srcOrigin.z + z);
                Image to = ImageOf(dst, c.dstLevel, c.dstSlice, c.dstOrigin.z + z);
                // The row length comes from the source's format and sample count and is used on
                // both sides, so the two textures must agree in block size and samples.
                size_t rowBytes = RowBytes(info, c.copySize.width) * from.samples;
                uint32_t rows = BlockRows(info, c.copySize.height);
                // Origins are given in texels but memory is laid out in blocks. With 4x4 blocks an
                // origin of (8, 4) is block column 2 of block row 1, so origins must fall on block
                // boundaries.
                const uint8_t* s = from.base + (c.srcOrigin.y / info.blockHeight) * from.pitch +
                                   (size_t)(c.srcOrigin.x / info.blockWidth) * info.bytesPerBlock * from.samples;
                uint8_t* d = to.base + (c.dstOrigin.y / info.blockHeight) * to.pitch +
                             (size_t)(c.dstOrigin.x / info.blockWidth) * info.bytesPerBlock * to.samples;
                // When a copied row is as long as the pitch of both images, the rows lie end to
                // end and one call moves them all. Otherwise the bytes between rows must be
                // skipped, so rows go singly.
                if (rowBytes == from.pitch && rowBytes == to.pitch)
                    std::memmove(d, s, rowBytes * rows); // whole rows: one copy
                else
                    for (uint32_t r = 0; r < rows; ++r)
                        std::memmove(d + r * to.pitch, s + r * from.pitch, rowBytes);
            }
        }

        void CopyBufferTexture(const Command& c, bool toTexture)
        {
            // The recorded command keeps its source in object and its destination in object2, so
            // the direction decides which one is the buffer and which set of offset, level, slice
            // and origin applies.
            Buffer* buffer = static_cast<Buffer*>(toTexture ? c.object : c.object2);
            Texture* texture = static_cast<Texture*>(toTexture ? c.object2 : c.object);
            uint64_t offset = toTexture ? c.offset : c.offset2;
            uint32_t level = toTexture ? c.dstLevel : c.srcLevel, slice = toTexture ? c.dstSlice : c.srcSlice;
            Origin origin = toTexture ? c.dstOrigin : c.srcOrigin;
            const PixelFormatInfo& info = texture->GetStorage().info;
            size_t rowBytes = RowBytes(info, c.copySize.width);
            // Rows are counted in blocks, not texels, and the buffer's bytesPerRow is likewise the
            // step from one row of blocks to the next.
            uint32_t rows = BlockRows(info, c.copySize.height);
            for (uint32_t z = 0; z < c.copySize.depth; ++z)
            {
                Image image = ImageOf(texture, level, slice, origin.z + z);
                for (uint32_t r = 0; r < rows; ++r)
                {
                    uint8_t* t = image.base + (origin.y / info.blockHeight + r) * image.pitch +
                                 (size_t)(origin.x / info.blockWidth) * info.bytesPerBlock;
                    // The buffer has its own layout, independent of the texture's pitch. With
                    // bytesPerImage 4096 and bytesPerRow 256, row 2 of plane 1 starts at offset +
                    // 4096 + 512.
                    uint8_t* b = buffer->Data() + offset + z * c.bytesPerImage + r * c.bytesPerRow;
                    if (toTexture)
                        std::memcpy(t, b, rowBytes);
                    else
                        std::memcpy(b, t, rowBytes);
                }
            }
        }

        // Each level from the one above by a 2x2 box filter (2x2x2 in 3D).
        void GenerateMips(Texture* texture)
        {
            TextureStorage& s = texture->GetStorage();
            const PixelFormatInfo& info = s.info;
            // A cube counts its six faces as layers, and other types multiply the array length by
            // the layers of a slice, so each face gets its own chain.
            uint32_t layers = texture->GetTextureType() == kTextureTypeCube ? 6 : texture->GetArrayLength() * texture->LayersPerSlice();
            for (uint32_t slice = 0; slice < layers; ++slice)
                for (uint32_t level = 1; level < texture->GetMipmapLevelCount(); ++level)
                {
                    uint32_t sl = texture->StorageLevel(level - 1);
                    uint32_t sw = s.LevelWidth(sl), sh = s.LevelHeight(sl), sd = s.LevelDepth(sl);
                    // The target level is taken to follow the source level directly in the
                    // storage, hence sl + 1.
                    uint32_t dd = s.LevelDepth(sl + 1);
                    for (uint32_t z = 0; z < dd; ++z)
                    {
                        Image to = ImageOf(texture, level, slice, z);
                        // The two source planes are clamped to the last one, so an odd or
                        // exhausted depth does not read past the level.
                        Image from0 = ImageOf(texture, level - 1, slice, std::min(2 * z, sd - 1));
                        Image from1 = ImageOf(texture, level - 1, slice, std::min(2 * z + 1, sd - 1));
                        // A source one plane deep is averaged over four texels, a deeper one over
                        // eight, and the divisor below follows this count.
                        int planes = sd > 1 ? 2 : 1;
                        for (uint32_t y = 0; y < to.height; ++y)
                            for (uint32_t x = 0; x < to.width; ++x)
                            {
                                float sum[4] = {0, 0, 0, 0};
                                for (int p = 0; p < planes; ++p)
                                {
                                    const Image& from = p == 0 ? from0 : from1;
                                    for (uint32_t dy = 0; dy < 2; ++dy)
                                        for (uint32_t dx = 0; dx < 2; ++dx)
                                        {
                                            float c[4];
                                            // Clamping repeats the last column or row when the
                                            // source is one texel wide or high. In a level of
                                            // width 1 both dx values read column 0, so there are
                                            // still four contributions and the divisor stays
                                            // right.
                                            DecodeColor(info, from.Texel(std::min(2 * x + dx, sw - 1), std::min(2 * y + dy, sh - 1)), c);
                                            for (int i = 0; i < 4; ++i)
                                                sum[i] += c[i];
                                        }
                                }
                                for (float& v : sum)
                                    v /= 4.0f * planes;
                                EncodeColor(info, sum, to.Texel(x, y));
                            }
                    }
                }
        }

        void ExecuteBlit(const EncodedPass& pass)
        {
            // Commands run in recorded order, so a later copy sees what an earlier one wrote, for
            // example mipmaps generated from a level that was just uploaded.
            for (const Command& c : pass.commands)
            {
                switch (c.kind)
                {
                    case kCmdCopyTextureToTexture: CopyTexture(c); break;
                    case kCmdCopyBufferToBuffer:
                        // Source and destination may be the same buffer with overlapping ranges,
                        // which memmove allows and memcpy does not.
                        std::memmove(static_cast<Buffer*>(c.object2)->Data() + c.offset2,
                                     static_cast<Buffer*>(c.object)->Data() + c.offset, c.size);
                        break;
                    case kCmdCopyBufferToTexture: CopyBufferTexture(c, true); break;
                    case kCmdCopyTextureToBuffer: CopyBufferTexture(c, false); break;
                    case kCmdGenerateMipmaps: GenerateMips(static_cast<Texture*>(c.object)); break;
                    case kCmdFillBuffer:
                        // The recorded count carries the fill value here, and memset uses its low
                        // eight bits. The length comes from size.
                        std::memset(static_cast<Buffer*>(c.object)->Data() + c.offset, (int)c.count, c.size);
                        break;
                    default: break;
                }
            }
        }
    }

    void ExecutePass(const EncodedPass& pass, bool tables)
    {
        // A render pass without a descriptor has no attachments to load or store and is skipped.
        // The tables flag reaches render work alone, as the blit functions do not take it.
        if (pass.kind == kEncoderRender && pass.pass != nullptr)
            ExecuteRender(pass, tables);
        else if (pass.kind == kEncoderBlit)
            ExecuteBlit(pass);
        // Compute work is validated and recorded; kernels of assets do not run.
    }
}
