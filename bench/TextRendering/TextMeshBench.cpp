// Text-mesh generation of 10,000 characters (words wrapped at 400 pixels,
// kerned, one run with markup) on a warm dynamic font over Liberation Sans,
// beside a plain FreeType loop that takes each distinct glyph's advance and
// box once from FT_Load_Glyph, then sums advances and writes one four-vertex
// quad per character, and beside a plain loop doing the layout's required
// work over the same metrics, in the same run. Counters: rebuilds and uploaded bytes
// of the cold request (against the glyphs' own bytes), and heap allocations
// of a text-mesh cache hit.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/GfxDevice/TestGfxDevice.h"

using namespace TextRendering;

// Every heap allocation of the process is counted (glibc's own allocator
// underneath), so a cache hit can show it allocates nothing.
extern "C" void* __libc_malloc(size_t);
static long s_Mallocs = 0;
extern "C" void* malloc(size_t size)
{
    ++s_Mallocs;
    return __libc_malloc(size);
}

namespace
{
const char kFace[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const int kCharacters = 10000;
const int kSize = 16;

// Adds up the size of each texture sub-upload and drops the pixels. The total runs on across
// fonts, so a benchmark sets it to zero before the request it wants to measure.
class UploadCountingDevice : public TestGfxDevice
{
public:
    void UploadTextureSubData2D(TextureID, const uint8_t*, int size, int, int, int, int, int, GraphicsFormat) override
    {
        uploadedBytes += static_cast<size_t>(size);
    }
    size_t uploadedBytes = 0;
};

UploadCountingDevice* s_Device = nullptr;
int s_Rebuilds = 0;

// Installed as the font texture callback by BM_TextMeshGeneration, which zeroes the count just
// before its cold request.
void CountRebuild()
{
    ++s_Rebuilds;
}

// A file that cannot be opened gives an empty vector, with no error raised.
std::vector<char> ReadFace()
{
    std::ifstream in(kFace, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Process-wide set-up, guarded by a flag because the library may call a benchmark function several
// times while it settles on an iteration count, and because several benchmarks share the same
// engine state.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Points Fontconfig at an empty configuration before the text module starts, so the machine's
    // own font settings do not influence the results.
    setenv("FONTCONFIG_FILE", "/dev/null", 1);
    ExecuteInitializations();
    GetGraphicsCaps()->maxTextureSize = 4096;
    GetGraphicsCaps()->npotSupport = 2;
    s_Device = new UploadCountingDevice();
    // The same object serves as the current and the real device, so uploads made through either
    // one reach the counter.
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    RegisterFontClass();
    Mesh::RegisterClass();
    TimeManager::RegisterClass();
    RegisterPseudoTypes();
    // A further class has to be registered above this line, so that it is known when indices are
    // assigned and the init callbacks run. The TimeManager below is produced after that point for
    // the same reason.
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    SetGameManager(kTimeManager, static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0,
                                                                           kMemManager, kCreateObjectDefault)));
    TextRenderingModuleInitialize();
}

// Each call produces a new Font with its own 256 x 256 texture, so the first character request on
// it starts without glyphs from an earlier benchmark call.
Font* MakeFont()
{
    StartOnce();
    Font* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), TypeOf<Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetFontSize(kSize);
    FontCore& core = font->GetCore();
    core.m_ConvertCase = kDynamicFontConvertCase;
    const std::vector<char> bytes = ReadFace();
    core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    core.m_FontNames.push_back(core::string("Liberation Sans"));
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(256, 256, 1, 0, 1, -1, 0);
    font->SetTexture(texture);
    // Comes after the face bytes, the font name and the texture are in place, so the font wakes
    // with its data complete.
    font->AwakeAfterLoad(kDidLoadFromDisk);
    // Kerning pairs as a bitmap font table would carry them, so the layout
    // searches them per character.
    const char pairs[][2] = {{'A', 'V'}, {'T', 'o'}, {'W', 'a'}, {'Y', 'o'}, {'f', 'o'}, {'r', 'a'}};
    // AV, To, Wa, fo and ra occur in the words of MakeText and Yo does not, so the table holds
    // both used and unused entries.
    for (const auto& p : pairs)
        core.m_KerningValues.push_back(KerningPair{static_cast<uint16_t>(p[0]), static_cast<uint16_t>(p[1]), -1.0f});
    return font;
}

// Words of prose, or the same with bold, coloured and sized runs.
std::vector<uint16_t> MakeText(bool markup)
{
    const char* words[] = {"The", "quick", "brown", "fox", "jumps", "over", "AV", "lazy", "dog", "To", "Wa", "for", "radio"};
    std::string text;
    // The words repeat every 13. The tests run in order, so bold wins over colour and colour over
    // size: word 77 is bold although 11 divides it, and word 44 is coloured although 44 % 13 is 5.
    // The size tag falls on "over" alone.
    for (int i = 0; text.size() < kCharacters; ++i)
    {
        std::string word = words[i % 13];
        if (markup && i % 7 == 0)
            word = "<b>" + word + "</b>";
        else if (markup && i % 11 == 0)
            word = "<color=#ff8800>" + word + "</color>";
        else if (markup && i % 13 == 5)
            word = "<size=20>" + word + "</size>";
        text += word + " ";
    }
    // Cuts to exactly 10,000 characters, possibly inside a word or a tag. Tags count towards the
    // length, so the markup text has fewer visible characters than the plain one.
    text.resize(kCharacters);
    return std::vector<uint16_t>(text.begin(), text.end());
}

// The settings point into the text and the font core without owning them, so both must outlive any
// generator built from the result.
TextGeneratorSettings Settings(Font& font, const std::vector<uint16_t>& text)
{
    TextGeneratorSettings settings;
    settings.text = text.data();
    settings.textLength = static_cast<int>(text.size());
    settings.font = &font.GetCore();
    settings.fontSize = kSize;
    settings.maxWidth = 400.0f;
    settings.richText = true;
    return settings;
}

// range(0): 1 with markup.
void BM_TextMeshGeneration(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::vector<uint16_t> text = MakeText(state.range(0) != 0);
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_initialized(text.size() * 4 + 4);
    // The cold request: every glyph of the text, its rebuilds and uploads.
    s_Rebuilds = 0;
    SetFontTextureChangedCallback(&CountRebuild);
    s_Device->uploadedBytes = 0;
    // Runs before the timed loop, which therefore measures layout on glyphs already in the
    // texture.
    font->RequestCharacters(text.data(), static_cast<int>(text.size()), kSize, 0, nullptr, 1.0f);
    // The pixels of every glyph's bitmap: its texture rectangle without the
    // padding around it.
    size_t glyphBytes = 0;
    const FontCore& core = font->GetCore();
    const float w = static_cast<float>(core.m_TextureWidth), h = static_cast<float>(core.m_TextureHeight);
    // Padding lies on both sides of a glyph, hence the factor of two: a rectangle 12 pixels wide
    // with padding 1 holds a 10-pixel bitmap.
    const long pad = 2 * core.m_CharacterPadding;
    // uv sizes are fractions of the texture, so they are scaled back to pixels and rounded. fabs
    // accepts rectangles stored with a negative extent, and the clamp at 0 keeps one smaller than
    // its padding from adding a negative size.
    for (const CharacterInfo& glyph : core.GetCache())
        glyphBytes += static_cast<size_t>(std::max(0L, std::lround(std::fabs(glyph.uv.width) * w) - pad) *
                                          std::max(0L, std::lround(std::fabs(glyph.uv.height) * h) - pad));
    state.counters["rebuilds_per_request"] = s_Rebuilds;
    state.counters["uploaded_bytes"] = static_cast<double>(s_Device->uploadedBytes);
    state.counters["glyph_bytes"] = static_cast<double>(glyphBytes);
    for (auto _ : state)
    {
        // A new generator each iteration repeats the whole layout, while the vertex array is
        // reused and its allocation stays outside the timing.
        TextMeshGenerator generator(Settings(*font, text), vertices);
        generator.Prepare();
        generator.Run();
        benchmark::DoNotOptimize(generator.TextRect());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextMeshGeneration)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct PlainGlyph
{
    float advance, x, y, width, height;
};

void BM_FreeTypeBaseline(benchmark::State& state)
{
    StartOnce();
    const std::vector<uint16_t> text = MakeText(false);
    const std::vector<char> bytes = ReadFace();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    // FreeType reads from this buffer without copying it, so bytes has to stay alive until the
    // face is closed.
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face);
    // Sizes are in 1/64 point: 16 * 64 = 1024. At 72 dpi one point is one pixel, so this asks for
    // 16 pixels.
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    std::vector<float> quads(text.size() * 4 * 4);
    for (auto _ : state)
    {
        // Built anew each iteration, so the timing includes one glyph load per distinct character.
        std::map<uint16_t, PlainGlyph> glyphs;
        for (uint16_t c : text)
            if (glyphs.find(c) == glyphs.end() && FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING) == 0)
            {
                const FT_Glyph_Metrics& m = face->glyph->metrics;
                // Metrics come in 1/64 pixel: an advance of 640 becomes 10 pixels.
                glyphs[c] = PlainGlyph{m.horiAdvance / 64.0f, m.horiBearingX / 64.0f, m.horiBearingY / 64.0f, m.width / 64.0f,
                                       m.height / 64.0f};
            }
        float pen = 0;
        float* out = quads.data();
        for (uint16_t c : text)
        {
            // A character whose glyph failed to load has no entry; operator[] then inserts a
            // zeroed one, which gives an empty quad and no advance.
            const PlainGlyph& g = glyphs[c];
            // y grows downward from the baseline. With pen 20, bearings 1 and 12, width 8 and
            // height 12, the quad spans x 21 to 29 and y -12 to 0.
            const float x0 = pen + g.x, y0 = -g.y, x1 = x0 + g.width, y1 = y0 + g.height;
            const float quad[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
            std::copy(quad, quad + 16, out);
            out += 16;
            pen += g.advance;
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::DoNotOptimize(pen);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FreeTypeBaseline)->Unit(benchmark::kMicrosecond);

// The generator's required work written plainly over the same glyph
// library metrics: four vertices a character into the same 76-byte vertex
// array (position, colour, uv; degenerate quads for spaces), two triangles
// a glyph, words wrapped at 400 pixels with the pending word moved to the
// next line, and each finished line moved down to its baseline.
void BM_PlainLayoutBaseline(benchmark::State& state)
{
    StartOnce();
    const std::vector<uint16_t> text = MakeText(false);
    const std::vector<char> bytes = ReadFace();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face);
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    const float lineHeight = face->size->metrics.height / 64.0f;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_initialized(text.size() * 4 + 4);
    std::vector<uint16_t> indices;
    // Room for six indices per character. clear() in the loop keeps the capacity, so the indices
    // never reallocate during the timing.
    indices.reserve(text.size() * 6);
    // Shifts the quads of characters first up to, but not including, end. Indices need no change,
    // since vertices keep their places in the array.
    auto move = [&](size_t first, size_t end, float dx, float dy) {
        for (size_t v = first * 4; v < end * 4; ++v)
        {
            vertices[v].position.x += dx;
            vertices[v].position.y += dy;
        }
    };
    for (auto _ : state)
    {
        std::map<uint16_t, PlainGlyph> glyphs;
        for (uint16_t c : text)
            if (glyphs.find(c) == glyphs.end() && FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING) == 0)
            {
                const FT_Glyph_Metrics& m = face->glyph->metrics;
                glyphs[c] = PlainGlyph{m.horiAdvance / 64.0f, m.horiBearingX / 64.0f, m.horiBearingY / 64.0f, m.width / 64.0f,
                                       m.height / 64.0f};
            }
        indices.clear();
        // pen runs from the start of the current line, wordPen is its value where the pending word
        // begins, and baseline sums the heights of the lines already finished.
        float pen = 0, wordPen = 0, baseline = 0;
        size_t lineStart = 0, wordStart = 0;
        const ColorRGBA32 white(255, 255, 255, 255);
        for (size_t n = 0; n < text.size(); ++n)
        {
            const PlainGlyph& g = glyphs[text[n]];
            const bool space = text[n] == ' ';
            // A space gets a quad as wide as its advance and with no height, so character n always
            // owns vertices 4n to 4n + 3.
            const float x0 = space ? pen : pen + g.x, x1 = space ? pen + g.advance : x0 + g.width;
            const float y0 = space ? 0 : -g.y, y1 = space ? 0 : y0 + g.height;
            const Vector3f corners[4] = {Vector3f(x0, y0, 0), Vector3f(x1, y0, 0), Vector3f(x1, y1, 0), Vector3f(x0, y1, 0)};
            const Vector2f uvs[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
            for (int k = 0; k < 4; ++k)
            {
                UIVertex& v = vertices[n * 4 + k];
                v.position = corners[k];
                v.color = white;
                v.uv0 = uvs[k];
            }
            // Spaces skip the wrap test and may run past 400 pixels; they add no triangles and
            // mark where the next word can break.
            if (space)
            {
                pen += g.advance;
                wordStart = n + 1;
                wordPen = pen;
                continue;
            }
            // Sixteen bits suffice for this text: the last vertex of 10,000 characters is 39,999,
            // below 65,535.
            const uint16_t base = static_cast<uint16_t>(4 * n);
            const uint16_t quad[6] = {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                      static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3), base};
            indices.insert(indices.end(), quad, quad + 6);
            // Wraps when this glyph would end beyond 400. With pen 390, wordPen 380 and an advance
            // of 16, the word moves left by 380 and pen becomes 10, then 26. A word that already
            // starts its line is not broken, however long it is.
            if (pen + g.advance > 400.0f && wordStart > lineStart)
            {
                // Raised before the move, so the first line drops by one line height, the second
                // by two.
                baseline += lineHeight;
                move(lineStart, wordStart, 0, baseline);
                // Includes character n, whose quad was already written at the old pen. The word
                // moves sideways here and gets its vertical shift when its own line is finished.
                move(wordStart, n + 1, -wordPen, 0);
                pen -= wordPen;
                wordPen = 0;
                lineStart = wordStart;
            }
            pen += g.advance;
        }
        // No wrap follows the last line, so it is moved down here, one line height below the
        // previous one.
        move(lineStart, text.size(), 0, baseline + lineHeight);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainLayoutBaseline)->Unit(benchmark::kMicrosecond);

// A text-mesh cache hit: the same request as the frame before.
void BM_TextMeshCacheHit(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::vector<uint16_t> text = MakeText(false);
    ITextRendering* cache = GetTextRenderingInterface();
    // Every request goes through this lambda with the same arguments, so each later call repeats
    // the first one.
    auto get = [&] {
        return cache->GetTextMesh(text.data(), 200, font, 0, 0, true, true, ColorRGBA32(255, 255, 255, 255), 400, 4, 1, 1, kSize, 0);
    };
    get();
    // Taken after the first call has filled the cache. One hit is counted outside the timed loop,
    // which keeps the benchmark library's own allocations out of the figure.
    const long before = s_Mallocs;
    get();
    state.counters["heap_allocations_per_hit"] = static_cast<double>(s_Mallocs - before);
    for (auto _ : state)
        benchmark::DoNotOptimize(get());
}
BENCHMARK(BM_TextMeshCacheHit)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
