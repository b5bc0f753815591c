/*
 * Checks how a shader parameter finds its value: first sheet, second sheet, the device's built-in
 * values, then a default. Each lookup returns a reference that carries the value and the source it
 * came from. The fixture installs a test device and a default texture provider as globals, and tag
 * bits in a property id mark built-in names. Texture binding and the time values derived from one
 * clock reading are tested on the same setup.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace shader_property_lookup_tests
{

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// The id encodes its arguments, so an expected value shows which default was asked for: dimension
// 2 gives 502, or 1002 when special.
int32_t FakeDefaultTexture(int dimension, bool special) { return (special ? 1000 : 500) + dimension; }

int BuiltinVectorIndex(const char* name)
{
    // Starts at -1 so that a caller can tell a name that was not found from index 0.
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

class PropertyLookupTest : public ShaderTest
{
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        SetGfxDevice(&device);
        SetDefaultTextureIDProvider(&FakeDefaultTexture);
        // Has to come before a test asks for a built-in id: the tests rely on names such as _Time
        // carrying tag bits.
        InitializeBuiltinParamNames();
    }
    void TearDown() override
    {
        // Undone in reverse order. The device is a member of the fixture, so the global pointer
        // must be cleared before the fixture is destroyed.
        SetDefaultTextureIDProvider(nullptr);
        SetGfxDevice(nullptr);
        ShaderTest::TearDown();
    }

    TestGfxDevice device;
    ShaderPassContext context;
    ShaderPropertySheet material;
};
} // namespace

TEST_F(PropertyLookupTest, NumericLookupsSearchMaterialThenContextThenBuiltinsThenDefault)
{
    material.SetFloat(ID("_A"), 0, 1.0f);
    // _A is set in both sheets with different values, so the result shows which sheet was searched
    // first.
    context.properties.SetFloat(ID("_A"), 0, 2.0f);
    context.properties.SetFloat(ID("_B"), 0, 3.0f);
    const int timeIndex = BuiltinVectorIndex("_Time");
    ASSERT_GE(timeIndex, 0);
    // A float lookup of this vector yields its first component, 4.
    device.GetBuiltinParamValues().SetVector(timeIndex, Vector4f(4, 5, 6, 7));
    const int32_t timeID = ID("_Time");
    ASSERT_NE(0u, static_cast<uint32_t>(timeID) & kPropertyNameTagMask);

    // A name without a value and the id -1 both read as 0; the source alone tells them apart.
    struct Case
    {
        int32_t name;
        float expected;
        int source;
    } cases[] = {
        {ID("_A"), 1.0f, kValueSourceFirstSheet},
        {ID("_B"), 3.0f, kValueSourceSecondSheet},
        {ID("_Missing"), 0.0f, kValueSourceDefault},
        {-1, 0.0f, kValueSourceNoProperty},
        {timeID, 4.0f, kValueSourceBuiltin},
    };
    for (const Case& c : cases)
    {
        const PropertyValueRef ref = LookupFloatValue(&material, &context.properties, c.name);
        EXPECT_EQ(c.source, ref.source) << c.name;
        // The value can be dereferenced even for the default and no-property cases, because they
        // refer to a zero value and not to null.
        EXPECT_EQ(c.expected, *static_cast<const float*>(ref.value)) << c.name;
    }
    const PropertyValueRef builtin = LookupVectorValue(&material, &context.properties, timeID);
    EXPECT_EQ(timeIndex, builtin.index);
    EXPECT_EQ(1, builtin.count);

    // A null second sheet is accepted. The default matrix is the identity, checked here at two
    // diagonal elements and one other.
    const PropertyValueRef matrix = LookupMatrixValue(&material, nullptr, ID("_M"));
    EXPECT_EQ(kValueSourceDefault, matrix.source);
    const float* m = static_cast<const float*>(matrix.value);
    EXPECT_EQ(1.0f, m[0]);
    EXPECT_EQ(0.0f, m[1]);
    EXPECT_EQ(1.0f, m[15]);
}

TEST_F(PropertyLookupTest, SamplerLookupChecksDimensionAndFallsBack)
{
    const int32_t cube = ID("_Cube");
    context.properties.SetTextureWithID(cube, 77, 4, 0);
    // Sampler dimension 1 accepts a texture of another dimension, here 4.
    PropertyValueRef any = LookupTextureForSampler(&material, &context.properties, cube, 1, false);
    EXPECT_EQ(kValueSourceSecondSheet, any.source);
    EXPECT_EQ(77, static_cast<const ShaderTextureValue*>(any.value)->textureID);

    // Dimension 2 does not match the texture's 4, so the texture is passed over and the provider
    // gives 500 + 2.
    PropertyValueRef flat = LookupTextureForSampler(&material, &context.properties, cube, 2, false);
    EXPECT_EQ(kValueSourceDefault, flat.source);
    EXPECT_EQ(502, static_cast<const ShaderTextureValue*>(flat.value)->textureID);
    // With no sheets the lookup goes straight to the default, here the special one: 1000 + 2.
    EXPECT_EQ(1002, static_cast<const ShaderTextureValue*>(
                        LookupTextureForSampler(nullptr, nullptr, ID("_None"), 2, true).value)->textureID);

    // A built-in texture name the device holds nothing for is looked up in
    // the sheets like any other.
    const int32_t builtinName = ID("white");
    ASSERT_EQ(kPropertyNameBuiltinTexture, static_cast<uint32_t>(builtinName) & kPropertyNameTagMask);
    context.properties.SetTextureWithID(builtinName, 88, 2, 0);
    const PropertyValueRef global = LookupTextureForSampler(&material, &context.properties, builtinName, 2, false);
    EXPECT_EQ(kValueSourceSecondSheet, global.source);
    EXPECT_EQ(88, static_cast<const ShaderTextureValue*>(global.value)->textureID);

    // A texture with id 0 is not a value: LookupTextureValue gives the zero record.
    material.SetTextureWithID(ID("_Empty"), 0, 2, 0);
    const PropertyValueRef empty = LookupTextureValue(&material, nullptr, ID("_Empty"));
    EXPECT_EQ(kValueSourceDefault, empty.source);
    EXPECT_EQ(0, static_cast<const ShaderTextureValue*>(empty.value)->textureID);
}

TEST_F(PropertyLookupTest, MultisampleMismatchBindsTheDefaultTextureWithAnError)
{
    ShaderTextureValue texture;
    texture.textureID = 40;
    texture.dimension = 2;
    struct Case
    {
        int textureMS;
        bool samplerMS;
        int32_t expectedID;
        const char* message;
    } cases[] = {
        {0, false, 40, nullptr},
        {1, false, 502, "A multisampled texture being bound to a non-multisampled sampler."},
        {0, true, 502, "A non-multisampled texture being bound to a multisampled sampler."},
    };
    for (const Case& c : cases)
    {
        // Clears the log for each case, so that one entry means one error from this very binding.
        LogCapture::Clear();
        texture.bindMultisampled = c.textureMS;
        TextureBinding binding;
        FillTextureBinding(texture, 3, 4, c.samplerMS, binding);
        EXPECT_EQ(3, binding.bindPoint);
        // Both bind points are passed through even when the texture is replaced by the default.
        EXPECT_EQ(4, binding.samplerBindPoint);
        EXPECT_EQ(c.expectedID, binding.textureID);
        // Follows the texture that was passed in and not the sampler: in the third case the
        // sampler is multisampled and the flag is still false.
        EXPECT_EQ(c.textureMS != 0, binding.multisampled);
        if (c.message)
        {
            ASSERT_EQ(1u, LogCapture::Entries().size());
            // Position 0 means the logged text begins with the message; more may follow it.
            EXPECT_EQ(0u, LogCapture::Entries()[0].message.find(c.message));
        }
        else
            EXPECT_TRUE(LogCapture::Entries().empty());
    }
    texture.bindMultisampled = 0;
    // A texture without an id gets the default of its dimension, 500 + 2, even though the
    // multisample states agree.
    texture.textureID = 0;
    TextureBinding binding;
    FillTextureBinding(texture, 0, 0, false, binding);
    EXPECT_EQ(502, binding.textureID);
}

TEST_F(PropertyLookupTest, TimeValuesClampTheDeltaTime)
{
    // From t = 2: _Time.x is t / 20 = 0.1 and _Time.w is 3t = 6, _SinTime.x is sin(t / 8) =
    // sin(0.25), and _PiTime.w is 4t = 8 wrapped at pi, about 1.717.
    SetShaderTimeValues(2.0f);
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const Vector4f& time = builtins.GetVector(BuiltinVectorIndex("_Time"));
    EXPECT_FLOAT_EQ(0.1f, time.x);
    EXPECT_FLOAT_EQ(6.0f, time.w);
    EXPECT_FLOAT_EQ(std::sin(0.25f), builtins.GetVector(BuiltinVectorIndex("_SinTime")).x);
    EXPECT_FLOAT_EQ(std::fmod(8.0f, 3.1415927f), builtins.GetVector(BuiltinVectorIndex("_PiTime")).w);
    // Without a clock the delta time is below the limit and becomes 0.005.
    const Vector4f& delta = builtins.GetVector(BuiltinVectorIndex("velmo_DeltaTime"));
    EXPECT_FLOAT_EQ(0.005f, delta.x);
    // The second component is the reciprocal of the clamped delta, 1 / 0.005 = 200.
    EXPECT_FLOAT_EQ(200.0f, delta.y);
    EXPECT_EQ(1, builtins.dirty);
}

}  // namespace shader_property_lookup_tests
