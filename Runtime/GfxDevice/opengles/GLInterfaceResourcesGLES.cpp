// GL interface operations on GL objects: textures, renderbuffers, samplers
// and buffers, plus draws, clears, draw-buffer selection and framebuffer
// blits. Bindings go through the state cache; an operation that binds a
// texture for its own work restores the active unit's previous binding.

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// These fallbacks cover GL headers that lack the extension enums. The numbers are fixed by the GL
// registry, so they name the same parameters on each platform, and the guards keep a header's own
// definition when it has one.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif
#ifndef GL_SCALED_RESOLVE_NICEST_EXT
#define GL_SCALED_RESOLVE_NICEST_EXT 0x90BB
#endif
#ifndef GL_TEXTURE_TARGET
#define GL_TEXTURE_TARGET 0x1006
#endif
#ifndef GL_VIRTUAL_PAGE_SIZE_X_ARB
#define GL_VIRTUAL_PAGE_SIZE_X_ARB 0x9195
#define GL_VIRTUAL_PAGE_SIZE_Y_ARB 0x9196
#define GL_TEXTURE_SPARSE_ARB 0x91A6
#define GL_NUM_SPARSE_LEVELS_ARB 0x91AA
#endif
#ifndef GL_COVERAGE_SAMPLES_NV
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#endif

namespace
{
// First index of each indexed binding range inside m_BufferBindings, laid end to end after the 6
// plain targets: uniform slots start at 6, transform feedback at 6 + 64 = 70, storage at 70 + 4 =
// 74 and atomic counters at 74 + 24 = 98, which ends at 106, the size of the array. A new range or
// a changed slot count must keep this chain in step with kGLBufferBindingCount.
const int kUniformSlotsStart = kGLPlainBufferTargets;
const int kTransformFeedbackSlotsStart = kUniformSlotsStart + kGLMaxUniformBufferSlots;
const int kStorageSlotsStart = kTransformFeedbackSlotsStart + kGLMaxTransformFeedbackSlots;
const int kAtomicSlotsStart = kStorageSlotsStart + kGLMaxStorageBufferSlots;

bool IsCubeTarget(uint32_t target) { return target == GL_TEXTURE_CUBE_MAP; }
} // namespace

// Binds a texture on the active unit for one operation and puts the unit's
// previous binding back afterwards.
class ScopedTextureBindingGLES
{
public:
    // The previous binding is copied by value, not kept as a pointer, because the BindTexture call
    // in the body changes the unit that activeUnit points at. A null activeUnit means no unit is
    // known to be active, so there is nothing to put back.
    ScopedTextureBindingGLES(GLInterfaceGLES& api, uint32_t name, uint32_t target,
                             const GLTextureUnitGLES* activeUnit)
        : m_Api(api)
        , m_Restore(activeUnit != nullptr)
        , m_Previous(activeUnit != nullptr ? *activeUnit : GLTextureUnitGLES{0, GL_TEXTURE_2D, 0})
    {
        api.BindTexture(name, target);
    }
    // Running in the destructor means that early returns in the caller restore the binding too.
    // The sampler of the unit takes no part, as BindTexture takes only a texture and a target.
    ~ScopedTextureBindingGLES()
    {
        if (m_Restore)
            m_Api.BindTexture(m_Previous.texture, m_Previous.target);
    }

private:
    GLInterfaceGLES& m_Api;
    bool m_Restore;
    GLTextureUnitGLES m_Previous;
};

// Declares a named local, so it can stand once per scope and only in a member function, where
// *this and the unit table are in reach. The binding lasts until that scope ends, and GL calls on
// the target must come after this line.
#define SCOPED_TEXTURE_BINDING(name, target) \
    ScopedTextureBindingGLES scopedBinding(*this, (name), (target), \
                                           m_ActiveTexture >= 0 ? &m_TextureUnits[m_ActiveTexture] : nullptr)

// Only reserves a name. In GL the name becomes a texture of a certain target when it is first
// bound, which is why the callers bind it before they use it.
uint32_t GLInterfaceGLES::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

// Gives the texture storage without contents and answers how many levels it planned, which can be
// fewer than mipCount for block formats. Immutable storage is used where the format's row allows
// it; otherwise level 0 is specified and the rest of the chain is generated from it.
int GLInterfaceGLES::AllocateTexture(uint32_t name, uint32_t target, int format, int mipCount, int samples, int width,
                                     int height, int depth)
{
    const int dimension = TextureDimensionFromGLTarget(*m_EnumTables, target);
    const FormatDescGLES& row = GetFormatDescGLES(*m_EnumTables, format);
    const FormatTraitsGLES traits = GetFormatTraitsGLES(*m_EnumTables, format);
    int levels = mipCount;
    if (mipCount >= 2)
    {
        // Levels smaller than one block are left out of the chain. If a block spans 3 levels, a
        // request for 10 gives 10 + 1 - 3 = 8, a request for 3 gives 1, and a request for 2 also
        // gives 1 because 3 > 2. With a block of one level the count stays as requested.
        const int blockLevels = CalculateMipMapCountGLES(traits.blockSize, traits.blockSize, traits.blockSize);
        levels = blockLevels > mipCount ? 1 : mipCount + 1 - blockLevels;
    }
    const GraphicsCapsGLES& gles = m_Caps->gles;
    const bool multisampled = target == GL_TEXTURE_2D_MULTISAMPLE &&
                              (glTexStorage2DMultisample != nullptr || glTexImage2DMultisample != nullptr);

    SCOPED_TEXTURE_BINDING(name, target);
    if (gles.hasTextureStorage && glGetTexParameteriv != nullptr)
    {
        // Immutable storage can't be specified a second time; GL would answer with an error. A
        // texture that already has it is left as it is, and only the level count is answered.
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return levels;
    }
    // Multisample targets have no filter or level parameters, and setting them raises a GL error.
    if (!multisampled)
    {
        // GL's default minification filter expects mips, so a texture with a single level would be
        // incomplete and sample as black without this. SetTextureSamplerState replaces these
        // filters later with the wanted ones.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (gles.level >= kGLContextLevelES30)
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // Keeps sampling and mip generation inside the planned chain: with 8 levels the highest
        // index is 7. Without the limit, a chain that stops at block size would count as
        // incomplete.
        if (gles.hasTextureMaxLevel)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    // Dimensions 3, 5 and 6 carry a depth or layer count and need the 3D entry points. Dimension
    // 4, the cube map, goes through the 2D ones, face by face where storage is mutable.
    const bool layered = dimension == 3 || dimension == 5 || dimension == 6;
    if (row.textureStorage && glTexStorage2D != nullptr)
    {
        if (layered && glTexStorage3D != nullptr)
            glTexStorage3D(target, levels, row.internalFormat, width, height, depth);
        else if (multisampled && glTexStorage2DMultisample != nullptr)
            glTexStorage2DMultisample(target, samples, row.internalFormat, width, height, GL_TRUE);
        else
            glTexStorage2D(target, levels, row.internalFormat, width, height);
        return levels;
    }

    // ES 2.0 demands that the internal format of glTexImage2D equals the external one and knows no
    // sized formats there, so the external format is passed twice at that level.
    const uint32_t internal = gles.level == kGLContextLevelES20 ? row.externalFormat : row.internalFormat;
    if (traits.compressed)
    {
        if (dimension == 4)
            for (int face = 0; face < 6; ++face)
                glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, row.internalFormat, width, height, 0, 0,
                                       nullptr);
        else if (layered)
            glCompressedTexImage3D(target, 0, row.internalFormat, width, height, depth, 0, 0, nullptr);
        else
            glCompressedTexImage2D(target, 0, row.internalFormat, width, height, 0, 0, nullptr);
    }
    else if (multisampled && glTexImage2DMultisample != nullptr)
        glTexImage2DMultisample(target, samples, internal, width, height, GL_TRUE);
    else if (dimension == 4)
    {
        // Mutable cube maps have no call that specifies the six faces at once. All of them need
        // the same size and format, or the cube map is incomplete.
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0, row.externalFormat,
                         row.type, nullptr);
    }
    else if (layered)
        glTexImage3D(target, 0, internal, width, height, depth, 0, row.externalFormat, row.type, nullptr);
    else
        glTexImage2D(target, 0, internal, width, height, 0, row.externalFormat, row.type, nullptr);
    // Only level 0 was specified above, so the smaller levels come into being here. The contents
    // are undefined at this point; the call matters for the storage it makes.
    if (mipCount >= 2)
        glGenerateMipmap(target);
    return levels;
}

uint32_t GLInterfaceGLES::CreateTexture(uint32_t target, int format, int mipCount, int samples, int width, int height,
                                        int depth)
{
    const uint32_t name = GenTexture();
    AllocateTexture(name, target, format, mipCount, samples, width, height, depth);
    return name;
}

// Takes the texture off each unit whose record names it before GL frees the name. GL may hand the
// same name out again, and a stale record would then make the cache skip the bind of the new
// texture.
void GLInterfaceGLES::DeleteTexture(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    // The texture may be an attachment that the remembered stencil clear speaks of.
    ForgetClearedStencil();
    // BindTextureOnUnit may move the active unit, so the old one is kept and selected again after
    // the loop.
    const int previous = m_ActiveTexture;
    // The record table has 32 entries, so a context that reports more units is cut to that size
    // and one that reports fewer isn't asked for units it lacks.
    const int units = m_Caps->maxTextureUnits < kGLMaxTextureUnits ? m_Caps->maxTextureUnits : kGLMaxTextureUnits;
    for (int unit = 0; unit < units; ++unit)
        if (m_TextureUnits[unit].texture == name)
            BindTextureOnUnit(unit, 0, m_TextureUnits[unit].target);
    if (previous >= 0)
        ActiveTexture(previous);
    glDeleteTextures(1, &name);
    // The caller's variable is overwritten, so a second delete through it returns at the validity
    // check. Copies of the name held elsewhere aren't changed.
    name = kInvalidGLName;
}

// The renderbuffer binding has no shadow record in this class, so the function binds directly and
// leaves the binding at 0. Sample counts of 0 and 1 both give plain storage, as does a context
// without multisampling.
uint32_t GLInterfaceGLES::CreateRenderbuffer(int samples, int format, int width, int height)
{
    const GLenum internal = GetFormatDescGLES(*m_EnumTables, format).internalFormat;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && m_Caps->hasMultiSample && glRenderbufferStorageMultisample != nullptr)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLInterfaceGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    ForgetClearedStencil();
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kInvalidGLName;
}

// Fills one whole level of one face or layer. Where storage already exists the data goes in
// through sub-image calls; otherwise the image call both specifies the level and fills it.
void GLInterfaceGLES::UploadTexture(uint32_t name, uint32_t target, int faceOrLayer, int format, int level, int width,
                                    int height, int depth, int imageSize, const void* data)
{
    const FormatDescGLES& row = GetFormatDescGLES(*m_EnumTables, format);
    const bool compressed = GetFormatTraitsGLES(*m_EnumTables, format).compressed != 0;
    const int dimension = TextureDimensionFromGLTarget(*m_EnumTables, target);
    // The six face targets are consecutive values, so a face index is simply added: face 0 is +X
    // and face 3 is -Y. Other targets are used as they are, and faceOrLayer then matters only for
    // array textures.
    const uint32_t uploadTarget = IsCubeTarget(target) ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrLayer : target;
    const bool arrayTexture = dimension == 5 || dimension == 6;
    const uint32_t internal = m_Caps->gles.level == kGLContextLevelES20 ? row.externalFormat : row.internalFormat;

    SCOPED_TEXTURE_BINDING(name, target);
    // For arrays faceOrLayer is the z offset of the update. These calls never specify a level, so
    // the array must have been allocated before its first upload.
    if (arrayTexture)
    {
        if (compressed)
            glCompressedTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, depth, row.internalFormat,
                                      imageSize, data);
        else
            glTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, depth, row.externalFormat, row.type, data);
        return;
    }
    // Formats marked for immutable storage may only be updated; respecifying a level of such a
    // texture with glTexImage2D is a GL error.
    if (row.textureStorage)
    {
        if (compressed)
            glCompressedTexSubImage2D(uploadTarget, level, 0, 0, width, height, row.internalFormat, imageSize, data);
        else if (dimension == 3)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.externalFormat, row.type, data);
        else
            glTexSubImage2D(uploadTarget, level, 0, 0, width, height, row.externalFormat, row.type, data);
        return;
    }
    // Mutable storage: each level is specified anew with its own size, so a caller that uploads a
    // chain passes the already halved width and height for each level.
    if (compressed)
    {
        if (dimension == 3)
            glCompressedTexImage3D(target, level, row.internalFormat, width, height, depth, 0, imageSize, data);
        else
            glCompressedTexImage2D(uploadTarget, level, row.internalFormat, width, height, 0, imageSize, data);
    }
    else if (dimension == 3)
        glTexImage3D(target, level, internal, width, height, depth, 0, row.externalFormat, row.type, data);
    else
        glTexImage2D(uploadTarget, level, internal, width, height, 0, row.externalFormat, row.type, data);
}

// Derives the levels below the base from level 0, so that level must hold its final contents
// before the call.
void GLInterfaceGLES::GenerateMipmaps(uint32_t name, uint32_t target)
{
    SCOPED_TEXTURE_BINDING(name, target);
    glGenerateMipmap(target);
}

// Works on whatever texture is bound to target on the active unit. It binds nothing itself, so the
// caller must have bound the texture first.
void GLInterfaceGLES::SetTextureSamplerState(uint32_t target, const SamplerDescGLES& sampler, int sRGBDecode)
{
    // Multisample textures have no sampler state, and setting any raises a GL error.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return;
    const GraphicsCaps& caps = *m_Caps;
    // Mirror once falls back to plain mirror where the context lacks it. The & 3 keeps the table
    // index in range: mode 4 reads entry 0.
    auto wrap = [&caps](int mode) {
        if (mode == 3 && !caps.hasMirrorOnceWrap)
            mode = 2;
        return (GLint)kWrapModeGLES[mode & 3];
    };
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap(sampler.wrapU));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap(sampler.wrapV));
    if (caps.has3DTextures)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap(sampler.wrapW));
    // A filter outside 0 to 2 becomes point filtering, which keeps both table lookups below in
    // bounds.
    const int filter = sampler.filter < 0 || sampler.filter > 2 ? 0 : sampler.filter;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, kMagFilterGLES[filter]);
    // The minification table holds three filters without mips and then the same three with mips.
    // Trilinear on a texture with mips reads entry 2 + 3 = 5, without mips entry 2. A mip filter
    // on a texture without mips would leave it incomplete.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, kMinFilterGLES[sampler.hasMips ? filter + 3 : filter]);
    // The request is cut to the limit of the device: 16 on a device that allows 8 sets 8. A
    // request of 0 or less leaves the parameter as it was, so it doesn't lower an earlier setting.
    if (sampler.anisotropy > 0 && caps.maxAnisotropy > 1)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        (float)(sampler.anisotropy < caps.maxAnisotropy ? sampler.anisotropy : caps.maxAnisotropy));
    // OpenGL ES has no bias parameter on texture objects, so the bias reaches GL only on a desktop
    // context.
    if (caps.gles.isDesktopContext)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, sampler.mipBias);
    if (caps.hasNativeShadowMaps || caps.gles.level >= kGLContextLevelES30)
    {
        // With the compare mode on, a shadow sampler gets the result of the comparison; with it
        // off, the depth itself is read. Values other than 0 and 1 fall through both branches and
        // keep the texture's state.
        if (sampler.compareMode == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (sampler.compareMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // Values other than 0 and 1, such as -1, leave the decode state of the texture alone.
    if (caps.gles.hasSRGBDecode && sRGBDecode >= 0 && sRGBDecode < 2)
        glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, kSRGBDecodeGLES[sRGBDecode]);
}

// Updates part of a level that must already exist. For a compressed format GL accepts only offsets
// that are multiples of the block size, and sizes that are too unless they reach the edge of the
// level.
void GLInterfaceGLES::UploadTextureRegion(uint32_t name, uint32_t target, int format, int level, int x, int y, int z,
                                          int width, int height, int depth, int imageSize, const void* data)
{
    const FormatDescGLES& row = GetFormatDescGLES(*m_EnumTables, format);
    SCOPED_TEXTURE_BINDING(name, target);
    if (GetFormatTraitsGLES(*m_EnumTables, format).compressed)
        glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, imageSize, data);
    else if (target == GL_TEXTURE_3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, row.externalFormat, row.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, row.externalFormat, row.type, data);
}

// Copies texels from texture to texture inside GL, with no framebuffer and no change to any
// binding. It returns silently where image copies aren't supported, so callers that need the copy
// must look at the capability first.
void GLInterfaceGLES::CopyTextureImage(uint32_t sourceName, uint32_t sourceTarget, int sourceLevel, int sourceX,
                                       int sourceY, int sourceZ, uint32_t destinationName, uint32_t destinationTarget,
                                       int destinationLevel, int destinationX, int destinationY, int destinationZ,
                                       int width, int height, int depth, int mipCount, int layerCount)
{
    if (m_Caps->copyTextureSupport == 0 || glCopyImageSubData == nullptr)
        return;
    // Image copies address array layers and cube faces alike by z.
    auto layered = [](uint32_t target) {
        return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_TEXTURE_CUBE_MAP;
    };
    const bool sourceArray = layered(sourceTarget);
    const bool destinationArray = layered(destinationTarget);
    // Each layer and mip pair is one call. Layers advance z only on a side that is an array or a
    // cube map; on the other side z stays at the given value.
    for (int layer = 0; layer < layerCount; ++layer)
        for (int mip = 0; mip < mipCount; ++mip)
        {
            // The size given is that of the first copied mip and halves with each further one,
            // never below 1: a width of 5 goes 5, 2, 1, 1. Depth shrinks the same way only for a
            // 3D source; for others each call copies a single slice.
            const int w = width >> mip > 0 ? width >> mip : 1;
            const int h = height >> mip > 0 ? height >> mip : 1;
            const int d = sourceTarget == GL_TEXTURE_3D ? (depth >> mip > 0 ? depth >> mip : 1) : 1;
            glCopyImageSubData(sourceName, sourceTarget, sourceLevel + mip, sourceX, sourceY,
                               sourceZ + (sourceArray ? layer : 0), destinationName, destinationTarget,
                               destinationLevel + mip, destinationX, destinationY,
                               destinationZ + (destinationArray ? layer : 0), w, h, d);
        }
}

// Makes the buffer's storage readable as texels of the format. The texture refers to the buffer
// and copies nothing, so later writes to the buffer show through it.
void GLInterfaceGLES::SetTextureBuffer(uint32_t name, int format, uint32_t buffer)
{
    if (glTexBuffer == nullptr)
        return;
    SCOPED_TEXTURE_BINDING(name, GL_TEXTURE_BUFFER);
    glTexBuffer(GL_TEXTURE_BUFFER, GetFormatDescGLES(*m_EnumTables, format).internalFormat, buffer);
}

// Acts on the texture bound to target on the active unit. An index outside 0 to 5 takes entry 0 of
// the swizzle table.
void GLInterfaceGLES::SetTextureSwizzle(uint32_t target, int r, int g, int b, int a)
{
    auto channel = [](int c) { return (GLint)kTextureSwizzleGLES[c >= 0 && c < 6 ? c : 0]; };
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, channel(r));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, channel(g));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, channel(b));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, channel(a));
}

// Reserves address space for a texture whose pages get memory later, through CommitTexturePages.
// The texture must already be bound to target. The tile size is answered even when the function
// fails, while sparseLevels is then 0.
bool GLInterfaceGLES::CreateSparseTexture(uint32_t target, int mipCount, int format, int width, int height,
                                          int& tileWidth, int& tileHeight, int& sparseLevels)
{
    const GLenum internal = GetFormatDescGLES(*m_EnumTables, format).internalFormat;
    tileWidth = tileHeight = 0;
    sparseLevels = 0;
    if (glGetInternalformativ != nullptr)
    {
        glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
        glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    }
    // A tile of 0, which is also what remains when the query entry point is missing, fails for any
    // size but 0. A tile of -1 accepts any size. Otherwise the size must divide evenly: with a
    // tile of 128, 256 passes and 300 leaves 44 and fails.
    auto fails = [](int tile, int size) {
        if (tile == 0)
            return size != 0;
        return tile != -1 && size % tile != 0;
    };
    if (fails(tileWidth, width) || fails(tileHeight, height))
    {
        ErrorString(FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                                 "%ix%i; trying to create texture of size %ix%i",
                                 tileWidth, tileHeight, width, height)
                        .c_str());
        return false;
    }
    // The sparse flag must be set before the storage is made. Storage is immutable, so the texture
    // couldn't become sparse afterwards.
    glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    glTexStorage2D(target, mipCount, internal, width, height);
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    // Levels from sparseLevels upwards are too small for pages of their own and share one mip
    // tail. Committing the first of them backs the whole tail: for 1024 texels and 3 sparse levels
    // that is level 3, with a width of 1024 >> 3 = 128.
    if (sparseLevels < mipCount)
    {
        const int w = width >> sparseLevels > 0 ? width >> sparseLevels : 1;
        const int h = height >> sparseLevels > 0 ? height >> sparseLevels : 1;
        CommitTexturePages(target, sparseLevels, 0, 0, 0, w, h, 1, true);
    }
    return true;
}

// Gives memory to a region of a sparse texture or takes it back. The texture must be bound to
// target, and offsets and sizes must follow the tile size except where the region reaches the edge
// of the level. Without the entry point nothing happens.
void GLInterfaceGLES::CommitTexturePages(uint32_t target, int level, int x, int y, int z, int width, int height,
                                         int depth, bool commit)
{
    if (glTexPageCommitmentARB != nullptr)
        glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// Builds a sampler object whose state replaces the texture's own while it is bound to a unit. Wrap
// and anisotropy follow the same fallbacks and limits as SetTextureSamplerState.
uint32_t GLInterfaceGLES::CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy)
{
    const GraphicsCaps& caps = *m_Caps;
    auto wrap = [&caps](int mode) {
        if (mode == 3 && !caps.hasMirrorOnceWrap)
            mode = 2;
        return (GLint)kWrapModeGLES[mode & 3];
    };
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(wrapU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(wrapV));
    if (caps.has3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(wrapW));
    filter = filter < 0 || filter > 2 ? 0 : filter;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, kMagFilterGLES[filter]);
    // Reads the first half of the table, the filters without mips, so a unit with this sampler
    // samples the base level even if its texture has more.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, kMinFilterGLES[filter]);
    if (anisotropy > 0 && caps.maxAnisotropy > 1)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            (float)(anisotropy < caps.maxAnisotropy ? anisotropy : caps.maxAnisotropy));
    return sampler;
}

void GLInterfaceGLES::DeleteSampler(uint32_t& name)
{
    if (IsValidGLName(name))
        glDeleteSamplers(1, &name);
    name = kInvalidGLName;
}

// Leaves the new buffer bound to the target BindBuffer answered. Null data is allowed by GL and
// reserves the size with undefined contents.
uint32_t GLInterfaceGLES::CreateBuffer(int targetIndex, size_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    const GLenum target = BindBuffer(name, targetIndex);
    glBufferData(target, (GLsizeiptr)size, data, usage);
    return name;
}

void GLInterfaceGLES::BufferData(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage)
{
    // The data call must use the target BindBuffer answers, not one derived from targetIndex,
    // because the two differ where buffers can't be bound to any target.
    const GLenum target = BindBuffer(name, targetIndex);
    glBufferData(target, (GLsizeiptr)size, data, usage);
    UnbindBufferAfterUpload(targetIndex);
}

void GLInterfaceGLES::BufferSubData(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data)
{
    const GLenum target = BindBuffer(name, targetIndex);
    glBufferSubData(target, (GLintptr)offset, (GLsizeiptr)size, data);
    UnbindBufferAfterUpload(targetIndex);
}

// Answers null both when mapping isn't available and when GL refuses it, so callers need another
// path, as ClearBufferData has. The buffer may be unbound while it is mapped; the pointer stays
// valid until UnmapBuffer binds the buffer again and ends the mapping.
void* GLInterfaceGLES::MapBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access)
{
    if (glMapBufferRange == nullptr)
        return nullptr;
    const GLenum target = BindBuffer(name, targetIndex);
    void* data = glMapBufferRange(target, (GLintptr)offset, (GLsizeiptr)length, access);
    UnbindBufferAfterUpload(targetIndex);
    return data;
}

void GLInterfaceGLES::UnmapBuffer(uint32_t name, int targetIndex)
{
    if (glUnmapBuffer == nullptr)
        return;
    const GLenum target = BindBuffer(name, targetIndex);
    glUnmapBuffer(target);
    UnbindBufferAfterUpload(targetIndex);
}

// The offset counts from the start of the mapped range, not of the buffer, and GL requires that
// the range was mapped for explicit flushing.
void GLInterfaceGLES::FlushMappedBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    if (glFlushMappedBufferRange == nullptr)
        return;
    const GLenum target = BindBuffer(name, targetIndex);
    glFlushMappedBufferRange(target, (GLintptr)offset, (GLsizeiptr)length);
    UnbindBufferAfterUpload(targetIndex);
}

// Goes through UnbindBuffer, so the shadow record follows and the next BindBuffer of the same name
// isn't skipped as already bound.
void GLInterfaceGLES::UnbindBufferAfterUpload(int targetIndex)
{
    if (m_Caps != nullptr && m_Caps->gles.unbindBuffersAfterUpload)
        UnbindBuffer(targetIndex);
}

// Uses the two copy targets, so the array and element bindings that draws depend on stay as they
// are. Source and destination may be the same buffer as long as the ranges don't overlap; GL
// rejects overlapping ones.
void GLInterfaceGLES::CopyBufferData(uint32_t source, uint32_t destination, size_t sourceOffset,
                                     size_t destinationOffset, size_t size)
{
    BindBuffer(destination, kBufferTargetCopyWrite);
    // The read side does its own cache check: the call is skipped only while caching is on and the
    // record already names the source.
    if (!(m_Caching && m_BufferBindings[kBufferTargetCopyRead] == source))
    {
        m_BufferBindings[kBufferTargetCopyRead] = source;
        glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, (GLintptr)sourceOffset, (GLintptr)destinationOffset,
                        (GLsizeiptr)size);
}

void GLInterfaceGLES::ClearBufferData(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    // The range may be invalidated because all of it is overwritten, which spares GL from keeping
    // the old bytes or waiting for draws that still read them.
    void* data = MapBufferRange(name, targetIndex, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (data == nullptr)
    {
        // Without mapping the zeroes are uploaded.
        void* zeroes = VELMO_MALLOC(kMemTempAlloc, length);
        memset(zeroes, 0, length);
        BufferSubData(name, targetIndex, offset, length, zeroes);
        VELMO_FREE(kMemTempAlloc, zeroes);
        return;
    }
    memset(data, 0, length);
    UnmapBuffer(name, targetIndex);
}

// Removes the name from each shadow record before GL frees it. Otherwise a later buffer that
// receives the same name would look bound already and its bind would be skipped.
void GLInterfaceGLES::DeleteBuffer(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    if (m_BufferBindings[kBufferTargetArray] == name)
    {
        m_BufferBindings[kBufferTargetArray] = 0;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // GL unbinds the buffer from the bound vertex array's attributes; a
    // later buffer of the same name must be set on them again.
    for (GLVertexAttributeGLES& attribute : m_Attributes)
        if (attribute.buffer == name)
            memset(&attribute, 0, sizeof(attribute));
    if (m_BufferBindings[kBufferTargetElementArray] == name)
    {
        m_BufferBindings[kBufferTargetElementArray] = 0;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The index buffer is part of the vertex input, so its owner has to learn that it is gone
        // and set it again before the next indexed draw.
        if (m_VertexInputDirty != nullptr)
            m_VertexInputDirty(m_VertexInputDirtyUserData);
    }
    const GraphicsCaps& caps = *m_Caps;
    // For the copy and indirect targets only the record is cleared, since glDeleteBuffers itself
    // resets the context's bindings of a deleted buffer to 0.
    if (caps.gles.hasCopyBuffer)
        for (int index : {(int)kBufferTargetCopyWrite, (int)kBufferTargetCopyRead})
            if (m_BufferBindings[index] == name)
                m_BufferBindings[index] = 0;
    if ((caps.featureFlags & kGfxFeatureCompute) && m_BufferBindings[kBufferTargetDispatchIndirect] == name)
        m_BufferBindings[kBufferTargetDispatchIndirect] = 0;
    if (caps.gles.hasDrawIndirect && m_BufferBindings[kBufferTargetDrawIndirect] == name)
        m_BufferBindings[kBufferTargetDrawIndirect] = 0;
    struct SlotRange
    {
        int first, count;
        GLenum target;
    };
    const SlotRange ranges[] = {{kUniformSlotsStart, kGLMaxUniformBufferSlots, GL_UNIFORM_BUFFER},
                                {kTransformFeedbackSlotsStart, kGLMaxTransformFeedbackSlots, GL_TRANSFORM_FEEDBACK_BUFFER},
                                {kStorageSlotsStart, kGLMaxStorageBufferSlots, GL_SHADER_STORAGE_BUFFER},
                                {kAtomicSlotsStart, kGLMaxAtomicCounterSlots, GL_ATOMIC_COUNTER_BUFFER}};
    // The position in m_BufferBindings is the range start plus the slot: storage slot 2 is entry
    // 74 + 2 = 76. One buffer can sit in several slots, so the search goes on after a hit.
    for (const SlotRange& range : ranges)
        for (int slot = 0; slot < range.count; ++slot)
            if (m_BufferBindings[range.first + slot] == name)
            {
                m_BufferBindings[range.first + slot] = 0;
                glBindBufferBase(range.target, (GLuint)slot, 0);
            }
    glDeleteBuffers(1, &name);
    name = kInvalidGLName;
}

// When instancing is missing, or for a count of 1 or less, a single plain draw is issued.
void GLInterfaceGLES::DrawArrays(int topology, int first, int count, int instances)
{
    // This runs before the drop check, so even a dropped draw forgets the stencil value. That
    // costs at most one extra clear, while a value wrongly kept would leave out a clear that is
    // needed.
    NoteDrawStencilWrites();
    if (DropsScreenDraw())
        return;
    // With tessellation stages in the program GL accepts only patches, so the topology passed in
    // is overruled.
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : kTopologyGLES[topology];
    if (instances > 1 && (m_Caps->featureFlags & kGfxFeatureInstancing) && glDrawArraysInstanced != nullptr)
        glDrawArraysInstanced(mode, first, count, instances);
    else
        glDrawArrays(mode, first, count);
}

// Draws from the bound element buffer, with indexOffset as a byte offset into it: index 6 of a
// 16-bit buffer is offset 12. Any indexSize other than 4 is taken as 16-bit.
void GLInterfaceGLES::DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances,
                                   int indexSize)
{
    NoteDrawStencilWrites();
    const GraphicsCaps& caps = *m_Caps;
    if (indexSize == 4 && !caps.has32BitIndexBuffer)
    {
        WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    if (DropsScreenDraw())
        return;
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : kTopologyGLES[topology];
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const bool instancing = instances > 1 && (caps.featureFlags & kGfxFeatureInstancing);
    // A base vertex of 0 goes through the plain calls below, which give the same result and exist
    // on more contexts.
    if (baseVertex != 0 && caps.gles.hasBaseVertex)
    {
        if (instancing)
            glDrawElementsInstancedBaseVertex(mode, count, type, offset, instances, baseVertex);
        else
            glDrawElementsBaseVertex(mode, count, type, offset, baseVertex);
        return;
    }
    if (instancing && glDrawElementsInstanced != nullptr)
        glDrawElementsInstanced(mode, count, type, offset, instances);
    else
        glDrawElements(mode, count, type, offset);
}

// Captures the vertices of a plain array draw into the bound transform feedback buffers. The other
// draws here ask DropsScreenDraw first; this one doesn't, since later work may read the captured
// buffers on a skipped frame too.
void GLInterfaceGLES::DrawTransformFeedback(int topology, int vertexCount)
{
    NoteDrawStencilWrites();
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : kTopologyGLES[topology];
    glBeginTransformFeedback(mode);
    glDrawArrays(mode, 0, vertexCount);
    glEndTransformFeedback();
}

// Count, first vertex and instances come from the buffer at the byte offset, so the processor
// never sees them.
void GLInterfaceGLES::DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset)
{
    NoteDrawStencilWrites();
    // Bound before the drop check, so the indirect binding ends up the same whether or not the
    // draw is issued.
    BindBuffer(buffer, kBufferTargetDrawIndirect);
    if (DropsScreenDraw())
        return;
    glDrawArraysIndirect(kTopologyGLES[topology], reinterpret_cast<const void*>(offset));
}

void GLInterfaceGLES::DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexSize)
{
    NoteDrawStencilWrites();
    BindBuffer(buffer, kBufferTargetDrawIndirect);
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (DropsScreenDraw())
        return;
    // The arguments index the bound element buffer, so its own index type
    // is passed: reading 32-bit indices as 16-bit ones would draw garbage.
    glDrawElementsIndirect(kTopologyGLES[topology], type, reinterpret_cast<const void*>(offset));
}

// The sizes are numbers of work groups, not of shader invocations; the group size is set in the
// compute shader.
void GLInterfaceGLES::DispatchCompute(int x, int y, int z)
{
    glDispatchCompute((GLuint)x, (GLuint)y, (GLuint)z);
}

void GLInterfaceGLES::DispatchComputeIndirect(uint32_t buffer, uintptr_t offset)
{
    BindBuffer(buffer, kBufferTargetDispatchIndirect);
    glDispatchComputeIndirect((GLintptr)offset);
}

// Clears the bound draw framebuffer, leaving out a stencil clear that would change nothing. The
// scissor and the stencil write mask apply as in any GL clear, and they decide whether the cleared
// stencil value may be remembered.
void GLInterfaceGLES::Clear(uint32_t flags, const float color[4], bool alphaOnly, int stencil, float depth)
{
    const ClearedStencil& cleared = m_ClearedStencil;
    // Only the low 8 bits are compared, as they are what was recorded: a request for 257 matches a
    // known 1. The colour and depth bits stay in flags, so a combined clear still does the rest of
    // its work.
    if ((flags & GL_STENCIL_BUFFER_BIT) != 0 && cleared.known && cleared.framebuffer == m_Framebuffers[0] &&
        cleared.value == (stencil & 255))
        flags &= ~(uint32_t)GL_STENCIL_BUFFER_BIT;
    if (flags == 0 || DropsScreenDraw())
    {
        // The promise that the scissor covers the target holds for one clear only. It is withdrawn
        // on this path too, or the next clear of some other target would inherit it.
        m_ClearCoversTarget = false;
        return;
    }
    // The alpha-only clear works by masking the other channels. All four channels are opened again
    // after it, whatever the mask was before.
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (flags & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT)
    {
        // ES has the float version, while desktop contexts may offer only the one that takes a
        // double.
        if (glClearDepthf != nullptr)
            glClearDepthf(depth);
        else
            glClearDepth((double)depth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(flags);
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A masked clear, or one scissored to less than the target, leaves some
    // of the old values.
    const bool whole = !IsEnabledBit(kGLEnableScissorTest) || m_ClearCoversTarget;
    m_ClearCoversTarget = false;
    // The value counts as known only when the clear reached each pixel and each of the 8 stencil
    // bits. With a write mask of 15 the upper four bits keep old values, so the record is stored
    // as unknown and the next stencil clear is issued.
    if (flags & GL_STENCIL_BUFFER_BIT)
        m_ClearedStencil = ClearedStencil{m_Framebuffers[0], stencil & 255, whole && (m_StencilWriteMask & 255) == 255};
}

// Looks only at the enable bit, not at the stencil operations or the write mask, so it forgets in
// some cases where nothing is written. That errs on the side of one more clear.
void GLInterfaceGLES::NoteDrawStencilWrites()
{
    if (IsEnabledBit(kGLEnableStencilTest))
        ForgetClearedStencil();
}

// ES has only the list call, so it is used there even for one buffer. A desktop context with a
// single buffer takes glDrawBuffer, and a count of 0 does nothing on that path.
void GLInterfaceGLES::SetDrawBuffers(int count, const uint32_t* attachments)
{
    if ((count > 1 || IsGLESContextLevel(m_Caps->gles.level)) && glDrawBuffers != nullptr)
        glDrawBuffers(count, attachments);
    else if (glDrawBuffer != nullptr && count > 0)
        glDrawBuffer(attachments[0]);
}

// Copies a rectangle between framebuffers, scaling and resolving samples as needed, and leaves the
// draw and read bindings as it found them. The intermediate framebuffer is touched only when a
// multisampled source must be scaled on a context that can't do both in one blit.
void GLInterfaceGLES::BlitFramebuffer(GLContextObjectGLES source, int readBufferIndex, GLContextObjectGLES destination,
                                      GLContextObjectGLES intermediate, const RectGLES& sourceRect,
                                      const RectGLES& destinationRect, int maskIndex)
{
    if (glBlitFramebuffer == nullptr)
        return;
    // Done ahead of the early return and whatever the mask is, so no case has to be told apart in
    // which the blit writes stencil.
    ForgetClearedStencil();
    // Screen to screen on a skipped frame is part of drawing it; from the
    // screen into anything else reads it.
    if (m_ScreenDrawsSkipped && IsScreenFramebuffer(destination))
        return;
    NoteFramebufferRead(source);
    const GLContextObjectGLES draw = m_Framebuffers[0];
    const GLContextObjectGLES read = m_Framebuffers[1];
    // GL_SAMPLES describes the bound draw framebuffer, so the source is bound there for the query.
    // The real destination is bound further down.
    BindFramebuffer(0, source.name, source.context);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    const bool sameSize = sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
    GLenum filter = GL_NEAREST;
    // Scaling a source without samples filters linearly. A multisampled one needs the filter of
    // the scaled resolve extension, which takes effect only if hasBlitScaled selects the single
    // blit; the two-step path passes its own filters.
    if (!sameSize)
        filter = samples == 0 ? GL_LINEAR : GL_SCALED_RESOLVE_NICEST_EXT;
    const bool colour = maskIndex == 0 || maskIndex == 3;
    // With sRGB writes on, GL may convert colours during a blit, so the state is switched off to
    // copy the values unchanged. The raw glDisable bypasses the shadow bits, which are true again
    // once the matching glEnable has run at the end.
    const bool suspendSRGB = m_Caps->gles.hasSRGBWriteControl && IsEnabledBit(kGLEnableFramebufferSRGB) && colour;
    if (suspendSRGB)
        glDisable(GL_FRAMEBUFFER_SRGB);
    GLint readBuffer = GL_NONE;
    const bool setReadBuffer = readBufferIndex != 1 && glReadBuffer != nullptr;
    // The read buffer belongs to each framebuffer, not to the context. It must be asked for before
    // the source replaces the old read framebuffer, and put back only after the old one is bound
    // again.
    if (setReadBuffer)
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    BindFramebuffer(1, source.name, source.context);
    // The default framebuffer has no colour attachments to read from, so name 0 always takes entry
    // 2. For others an index outside 0 to 10 takes entry 0, and index 1 never arrives here because
    // it leaves the read buffer alone.
    if (setReadBuffer)
        glReadBuffer(kReadBufferGLES[source.name == 0 ? 2 : (readBufferIndex >= 0 && readBufferIndex < 11 ? readBufferIndex : 0)]);
    const GLbitfield mask = kClearMaskGLES[maskIndex & 3];
    const RectGLES& s = sourceRect;
    const RectGLES& d = destinationRect;
    if (sameSize || m_Caps->gles.hasBlitScaled || samples == 0)
    {
        // One blit is enough when nothing is scaled, when the source has no samples, or when the
        // context can scale while it resolves.
        BindFramebuffer(0, destination.name, destination.context);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          filter);
    }
    else
    {
        // First step: GL demands equal rectangles to resolve samples, so the source rectangle is
        // resolved at its own size and place. A 1920x1080 source meant for 960x540 needs an
        // intermediate that covers 1920x1080. The second step then scales the resolved image.
        BindFramebuffer(0, intermediate.name, intermediate.context);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask,
                          GL_NEAREST);
        BindFramebuffer(1, intermediate.name, intermediate.context);
        BindFramebuffer(0, destination.name, destination.context);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
                          GL_LINEAR);
    }
    BindFramebuffer(1, read.name, read.context);
    if (setReadBuffer)
        glReadBuffer(readBuffer);
    BindFramebuffer(0, draw.name, draw.context);
    if (suspendSRGB)
        glEnable(GL_FRAMEBUFFER_SRGB);
}

// Both rectangles are the same, so BlitFramebuffer always takes its single-blit path and the empty
// intermediate passed here is never bound.
void GLInterfaceGLES::ResolveFramebuffer(GLContextObjectGLES source, int readBufferIndex,
                                         GLContextObjectGLES destination, int width, int height, int maskIndex)
{
    if (!m_Caps->gles.hasFramebufferBlit)
        return;
    const RectGLES rect = {0, 0, width, height};
    BlitFramebuffer(source, readBufferIndex, destination, GLContextObjectGLES{0, kNoEAGLContext}, rect, rect,
                    maskIndex);
}

// Describes the framebuffer bound for drawing at the time of the call. Sample and coverage fields
// stay 0 where the context doesn't support them, because asking would raise a GL error.
FramebufferInfoGLES GLInterfaceGLES::GetFramebufferInfo()
{
    FramebufferInfoGLES info;
    memset(&info, 0, sizeof(info));
    glGetIntegerv(GL_RED_BITS, &info.redBits);
    glGetIntegerv(GL_GREEN_BITS, &info.greenBits);
    glGetIntegerv(GL_BLUE_BITS, &info.blueBits);
    glGetIntegerv(GL_ALPHA_BITS, &info.alphaBits);
    glGetIntegerv(GL_DEPTH_BITS, &info.depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &info.stencilBits);
    if (m_Caps->hasMultiSample)
    {
        glGetIntegerv(GL_SAMPLES, &info.samples);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &info.sampleBuffers);
    }
    if (m_Caps->gles.hasCoverageSample)
    {
        glGetIntegerv(GL_COVERAGE_SAMPLES_NV, &info.coverageSamples);
        glGetIntegerv(GL_COVERAGE_BUFFERS_NV, &info.coverageBuffers);
    }
    return info;
}

// Answers 0 when GL doesn't know the name, since a failed query leaves the variable untouched. Fit
// only for names with a single value, as GL would write past it for the others.
int GLInterfaceGLES::GetInteger(uint32_t name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// ---- Texture target probe

uint32_t GLInterfaceGLES::QueryTextureTarget(int dimension, uint32_t name)
{
    if (dimension < 2 || dimension > 7)
        return 0;
    // The six slots serve dimensions 2 to 7, so dimension 2 uses slot 0. SelectTargetProbe writes
    // the strategy it picks into the same slot, and later queries of that dimension go straight to
    // it.
    return (this->*m_TargetProbes[dimension - 2])(dimension, name);
}

uint32_t GLInterfaceGLES::PrimaryTargetProbe(int dimension, uint32_t)
{
    return kTextureTargetByDimensionGLES[dimension];
}

// Finds out by trial which way of asking for a texture's target works on this driver. It makes one
// texture for each possible target, runs the strategies on them, and keeps the first that names
// all of them correctly. The query that triggered the search is then answered with the result.
uint32_t GLInterfaceGLES::SelectTargetProbe(int dimension, uint32_t name)
{
    TargetProbeGLES& slot = m_TargetProbes[dimension - 2];
    // Stands when the dimension has a single target, and also when no strategy passes the trial
    // below.
    slot = &GLInterfaceGLES::PrimaryTargetProbe;
    const int count = GetTextureTargetCount(*m_EnumTables, dimension);
    if (count > 1)
    {
        const GLTextureUnitGLES previous =
            m_ActiveTexture >= 0 ? m_TextureUnits[m_ActiveTexture] : GLTextureUnitGLES{0, GL_TEXTURE_2D, 0};
        dynamic_array<uint32_t> names(kMemTempAlloc);
        for (int k = 0; k < count; ++k)
        {
            const GLenum target = GetTextureTarget(*m_EnumTables, dimension, k);
            uint32_t probe = GenTexture();
            ++m_ProbeTextures;
            // External textures get their image from outside GL, and the image calls reject that
            // target. Such a probe is only bound, which is enough to fix its target.
            if (target != GL_TEXTURE_EXTERNAL_OES)
                AllocateTexture(probe, target, 7, 1, 1, 1, 1, 1);
            glBindTexture(target, probe);
            names.push_back(probe);
        }
        const TargetProbeGLES strategies[3] = {&GLInterfaceGLES::ProbeTargetByParameter,
                                               &GLInterfaceGLES::ProbeTargetByBinding,
                                               &GLInterfaceGLES::ProbeTargetByFramebuffer};
        for (TargetProbeGLES strategy : strategies)
        {
            // One wrong answer rules a strategy out. The known targets of the probes are the
            // reference, and a strategy that can't work here answers 0, which matches none of
            // them.
            bool right = true;
            for (int k = 0; k < count && right; ++k)
                right = (this->*strategy)(dimension, names[k]) == GetTextureTarget(*m_EnumTables, dimension, k);
            if (right)
            {
                slot = strategy;
                break;
            }
        }
        for (int k = 0; k < count; ++k)
        {
            if (GetTextureTarget(*m_EnumTables, dimension, k) == GL_TEXTURE_EXTERNAL_OES)
                glDeleteTextures(1, &names[k]);
            else
                DeleteTexture(names[k]);
        }
        // The probes went through the binding cache: it must name the
        // restored texture again, or a later texture given a probe's freed
        // name would be taken as bound already.
        if (m_ActiveTexture >= 0)
        {
            m_TextureUnits[m_ActiveTexture].texture = previous.texture;
            m_TextureUnits[m_ActiveTexture].target = previous.target;
            glBindTexture(previous.target, previous.texture);
        }
    }
    return (this->*slot)(dimension, name);
}

// Asks GL directly, which needs the entry point for access by name. If the answer belongs to
// another dimension, the primary target of the requested one is given instead.
uint32_t GLInterfaceGLES::ProbeTargetByParameter(int dimension, uint32_t name)
{
    if (glGetTextureParameteriv == nullptr)
        return 0;
    GLint target = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    if (TextureDimensionFromGLTarget(*m_EnumTables, (GLenum)target) == dimension)
        return (uint32_t)target;
    return kTextureTargetByDimensionGLES[dimension];
}

// Relies on the rule that a texture keeps the target it was first bound to and that binding it to
// another raises an error. With two candidates and a texture of the second, the first bind fails
// and the second gives the answer; 0 means that none fitted.
uint32_t GLInterfaceGLES::ProbeTargetByBinding(int dimension, uint32_t name)
{
    // Errors left by earlier calls would be blamed on the first bind below and rule out a right
    // target, so the queue is emptied first.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    const GLTextureUnitGLES previous =
        m_ActiveTexture >= 0 ? m_TextureUnits[m_ActiveTexture] : GLTextureUnitGLES{0, GL_TEXTURE_2D, 0};
    uint32_t answer = 0;
    const int count = GetTextureTargetCount(*m_EnumTables, dimension);
    for (int k = 0; k < count && answer == 0; ++k)
    {
        const GLenum target = GetTextureTarget(*m_EnumTables, dimension, k);
        glBindTexture(target, name);
        if (glGetError() == GL_NO_ERROR)
            answer = target;
    }
    // The trial binds bypass the shadow state, so the recorded texture is bound again for the
    // record to hold.
    glBindTexture(previous.target, previous.texture);
    return answer;
}

// Attaches the texture to a framebuffer kept for this purpose and takes the first target that
// makes it complete. Only dimensions 2 and 3 are handled; the 0 for others makes this strategy
// fail its trial there.
uint32_t GLInterfaceGLES::ProbeTargetByFramebuffer(int dimension, uint32_t name)
{
    if (dimension != 2 && dimension != 3)
        return 0;
    // Framebuffers aren't shared between contexts, so one made in another context is replaced by a
    // new one here.
    if (!IsValidGLName(m_ProbeFramebuffer.name) || m_ProbeFramebuffer.context != m_CurrentContext)
        m_ProbeFramebuffer = CreateFramebuffer();
    const GLContextObjectGLES read = m_Framebuffers[1];
    // Uses the read binding, so the draw framebuffer and the state tied to it stay as they are.
    // The old read framebuffer is bound again at the end.
    BindFramebuffer(1, m_ProbeFramebuffer.name, m_ProbeFramebuffer.context);
    uint32_t answer = 0;
    const int count = GetTextureTargetCount(*m_EnumTables, dimension);
    for (int k = 0; k < count && answer == 0; ++k)
    {
        const GLenum target = GetTextureTarget(*m_EnumTables, dimension, k);
        if (dimension == 2)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, 0);
        else
            glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, 0, 0);
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            answer = target;
        // Detached after each try, so the kept framebuffer doesn't hold on to a texture that its
        // owner may delete later.
        if (dimension == 2)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
        else
            glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
    }
    BindFramebuffer(1, read.name, read.context);
    return answer;
}
