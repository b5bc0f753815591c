// Older stored forms of the 2D classes read into the current ones through
// their type trees, as a load of an older file reads them.
#include <cmath>
#include <cstring>

#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Writes the old form under the class's name and reads it into the object.
template<class Old>
void ReadOld(Old& old, const char* className, Object& into)
{
    // The tree and the bytes are filled together, because the bytes carry no layout of their own
    // and can be read back only through the tree that describes them.
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, className, tree, bytes);
    // A failed read ends only this helper, not the calling test, which still runs the expectations
    // after it.
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, into));
}

// An older body form; kWithCurrentFields also stores the body type and
// constraints beside the old flags, which then change only what they stand for.
template<int kVersion, bool kWithKinematicFlag = true, bool kWithCurrentFields = false>
struct OldBody
{
    // Static is a type the kinematic flag never yields in these tests: a set flag gives kinematic,
    // a clear one dynamic. A body that reads back as static therefore kept its stored type.
    int m_BodyType = kRigidbodyStatic;
    bool m_IsKinematic = false;
    bool m_FixedAngle = false;
    int m_Constraints = kFreezePositionX2D;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        // A field that is switched off is missing from the tree altogether, which is not the same
        // as being stored as false or zero.
        if (kWithCurrentFields)
            TRANSFER(m_BodyType);
        if (kWithKinematicFlag)
            TRANSFER(m_IsKinematic);
        // Only version 1 writes the fixed angle; a version 3 form ignores whatever the member
        // holds.
        if (kVersion == 1)
            TRANSFER(m_FixedAngle);
        // The flags take one byte each, so the stream is padded before the integer that may
        // follow.
        transfer.Align();
        if (kWithCurrentFields)
            TRANSFER(m_Constraints);
    }
};

struct OldCentredCollider
{
    // The two axes differ in size and sign, so swapped or dropped components would show.
    Vector2f m_Center = Vector2f(1.5f, -2.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Center);
    }
};

// The fields are the same for each version; only the version number tells the reader which
// corrections to apply.
template<int kVersion>
struct OldSlider
{
    bool m_AutoConfigureAngle = true;
    float m_Angle = 120.0f;
    // The motor is written in its current layout, so an older form differs only in the unit of its
    // speed.
    JointMotor2D m_Motor;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TRANSFER(m_AutoConfigureAngle);
        transfer.Align();
        TRANSFER(m_Angle);
        TRANSFER(m_Motor);
    }
};

// Both flags are stored as true, the opposite of what the test expects after the read, so the
// result cannot simply be the stored value.
struct OldSpring
{
    bool m_AutoConfigureConnectedAnchor = true;
    bool m_AutoConfigureDistance = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_AutoConfigureConnectedAnchor);
        TRANSFER(m_AutoConfigureDistance);
        transfer.Align();
    }
};

struct OldEffector
{
    bool m_UseGlobalAngle = false;
    float m_ForceDirection = 45.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_UseGlobalAngle);
        transfer.Align();
        TRANSFER(m_ForceDirection);
    }
};

// This form sets no version, so the old field names alone must lead the values to their new
// fields. The member names are part of the stored data and must not be renamed.
struct OldSettings
{
    bool m_RaycastsHitTriggers = false;
    bool m_RaycastsStartInColliders = false;
    bool m_DeleteStopsCallbacks = true;
    float m_MinPenetrationForPenalty = 0.05f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_RaycastsHitTriggers);
        TRANSFER(m_RaycastsStartInColliders);
        TRANSFER(m_DeleteStopsCallbacks);
        transfer.Align();
        TRANSFER(m_MinPenetrationForPenalty);
    }
};
} // namespace

TEST_F(Physics2DTest, OldBodiesTakeTheirKinematicFlagAndFixedAngle)
{
    Rigidbody2D* body = Make("Body", {"Rigidbody2D"}, Vector2f(0, 0))->QueryComponent<Rigidbody2D>();
    OldBody<3> kinematic;
    kinematic.m_IsKinematic = true;
    ReadOld(kinematic, "Rigidbody2D", *body);
    EXPECT_EQ(kRigidbodyKinematic, body->GetBodyType());
    // This form stores no constraints: the X freeze in its member is never written, so it must not
    // appear here.
    EXPECT_EQ(0, body->GetConstraints());

    OldBody<1> fixedAngle;
    fixedAngle.m_FixedAngle = true;
    ReadOld(fixedAngle, "Rigidbody2D", *body);
    // The same body was kinematic after the first read. The stored false flag has to turn it back
    // to dynamic, not just be skipped.
    EXPECT_EQ(kRigidbodyDynamic, body->GetBodyType());
    EXPECT_EQ(kFreezeRotation2D, body->GetConstraints());
}

TEST_F(Physics2DTest, OldBodyFlagsKeepTheOtherStoredSettings)
{
    Rigidbody2D* body = Make("Body", {"Rigidbody2D"}, Vector2f(0, 0))->QueryComponent<Rigidbody2D>();
    OldBody<1, false, true> fixedAngle;
    fixedAngle.m_FixedAngle = true;
    ReadOld(fixedAngle, "Rigidbody2D", *body);
    // The fixed angle adds its bit to the stored mask and leaves the X freeze in place.
    EXPECT_EQ(kFreezePositionX2D | kFreezeRotation2D, body->GetConstraints());
    EXPECT_EQ(kRigidbodyStatic, body->GetBodyType()); // no kinematic flag stored

    // Here the fixed angle is stored as false, which clears the rotation bit from the mask but
    // keeps the Y freeze. The kinematic flag, also stored as false, turns the stored static type
    // into dynamic.
    OldBody<1, true, true> freeAngle;
    freeAngle.m_Constraints = kFreezePositionY2D | kFreezeRotation2D;
    ReadOld(freeAngle, "Rigidbody2D", *body);
    EXPECT_EQ(kFreezePositionY2D, body->GetConstraints());
    EXPECT_EQ(kRigidbodyDynamic, body->GetBodyType());
}

// The flags a stored tree carries on the marked fields (editor hints and
// the like), so the trees written match the ones older files hold.
TEST_F(Physics2DTest, StoredTreesMarkTheirFlaggedFields)
{
    GameObject* go = Make("Marked", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0));
    const struct
    {
        Object* object;
        const char* field;
        UInt32 flags;
    } cases[] = {
        {go->QueryComponent<Rigidbody2D>(), "m_BodyType", 0x800000u},
        {go->QueryComponent<Rigidbody2D>(), "m_Constraints", 0xC00000u},
        {go->QueryComponent<BoxCollider2D>(), "m_UsedByComposite", 0x800000u},
        {go->QueryComponent<BoxCollider2D>(), "m_SpriteTilingProperty", 0x800011u},
        {go->QueryComponent<BoxCollider2D>(), "m_AutoTiling", 0x800000u},
        {m_Settings, "m_LayerCollisionMatrix", 0x1u},
    };
    // Each mask is compared whole, so an extra bit fails just as a missing one does.
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, StoredFieldFlags(*c.object, c.field)) << c.field;
}

TEST_F(Physics2DTest, OldCollidersReadTheirCentreAsTheOffset)
{
    GameObject* go = Make("Colliders", {"BoxCollider2D", "CircleCollider2D"}, Vector2f(0, 0));
    OldCentredCollider old;
    // The casts give both pointers one type, without which the braced list could not be deduced.
    for (Collider2D* collider : {static_cast<Collider2D*>(go->QueryComponent<BoxCollider2D>()),
                                 static_cast<Collider2D*>(go->QueryComponent<CircleCollider2D>())})
    {
        ReadOld(old, collider->GetType()->GetName(), *collider);
        EXPECT_EQ(1.5f, collider->GetOffset().x) << collider->GetType()->GetName();
        EXPECT_EQ(-2.0f, collider->GetOffset().y) << collider->GetType()->GetName();
    }
}

TEST_F(Physics2DTest, OldJointsAndEffectorsAreBroughtToTheCurrentMeaning)
{
    GameObject* go = Make("Joints", {"Rigidbody2D", "SliderJoint2D", "SpringJoint2D", "BoxCollider2D", "AreaEffector2D"}, Vector2f(0, 0));
    SliderJoint2D* slider = go->QueryComponent<SliderJoint2D>();

    // Slider v1: its angle was measured from the up axis.
    OldSlider<1> first;
    ReadOld(first, "SliderJoint2D", *slider);
    // The stored 120 loses a quarter turn: 120 - 90 = 30.
    EXPECT_EQ(30.0f, slider->GetAngle());
    // Slider v2 and v3: no automatic angle, and the motor speed was in degrees.
    OldSlider<3> second;
    // With 10 stored, a version 1 correction applied by mistake would give -80, and a value left
    // over from the first read would be 30.
    second.m_Angle = 10.0f;
    second.m_Motor.m_MotorSpeed = 180.0f;
    ReadOld(second, "SliderJoint2D", *slider);
    EXPECT_EQ(10.0f, slider->GetAngle());
    EXPECT_FALSE(slider->GetAutoConfigureAngle());
    // 180 degrees per second become pi radians per second; the tolerance allows for rounding in
    // the conversion.
    EXPECT_NEAR(3.14159265f, slider->GetMotor().m_MotorSpeed, 1e-5f);
    // The old slider form has no field for this, so the false is not read from the stored bytes.
    EXPECT_FALSE(slider->GetAutoConfigureConnectedAnchor());

    // Spring v3 and older anchored joints configure nothing by themselves.
    SpringJoint2D* spring = go->QueryComponent<SpringJoint2D>();
    OldSpring oldSpring;
    ReadOld(oldSpring, "SpringJoint2D", *spring);
    EXPECT_FALSE(spring->GetAutoConfigureDistance());
    EXPECT_FALSE(spring->GetAutoConfigureConnectedAnchor());

    // Effector v1: a force direction, always in world space.
    AreaEffector2D* effector = go->QueryComponent<AreaEffector2D>();
    OldEffector oldEffector;
    ReadOld(oldEffector, "AreaEffector2D", *effector);
    EXPECT_EQ(45.0f, effector->GetForceAngle());
    // The form stores false here, so the read has to override the flag while the angle of 45
    // passes through unchanged.
    EXPECT_TRUE(effector->GetUseGlobalAngle());
}

TEST_F(Physics2DTest, OldSettingsFieldNamesReachTheirNewFields)
{
    OldSettings old;
    ReadOld(old, "Physics2DSettings", *m_Settings);
    EXPECT_FALSE(m_Settings->GetQueriesHitTriggers());
    // Stored as m_DeleteStopsCallbacks; true here and false for the triggers flag show that the
    // two values were not mixed up.
    EXPECT_TRUE(m_Settings->GetChangeStopsCallbacks());
    EXPECT_EQ(0.05f, m_Settings->GetDefaultContactOffset());
}
