// The animated property evaluator binding clip float curves to the fields
// of a playable behaviour's script object and writing sampled values.

#include <gtest/gtest.h>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"

namespace EvaluatorScripts
{
// Checks which float curves an evaluator binds to a script object and what it writes there. The
// classes below give a target that mixes bindable and unbindable fields, and Register describes
// them to the runtime by name, which is how curve attributes find them. The test registers the
// assembly, creates a Driven and a Holder through the runtime, builds an evaluator from the
// curves, and samples at 0.5. Fields that must not bind are checked as closely as those that must,
// since a wrong offset would corrupt the object without an error.
class PlayableBehaviour : public XentraObject
{
public:
    float m_BaseField = 0;
};

struct Inner
{
    float x = 0;
    float y = 0;
};

class Holder : public XentraObject
{
public:
    float a = 0;
};

class Driven : public PlayableBehaviour
{
public:
    float speed = 0;
    double amount = 0;
    // Starts true, so the false expected after sampling can come only from a write.
    bool flag = true;
    int32_t count = 0;
    Inner inner;
    Holder* holder = nullptr;
    static float shared;
};
float Driven::shared = 0;

void Register(XentraImage* image)
{
    // Base and field types are registered ahead of Driven, which refers to them. The static member
    // goes through StaticField, because it has an address of its own and no offset in an instance.
    XentraClassBuilder<PlayableBehaviour, XentraObject>(image, "VelmoEngine.Playables", "PlayableBehaviour")
        .Field("m_BaseField", &PlayableBehaviour::m_BaseField);
    XentraClassBuilder<Inner>(image, "EvalTests", "Inner").Field("x", &Inner::x).Field("y", &Inner::y);
    XentraClassBuilder<Holder, XentraObject>(image, "EvalTests", "Holder").Field("a", &Holder::a);
    XentraClassBuilder<Driven, PlayableBehaviour>(image, "EvalTests", "Driven")
        .Field("speed", &Driven::speed)
        .Field("amount", &Driven::amount)
        .Field("flag", &Driven::flag)
        .Field("count", &Driven::count)
        .Field("inner", &Driven::inner)
        .Field("holder", &Driven::holder)
        .StaticField("shared", &Driven::shared);
}
}

namespace
{
FloatCurve Curve(const char* attribute, std::initializer_list<std::pair<float, float>> keys)
{
    FloatCurve c;
    c.attribute = attribute;
    for (auto [t, v] : keys)
    {
        AnimationCurve::Keyframe k;
        k.time = t;
        k.value = v;
        c.curve.AddKey(k);
    }
    return c;
}
}

TEST(AnimatedPropertyEvaluatorTest, CurvesDriveTheBehavioursFields)
{
    // The static initializer declares the assembly once per process, so running the test
    // repeatedly does not register it twice.
    static bool declared = [] {
        xentra_domain_get();
        xentra_declare_assembly("EvaluatorTestScripts.dll", &EvaluatorScripts::Register);
        return true;
    }();
    (void)declared;
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "EvaluatorTestScripts.dll"));
    ASSERT_NE(image, nullptr);
    auto* object = static_cast<EvaluatorScripts::Driven*>(xentra_object_new(xentra_class_from_name(image, "EvalTests", "Driven")));
    ASSERT_NE(object, nullptr);

    dynamic_array<FloatCurve> curves(kMemTempAlloc);
    curves.push_back(Curve("speed", {{0, 0}, {1, 2}}));
    curves.push_back(Curve("amount", {{0, 0}, {1, 4}}));
    curves.push_back(Curve("flag", {{0, 0.0005f}}));
    curves.push_back(Curve("count", {{0, 3}}));
    curves.push_back(Curve("inner.y", {{0, 7}, {1, 7}}));
    curves.push_back(Curve("m_BaseField", {{0, 9}}));
    curves.push_back(Curve("missing", {{0, 1}}));
    // A field inside a referenced object is not part of the behaviour's own
    // memory: its offset there would land on the reference itself.
    curves.push_back(Curve("holder.a", {{0, 5}}));
    // A static field lives outside every instance: it has no place in the
    // behaviour's memory to write to.
    curves.push_back(Curve("shared", {{0, 6}}));
    auto* holder = static_cast<EvaluatorScripts::Holder*>(xentra_object_new(xentra_class_from_name(image, "EvalTests", "Holder")));
    ASSERT_NE(holder, nullptr);
    // The reference is set before binding, so a live Holder stands behind "holder.a" and following
    // the reference would show up as 5 in its field.
    object->holder = holder;
    AnimatedPropertyEvaluator* evaluator = CreateAnimatedPropertyEvaluator(&curves, object);
    ASSERT_NE(evaluator, nullptr);
    // Nine curves go in and four bind. The int field, the inherited field, the unknown name, the
    // path through a reference and the static are left out.
    EXPECT_EQ(evaluator->GetBoundProperties().size(), 4u) << "speed, amount, flag and inner.y bind";
    // Half way between the keys, speed is (0 + 2) / 2 = 1 and amount is (0 + 4) / 2 = 2.
    evaluator->Evaluate(object, 0.5f);
    EXPECT_FLOAT_EQ(object->speed, 1.0f);
    EXPECT_DOUBLE_EQ(object->amount, 2.0);
    EXPECT_FALSE(object->flag) << "0.0005 is not far enough from 0";
    // The count curve holds 3, so 0 shows that an integer field is not written.
    EXPECT_EQ(object->count, 0);
    EXPECT_FLOAT_EQ(object->inner.y, 7.0f);
    EXPECT_FLOAT_EQ(object->inner.x, 0.0f);
    EXPECT_FLOAT_EQ(object->m_BaseField, 0.0f);
    EXPECT_EQ(object->holder, holder);
    EXPECT_FLOAT_EQ(holder->a, 0.0f);
    EXPECT_FLOAT_EQ(EvaluatorScripts::Driven::shared, 0.0f);
    // The object still reports its class, so no unbound curve was written over what identifies it.
    EXPECT_EQ(xentra_object_get_class(object), xentra_class_from_name(image, "EvalTests", "Driven"));
    // A null target is accepted and does nothing the test can see; destroying then also nulls the
    // caller's pointer.
    evaluator->Evaluate(nullptr, 0.5f);
    DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(evaluator, nullptr);
    EXPECT_EQ(CreateAnimatedPropertyEvaluator(&curves, nullptr), nullptr);
}
