/*
 * Defines message identifiers at namespace scope, sets callbacks for them per class, sends the
 * messages to game objects and checks which components heard them. The recording callbacks append
 * to one shared list, so its order is the order of delivery. Each delivery test sets its callbacks
 * first, then calls Initialize, and only then asks about handlers or sends. Errors and warnings
 * are checked through the log.
 */
#include "ObjectModelFixture.h"

#include <cstring>

namespace
{
// Z is defined before A, yet A must get index 0 and Z index 1, so definition order cannot be what
// decides the index.
MessageIdentifier kTestTrackedZ("OnTestTrackedZ", MessageIdentifier::kTrackedMessage | MessageIdentifier::kSendToScripts);
MessageIdentifier kTestTrackedA("OnTestTrackedA", MessageIdentifier::kTrackedMessage | MessageIdentifier::kSendToScripts, nullptr);
MessageIdentifier kTestScriptMessage("OnTestScriptMessage", MessageIdentifier::kSendToScripts);
MessageIdentifier kTestEngineMessage("OnTestEngineMessage", MessageIdentifier::kNoOptions);
// The leading 'k' (0x6B) is above 'O' (0x4F) in byte order, which puts this name behind those that
// start with "On".
MessageIdentifier kTestLowerCase("kOnTestLowerCase", MessageIdentifier::kNoOptions);
// Two definitions of one message that disagree on the parameter.
MessageIdentifier kTestConflictA("OnTestConflict", MessageIdentifier::kNoOptions, nullptr);
MessageIdentifier kTestConflictB("OnTestConflict", MessageIdentifier::kNoOptions, &Object::s_TypeRecord);
// Two definitions that agree on the parameter and disagree on the options.
MessageIdentifier kTestOptionsA("OnTestOptions", MessageIdentifier::kNoOptions, nullptr);
MessageIdentifier kTestOptionsB("OnTestOptions", MessageIdentifier::kSendToScripts, nullptr);

// Keeps the receiver's class name and not its pointer, so a record can still be compared after a
// callback has destroyed objects.
struct Delivery
{
    std::string receiver;
    std::string message;
};
// Shared by all tests in the process; SetUp empties it, and a test that sends in several rounds
// clears it between them.
std::vector<Delivery> s_Deliveries;

void RecordDelivery(void* receiver, int messageIndex, MessageData& data)
{
    // The receiver arrives as a void pointer and is cast to Object here but to Velmo::Component in
    // the callbacks below. Both casts give the right address only while the Object base sits at
    // the start of a component.
    Object* o = static_cast<Object*>(receiver);
    s_Deliveries.push_back(Delivery{ o->GetType()->className, GetMessageHandler().GetIdentifier(messageIndex)->name });
}

// Adds a box collider to its game object the first time it hears a message.
void AddColliderOnMessage(void* receiver, int messageIndex, MessageData& data)
{
    // Recording before the collider is added puts the renderer's delivery at position 0 and the
    // collider's own at position 1.
    RecordDelivery(receiver, messageIndex, data);
    Velmo::Component* c = static_cast<Velmo::Component*>(receiver);
    GameObject& go = c->GetGameObject();
    // Without this check every further message would add one more collider.
    if (!go.QueryComponentByType(TypeOf<TestBoxCollider>()))
    {
        Velmo::Component* box = static_cast<Velmo::Component*>(Object::Produce(nullptr, TypeOf<TestBoxCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
        go.AddComponent(box);
    }
}

// SetUp does not reset this flag, so a test that clears it has to set it back before it ends.
bool s_ScriptCanHandle = true;
bool ScriptCanHandle(void*, int, MessageData&) { return s_ScriptCanHandle; }

class MessageHandlerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
        // Clearing last drops records left by an earlier test along with anything recorded during
        // start-up.
        s_Deliveries.clear();
    }
    MessageHandler& Handler() { return GetMessageHandler(); }
};
}

TEST_F(MessageHandlerTest, TrackedMessagesComeFirstThenNamesInByteOrder)
{
    EXPECT_EQ(kTestTrackedA.messageIndex, 0);
    EXPECT_EQ(kTestTrackedZ.messageIndex, 1);
    // With two tracked messages at indices 0 and 1, an index below this count means the message is
    // tracked.
    EXPECT_EQ(GetTrackedMessageCount(), 2);
    EXPECT_LT(kDidAddComponent.messageIndex, kDidRemoveComponent.messageIndex);
    EXPECT_LT(kLayersChanged.messageIndex, kTestEngineMessage.messageIndex);
    // Lower-case names sort after upper-case ones.
    EXPECT_EQ(kTestLowerCase.messageIndex, static_cast<int>(GetMessageIdentifiers().size()) - 1);
    // An index is the identifier's position in the list, with no gaps.
    for (size_t i = 0; i < GetMessageIdentifiers().size(); ++i)
        EXPECT_EQ(GetMessageIdentifiers()[i]->messageIndex, static_cast<int>(i));
    EXPECT_TRUE(LogContains("There are conflicting definitions of the message: OnTestConflict. The parameter of one message has to be the same across all definitions of that message."));
    // Each disagreement has its own error, logged only for it.
    EXPECT_TRUE(LogContains("There are conflicting options of the message: OnTestOptions"));
    // The options pair shares a null parameter and the conflict pair shares its options, so
    // neither name may turn up under the other error.
    EXPECT_FALSE(LogContains("There are conflicting definitions of the message: OnTestOptions"));
    EXPECT_FALSE(LogContains("There are conflicting options of the message: OnTestConflict"));
}

TEST_F(MessageHandlerTest, ClassCallbacksDefaultsAndInheritance)
{
    // TestRenderer handles the engine message; MeshRenderer inherits it.
    // BoxCollider acts as a script class with only a default callback.
    Handler().SetMessageCallback(TypeOf<TestRenderer>(), kTestEngineMessage, &RecordDelivery, nullptr);
    // The default callback stands in only for messages with kSendToScripts. The table below
    // therefore expects this one type to handle OnTestScriptMessage, which has the flag, and not
    // OnTestEngineMessage, which lacks it.
    Handler().SetDefaultCallbacks(TypeOf<TestBoxCollider>(), &RecordDelivery, &ScriptCanHandle);
    Handler().Initialize();

    struct Case
    {
        const TypeRecord* type;
        const MessageIdentifier* message;
        bool handles;
    };
    const Case cases[] = {
        { TypeOf<TestRenderer>(), &kTestEngineMessage, true },
        { TypeOf<TestMeshRenderer>(), &kTestEngineMessage, true },
        { TypeOf<TestTransform>(), &kTestEngineMessage, false },
        { TypeOf<TestBoxCollider>(), &kTestScriptMessage, true },
        { TypeOf<TestBoxCollider>(), &kTestEngineMessage, false },
        { TypeOf<TestCollider>(), &kTestScriptMessage, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Handler().HasMessageCallback(c.type->runtimeTypeIndex, c.message->messageIndex), c.handles)
            << c.type->className << " " << c.message->name;

    GameObject* go = NewGameObject("go");
    AddNew<TestMeshRenderer>(*go);
    AddNew<TestBoxCollider>(*go);
    MessageData none;
    go->SendMessageAny(kTestEngineMessage, none);
    go->SendMessageAny(kTestScriptMessage, none);
    // Two messages to two components give two deliveries and not four, because each message has a
    // handler on just one of them. Stopping here on a wrong count also protects the indexing
    // below.
    ASSERT_EQ(s_Deliveries.size(), 2u);
    EXPECT_EQ(s_Deliveries[0].receiver, "MeshRenderer");
    EXPECT_EQ(s_Deliveries[0].message, "OnTestEngineMessage");
    EXPECT_EQ(s_Deliveries[1].receiver, "BoxCollider");
    EXPECT_EQ(s_Deliveries[1].message, "OnTestScriptMessage");

    // A class callback answers for certain; the default one asks its query.
    EXPECT_TRUE(go->WillHandleMessage(kTestEngineMessage));
    EXPECT_TRUE(go->WillHandleMessage(kTestScriptMessage));
    // HasMessageCallback depends on the class alone, while WillHandleMessage runs the query for
    // the default callback, so flipping the flag changes the answer without a new Initialize.
    s_ScriptCanHandle = false;
    EXPECT_FALSE(go->WillHandleMessage(kTestScriptMessage));
    s_ScriptCanHandle = true;
    // The flag is true again, so a false here means that no callback was found and not that the
    // query declined.
    EXPECT_FALSE(go->WillHandleMessage(kLayersChanged));
}

TEST_F(MessageHandlerTest, ParameterTypeMismatchIsRefused)
{
    // The callback claims a GameObject parameter while the message carries a Component. The entry
    // is dropped with an error, so the class ends up with no handler for it.
    Handler().SetMessageCallback(TypeOf<TestMeshRenderer>(), kDidAddComponent, &RecordDelivery, TypeOf<GameObject>());
    Handler().Initialize();
    EXPECT_FALSE(Handler().HasMessageCallback(TypeOf<TestMeshRenderer>()->runtimeTypeIndex, kDidAddComponent.messageIndex));
    EXPECT_TRUE(LogContains("The message: OnDidAddComponent in the class with type index:"));
    EXPECT_TRUE(LogContains("uses a parameter type that is different from the message's parameter type: GameObject != Component."));
}

TEST_F(MessageHandlerTest, DeliveryReachesComponentsAddedByACallback)
{
    Handler().SetMessageCallback(TypeOf<TestMeshRenderer>(), kTestEngineMessage, &AddColliderOnMessage, nullptr);
    Handler().SetMessageCallback(TypeOf<TestBoxCollider>(), kTestEngineMessage, &RecordDelivery, nullptr);
    Handler().Initialize();

    GameObject* go = NewGameObject("go");
    AddNew<TestMeshRenderer>(*go);
    MessageData none;
    // The call returns the mask it replaces, which is put back right after the send so that the
    // later sends run without the restriction.
    const int previous = SetDisallowedCallMask(kDisallowSendMessage);
    go->SendMessageAny(kTestEngineMessage, none);
    SetDisallowedCallMask(previous);
    // The collider did not exist when the send began, so a loop over a component count taken at
    // the start would leave only one record.
    ASSERT_EQ(s_Deliveries.size(), 2u);
    EXPECT_EQ(s_Deliveries[1].receiver, "BoxCollider");
    // Sending while disallowed warns and still delivers.
    EXPECT_TRUE(LogContains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"));

    // A game object whose components handle nothing calls nothing.
    s_Deliveries.clear();
    GameObject* quiet = NewGameObject("quiet");
    quiet->SendMessageAny(kTestEngineMessage, none);
    SendMessageToObject(*quiet, kTestEngineMessage, none);
    EXPECT_TRUE(s_Deliveries.empty());
}

namespace
{
// Destroys its own game object the first time it hears a message.
void DestroyGameObjectOnMessage(void* receiver, int messageIndex, MessageData& data)
{
    // The record reads the receiver's type, so it has to be made before the next line destroys
    // things.
    RecordDelivery(receiver, messageIndex, data);
    DestroyObject(static_cast<Velmo::Component*>(receiver)->GetGameObjectPtr());
}
}

TEST_F(MessageHandlerTest, DeliveryEndsWhenACallbackDestroysTheGameObject)
{
    Handler().SetMessageCallback(TypeOf<TestMeshRenderer>(), kTestEngineMessage, &DestroyGameObjectOnMessage, nullptr);
    Handler().SetMessageCallback(TypeOf<TestBoxCollider>(), kTestEngineMessage, &RecordDelivery, nullptr);
    Handler().Initialize();

    GameObject* go = NewGameObject("go");
    Velmo::Component* renderer = AddNew<TestMeshRenderer>(*go);
    // The collider has a handler too, so a delivery that carried on after the destruction would
    // show up as a second record.
    Velmo::Component* collider = AddNew<TestBoxCollider>(*go);
    MessageData none;
    go->SendMessageAny(kTestEngineMessage, none);
    ASSERT_EQ(1u, s_Deliveries.size());
    EXPECT_EQ("MeshRenderer", s_Deliveries[0].receiver);
    // The game object is gone after the send, so `go` must not be used here; the components are
    // destroyed through the pointers kept from their creation.
    DestroyObject(renderer);
    DestroyObject(collider);
}
