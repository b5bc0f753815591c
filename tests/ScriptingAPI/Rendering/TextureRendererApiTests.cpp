// Textures, renderers, trails and sprites as scripts use them; a renderer's
// material colour set by a script is checked from the pixels it draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
namespace VE = VelmoEngine;

// The cast is unchecked, so T has to be the wrapper type that belongs to the native object's
// class. Tests compare the results by pointer, which relies on repeated calls for one native
// object giving the same wrapper.
template<class T>
T* Wrapper(Object* native)
{
    return reinterpret_cast<T*>(GetOrCreateManagedWrapper(native));
}

// A script's atlas handler: it keeps the tags and callbacks it was given.
struct AtlasRequests
{
    // Both lists are function-local statics: built on first use and shared by every test in the
    // process. A test has to clear them before it checks what a handler received.
    static std::vector<std::string>& Tags()
    {
        static std::vector<std::string> tags;
        return tags;
    }
    static std::vector<VE::U2D::SpriteAtlasCallback*>& Callbacks()
    {
        static std::vector<VE::U2D::SpriteAtlasCallback*> callbacks;
        return callbacks;
    }
};

// The methods are static, so delegates over them are made with a null target. Both take two
// parameters, and the lookup by name passes that count as well.
class AtlasHandler : public XentraObject
{
public:
    static void OnAtlasRequested(XentraString* tag, VE::U2D::SpriteAtlasCallback* action)
    {
        // The text is copied into a std::string, so the list does not depend on the managed string
        // after the handler returns. The temporary UTF-8 text lives until the end of this
        // statement, long enough for the copy.
        AtlasRequests::Tags().push_back(xentra_string_to_utf8(tag).c_str());
        AtlasRequests::Callbacks().push_back(action);
    }
    static void OnAtlasRequestedRaise(XentraString*, VE::U2D::SpriteAtlasCallback*)
    {
        // The message text matters: the sprite test looks for it in the log after the engine has
        // caught the exception.
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "no atlas here"));
    }
};

// The namespace, class and method names given here are the ones the sprite test later looks up by
// string, so a rename has to be made in both places.
void RegisterAtlasHandlerScripts(XentraImage* image)
{
    XentraClassBuilder<AtlasHandler, XentraObject>(image, "TextureRendererTests", "AtlasHandler")
        .Method("OnAtlasRequested", &AtlasHandler::OnAtlasRequested)
        .Method("OnAtlasRequestedRaise", &AtlasHandler::OnAtlasRequestedRaise);
}

class TextureRendererApiTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but a static initialiser runs once per process, so the
        // assembly is declared a single time. It comes before the base SetUp, so the declaration
        // is already in place when that runs.
        static const bool declared = [] {
            xentra_declare_assembly("TextureRendererTests.dll", &RegisterAtlasHandlerScripts);
            return true;
        }();
        (void)declared;
        RenderingApiTest::SetUp();
    }

    // Builds a 32 by 32 quad with one corner at the origin, drawn with the given material. Tests
    // depend on that size: they read the pixel at (16, 16), its centre, and expect a bounds extent
    // of 16.
    MeshRenderer* MakeQuadRenderer(::Material* material)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4)); // as a script's new mesh
        // Four corners of three floats each, read as Vector3f through the cast below. The vertex
        // count passed there has to stay a third of the number of floats.
        const float positions[] = {0, 0, 0, 32, 0, 0, 32, 32, 0, 0, 32, 0};
        mesh->SetVertices(reinterpret_cast<const Vector3f*>(positions), 4);
        // Two triangles share the diagonal from corner 0 to corner 2. Both run clockwise with x to
        // the right and y up, so the two halves face the same way; reversing one would turn it to
        // face the other way.
        const uint32_t indices[] = {0, 2, 1, 0, 3, 2};
        mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, 0, 0);
        // The bounds come from the vertices: 0 to 32 on x and y gives a centre of 16 and an extent
        // of 16, which the sorting test reads back through the script property.
        mesh->RecalculateBounds();
        GameObject* go = MakeObject("Quad", {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        // The slot has to exist before a material is put in it, so the count is set first. The
        // material is passed by instance ID, not by pointer.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }
};
} // namespace

TEST_F(TextureRendererApiTest, ARenderersOwnMaterialColouredByAScriptDraws)
{
    ::Material* shared = ::Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    shared->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* native = MakeQuadRenderer(shared);
    auto* renderer = Wrapper<VE::Renderer>(native);
    VE::Material *first = nullptr, *second = nullptr, *sharedAfter = nullptr;
    // The first get_material gives the renderer its own copy and puts it in the slot. The second
    // call finds that copy instead of making another, and get_sharedMaterial, which reads the
    // slot, returns it too. The colour is then set on the copy alone.
    ASSERT_EQ(RunAsInternalCall([&] {
                  first = renderer->get_material();
                  second = renderer->get_material();
                  sharedAfter = renderer->get_sharedMaterial();
                  first->set_color({1, 0.5f, 0, 1});
              }),
              nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(sharedAfter, first);
    // Wrappers cannot be compared with a native material, so the check goes through the native
    // pointer the wrapper holds.
    EXPECT_NE(first->m_NativeObject, shared);
    ShaderPassContext context;
    EXPECT_EQ(1, native->DrawDirect(*device, context));
    // Green 0.5 becomes 0.5 * 255 = 127.5, stored as 128. The shared material is white, so drawing
    // with it by mistake would give 255 in all channels.
    ExpectPixel({255, 128, 0, 255}, Pixel(16, 16), "the renderer's own material");
    // The shared material keeps its colour.
    EXPECT_EQ(shared->GetColor(PropertyNameToID("_Color")).g, 1.0f);

    XentraArrayRef<VE::Material*> all{};
    // The array is fetched before the slot is emptied and examined afterwards, so it has to be a
    // snapshot: clearing the slot must not change its one element.
    ASSERT_EQ(RunAsInternalCall([&] {
                  all = renderer->get_materials();
                  renderer->set_sharedMaterial(nullptr);
                  EXPECT_EQ(renderer->get_sharedMaterial(), nullptr);
              }),
              nullptr);
    ASSERT_EQ(all.Length(), 1u);
    EXPECT_EQ(all.Data()[0], first);
}

TEST_F(TextureRendererApiTest, SortingPropertyBlocksAndMissingRenderers)
{
    MeshRenderer* native = MakeQuadRenderer(::Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0));
    auto* renderer = Wrapper<VE::Renderer>(native);
    int32_t order = 0;
    VE::Bounds bounds = {};
    ASSERT_EQ(RunAsInternalCall([&] {
                  // The order is kept in 16 signed bits, so 40000 comes back as 40000 - 65536 =
                  // -25536 without any error.
                  renderer->set_sortingOrder(40000);
                  order = renderer->get_sortingOrder();
                  bounds = renderer->get_bounds();
                  renderer->set_enabled(false);
                  EXPECT_FALSE(renderer->get_enabled());
              }),
              nullptr);
    EXPECT_EQ(order, -25536);
    // An extent is half the size: the quad is 32 wide, so 16.
    EXPECT_FLOAT_EQ(bounds.extents.x, 16.0f);

    VE::MaterialPropertyBlock* block = xentra_new<VE::MaterialPropertyBlock>();
    // xentra_new alone does not run the script constructor. Ctor has to be called before
    // m_NativeSheet is used below.
    ASSERT_EQ(RunAsInternalCall([&] { block->Ctor(); }), nullptr);
    // Puts a value in the block first. Without it the block would be empty from the start, and the
    // IsEmpty check would pass even if GetPropertyBlock did nothing. The renderer has no
    // properties of its own, so the read has to replace this value with nothing.
    static_cast<ShaderPropertySheet*>(block->m_NativeSheet)->SetFloat(7, 0, 1.0f);
    ASSERT_EQ(RunAsInternalCall([&] { renderer->GetPropertyBlock(block); }), nullptr);
    EXPECT_TRUE(static_cast<ShaderPropertySheet*>(block->m_NativeSheet)->IsEmpty());
    const Raised raised = Raise([&] { renderer->GetPropertyBlock(nullptr); });
    EXPECT_EQ(raised.klass, "System.NullReferenceException");
    EXPECT_EQ(raised.message, "dest property block is null");

    // The managed wrapper outlives the native renderer, so the pointer can still be called
    // through. The call then raises the same exception class as the null block above, but with an
    // empty message.
    ASSERT_EQ(RunAsInternalCall([&] { VE::Object::DestroyImmediate(renderer); }), nullptr);
    const Raised gone = Raise([&] { renderer->get_sortingOrder(); });
    EXPECT_EQ(gone.klass, "System.NullReferenceException");
    EXPECT_EQ(gone.message, "");
}

TEST_F(TextureRendererApiTest, TrailStartColoursAreStoredInEightBits)
{
    GameObject* go = MakeObject("Trail", {"TrailRenderer"});
    auto* trail = Wrapper<VE::TrailRenderer>(go->QueryComponent<TrailRenderer>());
    VE::Color c = {};
    float time = 0;
    // Colour and time go through the same kind of setter but are kept differently. The colour is
    // rounded to bytes, 0.5 * 255 = 127.5 giving 128, so it reads back as 128 / 255, about 0.502.
    // The time stays a float and returns exactly.
    ASSERT_EQ(RunAsInternalCall([&] {
                  trail->set_startColor({0.5f, 0.5f, 0.5f, 1});
                  c = trail->get_startColor();
                  trail->set_time(2.5f);
                  time = trail->get_time();
                  trail->Clear();
              }),
              nullptr);
    EXPECT_FLOAT_EQ(c.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    EXPECT_EQ(time, 2.5f);
}

TEST_F(TextureRendererApiTest, LinePointsWidthAndANegativeCount)
{
    GameObject* go = MakeObject("Line", {"LineRenderer"});
    LineRenderer* native = go->QueryComponent<LineRenderer>();
    auto* line = Wrapper<VE::LineRenderer>(native);
    float width = 0;
    ClearCapturedLogs();
    // Only point 1 is written, so point 0 shows what a newly added point holds: zero.
    ASSERT_EQ(RunAsInternalCall([&] {
                  line->set_positionCount(2);
                  line->SetPosition(1, {3, 4, 5});
                  line->set_widthMultiplier(0.25f);
                  width = line->get_widthMultiplier();
              }),
              nullptr);
    EXPECT_EQ(width, 0.25f);
    ASSERT_EQ(native->GetPositionCount(), 2);
    EXPECT_EQ(native->GetPosition(1).y, 4.0f);
    EXPECT_EQ(native->GetPosition(0).x, 0.0f);
    // A negative count is logged, not raised, so the call still returns null here. It also empties
    // the line: the count is 0 afterwards, not the earlier 2.
    ASSERT_EQ(RunAsInternalCall([&] { line->set_positionCount(-1); }), nullptr);
    EXPECT_TRUE(WasLogged("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"));
    // The line number reported with the message is part of the expected output, so the number has
    // to match as well as the text.
    EXPECT_EQ(LoggedLine("LineRenderer.SetPositionsCount"), 67);
    // Drops the earlier messages so that the next check can match only what SetPosition logs.
    ClearCapturedLogs();
    // Index 3 lies past the end of the now empty line. The write is logged and dropped, and it
    // does not grow the line, as the count of 0 below confirms.
    ASSERT_EQ(RunAsInternalCall([&] { line->SetPosition(3, {1, 1, 1}); }), nullptr);
    EXPECT_EQ(LoggedLine("LineRenderer.SetPosition index out of bounds!"), 110);
    EXPECT_EQ(native->GetPositionCount(), 0);
}

TEST_F(TextureRendererApiTest, ScriptTexturesReadPixelsAndRefuseBadBlocks)
{
    VE::Texture2D* texture = xentra_new<VE::Texture2D>();
    int32_t width = 0;
    VE::Vector2 texel = {};
    uint32_t mip3 = 0;
    XentraArrayRef<VE::Color> huge{};
    ASSERT_EQ(RunAsInternalCall([&] {
                  texture->CtorWithSize(4, 4);
                  width = texture->get_width();
                  texel = texture->get_texelSize();
                  // A 4 by 4 texture has levels of 4, 2 and 1 pixels, numbered 0 to 2. Level 3 is
                  // past the last, but each side is held at 1 or more, so the result is one colour
                  // and not an empty array.
                  mip3 = texture->GetPixelsOfMip(3).Length();
                  // 70000 * 70000 is 4,900,000,000, more than 32 bits hold; wrapped, it would be
                  // 605,032,704. The expected answer is a null array with no exception, unlike the
                  // negative block below, which raises.
                  huge = texture->GetPixelsRect(0, 0, 70000, 70000, 0);
              }),
              nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(texel.x, 0.25f);
    EXPECT_EQ(mip3, 1u);
    EXPECT_FALSE(huge);
    // A negative block is an argument error, not an array of -8 colours.
    EXPECT_EQ(Raise([&] { texture->GetPixelsRect(0, 0, -2, 4, 0); }).klass, "System.ArgumentException");
    EXPECT_EQ(Raise([&] { texture->set_width(8); }).klass, "System.Exception");
    // The message says what went wrong: such a texture's size cannot be set.
    EXPECT_EQ(Raise([&] { texture->set_width(8); }).message, "The size of a Texture cannot be set; only a RenderTexture can be resized.");
    EXPECT_EQ(Raise([&] { texture->set_height(8); }).message, "The size of a Texture cannot be set; only a RenderTexture can be resized.");

    // Readability and name are changed on the native texture. The name is set because the message
    // quotes it.
    static_cast<Texture2D*>(texture->m_NativeObject)->SetIsReadable(false);
    static_cast<Texture2D*>(texture->m_NativeObject)->SetName("Locked");
    const Raised raised = Raise([&] { texture->GetPixels(); });
    EXPECT_EQ(raised.klass, "VelmoEngine.VelmoException");
    EXPECT_EQ(raised.message, "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make the "
                              "texture readable in the Texture Import Settings.");

    VE::Texture2D* bad = xentra_new<VE::Texture2D>();
    // A failed constructor leaves the wrapper without a native object, so m_NativeObject is
    // checked as well as the message.
    const Raised invalid = Raise([&] { bad->CtorWithSize(-1, 4); });
    EXPECT_EQ(invalid.message, "Failed to create texture because of invalid parameters.");
    EXPECT_EQ(bad->m_NativeObject, nullptr);
}

// A read into a kept array gives what GetPixels gives and leaves an array
// too short or of the wrong elements as it was.
TEST_F(TextureRendererApiTest, ScriptTexturesReadPixelsIntoAKeptArray)
{
    VE::Texture2D* texture = xentra_new<VE::Texture2D>();
    XentraArrayRef<VE::Color> kept{}, shortArray{}, expected{};
    XentraArrayRef<int32_t> ints{};
    // Each flag starts at the opposite of its expected result, so a call that never ran cannot
    // pass the checks.
    bool read = false, tooShort = true, wrongElements = true, tooLarge = true;
    ASSERT_EQ(RunAsInternalCall([&] {
                  texture->CtorWithSize(4, 4);
                  std::vector<ColorRGBA32> pixels(16);
                  // Each pixel gets a different red, green and blue, so a block read from the
                  // wrong place shows up. The largest values still fit a byte: for i = 15, red is
                  // 240 and blue 45.
                  for (int i = 0; i < 16; ++i)
                      pixels[static_cast<size_t>(i)] = ColorRGBA32(uint8_t(16 * i), uint8_t(255 - i), uint8_t(3 * i), 255);
                  static_cast<Texture2D*>(texture->m_NativeObject)->SetPixels32(0, pixels.data(), 16);
                  // Nine elements are exactly the 3 by 3 block; the next array, with five, is too
                  // short for it.
                  kept = XentraArrayRef<VE::Color>{xentra_array_new(XentraClassBinding<VE::Color>::klass, 9)};
                  shortArray = XentraArrayRef<VE::Color>{xentra_array_new(XentraClassBinding<VE::Color>::klass, 5)};
                  // Sixty-four ints take 256 bytes, as much as the 16 float colours of the whole
                  // texture. Size alone would therefore let this array through, and the element
                  // class is what has to refuse it.
                  ints = XentraArrayRef<int32_t>{xentra_array_new(xentra_core_classes().int32, 64)};
                  read = texture->GetPixelsInto(1, 1, 3, 3, 0, kept);
                  expected = texture->GetPixelsRect(1, 1, 3, 3, 0);
                  tooShort = texture->GetPixelsInto(1, 1, 3, 3, 0, shortArray);
                  // The reference type claims colours while the array underneath holds ints, so
                  // the callee has to look at the array's own class and not at the parameter type.
                  wrongElements = texture->GetPixelsInto(0, 0, 4, 4, 0, XentraArrayRef<VE::Color>{ints.Get()});
                  // The refused read uses the same array as the successful one. The comparison
                  // below runs after it, so it also shows that the refusal left the earlier pixels
                  // in place.
                  tooLarge = texture->GetPixelsInto(0, 0, 70000, 70000, 0, kept);
              }),
              nullptr);
    EXPECT_TRUE(read);
    ASSERT_EQ(expected.Length(), 9u);
    for (int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(kept.At(i).r, expected.At(i).r) << i;
        EXPECT_EQ(kept.At(i).g, expected.At(i).g) << i;
        EXPECT_EQ(kept.At(i).b, expected.At(i).b) << i;
    }
    // In rows of 4, pixel (1, 1) is index 1 * 4 + 1 = 5, and its red was set to 16 * 5 = 80.
    EXPECT_EQ(kept.At(0).r, 80.0f / 255.0f); // pixel (1, 1)
    EXPECT_FALSE(tooShort);
    EXPECT_EQ(shortArray.At(0).r, 0.0f);
    EXPECT_FALSE(wrongElements);
    EXPECT_EQ(ints.At(0), 0);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(Raise([&] { texture->GetPixelsInto(0, 0, -2, 4, 0, kept); }).klass, "System.ArgumentException");
}

TEST_F(TextureRendererApiTest, RenderTexturesTakeDepthFormatAndColourSpaceMode)
{
    // Each row pairs a depth in bits and a colour space mode with what the native texture should
    // hold. Depths 24 and 17 give format 2, 16 gives 1, and 0 and -1 give 0, so 17 marks the step
    // above 16 and a negative depth counts as none. Mode 2 sets the sRGB flag and mode 1 leaves it
    // clear.
    struct Case
    {
        int32_t depth, readWrite;
        int expectedDepth;
        bool sRGB;
    } cases[] = {{24, 2, 2, true}, {17, 1, 2, false}, {16, 2, 1, true}, {0, 1, 0, false}, {-1, 1, 0, false}};
    for (const Case& c : cases)
    {
        VE::RenderTexture* rt = xentra_new<VE::RenderTexture>();
        int32_t w = 0;
        ASSERT_EQ(RunAsInternalCall([&] {
                      rt->CtorFull(64, 32, c.depth, 0, c.readWrite);
                      w = rt->get_width();
                  }),
                  nullptr);
        RenderTexture* native = static_cast<RenderTexture*>(rt->m_NativeObject);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(native->GetHeight(), 32);
        // The streamed input value names the failing row, since the same checks run for every
        // case.
        EXPECT_EQ(native->GetDepthFormat(), c.expectedDepth) << c.depth;
        EXPECT_EQ((native->GetCreationFlags() & kRTSRGB) != 0, c.sRGB) << c.readWrite;
        EXPECT_NE(native->GetCreationFlags() & kRTCreatedFromScript, 0u);
    }
}

TEST_F(TextureRendererApiTest, SpritesGiveTheirGeometryAndAtlasRequestsNeedAListener)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(32, 32, 4, 0, 1, -1, 0));
    Sprite* native = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The rectangle covers the left half of the 32 by 32 texture. The border values 4, 6, 8 and 10
    // all differ, so a minimum size that adds the wrong pair gives a wrong number.
    native->Initialize(texture, Rectf(0, 0, 16, 32), Vector2f(0.5f, 0.5f), 100, Vector4f(4, 6, 8, 10), 0);
    auto* sprite = Wrapper<VE::Sprite>(native);
    VE::Vector2 minSize = {};
    VE::Rect rect = {};
    float ppu = 0;
    VE::Texture2D* drawnFrom = nullptr;
    bool requested = true;
    ASSERT_EQ(RunAsInternalCall([&] {
                  minSize = VE::Sprites::DataUtility::GetMinSize(sprite);
                  rect = sprite->get_rect();
                  ppu = sprite->get_pixelsPerUnit();
                  drawnFrom = sprite->get_texture();
                  // Nothing listens yet, so the request has to return false without raising. The
                  // registering callback is not made for it either, as the null check below shows.
                  requested = VE::U2D::SpriteAtlasManager::RequestAtlas(xentra_string_new("atlas"));
              }),
              nullptr);
    // The minimum size is the sum of opposite borders: 4 + 8 = 12 across and 6 + 10 = 16 up.
    EXPECT_EQ(minSize.x, 12.0f);
    EXPECT_EQ(minSize.y, 16.0f);
    EXPECT_EQ(rect.height, 32.0f);
    EXPECT_EQ(ppu, 100.0f);
    EXPECT_EQ(drawnFrom, Wrapper<VE::Texture2D>(texture));
    EXPECT_FALSE(requested);
    EXPECT_EQ(VE::U2D::SpriteAtlasManager::registerCallback, nullptr);

    // With a handler, each request reaches it with the tag and the same
    // registering callback.
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "TextureRendererTests"));
    ASSERT_NE(image, nullptr);
    XentraClass* handler = xentra_class_from_name(image, "TextureRendererTests", "AtlasHandler");
    // The target is null because the handler method is static. The 2 is the parameter count used
    // to find the method.
    auto* listener = static_cast<VE::U2D::SpriteAtlasManager::RequestAtlasCallback*>(
        xentra_delegate_new(XentraClassBinding<VE::U2D::SpriteAtlasManager::RequestAtlasCallback>::klass, nullptr,
                            handler->FindMethod("OnAtlasRequested", 2)));
    AtlasRequests::Tags().clear();
    AtlasRequests::Callbacks().clear();
    bool first = false, second = false;
    ASSERT_EQ(RunAsInternalCall([&] {
                  // The listener is held in a static member that outlives this test, so each add
                  // is paired with a remove. The null check on atlasRequested at the end confirms
                  // that nothing stays attached.
                  VE::U2D::SpriteAtlasManager::add_atlasRequested(listener);
                  first = VE::U2D::SpriteAtlasManager::RequestAtlas(xentra_string_new("atlas"));
                  second = VE::U2D::SpriteAtlasManager::RequestAtlas(xentra_string_new("other"));
                  VE::U2D::SpriteAtlasManager::remove_atlasRequested(listener);
              }),
              nullptr);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(AtlasRequests::Tags(), (std::vector<std::string>{"atlas", "other"}));
    ASSERT_EQ(AtlasRequests::Callbacks().size(), 2u);
    EXPECT_NE(AtlasRequests::Callbacks()[0], nullptr);
    // The callback is made once and kept in registerCallback, so both requests pass the same
    // object.
    EXPECT_EQ(AtlasRequests::Callbacks()[0], AtlasRequests::Callbacks()[1]);
    EXPECT_EQ(AtlasRequests::Callbacks()[0], VE::U2D::SpriteAtlasManager::registerCallback);
    EXPECT_EQ(VE::U2D::SpriteAtlasManager::atlasRequested, nullptr);

    // The engine's own requests for a tagged sprite's atlas reach the
    // script's handler.
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(manager, nullptr);
    Sprite* tagged = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    tagged->Initialize(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100, Vector4f(0, 0, 0, 0), 0);
    // The tag makes the sprite wait for an atlas that has not been registered. The lookup below
    // then returns null and records the tag as wanted.
    tagged->GetWritableAtlasTags().push_back(core::string("late"));
    AtlasRequests::Tags().clear();
    ClearCapturedLogs();
    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::add_atlasRequested(listener); }), nullptr);
    EXPECT_EQ(manager->FindAtlasForSprite(*tagged), nullptr);
    // The lookup only queues the tag; Update is what calls the handler. The listener therefore has
    // to be attached until Update has run.
    manager->Update();
    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::remove_atlasRequested(listener); }), nullptr);
    EXPECT_EQ(AtlasRequests::Tags(), (std::vector<std::string>{"late"}));
    EXPECT_FALSE(WasLogged("wasn't listened to"));
    // The handler returned normally, so the tag leaves the list, although no atlas was supplied.
    EXPECT_TRUE(manager->GetRequestedTags().empty());

    // A handler that raises is logged (the player goes on after script
    // errors), and the tag stays requested.
    xentra_set_unhandled_exception_abort(false);
    auto* raising = static_cast<VE::U2D::SpriteAtlasManager::RequestAtlasCallback*>(
        xentra_delegate_new(XentraClassBinding<VE::U2D::SpriteAtlasManager::RequestAtlasCallback>::klass, nullptr,
                            handler->FindMethod("OnAtlasRequestedRaise", 2)));
    // A new tag is needed because "late" has already been requested and handled. The list then
    // holds "later" alone, which gives the count of 1 below.
    tagged->GetWritableAtlasTags()[0] = core::string("later");
    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::add_atlasRequested(raising); }), nullptr);
    manager->FindAtlasForSprite(*tagged);
    manager->Update();
    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::remove_atlasRequested(raising); }), nullptr);
    EXPECT_TRUE(WasLogged("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."));
    EXPECT_TRUE(WasLogged("no atlas here"));
    EXPECT_EQ(manager->GetRequestedTags().size(), 1u);
    // The setting reaches beyond this test, so aborting is switched back on once the raising
    // handler is done.
    xentra_set_unhandled_exception_abort(true);

    // A tightly packed sprite has no texture rectangle.
    native->GetRenderData().settingsRaw = kSpritePacked;
    const Raised raised = Raise([&] { sprite->get_textureRect(); });
    EXPECT_EQ(raised.message, "Sprite is not rectangle-packed. TextureRect is invalid.");
}

namespace
{
struct NativeAtlasRequest
{
    int calls = 0;
    bool nullTag = false;
    std::string tag;
    // Starts at a value that is not null, so that finding null later proves the native function
    // wrote it.
    void* action = reinterpret_cast<void*>(1);
};
NativeAtlasRequest g_NativeAtlasRequest;

// Keeps the latest call's values and a running count. A null tag is recorded in its own flag,
// because a std::string cannot be built from a null pointer and the stored text would look the
// same as an empty tag.
void NativeAtlasRequested(const char* tag, void* action)
{
    ++g_NativeAtlasRequest.calls;
    g_NativeAtlasRequest.nullTag = tag == nullptr;
    g_NativeAtlasRequest.tag = tag ? tag : "";
    g_NativeAtlasRequest.action = action;
}
} // namespace

// A request handler made from a native function gets the tag as text and
// the callback as a function pointer, directly or begun on a worker; the
// engine's registering callback is made of managed methods and has none.
TEST_F(TextureRendererApiTest, AtlasRequestHandlersMadeFromNativeFunctionsGetTheTagAsText)
{
    using Request = VE::U2D::SpriteAtlasManager::RequestAtlasCallback;
    // The record is a global, so it is reset before the counts below are relied on.
    g_NativeAtlasRequest = NativeAtlasRequest();
    EXPECT_EQ(Request::FromNativeFunction(nullptr), nullptr);
    Request* handler = Request::FromNativeFunction(&NativeAtlasRequested);
    ASSERT_NE(handler, nullptr);

    ASSERT_EQ(RunAsInternalCall([&] { handler->Invoke(xentra_string_new("atlas"), nullptr); }), nullptr);
    EXPECT_EQ(g_NativeAtlasRequest.calls, 1);
    EXPECT_EQ(g_NativeAtlasRequest.tag, "atlas");
    EXPECT_EQ(g_NativeAtlasRequest.action, nullptr);

    ASSERT_EQ(RunAsInternalCall([&] { handler->Invoke(nullptr, nullptr); }), nullptr);
    EXPECT_TRUE(g_NativeAtlasRequest.nullTag);

    // EndInvoke waits for the worker's call to finish, so the record can be read straight
    // afterwards. This is the third call, after the direct one and the one with a null tag.
    ASSERT_EQ(RunAsInternalCall([&] { handler->EndInvoke(handler->BeginInvoke(xentra_string_new("from a worker"), nullptr, nullptr, nullptr)); }),
              nullptr);
    EXPECT_EQ(g_NativeAtlasRequest.calls, 3);
    EXPECT_EQ(g_NativeAtlasRequest.tag, "from a worker");

    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::add_atlasRequested(handler); }), nullptr);
    // RequestAtlas passes the engine's registering callback, which cannot be turned into a
    // function pointer. The exception comes before the native function is entered, so the count
    // stays at 3. The handler is removed before the result is checked, so a failed check cannot
    // leave it attached.
    const Raised raised = Raise([&] { VE::U2D::SpriteAtlasManager::RequestAtlas(xentra_string_new("atlas")); });
    ASSERT_EQ(RunAsInternalCall([&] { VE::U2D::SpriteAtlasManager::remove_atlasRequested(handler); }), nullptr);
    EXPECT_EQ(raised.klass, "System.NotSupportedException");
    EXPECT_EQ(g_NativeAtlasRequest.calls, 3);
    EXPECT_EQ(VE::U2D::SpriteAtlasManager::atlasRequested, nullptr);
}

TEST_F(TextureRendererApiTest, SkinnedRendererMembersAndBlendWeightBounds)
{
    GameObject* go = MakeObject("Skinned", {"SkinnedMeshRenderer"});
    SkinnedMeshRenderer* native = go->QueryComponent<SkinnedMeshRenderer>();
    auto* skinned = Wrapper<VE::SkinnedMeshRenderer>(native);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4)); // as a script's new mesh
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(positions), 3);
    // The blend shape tables are filled by hand and refer to each other by index: the channel
    // names a range of frames, and the frame names a range of vertices. Full weights run parallel
    // to the frames, so both lists need the same length.
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    BlendShapeVertex v;
    v.vertex = Vector3f(1, 0, 0);
    v.index = 0;
    shapes.vertices.push_back(v);
    MeshBlendShape frame;
    frame.firstVertex = 0;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.name = "open";
    // The hash has to be made from the same text as the name above.
    channel.nameHash = BlendShapeNameHash("open");
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    GameObject* bone = MakeObject("Bone", {});
    auto* boneWrapper = Wrapper<VE::Transform>(bone->QueryComponent<Transform>());

    // The weights start at -1, so a returned 0 can be told apart from a value that was never
    // written.
    float weight = -1, negative = -1;
    bool offscreen = false, motion = true;
    VE::SkinQuality quality = VE::SkinQuality::Auto;
    VE::Mesh* meshBack = nullptr;
    VE::Transform* rootBack = nullptr;
    XentraArrayRef<VE::Transform*> bonesBack{nullptr};
    ClearCapturedLogs();
    ASSERT_EQ(RunAsInternalCall([&] {
                  // The mesh is assigned before any weight is set: its single channel is what
                  // makes index 0 valid and gives the size of 1 in the messages below.
                  skinned->set_sharedMesh(Wrapper<VE::Mesh>(mesh));
                  meshBack = skinned->get_sharedMesh();
                  XentraArrayRef<VE::Transform*> bones{xentra_array_new(XentraClassOf<VE::Transform*>::Get(), 2)};
                  bones.Data()[0] = boneWrapper;
                  bones.Data()[1] = nullptr;
                  skinned->set_bones(bones);
                  bonesBack = skinned->get_bones();
                  skinned->set_rootBone(boneWrapper);
                  rootBack = skinned->get_rootBone();
                  skinned->set_quality(VE::SkinQuality::Bone2);
                  quality = skinned->get_quality();
                  skinned->set_updateWhenOffscreen(true);
                  offscreen = skinned->get_updateWhenOffscreen();
                  skinned->set_skinnedMotionVectors(false);
                  motion = skinned->get_skinnedMotionVectors();
                  skinned->SetBlendShapeWeight(0, 40.0f);
                  weight = skinned->GetBlendShapeWeight(0);
                  // Both the write and the read with -1 are logged and do not raise. The read
                  // gives 0 and not the 7 just passed in.
                  skinned->SetBlendShapeWeight(-1, 7.0f);
                  negative = skinned->GetBlendShapeWeight(-1);
              }),
              nullptr);
    EXPECT_EQ(Wrapper<VE::Mesh>(mesh), meshBack);
    EXPECT_EQ(mesh, native->GetMesh());
    ASSERT_EQ(2u, bonesBack.Length());
    EXPECT_EQ(boneWrapper, bonesBack.Data()[0]);
    EXPECT_EQ(nullptr, bonesBack.Data()[1]); // a null element stays a missing bone
    EXPECT_EQ(boneWrapper, rootBack);
    EXPECT_EQ(VE::SkinQuality::Bone2, quality);
    EXPECT_TRUE(offscreen);
    EXPECT_FALSE(motion);
    EXPECT_EQ(40.0f, weight);
    // A negative index is out of bounds: nothing written before the weights.
    EXPECT_EQ(0.0f, negative);
    EXPECT_TRUE(WasLogged("Array index (-1) is out of bounds (size=1)"));
    EXPECT_EQ(LoggedLine("Array index (-1) is out of bounds"), 1585);
    // The bad write must neither grow the list nor touch the one real weight, which is still 40.
    EXPECT_EQ(1u, native->GetBlendShapeWeights().size());
    EXPECT_EQ(40.0f, native->GetBlendShapeWeight(0));

    // Past the last shape likewise; a null bone array leaves no bones.
    float past = -1;
    ASSERT_EQ(RunAsInternalCall([&] {
                  // One channel makes 0 the only valid index, so 5 is refused the same way as -1,
                  // and the read gives 0 and not 50.
                  skinned->SetBlendShapeWeight(5, 50.0f);
                  past = skinned->GetBlendShapeWeight(5);
                  skinned->set_bones(XentraArrayRef<VE::Transform*>{nullptr});
                  bonesBack = skinned->get_bones();
              }),
              nullptr);
    EXPECT_EQ(0.0f, past);
    EXPECT_TRUE(WasLogged("Array index (5) is out of bounds (size=1)"));
    // After a null array, the getter still returns an array that can be asked for its length, and
    // that length is 0.
    EXPECT_EQ(0u, bonesBack.Length());
    EXPECT_TRUE(native->GetBones().empty());
}
