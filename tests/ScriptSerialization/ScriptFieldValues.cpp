/*
 * These helpers run one script object through a tree builder, a plain binary reader or a
 * tree-guided reader, with TransferScriptObject doing the work in each case. The caller owns the
 * command cache and passes its address, so one cache can serve several calls for the same class.
 * FillMix supplies the object for the broad tests, with values picked so that a wrong width, sign
 * or null case changes the result.
 */
#include "tests/ScriptSerialization/ScriptFieldValues.h"

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

void BuildScriptTree(ScriptingObjectPtr object, ScriptCommandCache** cache, TypeTree& tree)
{
    // The tree may be reused by the caller, so nodes from an earlier build are removed first.
    tree.Clear();
    // A native part for the builder, so that it records offsets.
    static char nativePart[16];
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, nativePart, sizeof(nativePart));
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferScriptObject(builder, object, ScriptingObjectGetClass(object), cache);
    builder.EndTransfer();
}

namespace
{
template<class Reader>
bool ReadWith(ScriptingObjectPtr object, ScriptCommandCache** cache, const uint8_t* data, size_t size, uint32_t flags)
{
    MemoryCacheReader cacher(data, size);
    Reader reader(static_cast<TransferInstructionFlags>(flags));
    // The reader is limited to the size bytes given here, which is what the out-of-bounds question
    // below refers to.
    reader.GetCachedReader().InitRead(cacher, 0, size);
    TransferScriptObject(reader, object, ScriptingObjectGetClass(object), cache);
    // The answer is taken while the reader is still active, before End closes it.
    const bool ok = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    return ok;
}
} // namespace

bool ReadScriptFields(ScriptingObjectPtr object, ScriptCommandCache** cache, const uint8_t* data, size_t size, uint32_t flags,
                      bool swapped)
{
    // Byte order is a property of the reader type, so the choice is made once here and not for
    // each value.
    return swapped ? ReadWith<SwappedBinaryStreamReader>(object, cache, data, size, flags)
                   : ReadWith<BinaryStreamReader>(object, cache, data, size, flags);
}

void ReadScriptFieldsThroughTree(ScriptingObjectPtr object, ScriptCommandCache** cache, const TypeTree& stored, const uint8_t* data,
                                 size_t size, uint32_t flags)
{
    MemoryCacheReader cacher(data, size);
    TypeTreeReader reader(static_cast<TransferInstructionFlags>(flags));
    reader.InitRead(stored.Root(), cacher, 0, size);
    // A stored tree without a matching root leaves the object untouched, and EndTransfer is then
    // skipped because no transfer was begun. The reader is still ended below.
    if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReader::kNotFound)
    {
        TransferScriptObject(reader, object, ScriptingObjectGetClass(object), cache);
        reader.EndTransfer();
    }
    reader.End();
}

ScriptingClassPtr CoreClass(const char* name) { return FindScriptingClass(sf::kCoreAssembly, "VelmoEngine", name); }

// The target wrapper must be of the Transform class or null, since it is cast without a check and
// placed in three fields.
void FillMix(sf::Mix* m, ScriptingObjectPtr targetWrapper)
{
    m->flag = true;
    m->number = -123456;
    // 250 does not fit a signed byte, just as 65000 and 4000000000 below do not fit the signed
    // types of their width, so a sign mix-up would show.
    m->byteValue = 250;
    m->shortValue = -300;
    // This value needs more than 32 bits, so a transfer of only the lower half would give 0.
    m->longValue = -(1ll << 40);
    m->character = u'\u00e9';
    m->signedByte = -5;
    m->ushortValue = 65000;
    m->uintValue = 4000000000u;
    m->ulongValue = 1ull << 63;
    m->single = 1.5f;
    m->doubleValue = -2.25;
    m->text = ScriptingStringNew("h\xc3\xa9llo");
    m->v3 = {1, 2, 3};
    m->v3i = {-1, -2, -3};
    m->v2 = {4, 5};
    m->v2i = {6, 7};
    m->rotation = {0.1f, 0.2f, 0.3f, 0.4f};
    m->color = {0.5f, 0.6f, 0.7f, 0.8f};
    m->bounds = {{1, 1, 1}, {2, 2, 2}};
    m->boundsInt = {{3, 3, 3}, {4, 4, 4}};
    m->v4 = {9, 8, 7, 6};
    m->rect = {1, 2, 30, 40};
    m->rectInt = {5, 6, 70, 80};
    for (int i = 0; i < 16; ++i)
        m->matrix.m[i] = static_cast<float>(i);
    m->color32 = {1, 2, 3, 4};
    m->layers = {0x80000001u};
    m->property = {77};
    m->curve = NewWrapper<sf::CurveWrapper>("AnimationCurve");
    m->curve->Value().AddKey(Keyframe(0.5f, 2.0f));
    m->curve->Value().SetPreInfinityInternal(kInternalWrapModeRepeat);
    m->gradient = NewWrapper<sf::GradientWrapper>("Gradient");
    m->gradient->Value().SetMode(Gradient::kGradientModeFixed);
    m->offset = NewWrapper<sf::OffsetWrapper>("RectOffset");
    m->offset->Value() = RectOffset{1, 2, 3, 4};
    m->small = sf::SmallEnum::B;
    m->ints = MakeArray<int32_t>({1, 2, 3, 4, 5});
    m->shorts = MakeArray<int16_t>({-1, -2, -3});
    m->flags = MakeArray<bool>({true, false, true});
    // The two equal strings are created separately, so tests can check that reading gives two
    // objects again. The null covers an element without a string.
    m->texts = MakeArray<XentraString*>({ScriptingStringNew("same"), ScriptingStringNew("same"), nullptr});
    m->points = MakeArray<sf::Vector3>({{1, 2, 3}, {4, 5, 6}});
    sf::Matrix4x4 identity = {};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    m->matrices = MakeArray<sf::Matrix4x4>({identity});
    m->properties = MakeArray<sf::PropertyName>({{11}, {12}});
    m->curves = MakeArray<sf::CurveWrapper*>({nullptr, NewWrapper<sf::CurveWrapper>("AnimationCurve")});
    // The array refers to the same wrapper as the offset field, so the object graph holds one
    // shared value.
    m->offsets = MakeArray<sf::OffsetWrapper*>({m->offset});
    // The capacity of 8 is larger than the three elements, so a writer that stored the capacity as
    // the count would be caught.
    m->intList = MakeList<int32_t>({10, 20, 30}, 8);
    m->cellsAt = MakeList<sf::Vector2Int>({{1, 1}}, 4);
    m->item = NewScript<sf::Item>("Item");
    m->item->count = 99;
    m->item->label = ScriptingStringNew("item");
    m->item->target = static_cast<sf::Transform*>(targetWrapper);
    m->cell.id = 5;
    for (int i = 0; i < 4; ++i)
        (&m->cell.buffer.FixedElementField)[i] = 100 + i;
    m->cell.where = {0.25f, 0.75f};
    m->items = MakeList<sf::Item*>({NewScript<sf::Item>("Item"), nullptr}, 4);
    // The struct is copied by value into both elements, so its id, buffer and position have to be
    // set before this line.
    m->cells = MakeArray<sf::Cell>({m->cell, m->cell});
    m->target = static_cast<sf::Transform*>(targetWrapper);
    m->targets = MakeList<sf::Transform*>({static_cast<sf::Transform*>(targetWrapper), nullptr}, 2);
}
