/*
 * Checks the fixed argument buffer that invocations use: arguments holds the pointers handed to a
 * method, values the storage for plain values, and kinds what was added. A plain value is reached
 * through a pointer into the same object, so copying, clearing and truncating have to keep
 * pointers and slots in step. The last two groups also match the buffer against real methods of
 * the MonoTest assembly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "tests/Mono/MonoTestAssembly.h"

TEST(ScriptingArguments, AddersFillSlotsAndClearResetsPointers)
{
    MonoTestImage();
    ScriptingArguments args;
    args.AddInt(1);
    args.AddInt(2);
    args.Clear();
    EXPECT_EQ(args.GetCount(), 0);
    // Looks at all slots, not just the two that were used, since a leftover pointer would pass for
    // an argument.
    for (int i = 0; i < ScriptingArguments::kMaxArgs; ++i)
        EXPECT_EQ(args.arguments[i], nullptr);

    ScriptingObjectPtr object = ScriptingObjectNew(MonoTestClass("Shooter"));
    EXPECT_TRUE(args.AddBoolean(true));
    EXPECT_TRUE(args.AddObject(object));
    EXPECT_TRUE(args.AddFloat(1.5f));
    EXPECT_EQ(args.GetCount(), 3);
    // A plain value is passed as the address of its own slot, while an object is passed as the
    // reference itself and leaves its value slot out of use.
    EXPECT_EQ(args.arguments[0], &args.values[0]);
    EXPECT_EQ(args.arguments[1], object);
    EXPECT_EQ(args.arguments[2], &args.values[2]);
    EXPECT_EQ(args.arguments[3], nullptr);
    EXPECT_EQ(args.kinds[0], kScriptingArgBoolean);
    EXPECT_EQ(args.kinds[1], kScriptingArgObject);
    EXPECT_EQ(args.kinds[2], kScriptingArgFloat);

    // A boolean takes exactly one byte of its slot.
    unsigned char bytes[8];
    // Reads the whole slot as bytes, which would show remains in the seven that the boolean does
    // not need.
    std::memcpy(bytes, &args.values[0], 8);
    EXPECT_EQ(bytes[0], 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0);
}

TEST(ScriptingArguments, ThirteenthArgumentIsRefused)
{
    MonoTestImage();
    ScriptingArguments args;
    for (int i = 0; i < ScriptingArguments::kMaxArgs; ++i)
        ASSERT_TRUE(args.AddInt(i + 1));
    // This snapshot shows that a refused adder returns false before it writes, and leaves the
    // earlier values alone.
    int64_t valuesBefore[ScriptingArguments::kMaxArgs];
    std::memcpy(valuesBefore, args.values, sizeof(valuesBefore));

    ScriptingObjectPtr variable = nullptr;
    EXPECT_FALSE(args.AddInt(99));
    EXPECT_FALSE(args.AddBoolean(true));
    EXPECT_FALSE(args.AddString("x"));
    EXPECT_FALSE(args.AddOutReference(&variable));
    EXPECT_EQ(args.GetCount(), ScriptingArguments::kMaxArgs);
    EXPECT_EQ(std::memcmp(valuesBefore, args.values, sizeof(valuesBefore)), 0);

    // The twelve that fit still reach the method intact.
    ScriptingMethodPtr countArgs = ScriptingFindMethod(MonoTestClass("Sniper"), "CountArgs", 12);
    ASSERT_NE(countArgs, nullptr);
    EXPECT_TRUE(args.MatchesMethod(countArgs));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(countArgs, nullptr, args, &exception, false);
    ASSERT_NE(result, nullptr);
    // The slots hold 1 to 12, whose sum is 78; a lost or doubled argument would change it.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 78);
}

TEST(ScriptingArguments, CopyPointsIntoOwnSlotsAndSharesReferences)
{
    MonoTestImage();
    ScriptingArguments source;
    source.AddInt(42);
    source.AddString("name");
    source.AddBoolean(true);
    // A boolean slot holding anything but 1 is copied as false.
    source.values[2] = 0x0102;

    ScriptingArguments copy(source);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.arguments[0], &copy.values[0]);
    // A pointer taken over as it is would still lead into the source, and dangle once the source
    // is gone.
    EXPECT_NE(copy.arguments[0], source.arguments[0]);
    EXPECT_EQ(*static_cast<int32_t*>(copy.arguments[0]), 42);
    EXPECT_EQ(copy.arguments[1], source.arguments[1]);
    EXPECT_EQ(copy.kinds[1], kScriptingArgString);
    // The stored 0x0102 is not 1, so the copy gets false, and its whole 8-byte slot is 0.
    EXPECT_EQ(copy.values[2], 0);

    // Filled with four arguments first, so that assigning three has to clear the pointer left in
    // the fourth slot.
    ScriptingArguments assigned;
    assigned.AddFloat(1.0f);
    assigned.AddFloat(2.0f);
    assigned.AddFloat(3.0f);
    assigned.AddFloat(4.0f);
    assigned = source;
    EXPECT_EQ(assigned.GetCount(), 3);
    EXPECT_EQ(assigned.arguments[3], nullptr);
    // Assigned to itself through a second name, as aliasing code would.
    const ScriptingArguments& self = assigned;
    // An assignment that cleared its target before reading the source would lose all three
    // arguments here.
    assigned = self;
    EXPECT_EQ(assigned.GetCount(), 3);
    EXPECT_EQ(assigned.arguments[0], &assigned.values[0]);
}

TEST(ScriptingArguments, TruncateAndMatchAgainstParameterCount)
{
    ScriptingClassPtr shooter = MonoTestClass("Shooter");
    ScriptingMethodPtr aim = ScriptingFindMethod(shooter, "Aim", 1);
    ScriptingMethodPtr fire2 = ScriptingFindMethod(shooter, "Fire", 2);
    ASSERT_NE(aim, nullptr);
    ASSERT_NE(fire2, nullptr);

    ScriptingArguments args;
    args.AddInt(1);
    args.AddInt(2);
    args.AddInt(3);
    EXPECT_FALSE(args.MatchesMethod(fire2));
    ScriptingArguments wide(args);
    // Truncating never adds: three arguments against twelve parameters stay three.
    wide.TruncateToMethod(ScriptingFindMethod(MonoTestClass("Sniper"), "CountArgs", 12));
    EXPECT_EQ(wide.GetCount(), 3);
    args.TruncateToMethod(fire2);
    EXPECT_EQ(args.GetCount(), 2);
    EXPECT_TRUE(args.MatchesMethod(fire2));
    // The buffer shrinks from 3 to 2 for Fire and then to 1 for Aim, always dropping from the end.
    args.TruncateToMethod(aim);
    EXPECT_EQ(args.GetCount(), 1);
}
