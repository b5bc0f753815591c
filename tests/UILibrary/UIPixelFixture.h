/*
 * Drives a rendering test from setup to pixel checks. Setup starts the graphics frame, then the
 * object model, and then makes the white texture, the shared material and the canvas that later
 * steps rely on. A test adds graphics or fonts, calls Draw, and only then asks At for colours,
 * because At reads the copy that Draw brought back. Teardown undoes this in reverse, and the
 * frame's device goes last.
 */
#pragma once
// UI library components drawn on the real device, headless: a 64 x 48
// frame, the UI shader with its stencil and colour-mask state bound to the
// material as the built-in description binds them, an overlay canvas, and
// pixels read back. A failing test leaves its frame as a PNG.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/StencilMaterial.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/TextRendering/Font.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/UI/HeadlessFrame.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace UIPixels
{
namespace VE = VelmoEngine;

// The frame and the screen manager both get this size, so canvas layout and pixels read back share
// the same coordinates.
inline const int kWidth = 64;
inline const int kHeight = 48;

// Static storage, which the collector scans: the white texture the test
// graphics draw with.
inline VE::Texture* s_White = nullptr;

// A maskable quad over a white texture of the test's own.
class PixelGraphic : public VE::UI::MaskableGraphic
{
public:
    // Supplying the texture here lets a graphic draw without one of its own; SetUp must have
    // filled s_White first.
    VE::Texture* get_mainTexture() override { return s_White; }
};

// The origin is the lower left corner and y grows upwards: {8, 4, 16, 10} spans x from 8 to 24 and
// y from 4 to 14.
struct Box
{
    float x, y, w, h;
};

class UIPixelTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the base fixture has started. TearDown still runs
        // after a skip, so it checks the device before undoing anything.
        if (!m_Frame.Start(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        UILibraryTest::SetUp();
        CreateGlobalPassContext();
        GetScreenManager().SetScreenSize(kWidth, kHeight);
        // The program constructor, the factory and the property lookups are in place before the
        // shader below is parsed.
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        m_Shader = StencilUIShader();
        ::Texture2D* white = static_cast<::Texture2D*>(Object::Produce(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        white->Reset();
        white->InitTexture(4, 4, 4, 0, 1, 1, 0);
        // Sixteen pixels fill the 4 x 4 texture. White leaves a tint unchanged when multiplied, so
        // a pixel shows the graphic's own colour.
        std::vector<ColorRGBA32> pixels(16, ColorRGBA32(255, 255, 255, 255));
        white->SetPixels32(0, pixels.data(), 16);
        white->Apply(false, false);
        s_White = Wrap<VE::Texture>(white);
        m_Material = Wrap<VE::Material>(::Material::CreateMaterial(m_Shader, 0));
        // The stencil material list is class-wide, so entries from an earlier test are dropped
        // before this one counts on it.
        Managed([] { VE::UI::StencilMaterial::ClearAll(); });
        m_CanvasObject = NewUIObject("canvas");
        static_cast<UI::Canvas*>(AddComponents(*Native(m_CanvasObject), TypeOf<UI::Canvas>(), nullptr))->SetRenderMode(0);
        // The canvas takes its size from the screen here, before a test lays out children in it.
        UI::PlaceScreenSpaceCanvases();
    }
    void TearDown() override
    {
        // The picture is kept first, while the frame still exists.
        m_Frame.KeepIfFailed(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (m_Frame.device == nullptr)
            return;
        // Stencil materials and the white texture are let go before the base teardown destroys
        // every material and texture, so no class-wide reference outlives its object.
        Managed([] { VE::UI::StencilMaterial::ClearAll(); });
        s_White = nullptr;
        UILibraryTest::TearDown();
        DestroyGlobalPassContext();
        // Both device pointers name the frame's device again before the frame is stopped.
        SetGfxDevice(m_Frame.device);
        SetRealGfxDevice(m_Frame.device);
        m_Frame.Stop();
    }

    // The UI shader's program with its stencil and colour-mask state read
    // from the material, as the built-in description binds them.
    static Shader* StencilUIShader()
    {
        SerializedShader parsed;
        parsed.m_Name = "UI/Default";
        // The description's defaults: compare always, full masks, every channel.
        struct Property
        {
            const char* name;
            int type;
            float value;
        };
        const Property props[] = {{"_MainTex", kShaderPropertyTypeTexture, 0}, {"_Color", kShaderPropertyTypeColor, 1},
                                  {"_StencilComp", kShaderPropertyTypeFloat, 8}, {"_Stencil", kShaderPropertyTypeFloat, 0},
                                  {"_StencilOp", kShaderPropertyTypeFloat, 0}, {"_StencilWriteMask", kShaderPropertyTypeFloat, 255},
                                  {"_StencilReadMask", kShaderPropertyTypeFloat, 255}, {"_ColorMask", kShaderPropertyTypeFloat, 15}};
        for (const Property& p : props)
        {
            SerializedProperty& prop = parsed.m_PropInfo.m_Props.emplace_back();
            prop.m_Name = p.name;
            prop.m_Type = p.type;
            // The one number fills every component of the default, so _Color with 1 becomes opaque
            // white.
            for (float& v : prop.m_DefValue)
                v = p.value;
            // A texture property takes its default by name, and its number in the table has no
            // effect on the picture.
            if (p.type == kShaderPropertyTypeTexture)
            {
                prop.m_DefTexture.m_DefaultName = "white";
                prop.m_DefTexture.m_TexDim = kTexDim2D;
            }
        }
        SerializedPass& pass = parsed.m_SubShaders.emplace_back().m_Passes.emplace_back();
        pass.m_Type = kShaderPassNormal;
        SerializedShaderState& state = pass.m_State;
        // A value made this way carries a property's name index instead of a constant, so the
        // state follows whatever the material holds. This is how a mask's stencil settings reach
        // the device.
        auto bound = [](const char* property) {
            SerializedShaderFloatValue v;
            v.name = FastPropertyName(property).index;
            return v;
        };
        // Depth, culling and blending are constants with no property name, so a material cannot
        // change them.
        state.zTest = SerializedShaderFloatValue(8.0f);
        state.zWrite = SerializedShaderFloatValue(0.0f);
        state.culling = SerializedShaderFloatValue(0.0f);
        state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(5.0f);
        state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(10.0f);
        // With _ColorMask at 0 a graphic writes no colour but can still mark the stencil; the
        // default 15 sets one bit for each of the four channels.
        state.rtBlend[0].colMask = bound("_ColorMask");
        state.stencilRef = bound("_Stencil");
        state.stencilReadMask = bound("_StencilReadMask");
        state.stencilWriteMask = bound("_StencilWriteMask");
        state.stencilOp.comp = bound("_StencilComp");
        state.stencilOp.pass = bound("_StencilOp");
        // The separate front and back comparisons stay at the default for compare always; only the
        // shared operation above follows the material.
        state.stencilOpFront.comp = state.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
        const std::string source = ReadBuiltinGLSL("ui.glsl", {"VELMO_UI_CLIP_RECT"});
        // One source text serves both stages, and each stage adds its own bit to the program mask.
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            pass.m_ProgramMask |= 1u << stage;
            SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            program.m_GpuProgramType = 4;
            program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source.data()), reinterpret_cast<const UInt8*>(source.data()) + source.size());
        }
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
        *shader->GetParsedForm() = parsed;
        // Parsing reads the form assigned just above, so that assignment has to come first.
        shader->Parse();
        shader->AfterParse();
        return shader;
    }
    template<class W>
    static W* Wrap(::Object* native)
    {
        // The cast is unchecked: W must be the managed class that wraps this kind of native
        // object.
        return reinterpret_cast<W*>(GetOrCreateManagedWrapper(native));
    }
    static ::GameObject* Native(VE::GameObject* go) { return static_cast<::GameObject*>(go->m_NativeObject); }
    template<class T>
    static T* NewNative()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Nothing is loaded into an object produced here, so Reset gives it its default state.
        object->Reset();
        return object;
    }
    // A dynamic font over the text tests' Liberation Sans; its glyph texture
    // becomes the test material's main texture, which texts draw with.
    VE::Font* DynamicFont(int size)
    {
        TextRendering::Font* font = NewNative<TextRendering::Font>();
        font->SetName("Liberation Test");
        font->SetFontSize(size);
        TextRendering::FontCore& core = font->GetCore();
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration. The whole file is read as raw bytes.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        core.m_FontNames.push_back(core::string("Liberation Sans"));
        ::Texture2D* texture = NewNative<::Texture2D>();
        texture->InitTexture(256, 256, 1, 0, 1, -1, 0);
        font->SetTexture(texture);
        // Waking comes after the size, font data, name and texture are set, as it would after a
        // load from disk.
        font->AwakeAfterLoad(kDidLoadFromDisk);
        // This changes the material shared by the whole test, so graphics using it are affected
        // too; SetUp makes a fresh one for the next test.
        Managed([&] { m_Material->set_mainTexture(Wrap<VE::Texture>(texture)); });
        return Wrap<VE::Font>(font);
    }

    // A graphic of the colour over the box, in pixels from its parent's
    // bottom-left corner.
    PixelGraphic* NewGraphic(const char* name, VE::GameObject* parent, Box box, VE::Color colour, VE::GameObject** holder = nullptr,
                             const char* graphicClass = "PixelGraphic")
    {
        VE::GameObject* go = NewUIObject(name, parent);
        // The renderer goes on before the script, because adding the script delivers its enabling
        // messages and the graphic draws through that renderer.
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            // With both anchors and the pivot at zero, the position is a plain offset from the
            // parent's corner and sizeDelta is the full size. If the anchors were apart, the
            // parent's size would be added to it.
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({box.x, box.y});
            rect->set_sizeDelta({box.w, box.h});
        });
        // The named class must be registered in the test assembly and derive from PixelGraphic,
        // since the cast is not checked.
        auto* graphic = static_cast<PixelGraphic*>(AddScript(go, TestClass(graphicClass)));
        Managed([&] {
            graphic->set_material(m_Material);
            graphic->set_color(colour);
        });
        if (holder)
            *holder = go;
        return graphic;
    }
    // One frame: the library's pass, the canvases gathered and drawn over
    // a blue frame, read back.
    void Draw()
    {
        // The order matters: the library rebuilds its graphics first, then the canvases gather
        // them, and drawing waits until each canvas has its geometry.
        Managed([] { VE::Canvas::SendWillRenderCanvases(); });
        UI::PlaceScreenSpaceCanvases();
        UI::UpdateCanvases();
        for (UI::Canvas* canvas : UI::GetCanvasManager()->GetCanvases())
            UI::WaitForCanvasGeometry(*canvas);
        m_Frame.Begin(0, 0, 1, 1);
        UI::RenderOverlayCanvases(0);
        m_Frame.ReadBack();
    }
    // The pixel's colour as "r,g,b" rounded to the nearest of 0 and 255.
    std::string At(int x, int y) const
    {
        const FramePixel p = m_Frame.At(x, y);
        // 127 becomes 0 and 128 becomes 255, so a pixel of 250, 3, 4 reads "255,0,0" and small
        // rounding in blending does not matter. Alpha is left out.
        auto level = [](int v) { return v < 128 ? "0" : "255"; };
        return std::string(level(p.r)) + "," + level(p.g) + "," + level(p.b);
    }
    static int StencilInt(VE::Material* m, const char* property)
    {
        // The result stays 0 if the managed call raises, and Managed then fails the test.
        int value = 0;
        Managed([&] { value = m->GetIntID(VE::Shader::PropertyToID(xentra_string_new(property))); });
        return value;
    }
    // Stencil id, operation, comparison, colour mask, read mask, write mask.
    static std::vector<int> StencilOf(VE::Material* m)
    {
        // Tests compare the whole list, so the order is fixed. A material with the shader's
        // defaults gives 0, 0, 8, 15, 255, 255.
        return {StencilInt(m, "_Stencil"), StencilInt(m, "_StencilOp"), StencilInt(m, "_StencilComp"),
                StencilInt(m, "_ColorMask"), StencilInt(m, "_StencilReadMask"), StencilInt(m, "_StencilWriteMask")};
    }

    HeadlessFrame m_Frame;
    Shader* m_Shader = nullptr;
    VE::Material* m_Material = nullptr;
    VE::GameObject* m_CanvasObject = nullptr;
};

inline const VE::Color kRed{1, 0, 0, 1};
inline const VE::Color kGreen{0, 1, 0, 1};
// Blue is the colour the frame is cleared to, so At returns this wherever nothing was drawn; the
// other two match kGreen and kRed drawn opaque.
inline const char* const kBlue = "0,0,255";
inline const char* const kGreenPx = "0,255,0";
inline const char* const kRedPx = "255,0,0";
} // namespace UIPixels
