#include "Managed/Game/RouteRoom/TagAssets.h"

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
int32_t IndexOf(const char16_t* text, int32_t length, const char16_t* pattern, int32_t patternLength, int32_t from)
{
    for (int32_t i = from; i + patternLength <= length; ++i)
    {
        int32_t k = 0;
        while (k < patternLength && text[i + k] == pattern[k])
            ++k;
        if (k == patternLength)
            return i;
    }
    return -1;
}

bool IsWhite(char16_t c)
{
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
    if (i >= end)
        return false;
    int64_t magnitude = 0;
    for (; i < end; ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max())
        return false;
    *value = static_cast<int32_t>(signedValue);
    return true;
}
} // namespace

// ---- NumberedTagAsset -----------------------------------------------------------

int32_t NumberedTagAsset::NumberFromName(const char16_t* name, int32_t length, int32_t defaultNumber)
{
    const int32_t startLength = static_cast<int32_t>(std::char_traits<char16_t>::length(kStartMarker));
    const int32_t i = IndexOf(name, length, kStartMarker, startLength, 0);
    if (i < 0)
        return defaultNumber;
    const int32_t s = i + startLength;
    if (s + 1 > length)
        return defaultNumber;
    const int32_t j = IndexOf(name, length, kEndMarker, 1, s + 1);
    if (j < 0)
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
    for (int32_t i = 0; i < tags.Count(); ++i)
    {
        if (!used.At(i) && tags.At(i) == value)
        {
            used.At(i) = true;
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
    // The marks follow the recipe's length: a recipe whose list grew since
    // its first test would otherwise mark past the array's end.
    if (!used || used.Length() != static_cast<uint32_t>(tags.Count()))
    {
        used.array = xentra_array_new(xentra_core_classes().boolean, static_cast<uint32_t>(tags.Count()));
        if (!used)
            xentra_raise_out_of_memory();
    }
    for (uint32_t i = 0; i < used.Length(); ++i)
        used.At(static_cast<int32_t>(i)) = false;
    if (wanted.Count() != tags.Count())
        return false;
    for (int32_t j = 0; j < wanted.Count(); ++j)
    {
        const TagKind v = wanted.At(j);
        if (ordered ? v != tags.At(j) : TakeUnused(v) == -1)
            return false;
    }
    return true;
}

// ---- NamedHolderAsset -----------------------------------------------------------

void NamedHolderAsset::Ctor() { MakeContent<EmptyRecord>(); }

XentraString* NamedHolderAsset::GetName() { return xentra_string_new("Route Tags"); }

XentraString* NamedHolderAsset::GetStaticName()
{
    if (!staticName)
        staticName = xentra_string_new("Route Tag Holder");
    return staticName;
}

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
