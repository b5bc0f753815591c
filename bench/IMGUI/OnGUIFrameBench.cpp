// An OnGUI frame of 100 controls: one behaviour whose GUI method draws 100
// labels with a script style, dispatched by the native GUI module with
// automatic layout (a layout pass and a repaint pass per frame), beside the
// same 100 labels drawn by the native style drawing alone (the text-mesh
// cache and the style's drawing, no dispatch and no managed code), in the
// same run, on a recording device. Counters after warm-up: heap allocations
// per frame and managed heap growth per frame.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "bench/Support/FrameAllocations.h"
#include "bench/Support/HeapCounter.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace
{
// Two benchmarks draw the same grid of labels, one through the GUI dispatcher and LabelPanel's
// OnGUI, the other by calling DrawStyle directly. Both first ask TheWorld for the shared setup,
// which starts the script host on a test device, makes the font, skin and texts, and puts a
// LabelPanel on an active object. The static variables carry the font, texts and skin from that
// setup to the managed side. Each benchmark runs warm-up frames before it reads the allocation
// counters.
const int kLabels = 100;
// Set by the World constructor; both label styles refer to the font by this instance ID.
int32_t s_FontID = 0;

// The label strings are made once in the World constructor, so OnGUI creates no strings while it
// is being measured.
XentraArrayRef<XentraString*> s_Texts;

// The behaviour's GUI method: a style made once, then 100 labels.
class LabelPanel : public VelmoEngine::MonoBehaviour
{
public:
    // Null until the first OnGUI call, then reused by the later ones.
    VelmoEngine::GUIStyle* m_Style = nullptr;

    // Runs for more than one pass per frame, so the null check is what keeps the style from being
    // made again each time.
    void OnGUI()
    {
        if (m_Style == nullptr)
        {
            m_Style = VelmoEngine::GUIStyle::New();
            // Writes the font ID straight into the native style behind the managed wrapper.
            static_cast<::GUIStyle*>(m_Style->m_Ptr)->m_Font = s_FontID;
            m_Style->get_normal()->set_textColor({1.0f, 0.8f, 0.2f, 1.0f});
        }
        // Four columns 150 apart and rows 24 apart: label 5 is in column 1, row 1, at x 160, y 34.
        // NativeFrame repeats these rectangles, so a change here belongs there too, or the two
        // benchmarks no longer draw the same thing.
        for (int i = 0; i < kLabels; ++i)
            VelmoEngine::GUI::Label({static_cast<float>(10 + (i % 4) * 150), static_cast<float>(10 + (i / 4) * 24), 140.0f, 22.0f},
                                    s_Texts.Data()[i], m_Style);
    }
};

VelmoEngine::GUISkin* s_Skin = nullptr;
// Ignores its argument and reads s_Skin when called, so it can be registered before the skin is
// made.
XentraObject* DefaultSkin(int32_t) { return s_Skin; }

// Describes LabelPanel to the script runtime under the names the World constructor later looks up:
// image GuiBench.dll, namespace Bench, class LabelPanel. The IMGUI module is opened first;
// LabelPanel holds a field of its GUIStyle type.
void RegisterBenchGUI(XentraImage* image)
{
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.IMGUIModule.dll");
    XentraClassBuilder<LabelPanel, VelmoEngine::MonoBehaviour>(image, "Bench", "LabelPanel")
        .Field("m_Style", &LabelPanel::m_Style, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnGUI", &LabelPanel::OnGUI, kXentraMethodPrivate);
}

// Passed to StartScriptHostEngine; it registers, among others, the texture and font classes that
// MakeFont produces objects of.
void RegisterMore()
{
    RegisterTextureClasses();
    TextRendering::RegisterFontClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    Mesh::RegisterClass();
}

// Builds a font object in code instead of loading an asset. The font bytes, name and texture are
// all in place before AwakeAfterLoad, which is told the object came from disk.
TextRendering::Font* MakeFont()
{
    TextRendering::Font* font = static_cast<TextRendering::Font*>(
        Object::Produce(TypeOf<TextRendering::Font>(), TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetFontSize(16);
    TextRendering::FontCore& core = font->GetCore();
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    core.m_FontNames.push_back(core::string("Liberation Sans"));
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(512, 512, 1, 0, 1, -1, 0);
    font->SetTexture(texture);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    return font;
}

struct World
{
    TestGfxDevice* device = nullptr;
    ::GUIStyle nativeStyle;
    // Holds the same texts as s_Texts, index for index, in the form DrawStyle takes.
    std::vector<GUIContent> contents;

    // The order matters: the device is set before the font's texture is made, the bench assembly
    // is declared before the host starts, and the font, skin and texts exist before the behaviour
    // that uses them.
    World()
    {
        device = new TestGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        xentra_domain_get();
        RegisterAllInternalCalls();
        xentra_register_internal_call("VelmoEngine.GUIUtility::Internal_GetDefaultSkin", reinterpret_cast<const void*>(&DefaultSkin));
        DeclareVelmoEngineAssembly();
        xentra_declare_assembly("GuiBench.dll", &RegisterBenchGUI);
        StartScriptHostEngine(&RegisterMore);
        IMGUIModuleStart();
        // Large enough for the whole grid: label 99 is in column 3, row 24, and ends at x 600, y
        // 608.
        GetScreenManager().SetScreenSize(640, 720);
        TimeManager* time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, time);
        TextRendering::TextRenderingModuleInitialize();
        s_FontID = MakeFont()->GetInstanceID();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.IMGUIModule.dll", "GuiBench.dll"};
        CreateScriptHostMonoManager(assemblies, 4);
        s_Skin = xentra_new<VelmoEngine::GUISkin>();
        s_Texts.array = xentra_array_new(xentra_core_classes().string, kLabels);
        for (int i = 0; i < kLabels; ++i)
        {
            const std::string text = "Label " + std::to_string(i);
            s_Texts.Data()[i] = xentra_string_new(text.c_str());
            GUIContent content;
            content.text.assign(text.begin(), text.end());
            contents.push_back(content);
        }
        // Same font and colour as the style LabelPanel makes, so both benchmarks draw alike.
        nativeStyle.m_Font = s_FontID;
        nativeStyle.m_States[0].m_TextColor = ColorRGBAf(1.0f, 0.8f, 0.2f, 1.0f);

        XentraClass* panel = xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "GuiBench.dll")),
                                                    "Bench", "LabelPanel");
        GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->Activate();
        ::MonoBehaviour* behaviour =
            static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The script class is set before the behaviour joins the object.
        behaviour->SetScriptByClass(panel);
        go->AddComponent(behaviour);
        GetBehaviourManager().Update();
    }

    // The native baseline: one repaint of the 100 labels.
    void NativeFrame()
    {
        // Sets the event type by hand to repaint, so there is no layout pass. The clip stack's
        // Begin and End enclose BeginPass and EndPass, and the drawing happens inside both.
        DisplayGUIState& S = *GetDisplayGUIState(0);
        S.currentEvent->rawType = kGUIEventRepaint;
        S.clipStack.Begin(*S.currentEvent);
        S.BeginPass(nullptr);
        for (int i = 0; i < kLabels; ++i)
            DrawStyle(nativeStyle, S, Rectf(static_cast<float>(10 + (i % 4) * 150), static_cast<float>(10 + (i / 4) * 24), 140.0f, 22.0f),
                      contents[i], false, false, false, false);
        S.EndPass();
        S.clipStack.End(*S.currentEvent);
    }
};

World& TheWorld()
{
    // Made on the first call and never deleted, so both benchmarks share one world and no teardown
    // runs at exit.
    static World* world = new World();
    return *world;
}

void BM_OnGUIFrame(benchmark::State& state)
{
    World& world = TheWorld();
    (void)world;
    // The warm-up lets one-time work, such as OnGUI making its style, happen before the counters
    // are read.
    for (int i = 0; i < 10; ++i)
        GetGUIDispatcher()->RepaintDisplay(0);
    const uint64_t mallocs = HeapAllocationCalls();
    // Signed, because a collection during the loop can leave less heap in use than at the start.
    const int64_t used = xentra_gc_get_used_size();
    for (auto _ : state)
        GetGUIDispatcher()->RepaintDisplay(0);
    ReportAllocationsPerFrame(state, HeapAllocationCalls() - mallocs, xentra_gc_get_used_size() - used);
}

void BM_NativeLabels(benchmark::State& state)
{
    World& world = TheWorld();
    for (int i = 0; i < 10; ++i)
        world.NativeFrame();
    const uint64_t mallocs = HeapAllocationCalls();
    for (auto _ : state)
        world.NativeFrame();
    // The managed growth is given as 0 because NativeFrame calls no script method.
    ReportAllocationsPerFrame(state, HeapAllocationCalls() - mallocs, 0);
}
} // namespace

BENCHMARK(BM_OnGUIFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeLabels)->Unit(benchmark::kMicrosecond);
VELMO_BENCH_MAIN();
