/*
 * Exercises the scripting facade against the MonoTest assembly: strings, arrays, class and member
 * queries, method search, invocation and thread attachment. Core and MonoTestClass both go through
 * MonoTestImage, which starts the runtime and opens the assembly, so a test needs one of them
 * before it touches other facade functions. Expected values come from the declarations in
 * MonoTestAssembly.h, so a change to a field, method or overload there changes results here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/Mono/MonoTestAssembly.h"

namespace
{
// Opens the test image first, so the domain exists before the core classes are read.
const XentraCoreClasses& Core()
{
    MonoTestImage();
    return xentra_core_classes();
}

// Passes the length explicitly, so the text may hold lone surrogates and needs no terminator.
ScriptingStringPtr Utf16(const std::u16string& text)
{
    return xentra_string_new_utf16(text.data(), static_cast<int32_t>(text.size()));
}
} // namespace

TEST(ScriptingApi, StringToCoreConvertsBothBufferPathsAndSurrogates)
{
    Core();
    // A null string converts to an empty one instead of failing.
    core::string empty = ScriptingStringToCoreDirect(nullptr);
    EXPECT_TRUE(empty.empty());

    // 499 units fit the stack buffer, 500 take a temporary block; both must
    // convert completely, with three-byte characters filling the buffer.
    for (int units : {499, 500, 1200})
    {
        // U+20AC is one UTF-16 unit but three UTF-8 bytes, so 499 units must give 1497 bytes.
        // Comparing the last three bytes shows that the end was not cut.
        std::u16string text(static_cast<size_t>(units), u'\u20ac');
        core::string utf8 = ScriptingStringToCoreDirect(Utf16(text));
        ASSERT_EQ(utf8.size(), static_cast<size_t>(units) * 3) << units;
        EXPECT_EQ(std::memcmp(utf8.c_str() + utf8.size() - 3, "\xe2\x82\xac", 3), 0);
    }

    // U+1F600 as a surrogate pair becomes one 4-byte sequence; a lone
    // surrogate becomes the replacement character.
    EXPECT_STREQ(ScriptingStringToCoreDirect(Utf16(u"a\U0001F600b")).c_str(), "a\xf0\x9f\x98\x80" "b");
    EXPECT_STREQ(ScriptingStringToCoreDirect(Utf16(std::u16string(1, char16_t(0xD800)))).c_str(), "\xef\xbf\xbd");

    // Only the first 5 bytes are taken, giving "hello", whose unit at index 4 is 'o'.
    ScriptingStringPtr s = ScriptingStringNewWithLength("hello world", 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ScriptingStringGetLength(s), 5);
    EXPECT_EQ(ScriptingStringGetChars(s)[4], u'o');
    EXPECT_STREQ(ScriptingStringToCoreDirect(ScriptingStringNew("h\xc3\xa9")).c_str(), "h\xc3\xa9");
}

TEST(ScriptingApi, StringCrcOfAsciiUnitsOrOfTheUtf8Form)
{
    Core();
    // Null and empty strings both give 0, so the checksum cannot tell them apart.
    EXPECT_EQ(ComputeScriptingStringCRC32(nullptr), 0u);
    EXPECT_EQ(ComputeScriptingStringCRC32(ScriptingStringNew("")), 0u);
    // This is the well-known CRC-32 check value for these nine digits, so it ties the result to
    // the standard and not just to the engine's own Crc32 helpers.
    EXPECT_EQ(ComputeScriptingStringCRC32(ScriptingStringNew("123456789")), 0xCBF43926u);
    // Longer than one block of low bytes.
    const std::string ascii(700, 'q');
    // The reference runs over all 700 bytes in a single update, so the block-wise result has to
    // carry its state from one block to the next.
    EXPECT_EQ(ComputeScriptingStringCRC32(ScriptingStringNew(ascii.c_str())), Crc32Finalize(Crc32Update(Crc32Init(), ascii.data(), ascii.size())));
    // Not all ASCII: the UTF-8 bytes count, not the units.
    EXPECT_EQ(ComputeScriptingStringCRC32(ScriptingStringNew("h\xc3\xa9")), Crc32Finalize(Crc32Update(Crc32Init(), "h\xc3\xa9", 3)));
}

TEST(ScriptingApi, ArraysUseFixedLayout)
{
    ScriptingArrayPtr a = CreateScriptingArray(Core().int32, 4, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ScriptingArrayLength(a), 3u);
    EXPECT_EQ(ScriptingArrayLengthNoCheck(a), 3u);
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0u);
    EXPECT_EQ(ScriptingArrayLengthSafe(nullptr), 0u);
    // Element 2 of 4-byte integers lies 8 bytes into the data, so a distance of 40 means that the
    // elements start at byte 32 of the array object.
    EXPECT_EQ(static_cast<char*>(ScriptingArrayElementPtr(a, 2, 4)) - reinterpret_cast<char*>(a), 40);

    ScriptingArrayPtr objects = CreateScriptingArray(Core().object, 8, 2);
    ASSERT_NE(objects, nullptr);
    ScriptingObjectPtr o = ScriptingObjectNew(MonoTestClass("Shooter"));
    // Index 1 is written and index 0 left alone, which shows both that the store hits the right
    // slot and that a new array starts out null.
    ScriptingArraySetPointer(objects, 1, o);
    EXPECT_EQ(ScriptingArrayGetPointer(objects, 1), o);
    EXPECT_EQ(ScriptingArrayGetPointer(objects, 0), nullptr);
    EXPECT_EQ(ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(objects)), 8);
    // Compares class pointers: asking for the rank 1 array class of int32 must give the very class
    // the created array has, not an equal copy.
    EXPECT_EQ(ScriptingClassGetArrayClass(Core().int32, 1), ScriptingObjectGetClass(a));
}

TEST(ScriptingApi, ValueSizesByTypeCode)
{
    Core();
    // Reference classes such as string and Shooter count as one 8-byte pointer, whatever their
    // fields. Value types give their own size, so OneFloat is 4, and an enum gives that of its
    // base type, so Huge over int64 is 8.
    struct Case
    {
        ScriptingClassPtr klass;
        int size;
    } cases[] = {
        {Core().voidClass, 0},       {Core().boolean, 1},          {Core().byte, 1},
        {Core().charClass, 2},       {Core().int16, 2},            {Core().int32, 4},
        {Core().single, 4},          {Core().int64, 8},            {Core().doubleClass, 8},
        {Core().string, 8},          {MonoTestClass("Shooter"), 8}, {MonoTestClass("OneFloat"), 4},
        {MonoTestClass("Huge"), 8},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(ScriptingClassGetValueSize(c.klass), c.size) << ScriptingClassGetName(c.klass);
    }
    EXPECT_TRUE(ScriptingClassIsEnum(MonoTestClass("Huge")));
    EXPECT_EQ(ScriptingClassGetEnumBaseType(MonoTestClass("Huge")), Core().int64->GetType());
    // A class that is not an enum has no base type to give and answers null.
    EXPECT_EQ(ScriptingClassGetEnumBaseType(MonoTestClass("Shooter")), nullptr);
}

TEST(ScriptingApi, MethodSearchFlagsAndHierarchy)
{
    ScriptingClassPtr shooter = MonoTestClass("Shooter");
    ScriptingClassPtr sniper = MonoTestClass("Sniper");
    ASSERT_NE(sniper, nullptr);

    // Declared only in the base class.
    ScriptingMethodPtr aim = ScriptingFindMethodWithFlags(sniper, "Aim", -1, 0);
    ASSERT_NE(aim, nullptr);
    // The method reports the class that declares it, not the one the search started from.
    EXPECT_EQ(ScriptingMethodGetClass(aim), shooter);
    EXPECT_EQ(ScriptingFindMethodWithFlags(sniper, "Aim", -1, kScriptingMethodThisClassOnly), nullptr);

    // Sniper.Fire is static: flags 1 skips it and finds Shooter.Fire().
    ScriptingMethodPtr fire = ScriptingFindMethodWithFlags(sniper, "Fire", -1, kScriptingMethodInstanceOnly);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(ScriptingMethodGetClass(fire), shooter);
    EXPECT_TRUE(ScriptingMethodIsInstance(fire));
    // With no flags the nearest class wins, so the static Sniper.Fire hides the two in Shooter.
    EXPECT_EQ(ScriptingMethodGetClass(ScriptingFindMethodWithFlags(sniper, "Fire", -1, 0)), sniper);

    // Each row searches "Fire" from Sniper; a parameter count of -1 accepts any number. In the
    // third row the count 2 passes over Sniper.Fire, which takes none, and reaches Shooter's
    // static overload. In the last row the same count finds nothing, as the flag keeps the search
    // out of Shooter.
    struct Case
    {
        uint32_t flags;
        int parameterCount;
        ScriptingClassPtr owner;
        int parameters;
    } cases[] = {
        {kScriptingMethodStaticOnly, -1, sniper, 0},
        {kScriptingMethodStaticOnly | kScriptingMethodNoParameters, -1, sniper, 0},
        {0, 2, shooter, 2},
        {kScriptingMethodInstanceOnly | kScriptingMethodNoParameters, -1, shooter, 0},
        {kScriptingMethodThisClassOnly, 2, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        ScriptingMethodPtr m = ScriptingFindMethodWithFlags(sniper, "Fire", c.parameterCount, c.flags);
        // A null owner marks an expected miss; the continue keeps the checks below from reading a
        // null method.
        if (!c.owner)
        {
            EXPECT_EQ(m, nullptr) << c.flags;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.flags;
        EXPECT_EQ(ScriptingMethodGetClass(m), c.owner) << c.flags;
        EXPECT_EQ(ScriptingMethodGetParameterCount(m), c.parameters) << c.flags;
    }

    EXPECT_EQ(ScriptingFindMethodByName(nullptr, "Fire"), nullptr);
    EXPECT_EQ(ScriptingFindMethod(sniper, "Missing", -1), nullptr);
    // The last argument bounds the climb and is itself not searched: with Shooter as the bound its
    // Aim is not found, with the root object class it is.
    EXPECT_EQ(ScriptingFindMethodInHierarchy("Aim", sniper, shooter), nullptr);
    EXPECT_EQ(ScriptingFindMethodInHierarchy("Aim", sniper, Core().object), aim);
    // The flag that made the search for Aim fail above does not stop this variant from climbing to
    // the base.
    EXPECT_EQ(ScriptingFindMethodWithFlagsUpwards(sniper, "Aim", kScriptingMethodThisClassOnly), aim);

    ScriptingMethodPtr fire2 = ScriptingFindMethod(shooter, "Fire", 2);
    ASSERT_NE(fire2, nullptr);
    EXPECT_EQ(ScriptingMethodGetParameterType(fire2, 1), Core().int32->GetType());
    // Parameter indices start at 0, so for two parameters index 2 is one past the end and gives
    // null.
    EXPECT_EQ(ScriptingMethodGetParameterType(fire2, 2), nullptr);
    EXPECT_EQ(ScriptingMethodGetReturnType(fire2), Core().int32->GetType());
}

TEST(ScriptingApi, ClassQueriesAndMembers)
{
    ScriptingClassPtr shooter = MonoTestClass("Shooter");
    ScriptingClassPtr sniper = MonoTestClass("Sniper");
    EXPECT_STREQ(ScriptingClassGetName(sniper), "Sniper");
    EXPECT_STREQ(ScriptingClassGetNamespace(sniper), "MonoTest");
    EXPECT_STREQ(ScriptingClassGetAssemblyName(sniper), "MonoTest");
    EXPECT_EQ(ScriptingClassGetImage(sniper), MonoTestImage());
    EXPECT_EQ(ScriptingClassGetParent(sniper), shooter);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(sniper, shooter));
    EXPECT_TRUE(ScriptingClassIsSubclassOfClass(sniper, shooter));
    // Unlike a strict subclass test, this one counts a class as a subclass of itself.
    EXPECT_TRUE(ScriptingClassIsSubclassOfClass(sniper, sniper));
    EXPECT_FALSE(ScriptingClassIsSubclassOfClass(shooter, sniper));
    EXPECT_TRUE(ScriptingClassIsValueType(MonoTestClass("OneFloat")));
    EXPECT_FALSE(ScriptingClassIsValueType(shooter));
    EXPECT_EQ(ScriptingClassFromType(ScriptingClassGetType(shooter)), shooter);
    EXPECT_EQ(ScriptingTypeGetTypeCode(ScriptingClassGetType(shooter)), kXentraTypeClass);

    // A nested class is reached through its declaring class only.
    EXPECT_EQ(MonoTestClass("Scope"), nullptr);
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedTypes(shooter, nested);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_STREQ(ScriptingClassGetName(nested[0]), "Scope");
    EXPECT_EQ(ScriptingClassGetDeclaringType(nested[0]), shooter);
    EXPECT_EQ(ScriptingClassGetDeclaringType(shooter), nullptr);

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    // Lists the fields the class declares itself, so Sniper gives just "range". The lookup by name
    // below does climb, and finds "shots" in Shooter.
    ScriptingClassGetFields(sniper, fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_STREQ(ScriptingFieldGetName(fields[0]), "range");
    EXPECT_EQ(ScriptingFieldGetParent(fields[0]), sniper);
    ScriptingFieldPtr shots = ScriptingClassGetFieldByName(sniper, "shots");
    ASSERT_NE(shots, nullptr);
    // The first field of Shooter starts at byte 16, directly behind the object header.
    EXPECT_EQ(ScriptingFieldGetOffset(shots), 16);
    EXPECT_EQ(ScriptingFieldGetType(shots), Core().int32->GetType());
    // Field names are matched with their case.
    EXPECT_EQ(ScriptingClassGetFieldByName(sniper, "Shots"), nullptr);
    // The field shots is registered without flags and name with kXentraFieldPrivate, so their
    // access bits must differ.
    EXPECT_EQ(ScriptingFieldGetFlags(shots) & kXentraFieldAccessMask, 6u);
    EXPECT_NE(ScriptingFieldGetFlags(ScriptingClassGetFieldByName(sniper, "name")) & kXentraFieldAccessMask, 6u);
    // The field is looked up through Sniper, but the message must name Shooter, which declares it.
    EXPECT_STREQ(FormatUnsupportedEnumFieldMessage(ScriptingClassGetFieldByName(sniper, "size")).c_str(),
                 "Unsupported enum type 'MonoTest.Huge' used for field 'size' in class 'Shooter'");

    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ScriptingClassGetMethods(shooter, methods);
    // The two Fire overloads count separately, and the list keeps the order of registration.
    ASSERT_EQ(methods.size(), 3u);
    EXPECT_STREQ(ScriptingMethodGetName(methods[1]), "Aim");

    ScriptingSystemTypeObjectPtr type = ScriptingClassGetSystemType(sniper);
    ASSERT_NE(type, nullptr);
    // A second request must return the same type object, so callers can compare these by pointer.
    EXPECT_EQ(ScriptingClassGetSystemType(sniper), type);
    EXPECT_EQ(ScriptingClassFromSystemType(type), sniper);
    EXPECT_EQ(ScriptingClassGetSystemType(nullptr), nullptr);
    EXPECT_EQ(ScriptingClassFromSystemType(nullptr), nullptr);

    // The name comes in a block that the caller owns and has to release with ScriptingFree.
    char* name = ScriptingTypeGetName(ScriptingClassGetType(Core().int32));
    EXPECT_STREQ(name, "System.Int32");
    ScriptingFree(name);
}

TEST(ScriptingApi, GenericListOnlyFromCoreLibrary)
{
    ScriptingClassPtr list = xentra_list_class_get(Core().int32);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(ScriptingClassIsGenericList(list));
    ScriptingFieldPtr items = ScriptingListGetItemsField(list);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ScriptingFieldGetOffset(items), 16);

    // This class has the right namespace and name and even a field "items", so what sets it apart
    // from the real list is the image it lives in.
    ScriptingClassPtr fake = ScriptingClassFromName(MonoTestImage(), "System.Collections.Generic", "List`1");
    ASSERT_NE(fake, nullptr);
    EXPECT_FALSE(ScriptingClassIsGenericList(fake));
    EXPECT_EQ(ScriptingListGetItemsField(fake), nullptr);
    EXPECT_EQ(ScriptingListGetItemsField(MonoTestClass("Shooter")), nullptr);
    EXPECT_FALSE(ScriptingClassIsGenericDictionary(list));
}

TEST(ScriptingApi, InvokePassesArgumentsAndReportsExceptions)
{
    ScriptingClassPtr sniper = MonoTestClass("Sniper");
    ScriptingObjectPtr target = ScriptingObjectNew(sniper);
    ASSERT_NE(target, nullptr);

    ScriptingArguments args;
    args.AddInt(5);
    // Starts as a bogus non-null pointer, so the null check after the call proves that the
    // invocation itself resets it. Leaving it at null would hide a missing reset.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
    ScriptingObjectPtr result = ScriptingMethodInvoke(ScriptingFindMethod(sniper, "Aim", 1), target, args, &exception, false);
    // Aim returns nothing, so a null result is no sign of failure; its effect shows in shots.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<Sniper*>(target)->shots, 5);

    OneFloat one = {0.25f};
    int marker = 0;
    // The order of the adders must follow the parameters of Sum, since slots are matched by
    // position.
    ScriptingArguments sum;
    sum.AddBoolean(true);
    sum.AddInt(7);
    sum.AddFloat(2.0f);
    sum.AddString("abc");
    sum.AddStruct(&one);
    sum.AddEnum(2);
    sum.AddIntPtr(&marker);
    // Sum is static, so the target is null.
    result = ScriptingMethodInvoke(ScriptingFindMethod(sniper, "Sum", 7), nullptr, sum, &exception, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_FLOAT_EQ(*static_cast<float*>(ScriptingObjectUnbox(result)), 1000 + 7 + 2 + 300 + 0.25f + 20000 + 0.5f);

    // An out reference receives the object.
    static_cast<Sniper*>(target)->name = ScriptingStringNew("scope");
    ScriptingObjectPtr out = nullptr;
    ScriptingArguments outArgs;
    // Passes the address of the local, which must stay alive until the invocation is over.
    outArgs.AddOutReference(&out);
    ScriptingMethodInvoke(ScriptingFindMethod(sniper, "TakeName", 1), target, outArgs, &exception, false);
    EXPECT_EQ(out, static_cast<Sniper*>(target)->name);

    // Converted arguments: a count that does not match raises.
    ScriptingArguments wrong;
    wrong.AddInt(1);
    // One argument stands against seven parameters. The call must raise instead of running Sum
    // with slots that were not filled.
    result = ScriptingMethodInvoke(ScriptingFindMethod(sniper, "Sum", 7), nullptr, wrong, &exception, true);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(exception), Core().targetParameterCountException);
}

TEST(ScriptingApi, ThreadsAttachThroughTheFacade)
{
    ScriptingDomainPtr domain = ScriptingGetDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(ScriptingThreadIsAttached());
    // Each flag starts as the opposite of what is expected, so a worker that skipped a step fails
    // the checks.
    bool before = true, during = false, after = true, same = false;
    std::thread worker([&] {
        before = ScriptingThreadIsAttached();
        ScriptingThreadPtr thread = ScriptingThreadAttach(domain);
        during = ScriptingThreadIsAttached();
        same = ScriptingThreadCurrent() == thread && thread != nullptr;
        ScriptingStringPtr s = ScriptingStringNew("worker");
        same = same && ScriptingStringToCoreDirect(s) == "worker";
        // The thread detaches itself before it ends; the flag read afterwards shows that this
        // takes effect at once.
        ScriptingThreadDetach(thread);
        after = ScriptingThreadIsAttached();
    });
    // The worker writes the locals by reference, so they may be read only after the join.
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(during);
    EXPECT_TRUE(same);
    EXPECT_FALSE(after);
}
