/*
 * Registers small functions that push a number into s_Calls, invokes the list and compares the
 * numbers, so one vector shows both which entries ran and in what order. Since the vector is
 * shared by the tests, each clears it just before invoking. The cases cover a full list, removal
 * by function and user data, arguments, and removal while the list is running. The last test looks
 * at the engine's global record of such lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CallbackTestUtilities.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"

namespace
{
std::vector<int> s_Calls;

// Each N makes a separate function with its own address, so entries can be told apart both when
// matched and in s_Calls.
template<int N>
void Plain()
{
    s_Calls.push_back(N);
}

void WithUserData(const void* userData)
{
    s_Calls.push_back(*static_cast<const int*>(userData));
}

void PlainBool(bool value)
{
    s_Calls.push_back(value ? 1 : 0);
}

void UserDataBool(const void* userData, bool value)
{
    s_Calls.push_back(*static_cast<const int*>(userData) + (value ? 1 : 0));
}

// 65 distinct plain functions, and one more.
template<int... I>
void RegisterMany(CallbackArray& array, std::integer_sequence<int, I...>)
{
    (array.Register(&Plain<I>), ...);
}
} // namespace

TEST(CallbackArray, KeepsSixtyFiveEntriesInOrderAndRefusesTheNext)
{
    CallbackArray array;
    // The sequence runs from 0 to kMaxCallback - 1 and the comma fold registers from left to
    // right, so entry i pushes i. Plain<100> below lies outside it and is no duplicate.
    RegisterMany(array, std::make_integer_sequence<int, kMaxCallback>());
    EXPECT_EQ(array.GetNumRegistered(), 65u);

    ConsoleCaptureScope console;
    LogCapture::Begin();
    EXPECT_FALSE(array.Register(&Plain<100>));
    LogCapture::End();
    EXPECT_EQ(array.GetNumRegistered(), 65u);
    EXPECT_EQ(console.Text().rfind("Callback registration failed. Increase kMaxCallback. (Filename:  Line: 172)", 0), 0u) << console.Text();
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].mode, kLogModeFatal);
    EXPECT_EQ(LogCapture::Entries()[0].line, 172);

    s_Calls.clear();
    array.Invoke();
    ASSERT_EQ(s_Calls.size(), 65u);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(s_Calls[i], i);
}

TEST(CallbackArray, UnregisterRemovesTheFirstMatchAndKeepsOrder)
{
    int a = 10, b = 20;
    CallbackArray array;
    array.Register(&Plain<1>);
    array.Register(nullptr, &WithUserData, &a);
    array.Register(&Plain<2>);
    array.Register(&WithUserData, &b);
    array.Register(&Plain<1>);
    EXPECT_TRUE(array.IsRegistered(&WithUserData, &a));
    EXPECT_FALSE(array.IsRegistered(&Plain<3>));

    // The list goes from 1, a, 2, b, 1 to a, 2, b, 1; removing b then leaves 10, 2, 1. Had the
    // last match gone instead, 1 would come first.
    array.Unregister(&Plain<1>);      // the first of two
    array.Unregister(&WithUserData, &b);
    // The function matches an entry but the user data does not; both must match for a removal.
    array.Unregister(&WithUserData, &s_Calls); // no such user data: nothing
    array.Unregister(&Plain<3>);      // not registered: nothing
    s_Calls.clear();
    array.Invoke();
    EXPECT_EQ(s_Calls, (std::vector<int>{10, 2, 1}));
}

TEST(CallbackArray, ArgumentsFollowTheUserData)
{
    int base = 40;
    CallbackArray1<bool> array;
    array.Register(&PlainBool);
    array.Register(&UserDataBool, &base);
    s_Calls.clear();
    array.Invoke(true);
    array.Invoke(false);
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 41, 0, 40}));
}

namespace
{
// Plain callbacks receive no argument, so the entries below reach the running array through this
// pointer. It must be set before Invoke and is reset at the end of the test, as the array is a
// local.
CallbackArray* s_Invoked = nullptr;

void UnregistersItself()
{
    s_Calls.push_back(7);
    s_Invoked->Unregister(&UnregistersItself);
}

void UnregistersTheFirst()
{
    s_Calls.push_back(8);
    s_Invoked->Unregister(&Plain<1>);
}
} // namespace

// An entry that unregisters itself, or one before it, while the list is
// invoked moves the next entry into its place: every other entry is still
// called once, in order.
TEST(CallbackArray, EntriesUnregisteredDuringInvokeSkipNoOther)
{
    CallbackArray array;
    s_Invoked = &array;
    array.Register(&Plain<1>);
    array.Register(&UnregistersItself);
    array.Register(&Plain<2>);
    array.Register(&UnregistersTheFirst);
    array.Register(&Plain<3>);
    s_Calls.clear();
    array.Invoke();
    // UnregistersItself at index 1 leaves, so Plain<2> slides into index 1 and must run next.
    // UnregistersTheFirst then removes index 0, which shifts Plain<3> from index 3 down to 2. An
    // index that simply moved on would skip both.
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 7, 2, 8, 3}));
    s_Calls.clear();
    array.Invoke();
    // UnregistersTheFirst runs again here, but Plain<1> is already gone, so its call changes
    // nothing.
    EXPECT_EQ(s_Calls, (std::vector<int>{2, 8, 3}));
    s_Invoked = nullptr;
}

TEST(GlobalCallbacks, IsOneRecordOfSixtyTwoEmptyLists)
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    EXPECT_EQ(&callbacks, &GetEngineCallbacks());
    // The size matches 62 arrays exactly, so adding or removing a list, or any other field, fails
    // here.
    EXPECT_EQ(sizeof(GlobalCallbacks), 62 * sizeof(CallbackArray));
    EXPECT_EQ(callbacks.afterLevelUnload.GetNumRegistered(), 0u);
    EXPECT_EQ(callbacks.initializedEngineNoGraphics.GetNumRegistered(), 0u);
}
