// Image filters, blits and camera stacks on the headless device: filters
// of a camera run in kind order, then component order, each reading the
// previous one's output, the last one writing into the camera's final
// target; a stack that needs one draws through an intermediate texture.

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/Camera/CameraGLESSupport.h"
#include "tests/Camera/TestShaders.h"

namespace
{
// Filters are plain function pointers, so they reach their materials through statics like this
// one. SetUp makes it anew for each test that has a device, and it must be set before a frame runs
// FillFilter.
Material* s_Fill = nullptr;
// Filled by the filters in the order they run. A test that renders twice clears it in between, or
// the second frame's calls would follow the first's.
std::vector<std::string> s_Calls;
ShaderPassContext s_Context;

// The first filter fills red; the others copy their source on.
void FillFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    (void)behaviour;
    s_Calls.push_back("Fill");
    BlitWithMaterial(s_Context, source, destination, 0, *s_Fill, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1),
                     Vector2f(0, 0));
}

// Notes which component it ran for, such as "Cam:3", then copies. It casts the behaviour to a
// component and asks for its game object, so it must be registered with a real component;
// FillFilter ignores that argument.
void CopyFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    s_Calls.push_back(static_cast<Velmo::Component*>(behaviour)->GetGameObjectPtr()->GetName() + std::string(":") +
                      std::to_string(GetComponentIndexOnGameObject(behaviour)));
    BlitCopy(s_Context, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
}

class ImageFilterTest : public CameraRenderTest
{
protected:
    // A created 16x16 render texture.
    static RenderTexture* MakeTexture()
    {
        // Width and height are set before AwakeAfterLoad and Create, which makes the surfaces from
        // them. Reading back the whole texture therefore takes 16 * 16 * 4 bytes.
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    void SetUp() override
    {
        CameraRenderTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The program constructor, the factory and the property lookups are installed before the
        // first MakeTestShader call, and the temporary pool before any filter can ask for a
        // texture. Keep this order when adding shaders here.
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        CreateTemporaryRenderTexturePool();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        // Hidden/BlitCopy is the one shader the mapper is given under a name. That suffices for
        // plain copies, and it lets the test of blit passes see one blit material that exists and
        // one that does not.
        mapper->AddShader(MakeTestShader("Hidden/BlitCopy", true), "Hidden/BlitCopy");
        s_Fill = Material::CreateMaterial(MakeTestShader("Test/Fill", false), 0);
        s_Fill->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 0, 0, 1));
        s_Calls.clear();
    }
    // This also runs when SetUp stopped early for want of a device, so both calls have to cope
    // with a mapper and a pool that were not set up. The pool goes before the base fixture does.
    void TearDown() override
    {
        SetGameManager(kScriptMapper, nullptr);
        DestroyTemporaryRenderTexturePool();
        CameraRenderTest::TearDown();
    }
};
}

TEST_F(ImageFilterTest, FinalFiltersRunInKindThenComponentOrderIntoTheFinalTarget)
{
    if (m_Device == nullptr)
        return;
    GameObject* go = CreateGameObjectWithComponents("Cam", {"Transform", "Camera", "CameraProbe", "TestRenderer", "OtherTestRenderer"});
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    ASSERT_EQ(5, go->GetComponentCount());
    Object* probe[4];
    for (int i = 0; i < 4; ++i)
        probe[i] = &go->GetComponentAtIndex(1 + i);
    ImageFilters& filters = camera->GetRenderLoopHolder().imageFilters;
    // A: component 3, kind 1; B: component 2, kind 2; C: component 4, kind 1;
    // the fill: component 1, kind 1, first of its kind.
    filters.AddImageFilter(ImageFilter{probe[2], &CopyFilter, false, 1});
    filters.AddImageFilter(ImageFilter{probe[1], &CopyFilter, false, 2});
    filters.AddImageFilter(ImageFilter{probe[3], &CopyFilter, false, 1});
    filters.AddImageFilter(ImageFilter{probe[0], &FillFilter, false, 1});
    // Added again: it keeps its place.
    filters.AddImageFilter(ImageFilter{probe[2], &CopyFilter, false, 1});
    // Five calls leave four filters, because the same behaviour with the same function is
    // recognised as a duplicate. A second copy would show up as an extra "Cam:3" in the call list.
    ASSERT_EQ(4u, filters.GetFinalFilters().size());
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());

    RenderFrame();
    EXPECT_EQ((std::vector<std::string>{"Fill", "Cam:3", "Cam:4", "Cam:2"}), s_Calls);
    // The fill went through every copy onto the screen.
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    ExpectPixel(1, 1, 255, 0, 0);
    // Temporaries went back to the pool.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());

    // A filter is removed by its behaviour and function together. Without the fill, the three
    // copies carry the camera's own blue clear colour to the screen, which proves that they read
    // its image and not a leftover.
    filters.RemoveImageFilter(probe[0], &FillFilter);
    s_Calls.clear();
    RenderFrame();
    EXPECT_EQ(3u, s_Calls.size());
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 255);
}

// A camera aimed at explicit surfaces filters its own image: the filters
// read the surfaces it drew and write back into them, not the screen.
TEST_F(ImageFilterTest, AnExplicitCamerasFiltersWorkOnItsOwnSurfaces)
{
    if (m_Device == nullptr)
        return;
    RenderTexture* texture = MakeTexture();
    ASSERT_TRUE(texture->IsCreated());
    GameObject* go = CreateGameObjectWithComponents("Cam", {"Transform", "Camera", "CameraProbe", "TestRenderer"});
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    // The surfaces are handed over together with the texture that owns them, one owner for each
    // colour surface. The count of 1 has to match both arrays.
    RenderSurfaceBase* colors[1] = {texture->GetColorSurface()};
    RenderTexture* owners[1] = {texture};
    ASSERT_TRUE(camera->SetTargetBuffers(1, colors, texture->GetDepthSurface(), owners));
    // Both filters have kind 1, so the component index decides: the fill at index 2 runs before
    // the copy at index 3. The other way round, the copy's work would be lost under the red.
    Object* fill = &go->GetComponentAtIndex(2);
    Object* copy = &go->GetComponentAtIndex(3);
    ImageFilters& filters = camera->GetRenderLoopHolder().imageFilters;
    filters.AddImageFilter(ImageFilter{fill, &FillFilter, false, 1});
    filters.AddImageFilter(ImageFilter{copy, &CopyFilter, false, 1});
    // The filled round has to come first, because the fill filter is removed for the second round
    // and not added back.
    for (bool filled : {true, false})
    {
        SCOPED_TRACE(filled ? "fill, then copy" : "copy alone");
        if (!filled)
            filters.RemoveImageFilter(fill, &FillFilter);
        RenderFrame();
        // ReadPixels reads the active target, so the screen is made active for the first check and
        // the texture for the second. The screen is set again afterwards to keep the next round
        // from starting on the texture.
        RenderTexture::SetActive(nullptr);
        std::vector<uint8_t> screen(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, screen.data()));
        EXPECT_EQ((std::vector<int>{0, 0, 0}), (std::vector<int>{screen[0], screen[1], screen[2]})) << "the screen keeps its black";
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        std::vector<uint8_t> pixels(16 * 16 * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, 16, 16, pixels.data()));
        RenderTexture::SetActive(nullptr);
        const std::vector<int> expected = filled ? std::vector<int>{255, 0, 0} : std::vector<int>{0, 0, 255};
        // The offset 8 * 16 * 4 + 32 is row 8, column 8: sixteen pixels of four bytes to a row,
        // and 32 / 4 = 8. Red is expected from the fill, blue from the clear colour that the lone
        // copy passes through.
        EXPECT_EQ(expected, (std::vector<int>{pixels[8 * 16 * 4 + 32], pixels[8 * 16 * 4 + 33], pixels[8 * 16 * 4 + 34]}));
        EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
    }
}

TEST_F(ImageFilterTest, BlitPassNumbersAndMissingShaders)
{
    if (m_Device == nullptr)
        return;
    // The error message quotes the material's name, so it is set before the blit.
    s_Fill->SetName("Fill");
    // The material has one pass, so pass 3 is out of range. It is reported with both numbers,
    // once, and the call returns instead of stopping the program.
    BlitWithMaterial(s_Context, nullptr, nullptr, 0, *s_Fill, 3, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(1, CountLogs("Invalid pass number (3) for Graphics.Blit (Material \"Fill\" with 1 passes)"));
    // An index whose shader is not available gives null and a message; index 0 gives a material.
    // Code that calls GetBlitMaterial has to be ready for the null.
    EXPECT_EQ(nullptr, GetBlitMaterial(3));
    EXPECT_EQ(1, CountLogs("Unable to blit. Shader is not yet initialized!"));
    EXPECT_NE(nullptr, GetBlitMaterial(0));
}

namespace
{
// The shader applies _Stripes_ST itself, scale in xy and offset in zw, so the pixels show directly
// which tiling the blit handed over. The vertex half comes from the shared macro.
const char kStripesSource[] =
    TEST_SHADER_UV_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform highp sampler2D _Stripes;\n"
    "uniform highp vec4 _Stripes_ST;\n"
    "in highp vec2 vs_TEXCOORD0;\n"
    "layout(location = 0) out highp vec4 fragColor;\n"
    "void main() { fragColor = texture(_Stripes, vs_TEXCOORD0 * _Stripes_ST.xy + _Stripes_ST.zw); }\n"
    "#endif\n";
}

// A blit shows each texture of its material whole, whatever tiling the
// material gives it: here one that would pick the right texel everywhere.
TEST_F(ImageFilterTest, ABlitIgnoresTheTilingOfTheMaterialsTextures)
{
    if (m_Device == nullptr)
        return;
    auto* stripes = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    stripes->Reset();
    ASSERT_TRUE(stripes->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, -1, 0));
    const ColorRGBA32 texels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255)};
    stripes->SetPixels32(0, texels, 2);
    // Nearest filtering keeps the two texels apart. With blending, the quarter points would be
    // mixtures that depend on the filter.
    stripes->SetFilterMode(kTexFilterNearest);
    stripes->Apply(false, false);
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Stripes", false, 1, kStripesSource), 0);
    const int32_t name = PropertyNameToID("_Stripes");
    material->SetTexture(name, stripes);
    // A scale of 0 with this offset sends each coordinate to (0.75, 0.5), the green texel. A blit
    // that honoured the tiling would be green across the screen, so red in the left half can come
    // just from an untouched 0 to 1 range.
    const float scale[2] = {0, 0}, offset[2] = {0.75f, 0.5f};
    material->SetTextureScaleAndOffset(name, scale, offset);

    m_Device->BeginFrame();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    BlitWithMaterial(s_Context, nullptr, nullptr, 0, *material, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    // The blit is issued outside RenderFrame, so the test begins and ends the frame itself and
    // copies the screen into m_Pixels for ExpectPixel to look at.
    m_Pixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    m_Device->EndFrame();
    ExpectPixel(kWidth / 4, kHeight / 2, 255, 0, 0);
    ExpectPixel(3 * kWidth / 4, kHeight / 2, 0, 255, 0);
}

namespace
{
// Scales down to make values above 1 visible: a stored 4.0 comes out as 1.0, or 255, while a value
// cut to 1.0 on the way would come out as 0.25, about 64.
const char kQuarterSource[] =
    TEST_SHADER_UV_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 vs_TEXCOORD0;\n"
    "layout(location = 0) out highp vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, vs_TEXCOORD0) * 0.25; }\n"
    "#endif\n";

// Set just by the HDR range test, before it renders. BrightFilter and QuarterFilter dereference
// these pointers, so another test that registers either filter has to make the material first.
Material* s_Bright = nullptr;
Material* s_Quarter = nullptr;

void BrightFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    BlitWithMaterial(s_Context, source, destination, 0, *s_Bright, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
}

void QuarterFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    BlitWithMaterial(s_Context, source, destination, 0, *s_Quarter, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
}

// Adds graphics settings to the filter fixture, since the tiers in them decide whether a camera
// marked HDR may be one. The manager is taken out again before the base TearDown.
class CameraStackPixelTest : public ImageFilterTest
{
protected:
    void SetUp() override
    {
        ImageFilterTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), TypeOf<GraphicsSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kGraphicsSettings, m_Graphics);
    }
    void TearDown() override
    {
        SetGameManager(kGraphicsSettings, nullptr);
        ImageFilterTest::TearDown();
    }
    void SetTierHDR(bool on)
    {
        // Sets the three tiers alike so that the result does not depend on which one the device is
        // running at.
        for (int tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useHDR = on;
    }
    // Cameras start with HDR off and a test turns it on where it wants it. The depth gives the
    // drawing order, lowest first, so it settles which camera counts as the first of a stack.
    Camera* MakeStackCamera(const char* name, float depth, uint32_t clearFlags, const ColorRGBAf& color, const Rectf& viewport)
    {
        Camera* camera = MakeColoredCamera(name, color.r, color.g, color.b, viewport);
        camera->SetClearFlags(clearFlags);
        camera->SetDepth(depth);
        camera->SetHDR(false);
        return camera;
    }
    GraphicsSettings* m_Graphics = nullptr;
};
}

// A stack whose cameras need no intermediate and one whose first camera is
// HDR draw the same picture into the stack's viewport; the first camera of
// an intermediate stack that keeps what is there starts from the target's
// contents.
TEST_F(CameraStackPixelTest, AnHDRStackDrawsThroughItsIntermediateIntoTheViewport)
{
    if (m_Device == nullptr)
        return;
    struct Case
    {
        const char* name;
        uint32_t firstClear;
        Pixel right;
    };
    const Case cases[] = {
        {"solid", kCameraClearSolidColor, {0, 0, 255}},
        {"depth only keeps the screen", kCameraClearDepth, {0, 255, 0}},
        {"nothing keeps the screen", kCameraClearNothing, {0, 255, 0}},
    };
    const Rectf right(0.5f, 0, 0.5f, 1);
    // Paints the whole screen green ahead of the stack, since its depth of -1 is lower than
    // theirs. That green is what the two cases that keep the contents must find again in the right
    // half.
    Camera* screen = MakeStackCamera("Screen", -1, kCameraClearSolidColor, ColorRGBAf(0, 1, 0, 1), Rectf(0, 0, 1, 1));
    Camera* first = MakeStackCamera("First", 0, kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1), right);
    // Clears depth only, so its red background must not appear in any of the cases; red would mean
    // that the second camera had cleared the first one's colour.
    MakeStackCamera("Second", 1, kCameraClearDepth, ColorRGBAf(1, 0, 0, 1), right);
    for (const Case& c : cases)
        for (bool hdr : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (hdr ? ", HDR" : ", LDR"));
            // The tier and the camera are switched together. The cameras are reused from round to
            // round, so each setting that varies is written again here.
            SetTierHDR(hdr);
            first->SetHDR(hdr);
            first->SetClearFlags(c.firstClear);
            RenderFrame();
            // The left half belongs to no stack camera and has to stay green: copying the
            // intermediate back must not go beyond the viewport. The check at column kWidth / 2,
            // row 1 is the viewport's own first column, where a shifted copy would show.
            ExpectPixel(kWidth / 4, kHeight / 2, 0, 255, 0);
            ExpectPixel(kWidth * 3 / 4, kHeight / 2, c.right.r, c.right.g, c.right.b);
            ExpectPixel(kWidth / 2, 1, c.right.r, c.right.g, c.right.b);
            EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
        }
    (void)screen;
}

// The first camera writes 4.0 into an HDR stack's intermediate through its
// filter; the last camera's filter reads it back at a quarter: full red,
// where an 8-bit target would have kept only 1.0. A camera aimed at the
// screen explicitly (holding the back buffer's surfaces) still stacks with
// one that never left it.
TEST_F(CameraStackPixelTest, FiltersOfAnHDRStackReadTheIntermediatesFullRange)
{
    if (m_Device == nullptr)
        return;
    SetTierHDR(true);
    s_Bright = Material::CreateMaterial(MakeTestShader("Test/Bright", false), 0);
    s_Bright->SetColor(PropertyNameToID("_Color"), ColorRGBAf(4, 0, 0, 1));
    s_Quarter = Material::CreateMaterial(MakeTestShader("Test/Quarter", true, 1, kQuarterSource), 0);
    Camera* first = MakeStackCamera("First", 0, kCameraClearSolidColor, ColorRGBAf(0, 0, 0, 1), Rectf(0, 0, 1, 1));
    first->SetHDR(true);
    // The second camera is not HDR itself and clears just the depth. It still has to read the 4.0,
    // because the first camera settles the format of the intermediate they share.
    Camera* second = MakeStackCamera("Second", 1, kCameraClearDepth, ColorRGBAf(0, 0, 0, 1), Rectf(0, 0, 1, 1));
    first->GetRenderLoopHolder().imageFilters.AddImageFilter(ImageFilter{first, &BrightFilter, false, 1});
    second->GetRenderLoopHolder().imageFilters.AddImageFilter(ImageFilter{second, &QuarterFilter, false, 1});

    // The plain round comes first because the explicit target stays set on the second camera
    // afterwards. Instance ID 0 stands for the screen.
    for (bool secondSetToScreen : {false, true})
    {
        SCOPED_TRACE(secondSetToScreen ? "second camera set to the screen" : "plain cameras");
        if (secondSetToScreen)
            second->SetTargetBuffersFromTexture(0);
        RenderFrame();
        ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
        ExpectPixel(1, 1, 255, 0, 0);
        EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
    }
}

// A camera that switches from one texture to another in its "OnPreRender"
// draws this frame into the new one.
TEST_F(CameraStackPixelTest, ATargetSwitchedWhileRenderingIsDrawnIntoAtOnce)
{
    if (m_Device == nullptr)
        return;
    RenderTexture* textures[2];
    for (RenderTexture*& texture : textures)
    {
        texture = MakeTexture();
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        // Each texture starts black, so the red of the camera's clear colour marks the one that
        // was drawn into. It must be made active first, as Clear works on the current target.
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    }
    Camera* camera = MakeStackCamera("Switching", 0, kCameraClearSolidColor, ColorRGBAf(1, 0, 0, 1), Rectf(0, 0, 1, 1));
    camera->SetTargetBuffersFromTexture(textures[0]->GetInstanceID());
    // The callback is static and captures locals by reference, so it has to be taken off again
    // before the test returns. Avoid an ASSERT between here and that line, as it would leave the
    // function early.
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe&) {
        if (message == "OnPreRender")
            camera->SetTargetBuffersFromTexture(textures[1]->GetInstanceID());
    };
    RenderFrame();
    CameraProbe::onMessage = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(RenderTexture::SetActive(textures[i]));
        std::vector<uint8_t> pixels(16 * 16 * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, 16, 16, pixels.data()));
        // Takes the red byte of the middle pixel, (8 * 16 + 8) * 4. The first texture must still
        // be black: the switch moves the frame over, it does not draw it twice.
        EXPECT_EQ(i == 1 ? 255 : 0, pixels[(8 * 16 + 8) * 4]) << "texture " << i;
    }
    RenderTexture::SetActive(nullptr);
}

namespace
{
std::vector<int> s_OutputFormats;

// Draws nothing and notes the format of the texture it is told to write, with -1 for the screen.
// It does not look at the behaviour, so it can be listed with a null one.
void RecordFormatFilter(Object*, RenderTexture*, RenderTexture* destination)
{
    s_OutputFormats.push_back(destination ? destination->GetColorFormat() : -1);
}
}

// Filter temporaries take the colour format a camera would: the tier's HDR
// format while the chain is HDR, the plain one after a filter that maps to LDR.
TEST_F(CameraStackPixelTest, FilterTemporariesTakeTheTiersHDRFormat)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (m_Device == nullptr || !caps->supportsRenderTextureFormat[22] || !caps->supportsRenderTextureFormat[2])
        return;
    SetTierHDR(true);
    // With HDR on, mode 2 makes the tier's format 22, which is why the test is left out where that
    // format or the source's format 2 is not supported.
    for (int tier = 0; tier < 3; ++tier)
        m_Graphics->GetTierSettings(tier).hdrMode = 2;
    auto* source = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetWidth(16);
    source->SetHeight(16);
    // Built by hand instead of with MakeTexture, because the format must be set before the
    // surfaces are created. Format 2 differs from the tier's 22, so a temporary that just copied
    // its source's format would be noticed.
    source->SetColorFormat(2);
    source->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(source->Create());
    dynamic_array<ImageFilter> list(kMemTempAlloc);
    list.push_back(ImageFilter{nullptr, &RecordFormatFilter, false, 1});
    // The true flag marks the filter that maps to LDR. It affects its own output already: the
    // temporary it writes is expected to be neither 22 nor 2.
    list.push_back(ImageFilter{nullptr, &RecordFormatFilter, true, 1});
    list.push_back(ImageFilter{nullptr, &RecordFormatFilter, false, 1});
    s_OutputFormats.clear();
    // The same texture is source and destination, so the first two filters need temporaries
    // between them and the last one. The list is given directly, in the order it is to run,
    // without a camera to sort it.
    ImageFilters::DoRender(s_Context, source, source, list);
    ASSERT_EQ(3u, s_OutputFormats.size());
    EXPECT_EQ(22, s_OutputFormats[0]);
    EXPECT_NE(22, s_OutputFormats[1]);
    EXPECT_NE(2, s_OutputFormats[1]);
    // The last one writes straight into the destination.
    EXPECT_EQ(2, s_OutputFormats[2]);
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}
