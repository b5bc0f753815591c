// Legacy clips driving a light's values through the binding the light
// registers with the animation module.

#include "Runtime/Camera/Light.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Animation/AnimationTestSupport.h"

// The extra registration makes the "Light" class known before a test body runs, which adding the
// component by name depends on.
class LightCurveTest : public AnimationTest
{
protected:
    void RegisterExtraClasses() override { RegisterLightingClasses(); }
};

TEST_F(LightCurveTest, ClipCurvesDriveTheLightsIntensityColourAndRange)
{
    AnimationClip* clip = NewClip("flicker", kWrapModeLoop);
    // The class ID together with the attribute name selects the target: the curve drives that
    // value on the Light of the animated object itself, since no path is set.
    auto add = [&](const char* attribute, const AnimationCurve& curve) {
        FloatCurve c;
        c.attribute = attribute;
        c.classID = TypeOf<Light>();
        c.curve = curve;
        clip->GetFloatCurves().push_back(c);
    };
    add("m_Intensity", LinearFloat(0, 0, 1, 2));
    add("m_Color.g", LinearFloat(0, 1, 1, 0));
    add("m_Range", LinearFloat(0, 4, 1, 14));
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Animation* animation = NewAnimated("lamp", {clip});
    AddComponentByName(animation->GetGameObject(), "Light", nullptr);
    Light* light = animation->GetGameObject().QueryComponent<Light>();
    ASSERT_NE(light, nullptr);
    // The clock moves on before Play, so the sampled time has to count from the start of playback
    // and not from the start of the clock.
    AdvanceTime();
    AdvanceTime();
    ASSERT_TRUE(animation->Play("flicker", kStopSameLayer));
    // Time advances before each update, so the last of the six samples lies at 6 * 0.1 = 0.6
    // seconds, still inside the first loop.
    for (int i = 0; i < 6; ++i)
    {
        AdvanceTime();
        animation->UpdateAnimation(Now());
    }
    const SharedLightData& d = light->GetLightData();
    // At 0.6 the curves give 2 * 0.6 = 1.2, 1 - 0.6 = 0.4 and 4 + 10 * 0.6 = 10.
    EXPECT_NEAR(d.m_Intensity, 1.2f, 1e-4f);
    EXPECT_NEAR(d.m_Color.g, 0.4f, 1e-4f);
    EXPECT_NEAR(d.m_Range, 10.0f, 1e-3f);
    // Only green has a curve. The final colour is derived from the animated one, so it must have
    // been recomputed after the curves were written.
    EXPECT_LT(d.m_FinalColor.g, d.m_FinalColor.r) << "the derived colour follows";
}
