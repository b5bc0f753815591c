/*
 * Turns three lists of class names into tables keyed by type record, which answer what a component
 * class requires, what it conflicts with and whether it may occur more than once. A query goes
 * through BuiltTables, which resolves the names on first use and afterwards reuses the result.
 * Classes therefore have to be registered before the first query: one registered later stays
 * absent from the tables until they are cleared and built again. The tables are one shared heap
 * object, and a query for a class without a row adds an empty one, so even queries can write to
 * it.
 */
#include "Runtime/BaseClasses/ComponentRequirement.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

namespace
{
// The pairs of the engine's class declarations whose classes this engine
// knows. Repeated pairs change nothing.
const ClassRequirementPair kClassRequirements[] = {
    { "AnchoredJoint2D", "Transform" }, { "AudioListener", "Transform" }, { "AudioSource", "Transform" },
    { "BoxCollider", "Transform" }, { "BoxCollider2D", "Transform" }, { "Camera", "Transform" },
    { "CapsuleCollider", "Transform" }, { "CapsuleCollider2D", "Transform" }, { "CircleCollider2D", "Transform" },
    { "Collider", "Transform" }, { "Collider2D", "Transform" }, { "FixedJoint2D", "Transform" },
    { "FrictionJoint2D", "Transform" }, { "GUIElement", "Transform" }, { "HingeJoint2D", "Transform" },
    { "Joint2D", "Transform" }, { "Light", "Transform" }, { "LineRenderer", "Transform" },
    { "MeshCollider", "Transform" }, { "MeshFilter", "Transform" }, { "MeshRenderer", "Transform" },
    { "ParticleSystem", "Transform" }, { "ParticleSystemRenderer", "Transform" }, { "PolygonCollider2D", "Transform" },
    { "RelativeJoint2D", "Transform" }, { "Renderer", "Transform" }, { "Rigidbody", "Transform" },
    { "Rigidbody2D", "Transform" }, { "SkinnedMeshRenderer", "Transform" }, { "SliderJoint2D", "Transform" },
    { "SphereCollider", "Transform" }, { "SpringJoint2D", "Transform" }, { "SpriteMask", "Transform" },
    { "SpriteRenderer", "Transform" }, { "TargetJoint2D", "Transform" }, { "TrailRenderer", "Transform" },
    { "WheelJoint2D", "Transform" },
    { "BoxCollider2D", "Transform" }, { "CapsuleCollider2D", "Transform" }, { "CircleCollider2D", "Transform" },
    { "Collider2D", "Transform" }, { "Light", "Transform" }, { "ParticleSystemRenderer", "Transform" },
    { "PolygonCollider2D", "Transform" }, { "Rigidbody2D", "Transform" }, { "SpriteRenderer", "Transform" },
    { "Joint2D", "Rigidbody2D" }, { "AnchoredJoint2D", "Rigidbody2D" }, { "FixedJoint2D", "Rigidbody2D" },
    { "FrictionJoint2D", "Rigidbody2D" }, { "HingeJoint2D", "Rigidbody2D" }, { "RelativeJoint2D", "Rigidbody2D" },
    { "SliderJoint2D", "Rigidbody2D" }, { "SpringJoint2D", "Rigidbody2D" }, { "TargetJoint2D", "Rigidbody2D" },
    { "WheelJoint2D", "Rigidbody2D" },
    { "Joint", "Rigidbody" },
    { "FlareLayer", "Camera" }, { "GUILayer", "Camera" },
    { "Canvas", "RectTransform" },
};

// AddRule works in one direction, so a conflict that must be seen from both classes is written
// twice, as with MeshFilter and SpriteRenderer. The pair type is shared with the requirements;
// here its second name is the conflicting class.
const ClassRequirementPair kConflicts[] = {
    { "MeshFilter", "SpriteRenderer" }, { "MeshRenderer", "SpriteRenderer" },
    { "SpriteRenderer", "MeshFilter" }, { "SpriteRenderer", "MeshRenderer" },
    { "Rigidbody", "Rigidbody2D" }, { "Rigidbody", "Collider2D" }, { "Rigidbody", "Joint2D" },
    { "Collider", "Rigidbody2D" }, { "Collider", "Collider2D" }, { "Collider", "Joint2D" },
    { "Joint", "Rigidbody2D" }, { "Joint", "Collider2D" }, { "Joint", "Joint2D" },
    { "Rigidbody2D", "Rigidbody" }, { "Rigidbody2D", "Collider" }, { "Rigidbody2D", "Joint" },
    { "Collider2D", "Rigidbody" }, { "Collider2D", "Collider" }, { "Collider2D", "Joint" },
    { "Joint2D", "Rigidbody" }, { "Joint2D", "Collider" }, { "Joint2D", "Joint" },
    { "Effector2D", "Rigidbody" }, { "Effector2D", "Collider" }, { "Effector2D", "Effector2D" },
};

// These names are matched exactly. A class derived from a listed one does not inherit the
// permission and needs its own entry.
const char* const kMultipleAllowed[] = {
    "SpringJoint2D", "FixedJoint2D", "FrictionJoint2D", "HingeJoint2D", "RelativeJoint2D",
    "TargetJoint2D", "SliderJoint2D", "WheelJoint2D", "HingeJoint", "SpringJoint", "AudioSource",
    "MonoBehaviour", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
    "CircleCollider2D", "BoxCollider2D", "PolygonCollider2D", "CapsuleCollider2D",
};

typedef std::map<const TypeRecord*, ComponentClassList> ComponentClassTable;

// Being allocated and being filled are separate states: built stays false until the first query
// has resolved the names.
struct ComponentRequirementTables
{
    ComponentClassTable required;
    ComponentClassTable conflicts;
    ComponentClassList multipleAllowed{ kMemResource };
    bool built = false;
};

ComponentRequirementTables* s_Tables = nullptr;

ComponentRequirementTables& Tables()
{
    if (!s_Tables)
        s_Tables = VELMO_NEW(ComponentRequirementTables, kMemResource);
    return *s_Tables;
}

// A record can be found by name and still have no runtime index. Such a class counts as
// unregistered, because AddRule needs the index to walk the derived classes.
const TypeRecord* RegisteredClass(const char* name)
{
    const TypeRecord* type = FindTypeByName(name);
    return type && type->runtimeTypeIndex != kInvalidTypeIndex ? type : nullptr;
}

// Keeps the list ordered by record address and free of duplicates. The binary search in
// IsMultipleComponentAllowed relies on that order, and a repeated rule finds its record already
// there and changes nothing.
void InsertSorted(ComponentClassList& list, const TypeRecord* type)
{
    auto it = std::lower_bound(list.begin(), list.end(), type);
    if (it == list.end() || *it != type)
        list.insert(it, type);
}

// The reference stays good while other rows are added, because a std::map does not move its
// elements. Clearing the table ends it.
ComponentClassList& Row(ComponentClassTable& table, const TypeRecord* type)
{
    auto it = table.find(type);
    if (it == table.end())
        it = table.emplace(type, ComponentClassList(kMemResource)).first;
    return it->second;
}

// B joins the list of A and of every class derived from A.
void AddRule(ComponentClassTable& table, const char* a, const char* b)
{
    const TypeRecord* typeA = RegisteredClass(a);
    const TypeRecord* typeB = RegisteredClass(b);
    if (!typeA || !typeB)
        return;
    const RuntimeTypeArray& types = GetRuntimeTypes();
    // A class and its descendants occupy consecutive runtime indices, and the count includes the
    // class itself. With index 40 and a count of 3, the rule goes to the rows of 40, 41 and 42.
    // Only the left side is widened this way: typeB is stored as named, without its derived
    // classes.
    for (uint32_t i = 0; i < typeA->descendantCount; ++i)
    {
        const uint32_t index = typeA->runtimeTypeIndex + i;
        if (index < types.count && types.types[index])
            InsertSorted(Row(table, types.types[index]), typeB);
    }
}

// Starts from empty tables and resolves the names against the classes registered at this moment. A
// rule with an unknown name on either side drops out silently.
void BuildTables()
{
    ComponentRequirementTables& t = Tables();
    t.built = true;
    t.required.clear();
    t.conflicts.clear();
    t.multipleAllowed.clear();
    const ClassRequirementList& list = GetClassRequirementList();
    for (size_t i = 0; i < list.count; ++i)
        AddRule(t.required, list.pairs[i].className, list.pairs[i].requiredClassName);
    for (const ClassRequirementPair& rule : kConflicts)
        AddRule(t.conflicts, rule.className, rule.requiredClassName);
    for (const char* name : kMultipleAllowed)
        if (const TypeRecord* type = RegisteredClass(name))
            InsertSorted(t.multipleAllowed, type);
}

ComponentRequirementTables& BuiltTables()
{
    ComponentRequirementTables& t = Tables();
    if (!t.built)
        BuildTables();
    return t;
}

// Start-up only allocates the tables. Resolving names is left to the first query, when the
// component classes can be looked up.
void CreateTables(void*) { Tables(); }
void DestroyTables(void*) { ClearComponentRequirementTables(); }
RegisterRuntimeInitializeAndCleanup s_TablesInitialization(&CreateTables, &DestroyTables, 0);
}

const ClassRequirementList& GetClassRequirementList()
{
    static const ClassRequirementList s_List = { kClassRequirements, sizeof(kClassRequirements) / sizeof(kClassRequirements[0]) };
    return s_List;
}

// A class without rules gets an empty list. The reference points into the table and must not be
// kept past ClearComponentRequirementTables.
const ComponentClassList& GetRequiredComponents(const TypeRecord* type)
{
    return Row(BuiltTables().required, type);
}

// The list holds the classes as the rules name them, so a component of a class derived from a
// listed one is found only by testing derivation, not by comparing records.
const ComponentClassList& GetConflictingComponents(const TypeRecord* type)
{
    return Row(BuiltTables().conflicts, type);
}

bool IsMultipleComponentAllowed(const TypeRecord* type)
{
    const ComponentClassList& list = BuiltTables().multipleAllowed;
    return std::binary_search(list.begin(), list.end(), type);
}

// Resetting the pointer is what lets a later query start over: Tables then allocates a new object
// whose built flag is false. Lists returned earlier die with the old one.
void ClearComponentRequirementTables()
{
    VELMO_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
}
