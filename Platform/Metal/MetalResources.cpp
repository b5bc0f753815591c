/*
 * Implements the memory and state objects of a Metal-style device: buffers, textures and views,
 * samplers, shader libraries, and pipeline and depth-stencil states. Texels sit in a
 * TextureStorage shared by a texture and its views, and CPU copies pass access and region checks
 * before a byte moves. Shader source is handled as text: PreprocessSource turns it into active
 * text and a macro table, a Library lists entry points from such text, and creating a fragment
 * function searches it for colour attachments. State objects copy descriptor fields at
 * construction, so later edits to those fields by the caller do not reach them.
 */
#include "Platform/Metal/MetalResources.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"

namespace Metal
{
    // ---- Buffer

    Buffer::Buffer(Device* device, size_t length, uint32_t options) : m_Length(length), m_Options(options)
    {
        (void)device;
        // 16-byte aligned and zeroed; the address never moves.
        size_t rounded = (length + 15) & ~size_t(15);
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: a
        // length of 20 becomes (20 + 15) & ~15 = 32. A length of 0 still gets 16 bytes, so an
        // empty buffer has an address of its own.
        m_Data = static_cast<uint8_t*>(std::aligned_alloc(16, rounded == 0 ? 16 : rounded));
        // Clears the rounded size, so the padding past m_Length is zero as well.
        std::memset(m_Data, 0, rounded == 0 ? 16 : rounded);
    }

    // Memory from aligned_alloc goes back through free; delete[] would not match it.
    Buffer::~Buffer() { std::free(m_Data); }

    // ---- Texture

    Texture::Texture(Device* device, const TextureDescriptor& d, bool framebufferOnly)
        : m_Device(device), m_Parent(nullptr), m_Format(d.pixelFormat), m_Type(d.textureType), m_BaseLevel(0),
          m_LevelCount(d.mipmapLevelCount), m_BaseLayer(0), m_Usage(d.usage), m_StorageMode(d.storageMode),
          m_FramebufferOnly(framebufferOnly)
    {
        // Held by shared_ptr because views made from this texture point at the same storage; a
        // write through one is seen through the others.
        auto storage = std::make_shared<TextureStorage>();
        // The format must be one GetPixelFormatInfo knows: it returns null for others, and the
        // result is dereferenced here. The storage keeps its own copy of the entry, which stays
        // the creation format even when a view reads the texels as another one.
        storage->info = *GetPixelFormatInfo(d.pixelFormat);
        storage->type = d.textureType;
        storage->width = d.width;
        storage->height = d.height;
        // The descriptor's depth counts for 3D textures alone; other types get 1, which lets the
        // copy loops treat them as a single depth slice.
        storage->depth = d.textureType == kTextureType3D ? d.depth : 1;
        storage->mipCount = d.mipmapLevelCount;
        // A cube face is stored as a layer of its own, so the layer count is faces times array
        // elements: a cube array of length 2 has 6 * 2 = 12 layers, a plain cube 6, a 2D texture
        // 1.
        uint32_t faces = (d.textureType == kTextureTypeCube || d.textureType == kTextureTypeCubeArray) ? 6 : 1;
        uint32_t arrays = (d.textureType == kTextureType2DArray || d.textureType == kTextureTypeCubeArray ||
                           d.textureType == kTextureType1DArray)
                              ? d.arrayLength
                              : 1;
        storage->layerCount = faces * arrays;
        storage->samples = d.sampleCount;
        // One plane per layer and mip level, with the levels of a layer side by side: index =
        // layer * mipCount + level. With 12 layers and 3 levels there are 36 planes, and layer 7,
        // level 1 is plane 7 * 3 + 1 = 22.
        storage->planes.resize((size_t)storage->layerCount * storage->mipCount);
        // Planes are sized per level and start out as zero bytes. A plane holds the depth slices
        // of its level one after another, ImagePitch bytes apart, which is the layout
        // ReplaceRegion and GetBytes step through.
        for (uint32_t layer = 0; layer < storage->layerCount; ++layer)
            for (uint32_t level = 0; level < storage->mipCount; ++level)
                storage->planes[layer * storage->mipCount + level].assign(
                    storage->ImagePitch(level) * storage->LevelDepth(level), 0);
        m_LayerCount = storage->layerCount;
        m_Storage = storage;
    }

    Texture::Texture(Texture* parent, PixelFormat format, TextureType type, Range levels, Range slices)
        : m_Device(parent->m_Device), m_Parent(RetainRef(parent)), m_Storage(parent->m_Storage), m_Format(format),
          m_Type(type), m_Usage(parent->m_Usage), m_StorageMode(parent->m_StorageMode),
          m_FramebufferOnly(parent->m_FramebufferOnly)
    {
        // Layers per slice of the view's own type, used for its length; the start below is scaled
        // by the parent's type instead. A cube view of slice 2 of a cube array starts at layer 2 *
        // 6 = 12 and spans 1 * 6 layers.
        uint32_t perSlice = (type == kTextureTypeCube || type == kTextureTypeCubeArray) ? 6 : 1;
        // Bases add up, so a view of a view still addresses the shared storage directly: a view
        // from level 1 of a view from level 2 starts at storage level 3. The ranges are not
        // checked here; the NewTextureView overloads do that before constructing.
        m_BaseLevel = parent->m_BaseLevel + levels.location;
        m_LevelCount = levels.length;
        m_BaseLayer = parent->m_BaseLayer + slices.location * parent->LayersPerSlice();
        m_LayerCount = slices.length * perSlice;
    }

    // Gives back the reference the view constructor took on its parent. The texels themselves go
    // when the last texture sharing m_Storage lets go of it.
    Texture::~Texture() { ReleaseRef(m_Parent); }

    // How many storage layers one array slice covers. A plain cube counts as 1 here even though it
    // has six faces, which is why GetArrayLength treats that type separately.
    uint32_t Texture::LayersPerSlice() const
    {
        return (m_Type == kTextureTypeCubeArray) ? 6 : 1;
    }

    uint32_t Texture::GetArrayLength() const
    {
        // Without this case a cube would report its 6 faces as 6 array elements, since
        // LayersPerSlice gives 1 for it.
        if (m_Type == kTextureTypeCube)
            return 1;
        // For a cube array with 12 layers this is 12 / 6 = 2; for a 2D array it is the layer count
        // itself.
        return m_LayerCount / LayersPerSlice();
    }

    // Shared gate of the CPU copies: reports the first rule a region breaks, with `what` naming
    // the caller in the message, and returns false. The copy loops do no bounds checks of their
    // own and rely on this having passed.
    bool Texture::CheckRegion(const Region& r, uint32_t level, uint32_t slice, const char* what) const
    {
        const TextureStorage& s = *m_Storage;
        if (level >= m_LevelCount)
        {
            METAL_VALIDATION_ERROR("Metal: %s: level %u outside the texture's %u levels", what, level, m_LevelCount);
            return false;
        }
        // Compared with layers, not array elements: in a cube array of length 2, slice runs from 0
        // to 11 and picks a single face.
        if (slice >= m_LayerCount)
        {
            METAL_VALIDATION_ERROR("Metal: %s: slice %u outside the texture's %u slices", what, slice, m_LayerCount);
            return false;
        }
        // Level and slice arrive relative to this texture, which may be a view, so the level is
        // mapped to the storage's numbering before sizes are looked up.
        uint32_t l = StorageLevel(level);
        uint64_t w = s.LevelWidth(l), h = s.LevelHeight(l), d = s.LevelDepth(l);
        // The sums are done in 64 bits because origin and size could wrap in 32: an origin of
        // 0xFFFFFFFF plus a width of 2 would come out as 1 and pass. A depth of 0 is refused, so a
        // 2D region has to say depth 1.
        if ((uint64_t)r.origin.x + r.size.width > w || (uint64_t)r.origin.y + r.size.height > h ||
            (uint64_t)r.origin.z + r.size.depth > d || r.size.depth == 0)
        {
            METAL_VALIDATION_ERROR("Metal: %s: region (%u,%u,%u %ux%ux%u) outside level %u of size %ux%ux%u", what,
                                   r.origin.x, r.origin.y, r.origin.z, r.size.width, r.size.height, r.size.depth, level,
                                   (unsigned)w, (unsigned)h, (unsigned)d);
            return false;
        }
        const PixelFormatInfo& info = s.info;
        // Block formats can be copied in whole blocks only, so the origin must sit on a block
        // boundary. The size may stop short of one where the region reaches the level's edge: with
        // 4-wide blocks and a level 10 wide, x = 8 with width 2 passes, while x = 4 with width 2
        // does not. For formats with 1x1 blocks this holds for any region.
        bool xAligned = r.origin.x % info.blockWidth == 0 &&
                        (r.size.width % info.blockWidth == 0 || r.origin.x + r.size.width == w);
        bool yAligned = r.origin.y % info.blockHeight == 0 &&
                        (r.size.height % info.blockHeight == 0 || r.origin.y + r.size.height == h);
        if (!xAligned || !yAligned)
        {
            METAL_VALIDATION_ERROR("Metal: %s: region is not aligned to the format's %ux%u blocks", what,
                                   info.blockWidth, info.blockHeight);
            return false;
        }
        return true;
    }

    namespace
    {
        // Refuses direct CPU copies on multisampled textures and on private or memoryless storage.
        // The framebuffer-only rule is tested separately by the callers, before this one.
        bool CheckCpuAccess(const Texture& t, const char* what)
        {
            if (t.GetSampleCount() > 1)
            {
                METAL_VALIDATION_ERROR("Metal: %s on a multisampled texture", what);
                return false;
            }
            if (t.GetStorageMode() == kStorageModeMemoryless || t.GetStorageMode() == kStorageModePrivate)
            {
                METAL_VALIDATION_ERROR("Metal: %s on a texture of %s storage", what,
                                       t.GetStorageMode() == kStorageModePrivate ? "private" : "memoryless");
                return false;
            }
            return true;
        }
    }

    // Copies caller memory into one layer and level, row by row. The checks come first and return
    // false before anything is written, so a refused call leaves the texture as it was.
    bool Texture::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes,
                                size_t bytesPerRow, size_t bytesPerImage)
    {
        if (bytes == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: replaceRegion: with no bytes");
            return false;
        }
        if (m_FramebufferOnly)
        {
            METAL_VALIDATION_ERROR("Metal: replaceRegion: on a framebuffer-only texture");
            return false;
        }
        if (!CheckCpuAccess(*this, "replaceRegion:") || !CheckRegion(region, level, slice, "replaceRegion:"))
            return false;
        TextureStorage& s = *m_Storage;
        const PixelFormatInfo& info = s.info;
        uint32_t l = StorageLevel(level);
        // Counted in blocks, not pixels: for 4x4 blocks of 8 bytes, an 8x8 region has rows of 16
        // bytes and 2 block rows.
        size_t rowBytes = RowBytes(info, region.size.width);
        uint32_t rows = BlockRows(info, region.size.height);
        // bytesPerRow may exceed the row size, which leaves padding between source rows.
        // bytesPerImage matters from the second depth slice on, so a region of depth 1 may pass 0
        // for it.
        if (bytesPerRow < rowBytes || (region.size.depth > 1 && bytesPerImage < bytesPerRow * rows))
        {
            METAL_VALIDATION_ERROR("Metal: replaceRegion: bytesPerRow %zu is less than the region's row of %zu bytes",
                                   bytesPerRow, rowBytes);
            return false;
        }
        // Destination offsets use the storage's pitches, source offsets the caller's. Origins are
        // divided by the block size: with 4x4 blocks of 8 bytes, origin (4, 4) lands one pitch
        // plus 8 bytes into the image. The divisions are exact because CheckRegion demanded
        // block-aligned origins.
        uint8_t* plane = s.Plane(StorageLayer(slice), l);
        size_t pitch = s.RowPitch(l), image = s.ImagePitch(l);
        const uint8_t* src = static_cast<const uint8_t*>(bytes);
        for (uint32_t z = 0; z < region.size.depth; ++z)
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(plane + (region.origin.z + z) * image + (region.origin.y / info.blockHeight + row) * pitch +
                                (region.origin.x / info.blockWidth) * info.bytesPerBlock,
                            src + z * bytesPerImage + row * bytesPerRow, rowBytes);
        return true;
    }

    // The mirror image of ReplaceRegion: same order of checks and same offset arithmetic with
    // source and destination swapped. A change to the layout in one has to be made in the other.
    // On failure the destination is not touched.
    bool Texture::GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t level,
                           uint32_t slice) const
    {
        if (bytes == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: getBytes: with no destination");
            return false;
        }
        if (m_FramebufferOnly)
        {
            METAL_VALIDATION_ERROR("Metal: getBytes: on a framebuffer-only texture");
            return false;
        }
        if (!CheckCpuAccess(*this, "getBytes:") || !CheckRegion(region, level, slice, "getBytes:"))
            return false;
        const TextureStorage& s = *m_Storage;
        const PixelFormatInfo& info = s.info;
        uint32_t l = StorageLevel(level);
        size_t rowBytes = RowBytes(info, region.size.width);
        uint32_t rows = BlockRows(info, region.size.height);
        // The caller's rows must hold a full row of blocks, otherwise one row would run into the
        // next. Padding bytes between longer rows are left as they were.
        if (bytesPerRow < rowBytes || (region.size.depth > 1 && bytesPerImage < bytesPerRow * rows))
        {
            METAL_VALIDATION_ERROR("Metal: getBytes: bytesPerRow %zu is less than the region's row of %zu bytes",
                                   bytesPerRow, rowBytes);
            return false;
        }
        const uint8_t* plane = m_Storage->Plane(StorageLayer(slice), l);
        size_t pitch = s.RowPitch(l), image = s.ImagePitch(l);
        uint8_t* dst = static_cast<uint8_t*>(bytes);
        for (uint32_t z = 0; z < region.size.depth; ++z)
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(dst + z * bytesPerImage + row * bytesPerRow,
                            plane + (region.origin.z + z) * image + (region.origin.y / info.blockHeight + row) * pitch +
                                (region.origin.x / info.blockWidth) * info.bytesPerBlock,
                            rowBytes);
        return true;
    }

    // A view of the whole texture under another format. It keeps the type and covers the levels
    // and slices of this texture, so a view made from a view stays within the same part of the
    // storage.
    Texture* Texture::NewTextureView(PixelFormat format)
    {
        // Ranges are relative to this texture; the view constructor adds the bases. Slices count
        // array elements, not layers, so a cube passes 1 and the constructor turns that into 6
        // layers.
        Range levels{0, m_LevelCount};
        Range slices{0, GetArrayLength()};
        if (m_Type == kTextureTypeCube)
            slices = Range{0, 1};
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        const PixelFormatInfo& own = m_Storage->info;
        // Texels are reinterpreted, not converted, so block size in bytes and block shape must
        // agree with the storage. The comparison is with the storage's creation format, which may
        // differ from m_Format when this texture is itself a view.
        if (info == nullptr || info->bytesPerBlock != own.bytesPerBlock || info->blockWidth != own.blockWidth ||
            info->blockHeight != own.blockHeight)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureViewWithPixelFormat: format %u is not size-compatible with %u",
                                   format, m_Format);
            return nullptr;
        }
        Texture* view = new Texture(this, format, m_Type, levels, slices);
        return view;
    }

    // A view of selected levels and slices, possibly under another type. Unlike the format-only
    // overload it depends on the device's textureViews setting; a texture without a device skips
    // that test. Returns null after reporting an error, otherwise a new object holding a reference
    // to this texture.
    Texture* Texture::NewTextureView(PixelFormat format, TextureType type, Range levels, Range slices)
    {
        if (m_Device != nullptr && !m_Device->GetConfig().textureViews)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureViewWithPixelFormat:textureType:levels:slices: is not available "
                                   "on this device");
            return nullptr;
        }
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        const PixelFormatInfo& own = m_Storage->info;
        // The view's type decides how many layers its slices need. On a cube array with 12 layers,
        // a cube view of slice 1 needs (1 + 1) * 6 = 12 and fits, while slice 2 needs 18 and is
        // refused. Empty ranges are refused too.
        uint32_t perSlice = (type == kTextureTypeCube || type == kTextureTypeCubeArray) ? 6 : 1;
        if (info == nullptr || info->bytesPerBlock != own.bytesPerBlock || levels.length == 0 || slices.length == 0 ||
            levels.location + levels.length > m_LevelCount ||
            (slices.location + slices.length) * perSlice > m_LayerCount)
        {
            METAL_VALIDATION_ERROR("Metal: texture view (format %u, levels %u+%u, slices %u+%u) does not fit texture",
                                   format, levels.location, levels.length, slices.location, slices.length);
            return nullptr;
        }
        return new Texture(this, format, type, levels, slices);
    }

    // Overwrites a whole plane with kPoisonByte, whatever its format. Level and slice are relative
    // to this texture and are not range-checked here, so they must be valid; the bytes change for
    // the parent and other views as well.
    void Texture::Poison(uint32_t level, uint32_t slice)
    {
        TextureStorage& s = *m_Storage;
        uint32_t layer = StorageLayer(slice), l = StorageLevel(level);
        std::memset(s.Plane(layer, l), kPoisonByte, s.PlaneSize(layer, l));
    }

    // ---- Sampler

    SamplerState::SamplerState(const SamplerDescriptor& d) : m_Descriptor(new SamplerDescriptor())
    {
        // Copied field by field into a descriptor this state owns. A field added to
        // SamplerDescriptor has to be added here, or the state would keep its default.
        m_Descriptor->minFilter = d.minFilter;
        m_Descriptor->magFilter = d.magFilter;
        m_Descriptor->mipFilter = d.mipFilter;
        m_Descriptor->maxAnisotropy = d.maxAnisotropy;
        m_Descriptor->sAddressMode = d.sAddressMode;
        m_Descriptor->tAddressMode = d.tAddressMode;
        m_Descriptor->rAddressMode = d.rAddressMode;
        m_Descriptor->compareFunction = d.compareFunction;
        m_Descriptor->lodMinClamp = d.lodMinClamp;
        m_Descriptor->lodMaxClamp = d.lodMaxClamp;
        SetLabel(d.GetLabel());
    }
    // Drops the reference that came with new in the constructor.
    SamplerState::~SamplerState() { m_Descriptor->Release(); }

    // ---- Libraries and functions

    Function::Function(Library* library, const std::string& name, FunctionType type)
        : m_Library(RetainRef(library)), m_Name(name), m_Type(type)
    {
    }
    // The reference taken in the constructor keeps the library alive for as long as one of its
    // functions exists.
    Function::~Function() { ReleaseRef(m_Library); }

    // Lists entry points with a light token scan instead of a parser: a stage qualifier is
    // remembered, and the identifier right before the next opening parenthesis is the function's
    // name. "vertex VOut vprog(" sets pending at "vertex", moves lastIdentifier on to "VOut" and
    // then "vprog", and records vprog as a vertex function at the parenthesis.
    std::vector<std::pair<std::string, FunctionType>> FindEntryPoints(const std::string& src)
    {
        std::vector<std::pair<std::string, FunctionType>> entries;
        // The stage of the qualifier last seen, or 0 when none is waiting for its function name.
        FunctionType pending = (FunctionType)0;
        std::string lastIdentifier;
        size_t i = 0, n = src.size();
        while (i < n)
        {
            char c = src[i];
            // Comments are skipped first, so a qualifier or parenthesis written in one declares
            // nothing and the last identifier survives across it.
            if (c == '/' && i + 1 < n && src[i + 1] == '/')
            {
                while (i < n && src[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && i + 1 < n && src[i + 1] == '*')
            {
                size_t end = src.find("*/", i + 2);
                // An unclosed block comment swallows the rest of the source.
                i = end == std::string::npos ? n : end + 2;
                continue;
            }
            if (c == '#')
            {
                // Preprocessor lines declare nothing.
                while (i < n && src[i] != '\n')
                    ++i;
                continue;
            }
            if (std::isalpha((unsigned char)c) || c == '_')
            {
                // Reads the identifier whole, so a name such as vertex_count is not taken for the
                // qualifier.
                size_t start = i;
                while (i < n && (std::isalnum((unsigned char)src[i]) || src[i] == '_'))
                    ++i;
                std::string word = src.substr(start, i - start);
                if (word == "vertex")
                    pending = kFunctionTypeVertex;
                else if (word == "fragment")
                    pending = kFunctionTypeFragment;
                else if (word == "kernel")
                    pending = kFunctionTypeKernel;
                lastIdentifier = word;
                continue;
            }
            if (c == '(')
            {
                // The parenthesis ends the search whether or not a name was found, so parameters
                // and calls in the body are not mistaken for entry points. A qualifier directly
                // before the parenthesis is not a name.
                if (pending != 0 && !lastIdentifier.empty() && lastIdentifier != "vertex" &&
                    lastIdentifier != "fragment" && lastIdentifier != "kernel")
                    entries.emplace_back(lastIdentifier, pending);
                pending = (FunctionType)0;
            }
            else if (c == ';' || c == '{' || c == '}')
                pending = (FunctionType)0;
            // Whitespace and the punctuation of types and attributes leave the last identifier
            // standing, so "vprog (" still finds its name. Other characters clear it, so a
            // parenthesis after an operator does not pick up an older word.
            if (!std::isspace((unsigned char)c) && c != '<' && c != '>' && c != ',' && c != '[' && c != ']' &&
                c != ':' && c != '*' && c != '&')
                lastIdentifier.clear();
            ++i;
        }
        return entries;
    }

    // ---- Preprocessing

    namespace
    {
        // The cast matters: the character functions are undefined for negative values, which a
        // plain char can hold for non-ASCII bytes.
        bool IsIdentifierStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
        bool IsIdentifierChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

        // Recursive descent over one directive's expression.
        class ConditionParser
        {
        public:
            ConditionParser(const std::string& text, const std::map<std::string, std::string>& defines)
                : m_Text(text), m_Defines(defines)
            {
            }
            // True only if the whole text was consumed without an error. The grammar has ||, &&,
            // !, parentheses, integers, defined and names; "A >= 2" stops after A with text left
            // over and gives false. m_Pos is not reset, so a parser serves one evaluation.
            bool Evaluate(long& value)
            {
                value = Or();
                Skip();
                return m_Ok && m_Pos == m_Text.size();
            }

        private:
            void Skip()
            {
                while (m_Pos < m_Text.size() && std::isspace((unsigned char)m_Text[m_Pos]))
                    ++m_Pos;
            }
            // Consumes the token if it comes next. On a mismatch only leading whitespace has been
            // skipped, so the caller can try another token from the same place.
            bool Take(const char* token)
            {
                Skip();
                const size_t n = std::strlen(token);
                if (m_Text.compare(m_Pos, n, token) != 0)
                    return false;
                m_Pos += n;
                return true;
            }
            std::string Identifier()
            {
                Skip();
                size_t start = m_Pos;
                if (m_Pos < m_Text.size() && IsIdentifierStart(m_Text[m_Pos]))
                    while (m_Pos < m_Text.size() && IsIdentifierChar(m_Text[m_Pos]))
                        ++m_Pos;
                return m_Text.substr(start, m_Pos - start);
            }
            // Lowest precedence: operands are And() terms, so "a || b && c" groups as a || (b &&
            // c). A lone operand keeps its number; with an operator the result is 0 or 1.
            long Or()
            {
                long v = And();
                // And() stands on the left of the C++ || on purpose: it must run even when v is
                // already true, because parsing the operand is what moves m_Pos past it. Swapping
                // the sides would leave that text unread and fail the evaluation. And() does the
                // same with Unary().
                while (Take("||"))
                    v = (And() != 0) || v != 0;
                return v;
            }
            long And()
            {
                long v = Unary();
                while (Take("&&"))
                    v = (Unary() != 0) && v != 0;
                return v;
            }
            // Binds tightest, and recurses for "!" and for a parenthesised expression. For
            // "defined(A) && !B" with A defined and B not, the left side gives 1, B gives 0, the
            // negation makes it 1, and the whole is 1.
            long Unary()
            {
                if (Take("!"))
                    return Unary() == 0;
                if (Take("("))
                {
                    long v = Or();
                    if (!Take(")"))
                        m_Ok = false;
                    return v;
                }
                Skip();
                if (m_Pos < m_Text.size() && std::isdigit((unsigned char)m_Text[m_Pos]))
                {
                    char* end = nullptr;
                    // Base 0 takes decimal, hexadecimal and octal. A suffix stays unread: "1u"
                    // stops at the u and makes Evaluate fail.
                    long v = std::strtol(m_Text.c_str() + m_Pos, &end, 0);
                    m_Pos = end - m_Text.c_str();
                    return v;
                }
                std::string name = Identifier();
                // Neither an operator, a number nor a name, as with an empty condition. The
                // failure is noted in m_Ok and parsing unwinds normally.
                if (name.empty())
                {
                    m_Ok = false;
                    return 0;
                }
                if (name == "defined")
                {
                    // Both "defined A" and "defined(A)" are accepted; a closing parenthesis is
                    // demanded only if one was opened.
                    const bool paren = Take("(");
                    name = Identifier();
                    if (name.empty() || (paren && !Take(")")))
                        m_Ok = false;
                    return m_Defines.count(name) != 0;
                }
                // A macro of an integer value counts by that value; any other
                // identifier is 0.
                auto it = m_Defines.find(name);
                return it != m_Defines.end() ? std::strtol(it->second.c_str(), nullptr, 0) : 0;
            }

            // Both references must outlive the parser, which is why it is made and used within one
            // call.
            const std::string& m_Text;
            const std::map<std::string, std::string>& m_Defines;
            size_t m_Pos = 0;
            bool m_Ok = true;
        };

        // Carriage returns count as blanks, so lines ending in CR LF parse like those ending in
        // LF. Text of blanks alone gives an empty string.
        std::string Trim(const std::string& text)
        {
            size_t a = text.find_first_not_of(" \t\r");
            size_t b = text.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
        }
    }

    // Runs the conditional directives of a source line by line. Lines of chosen branches go to
    // `active`, directives and other branches become empty lines, so line n there is line n of the
    // source. Macros are recorded but not substituted; later searches look them up in `defines`.
    // On failure `reason` says why and the outputs hold what was gathered so far.
    bool PreprocessSource(const std::string& source, std::string& active, std::map<std::string, std::string>& defines,
                          std::string& reason)
    {
        struct Block
        {
            // parentActive: whether the text around the #if is active. active: whether the current
            // branch is. taken: whether some branch of this block has been chosen already, which
            // rules out the later ones.
            bool parentActive, active, taken;
        };
        // Open conditionals, innermost last. `on` mirrors the state of the top one, or true
        // outside of any.
        std::vector<Block> blocks;
        active.clear();
        defines.clear();
        bool on = true;
        size_t lineNumber = 0;
        // Running up to and including source.size() handles a last line without a newline, and an
        // empty source as one empty line. pos then becomes size + 1 and ends the loop.
        for (size_t pos = 0; pos <= source.size();)
        {
            size_t end = source.find('\n', pos);
            if (end == std::string::npos)
                end = source.size();
            const std::string line = source.substr(pos, end - pos);
            ++lineNumber;
            const std::string text = Trim(line);
            if (text.empty() || text[0] != '#')
            {
                if (on)
                    active += line;
            }
            else
            {
                // Trimmed again after the '#', so "#  if" reads as "if".
                const std::string body = Trim(text.substr(1));
                size_t split = 0;
                while (split < body.size() && IsIdentifierChar(body[split]))
                    ++split;
                const std::string directive = body.substr(0, split);
                const std::string rest = Trim(body.substr(split));
                const std::string where = " (line " + std::to_string(lineNumber) + ")";
                auto condition = [&](const std::string& expression, bool& value) {
                    long v = 0;
                    // Sees the macros defined up to this line, so the order of #define and #if
                    // matters as in C.
                    ConditionParser parser(expression, defines);
                    if (!parser.Evaluate(v))
                    {
                        reason = "The condition \"" + expression + "\" cannot be evaluated" + where + ".";
                        return false;
                    }
                    value = v != 0;
                    return true;
                };
                if (directive == "if" || directive == "ifdef" || directive == "ifndef")
                {
                    bool value = false;
                    if (directive == "if")
                    {
                        // Inside inactive text the condition is not evaluated, so one this parser
                        // cannot read does no harm there.
                        if (on && !condition(rest, value))
                            return false;
                    }
                    else
                        value = (defines.count(rest) != 0) == (directive == "ifdef");
                    // Pushed even within inactive text, so that the matching #endif closes this
                    // block and not an outer one.
                    blocks.push_back({on, on && value, on && value});
                    on = blocks.back().active;
                }
                else if (directive == "elif" || directive == "else")
                {
                    if (blocks.empty())
                    {
                        reason = "#" + directive + " without #if" + where + ".";
                        return false;
                    }
                    Block& b = blocks.back();
                    bool value = directive == "else";
                    // Evaluated only when its outcome can matter: the surroundings are active and
                    // no earlier branch was chosen. Otherwise `value` stays false.
                    if (directive == "elif" && b.parentActive && !b.taken && !condition(rest, value))
                        return false;
                    // For "#if 0 / #elif 1 / #else" in active text: the block starts as {true,
                    // false, false}, #elif makes active and taken true, and #else finds taken set
                    // and goes inactive.
                    b.active = b.parentActive && !b.taken && value;
                    b.taken = b.taken || b.active;
                    on = b.active;
                }
                else if (directive == "endif")
                {
                    if (blocks.empty())
                    {
                        reason = "#endif without #if" + where + ".";
                        return false;
                    }
                    // Back to the state around the block, which is not necessarily active.
                    on = blocks.back().parentActive;
                    blocks.pop_back();
                }
                else if (on && directive == "define")
                {
                    // The name ends at the first character that cannot belong to one. "#define N
                    // 4" stores N as "4"; "#define A" stores an empty value, which still counts as
                    // defined; a macro with parameters keeps its parameter list at the front of
                    // the value.
                    size_t n = 0;
                    while (n < rest.size() && IsIdentifierChar(rest[n]))
                        ++n;
                    defines[rest.substr(0, n)] = Trim(rest.substr(n));
                }
                else if (on && directive == "undef")
                    defines.erase(rest);
            }
            // Added for dropped lines too, which keeps the line numbers aligned. The last line
            // gets no newline that the source did not have.
            if (end < source.size())
                active += '\n';
            pos = end + 1;
        }
        if (!blocks.empty())
        {
            reason = "A conditional block is not closed by #endif.";
            return false;
        }
        return true;
    }

    namespace
    {
        // The text between the bracket at `open` and its match, or npos.
        size_t MatchingClose(const std::string& text, size_t open, char openChar, char closeChar)
        {
            // text[open] must be the opening bracket itself, so that the count starts at 1. In
            // "(a(b)c)" from 0 the depth goes 1, 2, 1, 0 and the result is 6.
            int depth = 0;
            for (size_t i = open; i < text.size(); ++i)
            {
                if (text[i] == openChar)
                    ++depth;
                else if (text[i] == closeChar && --depth == 0)
                    return i;
            }
            return std::string::npos;
        }

        // Finds `word` as a whole identifier from `from` on: "color" is not found in "color2" or
        // "my_color". The ends of the text count as boundaries.
        size_t FindWord(const std::string& text, const std::string& word, size_t from)
        {
            for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
            {
                const bool before = at == 0 || !IsIdentifierChar(text[at - 1]);
                const bool after = at + word.size() >= text.size() || !IsIdentifierChar(text[at + word.size()]);
                if (before && after)
                    return at;
            }
            return std::string::npos;
        }

        // The values of constant array `name`: "constant T name[] = {..}" or
        // "= MACRO" where the macro is a brace list.
        bool ConstantArray(const std::string& active, const std::map<std::string, std::string>& defines,
                           const std::string& name, std::vector<int>& values)
        {
            // A plain use of the array, such as "name[0]" in an expression, lacks the '=' after
            // the bracket, so the search moves on to the next occurrence until it meets the
            // declaration.
            for (size_t at = FindWord(active, name, 0); at != std::string::npos; at = FindWord(active, name, at + 1))
            {
                size_t i = at + name.size();
                while (i < active.size() && std::isspace((unsigned char)active[i]))
                    ++i;
                if (active.compare(i, 1, "[") != 0)
                    continue;
                size_t close = active.find(']', i);
                size_t equals = close == std::string::npos ? close : active.find_first_not_of(" \t\r\n", close + 1);
                if (equals == std::string::npos || active[equals] != '=')
                    continue;
                size_t semicolon = active.find(';', equals);
                if (semicolon == std::string::npos)
                    return false;
                // The initialiser is either the brace list or one macro name. As macros are not
                // expanded in the active text, the name is replaced by its recorded value here.
                std::string init = Trim(active.substr(equals + 1, semicolon - equals - 1));
                auto macro = defines.find(init);
                if (macro != defines.end())
                    init = macro->second;
                if (init.size() < 2 || init.front() != '{' || init.back() != '}')
                    return false;
                // Reads "{0, 2}" as 0, then skips the comma and blank, then 2. An element that is
                // not an integer literal makes the whole lookup fail, since later indices could
                // not be trusted.
                values.clear();
                const char* p = init.c_str() + 1;
                while (*p != 0 && *p != '}')
                {
                    char* end = nullptr;
                    long v = std::strtol(p, &end, 0);
                    if (end == p)
                        return false;
                    values.push_back((int)v);
                    p = end;
                    while (*p == ' ' || *p == ',' || *p == '\t')
                        ++p;
                }
                return true;
            }
            return false;
        }

        // The attachment indices of every [[color(n)]] attribute in `text`.
        void ColorAttributes(const std::string& text, const std::string& active,
                             const std::map<std::string, std::string>& defines, std::vector<int>& out)
        {
            // Appends to `out` in text order and does not clear it. Attributes without color(n),
            // such as [[position]], add nothing.
            for (size_t at = text.find("[["); at != std::string::npos; at = text.find("[[", at + 2))
            {
                size_t end = text.find("]]", at);
                if (end == std::string::npos)
                    return;
                const std::string attribute = text.substr(at + 2, end - at - 2);
                size_t color = FindWord(attribute, "color", 0);
                size_t open = color == std::string::npos ? color : attribute.find('(', color);
                size_t close = open == std::string::npos ? open : MatchingClose(attribute, open, '(', ')');
                if (close == std::string::npos)
                    continue;
                const std::string argument = Trim(attribute.substr(open + 1, close - open - 1));
                // Stays -1 when the argument cannot be resolved. It is still appended, so the
                // caller can tell that an attachment exists with an unknown index.
                int index = -1;
                char* stop = nullptr;
                long literal = std::strtol(argument.c_str(), &stop, 0);
                // A plain number is used directly if it makes up the whole argument. The empty
                // test is needed because strtol also stops at the terminator for an empty string.
                if (!argument.empty() && *stop == 0)
                    index = (int)literal;
                else
                {
                    // The form NAME[k]: with "constant int NAME[] = {0, 2}", the argument
                    // "NAME[1]" gives element 1, hence attachment 2. An index beyond the list
                    // leaves -1.
                    size_t bracket = argument.find('[');
                    std::vector<int> values;
                    if (bracket != std::string::npos && argument.back() == ']' &&
                        ConstantArray(active, defines, Trim(argument.substr(0, bracket)), values))
                    {
                        const std::string element = argument.substr(bracket + 1, argument.size() - bracket - 2);
                        long k = std::strtol(element.c_str(), &stop, 0);
                        if (*stop == 0 && k >= 0 && k < (long)values.size())
                            index = values[k];
                    }
                }
                out.push_back(index);
            }
        }
    }

    void FindColorAttachments(const std::string& active, const std::map<std::string, std::string>& defines,
                              const std::string& entry, std::vector<int>& outputs, std::vector<int>& inputs)
    {
        // Finds what the fragment function `entry` writes (outputs) and which colour attachments
        // it reads as parameters (inputs). Both lists end up empty if no such function is found.
        outputs.clear();
        inputs.clear();
        for (size_t at = FindWord(active, "fragment", 0); at != std::string::npos;
             at = FindWord(active, "fragment", at + 1))
        {
            // Takes the first whole-word use of the name after this "fragment"; it must be
            // followed by a parenthesis to be the function. What lies between the two is the
            // return type.
            size_t name = FindWord(active, entry, at);
            size_t open = name == std::string::npos ? name : active.find_first_not_of(" \t\r\n", name + entry.size());
            if (open == std::string::npos || active[open] != '(')
                continue;
            // 8 is the length of "fragment". "fragment FOut fshader(" gives "FOut". A ';' or brace
            // in this stretch shows that the qualifier belongs to an earlier function.
            const std::string returnType = Trim(active.substr(at + 8, name - at - 8));
            if (returnType.find_first_of(";{}") != std::string::npos)
                continue; // another declaration lies between
            const size_t close = MatchingClose(active, open, '(', ')');
            // Colour attributes in the parameter list are reads of the attachment, so they go to
            // the inputs, for void functions as well.
            if (close != std::string::npos)
                ColorAttributes(active.substr(open, close - open), active, defines, inputs);
            if (returnType == "void")
                return;
            // If the return type names a struct, its members' attributes give the outputs.
            // FindWord has to match exactly at typeName, so a longer name with the same beginning
            // is passed over, and a forward declaration is skipped for lack of a brace.
            for (size_t s = FindWord(active, "struct", 0); s != std::string::npos; s = FindWord(active, "struct", s + 1))
            {
                size_t typeName = active.find_first_not_of(" \t\r\n", s + 6);
                if (typeName == std::string::npos || FindWord(active, returnType, typeName) != typeName)
                    continue;
                size_t brace = active.find_first_not_of(" \t\r\n", typeName + returnType.size());
                if (brace == std::string::npos || active[brace] != '{')
                    continue;
                size_t end = MatchingClose(active, brace, '{', '}');
                if (end != std::string::npos)
                    ColorAttributes(active.substr(brace, end - brace), active, defines, outputs);
                return;
            }
            outputs.push_back(0); // a plain value is colour 0
            return;
        }
    }

    // `active` and `defines` are in the form PreprocessSource produces. Entry points are listed
    // once, from the active text, so functions in branches that were switched off cannot be
    // created.
    Library::Library(Device* device, const std::string& source, const std::string& active,
                     const std::map<std::string, std::string>& defines, bool fastMath)
        : m_Device(device), m_Source(source), m_Active(active), m_Defines(defines), m_FastMath(fastMath),
          m_Entries(FindEntryPoints(active))
    {
    }
    Library::~Library() {}

    // Returns a new Function per call, which the caller must release, or null for a null or
    // unlisted name. If a name is listed twice, the first entry wins. The attachment lists are
    // filled for fragment functions only and stay empty for the others.
    Function* Library::NewFunctionWithName(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        for (const auto& entry : m_Entries)
            if (entry.first == name)
            {
                Function* function = new Function(this, entry.first, entry.second);
                if (entry.second == kFunctionTypeFragment)
                    FindColorAttachments(m_Active, m_Defines, entry.first, function->m_ColorOutputs,
                                         function->m_ColorInputs);
                return function;
            }
        return nullptr;
    }

    // ---- Pipeline and depth-stencil states

    namespace
    {
        // Recognises the device's built-in programs by the names of both functions together; one
        // matching name is not enough. Other pairs, or a missing function, give kProgramNone.
        BuiltinProgram ProgramOf(const Function* vertex, const Function* fragment)
        {
            if (vertex == nullptr || fragment == nullptr)
                return kProgramNone;
            if (vertex->GetName() == "mtlClearVertexShader" && fragment->GetName() == "mtlClearFragmentShader")
                return kProgramClear;
            if (vertex->GetName() == "vprog" && fragment->GetName() == "fshader")
                return kProgramFinalBlit;
            return kProgramNone;
        }
    }

    RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& d)
        : m_Descriptor(new RenderPipelineDescriptor())
    {
        // Copied member by member, so a new attachment field needs a line here to take effect in
        // pipelines.
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            const RenderPipelineColorAttachmentDescriptor* from = d.ColorAttachment(i);
            RenderPipelineColorAttachmentDescriptor* to = m_Descriptor->ColorAttachment(i);
            to->pixelFormat = from->pixelFormat;
            to->blendingEnabled = from->blendingEnabled;
            to->sourceRGBBlendFactor = from->sourceRGBBlendFactor;
            to->destinationRGBBlendFactor = from->destinationRGBBlendFactor;
            to->rgbBlendOperation = from->rgbBlendOperation;
            to->sourceAlphaBlendFactor = from->sourceAlphaBlendFactor;
            to->destinationAlphaBlendFactor = from->destinationAlphaBlendFactor;
            to->alphaBlendOperation = from->alphaBlendOperation;
            to->writeMask = from->writeMask;
        }
        // The functions are shared with the caller's descriptor, whereas the vertex descriptor
        // below is copied in depth because its fields can be edited afterwards.
        m_Descriptor->SetVertexFunction(d.GetVertexFunction());
        m_Descriptor->SetFragmentFunction(d.GetFragmentFunction());
        if (d.GetVertexDescriptor() != nullptr)
        {
            VertexDescriptor* copy = new VertexDescriptor();
            for (int i = 0; i < kMaxVertexAttributes; ++i)
            {
                copy->Attribute(i)->format = d.GetVertexDescriptor()->Attribute(i)->format;
                copy->Attribute(i)->offset = d.GetVertexDescriptor()->Attribute(i)->offset;
                copy->Attribute(i)->bufferIndex = d.GetVertexDescriptor()->Attribute(i)->bufferIndex;
            }
            for (int i = 0; i < kMaxBufferBindings; ++i)
            {
                copy->Layout(i)->stride = d.GetVertexDescriptor()->Layout(i)->stride;
                copy->Layout(i)->stepFunction = d.GetVertexDescriptor()->Layout(i)->stepFunction;
                copy->Layout(i)->stepRate = d.GetVertexDescriptor()->Layout(i)->stepRate;
            }
            m_Descriptor->SetVertexDescriptor(copy);
            // Gives up the reference from new; m_Descriptor keeps the copy from here on.
            copy->Release();
        }
        m_Descriptor->depthAttachmentPixelFormat = d.depthAttachmentPixelFormat;
        m_Descriptor->stencilAttachmentPixelFormat = d.stencilAttachmentPixelFormat;
        // A sample count of 0 means unset and is stored as 1, so users of the state can rely on at
        // least one sample.
        m_Descriptor->sampleCount = d.sampleCount == 0 ? 1 : d.sampleCount;
        m_Descriptor->alphaToCoverageEnabled = d.alphaToCoverageEnabled;
        m_Program = ProgramOf(d.GetVertexFunction(), d.GetFragmentFunction());
        SetLabel(d.GetLabel());
    }
    // The copied descriptor belongs to this state alone; releasing it lets go of what it refers
    // to.
    RenderPipelineState::~RenderPipelineState() { m_Descriptor->Release(); }

    // Holds the function, and through it the library, for the life of the pipeline.
    ComputePipelineState::ComputePipelineState(Function* function) : m_Function(RetainRef(function)) {}
    ComputePipelineState::~ComputePipelineState() { ReleaseRef(m_Function); }

    DepthStencilState::DepthStencilState(const DepthStencilDescriptor& d)
        : depthCompare(d.depthCompareFunction), depthWrite(d.depthWriteEnabled)
    {
        // A face without a stencil descriptor is marked disabled and its other fields are left as
        // they were initialised, so `enabled` has to be tested before they are used.
        auto copyFace = [](const StencilDescriptor* s, Face& face) {
            face.enabled = s != nullptr;
            if (s == nullptr)
                return;
            face.compare = s->stencilCompareFunction;
            face.stencilFail = s->stencilFailureOperation;
            face.depthFail = s->depthFailureOperation;
            face.pass = s->depthStencilPassOperation;
            // Stencil values are 8 bits wide, so higher mask bits are dropped: 0xFFFFFFFF becomes
            // 0xFF.
            face.readMask = s->readMask & 0xFF;
            face.writeMask = s->writeMask & 0xFF;
        };
        copyFace(d.GetFrontFaceStencil(), front);
        copyFace(d.GetBackFaceStencil(), back);
        SetLabel(d.GetLabel());
    }
}
