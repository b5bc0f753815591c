/*
 * Brings up the object model for each transform test and turns what the engine reports into lines
 * of text in one journal. Messages reach a Recorder component through RecordMessage, and hierarchy
 * changes arrive through callbacks stamped out per kind. SetUp registers types and callbacks
 * before any object is made, and TearDown undoes this in an order that lets objects leave their
 * scene. The factory functions build either woken objects with a Recorder or bare ones as a loader
 * would leave them.
 */
#include "TransformFixture.h"

#include <cmath>

#include "tests/Support/Runtime/TestRuntime.h"

TypeRecord Recorder::s_TypeRecord;
std::function<void(Recorder&)> Recorder::onDeactivate;
std::function<void(const std::string&, Recorder&)> Recorder::onMessage;
void Recorder::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Recorder>("Recorder", "", 114, 0)); }

// One list for the whole process, created on first use. It survives from test to test, which is
// why SetUp clears it, and references to it stay valid across clears.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float epsilon)
{
    EXPECT_NEAR(expected.x, actual.x, epsilon);
    EXPECT_NEAR(expected.y, actual.y, epsilon);
    EXPECT_NEAR(expected.z, actual.z, epsilon);
}

namespace
{
// Journals first and calls the hook last, because the hook may destroy the receiver or change the
// tree. The name is a copy, so it stays valid while the hook runs.
void RecordMessage(void* receiver, int messageIndex, MessageData&)
{
    Recorder* r = static_cast<Recorder*>(receiver);
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    const std::string name = id ? id->name : "?";
    Journal().push_back(name + ":" + r->GetName());
    if (Recorder::onMessage)
        Recorder::onMessage(name, *r);
}

// Writes one line per call, with the names joined by commas, so a batch of two nodes looks
// different from two calls: "kind4:a,b" against "kind4:a" and "kind4:b".
void JournalHierarchyChange(uint32_t kind, const TransformAccess* entries, uint32_t count)
{
    std::string line = "kind" + std::to_string(kind) + ":";
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i)
            line += ",";
        line += entries[i].hierarchy->transforms[entries[i].index]->GetName();
    }
    Journal().push_back(line);
}

// The callback receives only the entries and their count, so the kind is built into the function
// as a template argument.
template<uint32_t Kind>
void JournalKind(const TransformAccess* entries, uint32_t count)
{
    JournalHierarchyChange(Kind, entries, count);
}
}

void TransformTest::SetUp()
{
    // Started before the runtime, so that messages logged during startup are captured too.
    LogCapture::Begin();
    Journal().clear();
    TestRuntimeSetup setup;
    setup.gameManagerClasses = false;
    setup.jobSystem = true;
    setup.registerClasses = [] { Recorder::RegisterClass(); };
    // Needs the type index, so it runs as a hook after the types have been indexed and not with
    // the class registration.
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    const MessageIdentifier* messages[] = { &kBeforeTransformParentChanged, &kTransformParentChanged, &kTransformChildrenChanged,
                                            &kRectTransformRemoved, &kRectTransformDimensionsChange };
    // Callbacks for all five transform messages are set before Initialize is called on the
    // handler.
    for (const MessageIdentifier* m : messages)
        GetMessageHandler().SetMessageCallback(TypeOf<Recorder>(), *m, &RecordMessage, nullptr);
    GetMessageHandler().Initialize();
    m_SceneHooks.scene = &m_Scene;
    SetTransformSceneHooks(&m_SceneHooks);
}

void TransformTest::TearDown()
{
    // Cleared before the objects are destroyed: shutdown can send messages, and the handler may
    // refer to locals of a finished test.
    Recorder::onMessage = nullptr;
    // The scene hooks stay while the objects go: destroyed roots leave the scene.
    StopTestRuntime();
    SetTransformSceneHooks(nullptr);
    m_Scene.roots.Clear();
    LogCapture::End();
}

// The Recorder is added before parenting, so parenting and activation are journaled and then wiped
// by the final clear. Creating an object therefore discards earlier entries: make every object
// before the action whose messages are to be read.
Transform* TransformTest::Make(const char* name, Transform* parent, bool rect, bool active)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    const TypeRecord* type = rect ? TypeOf<UI::RectTransform>() : TypeOf<Transform>();
    Transform* t = static_cast<Transform*>(Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AddComponent(t);
    Recorder* recorder = static_cast<Recorder*>(Object::Produce(TypeOf<Recorder>(), TypeOf<Recorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponent(recorder);
    if (parent)
        t->SetParent(parent, kLocalPositionStays);
    if (active)
        go->Activate();
    Journal().clear();
    return t;
}

// Attaches the transform through the loading path. There is no Recorder, so the object journals no
// messages, and the journal is not cleared.
Transform* TransformTest::MakeLoaded(const char* name)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AttachComponentWhileLoading(t);
    return t;
}

// Writes both sides of the link by hand, as loaded data would have it. Parent pointer and child
// list must agree, so neither line may be used alone.
void TransformTest::LinkLoaded(Transform& parent, Transform& child)
{
    child.SetParentInternal(&parent);
    parent.GetChildrenInternal().push_back(&child);
}

int TransformTest::RegisterJournalingHierarchySystem(uint32_t kinds, Transform& anyInTree)
{
    TransformHierarchyChangeCallback callback = nullptr;
    // Maps the runtime mask to a function compiled for it. A combination of kinds has no function
    // of its own and is journaled as "kind255:".
    switch (kinds)
    {
        case 1: callback = &JournalKind<1>; break;
        case 2: callback = &JournalKind<2>; break;
        case 4: callback = &JournalKind<4>; break;
        case 8: callback = &JournalKind<8>; break;
        default: callback = &JournalKind<0xFF>; break;
    }
    const int slot = GetTransformHierarchyChangeDispatch().RegisterSystem(kinds, callback);
    TransformHierarchy& h = *anyInTree.GetHierarchy();
    // Follows the next links from the root at 0 until -1. Only nodes in the block now are marked;
    // one added later is not marked here.
    for (int n = 0; n != -1; n = h.next[n])
        TransformHierarchyChangeDispatch::SetSystemInterested(h, n, slot, true);
    return slot;
}
