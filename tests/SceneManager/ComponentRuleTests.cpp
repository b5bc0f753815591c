/*
 * Checks which components a game object accepts, what is added along with them, what may be
 * removed, and what callers get back when a wake-up destroys the object being built. Small rule
 * classes play the engine's components; their requirements chain, so that a joint brings a
 * rigidbody and a transform with it. The wake-up tests put a callback into a static of the
 * rigidbody class and must clear it again, because the next rigidbody made would run it too.
 */
#include "tests/SceneManager/SceneFixture.h"

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

TEST_F(SceneTest, AddingComponentsFollowsTheClassRules)
{
    // An empty component list gives a game object without even a transform. The count of 2 below
    // is the renderer and the transform it brings.
    GameObject* go = CreateGameObjectWithComponents("Thing", {});
    ASSERT_NE(nullptr, go);
    core::string error;
    // The required transform comes first.
    Velmo::Component* renderer = AddComponents(*go, TypeOf<RuleMeshRenderer>(), &error);
    ASSERT_NE(nullptr, renderer);
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(2, go->GetComponentCount());
    EXPECT_EQ(TypeOf<Transform>(), go->GetComponentAtIndex(0).GetType());
    EXPECT_EQ(renderer, go->GetComponentPtrAtIndex(1));

    struct Refusal
    {
        const TypeRecord* type;
        const char* message;
    };
    // Refused in turn are a class that conflicts through a shared base, a second copy of a
    // component, a base class of one already present, and a class that is no component at all.
    const Refusal refusals[] = {
        { TypeOf<RuleSpriteRenderer>(), "Can't add component 'SpriteRenderer' to Thing because it conflicts with the existing 'MeshRenderer' derived component!" },
        { TypeOf<RuleMeshRenderer>(), "Can't add component 'MeshRenderer' to Thing because such a component is already added to the game object!" },
        { TypeOf<Transform>(), "Can't add component 'Transform' to Thing because such a component is already added to the game object!" },
        { TypeOf<RuleRenderer>(), "Can't add component 'Renderer' to Thing because such a component is already added to the game object!" },
        { TypeOf<GameObject>(), "Can't add component because 'GameObject' is not derived from Component." },
    };
    for (const Refusal& r : refusals)
    {
        // Emptied before each call, so that the message compared below comes from this refusal and
        // not from the one before.
        error = core::string();
        EXPECT_EQ(nullptr, AddComponents(*go, r.type, &error));
        EXPECT_EQ(core::string(r.message), error);
        // A refusal must leave the game object as it was, without a required component added on
        // the way.
        EXPECT_EQ(2, go->GetComponentCount());
    }
    GameObject* bare = CreateGameObjectWithComponents("Bare", {});
    error = core::string();
    // On a game object without renderers the abstract class gets its own message. On the first one
    // the same class was refused as already added, so that check comes before the one for abstract
    // classes.
    EXPECT_EQ(nullptr, AddComponents(*bare, TypeOf<RuleRenderer>(), &error));
    EXPECT_EQ(core::string("Cannot add component of type 'Renderer' because it is abstract. Add component of type that is derived from 'Renderer' instead."), error);

    // Classes that may occur more than once.
    EXPECT_NE(nullptr, AddComponents(*go, TypeOf<RuleBoxCollider>(), nullptr));
    EXPECT_NE(nullptr, AddComponents(*go, TypeOf<RuleBoxCollider>(), nullptr));
    EXPECT_EQ(4, go->GetComponentCount());

    error = core::string();
    // The message names the class without the part before the dot: "VelmoEngine.Nope" is reported
    // as 'Nope'.
    EXPECT_EQ(nullptr, AddComponentByName(*go, "VelmoEngine.Nope", &error));
    EXPECT_EQ(core::string("Can't add component because class 'Nope' doesn't exist!"), error);
    EXPECT_NE(nullptr, AddComponentByName(*bare, "VelmoEngine.BoxCollider", nullptr));
}

// Made with hide flags: the game object has them before its components are
// added, and it is activated only when asked.
TEST_F(SceneTest, AGameObjectMadeWithHideFlagsIsActivatedOnlyWhenAsked)
{
    const int kHideInHierarchy = 1;
    for (bool activate : { false, true })
    {
        SCOPED_TRACE(activate ? "activated" : "left inactive");
        GameObject* go = CreateGameObjectWithComponents("Hidden", activate, kHideInHierarchy, { "BoxCollider" });
        ASSERT_NE(nullptr, go);
        EXPECT_EQ(core::string("Hidden"), core::string(go->GetName()));
        EXPECT_EQ(activate, go->IsActive());
        EXPECT_EQ(kHideInHierarchy, go->GetHideFlags());
        Velmo::Component* collider = go->QueryComponent<RuleBoxCollider>();
        ASSERT_NE(nullptr, collider);
        // The flags of the game object are passed on to its components, including the transform
        // that was not asked for by name.
        EXPECT_EQ(kHideInHierarchy, collider->GetHideFlags());
        ASSERT_EQ(2, go->GetComponentCount()); // the transform it requires first
        EXPECT_EQ(kHideInHierarchy, go->GetComponentAtIndex(0).GetHideFlags());
    }
}

TEST_F(SceneTest, RequiredComponentsCannotBeRemoved)
{
    // One name gives three components, because the joint requires the rigidbody. What is required
    // is added first and so gets the lower index.
    GameObject* go = CreateGameObjectWithComponents("Body", { "Joint" });
    ASSERT_EQ(3, go->GetComponentCount()); // transform, rigidbody, joint
    Velmo::Component* body = go->QueryComponent<RuleRigidbody>();
    ASSERT_NE(nullptr, body);
    EXPECT_LT(go->GetComponentIndex(body), go->GetComponentIndex(go->QueryComponent<RuleJoint>()));
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*body, &error));
    EXPECT_EQ(core::string("Can't remove Rigidbody because Joint depends on it"), error);
    // Immediate destruction obeys the same rule as the query above, so the rigidbody stays until
    // the joint is gone.
    EXPECT_FALSE(DestroyObjectImmediate(body));
    EXPECT_TRUE(DestroyObjectImmediate(go->QueryComponent<RuleJoint>()));
    EXPECT_TRUE(CanRemoveComponent(*body, &error));
    // A successful check also empties the message left by the earlier refusal.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(CanRemoveComponent(*go->QueryTransform(), &error));
    // A position of 0 means that the message starts with this text; what follows it is left open.
    EXPECT_EQ(0u, error.find("Can't destroy Transform component of 'Body'."));
}

// A required component whose wake-up destroys its game object: the
// components after it are not added, and the new game object is not given
// back.
TEST_F(SceneTest, AddingStopsWhenAWakeUpDestroysTheGameObject)
{
    RuleRigidbody::onAwake = [](RuleRigidbody& body) { DestroyObjectImmediate(body.GetGameObjectPtr()); };
    // The joint first brings in the rigidbody, whose wake-up destroys the game object. The joint
    // and the box collider are then not added, and the result is null instead of a freed pointer.
    EXPECT_EQ(nullptr, CreateGameObjectWithComponents("Body", { "Joint", "BoxCollider" }));
    GameObject* go = CreateGameObjectWithComponents("Other", {});
    ASSERT_NE(nullptr, go);
    // Taken while the game object exists; after the next call the pointer may no longer be used.
    const int32_t id = go->GetInstanceID();
    EXPECT_EQ(nullptr, AddComponents(*go, TypeOf<RuleJoint>(), nullptr));
    // Cleared before the remaining checks, so that rigidbodies made later wake normally.
    RuleRigidbody::onAwake = nullptr;
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Searches every loaded joint, since one created but never attached would not show up through
    // the destroyed game object.
    dynamic_array<Object*> joints(kMemTempAlloc);
    FindObjectsOfType(TypeOf<RuleJoint>(), joints);
    EXPECT_TRUE(joints.empty());
}

// A component whose wake-up destroys it is not given back; the game object
// keeps the others.
TEST_F(SceneTest, AComponentThatDestroysItselfWhenWokenIsNotReturned)
{
    GameObject* go = CreateGameObjectWithComponents("Body", { "BoxCollider" });
    ASSERT_NE(nullptr, go);
    // Nothing requires the rigidbody here, so it may destroy itself; the EXPECT inside the
    // callback confirms that it did.
    RuleRigidbody::onAwake = [](RuleRigidbody& body) { EXPECT_TRUE(DestroyObjectImmediate(&body)); };
    EXPECT_EQ(nullptr, AddComponents(*go, TypeOf<RuleRigidbody>(), nullptr));
    RuleRigidbody::onAwake = nullptr;
    EXPECT_EQ(nullptr, go->QueryComponent<RuleRigidbody>());
    EXPECT_NE(nullptr, go->QueryComponent<RuleBoxCollider>());
}
