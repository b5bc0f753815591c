// Legacy clips driving renderer values through the bindings the renderers
// register with the animation module: shader values in the renderer's own
// property sheet and blend-shape weights of a skinned renderer.

#include <cstring>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/Animation/AnimationTestSupport.h"

namespace
{
// Builds a curve for one attribute of one class and puts it straight into the clip's list. The
// load hook runs again on every call, so a caller can add curves one after another and then play
// the clip without a further step.
void AddFloatCurve(AnimationClip& clip, const TypeRecord* type, const char* attribute, const AnimationCurve& curve)
{
    FloatCurve c;
    c.attribute = attribute;
    c.classID = type;
    c.curve = curve;
    clip.GetFloatCurves().push_back(c);
    clip.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

// Reads one component, 0 to 3, of a vector in the renderer's property sheet. Without a sheet or
// without the property it returns -1, a value no check below expects, so a property that was never
// written can't pass as a written zero.
float SheetVector(const Renderer& renderer, const char* name, int component)
{
    const ShaderPropertySheet* sheet = renderer.GetPropertySheet();
    const int index = sheet ? sheet->FindVectorIndex(PropertyNameToID(name)) : -1;
    if (index < 0)
        return -1.0f;
    float v[4];
    sheet->GetVector(index, v);
    return v[component];
}

// Float counterpart of SheetVector with the same -1 for a missing sheet or property; the lookup
// also names the float type.
float SheetFloat(const Renderer& renderer, const char* name)
{
    const ShaderPropertySheet* sheet = renderer.GetPropertySheet();
    const int index = sheet ? sheet->FindPropertyIndex(PropertyNameToID(name), kShaderPropFloat) : -1;
    return index < 0 ? -1.0f : sheet->GetFloat(index);
}
}

class RendererCurveTest : public AnimationTest
{
protected:
    void RegisterExtraClasses() override
    {
        Mesh::RegisterClass();
        RegisterMeshRendererClasses();
    }
    void SetUp() override
    {
        AnimationTest::SetUp();
        AdvanceTime();
        AdvanceTime();
    }
    // The clock moves before the sample is taken, so n frames after Play leave the clip n steps
    // in. The expected values rest on steps of 0.1 s: 6 frames sample a clip at 0.6.
    void Frames(Animation& animation, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            AdvanceTime();
            animation.UpdateAnimation(Now());
        }
    }
    // The component is added by the string and then looked up by the type, so className and T have
    // to name the same class. The tests assert that the result is not null before they use it.
    template<class T> T* Add(Animation& animation, const char* className)
    {
        AddComponentByName(animation.GetGameObject(), className, nullptr);
        return animation.GetGameObject().QueryComponent<T>();
    }
};

TEST_F(RendererCurveTest, MaterialCurvesWriteTheRenderersPropertySheet)
{
    AnimationClip* clip = NewClip("tint", kWrapModeLoop);
    // At time 0.6 this line from 0 to 1 gives 0.6, the next one from 2 to 4 gives 2 + 0.6 * 2 =
    // 3.2, and the falling one from 1 to 0 gives 0.4.
    AddFloatCurve(*clip, TypeOf<MeshRenderer>(), "material._Color.r", LinearFloat(0, 0, 1, 1));
    AddFloatCurve(*clip, TypeOf<MeshRenderer>(), "material._Offset.z", LinearFloat(0, 2, 1, 4));
    AddFloatCurve(*clip, TypeOf<MeshRenderer>(), "material._Glossiness", LinearFloat(0, 1, 1, 0));
    AddFloatCurve(*clip, TypeOf<MeshRenderer>(), "m_ReceiveShadows", LinearFloat(0, 0, 1, 0));
    // Not a component letter: the curve stays unbound and writes nothing.
    AddFloatCurve(*clip, TypeOf<MeshRenderer>(), "material._Color.q", LinearFloat(0, 5, 1, 5));
    Animation* animation = NewAnimated("tinted", {clip});
    MeshRenderer* renderer = Add<MeshRenderer>(*animation, "MeshRenderer");
    ASSERT_NE(renderer, nullptr);
    // Starts the flag at true, so that the false found later has to come from the constant 0
    // curve.
    renderer->SetReceiveShadows(true);
    ASSERT_TRUE(animation->Play("tint", kStopSameLayer));
    Frames(*animation, 6);
    EXPECT_NEAR(SheetVector(*renderer, "_Color", 0), 0.6f, 1e-4f);
    EXPECT_NEAR(SheetVector(*renderer, "_Offset", 2), 3.2f, 1e-4f);
    EXPECT_NEAR(SheetFloat(*renderer, "_Glossiness"), 0.4f, 1e-4f);
    // The vector exists by now because its red channel was written, so the untouched green reads 0
    // and not the helper's -1.
    EXPECT_NEAR(SheetVector(*renderer, "_Color", 1), 0.0f, 1e-6f) << "only the animated channel changes";
    EXPECT_FALSE(renderer->GetReceiveShadows());
    // Two more frames bring the clip to 0.8, which shows that playback goes on overwriting the
    // sheet after its first write.
    Frames(*animation, 2);
    EXPECT_NEAR(SheetVector(*renderer, "_Color", 0), 0.8f, 1e-4f);
}

TEST_F(RendererCurveTest, BlendShapeCurvesWriteTheSkinnedRenderersWeights)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    const char* names[] = {"Smile", "Blink"};
    for (int c = 0; c < 2; ++c)
    {
        // Channel c owns the single frame c, so shapes, channels and fullWeights have to grow
        // together: "Blink" is channel 1, with shape 1 and full weight entry 1.
        shapes.shapes.push_back(MeshBlendShape());
        MeshBlendShapeChannel channel;
        channel.name = names[c];
        // The hash covers the characters of the name without the terminating zero and has to be
        // made from the same string as channel.name.
        channel.nameHash = Crc32Finalize(Crc32Update(Crc32Init(), names[c], strlen(names[c])));
        channel.frameIndex = c;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100.0f);
    }

    AnimationClip* clip = NewClip("blink", kWrapModeLoop);
    // Rises by 10 per step of 0.1 s, so four frames give a weight of 40.
    AddFloatCurve(*clip, TypeOf<SkinnedMeshRenderer>(), "blendShape.Blink", LinearFloat(0, 0, 1, 100));
    // A channel the mesh lacks binds nothing.
    AddFloatCurve(*clip, TypeOf<SkinnedMeshRenderer>(), "blendShape.Frown", LinearFloat(0, 50, 1, 50));
    Animation* animation = NewAnimated("face", {clip});
    SkinnedMeshRenderer* renderer = Add<SkinnedMeshRenderer>(*animation, "SkinnedMeshRenderer");
    ASSERT_NE(renderer, nullptr);
    // The mesh is set before the clip plays, because the channel names that the curves refer to
    // live in the mesh.
    renderer->SetMesh(mesh);
    ASSERT_TRUE(animation->Play("blink", kStopSameLayer));
    Frames(*animation, 4);
    EXPECT_NEAR(renderer->GetBlendShapeWeight(1), 40.0f, 1e-3f);
    // Smile has no curve and stays at 0. Had the Frown curve landed on the first channel, its
    // constant 50 would show here.
    EXPECT_EQ(renderer->GetBlendShapeWeight(0), 0.0f);
}

// Curves of the Material class name the renderer's material by index and
// the property's component in their attribute.
TEST_F(RendererCurveTest, MaterialAttributesNameTheMaterialAndTheComponent)
{
    // The binding knows the class by its name; the material class itself
    // is not registered in this fixture.
    TypeRecord record{};
    // The record lives on the stack, so it has to stay in scope for the whole loop of bind calls
    // below.
    record.className = "Material";
    const TypeRecord* material = &record;
    Animation* animation = NewAnimated("materials", {});
    MeshRenderer* renderer = Add<MeshRenderer>(*animation, "MeshRenderer");
    ASSERT_NE(renderer, nullptr);
    struct Case
    {
        const char* attribute;
        bool bound;
        uint32_t kind;
        const char* property;
        // Counts from 0: r is 0, y is 1, b is 2 and a is 3. For a texture the four slots are scale
        // x, scale y, offset x and offset y, so "_MainTex.offset.x" gives 2.
        uint32_t component;
        // Comes from the bracketed prefix, "[12]." giving 12, and is 0 without one. The dot after
        // the bracket is required, so "[1]_Color" is refused.
        intptr_t materialIndex;
    } const cases[] = {
        {"_Glossiness", true, kBindMaterialFloat, "_Glossiness", 0, 0},
        {"[1]._Color.a", true, kBindMaterialVectorComponent, "_Color", 3, 1},
        {"_Color.r", true, kBindMaterialVectorComponent, "_Color", 0, 0},
        {"_Color.y", true, kBindMaterialVectorComponent, "_Color", 1, 0},
        {"[12]._Color.b", true, kBindMaterialVectorComponent, "_Color", 2, 12},
        {"_MainTex.scale.x", true, kBindMaterialScaleOffsetComponent, "_MainTex", 0, 0},
        {"_MainTex.scale.y", true, kBindMaterialScaleOffsetComponent, "_MainTex", 1, 0},
        {"_MainTex.offset.x", true, kBindMaterialScaleOffsetComponent, "_MainTex", 2, 0},
        {"_MainTex.offset.y", true, kBindMaterialScaleOffsetComponent, "_MainTex", 3, 0},
        {"_Color.rgb", false, 0, "", 0, 0},
        {"_Color.q", false, 0, "", 0, 0},
        {"[1]_Color", false, 0, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(c.bound, BindCurveByTypeTree(*renderer, material, c.attribute, bound)) << c.attribute;
        // The zero and empty fields in the rows of refused attributes are fillers and are not
        // compared.
        if (!c.bound)
            continue;
        EXPECT_EQ(c.kind, bound.Kind()) << c.attribute;
        // bound.kind is a packed word: the property id takes the 24 bits from bit 5 up, and the
        // component takes the top 3 bits. For "[1]._Color.a" the component 3 adds 3 << 29, or
        // 0x60000000. The id is cut to the same 24 bits before the comparison.
        EXPECT_EQ(static_cast<uint32_t>(PropertyNameToID(c.property)) & 0xFFFFFFu, (bound.kind >> 5) & 0xFFFFFFu) << c.attribute;
        EXPECT_EQ(c.component, bound.kind >> 29) << c.attribute;
        // For these bindings target carries the material index as an integer in a pointer's place,
        // so it must not be dereferenced.
        EXPECT_EQ(c.materialIndex, reinterpret_cast<intptr_t>(bound.target)) << c.attribute;
    }
}
