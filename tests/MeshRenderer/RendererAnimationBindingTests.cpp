// Animation curves on renderers through the animation module's binding
// interface: material references by slot, shader values through the
// renderer's own property sheet (drawn over the materials', checked from
// pixels), the receive-shadows flag, blend-shape weights and line widths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Lines/LineAnimationBinding.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/MeshRenderer/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace
{
// What the animation module sees of the registrations.
class RecordingAnimation : public IRectTransformAnimationServices
{
public:
    // The map is keyed by kind alone, so registering a kind twice keeps only the later pair. The
    // type is stored beside the binding so that a test can check which class a kind was registered
    // for.
    void RegisterAnimationBinding(const TypeRecord* type, int kind, IAnimationPropertyBinding* binding) override
    {
        bindings[kind] = {type, binding};
    }
    void UnregisterAnimationBinding(const TypeRecord*, int kind) override { bindings.erase(kind); }
    const TypeRecord* GetFloatValueType() override { return GetPseudoType(kPseudoTypeFloat); }

    // The binding pointers are borrowed: erasing an entry or clearing the map deletes no binding.
    std::map<int, std::pair<const TypeRecord*, IAnimationPropertyBinding*>> bindings;
};

RecordingAnimation s_Animation;

// A bound curve as the animation module makes it: parse, bind, then keep
// the bound value with the target.
struct Curve
{
    IAnimationPropertyBinding* binding;
    AnimationBoundCurve bound;
    const TypeRecord* type;
};

bool Parse(IAnimationPropertyBinding& binding, const char* path, bool reference, AnimationGenericBinding& out)
{
    return binding.GenerateBinding(path, reference ? 1 : 0, out);
}

Curve Bind(IAnimationPropertyBinding* binding, Object* target, const char* path, bool reference)
{
    // Only the target is given here. The bound value starts at zero and the type at null until
    // BindValue fills them in.
    Curve curve{binding, {target}, nullptr};
    AnimationGenericBinding generic{};
    // This has to be EXPECT: the ASSERT macros return without a value, which a function returning
    // a Curve cannot do. After a failed parse the bind below therefore still runs, with whatever
    // the parser left in the binding.
    EXPECT_TRUE(Parse(*binding, path, reference, generic)) << path;
    curve.type = binding->BindValue(target, generic, curve.bound.boundValue);
    return curve;
}

Material* MaterialWithColor(const char* name, const ColorRGBAf* color)
{
    Material* material = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject);
    material->SetName(name);
    // A null colour leaves _Color unset on the material, which gives the lookup test a material it
    // has to pass over.
    if (color)
        material->SetColor(PropertyNameToID("_Color"), *color);
    return material;
}

std::vector<std::pair<Renderer*, std::vector<float>>>& EmissionCalls()
{
    // The list lives as long as the process and is shared by all tests, so a test that counts
    // calls has to clear it first.
    static std::vector<std::pair<Renderer*, std::vector<float>>> s_Calls;
    return s_Calls;
}

void RecordEmission(Renderer& renderer, const float colour[4])
{
    // The four floats are copied, so the record stays valid after the caller's array is gone.
    EmissionCalls().push_back({&renderer, {colour[0], colour[1], colour[2], colour[3]}});
}

template<class Base>
class BindingFixture : public Base
{
protected:
    void SetUp() override
    {
        s_Animation.bindings.clear();
        // The services go in before the base set-up, because class start-up registers the bindings
        // through them. With the two swapped, the map would stay empty and Kind would return null.
        SetRectTransformAnimationServices(&s_Animation);
        Base::SetUp();
    }
    void TearDown() override
    {
        // Shut-down runs while the services are still installed, so that each class can take its
        // binding out of the map. Clearing the pointer first would leave the entries behind.
        Base::TearDown();
        SetRectTransformAnimationServices(nullptr);
    }
    void RegisterExtraClasses() override
    {
        LineRenderer::RegisterClass();
        TrailRenderer::RegisterClass();
    }
    IAnimationPropertyBinding* Kind(int kind)
    {
        auto found = s_Animation.bindings.find(kind);
        // An unregistered kind gives null. The tests dereference the result straight away, so they
        // rely on the registrations made during SetUp.
        return found == s_Animation.bindings.end() ? nullptr : found->second.second;
    }
    Renderer* MakeRendererObject(const char* name)
    {
        // The base is a template parameter, so this-> is needed to find MakeObject in it, and the
        // template keyword makes the compiler read the angle bracket as the start of a template
        // argument.
        return this->MakeObject(name, {"MeshFilter", "MeshRenderer"})->template QueryComponent<Renderer>();
    }
};

typedef BindingFixture<MeshRendererTest> RendererBindingTest;
typedef BindingFixture<MeshRendererDrawTest> RendererBindingDrawTest;
} // namespace

TEST_F(RendererBindingTest, ClassStartUpRegistersEachKindForItsTypeAndShutDownRemovesThem)
{
    // The kinds are written as plain numbers, so renumbering a constant fails here even if every
    // use of the constant still agrees with it.
    const struct { int kind; const TypeRecord* type; } expected[] = {
        {20, TypeOf<SkinnedMeshRenderer>()}, {21, TypeOf<Renderer>()}, {22, TypeOf<Renderer>()},
        {26, TypeOf<Renderer>()}, {29, TypeOf<LineRenderer>()}, {30, TypeOf<TrailRenderer>()}};
    for (const auto& e : expected)
    {
        // The count is asserted before the map is indexed, since operator[] would insert an empty
        // entry for a missing kind.
        ASSERT_EQ(1u, s_Animation.bindings.count(e.kind)) << e.kind;
        EXPECT_EQ(e.type, s_Animation.bindings[e.kind].first) << e.kind;
        EXPECT_NE(nullptr, s_Animation.bindings[e.kind].second) << e.kind;
    }
    // Tear-down is called by hand to look at the state after it. The framework calls it once more
    // when the test ends, so SetUp has to run again at the bottom to give that second call
    // something to undo.
    TearDown();
    EXPECT_TRUE(s_Animation.bindings.empty());
    EXPECT_EQ(nullptr, GetRendererAnimationBinding(21));
    SetUp();
}

TEST_F(RendererBindingTest, MaterialReferencePathsBindOnlyOnReferenceCurvesWithinTheSlots)
{
    IAnimationPropertyBinding& binding = *Kind(kRendererMaterialReferenceBindingKind);
    const struct { const char* path; bool reference; bool binds; uint32_t slot; } cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[0]", true, true, 0},
        {"m_Materials.Array.data", true, false, 0},
        {"m_Other.Array.data[1]", true, false, 0},
        {"", true, false, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh result for each case keeps an attribute parsed earlier from satisfying a later
        // check.
        AnimationGenericBinding out{};
        EXPECT_EQ(c.binds, Parse(binding, c.path, c.reference, out)) << c.path;
        if (c.binds)
        {
            EXPECT_EQ(c.slot, out.attribute) << c.path;
        }
    }

    Renderer* renderer = MakeRendererObject("Slots");
    Material* a = MaterialWithColor("A", nullptr);
    Material* b = MaterialWithColor("B", nullptr);
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(a->GetInstanceID(), 0);
    Curve second = Bind(&binding, renderer, "m_Materials.Array.data[1]", true);
    // The renderer has slots 0 and 1 only, yet the path for slot 2 still parses, because the
    // parser is given no renderer. The range matters later: the write is dropped and the read
    // gives 0.
    Curve third = Bind(&binding, renderer, "m_Materials.Array.data[2]", true);
    EXPECT_EQ(TypeOf<Material>(), second.type);
    EXPECT_EQ(1, second.bound.boundValue);
    binding.SetReferenceValue(second.bound, b->GetInstanceID());
    binding.SetReferenceValue(third.bound, a->GetInstanceID());
    EXPECT_EQ(b->GetInstanceID(), renderer->GetMaterial(1));
    EXPECT_EQ(b->GetInstanceID(), binding.GetReferenceValue(second.bound));
    EXPECT_EQ(2, renderer->GetMaterialCount()) << "a write past the slots changes nothing";
    EXPECT_EQ(0, binding.GetReferenceValue(third.bound));
}

TEST_F(RendererBindingTest, MaterialPropertyPathsGiveKindComponentAndHash)
{
    IAnimationPropertyBinding& binding = *Kind(kRendererMaterialPropertyBindingKind);
    const uint32_t colorHash = ComputePropertyNameHash("_Color");
    // The top four bits carry the extra data: bits 28 and 29 the component, bits 30 and 31 the
    // kind, which is 0 for x/y/z/w letters, 1 for colour letters and 2 for a plain float. So .a
    // adds 0x70000000 to the hash, .g adds 0x50000000, .y adds 0x10000000 and _Glossiness adds
    // 0x80000000. The letters g and y name the same component and differ only in kind.
    const struct { const char* path; bool reference; bool binds; uint32_t attribute; } cases[] = {
        {"material._Color.a", false, true, colorHash | (3u << 28) | (1u << 30)},
        {"material._Color.g", false, true, colorHash | (1u << 28) | (1u << 30)},
        {"material._Color.y", false, true, colorHash | (1u << 28)},
        {"material._Glossiness", false, true, ComputePropertyNameHash("_Glossiness") | (2u << 30)},
        {"material._Color.ab", false, false, 0},
        {"material._Color.q", false, false, 0},
        {"material._Color.", false, false, 0},
        {"material._Color.a", true, false, 0},
        {"materials._Color.a", false, false, 0},
    };
    for (const auto& c : cases)
    {
        AnimationGenericBinding out{};
        EXPECT_EQ(c.binds, Parse(binding, c.path, c.reference, out)) << c.path;
        if (c.binds)
        {
            EXPECT_EQ(c.attribute, out.attribute) << c.path;
        }
    }
    // Binding swaps the hash for the name's id and keeps kind and component.
    Renderer* renderer = MakeRendererObject("Ids");
    Curve alpha = Bind(&binding, renderer, "material._Color.a", false);
    EXPECT_EQ(GetPseudoType(kPseudoTypeFloat), alpha.type);
    // The name's id is cut to 28 bits to leave room for component and kind: an id of 5 would give
    // 0x70000005. Both sides are compared unsigned because the bound value is a signed integer.
    EXPECT_EQ((static_cast<uint32_t>(PropertyNameToID("_Color")) & 0x0FFFFFFFu) | (3u << 28) | (1u << 30),
              static_cast<uint32_t>(alpha.bound.boundValue));
}

TEST_F(RendererBindingTest, ValuesComeFromTheOwnSheetThenTheFirstMaterialThatHasThem)
{
    IAnimationPropertyBinding& binding = *Kind(kRendererMaterialPropertyBindingKind);
    Renderer* renderer = MakeRendererObject("Values");
    const ColorRGBAf tint(0.1f, 0.7f, 0.3f, 1.0f);
    // Slot 2 stays empty on purpose. The search for _Color passes slot 0 and stops at slot 1,
    // while the one for _Glossiness has to get through all three slots, the empty one included.
    renderer->SetMaterialCount(3);
    renderer->SetMaterialAt(MaterialWithColor("Plain", nullptr)->GetInstanceID(), 0);
    renderer->SetMaterialAt(MaterialWithColor("Tinted", &tint)->GetInstanceID(), 1);
    Curve green = Bind(&binding, renderer, "material._Color.g", false);
    Curve red = Bind(&binding, renderer, "material._Color.r", false);
    Curve gloss = Bind(&binding, renderer, "material._Glossiness", false);
    // Binding alone creates no sheet; the first write does.
    EXPECT_EQ(nullptr, renderer->GetPropertySheet());
    EXPECT_FLOAT_EQ(0.7f, binding.GetFloatValue(green.bound));
    EXPECT_EQ(0.0f, binding.GetFloatValue(gloss.bound)) << "in no material";

    // A write goes to the renderer's own sheet, whose new vector starts at
    // zero; the materials keep their values.
    binding.SetFloatValue(red.bound, 1.0f);
    ASSERT_NE(nullptr, renderer->GetPropertySheet());
    EXPECT_NEAR(1.0f, binding.GetFloatValue(red.bound), 1e-5f);
    // Green read 0.7 from the material before. Writing red put a whole _Color vector into the
    // renderer's sheet, and that vector now hides the material's for every component, including
    // those no curve has written.
    EXPECT_EQ(0.0f, binding.GetFloatValue(green.bound));
    binding.SetFloatValue(gloss.bound, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, binding.GetFloatValue(gloss.bound));

    // A node's reference keeps the values it was prepared with.
    ShaderPropertySheet* held = renderer->GetPropertySheet();
    // The extra reference makes the sheet shared, so the next write must leave it alone and give
    // the renderer another sheet. Writing in place would change values under whoever still holds
    // the old one.
    held->Retain();
    const uint32_t heldHash = held->GetHash();
    binding.SetFloatValue(gloss.bound, 0.75f);
    EXPECT_NE(held, renderer->GetPropertySheet());
    EXPECT_FLOAT_EQ(0.25f, held->GetFloat(held->FindPropertyIndex(PropertyNameToID("_Glossiness"), kShaderPropFloat)));
    EXPECT_EQ(heldHash, held->GetHash());
    EXPECT_FLOAT_EQ(0.75f, binding.GetFloatValue(gloss.bound));
    // The test's own reference is dropped only after the last read through held.
    held->Release();
}

TEST_F(RendererBindingTest, OnlyTheBlueWriteOfTheEmissionColourReachesRealtimeGI)
{
    IAnimationPropertyBinding& binding = *Kind(kRendererMaterialPropertyBindingKind);
    Renderer* lit = MakeRendererObject("Lit");
    Renderer* unlit = MakeRendererObject("Unlit");
    // Both renderers get the same writes, so the lightmap index alone decides: 3 is reported and
    // 0xFFFE is not.
    lit->SetRealtimeLightmapIndex(3);
    unlit->SetRealtimeLightmapIndex(0xFFFE);
    // The GI runtime is only asked for; any non-null interface stands for it.
    static int s_GIStandIn;
    SetIEnlighten(reinterpret_cast<EnlightenRuntimeManager*>(&s_GIStandIn));
    SetRendererEmissionChangedFunction(&RecordEmission);
    EmissionCalls().clear();
    // Two renderers times five paths make ten writes, of which one is reported. Blue comes after
    // red, green and alpha, so the vector is already full when it goes out as (1, 1, 1, 1); with
    // blue first, the other components would still be zero.
    for (Renderer* renderer : {lit, unlit})
        for (const char* path : {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.a",
                                 "material._EmissionColor.b", "material._OtherColor.b"})
            binding.SetFloatValue(Bind(&binding, renderer, path, false).bound, 1.0f);
    // Both hooks are global and are reset before the assertion below, because a failing ASSERT
    // leaves the test at once and would carry them into the next one.
    SetRendererEmissionChangedFunction(nullptr);
    SetIEnlighten(nullptr);
    ASSERT_EQ(1u, EmissionCalls().size());
    EXPECT_EQ(lit, EmissionCalls()[0].first);
    EXPECT_EQ(std::vector<float>({1, 1, 1, 1}), EmissionCalls()[0].second);
}

TEST_F(RendererBindingTest, ReceiveShadowsCurveSwitchesOutsideASmallBand)
{
    IAnimationPropertyBinding& binding = *Kind(kRendererPropertyBindingKind);
    AnimationGenericBinding out{};
    EXPECT_FALSE(Parse(binding, "m_ReceiveShadows", true, out));
    EXPECT_FALSE(Parse(binding, "m_CastShadows", false, out));
    Renderer* renderer = MakeRendererObject("Shadows");
    Curve curve = Bind(&binding, renderer, "m_ReceiveShadows", false);
    EXPECT_EQ(GetPseudoType(kPseudoTypeBool), curve.type);
    // The sign does not matter, only the distance from zero: -0.5 switches the flag on, while
    // 0.0005 and -0.0005 leave it off. Reading back gives exactly 1 or 0, so a written 0.5 returns
    // as 1. The last three cases alternate, so each of them has to flip the flag.
    const struct { float value; bool on; } cases[] = {{0.0005f, false}, {-0.0005f, false}, {0.5f, true}, {0.0f, false}, {-0.5f, true}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(curve.bound, c.value);
        EXPECT_EQ(c.on, renderer->GetReceiveShadows()) << c.value;
        EXPECT_EQ(c.on ? 1.0f : 0.0f, binding.GetFloatValue(curve.bound)) << c.value;
    }
    EXPECT_EQ(1, renderer->GetCastShadows()) << "the other flag bits stay";
}

TEST_F(RendererBindingTest, BlendShapeCurvesBindToTheFirstChannelOfTheirNameHash)
{
    IAnimationPropertyBinding& binding = *Kind(kBlendShapeBindingKind);
    BlendshapePropertyBinding& blend = static_cast<BlendshapePropertyBinding&>(binding);
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    // Channels 0 and 2 share a name and therefore a hash, and channel 3 has an empty name.
    const char* names[] = {"Smile", "Blink", "Smile", ""};
    for (int c = 0; c < 4; ++c)
    {
        shapes.shapes.push_back(MeshBlendShape());
        MeshBlendShapeChannel channel;
        channel.name = names[c];
        // Binding matches on this hash, so it has to be the same CRC over the bare name, without
        // the "blendShape." prefix, that a parsed path yields.
        channel.nameHash = Crc32Finalize(Crc32Update(Crc32Init(), names[c], strlen(names[c])));
        // Each channel owns one frame, so shapes, channels and full weights all grow by one entry
        // per turn and the frame index stays valid in each.
        channel.frameIndex = c;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100.0f);
    }
    GameObject* go = MakeObject("Face", {"SkinnedMeshRenderer"});
    SkinnedMeshRenderer* renderer = go->QueryComponent<SkinnedMeshRenderer>();
    renderer->SetMesh(mesh);

    AnimationGenericBinding out{};
    EXPECT_FALSE(Parse(binding, "blendShape.Smile", true, out));
    EXPECT_FALSE(Parse(binding, "blendshape.Smile", false, out));
    Curve smile = Bind(&binding, renderer, "blendShape.Smile", false);
    Curve blink = Bind(&binding, renderer, "blendShape.Blink", false);
    Curve empty = Bind(&binding, renderer, "blendShape.", false);
    EXPECT_EQ(0, smile.bound.boundValue);
    EXPECT_EQ(1, blink.bound.boundValue);
    EXPECT_EQ(3, empty.bound.boundValue);
    EXPECT_EQ(GetPseudoType(kPseudoTypeFloat), smile.type);
    AnimationGenericBinding missing{};
    // The parse result is not checked, as the parser never sees the mesh. That no channel is
    // called Frown shows only in BindValue, which then returns a null type.
    Parse(binding, "blendShape.Frown", false, missing);
    int32_t index = -7;
    EXPECT_EQ(nullptr, binding.BindValue(renderer, missing, index));

    binding.SetFloatValue(blink.bound, 40.0f);
    EXPECT_EQ(40.0f, renderer->GetBlendShapeWeight(1));
    EXPECT_EQ(40.0f, binding.GetFloatValue(blink.bound));

    EXPECT_STREQ("m_BlendShapeWeights.Array.data[3]", blend.BoundCurveToPropertyPath(empty.bound));
    // The way back from a serialized path goes by index: 1 gives the name of channel 1, and 4 lies
    // past the four channels and gives an empty string. A negative index gives the bare prefix
    // instead, and a path to another array gives nothing.
    const struct { const char* path; const char* attribute; } paths[] = {
        {"m_BlendShapeWeights.Array.data[1]", "blendShape.Blink"},
        {"m_BlendShapeWeights.Array.data[4]", ""},
        {"m_BlendShapeWeights.Array.data[-2]", "blendShape."},
        {"m_Materials.Array.data[0]", ""},
    };
    for (const auto& p : paths)
        EXPECT_STREQ(p.attribute, binding.PropertyPathToCurveAttribute(renderer, p.path)) << p.path;
    // A renderer that is not skinned has no channels, so a path that worked above gives an empty
    // string here.
    EXPECT_STREQ("", binding.PropertyPathToCurveAttribute(MakeRendererObject("Plain"), paths[0].path));
}

TEST_F(RendererBindingTest, LineAndTrailWidthMultipliersAreAnimatable)
{
    for (int kind : {static_cast<int>(kLineRendererBindingKind), static_cast<int>(kTrailRendererBindingKind)})
    {
        IAnimationPropertyBinding& binding = *Kind(kind);
        GameObject* go = MakeObject("Line", {kind == kLineRendererBindingKind ? "LineRenderer" : "TrailRenderer"});
        // The casts bring both arms to the one pointer type the conditional needs.
        Object* target = kind == kLineRendererBindingKind ? static_cast<Object*>(go->QueryComponent<LineRenderer>())
                                                           : static_cast<Object*>(go->QueryComponent<TrailRenderer>());
        AnimationGenericBinding out{};
        EXPECT_FALSE(Parse(binding, "m_Parameters.widthMultiplier", true, out));
        Curve width = Bind(&binding, target, "m_Parameters.widthMultiplier", false);
        EXPECT_EQ(GetPseudoType(kPseudoTypeFloat), width.type);
        binding.SetFloatValue(width.bound, 3.5f);
        EXPECT_EQ(3.5f, binding.GetFloatValue(width.bound)) << kind;
        // The width is also read from the component itself, so a binding that merely remembered
        // its last value would fail.
        const float stored = kind == kLineRendererBindingKind ? go->QueryComponent<LineRenderer>()->GetWidthMultiplier()
                                                               : go->QueryComponent<TrailRenderer>()->GetWidthMultiplier();
        EXPECT_EQ(3.5f, stored);
    }
}

TEST_F(RendererBindingDrawTest, AnimatedShaderValuesDrawOverTheMaterials)
{
    // The triangles share the edge between corners 0 and 2 and together fill the square from 0 to
    // 32, with the sampled point (16, 16) at its centre.
    Mesh* quad = MakeMesh({0, 0, 0, 32, 0, 0, 32, 32, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
    GameObject* go = MakeObject("Quad", {"MeshFilter", "MeshRenderer"});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(quad);
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(ColorMaterial(1, 0, 0)->GetInstanceID(), 0);
    ShaderPassContext context;
    ASSERT_EQ(1, renderer->DrawDirect(*device, context));
    // Seeing red first proves that the material reaches the pixels; without that, the green below
    // would not show that anything was overridden.
    EXPECT_EQ(std::vector<int>({255, 0, 0, 255}), Pixel(16, 16));

    // The own sheet's colour starts from zero, so animating green and alpha
    // to 1 draws (0, 1, 0, 1) over the material's red.
    IAnimationPropertyBinding& binding = *Kind(kRendererMaterialPropertyBindingKind);
    // The temporary curve lives until the end of the full expression, so its bound value is still
    // valid during the write.
    binding.SetFloatValue(Bind(&binding, renderer, "material._Color.g", false).bound, 1.0f);
    binding.SetFloatValue(Bind(&binding, renderer, "material._Color.a", false).bound, 1.0f);
    // The red of the first draw is wiped, so the green must come from the second draw.
    Clear();
    ASSERT_EQ(1, renderer->DrawDirect(*device, context));
    EXPECT_EQ(std::vector<int>({0, 255, 0, 255}), Pixel(16, 16));
}
