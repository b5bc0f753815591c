/*
 * Turns asset names into numbers and decides whether a bundle of tags fits a recipe. A number goes
 * from GetNumber through NumberFromName, which finds the markers, to ParseInt32, which accepts or
 * refuses the text between them; a refusal at either stage ends in the default number. A recipe
 * test starts in Matches, which sizes and clears the scratch array of marks, then either compares
 * the lists directly or claims tags one by one through TakeUnused. The marks belong to the recipe
 * asset and are reused, so two tests on one recipe must not overlap.
 */
#include "Managed/Game/RouteRoom/TagAssets.h"

#include <cstring>
#include <limits>

#include "Managed/Game/Core/RequiredObject.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
const char16_t NumberedTagAsset::kStartMarker[] = u"[#";
const char16_t NumberedTagAsset::kEndMarker[] = u"]";
XentraString* NamedHolderAsset::staticName = nullptr;

namespace
{
bool IsWhite(char16_t c)
{
    // Ordinary letters, digits and signs leave here, so the longer test below runs just for
    // control characters, the space and units from 0x85 up.
    if (c > u' ' && c < 0x85)
        return false;
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The class library's int32 parse with the integer style: white space
// around, an optional sign, decimal digits, no overflow.
bool ParseInt32(const char16_t* text, int32_t length, int32_t* value)
{
    int32_t i = 0;
    int32_t end = length;
    while (i < end && IsWhite(text[i]))
        ++i;
    while (end > i && IsWhite(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Empty text, white space alone and a lone sign all end here, since no digit is left to read.
    if (i >= end)
        return false;
    int64_t magnitude = 0;
    for (; i < end; ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        // The limit is one above the int32 maximum so that -2147483648 can pass. Testing after
        // each digit also keeps the int64 from overflowing, however long the digit run is.
        if (magnitude > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    // Refuses +2147483648, which the loop let through for the sake of its negative twin.
    if (signedValue > std::numeric_limits<int32_t>::max())
        return false;
    *value = static_cast<int32_t>(signedValue);
    return true;
}
} // namespace

// ---- NumberedTagAsset -----------------------------------------------------------

int32_t NumberedTagAsset::NumberFromName(const char16_t* name, int32_t length, int32_t defaultNumber)
{
    // The start marker is two units; its first position, ordinal.
    static_assert(sizeof(kStartMarker) / sizeof(char16_t) == 3, "a two-unit start marker");
    int32_t i = 0;
    // Looks two units ahead, so the scan ends one short of the length; reaching that point means
    // there is no marker.
    while (i + 1 < length && !(name[i] == kStartMarker[0] && name[i + 1] == kStartMarker[1]))
        ++i;
    if (i + 1 >= length)
        return defaultNumber;
    const int32_t s = i + 2;
    if (s + 1 > length)
        return defaultNumber;
    // The end marker is sought from the second unit after the start marker, so the number text has
    // at least one unit and "[#]" gives the default. In "Cargo Tag [#16]" i is 10, s is 12 and j
    // stops at 14, which hands the two units "16" to the parser.
    int32_t j = s + 1;
    while (j < length && name[j] != kEndMarker[0])
        ++j;
    if (j >= length)
        return defaultNumber;
    int32_t value = 0;
    return ParseInt32(name + s, j - s, &value) ? value : defaultNumber;
}

int32_t NumberedTagAsset::GetNumber()
{
    XentraString* name = Required(get_name());
    return NumberFromName(name->GetChars(), name->GetLength(), defaultNumber);
}

// ---- TagRecipeAsset -------------------------------------------------------------

int32_t TagRecipeAsset::TakeUnused(TagKind value)
{
    // Claims the first unmarked tag equal to value and returns its index, or -1 when none is left.
    // Marking is what makes duplicates count: against Red, Blue, Blue a third request for Blue
    // fails.
    const int32_t n = tags.Count();
    if (!used || !tags)
        RaiseNullReference();
    if (used.Length() < static_cast<uint32_t>(n))
        RaiseIndexOutOfRange();
    const TagKind* items = static_cast<const TagKind*>(tags.Get()->items->GetElements());
    bool* marks = used.Data();
    for (int32_t i = 0; i < n; ++i)
    {
        if (!marks[i] && items[i] == value)
        {
            marks[i] = true;
            return i;
        }
    }
    return -1;
}

bool TagRecipeAsset::Matches(TagBundle* bundle)
{
    XentraListRef<TagKind> wanted = Required(bundle)->tags;
    if (!tags || !wanted)
        RaiseNullReference();
    const int32_t n = tags.Count();
    // The marks follow the recipe's length: a recipe whose list grew since
    // its first test would otherwise mark past the array's end.
    if (!used || used.Length() != static_cast<uint32_t>(n))
    {
        used.array = xentra_array_new(xentra_core_classes().boolean, static_cast<uint32_t>(n));
        if (!used)
            xentra_raise_out_of_memory();
    }
    // Marks from the preceding test would make tags look taken, and a bundle that matched once
    // would fail the second time.
    if (n > 0)
        std::memset(used.Data(), 0, static_cast<size_t>(n));
    // With equal counts, a one-way check is enough: if each bundle tag claims a different recipe
    // tag, no recipe tag can be left over.
    if (wanted.Count() != n)
        return false;
    const TagKind* have = static_cast<const TagKind*>(wanted.Get()->items->GetElements());
    // Two empty lists match without a compare. TagKind is a plain int32, so equal bytes mean equal
    // tags in equal order.
    if (ordered)
        return n == 0 || std::memcmp(have, tags.Get()->items->GetElements(), static_cast<size_t>(n) * sizeof(TagKind)) == 0;
    for (int32_t j = 0; j < n; ++j)
        if (TakeUnused(have[j]) == -1)
            return false;
    return true;
}

// ---- NamedHolderAsset -----------------------------------------------------------

void NamedHolderAsset::Ctor() { MakeContent<EmptyRecord>(); }

XentraString* NamedHolderAsset::GetName() { return xentra_string_new("Route Tags"); }

XentraString* NamedHolderAsset::GetStaticName()
{
    // Made at the first call and kept, so later callers share one string object, whereas GetName
    // makes a new one at each call.
    if (!staticName)
        staticName = xentra_string_new("Route Tag Holder");
    return staticName;
}

// TagAssetBase is registered ahead of the two assets that derive from it.
void RegisterTagAssetClasses(XentraImage* image)
{
    XentraClassBuilder<TagKind>(image, "", "TagKind")
        .Value("None", TagKind::None).Value("Red", TagKind::Red).Value("Yellow", TagKind::Yellow).Value("Blue", TagKind::Blue)
        .Value("Green", TagKind::Green).Value("Star", TagKind::Star).Value("Ball", TagKind::Ball).Value("Block", TagKind::Block)
        .Value("Wheel", TagKind::Wheel);
    XentraClassBuilder<TagBundle, XentraObject>(image, "", "TagBundle", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("tags", &TagBundle::tags);
    XentraClassBuilder<TagAssetBase, VelmoEngine::ScriptableObject>(image, "", "TagAssetBase");
    XentraClassBuilder<NumberedTagAsset, TagAssetBase>(image, "", "NumberedTagAsset")
        .Field("defaultNumber", &NumberedTagAsset::defaultNumber)
        .Method("GetNumber", &NumberedTagAsset::GetNumber);
    // The used array is registered as private and not serialized because it is scratch space that
    // Matches rebuilds whenever its length differs from the recipe's.
    XentraClassBuilder<TagRecipeAsset, TagAssetBase>(image, "", "TagRecipeAsset")
        .Field("source", &TagRecipeAsset::source)
        .Field("result", &TagRecipeAsset::result)
        .Field("tags", &TagRecipeAsset::tags)
        .Field("ordered", &TagRecipeAsset::ordered)
        .Field("used", &TagRecipeAsset::used, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Matches", &TagRecipeAsset::Matches)
        .Method("TakeUnused", &TagRecipeAsset::TakeUnused);
    XentraClassBuilder<EmptyRecord, XentraObject>(image, "", "EmptyRecord", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<NamedHolderAsset, HolderAsset>(image, "", "NamedHolderAsset")
        .Constructor(&NamedHolderAsset::Ctor)
        .Method("GetName", &NamedHolderAsset::GetName)
        .Method("GetStaticName", &NamedHolderAsset::GetStaticName);
}
} // namespace Game
