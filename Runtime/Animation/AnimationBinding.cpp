// Connects the curves of every clip an Animation component plays to the
// values they drive: transforms under the component, game-object active
// flags, fields of components and scripts, and material properties.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include <xxhash.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Both halves of a curve key hash start from this seed. Curves keep their hash once it is
// computed, so a new seed would disagree with every hash already held.
const uint32_t kCurveKeySeed = 0x8F37154B;

// Type trees of the classes whose fields curves drive, built once per class;
// script behaviours differ per script and are not kept.
std::map<const TypeRecord*, TypeTree*>& BindingTypeTreeCache()
{
    // Created on first use. The map owns its trees through raw pointers, and
    // ClearBindingTypeTreeCache is what deletes them.
    static std::map<const TypeRecord*, TypeTree*> cache;
    return cache;
}

// Identity of one animated value: curves with equal keys, even from different clips, share one
// slot of m_BoundCurves. The path and attribute are borrowed pointers into a clip's curve, so a
// key holds only while that curve stays in place.
struct CurveKey
{
    int32_t hash;
    const TypeRecord* type;
    const core::string* path;
    const char* attribute;
    Object* script;

    bool operator==(const CurveKey& o) const
    {
        // The integer and pointer compares come first, so strings are read only for likely
        // matches. Paths and attributes are compared by content, because each curve carries its
        // own copy of the text.
        return hash == o.hash && type == o.type && *path == *o.path && strcmp(attribute, o.attribute) == 0 && script == o.script;
    }
};

struct CurveKeyHash
{
    // The type and script are not part of the hash: curves with the same path and attribute on two
    // classes land in one bucket, and operator== tells them apart.
    size_t operator()(const CurveKey& k) const { return static_cast<uint32_t>(k.hash); }
};

// ForEachCurve picks these by index, and TransformKind recognises them by text. A name changed in
// one place alone would no longer bind as a transform kind.
const char* const kTransformAttributes[4] = {"m_LocalRotation", "m_LocalEuler", "m_LocalPosition", "m_LocalScale"};

// The same kind for transform curves by attribute.
uint32_t TransformKind(const char* attribute)
{
    if (strcmp(attribute, "m_LocalPosition") == 0)
        return kBindTransformPosition;
    if (strcmp(attribute, "m_LocalRotation") == 0)
        return kBindTransformRotation;
    if (strcmp(attribute, "m_LocalScale") == 0)
        return kBindTransformScale;
    if (strcmp(attribute, "m_LocalEuler") == 0)
        return kBindTransformEuler;
    // For a Transform this result is not final: BindCurveByTypeTree then looks the attribute up as
    // an ordinary field.
    return kUnbound;
}

// The node of a "."-joined field path below the root, or a null iterator.
TypeTreeIterator FindByPath(const TypeTree& tree, const char* path)
{
    // Descends one level per name: "m_Size.x" finds m_Size among the root's children, then x among
    // the children of m_Size. An empty path returns the root itself, which BindField refuses.
    TypeTreeIterator node = tree.Root();
    const char* part = path;
    while (*part)
    {
        const char* dot = strchr(part, '.');
        const size_t length = dot ? static_cast<size_t>(dot - part) : strlen(part);
        TypeTreeIterator child = node.Children();
        // The part is not terminated at its dot, so the length is compared too; by prefix alone,
        // "m_Size" would also accept a child called "m_SizeDelta".
        while (!child.IsNull() && !(strlen(child.Name()) == length && strncmp(child.Name(), part, length) == 0))
            child = child.Next();
        if (child.IsNull())
            return TypeTreeIterator();
        node = child;
        part = dot ? dot + 1 : part + length;
    }
    return node;
}

} // namespace

uint32_t AnimatableFieldKind(const TypeTreeIterator& node)
{
    const uint32_t flags = node.MetaFlags();
    // Tested before the type, so a float with this flag stays unbound.
    if (flags & 0x800000) // not animatable
        return kUnbound;
    const char* type = node.Type();
    if (strcmp(type, "float") == 0)
        return kBindFloat;
    // A UInt8 without the 0x100 flag is not treated as a switch and ends up unbound.
    if (strcmp(type, "bool") == 0 || (strcmp(type, "UInt8") == 0 && (flags & 0x100))) // bool-like bytes
        return kBindBool;
    if (strcmp(type, "int") == 0)
        return kBindInt;
    return kUnbound;
}

namespace
{
// Finds the field in the object's type tree and turns its byte offset into an address. On failure
// bound is left untouched; it is written only after the last check has passed.
bool BindField(Object& object, const char* attribute, BoundCurve& bound)
{
    TypeTree scratch(kMemTempAlloc);
    const TypeTree* tree = nullptr;
    uint8_t* scriptData = nullptr;
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
    if (behaviour)
    {
        // With a live script instance the tree is generated over it as well, and its address is
        // kept as the base for fields stored there. Without one, scriptData stays null and such
        // fields are refused below.
        ScriptingObjectPtr instance = behaviour->GetInstance();
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        if (instance && klass)
        {
            GenerateObjectTypeTree(object, scratch, kNoTransferInstructionFlags, instance, ScriptingClassGetInstanceSize(klass));
            scriptData = reinterpret_cast<uint8_t*>(instance);
        }
        else
            GenerateObjectTypeTree(object, scratch, kNoTransferInstructionFlags);
        tree = &scratch;
    }
    else
    {
        // A reference to the map slot: operator[] adds a null entry for a class seen for the first
        // time, and the assignment below fills that same entry.
        TypeTree*& cached = BindingTypeTreeCache()[object.GetType()];
        if (!cached)
        {
            cached = new TypeTree(kMemTypeTree);
            GenerateObjectTypeTree(object, *cached, kNoTransferInstructionFlags);
        }
        tree = cached;
    }
    TypeTreeIterator node = FindByPath(*tree, attribute);
    if (node.IsNull() || node == tree->Root())
        return false;
    const SInt32 offset = node.GetByteOffset();
    // Has to come before the high-bit test: -1 also has that bit set and would otherwise become an
    // offset of 0x7FFFFFFF into the script instance.
    if (offset == -1)
        return false;
    const char* type = node.Type();
    uint32_t kind = AnimatableFieldKind(node);
    // AnimatableFieldKind gives kUnbound for both reference types, so they are picked out by their
    // type name here.
    if (strcmp(type, "PPtr<Material>") == 0)
        kind = kBindMaterialReference;
    else if (strcmp(type, "PPtr<Sprite>") == 0)
        kind = kBindSpriteReference;
    if (kind == kUnbound)
        return false;
    const uint32_t u = static_cast<uint32_t>(offset);
    // The high bit selects the base address. An offset of 0x80000018 means byte 0x18 of the script
    // instance, while 0x18 means byte 0x18 of the native object.
    if (u & 0x80000000u)
    {
        if (!scriptData)
            return false;
        bound.target = scriptData + (u & 0x7FFFFFFFu);
    }
    else
        bound.target = reinterpret_cast<uint8_t*>(&object) + u;
    bound.kind = kind;
    return true;
}

// Splits an attribute into material index, property name and component: "[2]._Color.g" gives index
// 2, property _Color and component 1. Without a bracket the index is 0, and without a suffix the
// whole property is bound as a float.
bool BindMaterial(const char* attribute, BoundCurve& bound)
{
    int index = 0;
    const char* rest = attribute;
    if (rest[0] == '[')
    {
        const char* close = strchr(rest, ']');
        const char* dot = strchr(rest, '.');
        // The bracket must close before the first dot; otherwise the text between them could not
        // be an index prefix.
        if (!dot || !close || close > dot)
            return false;
        index = atoi(rest + 1);
        rest = dot + 1;
    }
    const char* dot = strchr(rest, '.');
    core::string name = dot ? core::string(rest, static_cast<size_t>(dot - rest)) : core::string(rest);
    // Only 24 bits of the id are kept, as many as fit between the kind and the component in
    // bound.kind.
    const uint32_t id = static_cast<uint32_t>(PropertyNameToID(name.c_str())) & 0xFFFFFF;
    // The target holds the material index itself, not an address, so it must never be dereferenced
    // for the material kinds.
    bound.target = reinterpret_cast<void*>(static_cast<intptr_t>(index));
    if (!dot)
    {
        bound.kind = kBindMaterialFloat | (id << 5);
        return true;
    }
    const char* suffix = dot + 1;
    const char last = attribute[strlen(attribute) - 1];
    uint32_t kind = kBindMaterialVectorComponent, component = 0;
    switch (suffix[0])
    {
        case 'r':
            if (suffix[1] != '\0')
                return false;
            component = 0;
            break;
        case 'x': component = 0; break;
        case 'g': case 'y': component = 1; break;
        case 'b': case 'z': component = 2; break;
        case 'a': case 'w': component = 3; break;
        // Scale and offset share four components: 0 and 1 are scale x and y, 2 and 3 are offset x
        // and y. The axis is the attribute's last letter, so "_MainTex.scale.y" gives 1 and
        // "_MainTex.offset.x" gives 2.
        case 's':
            kind = kBindMaterialScaleOffsetComponent;
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kBindMaterialScaleOffsetComponent;
            component = last == 'x' ? 2 : 3;
            break;
        default:
            return false;
    }
    // The kind takes bits 0 to 4, the property id bits 5 to 28 and the component bits 29 to 31.
    // Component 3, for example, adds 0x60000000.
    bound.kind = kind | (id << 5) | (component << 29);
    return true;
}

} // namespace

namespace
{
// Float, bool and int values take a float curve; object values take
// reference curves only.
bool IsNumericValueType(const TypeRecord* type)
{
    return type && (type == GetPseudoType(kPseudoTypeFloat) || type == GetPseudoType(kPseudoTypeBool) || type == GetPseudoType(kPseudoTypeInt));
}
}

// Walks the registered bindings, then the components, and stops at the first pair that binds. A
// binding that rejects the attribute, yields no numeric type or finds no component simply passes
// the turn to the next one.
bool BindCustomFloat(GameObject& go, const TypeRecord* type, const char* attribute, BoundCurve& bound)
{
    if (!type)
        return false;
    for (const RegisteredAnimationBindingType& registered : GetRegisteredAnimationBindingTypes())
    {
        // The curve's class and the registered class lie on one line of
        // inheritance (a MeshRenderer curve takes the Renderer bindings).
        if (!registered.type || !(type->IsDerivedFrom(registered.type) || registered.type->IsDerivedFrom(type)))
            continue;
        IAnimationPropertyBinding* binding = GetAnimationBinding(registered.customBindingIndex);
        AnimationGenericBinding generic{0};
        if (!binding || !binding->GenerateBinding(attribute, 0, generic) || !IsNumericValueType(binding->GetValueType(generic)))
            continue;
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Velmo::Component* component = go.GetComponentPtrAtIndex(i);
            // The class check above accepts relatives in either direction, so the component itself
            // must be of both classes: the one the curve names and the one the binding was
            // registered for.
            if (!component || !component->IsDerivedFrom(type) || !component->IsDerivedFrom(registered.type))
                continue;
            int32_t value = 0;
            if (!IsNumericValueType(binding->BindValue(component, generic, value)))
                continue;
            bound.kind = kBindCustomFloat;
            bound.customBinding = registered.customBindingIndex;
            // The integer that BindValue produced is stored in the pointer's place; it is data for
            // the binding, not an address.
            bound.target = reinterpret_cast<void*>(static_cast<intptr_t>(value));
            bound.object = component;
            return true;
        }
    }
    return false;
}

namespace
{
// Fills bind with the object and the stored value and returns the binding to call. It returns null
// when the binding or the object is gone, which callers treat as a value of 0 on reads and as
// nothing to do on writes.
const IAnimationPropertyBinding* CustomBinding(const BoundCurve& bound, AnimationBoundCurve& bind)
{
    const IAnimationPropertyBinding* binding = GetAnimationBinding(bound.customBinding);
    if (!binding || !bound.object)
        return nullptr;
    bind = AnimationBoundCurve{bound.object, bound.CustomValue()};
    return binding;
}

// Values within 0.001 of zero count as off, so a curve that ends near zero through rounding does
// not switch a flag on. NaN fails both comparisons and is off too.
bool IsOn(float value) { return value < -0.001f || value > 0.001f; }
}

// Reads the value as a float whatever its storage: flags become 0 or 1 and integers are converted.
// Kinds that are neither listed nor in the custom range read as 0.
float GetCurveFloatValue(const BoundCurve& bound)
{
    AnimationBoundCurve bind{nullptr};
    switch (bound.Kind())
    {
        case kBindFloat: return *static_cast<const float*>(bound.target);
        case kBindBool: return *static_cast<const uint8_t*>(bound.target) ? 1.0f : 0.0f;
        case kBindInt:
        case kBindDiscrete: return static_cast<float>(*static_cast<const int32_t*>(bound.target));
        case kBindGameObjectActive: return static_cast<const GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
        case kBindCustomFloat:
            if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
                return binding->GetFloatValue(bind);
            return 0.0f;
        default:
            if (IsCustomBindingKind(bound.Kind()))
                if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
                    return binding->GetFloatValue(bind);
            return 0.0f;
    }
}

bool SetCurveFloatValue(BoundCurve& bound, float value)
{
    AnimationBoundCurve bind{nullptr};
    switch (bound.Kind())
    {
        case kBindFloat:
        {
            float& field = *static_cast<float*>(bound.target);
            // Compared before the store, since the old value is lost afterwards. NaN differs from
            // itself, so writing it reports a change each time.
            const bool changed = field != value;
            field = value;
            return changed;
        }
        case kBindBool:
        {
            uint8_t& field = *static_cast<uint8_t*>(bound.target);
            const uint8_t v = IsOn(value) ? 1 : 0;
            // A stored byte other than 0 or 1 is brought to one of the two here, and that counts
            // as a change.
            const bool changed = field != v;
            field = v;
            return changed;
        }
        case kBindInt:
        case kBindDiscrete:
        {
            int32_t& field = *static_cast<int32_t*>(bound.target);
            // Rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5 becomes
            // -2. The limit below is the largest float under 2^31, because converting a float
            // outside the int range is undefined.
            const float rounded = std::floor(value + 0.5f);
            // Values outside the int range (and NaN) store 0.
            const int32_t v = std::fabs(rounded) < 2147483520.0f ? static_cast<int32_t>(rounded) : 0;
            const bool changed = field != v;
            field = v;
            return changed;
        }
        case kBindGameObjectActive:
            static_cast<GameObject*>(bound.target)->SetActive(IsOn(value));
            return false;
        case kBindCustomFloat:
            if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
                binding->SetFloatValue(bind, value);
            return false;
        default:
            if (IsCustomBindingKind(bound.Kind()))
                if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
                    binding->SetFloatValue(bind, value);
            return false;
    }
}

int32_t GetCurveObjectValue(const BoundCurve& bound)
{
    AnimationBoundCurve bind{nullptr};
    if (bound.Kind() == kBindScriptObjectReference)
    {
        // Script fields hold a managed wrapper rather than an id, so the id is read from the
        // wrapper; an empty field gives 0.
        ScriptingObjectPtr wrapper = *static_cast<const ScriptingObjectPtr*>(bound.target);
        return wrapper ? ManagedWrapperGetInstanceID(wrapper) : 0;
    }
    if (bound.Kind() == kBindCustomReference || IsCustomBindingKind(bound.Kind()))
        if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
            return binding->GetReferenceValue(bind);
    return 0;
}

bool SetCurveObjectValue(BoundCurve& bound, int32_t instanceID)
{
    AnimationBoundCurve bind{nullptr};
    if (bound.Kind() == kBindScriptObjectReference)
    {
        ScriptingObjectPtr& field = *static_cast<ScriptingObjectPtr*>(bound.target);
        // Id 0, or an id that resolves to no object, clears the field. The change is judged by
        // wrapper identity, not by id.
        Object* object = instanceID ? Object::IDToPointer(instanceID) : nullptr;
        ScriptingObjectPtr wrapper = object ? GetOrCreateManagedWrapper(object) : nullptr;
        const bool changed = field != wrapper;
        field = wrapper;
        return changed;
    }
    if (bound.Kind() == kBindCustomReference || IsCustomBindingKind(bound.Kind()))
        if (const IAnimationPropertyBinding* binding = CustomBinding(bound, bind))
            binding->SetReferenceValue(bind, instanceID);
    return false;
}

// Depends on the path and attribute alone, so a curve can keep the result whatever its class or
// script.
int32_t ComputeCurveKeyHash(const core::string& path, const char* attribute)
{
    uint32_t h = XXH32(path.c_str(), path.size(), kCurveKeySeed) ^ 4u ^ XXH32(attribute, strlen(attribute), kCurveKeySeed);
    // Insert reads 0 as "not computed yet", so a real hash must never be 0.
    if (h == 0 || h == 1)
        h = 2;
    return static_cast<int32_t>(h);
}

// Takes components in the game object's order and settles on the first that matches. If the
// attribute does not bind there, the search ends with false instead of trying a later component of
// the same type.
bool BindComponentField(GameObject& go, const TypeRecord* type, Object* script, const char* attribute, BoundCurve& bound)
{
    if (!type)
        return false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Velmo::Component* component = go.GetComponentPtrAtIndex(i);
        if (!component || !component->IsDerivedFrom(type))
            continue;
        if (script)
        {
            // Two behaviours of one native class can run different scripts, so the script asset's
            // instance id must match as well.
            MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(component);
            if (!behaviour || behaviour->GetScriptInstanceID() != script->GetInstanceID())
                continue;
        }
        if (!BindCurveByTypeTree(*component, type, attribute, bound))
            return false;
        bound.object = component;
        return true;
    }
    return false;
}

namespace
{
// Starts as the plain type-tree search; SetAnimationGenericBinding replaces it, and passing null
// there brings this default back.
AnimationGenericBindingFunction s_GenericBinding = &BindComponentField;
}

void SetAnimationGenericBinding(AnimationGenericBindingFunction function) { s_GenericBinding = function ? function : &BindComponentField; }

// Existing bound curves survive this, as they hold addresses and not tree nodes. The next
// BindField on a class builds its tree again.
void ClearBindingTypeTreeCache()
{
    for (auto& entry : BindingTypeTreeCache())
        delete entry.second;
    BindingTypeTreeCache().clear();
}

// Routes by the curve's type. Transform attributes and the active flag keep the object itself as
// target, material attributes keep an index, and what remains is resolved to a field address. The
// Transform test is exact, so a derived class goes straight to the field lookup.
bool BindCurveByTypeTree(Object& object, const TypeRecord* type, const char* attribute, BoundCurve& bound)
{
    if (type == TypeOf<Transform>())
    {
        const uint32_t kind = TransformKind(attribute);
        if (kind != kUnbound)
        {
            bound.kind = kind;
            bound.target = &object;
            return true;
        }
    }
    else if (type && strcmp(type->className, "Material") == 0)
        return BindMaterial(attribute, bound);
    else if (type == TypeOf<GameObject>() && strcmp(attribute, "m_IsActive") == 0)
    {
        bound.kind = kBindGameObjectActive;
        bound.target = &object;
        return true;
    }
    return BindField(object, attribute, bound);
}

// ---- the binding pass ----------------------------------------------------------

struct AnimationBinder
{
    Animation& animation;
    // Maps a key to its position in order, which is also its index in m_BoundCurves and in each
    // state's curve slots. Entries are never removed, so an index stays valid for the whole pass.
    std::unordered_map<CurveKey, int, CurveKeyHash> table;
    dynamic_array<CurveKey> order{kMemTempAlloc};

    // Returns the index of the key, adding it at the end when it is new. The hash is written back
    // into the curve through cachedHash, so later rebuilds skip the string hashing. The path must
    // be the curve's own string and not a temporary, because its address is kept.
    int Insert(int32_t& cachedHash, const TypeRecord* type, const core::string& path, const char* attribute, Object* script)
    {
        if (cachedHash == 0)
            cachedHash = ComputeCurveKeyHash(path, attribute);
        CurveKey key{cachedHash, type, &path, attribute, script};
        auto found = table.find(key);
        if (found != table.end())
            return found->second;
        const int index = static_cast<int>(order.size());
        table.emplace(key, index);
        order.push_back(key);
        return index;
    }

    // Computes no hash of its own: it relies on Insert having filled the curve's hash in the first
    // pass. Gives -1 for an unknown key.
    int Find(int32_t hash, const TypeRecord* type, const core::string& path, const char* attribute, Object* script)
    {
        CurveKey key{hash, type, &path, attribute, script};
        auto found = table.find(key);
        return found == table.end() ? -1 : found->second;
    }

    // Visits every curve of the clip in binding order.
    template<class Visit>
    static void ForEachCurve(AnimationClip& clip, Visit visit)
    {
        // The visiting order sets the order in which new keys receive their indices. The four
        // transform lists carry no class or attribute of their own, so both are supplied here.
        const TypeRecord* transform = TypeOf<Transform>();
        for (QuaternionCurve& c : clip.GetRotationCurves())
            visit(c.hash, transform, c.path, kTransformAttributes[0], nullptr, static_cast<const void*>(&c.curve), IsUsable(c.curve));
        for (Vector3Curve& c : clip.GetEulerCurves())
            visit(c.hash, transform, c.path, kTransformAttributes[1], nullptr, static_cast<const void*>(&c.curve), IsUsable(c.curve));
        for (Vector3Curve& c : clip.GetPositionCurves())
            visit(c.hash, transform, c.path, kTransformAttributes[2], nullptr, static_cast<const void*>(&c.curve), IsUsable(c.curve));
        for (Vector3Curve& c : clip.GetScaleCurves())
            visit(c.hash, transform, c.path, kTransformAttributes[3], nullptr, static_cast<const void*>(&c.curve), IsUsable(c.curve));
        for (FloatCurve& c : clip.GetFloatCurves())
            visit(c.hash, c.classID, c.path, c.attribute.c_str(), static_cast<Object*>(c.script), static_cast<const void*>(&c.curve),
                  IsUsable(c.curve));
    }

    template<class Curve>
    static bool IsUsable(const Curve& curve)
    {
        // An empty curve has no key to read, so it is turned away before the first and last key
        // times are tested for infinity and NaN.
        if (curve.GetKeyCount() == 0)
            return false;
        return std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(curve.GetKeyCount() - 1).time);
    }

    // Resolves one key to a live object and fills bound. Transform, game object and material
    // curves go through the type tree call; the rest try the custom bindings first, unless a
    // script is named, and then the generic binding.
    void Bind(Transform& root, int index, BoundCurve& bound)
    {
        const CurveKey& key = order[index];
        // An empty path means the animated root itself. If the path leads nowhere, bound keeps its
        // initial unbound state, and the curve still holds its index.
        Transform* transform = key.path->empty() ? &root : root.FindRelativeTransformWithPath(key.path->c_str(), false);
        if (!transform)
            return;
        GameObject& go = transform->GetGameObject();
        Object* object = nullptr;
        bool ok = false;
        if (key.type == TypeOf<GameObject>())
        {
            object = &go;
            ok = BindCurveByTypeTree(*object, key.type, key.attribute, bound);
        }
        else if (key.type == TypeOf<Transform>())
        {
            object = transform;
            ok = BindCurveByTypeTree(*object, key.type, key.attribute, bound);
        }
        else if (key.type && strcmp(key.type->className, "Material") == 0)
        {
            // Material curves are bound to the object's renderer; without one the curve stays
            // unbound.
            Renderer* renderer = go.QueryComponent<Renderer>();
            object = renderer;
            ok = renderer && BindCurveByTypeTree(*object, key.type, key.attribute, bound);
        }
        else if (!key.script && BindCustomFloat(go, key.type, key.attribute, bound))
            ok = true;
        else if (s_GenericBinding)
            ok = s_GenericBinding(go, key.type, key.script, key.attribute, bound);
        if (!ok)
        {
            // Clears whatever a binding function may have written before it failed, so a slot is
            // either fully bound or empty.
            bound = BoundCurve();
            return;
        }
        // The custom and generic bindings have already stored the component they chose, so object
        // is null for them and must not overwrite it.
        if (object)
            bound.object = object;
        // ValidateBoundCurves later looks this id up to tell whether the bound object is still the
        // live one.
        bound.instanceID = bound.object ? bound.object->GetInstanceID() : 0;
    }

    static bool IsTransformType(const TypeRecord* type) { return type && type->IsDerivedFrom(TypeOf<Transform>()); }
};

// Works in two passes over the clips. The first gathers the distinct keys, which are then bound
// once each; the second hands every state its own curves at the indices found. Two passes are
// needed because the slot count is known only after all clips were seen.
void Animation::RebuildBindings()
{
    ++m_Stats.rebinds;
    m_BoundCurvesChecked = false;
    AnimationBinder binder{*this};
    binder.table.reserve(2048);
    GameObject* go = GetGameObjectPtr();
    Transform* root = go ? go->QueryComponent<Transform>() : nullptr;
    m_AnimatedTransforms.clear();
    if (root)
    {
        // Unusable curves are inserted too; they take an index here but are not handed to a state
        // in the second pass.
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                AnimationBinder::ForEachCurve(*clip, [&](int32_t& hash, const TypeRecord* type, const core::string& path, const char* attribute,
                                                         Object* script, const void*, bool) { binder.Insert(hash, type, path, attribute, script); });
        m_BoundCurves.clear();
        m_BoundCurves.resize_initialized(binder.order.size());
        dynamic_array<Transform*> marked(kMemTempAlloc);
        // Turns on at the first bound position, rotation, scale or Euler curve and stays on. From
        // there on, bound curves on other fields of a transform class mark their transform as
        // well.
        bool marking = false;
        for (size_t i = 0; i < binder.order.size(); ++i)
        {
            binder.Bind(*root, static_cast<int>(i), m_BoundCurves[i]);
            const CurveKey& key = binder.order[i];
            if (m_BoundCurves[i].Kind() != kUnbound && AnimationBinder::IsTransformType(key.type) && TransformKind(key.attribute) != kUnbound)
                marking = true;
            if (marking && m_BoundCurves[i].Kind() != kUnbound && AnimationBinder::IsTransformType(key.type))
                marked.push_back(static_cast<Transform*>(m_BoundCurves[i].object));
        }
        // The topmost marked transforms, depth first from the root.
        dynamic_array<Transform*> stack(kMemTempAlloc);
        stack.push_back(root);
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            // A marked transform ends the descent on its branch: with Hip and Hip/Leg both marked,
            // only Hip is listed. Its subtree is not pushed, so no listed transform lies below
            // another.
            if (std::find(marked.begin(), marked.end(), t) != marked.end())
            {
                m_AnimatedTransforms.push_back(t);
                continue;
            }
            // Pushed from last to first, so that child 0 is popped first and the list follows
            // hierarchy order.
            for (int c = static_cast<int>(t->GetChildrenCount()) - 1; c >= 0; --c)
                stack.push_back(t->GetChild(c));
        }
    }
    else
        m_BoundCurves.clear();
    const int count = static_cast<int>(m_BoundCurves.size());
    for (AnimationState* state : m_States)
    {
        // Done for states without a clip as well, so each state's slots match m_BoundCurves in
        // number; with no root the count is 0.
        state->AllocateCurves(count);
        AnimationClip* clip = state->GetClip();
        if (!clip || !root)
            continue;
        AnimationBinder::ForEachCurve(*clip, [&](int32_t& hash, const TypeRecord* type, const core::string& path, const char* attribute, Object* script,
                                                 const void* curve, bool usable) {
            if (!usable)
                return;
            const int index = binder.Find(hash, type, path, attribute, script);
            if (index < 0)
                return;
            const BoundCurve& bound = m_BoundCurves[index];
            const uint32_t kind = bound.Kind();
            // Once a state has mixing transforms, its transform curves apply only to those. The
            // slot stays empty for this state, while other states may still fill it.
            if (kind >= kBindTransformPosition && kind <= kBindTransformEuler && state->HasMixingTransforms() &&
                !state->IsMixingTransform(*static_cast<Transform*>(bound.object)))
                return;
            state->SetCurve(index, curve);
        });
    }
    // The bindings are current again. The active state count is reset because the states' curve
    // slots were just laid out anew.
    m_DirtyFlags &= ~kRebindDirty;
    m_ActiveStateCount = 0;
}

void Animation::ValidateBoundCurves()
{
    // A bound object can only stop being the live one by leaving the
    // registry: while none has left since the last full check of these
    // bindings, they all still hold.
    const uint32_t unregistered = GetUnregisteredObjectCount();
    if (m_BoundCurvesChecked && unregistered == m_BoundCurvesCheckedAt)
        return;
    for (const BoundCurve& bound : m_BoundCurves)
    {
        if (bound.Kind() == kUnbound)
            continue;
        // Looks the id up instead of touching the stored pointer, which may already be dangling. A
        // different object, or none, under that id means the binding is stale.
        if (FindLiveObjectNoLock(bound.instanceID) != bound.object)
        {
            // One stale entry drops the whole list, since the states' slots are indexed by it and
            // it can only be rebuilt as a whole. The return keeps the loop from going on over the
            // cleared array.
            ClearBoundCurves();
            m_DirtyFlags |= kRebindDirty;
            return;
        }
    }
    // Reached only when every bound entry passed. The stored count was read before the walk, so an
    // object leaving during it still triggers a new check.
    m_BoundCurvesChecked = true;
    m_BoundCurvesCheckedAt = unregistered;
}

// The checked flag goes too, so the next list is verified in full before the shortcut applies to
// it.
void Animation::ClearBoundCurves()
{
    m_BoundCurves.clear();
    m_BoundCurvesChecked = false;
    m_ActiveStateCount = 0;
}
