/*
 * Connects clip curves to fields of live objects and copies values between those fields and an
 * animator's value array. A binding names a field by the CRC of its dotted path, which BindCurve
 * and BindObjectReferenceCurve look up in sorted field tables, built on first use and cached per
 * class; custom bindings resolve through their own interface instead. BindAnimatorProperties turns
 * a clip set's bindings into rows pairing a target with a value index, which
 * ReadAnimatorPropertyDefaults and WriteAnimatorProperties then walk. A destroy callback clears
 * the rows of a dying object, so the rows must be released through
 * DestroyAnimatorPropertyBindings, which unregisters it first.
 */
#include "Runtime/Animation/AnimatorCurveBinding.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

namespace kinetra
{
namespace
{
const int32_t kGameObjectTypeID = 1;
const int32_t kAnimatorTypeID = 95;
const int32_t kMonoBehaviourTypeID = 114;
const uint8_t kAnimatorCustomType = 8;
// Top bit of a type tree byte offset, set when the offset counts from the managed instance and not
// from the engine object. CollectFields tests it and strips it, so table offsets are plain:
// 0x80000018 is stored as 0x18.
const uint32_t kManagedOffset = 0x80000000u;
// The renderers' custom binding of their material values.
const int kMaterialPropertyBinding = 22;

// Must give the same result as the running CRC in CollectFields, since hashes made here are
// searched for in the tables built there. The terminating zero is not hashed.
uint32_t Hash(const char* text, size_t length) { return Crc32Finalize(Crc32Update(Crc32Init(), text, length)); }
uint32_t Hash(const char* text) { return Hash(text, strlen(text)); }

// One row of a field table. The offset counts from the managed instance in a script table and from
// the component in an engine table, so Resolve has to be given the matching base.
struct FieldEntry
{
    uint32_t hash;
    int32_t offset;
    uint32_t kind;
    const TypeRecord* referenced; // the engine class of a reference field
};

// The animatable fields of one class (or one script class), sorted by the
// hash of their dotted paths.
struct FieldTable
{
    dynamic_array<FieldEntry> entries{kMemAnimation};
};

// The map owns its tables, and ClearCurveBindingTables deletes them. A null value means that the
// type has not been built yet.
std::map<const TypeRecord*, FieldTable*>& EngineTables()
{
    static std::map<const TypeRecord*, FieldTable*> tables;
    return tables;
}

// Keyed by the script class itself, so the entries can be purged separately from the engine ones
// through PurgeScriptBindingTables.
std::map<ScriptingClassPtr, FieldTable*>& ScriptTables()
{
    static std::map<ScriptingClassPtr, FieldTable*> tables;
    return tables;
}

// The class of a script's field, or null.
ScriptingClassPtr FieldClass(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = klass ? ScriptingClassGetFieldByName(klass, name) : nullptr;
    return field ? ScriptingClassFromType(ScriptingFieldGetType(field)) : nullptr;
}

bool IsEnumField(ScriptingClassPtr klass, const char* name)
{
    ScriptingClassPtr type = FieldClass(klass, name);
    return type && ScriptingClassIsEnum(type);
}

// The engine class a script's field refers to: a class reference mapped to
// an engine class other than Object and MonoBehaviour; null otherwise.
const TypeRecord* ReferencedEngineClass(ScriptingClassPtr klass, const char* name)
{
    ScriptingClassPtr type = FieldClass(klass, name);
    const TypeRecord* native = type ? FindNativeTypeForScriptingClass(type) : nullptr;
    if (!native || native == TypeOf<Object>() || native->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        return nullptr;
    return native;
}

// Every node below `parent`, depth first; a node's running CRC is its
// parent's followed by '.' and its name (root children start fresh). With a
// script class, int fields of an enum type are enum targets.
void CollectFields(TypeTreeIterator parent, uint32_t parentState, bool atRoot, bool managed, ScriptingClassPtr klass, FieldTable& table)
{
    for (TypeTreeIterator node = parent.Children(); !node.IsNull(); node = node.Next())
    {
        // For a field "b" inside "a", the state carries the CRC of "a" and adds "." and "b", which
        // equals Hash("a.b"). The state stays unfinalized while descending, because only an
        // unfinalized CRC can be continued.
        uint32_t state = atRoot ? Crc32Init() : Crc32Update(parentState, ".", 1);
        state = Crc32Update(state, node.Name(), strlen(node.Name()));
        const int32_t offset = node.GetByteOffset();
        uint32_t kind = AnimatableFieldKind(node);
        // Enum fields are recognised only at the root, because klass describes the outer class and
        // not the type of a nested struct. Deeper int fields stay kBindInt.
        if (kind == kBindInt && managed && atRoot && IsEnumField(klass, node.Name()))
            kind = kBindDiscrete;
        // Takes a node only when it has an offset and that offset belongs to the wanted side:
        // managed fields for a script table, engine fields for an engine table. Mixing the two
        // would apply an offset to the wrong base address.
        if (offset != -1 && kind != kUnbound && ((static_cast<uint32_t>(offset) & kManagedOffset) != 0) == managed)
            table.entries.push_back(FieldEntry{Crc32Finalize(state), static_cast<int32_t>(static_cast<uint32_t>(offset) & ~kManagedOffset), kind, nullptr});
        else if (managed && atRoot)
            if (const TypeRecord* referenced = ReferencedEngineClass(klass, node.Name()))
            {
                // The offset of a reference comes from the scripting field and not from the type
                // tree, so there is no kManagedOffset bit to strip here.
                ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, node.Name());
                table.entries.push_back(FieldEntry{Crc32Finalize(state), ScriptingFieldGetOffset(field), kBindScriptObjectReference, referenced});
            }
        // Descends even below a node that was just recorded, so a field and its nested members can
        // both have entries.
        CollectFields(node, state, false, managed, klass, table);
    }
}

// Passing an instance selects the managed fields of a script; without one the table describes the
// engine object's own fields. The caller's cache takes ownership of the result.
FieldTable* BuildTable(Object& object, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TypeTree tree(kMemTypeTree);
    if (instance && klass)
        GenerateObjectTypeTree(object, tree, kNoTransferInstructionFlags, instance, ScriptingClassGetInstanceSize(klass));
    else
        GenerateObjectTypeTree(object, tree, kNoTransferInstructionFlags);
    FieldTable* table = VELMO_NEW(FieldTable, kMemAnimation);
    CollectFields(tree.Root(), Crc32Init(), true, instance != nullptr, klass, *table);
    // Resolve does a binary search by hash and depends on this order.
    std::sort(table->entries.begin(), table->entries.end(), [](const FieldEntry& a, const FieldEntry& b) { return a.hash < b.hash; });
    return table;
}

// Returns null for reference kinds, which is how Resolve refuses a float curve on a reference
// field.
const TypeRecord* ValueTypeOf(uint32_t kind)
{
    switch (kind)
    {
        case kBindFloat: return GetPseudoType(kPseudoTypeFloat);
        case kBindBool: return GetPseudoType(kPseudoTypeBool);
        case kBindInt:
        case kBindDiscrete: return GetPseudoType(kPseudoTypeInt);
        default: return nullptr;
    }
}

// The entry of the attribute hash in the table, as a target on base: a
// value field for a float curve, a reference field for a reference curve.
const TypeRecord* Resolve(const FieldTable& table, uint32_t attribute, bool reference, uint8_t* base, Object& target, CurveTarget& out)
{
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), attribute,
                               [](const FieldEntry& e, uint32_t h) { return e.hash < h; });
    if (it == table.entries.end() || it->hash != attribute)
        return nullptr;
    // The curve and the field must agree: a reference curve needs a kBindScriptObjectReference
    // entry and yields its engine class, while any other curve needs a value kind. A mismatch
    // counts as not found and leaves `out` untouched.
    const TypeRecord* type = reference ? (it->kind == kBindScriptObjectReference ? it->referenced : nullptr) : ValueTypeOf(it->kind);
    if (!type)
        return nullptr;
    out.target = base + it->offset;
    out.kind = it->kind;
    out.customBinding = -1;
    out.object = &target;
    return type;
}

MonoScript* ScriptOf(const GenericBinding& binding)
{
    return dynamic_pptr_cast<MonoScript>(Object::IDToPointer(binding.script.GetInstanceID()));
}

// The script component of the game object running the binding's script.
MonoBehaviour* ScriptComponent(GameObject& go, const GenericBinding& binding)
{
    // A binding whose script no longer resolves to a MonoScript matches nothing, even if a
    // component still carries the same instance id.
    if (!ScriptOf(binding))
        return nullptr;
    const int32_t script = binding.script.GetInstanceID();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(i));
        if (behaviour && behaviour->GetScriptInstanceID() == script)
            return behaviour;
    }
    return nullptr;
}

// Accepts derived types, so a binding made for a base class finds the first component of any
// subclass, in component order.
Velmo::Component* FirstComponentOf(GameObject& go, const TypeRecord* type)
{
    if (!type)
        return nullptr;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Velmo::Component* c = go.GetComponentPtrAtIndex(i))
            if (c->IsDerivedFrom(type))
                return c;
    return nullptr;
}

const TypeRecord* BindCustom(const GenericBinding& binding, GameObject& go, CurveTarget& out)
{
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    Object* component = binding.typeID == kMonoBehaviourTypeID ? ScriptComponent(go, binding) : FirstComponentOf(go, type);
    IAnimationPropertyBinding* custom = IsCustomBindingKind(binding.customType) ? GetAnimationBinding(binding.customType) : nullptr;
    if (!component || !custom)
        return nullptr;
    // The custom binding reports an integer of its own choosing rather than an address. It is
    // stored in the pointer-sized target field below and must not be dereferenced; customBinding
    // marks such targets.
    int32_t value = 0;
    const TypeRecord* result = custom->BindValue(component, AnimationGenericBinding{binding.attribute}, value);
    if (!result)
        return nullptr;
    out.target = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    out.kind = binding.customType;
    out.customBinding = binding.customType;
    out.object = component;
    return result;
}

const TypeRecord* BindScriptField(const GenericBinding& binding, GameObject& go, bool reference, CurveTarget& out)
{
    MonoBehaviour* behaviour = ScriptComponent(go, binding);
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    ScriptingClassPtr klass = behaviour ? behaviour->GetScriptClass() : nullptr;
    if (!instance || !klass)
        return nullptr;
    // The reference points at the map slot itself. A first lookup inserts null, and the table
    // built next is stored through it, so later bindings of this class skip the type tree.
    FieldTable*& table = ScriptTables()[klass];
    if (!table)
        table = BuildTable(*behaviour, instance, klass);
    return Resolve(*table, binding.attribute, reference, reinterpret_cast<uint8_t*>(instance), *behaviour, out);
}

const TypeRecord* BindEngineField(const GenericBinding& binding, GameObject& go, CurveTarget& out)
{
    const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
    Velmo::Component* component = FirstComponentOf(go, type);
    if (!component)
        return nullptr;
    // Keyed by the component's actual type, not by the binding's, which may be a base class. The
    // table then describes exactly the object whose address is the base.
    FieldTable*& table = EngineTables()[component->GetType()];
    if (!table)
        table = BuildTable(*component, nullptr, nullptr);
    return Resolve(*table, binding.attribute, false, reinterpret_cast<uint8_t*>(component), *component, out);
}
} // namespace

GenericBinding CreateGenericBinding(const core::string& path, const char* attribute, const TypeRecord* type, int32_t scriptInstanceID,
                                    bool isReference)
{
    GenericBinding b;
    // Path 0 stands for the animated root itself; BindCurve relies on this to refuse the root's
    // active state.
    b.path = path.empty() ? 0 : Hash(path.c_str(), path.size());
    b.attribute = Hash(attribute);
    b.typeID = type ? type->GetPersistentTypeID() : -1;
    b.isPPtrCurve = isReference ? 1 : 0;
    b.script = PPtr<Object>(scriptInstanceID);
    if (!type)
        return b;
    // A script's enum field takes an int curve.
    if (!isReference && type->GetPersistentTypeID() == kMonoBehaviourTypeID)
        if (MonoScript* script = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(scriptInstanceID)))
            b.isEnumCurve = IsEnumField(script->GetScriptClass(), attribute) ? 1 : 0;
    // For a known animator channel the attribute stops being a hash and becomes the channel's
    // index, with the custom type telling the two forms apart. An unknown name falls through to
    // the registered custom bindings.
    if (type->GetPersistentTypeID() == kAnimatorTypeID && !isReference)
    {
        // The name table is built on first use; an empty first name means that this has not
        // happened yet.
        if (GetAnimatorBindingName(0).empty())
            BuildAnimatorBindingNames();
        const int32_t channel = FindAnimatorBindingIndex(b.attribute);
        if (channel >= 0)
        {
            b.attribute = static_cast<uint32_t>(channel);
            b.customType = kAnimatorCustomType;
            return b;
        }
    }
    // The first registered binding that accepts the attribute wins, so registration order matters
    // when several cover the type. If none accepts, customType is not set here and the attribute
    // stays the field path's hash.
    for (const RegisteredAnimationBindingType& registered : GetRegisteredAnimationBindingTypes())
    {
        if (!type->IsDerivedFrom(registered.type))
            continue;
        IAnimationPropertyBinding* custom = GetAnimationBinding(registered.customBindingIndex);
        // Works on a copy, so a binding that declines cannot disturb the hash offered to the next
        // one.
        AnimationGenericBinding generic{b.attribute};
        if (custom && custom->GenerateBinding(attribute, isReference ? 1 : 0, generic))
        {
            b.attribute = generic.attribute;
            b.customType = static_cast<uint8_t>(registered.customBindingIndex);
            break;
        }
    }
    return b;
}

bool IsAnimatorCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorTypeID && binding.customType == kAnimatorCustomType;
}

// Returns the value type the curve drives, or null with a cleared target. The custom type is
// tested first, because it changes the meaning of the attribute. An animator binding without one
// returns float but leaves the target unbound, so callers must check the target's kind as well as
// the result.
const TypeRecord* BindCurve(const GenericBinding& binding, Transform& transform, CurveTarget& target)
{
    target = CurveTarget();
    GameObject* go = transform.GetGameObjectPtr();
    if (!go)
        return nullptr;
    const TypeRecord* result = nullptr;
    if (binding.customType != 0)
        result = BindCustom(binding, *go, target);
    else if (binding.typeID == kAnimatorTypeID)
        return GetPseudoType(kPseudoTypeFloat); // the animator's curves are its own, never its fields
    else if (binding.typeID == kGameObjectTypeID)
    {
        // The animated root's own active state is never bound.
        if (binding.attribute != Hash("m_IsActive") || binding.path == 0)
            return nullptr;
        target.target = go;
        target.kind = kBindGameObjectActive;
        target.object = go;
        result = GetPseudoType(kPseudoTypeBool);
    }
    else if (binding.typeID == kMonoBehaviourTypeID)
        result = BindScriptField(binding, *go, false, target);
    else
        result = BindEngineField(binding, *go, target);
    // Clears whatever a failed attempt may have filled in, so a null result always comes with an
    // empty target.
    if (!result)
        target = CurveTarget();
    else
        target.instanceID = target.object ? target.object->GetInstanceID() : 0;
    return result;
}

// References bind only through a custom binding or a script field; engine fields are not searched.
// Animator channels are excluded because their attribute is an index into the animator's own
// values.
const TypeRecord* BindObjectReferenceCurve(const GenericBinding& binding, Transform& transform, CurveTarget& target)
{
    target = CurveTarget();
    GameObject* go = transform.GetGameObjectPtr();
    const TypeRecord* result = nullptr;
    if (go && binding.customType != 0 && binding.customType != kAnimatorCustomType)
        result = BindCustom(binding, *go, target);
    else if (go && binding.customType == 0 && binding.typeID == kMonoBehaviourTypeID)
        result = BindScriptField(binding, *go, true, target);
    if (!result)
        target = CurveTarget();
    else
        target.instanceID = target.object->GetInstanceID();
    return result;
}

void ApplyCurveChanges(Object& object) { object.AwakeAfterLoad(static_cast<AwakeFromLoadMode>(16)); }

// Frees only the script tables. Clearing the map makes the next bind of a script class build its
// table anew from the current layout.
void PurgeScriptBindingTables()
{
    for (auto& entry : ScriptTables())
        VELMO_DELETE(entry.second, kMemAnimation);
    ScriptTables().clear();
}

void ClearCurveBindingTables()
{
    for (auto& entry : EngineTables())
        VELMO_DELETE(entry.second, kMemAnimation);
    EngineTables().clear();
    PurgeScriptBindingTables();
}

// ---- the animator's targets -------------------------------------------------------------

struct PropertyTarget
{
    // valueIndex is a position in the float values for rows of `floats`, and in the int values for
    // rows of both `ints` and `objects`, since references travel as ints.
    CurveTarget target;
    int32_t valueIndex;
};

struct AnimatorPropertyBindings
{
    dynamic_array<PropertyTarget> floats{kMemAnimation};
    dynamic_array<PropertyTarget> ints{kMemAnimation};
    dynamic_array<PropertyTarget> objects{kMemAnimation};
    // Each object appears once, however many rows target it, so one callback is registered and
    // later removed per object.
    dynamic_array<Object*> listened{kMemAnimation};
};

namespace
{
// Rows are emptied, not erased, and the readers and writers skip unbound ones. Dropping the object
// from `listened` keeps DestroyAnimatorPropertyBindings from touching it after it is gone.
void OnTargetEvent(void* userData, Object* object, int event)
{
    if (event != kWillDestroyEvent)
        return;
    AnimatorPropertyBindings& b = *static_cast<AnimatorPropertyBindings*>(userData);
    for (dynamic_array<PropertyTarget>* list : {&b.floats, &b.ints, &b.objects})
        for (PropertyTarget& p : *list)
            if (p.target.object == object)
                p.target = CurveTarget();
    b.listened.erase(std::remove(b.listened.begin(), b.listened.end(), object), b.listened.end());
}

void Listen(AnimatorPropertyBindings& b, const PropertyTarget& p)
{
    Object* object = p.target.object;
    if (!object || std::find(b.listened.begin(), b.listened.end(), object) != b.listened.end())
        return;
    b.listened.push_back(object);
    object->AddEventCallback(&OnTargetEvent, &b);
}

// Binds each binding of a list; `first` is its first row in the set's value
// table, whose entries name the value index.
void BindList(const GenericBinding* bindings, uint32_t count, uint32_t first, const ValueArrayConstant& values, bool reference,
              FindTransformByPath find, void* context, dynamic_array<PropertyTarget>& out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const GenericBinding& binding = bindings[i];
        // Animator channels are skipped because the animator applies them itself. Rows past the
        // end of the value table have no value index to use.
        if (IsAnimatorCurveBinding(binding) || first + i >= values.m_ValueArray.Size())
            continue;
        Transform* transform = find(context, binding.path);
        if (!transform)
            continue;
        // The row locates the table entry, and the entry's m_Index gives the slot in the value
        // array; the two numbers need not be equal.
        PropertyTarget p{CurveTarget(), static_cast<int32_t>(values.m_ValueArray.Begin()[first + i].m_Index)};
        const TypeRecord* type = reference ? BindObjectReferenceCurve(binding, *transform, p.target) : BindCurve(binding, *transform, p.target);
        if (type && p.target.Kind() != kUnbound)
            out.push_back(p);
    }
}

// Writes a run of targets, calling AwakeAfterLoad(16) on an object whose
// fields changed once the writes move on to another object.
template<class Write>
void WriteList(dynamic_array<PropertyTarget>& list, Object*& pending, Write write)
{
    for (PropertyTarget& p : list)
    {
        if (p.target.Kind() == kUnbound)
            continue;
        // A write that returns false reports no change, so it does not cause an awake call for the
        // object.
        if (!write(p))
            continue;
        // With changed rows on A, A, B, the first sets pending to A, the second does nothing more,
        // and the third awakens A and makes B pending. The caller must awaken the last pending
        // object.
        if (p.target.object != pending)
        {
            if (pending)
                ApplyCurveChanges(*pending);
            pending = p.target.object;
        }
    }
}
} // namespace

// Returns null when there is nothing to bind or nothing resolved. Otherwise the caller owns the
// result and must end it with DestroyAnimatorPropertyBindings while the address is unchanged,
// since the callbacks hold it as user data.
AnimatorPropertyBindings* BindAnimatorProperties(const ClipSetBindings& set, FindTransformByPath find, void* context)
{
    const ValueArrayConstant* values = set.clipSet ? set.clipSet->values : nullptr;
    if (!values || !find || set.floatBindingCount + set.enumBindingCount + set.pptrBindingCount == 0)
        return nullptr;
    AnimatorPropertyBindings* b = VELMO_NEW(AnimatorPropertyBindings, kMemAnimation);
    // The value table lists the floats, then the enums, then the references.
    BindList(set.floatBindings, set.floatBindingCount, 0, *values, false, find, context, b->floats);
    // The third count argument is the first row of the list: with 3 floats and 2 enums, the enums
    // start at row 3 and the references at row 5.
    BindList(set.enumBindings, set.enumBindingCount, set.floatBindingCount, *values, false, find, context, b->ints);
    BindList(set.pptrBindings, set.pptrBindingCount, set.floatBindingCount + set.enumBindingCount, *values, true, find, context, b->objects);
    if (b->floats.empty() && b->ints.empty() && b->objects.empty())
    {
        VELMO_DELETE(b, kMemAnimation);
        return nullptr;
    }
    for (dynamic_array<PropertyTarget>* list : {&b->floats, &b->ints, &b->objects})
        for (const PropertyTarget& p : *list)
            Listen(*b, p);
    return b;
}

void DestroyAnimatorPropertyBindings(AnimatorPropertyBindings*& bindings)
{
    if (!bindings)
        return;
    // Unregisters before deleting; a callback left behind would run with a pointer to freed
    // memory.
    for (Object* object : bindings->listened)
        object->RemoveEventCallback(&OnTargetEvent, bindings);
    VELMO_DELETE(bindings, kMemAnimation);
    bindings = nullptr;
}

// Copies the fields' present values into the array, leaving slots without a live target as they
// were. The unsigned casts make one comparison reject both negative and too large indices.
void ReadAnimatorPropertyDefaults(const AnimatorPropertyBindings& b, ValueArray& defaults)
{
    for (const PropertyTarget& p : b.floats)
        if (p.target.Kind() != kUnbound && static_cast<uint32_t>(p.valueIndex) < defaults.m_FloatValues.Size())
            defaults.m_FloatValues.Begin()[p.valueIndex] = GetCurveFloatValue(p.target);
    for (const PropertyTarget& p : b.ints)
        if (p.target.Kind() != kUnbound && static_cast<uint32_t>(p.valueIndex) < defaults.m_IntValues.Size())
            defaults.m_IntValues.Begin()[p.valueIndex] = static_cast<int32_t>(GetCurveFloatValue(p.target));
    for (const PropertyTarget& p : b.objects)
        if (p.target.Kind() != kUnbound && static_cast<uint32_t>(p.valueIndex) < defaults.m_IntValues.Size())
            defaults.m_IntValues.Begin()[p.valueIndex] = GetCurveObjectValue(p.target);
}

void WriteAnimatorProperties(AnimatorPropertyBindings& b, const ValueArray& values)
{
    // Shared by the three passes, so an object changed last in one pass and first in the next is
    // awakened once. An object met again after another one changed in between is awakened again.
    Object* pending = nullptr;
    WriteList(b.floats, pending, [&](PropertyTarget& p) {
        return static_cast<uint32_t>(p.valueIndex) < values.m_FloatValues.Size() &&
               SetCurveFloatValue(p.target, values.m_FloatValues.Begin()[p.valueIndex]);
    });
    WriteList(b.objects, pending, [&](PropertyTarget& p) {
        return static_cast<uint32_t>(p.valueIndex) < values.m_IntValues.Size() &&
               SetCurveObjectValue(p.target, values.m_IntValues.Begin()[p.valueIndex]);
    });
    WriteList(b.ints, pending, [&](PropertyTarget& p) {
        return static_cast<uint32_t>(p.valueIndex) < values.m_IntValues.Size() &&
               SetCurveFloatValue(p.target, static_cast<float>(values.m_IntValues.Begin()[p.valueIndex]));
    });
    // WriteList awakens an object only when another follows it, so the last changed one is still
    // waiting here.
    if (pending)
        ApplyCurveChanges(*pending);
}

// Counts rows, including those emptied because their object was destroyed.
int GetAnimatorPropertyBoundCount(const AnimatorPropertyBindings* b)
{
    return b ? static_cast<int>(b->floats.size() + b->ints.size() + b->objects.size()) : 0;
}
} // namespace kinetra

namespace kinetra
{
void CollectPropertyRenderers(const AnimatorPropertyBindings* b, dynamic_array<int32_t>& renderers)
{
    renderers.clear();
    if (!b || !GetAnimationBinding(kMaterialPropertyBinding))
        return;
    // Only neighbouring duplicates are dropped: rows on A, A, B give A, B, but A, B, A gives all
    // three. Rows emptied by a destroyed object fail the kind test.
    for (const PropertyTarget& p : b->floats)
        if (IsCustomBindingKind(p.target.Kind()) && p.target.customBinding == kMaterialPropertyBinding && p.target.object &&
            (renderers.empty() || renderers.back() != p.target.object->GetInstanceID()))
            renderers.push_back(p.target.object->GetInstanceID());
}
} // namespace kinetra
