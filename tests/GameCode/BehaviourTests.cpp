#include "GameCodeFixture.h"

#include <functional>
#include <map>

#include "Runtime/BaseClasses/BehaviourCallGeneration.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/Transform.h"

namespace
{
std::vector<std::string> Updates()
{
    std::vector<std::string> out;
    for (const std::string& entry : ScriptJournal())
        if (entry.size() > 7 && entry.compare(entry.size() - 7, 7, ":update") == 0)
            out.push_back(entry.substr(0, entry.size() - 7));
    return out;
}

std::vector<std::string> Frame()
{
    ScriptJournal().clear();
    GetBehaviourManager().Update();
    return Updates();
}
}

TEST_F(GameCodeTest, UpdatesRunInExecutionOrderThenIntegrationOrder)
{
    const struct { const char* name; int order; } scripts[] = { { "fifty", 50 }, { "first", -100 }, { "zeroA", 0 }, { "zeroB", 0 } };
    for (const auto& s : scripts)
        AddScript(*NewGameObject(s.name), s.name, s.order);
    const std::vector<std::string> expected = { "first", "zeroA", "zeroB", "fifty" };
    EXPECT_EQ(expected, Frame());
    EXPECT_EQ(expected, Frame());

    ScriptJournal().clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(8u, ScriptJournal().size());
    EXPECT_EQ("first:fixed", ScriptJournal()[0]);
    EXPECT_EQ("fifty:late", ScriptJournal()[7]);
}

TEST_F(GameCodeTest, MembershipFollowsEnabledAndActive)
{
    GameObject* go = NewGameObject("a");
    TestScript* script = AddScript(*go, "a");
    EXPECT_TRUE(script->IsAddedToManager());
    EXPECT_EQ(1, script->addCount);

    script->SetEnabled(true); // already enabled
    EXPECT_EQ(1, script->addCount);
    EXPECT_EQ(0, script->removeCount);

    script->SetEnabled(false);
    EXPECT_EQ(1, script->removeCount);
    EXPECT_TRUE(Frame().empty());
    script->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{ "a" }), Frame());

    go->Deactivate(0);
    EXPECT_FALSE(script->IsAddedToManager());
    EXPECT_EQ(2, script->removeCount);
    script->SetEnabled(false); // on an inactive game object: the flag only
    EXPECT_FALSE(script->GetEnabled());
    EXPECT_EQ(2, script->removeCount);
    EXPECT_EQ(2, script->addCount);
    go->Activate();
    EXPECT_FALSE(script->IsAddedToManager());
    script->SetEnabled(true);
    EXPECT_TRUE(script->IsAddedToManager());
    EXPECT_EQ((std::vector<std::string>{ "a" }), Frame());
}

TEST_F(GameCodeTest, ChangesDuringAPass)
{
    TestScript* a = AddScript(*NewGameObject("a"), "a");
    TestScript* c = AddScript(*NewGameObject("c"), "c");
    TestScript* d = AddScript(*NewGameObject("d"), "d");
    GameObject* bObject = NewGameObject("b");
    TestScript* b = AddScript(*bObject, "b");
    b->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{ "a", "c", "d" }), Frame());

    // a enables b and disables c, which comes later in the same queue.
    a->onUpdate = [&] {
        b->SetEnabled(true);
        c->SetEnabled(false);
    };
    EXPECT_EQ((std::vector<std::string>{ "a", "d" }), Frame());
    a->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{ "a", "d", "b" }), Frame());

    // d destroys itself; the pass goes on with the next member.
    GameObject* dObject = d->GetGameObjectPtr();
    d->onUpdate = [&] { DestroyObject(d); };
    EXPECT_EQ((std::vector<std::string>{ "a", "d", "b" }), Frame());
    EXPECT_EQ((std::vector<std::string>{ "a", "b" }), Frame());
    (void)dObject;
}

// The member right after the running one is the one the walk has already
// looked at; whatever the running member does to it must still count.
TEST_F(GameCodeTest, ChangesToTheNextMembersDuringAPass)
{
    enum Action
    {
        kDisableNext,
        kDisableAndEnableNext,
        kDestroyNext,
        kDisableNextTwo,
        kDisableFirst
    };
    const struct
    {
        Action action;
        std::vector<std::string> pass;
        std::vector<std::string> after;
    } cases[] = {
        {kDisableNext, {"a", "c"}, {"a", "c"}},
        {kDisableAndEnableNext, {"a", "c"}, {"a", "c", "b"}},
        {kDestroyNext, {"a", "c"}, {"a", "c"}},
        {kDisableNextTwo, {"a"}, {"a"}},
        {kDisableFirst, {"a", "b", "c"}, {"b", "c"}},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.action);
        GameObject* objects[3];
        TestScript* scripts[3];
        for (int i = 0; i < 3; ++i)
        {
            const char name[2] = {static_cast<char>('a' + i), 0};
            objects[i] = NewGameObject(name);
            scripts[i] = AddScript(*objects[i], name);
        }
        Frame();
        TestScript* actor = testCase.action == kDisableFirst ? scripts[2] : scripts[0];
        bool acted = false;
        actor->onUpdate = [&] {
            if (acted)
                return;
            acted = true;
            switch (testCase.action)
            {
                case kDisableNext: scripts[1]->SetEnabled(false); break;
                case kDisableAndEnableNext:
                    scripts[1]->SetEnabled(false);
                    scripts[1]->SetEnabled(true);
                    break;
                case kDestroyNext:
                    DestroyObject(scripts[1]);
                    scripts[1] = nullptr;
                    break;
                case kDisableNextTwo:
                    scripts[1]->SetEnabled(false);
                    scripts[2]->SetEnabled(false);
                    break;
                case kDisableFirst: scripts[0]->SetEnabled(false); break;
            }
        };
        EXPECT_EQ(testCase.pass, Frame());
        EXPECT_EQ(testCase.after, Frame());
        for (TestScript* script : scripts)
            if (script)
                DestroyObject(script);
        EXPECT_TRUE(Frame().empty());
    }
}

// Members that leave between passes give up their places; those behind
// them move up, and each still leaves and joins by its own place.
TEST_F(GameCodeTest, LeavingMembersMakeRoom)
{
    TestScript* scripts[5];
    for (int i = 0; i < 5; ++i)
    {
        const char name[2] = {static_cast<char>('a' + i), 0};
        scripts[i] = AddScript(*NewGameObject(name), name);
    }
    Frame();
    scripts[1]->SetEnabled(false);
    scripts[3]->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "e"}), Frame());
    scripts[4]->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Frame());
    scripts[1]->SetEnabled(true);
    scripts[4]->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b", "e"}), Frame());
    DestroyObject(scripts[2]);
    scripts[0]->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"b", "e"}), Frame());
}

// A pass of the same manager started from inside a member's update: it
// integrates what joined so far and calls the members already visited and
// the new ones; the outer pass then goes on with the members it had still
// to visit, which the inner pass could take out of it, and every member
// keeps its place after those the inner pass called.
TEST_F(GameCodeTest, APassStartedInsideAPass)
{
    TestScript* a = AddScript(*NewGameObject("a"), "a");
    TestScript* b = AddScript(*NewGameObject("b"), "b");
    AddScript(*NewGameObject("c"), "c");
    TestScript* d = AddScript(*NewGameObject("d"), "d");
    TestScript* p = AddScript(*NewGameObject("p"), "p");
    p->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Frame());

    int nested = 0;
    a->onUpdate = [&] { p->SetEnabled(true); };
    b->onUpdate = [&] {
        if (nested++ == 0)
            GetBehaviourManager().Update();
    };
    p->onUpdate = [&] { d->SetEnabled(false); };
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b", "p", "c"}), Frame());
    a->onUpdate = nullptr;
    b->onUpdate = nullptr;
    p->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"a", "b", "p", "c"}), Frame());
    d->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "p", "c", "d"}), Frame());
}

// Two passes deep: a member that joins inside the first inner pass is
// integrated by the second and keeps its place before the members the
// outer pass still had to visit.
TEST_F(GameCodeTest, PassesNestedTwoDeep)
{
    TestScript* a = AddScript(*NewGameObject("a"), "a");
    TestScript* b = AddScript(*NewGameObject("b"), "b");
    AddScript(*NewGameObject("c"), "c");
    TestScript* p = AddScript(*NewGameObject("p"), "p");
    p->SetEnabled(false);
    Frame();

    int aCalls = 0;
    int bCalls = 0;
    a->onUpdate = [&] {
        if (++aCalls == 2)
            p->SetEnabled(true);
    };
    b->onUpdate = [&] {
        if (++bCalls <= 2)
            GetBehaviourManager().Update();
    };
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b", "a", "b", "p", "c"}), Frame());
    a->onUpdate = nullptr;
    b->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"a", "b", "p", "c"}), Frame());
}

// A member that gives the manager a direct call gets it in place of its
// update until the behaviour call generation steps; one that leaves and
// joins again starts without it.
TEST_F(GameCodeTest, DirectCallsLastWhileTheGenerationStands)
{
    static std::vector<std::string>* s_Journal = &ScriptJournal();
    SetBehaviourDirectRun([](BehaviourDirectRun& run) {
        RunBehaviourDirectCalls(run, [](const BehaviourUpdateQueue::Entry& entry) {
            s_Journal->push_back(std::string(static_cast<TestScript*>(entry.target)->GetName()) + ":direct " +
                                 std::to_string(entry.logContext) + ":update");
        });
    });
    TestScript* a = AddScript(*NewGameObject("a"), "a");
    AddScript(*NewGameObject("b"), "b");
    a->onUpdate = [a] { a->updateNode.SetDirectCall(a, nullptr, 7); };
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Frame());
    EXPECT_EQ((std::vector<std::string>{"a:direct 7", "b"}), Frame());
    EXPECT_EQ((std::vector<std::string>{"a:direct 7", "b"}), Frame());
    StepBehaviourCallGeneration();
    a->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Frame());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Frame());

    a->onUpdate = [a] { a->updateNode.SetDirectCall(a, nullptr, 7); };
    Frame();
    a->onUpdate = nullptr;
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Frame());
    SetBehaviourDirectRun(nullptr);
}

// The manager's direct calls keep every rule of a pass: members leaving and
// joining during a run, passes started inside a direct call, members that
// must go through their update again. Each case's frames give the same
// updates with the members updated through their behaviours and with the
// members giving the manager their direct calls at each update.
TEST_F(GameCodeTest, DirectRunsKeepTheRulesOfAPass)
{
    static std::vector<std::string>* s_Journal = &ScriptJournal();
    SetBehaviourDirectRun([](BehaviourDirectRun& run) {
        RunBehaviourDirectCalls(run, [](const BehaviourUpdateQueue::Entry& entry) {
            TestScript* script = static_cast<TestScript*>(entry.target);
            s_Journal->push_back(std::string(script->GetName()) + ":update");
            if (script->onUpdate)
                script->onUpdate();
        });
    });
    typedef std::vector<std::string> Names;
    enum Case
    {
        kPassInsideAPass,
        kPassesTwoDeep,
        kLeaveAndJoinWithoutAStep,
        kJoinAndPassInsideARun,
        kLaterMemberDisabled
    };
    const struct
    {
        Case change;
        std::vector<Names> frames;
    } cases[] = {
        {kPassInsideAPass, {{"a", "b", "a", "b", "p", "c"}, {"a", "b", "p", "c"}}},
        {kPassesTwoDeep, {{"a", "b", "a", "b", "a", "b", "p", "c"}, {"a", "b", "p", "c"}}},
        {kLeaveAndJoinWithoutAStep, {{"a", "b"}, {"a", "b", "p", "d"}}},
        {kJoinAndPassInsideARun, {{"a", "b", "a", "b", "p", "c", "d"}, {"a", "b", "p", "c", "d"}}},
        {kLaterMemberDisabled, {{"a", "b", "d"}, {"a", "b", "d"}}},
    };
    for (bool direct : {false, true})
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE(testing::Message() << "case " << testCase.change << (direct ? ", direct" : ", through the behaviours"));
            std::map<std::string, std::function<void()> > actions;
            std::vector<TestScript*> scripts;
            for (const char* name : {"a", "b", "c", "d", "p"})
            {
                TestScript* script = AddScript(*NewGameObject(name), name);
                script->onUpdate = [script, direct, &actions] {
                    if (direct)
                        script->updateNode.SetDirectCall(script, nullptr, 0);
                    if (std::function<void()>& action = actions[script->GetName()])
                        action();
                };
                scripts.push_back(script);
            }
            TestScript *b = scripts[1], *c = scripts[2], *d = scripts[3], *p = scripts[4];
            p->SetEnabled(false);
            Frame();
            Frame();
            int aCalls = 0, bCalls = 0;
            switch (testCase.change)
            {
                case kPassInsideAPass:
                    actions["a"] = [&] {
                        if (aCalls++ == 0)
                            p->SetEnabled(true);
                    };
                    actions["b"] = [&] {
                        if (bCalls++ == 0)
                            GetBehaviourManager().Update();
                    };
                    actions["p"] = [&] { d->SetEnabled(false); };
                    break;
                case kPassesTwoDeep:
                    actions["a"] = [&] {
                        if (++aCalls == 2)
                            p->SetEnabled(true);
                    };
                    actions["b"] = [&] {
                        if (++bCalls <= 2)
                            GetBehaviourManager().Update();
                    };
                    actions["p"] = [&] { d->SetEnabled(false); };
                    break;
                case kLeaveAndJoinWithoutAStep:
                    // Memberships changed with no generation step: a hole
                    // and a waiting member inside a run.
                    actions["b"] = [&] {
                        if (bCalls++ > 0)
                            return;
                        c->updateNode.RemoveFromList();
                        d->updateNode.RemoveFromList();
                        GetBehaviourManager().AddBehaviour(p->updateNode, 0);
                        GetBehaviourManager().AddBehaviour(d->updateNode, 0);
                    };
                    break;
                case kJoinAndPassInsideARun:
                    // A member joins and a pass inside the call takes it in:
                    // the entries move under the run.
                    actions["b"] = [&] {
                        if (bCalls++ > 0)
                            return;
                        GetBehaviourManager().AddBehaviour(p->updateNode, 0);
                        GetBehaviourManager().Update();
                    };
                    break;
                case kLaterMemberDisabled:
                    actions["b"] = [&] {
                        if (bCalls++ == 0)
                            c->SetEnabled(false);
                    };
                    break;
            }
            for (const Names& expected : testCase.frames)
                EXPECT_EQ(expected, Frame());
            actions.clear();
            for (TestScript* script : scripts)
            {
                GameObject* go = script->GetGameObjectPtr();
                DestroyObject(script);
                DestroyObject(go);
            }
            EXPECT_TRUE(Frame().empty());
        }
    SetBehaviourDirectRun(nullptr);
}

// What a member's update reaches depends on its game object's active state
// and on its link to it: every change of either steps the generation.
TEST_F(GameCodeTest, ActivationAndComponentLinksStepTheGeneration)
{
    GameObject* go = NewGameObject("g");
    TestScript* script = AddScript(*go, "s");
    GameObject* child = NewGameObject("c", true, true);
    GameObject* parent = NewGameObject("p", true, true);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"deactivate", [&] { go->Deactivate(0); }},
        {"activate", [&] { go->Activate(); }},
        {"parent deactivated", [&] { parent->Deactivate(0); }},
        {"component destroyed", [&] { DestroyObject(script); }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.change);
        const uint32_t before = GetBehaviourCallGeneration();
        change.apply();
        EXPECT_NE(before, GetBehaviourCallGeneration());
    }
}

TEST_F(GameCodeTest, FixedUpdatesWaitForTheirFirstPass)
{
    TestScript* script = AddScript(*NewGameObject("f"), "f");
    ASSERT_TRUE(script->fixedNode.IsInList());
    // No fixed pass has run: no FixedUpdate yet; the first pass integrates it.
    EXPECT_TRUE(ScriptJournal().empty());
    GetFixedBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{ "f:fixed" }), ScriptJournal());
}

// Members waiting for the fixed manager's first pass may leave and join
// again any number of times: each keeps the place of its last joining.
TEST_F(GameCodeTest, WaitingMembersKeepTheOrderOfTheirLastJoining)
{
    TestScript* a = AddScript(*NewGameObject("a"), "a");
    TestScript* b = AddScript(*NewGameObject("b"), "b");
    AddScript(*NewGameObject("c"), "c");
    for (int i = 0; i < 100; ++i)
    {
        b->SetEnabled(false);
        b->SetEnabled(true);
    }
    a->SetEnabled(false);
    a->SetEnabled(true);
    ScriptJournal().clear();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{"c:fixed", "b:fixed", "a:fixed"}), ScriptJournal());
}

TEST_F(GameCodeTest, StoredDisabledBehaviourJoinsNoManager)
{
    GameObject* go = NewGameObject("s");
    TestScript* source = AddScript(*go, "s");
    source->SetEnabled(false);
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
    EXPECT_EQ(0u, data.size() % 4);
    EXPECT_EQ(0, data[data.size() - 4]);

    TestScript* loaded = static_cast<TestScript*>(Object::Produce(TypeOf<TestScript>(), TypeOf<TestScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*loaded, data, kNoTransferInstructionFlags));
    EXPECT_FALSE(loaded->GetEnabled());
    go->AttachComponentWhileLoading(loaded);
    loaded->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(loaded->IsAddedToManager());
    EXPECT_EQ(0, loaded->addCount);
}

#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Support/StoredForm.h"

namespace
{
TypeTreeIterator FindChild(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator c = parent.Children(); !c.IsNull(); c = c.Next())
        if (std::string(c.Name()) == name)
            return c;
    return TypeTreeIterator();
}

// A behaviour as an older file may hold it: the enabled flag stored as some
// other type.
template<class Stored>
struct StoredBehaviour
{
    Stored m_Enabled;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

// The stored value's tree and bytes, read into the behaviour through that tree.
template<class Stored>
void ReadStoredEnabled(Stored value, Behaviour& behaviour)
{
    StoredBehaviour<Stored> stored{ value };
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "TestScript", tree, bytes);
    EXPECT_TRUE(ReadThroughTypeTree(tree, bytes, behaviour));
}
}

TEST_F(GameCodeTest, EnabledFlagTypeTreeAndConvertingRead)
{
    GameObject* go = NewGameObject("s");
    TestScript* script = AddScript(*go, "s");
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, script, sizeof(*script));
    script->VirtualRedirectTransfer(builder);
    TypeTreeIterator enabled = FindChild(tree.Root(), "m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ("UInt8", enabled.Type());
    EXPECT_EQ(1, enabled.ByteSize());
    EXPECT_EQ(257u, enabled.MetaFlags() & ~static_cast<UInt32>(kAlignBytesFlag));
    EXPECT_NE(0u, enabled.MetaFlags() & kAlignBytesFlag); // aligned to 4 after it
    EXPECT_TRUE(enabled.Next().IsNull());

    // The stored type as it is, or converted from an older one; a file
    // without the field leaves the flag alone. (Registering the conversions
    // again replaces them with themselves.)
    RegisterBuiltinConverters();
    TestScript* loaded = static_cast<TestScript*>(Object::Produce(TypeOf<TestScript>(), TypeOf<TestScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    const struct
    {
        const char* what;
        std::function<void()> read;
        bool enabled;
    } cases[] = {
        { "UInt8 0", [&] { ReadStoredEnabled<UInt8>(0, *loaded); }, false },
        { "UInt8 1", [&] { ReadStoredEnabled<UInt8>(1, *loaded); }, true },
        { "int 0", [&] { ReadStoredEnabled<SInt32>(0, *loaded); }, false },
        { "bool true", [&] { ReadStoredEnabled<bool>(true, *loaded); }, true },
        { "UInt16 0", [&] { ReadStoredEnabled<UInt16>(0, *loaded); }, false },
        { "int 1", [&] { ReadStoredEnabled<SInt32>(1, *loaded); }, true },
    };
    for (const auto& c : cases)
    {
        c.read();
        EXPECT_EQ(c.enabled, loaded->GetEnabled()) << c.what;
    }
    TypeTree empty;
    TypeTreeBuilder emptyBuilder(empty, kNoTransferInstructionFlags);
    StoredBehaviour<UInt8> none{ 0 };
    emptyBuilder.TransferRoot(none, "TestScript");
    empty.SetFieldName(empty.Root().Children(), "m_Other");
    // A stored 1 under another name: a read that ignored the names would
    // enable it, one that reset missing fields would enable it too.
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    bytes.push_back(1);
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(0);
    ReadStoredEnabled<UInt8>(0, *loaded);
    ASSERT_FALSE(loaded->GetEnabled());
    EXPECT_TRUE(ReadThroughTypeTree(empty, bytes, *loaded));
    EXPECT_FALSE(loaded->GetEnabled()) << "field missing";
}
