#pragma once
// The route room's tag assets.
//
// A TagRecipeAsset matches a tag bundle holding its tags in the same order
// (ordered) or with the same counts in any order; the route machinery takes
// the result of the first recipe that matches. A NumberedTagAsset reads
// its number from its asset name, between the markers "[#" and "]"
// ("Cargo Tag [#16]" is 16); a name without them, or with a text between
// that is not a decimal int32, gives defaultNumber. NamedHolderAsset is a
// holder asset with a constant name; EmptyRecord holds nothing.

#include <cstdint>

#include "Managed/Game/Framework/HolderAsset.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
enum class TagKind : int32_t
{
    None = 0,
    Red = 1,
    Yellow = 2,
    Blue = 3,
    Green = 4,
    Star = 5,
    Ball = 6,
    Block = 7,
    Wheel = 8,
};

// The bundle of tags the route machinery gathers for a delivery.
class TagBundle : public XentraObject
{
public:
    XentraListRef<TagKind> tags;
};

class TagAssetBase : public VelmoEngine::ScriptableObject
{
};

class NumberedTagAsset : public TagAssetBase
{
public:
    int32_t defaultNumber = 0;

    static const char16_t kStartMarker[];
    static const char16_t kEndMarker[];

    int32_t GetNumber();
    // The rule on a name's text (UTF-16 units), for the asset and its tests.
    static int32_t NumberFromName(const char16_t* name, int32_t length, int32_t defaultNumber);
};

class TagRecipeAsset : public TagAssetBase
{
public:
    VelmoEngine::Object* source = nullptr;
    VelmoEngine::Object* result = nullptr;
    XentraListRef<TagKind> tags;
    bool ordered = false;
    XentraArrayRef<bool> used;

    bool Matches(TagBundle* bundle);
    int32_t TakeUnused(TagKind value);
};

class EmptyRecord : public XentraObject
{
};

class NamedHolderAsset : public HolderAsset
{
public:
    static XentraString* staticName;

    void Ctor();
    XentraString* GetName();
    static XentraString* GetStaticName();
};

void RegisterTagAssetClasses(XentraImage* image);
} // namespace Game
