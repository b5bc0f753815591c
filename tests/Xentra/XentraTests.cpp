#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraAscii.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCollector.h"
#include "Platform/Xentra/XentraInvoke.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRoots.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Support/LogCapture.h"
#include "tests/Xentra/XentraTestGame.h"

namespace xentra_tests
{

namespace
{
XentraImage* Game()
{
    static XentraImage* image = [] {
        xentra_domain_get();
        RegisterGameAssembly();
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "Game"));
    }();
    return image;
}

XentraClass* GameClass(const char* name) { return xentra_class_from_name(Game(), "Game", name); }

template<class T>
T ReadAt(const void* object, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(object) + offset, sizeof(T));
    return v;
}

const XentraCoreClasses& Core() { return xentra_core_classes(); }
} // namespace

TEST(Xentra, RuntimeStartsWithRootDomainAndOpensAssembliesByName)
{
    XentraDomain* domain = xentra_domain_get();
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(xentra_domain_get_name(domain), "XENTRA Root Domain");
    EXPECT_TRUE(xentra_thread_is_attached());
    ASSERT_NE(Game(), nullptr);
    EXPECT_STREQ(Game()->GetName(), "Game.dll");
    EXPECT_EQ(xentra_domain_assembly_open(domain, "Game.dll"), xentra_domain_assembly_open(domain, "Game"));
    EXPECT_EQ(xentra_domain_assembly_open(domain, "Missing.dll"), nullptr);
    EXPECT_EQ(xentra_assembly_get_image(xentra_domain_assembly_open(domain, "mscorlib.dll")), xentra_get_corlib());
}

TEST(Xentra, ForwardingAssemblyFindsTheTargetsClasses)
{
    Game();
    XentraDomain* domain = xentra_domain_get();
    xentra_declare_assembly_forwarder("GameMain.dll", "Game.dll");
    XentraImage* main = xentra_assembly_get_image(xentra_domain_assembly_open(domain, "GameMain"));
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), "GameMain.dll");
    EXPECT_TRUE(main->GetClasses().empty());
    // One class under both names, and the target opened with the forwarder.
    EXPECT_EQ(xentra_class_from_name(main, "Game", "Mover"), GameClass("Mover"));
    EXPECT_EQ(xentra_class_from_name(main, "Game", "NoSuchClass"), nullptr);
}

TEST(Xentra, LayoutsNativeCodeReliesOn)
{
    Game();
    XentraString* s = xentra_string_new("abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAt<int32_t>(s, 16), 3);
    EXPECT_EQ(ReadAt<char16_t>(s, 20), u'a');
    EXPECT_EQ(ReadAt<char16_t>(s, 24), u'c');

    XentraArray* a = xentra_array_new(Core().int32, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ReadAt<uint32_t>(a, 24), 5u);
    EXPECT_EQ(static_cast<char*>(a->GetElements()) - reinterpret_cast<char*>(a), 32);

    XentraList* list = xentra_list_new(xentra_list_class_get(Core().int32), 2);
    ASSERT_NE(list, nullptr);
    int32_t v = 7;
    ASSERT_TRUE(xentra_list_add(list, &v));
    EXPECT_EQ(ReadAt<XentraArray*>(list, 16), list->items);
    EXPECT_EQ(ReadAt<int32_t>(list, 24), 1);
    EXPECT_EQ(ReadAt<int32_t>(list, 28), 1);

    int64_t big = 0x1122334455667788ll;
    XentraObject* box = xentra_value_box(Core().int64, &big);
    EXPECT_EQ(ReadAt<int64_t>(box, 16), big);
    EXPECT_EQ(xentra_object_unbox(box), reinterpret_cast<char*>(box) + 16);

    // The header: vtable pointer, then the class pointer.
    Mover* m = xentra_new<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ReadAt<XentraClass*>(m, 8), GameClass("Mover"));
    EXPECT_EQ(GameClass("Mover")->GetFieldByName("speed")->GetOffset(), 16);
}

// An add writes the element's own size whether or not the items grow: one
// byte, four, eight and a reference, from no room through two doublings,
// through the runtime's add and through a typed list's (which writes a
// reference or a number itself while there is room).
template<class T>
bool AddTyped(XentraList* list, uint64_t value)
{
    T typed;
    std::memcpy(&typed, &value, sizeof(T));
    return XentraListRef<T>{list}.Add(typed);
}

TEST(Xentra, ListAddKeepsEveryElementOfEachSizeAcrossGrowth)
{
    Game();
    struct Case
    {
        XentraClass* element;
        size_t size;
        bool (*typedAdd)(XentraList*, uint64_t);
    };
    const Case cases[] = {{Core().byte, 1, &AddTyped<uint8_t>},
                          {Core().int32, 4, &AddTyped<int32_t>},
                          {Core().int64, 8, &AddTyped<int64_t>},
                          {Core().string, sizeof(void*), &AddTyped<XentraString*>}};
    for (bool typed : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.element->GetName() << (typed ? ", typed" : ""));
            XentraList* list = xentra_list_new(xentra_list_class_get(c.element), 0);
            ASSERT_NE(list, nullptr);
            std::vector<XentraString*> strings;
            const int32_t kCount = 13;
            for (int32_t i = 0; i < kCount; ++i)
            {
                uint64_t value = 0x0102030405060708ull * static_cast<uint64_t>(i + 1);
                if (c.element == Core().string)
                {
                    strings.push_back(xentra_string_new(std::to_string(i).c_str()));
                    std::memcpy(&value, &strings.back(), sizeof(void*));
                }
                ASSERT_TRUE(typed ? c.typedAdd(list, value) : xentra_list_add(list, &value));
                EXPECT_EQ(list->size, i + 1);
                EXPECT_EQ(list->version, i + 1);
                EXPECT_EQ(list->items->GetLength(), i < 4 ? 4u : i < 8 ? 8u : 16u);
            }
            for (int32_t i = 0; i < kCount; ++i)
            {
                uint64_t expected = 0x0102030405060708ull * static_cast<uint64_t>(i + 1), got = 0;
                if (c.element == Core().string)
                    std::memcpy(&expected, &strings[static_cast<size_t>(i)], sizeof(void*));
                std::memcpy(&got, static_cast<const char*>(list->items->GetElements()) + static_cast<size_t>(i) * c.size, c.size);
                EXPECT_EQ(std::memcmp(&got, &expected, c.size), 0) << i;
            }
            // The slot after the last stays clear.
            uint64_t after = 1;
            std::memcpy(&after, static_cast<const char*>(list->items->GetElements()) + static_cast<size_t>(kCount) * c.size, c.size);
            EXPECT_EQ(after, 0u);
        }
    XentraList* list = xentra_list_new(xentra_list_class_get(Core().int32), 1);
    EXPECT_FALSE(xentra_list_add(list, nullptr));
    EXPECT_FALSE(xentra_list_add(nullptr, list));
    EXPECT_FALSE(XentraListRef<int32_t>{}.Add(1));
}

// Interfaces a class gains after it was asked about, on itself, its parent
// or an interface it implements, count from then on: asked often enough a
// class keeps the set of its interfaces, which a new interface renews.
TEST(Xentra, InterfacesAddedLaterAreSeenByClassesAlreadyAsked)
{
    Game();
    auto make = [](const char* name, XentraClass* parent, bool interface) {
        XentraClass::Desc d = {};
        d.nameSpace = "XentraTests";
        d.name = name;
        d.parent = parent;
        d.flags = kXentraTypeAttrPublic | (interface ? kXentraTypeAttrInterface : 0);
        d.instanceSize = 16;
        d.typeCode = kXentraTypeClass;
        d.construct = Core().object->GetConstruct();
        return XentraClass::Create(d);
    };
    XentraClass* first = make("IFirst", nullptr, true);
    XentraClass* second = make("ISecond", nullptr, true);
    XentraClass* inherited = make("IInherited", nullptr, true);
    XentraClass* base = make("Base", Core().object, false);
    XentraClass* derived = make("Derived", base, false);
    base->AddInterface(first);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(derived->IsSubclassOf(first));
        ASSERT_FALSE(derived->IsSubclassOf(second));
        ASSERT_FALSE(derived->IsSubclassOf(inherited));
    }
    base->AddInterface(second);
    first->AddInterface(inherited);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(derived->IsSubclassOf(second)) << i;
        ASSERT_TRUE(derived->IsSubclassOf(inherited)) << i;
        ASSERT_TRUE(base->IsSubclassOf(inherited)) << i;
        ASSERT_FALSE(second->IsSubclassOf(first)) << i;
    }
}

TEST(Xentra, ReflectionOverClassesFieldsAndMethods)
{
    XentraClass* mover = GameClass("Mover");
    XentraClass* fast = GameClass("FastMover");
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(xentra_class_from_name(Game(), "Other", "Mover"), nullptr);
    EXPECT_EQ(mover->GetParent(), Core().object);
    EXPECT_EQ(fast->GetParent(), mover);
    EXPECT_TRUE(fast->IsSubclassOf(mover));
    EXPECT_FALSE(mover->IsSubclassOf(fast));
    EXPECT_EQ(mover->GetType()->code, kXentraTypeClass);

    struct FieldCase
    {
        const char* name;
        int32_t offset;
        XentraClass* type;
        uint16_t access;
    };
    const FieldCase fields[] = {
        {"speed", 16, Core().single, kXentraFieldPublic},
        {"steps", 20, Core().int32, kXentraFieldPublic},
        {"label", 24, Core().string, kXentraFieldPrivate},
        {"position", 32, GameClass("Vector3"), kXentraFieldPublic},
        {"team", 44, GameClass("Team"), kXentraFieldPublic},
    };
    const dynamic_array<XentraField*>& own = mover->GetFields();
    ASSERT_EQ(own.size(), sizeof(fields) / sizeof(fields[0]));
    for (size_t i = 0; i < own.size(); ++i)
    {
        SCOPED_TRACE(fields[i].name);
        EXPECT_STREQ(own[i]->GetName(), fields[i].name);
        EXPECT_EQ(own[i]->GetOffset(), fields[i].offset);
        EXPECT_EQ(own[i]->GetType()->klass, fields[i].type);
        EXPECT_EQ(own[i]->GetFlags() & kXentraFieldAccessMask, fields[i].access);
        EXPECT_EQ(own[i]->GetParent(), mover);
    }
    // Derived fields follow the base's; lookups by name search the bases.
    ASSERT_EQ(fast->GetFields().size(), 2u);
    EXPECT_EQ(fast->GetFields()[0]->GetOffset(), static_cast<int32_t>(sizeof(Mover)));
    EXPECT_EQ(fast->GetFieldByName("steps"), own[1]);

    struct MethodCase
    {
        const char* name;
        int parameters;
        bool found;
        bool isStatic;
    };
    const MethodCase methods[] = {
        {"Step", 1, true, false}, {"Step", -1, true, false}, {"Step", 2, false, false},
        {"Twice", 1, true, true}, {"Scaled", 1, true, false}, {"Missing", -1, false, false},
    };
    for (const MethodCase& c : methods)
    {
        SCOPED_TRACE(c.name);
        XentraMethod* m = mover->GetOwnMethod(c.name, c.parameters);
        ASSERT_EQ(m != nullptr, c.found);
        if (m)
        {
            EXPECT_EQ(m->IsStatic(), c.isStatic);
        }
    }
    XentraMethod* move = mover->GetOwnMethod("Move", 1);
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->GetParameterType(0)->byRef);
    EXPECT_EQ(move->GetParameterType(1), nullptr);
    EXPECT_EQ(move->GetReturnType()->klass, Core().voidClass);
    EXPECT_EQ(fast->GetOwnMethod("Step", 1), nullptr);
    EXPECT_EQ(fast->FindMethod("Step", 1), mover->GetOwnMethod("Step", 1));
    char* name = xentra_type_get_name(move->GetParameterType(0));
    EXPECT_STREQ(name, "Game.Vector3&");
    xentra_free(name);

    // Value types and enums.
    XentraClass* vector3 = GameClass("Vector3");
    EXPECT_TRUE(vector3->IsValueType());
    EXPECT_EQ(xentra_class_value_size(vector3), 12);
    EXPECT_EQ(vector3->GetFields()[1]->GetOffset(), 20);
    EXPECT_FALSE(vector3->HasReferences());
    EXPECT_TRUE(GameClass("Team")->IsEnum());
    EXPECT_EQ(GameClass("Team")->GetEnumBaseClass(), Core().int32);
    EXPECT_EQ(xentra_class_value_size(GameClass("Wide")), 8);
    EXPECT_EQ(xentra_class_value_size(mover), 8);
    // Finalizers only for classes that override Finalize or need their C++
    // destructor run.
    EXPECT_FALSE(mover->NeedsFinalizer());
    EXPECT_TRUE(GameClass("Tracked")->NeedsFinalizer());
}

TEST(Xentra, GenericListsArraysAndTypeObjects)
{
    XentraClass* list = xentra_list_class_get(GameClass("Mover"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, xentra_list_class_get(GameClass("Mover")));
    EXPECT_STREQ(list->GetName(), "List`1");
    EXPECT_EQ(list->GetImage(), xentra_get_corlib());
    EXPECT_TRUE(list->IsGenericInstance());
    ASSERT_GE(list->GetFields().size(), 2u);
    const XentraField* items = list->GetFields()[1];
    EXPECT_STREQ(items->GetName(), "_items");
    EXPECT_EQ(items->GetOffset(), 16);
    EXPECT_EQ(items->GetType()->klass->GetElementClass(), GameClass("Mover"));
    EXPECT_EQ(list->GetFullName(), "System.Collections.Generic.List`1<Game.Mover>");

    XentraClass* floats = xentra_array_class_get(Core().single, 1);
    EXPECT_EQ(floats->GetFullName(), "System.Single[]");
    EXPECT_EQ(floats->GetArrayElementSize(), 4);
    EXPECT_EQ(floats->GetType()->code, kXentraTypeSzArray);
    EXPECT_FALSE(floats->HasReferences());
    EXPECT_TRUE(xentra_array_class_get(Core().string, 1)->HasReferences());
    EXPECT_EQ(xentra_array_class_get(Core().single, 2), nullptr);
    EXPECT_EQ(xentra_array_new(Core().single, -1), nullptr);

    XentraArrayRef<float> a{xentra_array_new(Core().single, 3)};
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Length(), 3u);
    EXPECT_EQ(a.Data()[2], 0.0f);
    a.Data()[2] = 1.5f;
    EXPECT_EQ(ReadAt<float>(a.Get(), 32 + 8), 1.5f);
    const XentraField* path = GameClass("FastMover")->GetFieldByName("path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetType()->klass->GetFullName(), "System.Int32[]");
    EXPECT_EQ(path->GetType()->code, kXentraTypeSzArray);

    XentraReflectionType* t = xentra_class_get_type_object(GameClass("Mover"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, xentra_class_get_type_object(GameClass("Mover")));
    EXPECT_EQ(xentra_type_object_get_class(t), GameClass("Mover"));
    EXPECT_EQ(xentra_type_object_get_class(nullptr), nullptr);
}

TEST(Xentra, StringsConvertBetweenUtf8AndUtf16)
{
    Game();
    struct Case
    {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"h\xc3\xa9llo", u"h\u00e9llo"},
        {"\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
        {"a\xf0\x9f\x98\x80z", u"a\U0001F600z"}, // a surrogate pair
        {"Node_17 caf\xc3\xa9", u"Node_17 caf\u00e9"}, // ASCII up to the last character
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        XentraString* s = xentra_string_new(c.utf8);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->GetLength(), static_cast<int32_t>(c.utf16.size()));
        EXPECT_EQ(std::memcmp(s->GetChars(), c.utf16.data(), c.utf16.size() * 2), 0);
        EXPECT_EQ(s->GetChars()[s->GetLength()], 0);
        EXPECT_EQ(xentra_string_to_utf8(s), c.utf8);
        XentraString* back = xentra_string_new_utf16(c.utf16.data(), static_cast<int32_t>(c.utf16.size()));
        EXPECT_EQ(xentra_string_to_utf8(back), c.utf8);
    }
    EXPECT_EQ(xentra_string_new("bad \xc3"), nullptr);
    EXPECT_EQ(xentra_string_new("\xff"), nullptr);
    EXPECT_TRUE(xentra_string_to_utf8(nullptr).empty());
}

// The ASCII widening and narrowing of every length up to a few steps, with
// one character that is not ASCII at each place in turn: all ASCII gives
// exactly the text and writes nothing past it; any other character is
// reported, whatever its place in the steps.
TEST(Xentra, AsciiTextWidensAndNarrowsAtEveryLengthAndPlace)
{
    const char16_t others[] = {0x80, 0xE9, 0x100, 0x7F00, 0xFFFF};
    for (int32_t n = 0; n <= 40; ++n)
    {
        for (int32_t other = -1; other < n; ++other)
        {
            for (char16_t unit : others)
            {
                SCOPED_TRACE(testing::Message() << "length " << n << " other at " << other << " unit " << static_cast<int>(unit));
                std::vector<uint8_t> bytes(static_cast<size_t>(n));
                std::u16string units(static_cast<size_t>(n), u' ');
                for (int32_t i = 0; i < n; ++i)
                {
                    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 2 ? 'a' + i % 26 : 0x20 + (i * 7) % 96);
                    units[static_cast<size_t>(i)] = bytes[static_cast<size_t>(i)];
                }
                if (other >= 0)
                {
                    bytes[static_cast<size_t>(other)] = unit < 0x100 ? static_cast<uint8_t>(unit) : 0xC3;
                    units[static_cast<size_t>(other)] = unit;
                }
                std::vector<char16_t> wide(static_cast<size_t>(n) + 8, u'#');
                std::vector<char> narrow(static_cast<size_t>(n) + 8, '#');
                const bool widened = XentraWidenAscii(bytes.data(), n, wide.data());
                const bool narrowed = XentraNarrowAscii(units.data(), n, narrow.data());
                EXPECT_EQ(widened, other < 0);
                EXPECT_EQ(narrowed, other < 0);
                if (other >= 0)
                    continue;
                EXPECT_EQ(std::u16string(wide.data(), static_cast<size_t>(n)), units);
                EXPECT_EQ(std::string(narrow.data(), static_cast<size_t>(n)), std::string(bytes.begin(), bytes.end()));
                EXPECT_TRUE(std::all_of(wide.begin() + n, wide.end(), [](char16_t c) { return c == u'#'; }));
                EXPECT_TRUE(std::all_of(narrow.begin() + n, narrow.end(), [](char c) { return c == '#'; }));
            }
        }
    }
}

namespace
{
struct NoFields
{
};
} // namespace

// Lengths a string or an array cannot hold are refused with an error and
// no object, whatever the element size.
TEST(Xentra, StringsAndArraysRefuseLengthsTheyCannotHold)
{
    static XentraClass* empty = XentraClassBuilder<NoFields>(Game(), "Game", "NoFields");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(xentra_class_value_size(empty), 0);
    const struct
    {
        const char* name;
        XentraClass* element;
        intptr_t length;
    } arrays[] = {
        {"negative", Core().single, -1},
        {"beyond memory", Core().doubleClass, intptr_t(1) << 30},
        {"beyond 32 bits, elements of no size", empty, (intptr_t(1) << 32) + 5},
        {"beyond int32, elements of no size", empty, intptr_t(INT32_MAX) + 1},
    };
    for (const auto& c : arrays)
        EXPECT_EQ(xentra_array_new(c.element, c.length), nullptr) << c.name;
    XentraArray* most = xentra_array_new(empty, INT32_MAX);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(ReadAt<int32_t>(most, 24), INT32_MAX);

    EXPECT_EQ(xentra_string_new_size(-1), nullptr);
    EXPECT_EQ(xentra_string_new_utf16(nullptr, 3), nullptr);
    XentraString* none = xentra_string_new_utf16(nullptr, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetLength(), 0);
}

TEST(Xentra, StringToUtf8WritesALoneSurrogateHalfAsTheReplacementCharacter)
{
    Game();
    struct Case
    {
        const char* name;
        std::u16string utf16;
        const char* utf8;
    };
    const Case cases[] = {
        {"pair", u"a\xD83D\xDE00z", "a\xf0\x9f\x98\x80z"},
        {"lone high", u"a\xD83Dz", "a\xef\xbf\xbdz"},
        {"lone low", u"a\xDE00z", "a\xef\xbf\xbdz"},
        {"high at the end", u"az\xD83D", "az\xef\xbf\xbd"},
        {"two highs then a low", u"\xD83D\xD83D\xDE00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"ASCII only, to the last unit below 0x80", u"Compass\x7F", "Compass\x7F"},
        {"ASCII, then two- and three-byte units", u"Caf\x00E9 \x20AC", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"a two-byte unit first, then ASCII", u"\x0080" u"ab", "\xc2\x80" "ab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        XentraString* s = xentra_string_new_utf16(c.utf16.data(), static_cast<int32_t>(c.utf16.size()));
        ASSERT_NE(s, nullptr);
        core::string utf8 = xentra_string_to_utf8(s);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_TRUE(xentra_string_equal_utf8(s, c.utf8));
        // What comes out is valid UTF-8: it makes a managed string again.
        EXPECT_NE(xentra_string_new(utf8.c_str()), nullptr);
    }
}

TEST(Xentra, BoxingKeepsTheValue)
{
    Vector3 v = {1, 2, 3};
    XentraObject* box = xentra_value_box(GameClass("Vector3"), &v);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetClass(), GameClass("Vector3"));
    Vector3 back;
    std::memcpy(&back, xentra_object_unbox(box), sizeof(back));
    EXPECT_EQ(back.z, 3.0f);
    Team team = Team::Blue;
    XentraObject* boxedEnum = xentra_value_box(GameClass("Team"), &team);
    EXPECT_EQ(ReadAt<int32_t>(boxedEnum, 16), 2);
    // Reference types box to themselves; null values box to null.
    XentraString* s = xentra_string_new("x");
    EXPECT_EQ(xentra_value_box(Core().string, &s), s);
    EXPECT_EQ(xentra_value_box(Core().int32, nullptr), nullptr);
}

TEST(Xentra, InvocationWithArgumentsResultsAndConstructors)
{
    Game();
    Mover* m = xentra_new<Mover>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->speed, 2.0f); // field initialisers
    EXPECT_EQ(m->steps, 0);    // the managed constructor has not run
    EXPECT_EQ(xentra_runtime_object_init(m), nullptr);
    EXPECT_EQ(m->steps, 100);

    XentraClass* k = GameClass("Mover");
    XentraException* exc = reinterpret_cast<XentraException*>(1);
    int32_t n = 5;
    void* stepArgs[] = {&n};
    EXPECT_EQ(xentra_runtime_invoke(k->GetOwnMethod("Step", 1), m, stepArgs, &exc), nullptr);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(m->steps, 105);

    float x = 3.0f;
    void* scaledArgs[] = {&x};
    XentraObject* r = xentra_runtime_invoke(k->GetOwnMethod("Scaled", 1), m, scaledArgs, &exc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetClass(), Core().single);
    EXPECT_EQ(ReadAt<float>(r, 16), 6.0f);

    Vector3 delta = {1, 0, -1};
    void* moveArgs[] = {&delta};
    xentra_runtime_invoke(k->GetOwnMethod("Move", 1), m, moveArgs, &exc);
    EXPECT_EQ(m->position.x, 1.0f);
    EXPECT_EQ(m->position.z, -1.0f);

    m->label = xentra_string_new("tag");
    XentraString* out = nullptr;
    void* outArgs[] = {&out};
    xentra_runtime_invoke(k->GetOwnMethod("GetLabel", 1), m, outArgs, &exc);
    EXPECT_EQ(out, m->label);

    int32_t v = 21;
    void* twiceArgs[] = {&v};
    XentraObject* twice = xentra_runtime_invoke(k->GetOwnMethod("Twice", 1), nullptr, twiceArgs, &exc);
    EXPECT_EQ(ReadAt<int32_t>(twice, 16), 42);
    XentraObject* origin = xentra_runtime_invoke(k->GetOwnMethod("Origin", 0), nullptr, nullptr, &exc);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetClass(), GameClass("Vector3"));
    EXPECT_EQ(ReadAt<float>(origin, 24), 3.0f);

    // System.IntPtr travels as a pointer-sized value in its slot.
    char buffer[8];
    void* pointer = buffer;
    int32_t by = 3;
    void* offsetArgs[] = {&pointer, &by};
    XentraObject* offset = xentra_runtime_invoke(k->GetOwnMethod("Offset", 2), nullptr, offsetArgs, &exc);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->GetClass(), Core().intPtr);
    EXPECT_EQ(ReadAt<char*>(offset, 16), buffer + 3);
    EXPECT_EQ(k->GetOwnMethod("Offset", 2)->GetParameterType(0)->code, kXentraTypeI);
    EXPECT_EQ(xentra_runtime_invoke(k->GetOwnMethod("Offset", 2), nullptr, nullptr, &exc), nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().targetParameterCountException);

    // Converted arguments arrive as objects and are unboxed for value
    // parameters; a wrong count or type is a managed exception.
    XentraObject* boxed = xentra_value_box(Core().int32, &n);
    void* convertArgs[] = {boxed};
    xentra_runtime_invoke_convert_args(k->GetOwnMethod("Step", 1), m, convertArgs, 1, &exc);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(m->steps, 110);
    xentra_runtime_invoke_convert_args(k->GetOwnMethod("Step", 1), m, convertArgs, 0, &exc);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().targetParameterCountException);
    void* wrongArgs[] = {xentra_string_new("no")};
    xentra_runtime_invoke_convert_args(k->GetOwnMethod("Step", 1), m, wrongArgs, 1, &exc);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().argumentException);
    EXPECT_EQ(m->steps, 110);
}

namespace
{
class WideCalls : public XentraObject
{
public:
    static int32_t Sum(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i,
                       int32_t j, int32_t k, int32_t l, int32_t m, int32_t n, int32_t o, int32_t p, XentraString* q)
    {
        return a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p + (q ? q->GetLength() : -1000);
    }
    static int32_t TeamNumber(Team team) { return static_cast<int32_t>(team) * 10; }
    static int32_t Number(int32_t value) { return value; }
};

XentraClass* WideCallsClass()
{
    static XentraClass* k = XentraClassBuilder<WideCalls, XentraObject>(Game(), "Game", "WideCalls")
                                .Method("Sum", &WideCalls::Sum)
                                .Method("TeamNumber", &WideCalls::TeamNumber)
                                .Method("Number", &WideCalls::Number);
    return k;
}
} // namespace

TEST(Xentra, ConvertedCallsTakeEveryArgumentOfAWideMethod)
{
    XentraClass* k = WideCallsClass();
    ASSERT_NE(k, nullptr);
    const XentraMethod* sum = k->GetOwnMethod("Sum", 17);
    ASSERT_NE(sum, nullptr);
    // Seventeen arguments, one more than the call keeps on its stack; the
    // last is a reference, checked and passed as it is.
    // On the stack, where the collector sees them.
    void* args[17];
    for (int32_t v = 1; v <= 16; ++v)
        args[v - 1] = xentra_value_box(Core().int32, &v);
    args[16] = xentra_string_new("seventeen letters");
    XentraException* exc = nullptr;
    XentraObject* result = xentra_runtime_invoke_convert_args(sum, nullptr, args, 17, &exc);
    EXPECT_EQ(exc, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(result)), 153);
    // A null value argument is the default value there too.
    args[3] = nullptr;
    result = xentra_runtime_invoke_convert_args(sum, nullptr, args, 17, &exc);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(result)), 149);
    args[16] = args[0];
    result = xentra_runtime_invoke_convert_args(sum, nullptr, args, 17, &exc);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().argumentException);
    // Without memory for a null argument's default value (the runtime is
    // stopped) the call raises the out-of-memory exception made at start-up
    // instead of passing no value.
    const XentraMethod* number = k->GetOwnMethod("Number", 1);
    ASSERT_NE(number, nullptr);
    void* noValue[] = {nullptr};
    xentra_shutdown();
    result = xentra_runtime_invoke_convert_args(number, nullptr, noValue, 1, &exc);
    xentra_init("XENTRA Root Domain");
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().outOfMemoryException);
    // No argument list for a method with parameters is a count mismatch, as
    // for the unconverted call.
    for (int count : {17, 0})
    {
        result = xentra_runtime_invoke_convert_args(sum, nullptr, nullptr, count, &exc);
        EXPECT_EQ(result, nullptr);
        ASSERT_NE(exc, nullptr);
        EXPECT_EQ(exc->GetClass(), Core().targetParameterCountException);
    }
}

TEST(Xentra, ConvertedCallsPassAnEnumAndItsUnderlyingIntegerForEachOther)
{
    XentraClass* k = WideCallsClass();
    ASSERT_NE(k, nullptr);
    XentraClass* team = GameClass("Team");
    int32_t two = 2;
    int64_t wideTwo = 2;
    Team blue = Team::Blue;
    struct Case
    {
        const char* method;
        XentraObject* argument;
        int32_t result; // -1: refused with System.ArgumentException
    } cases[] = {
        {"TeamNumber", xentra_value_box(team, &blue), 20},
        {"TeamNumber", xentra_value_box(Core().int32, &two), 20},
        {"Number", xentra_value_box(team, &blue), 2},
        {"TeamNumber", xentra_value_box(Core().int64, &wideTwo), -1},
        {"Number", xentra_value_box(Core().int64, &wideTwo), -1},
    };
    for (const Case& c : cases)
    {
        void* args[] = {c.argument};
        XentraException* exc = nullptr;
        XentraObject* result = xentra_runtime_invoke_convert_args(k->GetOwnMethod(c.method, 1), nullptr, args, 1, &exc);
        if (c.result < 0)
        {
            EXPECT_EQ(result, nullptr) << c.method;
            ASSERT_NE(exc, nullptr) << c.method;
            EXPECT_EQ(exc->GetClass(), Core().argumentException) << c.method;
            continue;
        }
        EXPECT_EQ(exc, nullptr) << c.method;
        ASSERT_NE(result, nullptr) << c.method;
        EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(result)), c.result) << c.method;
    }
}

TEST(Xentra, InvokerCatchesManagedExceptions)
{
    Game();
    Mover* m = xentra_new<Mover>();
    XentraClass* k = GameClass("Mover");
    XentraException* exc = nullptr;
    void* args[] = {xentra_string_new("speed must be positive")};
    EXPECT_EQ(xentra_runtime_invoke(k->GetOwnMethod("Fail", 1), m, args, &exc), nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().argumentException);
    EXPECT_EQ(xentra_string_to_utf8(exc->message), "speed must be positive");
    EXPECT_NE(xentra_string_to_utf8(exc->stackTrace).find("Game.Mover:Fail (System.String)"), core::string::npos);
    EXPECT_TRUE(xentra_stack_trace_current().empty());

    // An instance method without a target raises NullReferenceException.
    int32_t n = 1;
    void* stepArgs[] = {&n};
    xentra_runtime_invoke(k->GetOwnMethod("Step", 1), nullptr, stepArgs, &exc);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), Core().nullReferenceException);

    // The managed getter reads the same message.
    XentraObject* message = xentra_runtime_invoke(Core().exception->FindMethod("get_Message", 0), exc, nullptr, nullptr);
    EXPECT_EQ(message, exc->message);

    XentraException* argNull = xentra_get_exception_argument_null("_velmo_self");
    EXPECT_EQ(argNull->GetClass(), Core().argumentNullException);
    EXPECT_EQ(xentra_string_to_utf8(static_cast<XentraArgumentException*>(argNull)->paramName), "_velmo_self");
    EXPECT_EQ(xentra_exception_from_name_msg(xentra_get_corlib(), "System", "Object", "x"), nullptr);
}

namespace
{
// Raises the exception inside a frame of the method, as the method's own
// code would, and hands back the trace the catcher reads.
std::string RaiseInFrameOf(const XentraMethod* method, XentraException* exception)
{
    XentraManagedFrame frame{method, t_XentraTopFrame};
    XentraFramePush push(frame);
    try
    {
        xentra_raise_exception(exception);
    }
    catch (XentraManagedException& e)
    {
        return xentra_string_to_utf8(xentra_exception_get_stack_trace(e.Take())).c_str();
    }
}
} // namespace

// The shared out-of-memory exception is one object for every thread; the
// trace each raise records stays with the raising thread.
TEST(Xentra, TheSharedOutOfMemoryExceptionKeepsEachThreadsOwnTrace)
{
    XentraClass* k = GameClass("Mover");
    ASSERT_NE(k, nullptr);
    const XentraMethod* methods[] = {k->GetOwnMethod("Step", 1), k->GetOwnMethod("Stuck", 0), k->GetOwnMethod("Rest", 0)};
    for (const XentraMethod* m : methods)
        ASSERT_NE(m, nullptr);
    // With the runtime stopped no exception can be made: this is the shared one.
    xentra_shutdown();
    XentraException* shared = xentra_exception_from_class_msg(Core().outOfMemoryException, "Out of memory.");
    xentra_init("XENTRA Root Domain");
    ASSERT_NE(shared, nullptr);

    ASSERT_EQ(RaiseInFrameOf(methods[0], shared), "Game.Mover:Step (System.Int32)\n");
    std::atomic<int> ready{0};
    std::atomic<int> foreign[2] = {0, 0};
    auto raiseMany = [&](int which) {
        XentraThread* t = xentra_thread_attach(xentra_domain_get());
        const std::string own = std::string(methods[which + 1]->GetFullName().c_str()) + "\n";
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i)
            if (RaiseInFrameOf(methods[which + 1], shared) != own)
                ++foreign[which];
        xentra_thread_detach(t);
    };
    std::thread first(raiseMany, 0);
    std::thread second(raiseMany, 1);
    first.join();
    second.join();
    EXPECT_EQ(foreign[0], 0);
    EXPECT_EQ(foreign[1], 0);
    // The main thread's latest raise still has its own trace.
    EXPECT_EQ(xentra_string_to_utf8(xentra_exception_get_stack_trace(shared)), "Game.Mover:Step (System.Int32)\n");
}

TEST(Xentra, DirectParameterlessCallsReturnWhatTheyRaise)
{
    Game();
    Mover* m = xentra_new<Mover>();
    XentraClass* k = GameClass("Mover");
    const XentraCoreClasses& core = Core();
    const struct
    {
        const char* method;
        int parameters;
        bool withTarget;
        XentraClass* raised; // null: the call returns normally
    } cases[] = {
        {".ctor", 0, true, nullptr},
        {"Origin", 0, false, nullptr}, // a result, dropped
        {"Stuck", 0, true, core.invalidOperationException},
        {"Step", 1, true, core.targetParameterCountException},
        {".ctor", 0, false, core.nullReferenceException},
    };
    // The runtime's call, its inline form for the per-frame paths, and the
    // invoker's way, which a method with a direct call may take too.
    XentraException* (*const calls[])(const XentraMethod*, void*) = {
        &xentra_runtime_invoke_void, &xentra_runtime_invoke_void_direct, &xentra_runtime_invoke_void_through_invoker};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        for (auto call : calls)
        {
            m->steps = 0;
            XentraException* e = call(k->GetOwnMethod(c.method, c.parameters), c.withTarget ? m : nullptr);
            EXPECT_EQ(e ? e->GetClass() : nullptr, c.raised);
            EXPECT_EQ(m->steps, std::strcmp(c.method, ".ctor") == 0 && c.withTarget ? 100 : 0);
            // Every frame the call pushed is gone again.
            EXPECT_TRUE(xentra_stack_trace_current().empty());
        }
    }
    XentraException* e = xentra_runtime_invoke_void(k->GetOwnMethod("Stuck", 0), m);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(e->message), "stuck");
    EXPECT_NE(xentra_string_to_utf8(e->stackTrace).find("Game.Mover:Stuck ()"), core::string::npos);
    // A call refused for its missing target is raised in the method's frame.
    XentraException* refused = xentra_runtime_invoke_void(k->GetOwnMethod(".ctor", 0), nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(xentra_string_to_utf8(refused->stackTrace).find("Game.Mover:.ctor ()"), core::string::npos);
    EXPECT_EQ(xentra_runtime_invoke_void(nullptr, m), nullptr);
    // A C++ virtual member runs the target's override, by either call.
    FastMover* fast = xentra_new<FastMover>();
    const XentraMethod* rest = k->GetOwnMethod("Rest", 0);
    for (Mover* target : {m, static_cast<Mover*>(fast)})
    {
        target->steps = 0;
        for (auto call : calls)
            EXPECT_EQ(call(rest, target), nullptr);
        EXPECT_EQ(target->steps, (target == m ? -1 : -10) * static_cast<int>(std::size(calls)));
    }
}

namespace
{
XentraException* g_Unhandled = nullptr;
void RecordUnhandled(XentraException* e) { g_Unhandled = e; }
} // namespace

TEST(Xentra, UnhandledExceptionsNotifyTheHookAndAbortOnlyWhenSet)
{
    Game();
    EXPECT_TRUE(xentra_get_unhandled_exception_abort()); // on by default
    xentra_set_unhandled_exception_abort(false);
    xentra_set_unhandled_exception_hook(&RecordUnhandled);
    XentraException* e = xentra_exception_from_class_msg(Core().invalidOperationException, "unhandled");
    xentra_unhandled_exception(e); // returns: the setting is off
    EXPECT_EQ(g_Unhandled, e);
    xentra_set_unhandled_exception_hook(nullptr);
    xentra_set_unhandled_exception_abort(true);
    g_Unhandled = nullptr;
}

TEST(Xentra, VirtualAndInterfaceMethodsResolveForTheObjectsClass)
{
    Game();
    XentraClass* mover = GameClass("Mover");
    FastMover* f = xentra_new<FastMover>();
    const XentraMethod* scaled = mover->GetOwnMethod("Scaled", 1);
    const XentraMethod* resolved = xentra_object_get_virtual_method(f, scaled);
    EXPECT_EQ(resolved, GameClass("FastMover")->GetOwnMethod("Scaled", 1));
    float x = 1.0f;
    void* args[] = {&x};
    XentraObject* r = xentra_runtime_invoke(resolved, f, args, nullptr);
    EXPECT_EQ(ReadAt<float>(r, 16), 6.0f);
    const XentraMethod* step = mover->GetOwnMethod("Step", 1);
    EXPECT_EQ(xentra_object_get_virtual_method(f, step), step);

    Countdown* c = xentra_new<Countdown>();
    c->remaining = 2;
    EXPECT_TRUE(GameClass("Countdown")->IsSubclassOf(Core().ienumerator));
    EXPECT_EQ(GameClass("Countdown")->GetParent(), Core().object);
    const XentraMethod* moveNext = xentra_object_get_virtual_method(c, Core().ienumerator->GetOwnMethod("MoveNext", 0));
    const XentraMethod* current = xentra_object_get_virtual_method(c, Core().ienumerator->GetOwnMethod("get_Current", 0));
    ASSERT_NE(moveNext, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(moveNext->GetClass(), GameClass("Countdown"));
    int32_t seen[2] = {};
    for (int i = 0; i < 3; ++i)
    {
        XentraObject* more = xentra_runtime_invoke(moveNext, c, nullptr, nullptr);
        bool b = ReadAt<bool>(more, 16);
        if (i == 2)
        {
            EXPECT_FALSE(b);
            break;
        }
        ASSERT_TRUE(b);
        seen[i] = ReadAt<int32_t>(xentra_runtime_invoke(current, c, nullptr, nullptr), 16);
    }
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 1);
    // A class that does not implement IDisposable has no Dispose.
    EXPECT_EQ(xentra_object_get_virtual_method(c, Core().idisposable->GetOwnMethod("Dispose", 0)), nullptr);
}

TEST(Xentra, DelegatesCallEveryMemberInOrder)
{
    Game();
    static XentraClass* action = nullptr;
    static XentraDomain* once = nullptr;
    if (!once)
    {
        once = xentra_domain_get();
        class Action : public XentraMulticastDelegate {};
        action = XentraClassBuilder<Action, XentraMulticastDelegate>(nullptr, "Game", "Action", kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    }
    Mover* a = xentra_new<Mover>();
    Mover* b = xentra_new<Mover>();
    const XentraMethod* step = GameClass("Mover")->GetOwnMethod("Step", 1);
    XentraDelegate* d = xentra_delegate_combine(xentra_delegate_new(action, a, step), xentra_delegate_new(action, b, step));
    ASSERT_NE(d, nullptr);
    int32_t n = 4;
    void* args[] = {&n};
    XentraException* exc = nullptr;
    xentra_delegate_invoke(d, args, &exc);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(a->steps, 4);
    EXPECT_EQ(b->steps, 4);
    EXPECT_EQ(xentra_delegate_new(action, nullptr, step), nullptr);
}

namespace
{
__attribute__((noinline)) void AllocateGarbage(int count)
{
    for (int i = 0; i < count; ++i)
        xentra_new<Tracked>()->value = i;
}

__attribute__((noinline)) XentraGCHandle NewHandled(bool weak, int32_t value)
{
    Tracked* t = xentra_new<Tracked>();
    t->value = value;
    return weak ? xentra_gchandle_new_weakref(t, false) : xentra_gchandle_new(t, true);
}

__attribute__((noinline)) XentraGCHandle WeakOf(XentraGCHandle strong)
{
    return xentra_gchandle_new_weakref(xentra_gchandle_get_target(strong), false);
}

// The value of a handle's target, -1 without one; keeps no pointer in the
// caller's frame.
__attribute__((noinline)) int32_t ValueOf(XentraGCHandle h)
{
    Tracked* t = static_cast<Tracked*>(xentra_gchandle_get_target(h));
    return t ? t->value : -1;
}

// Zeroes the stack below the caller: the condition's probe leaves its
// target's address in a dead slot there, and the collection's own frames,
// which do not write every slot, would otherwise scan it as live each round.
__attribute__((noinline)) void ScrubStackBelow()
{
    volatile char area[16384];
    for (size_t i = 0; i < sizeof(area); ++i)
        area[i] = 0;
}

// Collections until a condition holds; a conservative scan may see a stale
// pointer on the stack for one round.
template<class F>
bool CollectUntil(F done)
{
    for (int i = 0; i < 10; ++i)
    {
        ScrubStackBelow();
        xentra_gc_collect();
        if (done())
            return true;
    }
    return false;
}
} // namespace

TEST(Xentra, CollectorFinalizesUnreferencedAndKeepsHandledObjects)
{
    Game();
    xentra_gc_collect();
    int before = Tracked::s_Finalized;
    // The scan is conservative: a stale word on a stack or in scanned memory
    // that happens to hold a garbage object's address keeps that one object
    // for as long as the word stays, past any number of collections (a
    // stressed run under load once kept 12 of 200 this way, all finalized
    // later). Such words are a fixed few whatever the garbage, so the
    // garbage is many times their number and nearly all of it must go.
    AllocateGarbage(1000);
    EXPECT_TRUE(CollectUntil([&] { return Tracked::s_Finalized - before >= 950; }));

    XentraGCHandle strong = NewHandled(false, 77);
    XentraGCHandle weak = NewHandled(true, 78);
    XentraGCHandle weakOfStrong = WeakOf(strong);
    EXPECT_TRUE(xentra_gchandle_is_weak(weak));
    EXPECT_FALSE(xentra_gchandle_is_weak(strong));
    EXPECT_TRUE(CollectUntil([&] { return xentra_gchandle_get_target(weak) == nullptr; }));
    EXPECT_EQ(ValueOf(strong), 77);
    EXPECT_EQ(ValueOf(weakOfStrong), 77);

    xentra_gchandle_free(strong);
    EXPECT_EQ(xentra_gchandle_get_target(strong), nullptr);
    EXPECT_TRUE(CollectUntil([&] { return ValueOf(weakOfStrong) == -1; }));
    xentra_gchandle_free(weak);
    xentra_gchandle_free(weak); // a freed slot is ignored, never listed twice
    xentra_gchandle_free(weakOfStrong);
    XentraGCHandle h1 = NewHandled(true, 1);
    XentraGCHandle h2 = NewHandled(true, 2);
    EXPECT_NE(h1, h2);
    EXPECT_NE(ValueOf(h1), 2);
    xentra_gchandle_free(h1);
    xentra_gchandle_free(h2);
    xentra_gchandle_free(kXentraNoHandle);
    EXPECT_EQ(xentra_gchandle_get_target(kXentraNoHandle), nullptr);
}

namespace
{
// A flock made with a list of room two holding one member (of a class with
// no finalizer, so that no finalizer runs beside later collections); the strong
// handle holds its list alone, the weak ones watch the flock, the list and
// the list's items. Keeps no pointer in the caller's frame.
__attribute__((noinline)) XentraGCHandle NewFlockHeldByItsList(XentraGCHandle weak[3])
{
    Flock* f = xentra_new_with_list(&Flock::members, 2);
    Mover* member = xentra_new<Mover>();
    f->members.Add(member);
    weak[0] = xentra_gchandle_new_weakref(f, false);
    weak[1] = xentra_gchandle_new_weakref(f->members.Get(), false);
    weak[2] = xentra_gchandle_new_weakref(f->members.Get()->items, false);
    return xentra_gchandle_new(f->members.Get(), false);
}

__attribute__((noinline)) int TargetsLeft(const XentraGCHandle* handles, int count)
{
    int left = 0;
    for (int i = 0; i < count; ++i)
        left += xentra_gchandle_get_target(handles[i]) != nullptr;
    return left;
}
} // namespace

// An object made with its list: the owner as constructed, the list empty
// with the room asked for, all three side by side in one block while they
// fit one of the thread's free lists, apart beyond; adds and growth as for
// any list.
TEST(Xentra, AnObjectMadeWithItsListHoldsAnEmptyListOfTheRoomAsked)
{
    Game();
    XentraClass* mover = GameClass("Mover");
    for (int32_t capacity : {0, 5, 35, 36, 200})
    {
        SCOPED_TRACE(capacity);
        Flock* f = xentra_new_with_list(&Flock::members, capacity);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetClass(), GameClass("Flock"));
        EXPECT_EQ(f->tag, 5);
        XentraList* list = f->members.Get();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetClass(), xentra_list_class_get(mover));
        EXPECT_EQ(list->size, 0);
        EXPECT_EQ(list->version, 0);
        ASSERT_NE(list->items, nullptr);
        EXPECT_EQ(list->items->GetClass(), xentra_array_class_get(mover, 1));
        EXPECT_EQ(list->items->GetLength(), static_cast<uint32_t>(capacity));
        const bool together = reinterpret_cast<char*>(list) == reinterpret_cast<char*>(f) + sizeof(Flock) &&
                              reinterpret_cast<char*>(list->items) == reinterpret_cast<char*>(list) + sizeof(XentraList);
        EXPECT_EQ(together, capacity <= 35);
        for (int32_t i = 0; i < capacity; ++i)
            EXPECT_EQ(static_cast<Mover**>(list->items->GetElements())[i], nullptr) << i;
        std::vector<Mover*> added;
        for (int32_t i = 0; i <= capacity; ++i)
        {
            added.push_back(xentra_new<Mover>());
            ASSERT_TRUE(f->members.Add(added.back()));
        }
        EXPECT_EQ(list->size, capacity + 1);
        for (int32_t i = 0; i <= capacity; ++i)
            EXPECT_EQ(f->members.At(i), added[static_cast<size_t>(i)]) << i;
    }
    // A plain list of references is made the same way.
    XentraList* alone = xentra_list_new(xentra_list_class_get(mover), 3);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(alone->items), reinterpret_cast<char*>(alone) + sizeof(XentraList));
    EXPECT_EQ(alone->items->GetLength(), 3u);

    LogCapture::Scope log;
    XentraClass* listClass = xentra_list_class_get(mover);
    EXPECT_EQ(xentra_object_new_with_list(GameClass("Flock"), 8, listClass, 1), nullptr);
    EXPECT_EQ(xentra_object_new_with_list(GameClass("Flock"), 32, listClass, 1), nullptr);
    EXPECT_EQ(xentra_object_new_with_list(GameClass("Flock"), 20, listClass, 1), nullptr);
    EXPECT_EQ(xentra_object_new_with_list(GameClass("Flock"), 24, GameClass("Mover"), 1), nullptr);
    EXPECT_EQ(xentra_object_new_with_list(GameClass("Flock"), 24, listClass, -1), nullptr);
    EXPECT_EQ(xentra_object_new_with_list(nullptr, 24, listClass, 1), nullptr);
    EXPECT_EQ(LogCapture::Count("Invalid list class, field or capacity"), 5);
}

// The three share one life: a reference to any of them keeps the block, and
// a weak handle of each, the inner ones too, keeps its target while it
// does; released, all three go.
TEST(Xentra, AnObjectMadeWithItsListLivesWhileAnyPartIsHeld)
{
    Game();
    XentraGCHandle weak[3];
    const XentraGCHandle strong = NewFlockHeldByItsList(weak);
    for (int i = 0; i < 3; ++i)
    {
        ScrubStackBelow();
        xentra_gc_collect();
    }
    EXPECT_EQ(TargetsLeft(weak, 3), 3);
    xentra_gchandle_free(strong);
    EXPECT_TRUE(CollectUntil([&] { return TargetsLeft(weak, 3) == 0; }));
    for (XentraGCHandle h : weak)
        xentra_gchandle_free(h);
}

namespace
{
// Held only here, in the program's own data: the collector must still scan
// it with the sanitizers' tables and the coverage counters left out. The
// pointer is volatile: an optimised build drops the stores to a file-local
// pointer that nothing reads, and the object would be held nowhere.
Tracked* volatile g_HeldByStaticData = nullptr;

// The same in initialised data, beside the sanitizers' check data.
struct InitialisedHolder
{
    int tag;
    Tracked* volatile object;
};
InitialisedHolder g_HeldByInitialisedData = {7, nullptr};

__attribute__((noinline)) XentraGCHandle HoldInStaticData(Tracked* volatile& holder, int32_t value)
{
    holder = xentra_new<Tracked>();
    holder->value = value;
    return xentra_gchandle_new_weakref(holder, false);
}

__attribute__((noinline)) void ReleaseStaticData(Tracked* volatile& holder) { holder = nullptr; }

int FirstObjectBias(dl_phdr_info* info, size_t, void* data)
{
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1; // the program comes first
}

bool InAnyRange(const std::vector<XentraStaticRange>& ranges, const volatile void* p, size_t size)
{
    const auto start = reinterpret_cast<uintptr_t>(p);
    for (const XentraStaticRange& r : ranges)
        if (start < r.end && start + size > r.start)
            return true;
    return false;
}
} // namespace

TEST(Xentra, AnObjectHeldOnlyByStaticDataStaysAndGoesOnceReleased)
{
    Game();
    for (Tracked* volatile* holder : {&g_HeldByStaticData, &g_HeldByInitialisedData.object})
    {
        const XentraGCHandle weak = HoldInStaticData(*holder, 41);
        for (int i = 0; i < 3; ++i)
            xentra_gc_collect();
        EXPECT_EQ(ValueOf(weak), 41);
        ReleaseStaticData(*holder);
        EXPECT_TRUE(CollectUntil([&] { return ValueOf(weak) == -1; }));
        xentra_gchandle_free(weak);
    }
}

// What the collector leaves out of the program's static data: never one of
// its own objects; in a sanitized build most of its data, which is the
// checks' tables and the redzones around every global.
TEST(Xentra, TheCollectorLeavesOutTheSanitizersStaticDataAndKeepsTheProgramsOwn)
{
    uintptr_t bias = 0;
    dl_iterate_phdr(&FirstObjectBias, &bias);
    uint64_t dataBytes = 0;
    const std::vector<XentraStaticRange> left = XentraPointerFreeStatics("/proc/self/exe", bias, &dataBytes);
    EXPECT_FALSE(InAnyRange(left, &g_HeldByStaticData, sizeof g_HeldByStaticData));
    EXPECT_FALSE(InAnyRange(left, &g_HeldByInitialisedData, sizeof g_HeldByInitialisedData));
    uint64_t leftBytes = 0;
    for (const XentraStaticRange& r : left)
    {
        EXPECT_LT(r.start, r.end);
        leftBytes += r.end - r.start;
    }
#if defined(VELMO_SANITIZE) && VELMO_SANITIZE
    EXPECT_GT(leftBytes, dataBytes / 2) << leftBytes << " of " << dataBytes;
#else
    EXPECT_LE(leftBytes, dataBytes);
#endif
    EXPECT_TRUE(XentraPointerFreeStatics("/nonexistent/object.so", 0).empty());
    EXPECT_TRUE(XentraPointerFreeStatics(nullptr, 0).empty());
}

// Third-party libraries in the system folders are not scanned; the C and
// C++ runtimes, the collector and anything of the build's own are.
TEST(Xentra, TheCollectorSkipsOnlyThirdPartySystemLibraries)
{
    const struct
    {
        const char* path;
        bool skipped;
    } cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libcodec2.so.1.0", true},
        {"/lib/x86_64-linux-gnu/libLLVM-15.so.1", true},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", false},
        {"/lib/x86_64-linux-gnu/libstdc++.so.6", false},
        {"/usr/lib/x86_64-linux-gnu/libgc.so.1.5.1", false},
        {"/lib64/ld-linux-x86-64.so.2", false},
        {"/work/build/Runtime/Core/libvelmo_core.so", false},
        {"/usr/local/lib/libplugin.so", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.skipped, XentraRootsSkipLibrary(c.path)) << (c.path ? c.path : "(null)");
}

namespace
{
// Its finalizer, on the collector's finalizer thread, waits until the
// runtime is being stopped and then opens an assembly, which takes the
// runtime's state lock.
class LateOpener : public XentraObject
{
public:
    static std::atomic<int> s_Started;
    static std::atomic<bool> s_Stopping;
    static std::atomic<bool> s_Opened;
    void Finalize() override
    {
        if (s_Started++ != 0)
            return;
        while (!s_Stopping)
            std::this_thread::yield();
        // Gives the stop the time to reach its wait for this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s_Opened = xentra_domain_assembly_open(xentra_domain_get(), "mscorlib") != nullptr;
    }
};
std::atomic<int> LateOpener::s_Started{0};
std::atomic<bool> LateOpener::s_Stopping{false};
std::atomic<bool> LateOpener::s_Opened{false};

__attribute__((noinline)) void DropALateOpener() { xentra_new<LateOpener>(); }
} // namespace

// A stop of the runtime waits for the finalizer thread; a finalizer running
// there that needs the runtime's state lock gets it instead of both
// threads waiting for each other for ever.
TEST(Xentra, StoppingTheRuntimeWaitsForAFinalizerThatOpensAnAssembly)
{
    static XentraClass* k = XentraClassBuilder<LateOpener, XentraObject>(Game(), "Game", "LateOpener");
    ASSERT_NE(k, nullptr);
    // Made on a thread that has ended, so that no stale word of this
    // thread's stack keeps it.
    std::thread maker([] {
        XentraThread* t = xentra_thread_attach(xentra_domain_get());
        DropALateOpener();
        xentra_thread_detach(t);
    });
    maker.join();
    // Collections that allocation brings about hand the finalizer to the
    // finalizer thread; an explicit one would run it here.
    for (int round = 0; round < 500 && LateOpener::s_Started == 0; ++round)
        for (int i = 0; i < 1000; ++i)
            xentra_array_new(Core().object, 100);
    if (LateOpener::s_Started == 0)
        LateOpener::s_Stopping = true; // a late finalization returns at once
    ASSERT_NE(LateOpener::s_Started, 0) << "the object was not finalized";
    std::atomic<bool> stopped{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!stopped)
        {
            std::fprintf(stderr, "The runtime's stop and the finalizer thread wait for each other\n");
            std::abort();
        }
    });
    LateOpener::s_Stopping = true;
    xentra_shutdown();
    stopped = true;
    watchdog.join();
    xentra_init("XENTRA Root Domain");
    EXPECT_TRUE(LateOpener::s_Opened);
    EXPECT_TRUE(xentra_is_running());
}

TEST(Xentra, MemoryReusedAfterACollectionComesBackCleared)
{
    Game();
    const XentraCoreClasses& core = Core();
    // Arrays of both heaps, filled, dropped and collected, so that the next
    // ones of the size reuse their memory: small ones from the free lists,
    // large ones straight from the collector.
    const struct
    {
        int byteLength;
        int count;
    } sizes[] = { { 40, 2000 }, { 4000, 200 } };
    for (const auto& size : sizes)
    {
        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < size.count; ++i)
            {
                XentraArray* bytes = xentra_array_new(core.byte, size.byteLength);
                std::memset(bytes->GetElements(), 0xAB, size.byteLength);
                XentraArray* objects = xentra_array_new(core.object, 5);
                for (int j = 0; j < 5; ++j)
                    static_cast<XentraObject**>(objects->GetElements())[j] = bytes;
            }
            xentra_gc_collect();
        }
        for (int i = 0; i < size.count; ++i)
        {
            XentraArray* bytes = xentra_array_new(core.byte, size.byteLength);
            XentraArray* objects = xentra_array_new(core.object, 5);
            ASSERT_NE(bytes, nullptr);
            ASSERT_NE(objects, nullptr);
            const unsigned char* b = static_cast<const unsigned char*>(bytes->GetElements());
            ASSERT_TRUE(std::all_of(b, b + size.byteLength, [](unsigned char c) { return c == 0; })) << size.byteLength << " " << i;
            XentraObject* const* o = static_cast<XentraObject* const*>(objects->GetElements());
            ASSERT_TRUE(std::all_of(o, o + 5, [](XentraObject* e) { return e == nullptr; })) << i;
        }
    }
}

namespace
{
// A scanned object whose only reference lies inside a byte array's
// elements, both made on a thread that has gone when this returns (no stale
// copy of the reference on a stack or in a register the collector scans);
// the array is held by a strong handle, returned in `array`.
XentraGCHandle HeldOnlyInsideBytes(XentraGCHandle& array)
{
    XentraGCHandle weak = kXentraNoHandle;
    std::thread maker([&] {
        XentraThread* thread = xentra_thread_attach(xentra_domain_get());
        XentraArray* bytes = xentra_array_new(Core().byte, 48);
        Tracked* t = xentra_new<Tracked>();
        t->value = 5;
        std::memcpy(static_cast<char*>(bytes->GetElements()) + 8, &t, sizeof(t));
        array = xentra_gchandle_new(bytes, false);
        weak = xentra_gchandle_new_weakref(t, false);
        xentra_thread_detach(thread);
    });
    maker.join();
    return weak;
}

// A string or byte array of round i, by its own text or bytes: sizes from
// one granule to past the thread's lists.
std::string RoundText(int i) { return "text " + std::to_string(i) + std::string(static_cast<size_t>(i % 211), 'a' + i % 26); }
int RoundBytes(int i) { return (i * 7) % 420; }
} // namespace

// Strings and primitive arrays come from the thread's pointer-free lists:
// each comes cleared, stays whole across collections while the lists still
// hold others of its size, and is never scanned for references.
TEST(Xentra, PointerFreeObjectsComeClearedSurviveCollectionsAndAreNeverScanned)
{
    Game();
    const XentraCoreClasses& core = Core();
    const int kRounds = 3000;
    XentraArray* held = xentra_array_new(core.object, kRounds);
    const XentraGCHandle heldHandle = xentra_gchandle_new(held, false);
    XentraObject** slots = static_cast<XentraObject**>(held->GetElements());
    for (int i = 0; i < kRounds; ++i)
    {
        // Garbage of the same sizes, dirtied, so that reused memory shows.
        XentraArray* garbage = xentra_array_new(core.byte, RoundBytes(i));
        std::memset(garbage->GetElements(), 0xCD, static_cast<size_t>(RoundBytes(i)));
        if (i % 2)
        {
            slots[i] = xentra_string_new(RoundText(i).c_str());
            continue;
        }
        XentraArray* bytes = xentra_array_new(core.byte, RoundBytes(i));
        ASSERT_NE(bytes, nullptr);
        unsigned char* b = static_cast<unsigned char*>(bytes->GetElements());
        ASSERT_TRUE(std::all_of(b, b + RoundBytes(i), [](unsigned char c) { return c == 0; })) << i;
        std::memset(b, i & 0xff, static_cast<size_t>(RoundBytes(i)));
        slots[i] = bytes;
        if (i % 250 == 0)
            xentra_gc_collect();
    }
    xentra_gc_collect();
    for (int i = 0; i < kRounds; ++i)
    {
        if (i % 2)
        {
            ASSERT_STREQ(xentra_string_to_utf8(static_cast<XentraString*>(slots[i])).c_str(), RoundText(i).c_str()) << i;
            continue;
        }
        XentraArray* bytes = static_cast<XentraArray*>(slots[i]);
        ASSERT_EQ(bytes->GetLength(), static_cast<uintptr_t>(RoundBytes(i))) << i;
        const unsigned char* b = static_cast<const unsigned char*>(bytes->GetElements());
        ASSERT_TRUE(std::all_of(b, b + RoundBytes(i), [&](unsigned char c) { return c == (i & 0xff); })) << i;
    }
    xentra_gchandle_free(heldHandle);

    XentraGCHandle array = kXentraNoHandle;
    const XentraGCHandle weak = HeldOnlyInsideBytes(array);
    EXPECT_TRUE(CollectUntil([&] { return ValueOf(weak) == -1; }));
    EXPECT_NE(xentra_gchandle_get_target(array), nullptr);
    xentra_gchandle_free(weak);
    xentra_gchandle_free(array);
}

TEST(Xentra, ThreadsAttachBeforeTouchingManagedObjects)
{
    Game();
    std::atomic<XentraGCHandle> handle{kXentraNoHandle};
    bool attachedBefore = true, attachedAfter = false;
    std::thread worker([&] {
        attachedBefore = xentra_thread_is_attached();
        XentraThread* t = xentra_thread_attach(xentra_domain_get());
        attachedAfter = xentra_thread_current() == t && t != nullptr;
        Mover* m = xentra_new<Mover>();
        m->label = xentra_string_new("from worker");
        handle = xentra_gchandle_new(m, true);
        xentra_gc_collect(); // collections from attached threads are fine
        xentra_thread_detach(t);
    });
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedAfter);
    xentra_gc_collect();
    Mover* m = static_cast<Mover*>(xentra_gchandle_get_target(handle));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(m->label), "from worker");
    xentra_gchandle_free(handle);
}

TEST(Xentra, ThreadsExitingWhileAttachedAreDetached)
{
    Game();
    for (int i = 0; i < 3; ++i)
    {
        std::thread worker([] {
            xentra_thread_attach(xentra_domain_get());
            for (int j = 0; j < 100; ++j)
                xentra_new<Mover>()->label = xentra_string_new("garbage");
        });
        worker.join();
        xentra_gc_collect(); // must not wait for the thread that is gone
    }
    EXPECT_TRUE(xentra_thread_is_attached());
}

// The collector outlives a stop of the runtime, so a thread that detaches
// (or exits) meanwhile must still leave it: otherwise it goes on scanning
// the stack of a thread that is gone.
TEST(Xentra, AThreadDetachingWhileTheRuntimeIsStoppedLeavesTheCollector)
{
    Game();
    std::atomic<int> stage{0};
    bool registeredAfterRestart = true;
    auto waitFor = [&](int value) {
        while (stage != value)
            std::this_thread::yield();
    };
    std::thread worker([&] {
        XentraThread* t = xentra_thread_attach(xentra_domain_get());
        stage = 1;
        waitFor(2);
        xentra_thread_detach(t);
        stage = 3;
        waitFor(4);
        registeredAfterRestart = XentraCollectorThreadRegistered();
    });
    waitFor(1);
    xentra_shutdown();
    stage = 2;
    waitFor(3);
    xentra_init("XENTRA Root Domain");
    stage = 4;
    worker.join();
    EXPECT_FALSE(registeredAfterRestart);
    // The thread that stopped and restarted the runtime stays attached.
    EXPECT_TRUE(xentra_thread_is_attached());
    xentra_gc_collect();
}

// A thread may attach while another stops the runtime: it is attached (and
// detaches) or refused, and once the stop is over every attach is refused.
TEST(Xentra, ThreadsAttachingWhileTheRuntimeStopsAreAttachedOrRefused)
{
    Game();
    XentraDomain* domain = xentra_domain_get();
    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> go{false};
        bool consistent = true;
        std::thread worker([&] {
            while (!go)
                std::this_thread::yield();
            XentraThread* t = xentra_thread_attach(domain);
            // Refused only once stopped, and nothing starts it again meanwhile.
            const bool runningAfter = xentra_is_running();
            consistent = t ? xentra_thread_current() == t : !runningAfter;
            if (t)
                xentra_thread_detach(t);
        });
        go = true;
        xentra_shutdown();
        worker.join();
        EXPECT_TRUE(consistent);
        XentraThread* late = nullptr;
        bool registered = true;
        std::thread after([&] {
            late = xentra_thread_attach(domain);
            registered = XentraCollectorThreadRegistered();
        });
        after.join();
        EXPECT_EQ(late, nullptr);
        EXPECT_FALSE(registered);
        xentra_init("XENTRA Root Domain");
    }
    EXPECT_TRUE(xentra_is_running());
}

// An attached thread that allocates while another stops the runtime gets
// its objects until the stop begins and is refused once it has ended.
TEST(Xentra, AllocationsWhileTheRuntimeStopsAreMadeOrRefused)
{
    Game();
    XentraDomain* domain = xentra_domain_get();
    for (int round = 0; round < 10; ++round)
    {
        std::atomic<bool> attached{false}, stopping{false}, stopped{false};
        bool refusedBeforeTheStop = false, madeAfterTheStop = false;
        std::thread worker([&] {
            XentraThread* t = xentra_thread_attach(domain);
            attached = true;
            for (int i = 0, after = 0; i < 20000 && after < 3; ++i)
            {
                const bool stoppedBefore = stopped;
                XentraObject* o = i % 2 ? static_cast<XentraObject*>(xentra_array_new(Core().object, 2)) : xentra_string_new("s");
                refusedBeforeTheStop |= !o && !stopping;
                madeAfterTheStop |= o && stoppedBefore;
                after += stoppedBefore;
                std::this_thread::yield();
            }
            xentra_thread_detach(t);
        });
        while (!attached)
            std::this_thread::yield();
        stopping = true;
        xentra_shutdown();
        stopped = true;
        worker.join();
        EXPECT_FALSE(refusedBeforeTheStop);
        EXPECT_FALSE(madeAfterTheStop);
        xentra_init("XENTRA Root Domain");
    }
}

namespace
{
int InternalA() { return 1; }
int InternalB() { return 2; }
} // namespace

TEST(Xentra, InternalCallsByFullSignatureThenShortName)
{
    xentra_register_internal_call("Game.Mover::INTERNAL_get_position", reinterpret_cast<const void*>(&InternalA));
    xentra_register_internal_call("Game.Mover::Exact(System.Int32)", reinterpret_cast<const void*>(&InternalB));
    struct Case
    {
        const char* signature;
        const void* expected;
    };
    const Case cases[] = {
        {"Game.Mover::INTERNAL_get_position(Game.Vector3&)", reinterpret_cast<const void*>(&InternalA)},
        {"Game.Mover::INTERNAL_get_position", reinterpret_cast<const void*>(&InternalA)},
        {"Game.Mover::Exact(System.Int32)", reinterpret_cast<const void*>(&InternalB)},
        {"Game.Mover::Exact(System.Single)", nullptr},
        {"Game.Mover::Missing()", nullptr},
        {"Game.Mover::INTERNAL_get_pos", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(xentra_codegen_lookup_internal_call(c.signature), c.expected);
    }
    xentra_register_internal_call("Game.Mover::INTERNAL_get_position", reinterpret_cast<const void*>(&InternalB));
    EXPECT_EQ(xentra_codegen_lookup_internal_call("Game.Mover::INTERNAL_get_position(Game.Vector3&)"),
              reinterpret_cast<const void*>(&InternalB));
    EXPECT_EQ(xentra_codegen_lookup_internal_call(nullptr), nullptr);
}

namespace
{
struct Found
{
    std::vector<std::string> texts;
};

void CollectStrings(XentraObject** objects, int count, void* user)
{
    for (int i = 0; i < count; ++i)
        static_cast<Found*>(user)->texts.push_back(xentra_string_to_utf8(static_cast<XentraString*>(objects[i])).c_str());
}

int g_WorldStops = 0;
void WorldStop() { ++g_WorldStops; }
void WorldStart() { --g_WorldStops; }
} // namespace

TEST(Xentra, ReachabilityScanFollowsFieldsArraysAndStatics)
{
    Game();
    Mover* first = xentra_new<Mover>();
    first->label = xentra_string_new("first");
    FastMover* second = xentra_new<FastMover>();
    second->label = xentra_string_new("second");
    XentraListRef<Mover*> movers{xentra_list_new(xentra_list_class_get(GameClass("Mover")), 1)};
    ASSERT_TRUE(movers.Add(first));
    ASSERT_TRUE(movers.Add(second));
    ASSERT_TRUE(movers.Add(first)); // visited once
    XentraArrayRef<XentraString*> names{xentra_array_new(Core().string, 2)};
    names.Data()[1] = xentra_string_new("in array");
    Mover* unreached = xentra_new<Mover>();
    unreached->label = xentra_string_new("unreached");
    Tracked::s_Name = xentra_string_new("static");

    Found found;
    XentraLivenessState* state = xentra_liveness_begin(Core().string, 2, &CollectStrings, &found, &WorldStop, &WorldStart);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(g_WorldStops, 1);
    xentra_liveness_from_root(movers.Get(), state);
    xentra_liveness_from_root(names.Get(), state);
    xentra_liveness_from_statics(state);
    xentra_liveness_finish(state);
    EXPECT_EQ(g_WorldStops, 0);
    std::sort(found.texts.begin(), found.texts.end());
    EXPECT_EQ(found.texts, (std::vector<std::string>{"first", "in array", "second", "static"}));
    Tracked::s_Name = nullptr;
    EXPECT_EQ(xentra_liveness_begin(nullptr, 2, &CollectStrings, &found, nullptr, nullptr), nullptr);
}

TEST(Xentra, CoreLibraryHasTheClassesAndMethodsTheEngineLooksUp)
{
    Game();
    const char* classes[][2] = {
        {"System", "Enum"}, {"System.Collections", "IEnumerator"}, {"System", "Object"}, {"System", "Type"},
        {"System", "ValueType"}, {"System", "Attribute"}, {"System.Runtime.CompilerServices", "FixedBufferAttribute"},
        {"System", "IntPtr"}, {"System", "UInt16"}, {"System", "UInt32"}, {"System", "UInt64"}, {"System", "Int16"},
        {"System", "Int32"}, {"System", "Int64"}, {"System", "Boolean"}, {"System", "MulticastDelegate"},
        {"System", "AttributeUsageAttribute"}, {"System.Collections", "Hashtable"}, {"System.Collections", "ArrayList"},
        {"System", "DateTime"}, {"System.Collections", "IDictionary"}, {"System.Collections", "IList"}, {"System", "SByte"},
        {"System", "Byte"}, {"System", "Char"}, {"System", "String"}, {"System", "Single"}, {"System", "Double"},
        {"System", "IDisposable"}, {"System", "NullReferenceException"}, {"System", "ArgumentException"},
        {"System", "InvalidOperationException"}, {"System", "IndexOutOfRangeException"}, {"System", "ArgumentNullException"},
        {"System.Collections.Generic", "List`1"},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c[1]);
        EXPECT_NE(xentra_class_from_name(xentra_get_corlib(), c[0], c[1]), nullptr);
    }
    struct MethodCase
    {
        const char* nameSpace;
        const char* klass;
        const char* method;
    };
    const MethodCase methods[] = {
        {"System.Collections", "IEnumerator", "MoveNext"},
        {"System.Collections", "IEnumerator", "get_Current"},
        {"System", "IDisposable", "Dispose"},
    };
    for (const MethodCase& m : methods)
    {
        SCOPED_TRACE(m.method);
        XentraClass* k = xentra_class_from_name(xentra_get_corlib(), m.nameSpace, m.klass);
        ASSERT_NE(k, nullptr);
        EXPECT_NE(k->FindMethod(m.method, -1), nullptr);
    }
    // Sizes of primitive values as fields and elements take them.
    EXPECT_EQ(xentra_class_value_size(Core().boolean), 1);
    EXPECT_EQ(xentra_class_value_size(Core().charClass), 2);
    EXPECT_EQ(xentra_class_value_size(Core().doubleClass), 8);
    EXPECT_EQ(xentra_class_value_size(Core().intPtr), 8);
    EXPECT_EQ(Core().int32->GetType()->code, kXentraTypeI4);
    EXPECT_TRUE(Core().ienumerator->IsInterface());
    EXPECT_TRUE(Core().valueType->IsAbstract());
    // Classes xentra_object_new refuses: abstract ones, interfaces, strings
    // (made by xentra_string_new only), value types, arrays and generic
    // definitions (both marked after their class is made) and no class.
    for (XentraClass* refused : {Core().valueType, Core().ienumerator, Core().string, Core().int32, Core().int32->GetArrayClass(),
                                 Core().listDefinition, static_cast<XentraClass*>(nullptr)})
        EXPECT_EQ(xentra_object_new(refused), nullptr);
    // A generic instance of the definition is made.
    XentraClass* listOfInt = Core().listDefinition->MakeGenericInstance(Core().int32);
    ASSERT_NE(listOfInt, nullptr);
    XentraObject* list = xentra_object_new(listOfInt);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetClass(), listOfInt);
}

TEST(Xentra, CustomAttributesMatchTheirClassAndItsBases)
{
    XentraClass* annotated = GameClass("Annotated");
    XentraClass* serializeField = GameClass("SerializeField");
    XentraClass* strict = GameClass("SerializeFieldStrict");
    XentraClass* formerly = GameClass("FormerlyNamed");
    ASSERT_NE(annotated, nullptr);
    EXPECT_TRUE(annotated->HasAttribute(serializeField));
    EXPECT_FALSE(annotated->HasAttribute(strict));
    const dynamic_array<XentraField*>& f = annotated->GetFields();
    EXPECT_FALSE(f[0]->HasAttribute(serializeField));
    EXPECT_TRUE(f[1]->HasAttribute(serializeField)); // a derived attribute matches its base
    EXPECT_TRUE(f[1]->HasAttribute(strict));
    EXPECT_FALSE(f[1]->HasAttribute(formerly));
    EXPECT_TRUE(annotated->GetOwnMethod("Tick", 0)->HasAttribute(serializeField));
    EXPECT_TRUE(annotated->HasAttribute(Core().attribute));
    xentra_gc_collect(); // attribute objects are kept by the runtime
    XentraObject* a = f[2]->GetAttributeObject(formerly);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(static_cast<FormerlyNamed*>(a)->oldName), "m_OldName");
    EXPECT_EQ(f[1]->GetAttributeObject(strict), nullptr); // a marker without an object
}

namespace
{
class LateHolder : public XentraObject
{
public:
    XentraObject* plain = nullptr;
    class LateHeld* held = nullptr;
    void Take(LateHeld* value) { held = value; }
};

class LateHeld : public XentraObject
{
};

class NeverHeld : public XentraObject
{
};

class OrphanHolder : public XentraObject
{
public:
    NeverHeld* never = nullptr;
};
} // namespace

// A field or method registered before the class it takes is completed once
// that class is bound, keeping its place among the fields; one whose class
// never comes is reported when the registration ends, and only then.
TEST(Xentra, MembersRegisteredBeforeTheirClassAreCompletedWhenItIsBound)
{
    LogCapture::Scope log;
    static XentraClass* holder = XentraClassBuilder<LateHolder, XentraObject>(Game(), "Game", "LateHolder")
                                     .Field("held", &LateHolder::held)
                                     .Field("plain", &LateHolder::plain)
                                     .Method("Take", &LateHolder::Take);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(nullptr, holder->GetFieldByName("held")->GetType());
    EXPECT_EQ(nullptr, holder->FindMethod("Take", 1));
    static XentraClass* held = XentraClassBuilder<LateHeld, XentraObject>(Game(), "Game", "LateHeld");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(nullptr, holder->GetFieldByName("held")->GetType());
    EXPECT_EQ(held, holder->GetFieldByName("held")->GetType()->klass);
    EXPECT_STREQ("held", holder->GetFields()[0]->GetName());
    ASSERT_NE(nullptr, holder->FindMethod("Take", 1));
    EXPECT_EQ(0, LogCapture::Count("uses a type that is not registered"));

    static XentraClass* orphan = XentraClassBuilder<OrphanHolder, XentraObject>(Game(), "Game", "OrphanHolder").Field("never", &OrphanHolder::never);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(0, LogCapture::Count("uses a type that is not registered"));
    XentraReportOpenMembers();
    EXPECT_EQ(1, LogCapture::Count("Managed class OrphanHolder: member never uses a type that is not registered"));
    XentraReportOpenMembers();
    EXPECT_EQ(1, LogCapture::Count("uses a type that is not registered")) << "reported once";
}

}  // namespace xentra_tests
