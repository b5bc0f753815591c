/*
 * Checks how the type registry numbers, finds and registers classes. Most tests first call
 * Start(), then compare TypeRecord pointers, which works because a class is represented by one
 * record. The indices assigned there are what the derivation checks, the runtime type table and
 * the attribute sets rest on. Several tests register further classes through a
 * TypeRegistrationDesc, whose init part describes the class and whose type pointer names the
 * record that lookups later return.
 */
#include "ObjectModelFixture.h"

#include <set>
#include <thread>

namespace
{
// Carries the same 64-bit value as the entry in kBoxAttributes. That shared value is what ties the
// class to this kind, so the two must change together.
TypeAttributeKind s_TestAttributeKind(0x5445535441545452ull);
// The class description takes a pointer to this array and a separate count, so the array sits at
// namespace scope and outlives the registration.
const TypeAttribute kBoxAttributes[] = { { 0x5445535441545452ull, nullptr } };

class TypeRegistryTest : public ObjectModelTest
{
};
}

TEST_F(TypeRegistryTest, IndicesAreDepthFirstWithChildrenByName)
{
    Start();
    const TypeRecord* object = TypeOf<Object>();
    // Index 0 with a count of 11 means that Object's range is 0 to 10.
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    // Object's range holds every registered class derived from it: Object,
    // EditorExtension, Component, GameObject, the seven test classes.
    EXPECT_EQ(object->descendantCount, 11u);
    // With Object's range ending at 10, the 12 pseudo types are left with indices 11 to 22,
    // outside it.
    EXPECT_EQ(GetRuntimeTypes().count, 11u + 12u); // and the pseudo types

    // Children of Object in name order: EditorExtension < TestAsset.
    EXPECT_EQ(TypeOf<EditorExtension>()->runtimeTypeIndex, 1u);
    EXPECT_LT(TypeOf<EditorExtension>()->runtimeTypeIndex, TypeOf<TestAsset>()->runtimeTypeIndex);
    // Component's children: Collider < Renderer < Transform.
    EXPECT_LT(TypeOf<TestCollider>()->runtimeTypeIndex, TypeOf<TestRenderer>()->runtimeTypeIndex);
    EXPECT_LT(TypeOf<TestRenderer>()->runtimeTypeIndex, TypeOf<TestTransform>()->runtimeTypeIndex);
    // The count includes the class itself: TestTransform and TestRectTransform make 2, while a
    // leaf such as TestMeshRenderer has 1.
    EXPECT_EQ(TypeOf<TestTransform>()->descendantCount, 2u);
    EXPECT_EQ(TypeOf<TestMeshRenderer>()->descendantCount, 1u);

    // A type's position in the table equals its index, so an index can be turned back into its
    // record by plain array access.
    for (uint32_t i = 0; i < GetRuntimeTypes().count; ++i)
        EXPECT_EQ(GetRuntimeTypes().types[i]->runtimeTypeIndex, i);
}

// A type derives from a base when its index lies in the range that starts at the base's index and
// is descendantCount long. If TestRenderer has index r, its range is r and r + 1, and
// TestMeshRenderer sits at r + 1. The reverse question fails because r lies before the range that
// starts at r + 1.
TEST_F(TypeRegistryTest, DerivationIsARangeTest)
{
    Start();
    struct Case
    {
        const TypeRecord* type;
        const TypeRecord* base;
        bool derived;
    };
    // The rows cover a class against itself, its parent, remoter ancestors, unrelated classes, the
    // reversed pair, and a pseudo type, which has no place under Object.
    const Case cases[] = {
        { TypeOf<TestMeshRenderer>(), TypeOf<TestMeshRenderer>(), true },
        { TypeOf<TestMeshRenderer>(), TypeOf<TestRenderer>(), true },
        { TypeOf<TestMeshRenderer>(), TypeOf<Velmo::Component>(), true },
        { TypeOf<TestMeshRenderer>(), TypeOf<Object>(), true },
        { TypeOf<TestMeshRenderer>(), TypeOf<TestTransform>(), false },
        { TypeOf<TestMeshRenderer>(), TypeOf<GameObject>(), false },
        { TypeOf<TestRenderer>(), TypeOf<TestMeshRenderer>(), false },
        { TypeOf<TestRectTransform>(), TypeOf<TestTransform>(), true },
        { GetPseudoType(kPseudoTypeInt), TypeOf<Object>(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type->IsDerivedFrom(c.base), c.derived) << c.type->className << " / " << c.base->className;
}

TEST_F(TypeRegistryTest, LookupsByNameAndIdAndPlaceholders)
{
    Start();
    TypeRegistry& registry = GetTypeRegistry();
    EXPECT_EQ(registry.FindTypeByName("GameObject"), TypeOf<GameObject>());
    // Matching is by exact case unless the flag is passed; the next line repeats the lower-case
    // name without it and gets null.
    EXPECT_EQ(registry.FindTypeByName("gameobject", kFindTypeIgnoreCase), TypeOf<GameObject>());
    EXPECT_EQ(registry.FindTypeByName("gameobject"), nullptr);
    EXPECT_EQ(registry.FindTypeByName(nullptr), nullptr);
    EXPECT_EQ(registry.FindTypeByPersistentID(1), TypeOf<GameObject>());
    // Pseudo types answer to the same id lookup as real classes.
    EXPECT_EQ(registry.FindTypeByPersistentID(100011), GetPseudoType(kPseudoTypeVoid));
    EXPECT_STREQ(GetPseudoType(kPseudoTypeVoid)->className, "void");

    const TypeRecord* a = registry.GetTypeByPersistentIDOrPlaceholder(777);
    const TypeRecord* b = registry.GetTypeByPersistentIDOrPlaceholder(777);
    ASSERT_NE(a, nullptr);
    // The second request must return the first one's record, so that callers can compare
    // placeholders by pointer.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->className, "[UNREGISTERED]");
    // A size of -1 and a null factory set the placeholder apart from a class that can be created.
    EXPECT_EQ(a->size, -1);
    EXPECT_EQ(a->factory, nullptr);
    // Handing out a placeholder does not register the id: the plain lookup still reports it as
    // unknown.
    EXPECT_EQ(registry.FindTypeByPersistentID(777), nullptr);
    // Nothing is ever a kind of a placeholder.
    EXPECT_FALSE(TypeOf<GameObject>()->IsDerivedFrom(a));
}

TEST_F(TypeRegistryTest, RepeatedLookupsByNameFollowRegistrations)
{
    Start();
    TypeRegistry& registry = GetTypeRegistry();
    // The same names asked for again, alternating, and in another case.
    for (int round = 0; round < 2; ++round)
    {
        // Asking twice in a row and then in another case would expose an answer remembered from
        // the previous call and returned for the wrong name.
        EXPECT_EQ(registry.FindTypeByName("GameObject"), TypeOf<GameObject>());
        EXPECT_EQ(registry.FindTypeByName("GameObject"), TypeOf<GameObject>());
        EXPECT_EQ(registry.FindTypeByName("gameobject"), nullptr);
        EXPECT_EQ(registry.FindTypeByName("Component"), TypeOf<Velmo::Component>());
    }
    // A name found once and then registered by another class answers the
    // later registration.
    static TypeRecord s_First, s_Second;
    TypeRegistrationDesc first = {};
    first.init = TypeRecord{ nullptr, nullptr, "TestLateClass", "", "Core", 990001, 0, kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0 };
    first.type = &s_First;
    // The miss comes first on purpose: a remembered "not found" must give way once the class is
    // registered.
    EXPECT_EQ(registry.FindTypeByName("TestLateClass"), nullptr);
    registry.RegisterType(first);
    EXPECT_EQ(registry.FindTypeByName("TestLateClass"), &s_First);
    TypeRegistrationDesc second = first;
    // The copy keeps the name and changes the id, so the two classes clash by name alone.
    second.init.persistentTypeID = 990002;
    second.type = &s_Second;
    registry.RegisterType(second);
    EXPECT_EQ(registry.FindTypeByName("TestLateClass"), &s_Second);
}

TEST_F(TypeRegistryTest, FindAllDerivedTypesCanLeaveOutAbstractClasses)
{
    Start();
    dynamic_array<const TypeRecord*> all(kMemTempAlloc), concrete(kMemTempAlloc);
    // The base class is part of its own result, so this list holds TestRenderer and
    // TestMeshRenderer. The concrete list drops TestRenderer because it is abstract.
    GetTypeRegistry().FindAllDerivedTypes(TypeOf<TestRenderer>(), all, kFindAllDerivedTypes);
    GetTypeRegistry().FindAllDerivedTypes(TypeOf<TestRenderer>(), concrete, kFindConcreteDerivedTypes);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], TypeOf<TestRenderer>());
    ASSERT_EQ(concrete.size(), 1u);
    EXPECT_EQ(concrete[0], TypeOf<TestMeshRenderer>());
}

TEST_F(TypeRegistryTest, DuplicateIdIsLoggedAndTheLaterRegistrationWins)
{
    // Static because the registry goes on returning this pointer after registration.
    static TypeRecord s_Other;
    TypeRegistrationDesc desc = {};
    // Id 49 already belongs to TestAsset when this description is registered.
    desc.init = TypeRecord{ TypeOf<Object>(), nullptr, "OtherAsset", "", "Core", 49, 8, kInvalidTypeIndex, 0,
                            true, false, false, false, nullptr, 0 };
    desc.type = &s_Other;
    GetTypeRegistry().RegisterType(desc);
    EXPECT_TRUE(LogContains("ClassID 49 (OtherAsset) conflicts with that of another class (TestAsset). Please resolve the conflict."));
    EXPECT_EQ(GetTypeRegistry().FindTypeByPersistentID(49), &s_Other);
}

namespace
{
// The callbacks are plain functions without a context argument, so they report through this shared
// list: positive for init, negative for cleanup, 1 for A and 2 for B.
std::vector<int> s_CallbackOrder;
void InitA() { s_CallbackOrder.push_back(1); }
void InitB() { s_CallbackOrder.push_back(2); }
void CleanupA() { s_CallbackOrder.push_back(-1); }
void CleanupB() { s_CallbackOrder.push_back(-2); }
TypeRecord s_CallbackA, s_CallbackB, s_StrippedRecord;

class CallbacksAndAttributesTest : public ObjectModelTest
{
protected:
    void RegisterExtraClasses() override
    {
        // Registered in reverse id order; callbacks run by ascending id.
        TypeRegistrationDesc b = {};
        b.init = TypeRecord{ TypeOf<Object>(), nullptr, "CallbackB", "", "Core", 5001, 8, kInvalidTypeIndex, 0, true, false, false, false, nullptr, 0 };
        b.type = &s_CallbackB;
        b.initCallback = &InitB;
        b.cleanupCallback = &CleanupB;
        GetTypeRegistry().RegisterType(b);
        // Copying b also copies its callbacks, so both must be replaced or B's would run twice.
        TypeRegistrationDesc a = b;
        a.init.className = "CallbackA";
        a.init.persistentTypeID = 5000;
        a.type = &s_CallbackA;
        a.initCallback = &InitA;
        a.cleanupCallback = &CleanupA;
        GetTypeRegistry().RegisterType(a);
        TypeRegistrationDesc stripped = b;
        stripped.init.className = "Stripped";
        stripped.init.persistentTypeID = 5002;
        stripped.init.isStripped = true;
        stripped.type = &s_StrippedRecord;
        // Cleared for the same reason: a callback left over from b would add an extra 2 or -2 to
        // the recorded order.
        stripped.initCallback = nullptr;
        stripped.cleanupCallback = nullptr;
        GetTypeRegistry().RegisterType(stripped);

        TypeRegistrationDesc box = MakeTypeRegistrationDesc<TestBoxCollider>("BoxCollider", "", 65, 0);
        box.init.attributes = kBoxAttributes;
        box.init.attributeCount = 1;
        GetTypeRegistry().RegisterType(box);
    }
};
}

TEST_F(CallbacksAndAttributesTest, CallbacksRunInIdOrderAndAttributeSetsAreBuilt)
{
    s_CallbackOrder.clear();
    Start(); // runs the init callbacks
    GetTypeRegistry().CallCleanupCallbacks();
    // Init runs by ascending id, 5000 then 5001, and cleanup in the opposite order.
    EXPECT_EQ(s_CallbackOrder, (std::vector<int>{ 1, 2, -2, -1 }));

    // The kind answers by runtime index and HasAttribute by the class's record; both must agree.
    EXPECT_TRUE(s_TestAttributeKind.HasTypeIndex(TypeOf<TestBoxCollider>()->runtimeTypeIndex));
    EXPECT_FALSE(s_TestAttributeKind.HasTypeIndex(TypeOf<TestCollider>()->runtimeTypeIndex));
    EXPECT_TRUE(TypeOf<TestBoxCollider>()->HasAttribute(0x5445535441545452ull));

    // A stripped class is neither named nor indexed.
    EXPECT_EQ(FindTypeByName("Stripped"), nullptr);
    EXPECT_EQ(s_StrippedRecord.runtimeTypeIndex, kInvalidTypeIndex);
    // Searching the whole table by pointer shows that the record is absent, which a failed name
    // lookup alone would not.
    std::set<const TypeRecord*> indexed(GetRuntimeTypes().types, GetRuntimeTypes().types + GetRuntimeTypes().count);
    EXPECT_EQ(indexed.count(&s_StrippedRecord), 0u);
}

TEST_F(TypeRegistryTest, PlaceholdersAreSharedAcrossThreads)
{
    Start();
    // Loading threads ask for placeholders concurrently; each id gets one record.
    const TypeRecord* seen[2][64] = {};
    // Each thread writes its own row, so the array needs no lock. Both walk the same ids in the
    // same order, which makes them compete for the creation of each record.
    auto worker = [&seen](int slot) {
        for (int i = 0; i < 64; ++i)
            seen[slot][i] = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(90000 + i);
    };
    std::thread a(worker, 0), b(worker, 1);
    // Both joins must come before the rows are read.
    a.join();
    b.join();
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_EQ(seen[0][i], seen[1][i]);
        EXPECT_EQ(seen[0][i]->persistentTypeID, 90000 + i);
    }
}
