/*
 * Answers questions about the attributes on script classes and registers the attribute classes
 * themselves. AttributeHelperEngine turns a type object into its class and walks up through the
 * parents, reading what each class carries itself through OwnAttributes or HasOwnAttribute. Three
 * of the walks end before the script base, while the execution-order walk goes on to the root.
 * RegisterManagedAttributeClasses stores the image in which ScriptBase finds that base, so it has
 * to run before the walks can know where to stop.
 */
#include "Managed/VelmoEngine/Attributes.h"

#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
// Set by RegisterManagedAttributeClasses. While it is null, ScriptBase returns null and the walks
// end only where a class has no parent.
XentraImage* s_Image = nullptr;

// The script base: the walks stop there.
XentraClass* ScriptBase()
{
    return s_Image ? xentra_class_from_name(s_Image, "VelmoEngine", "MonoBehaviour") : nullptr;
}

// Passes null through, so a null type object makes the walks below end before their first step.
XentraClass* ClassOf(XentraReflectionType* type)
{
    return type ? xentra_type_object_get_class(type) : nullptr;
}

XentraReflectionType* TypeOf(XentraClass* klass)
{
    return klass ? xentra_class_get_type_object(klass) : nullptr;
}

// The class's own attributes of the attribute class (not inherited), in
// declaration order; instance objects, null for argument-free ones.
void OwnAttributes(const XentraClass* klass, const XentraClass* attribute, dynamic_array<XentraObject*>& out)
{
    // Appends to out without clearing it, so a caller that reuses the array for several classes
    // has to empty it first. An attribute recorded without an instance still adds a null entry,
    // which keeps the count equal to the number of attributes found.
    for (const XentraAttribute& a : klass->GetAttributes())
        if (a.klass && a.klass->IsSubclassOf(attribute))
            out.push_back(a.instance == kXentraNoHandle ? nullptr : xentra_gchandle_get_target(a.instance));
}

bool HasOwnAttribute(const XentraClass* klass, const XentraClass* attribute)
{
    // Looks only at the recorded attribute class, so it also finds attributes stored without an
    // instance and never touches a handle.
    for (const XentraAttribute& a : klass->GetAttributes())
        if (a.klass && a.klass->IsSubclassOf(attribute))
            return true;
    return false;
}

// Raises System.OutOfMemoryException when no memory is left for it.
XentraArray* NewTypeArray(int32_t length)
{
    XentraArray* array = xentra_array_new(XentraClassOf<XentraReflectionType>::Get(), length);
    if (!array)
        xentra_raise_out_of_memory();
    return array;
}

void SetTypeElement(XentraArray* array, int32_t index, XentraReflectionType* type)
{
    // Writes straight into the element storage, so index must lie within the length the array was
    // created with.
    static_cast<XentraReflectionType**>(array->GetElements())[index] = type;
}

int32_t HashUtf16(const XentraString* s)
{
    // Multiplies by 33 and mixes in one UTF-16 unit per step, starting from 5381. For "A" (65)
    // this gives 5381 * 33 = 177573, then 177573 ^ 65 = 177636. An empty string gives 5381. The
    // arithmetic is unsigned so that overflow on longer strings wraps with a defined result; only
    // the end value is converted to a signed number.
    uint32_t h = 5381;
    const char16_t* c = s->GetChars();
    for (int32_t i = 0; i < s->GetLength(); ++i)
        h = ((h << 5) + h) ^ static_cast<uint32_t>(c[i]);
    return static_cast<int32_t>(h);
}

// The hash the attribute base gives: the object's own, called as the base
// member (not through the override).
int32_t BaseHash(XentraObject* self)
{
    // The method is looked up once and kept. The result comes back as a boxed integer and is
    // unboxed below; an error raised inside the call is passed on instead of being turned into a
    // hash.
    static const XentraMethod* s_Hash = xentra_core_classes().object->FindMethod("GetHashCode", 0);
    XentraException* raised = nullptr;
    XentraObject* boxed = s_Hash ? xentra_runtime_invoke(s_Hash, self, nullptr, &raised) : nullptr;
    if (raised)
        xentra_raise_exception(raised);
    return boxed ? *static_cast<int32_t*>(xentra_object_unbox(boxed)) : 0;
}

// Compares UTF-16 units one by one, so case counts and "Ab" differs from "AB". Neither argument
// may be null; ParameterDefaultAttribute::Equals sorts out nulls before it calls this.
bool StringsEqual(const XentraString* a, const XentraString* b)
{
    if (a->GetLength() != b->GetLength())
        return false;
    for (int32_t i = 0; i < a->GetLength(); ++i)
        if (a->GetChars()[i] != b->GetChars()[i])
            return false;
    return true;
}
} // namespace

void RegisterMarkerAttribute(XentraImage* image, const char* nameSpace, const char* name)
{
    // Starts from a zeroed description, so what is not set below stays zero or null. A marker has
    // no fields, which is why the size and the construct function of the plain attribute object
    // are enough for it.
    XentraClass::Desc d = {};
    d.image = image;
    d.nameSpace = nameSpace;
    d.name = name;
    d.parent = xentra_core_classes().attribute;
    d.flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    d.instanceSize = static_cast<int32_t>(sizeof(XentraAttributeObject));
    d.typeCode = kXentraTypeClass;
    d.construct = &XentraConstruct<XentraAttributeObject>;
    XentraClassCreateChecked(d);
}

// Does not write m_Type2. GetRequiredComponents reads all three slots whichever constructor ran
// and treats null as an unused one.
void RequiredComponentsAttribute::Construct2(XentraReflectionType* a, XentraReflectionType* b)
{
    m_Type0 = a;
    m_Type1 = b;
}

void RequiredComponentsAttribute::Construct3(XentraReflectionType* a, XentraReflectionType* b, XentraReflectionType* c)
{
    m_Type0 = a;
    m_Type1 = b;
    m_Type2 = c;
}

void ComponentMenuAttribute::ConstructWithPath(XentraString* path)
{
    m_MenuPath = path;
    // A path without an order counts as order 0, the same as passing 0 to the other constructor.
    m_Order = 0;
}

void ComponentMenuAttribute::ConstructWithPathAndOrder(XentraString* path, int32_t order)
{
    m_MenuPath = path;
    m_Order = order;
}

void InspectorHeaderAttribute::Construct(XentraString* text)
{
    // The base part is constructed before the class's own field is set, as in a managed
    // constructor chain. The other inspector attributes below follow the same order.
    FieldAttributeBaseCtor();
    header = text;
}

void InspectorSpaceAttribute::Construct()
{
    FieldAttributeBaseCtor();
    // The height used when the attribute is written without an argument.
    height = 8.0f;
}

void InspectorSpaceAttribute::ConstructWithHeight(float value)
{
    FieldAttributeBaseCtor();
    height = value;
}

void InspectorTextAreaAttribute::Construct(int32_t minimum, int32_t maximum)
{
    FieldAttributeBaseCtor();
    minLines = minimum;
    maxLines = maximum;
}

void InspectorTooltipAttribute::Construct(XentraString* text)
{
    FieldAttributeBaseCtor();
    tooltip = text;
}

bool ParameterDefaultAttribute::Equals(XentraObject* other)
{
    // An object of another class, or null, is unequal and raises no error. After the class check,
    // two null values count as equal, a null and a text do not, and two texts are compared by
    // content, not by reference.
    XentraClass* own = XentraClassOf<ParameterDefaultAttribute>::Get();
    if (!other || !xentra_object_isinst(other, own))
        return false;
    XentraString* theirs = static_cast<ParameterDefaultAttribute*>(other)->value;
    if (!value)
        return theirs == nullptr;
    return theirs && StringsEqual(value, theirs);
}

int32_t ParameterDefaultAttribute::GetHashCode()
{
    // There is no text to hash in this case, so the object's own hash is used; HashUtf16 needs a
    // string that is not null.
    if (!value)
        return BaseHash(this);
    return HashUtf16(value);
}

// Finds the most basic class in the chain that carries SingleInstanceAttribute itself. If both
// Base and Derived : Base carry it, a query for Derived returns Base. If only Derived does,
// Derived itself is returned, so the answer need not be a parent. Null means that no class below
// the script base is marked.
XentraReflectionType* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(XentraReflectionType* type)
{
    XentraClass* scriptBase = ScriptBase();
    XentraClass* single = XentraClassOf<SingleInstanceAttribute>::Get();
    // Parents can only be followed upwards, so the chain is collected first and then read from its
    // end. With three classes the loop below visits indexes 2, 1 and 0; with an empty stack it
    // does not run.
    dynamic_array<XentraClass*> stack(kMemTempAlloc);
    for (XentraClass* k = ClassOf(type); k && k != scriptBase; k = k->GetParent())
        stack.push_back(k);
    // Most basic class first.
    for (size_t i = stack.size(); i-- > 0;)
        if (HasOwnAttribute(stack[i], single))
            return TypeOf(stack[i]);
    return nullptr;
}

// Collects the component types a script class and its parents require, the most derived class
// first. The result has one of three shapes: no array when no attribute is found, a fixed array of
// three slots that may hold nulls, or a list without nulls. Duplicates are kept, so a type
// required by both a class and its parent appears twice.
XentraArrayRef<XentraReflectionType*> AttributeHelperEngine::GetRequiredComponents(XentraReflectionType* klassType)
{
    XentraClass* scriptBase = ScriptBase();
    XentraClass* required = XentraClassOf<RequiredComponentsAttribute>::Get();
    dynamic_array<XentraReflectionType*> result(kMemTempAlloc);
    // Kept apart from result, because attributes may be present and still name no type. That case
    // gives an array of length 0, not a missing one.
    bool haveList = false;
    XentraArrayRef<XentraReflectionType*> out;
    dynamic_array<XentraObject*> attributes(kMemTempAlloc);
    for (XentraClass* k = ClassOf(klassType); k && k != scriptBase;)
    {
        // The array is reused for each class, and OwnAttributes only appends; without this,
        // attributes of the derived class would be counted again for its parent.
        attributes.clear();
        OwnAttributes(k, required, attributes);
        XentraClass* base = k->GetParent();
        for (XentraObject* o : attributes)
        {
            RequiredComponentsAttribute* a = static_cast<RequiredComponentsAttribute*>(o);
            // A null entry stands for an attribute without an instance and counts as three empty
            // slots.
            XentraReflectionType* types[3] = {a ? a->m_Type0 : nullptr, a ? a->m_Type1 : nullptr, a ? a->m_Type2 : nullptr};
            // Shortcut for a single attribute on a class directly below the script base, with
            // nothing gathered so far: its slots are returned as they are, so (T) gives T, null,
            // null. Callers must therefore accept null elements. If a derived class has already
            // added A and this class requires B and C, the shortcut is off and the result is A, B,
            // C.
            if (!haveList && attributes.size() == 1 && base == scriptBase)
            {
                out.array = NewTypeArray(3);
                for (int32_t i = 0; i < 3; ++i)
                    SetTypeElement(out.array, i, types[i]);
                return out;
            }
            haveList = true;
            for (XentraReflectionType* t : types)
                if (t)
                    result.push_back(t);
        }
        k = base;
    }
    if (!haveList)
        return out;
    out.array = NewTypeArray(static_cast<int32_t>(result.size()));
    for (size_t i = 0; i < result.size(); ++i)
        SetTypeElement(out.array, static_cast<int32_t>(i), result[i]);
    return out;
}

// The attribute counts for derived classes too: the walk goes from the class towards the script
// base and ends at the first class that carries it. The script base itself is not examined.
bool AttributeHelperEngine::CheckIsEditorScript(XentraReflectionType* klassType)
{
    XentraClass* scriptBase = ScriptBase();
    XentraClass* editMode = XentraClassOf<EditModeAttribute>::Get();
    for (XentraClass* k = ClassOf(klassType); k && k != scriptBase; k = k->GetParent())
        if (HasOwnAttribute(k, editMode))
            return true;
    return false;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(XentraReflectionType* klassType)
{
    // Unlike the other queries, which treat a null type as having no attributes, this one raises a
    // null-reference error.
    if (!klassType)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    XentraClass* orderClass = XentraClassOf<DefaultExecutionOrder>::Get();
    dynamic_array<XentraObject*> attributes(kMemTempAlloc);
    // The nearest class with the attribute decides: with 100 on Derived and -50 on its parent, the
    // result is 100. The array needs no clearing between steps, because the function leaves the
    // loop as soon as it holds anything.
    for (XentraClass* k = ClassOf(klassType); k; k = k->GetParent())
    {
        OwnAttributes(k, orderClass, attributes);
        if (!attributes.empty())
        {
            XentraObject* first = attributes[0];
            // An attribute without an instance carries no order. It gives 0 and still ends the
            // search, so a parent's order is not used.
            if (!first)
                return 0;
            // The filter in OwnAttributes checked the class recorded with the attribute, not the
            // object itself; this check on the object has to come before the static_cast.
            if (!xentra_object_isinst(first, orderClass))
                xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException,
                                                                       "Specified cast is not valid."));
            return static_cast<DefaultExecutionOrder*>(first)->get_order();
        }
    }
    // Classes without the attribute anywhere in their chain get order 0.
    return 0;
}

void AddClassAttribute(XentraClass* klass, XentraObject* attribute)
{
    // The attribute is recorded under its own runtime class, which is what the lookups above
    // compare with. A null class or attribute is ignored.
    if (klass && attribute)
        klass->AddAttribute(xentra_object_get_class(attribute), attribute);
}

void RegisterManagedAttributeClasses(XentraImage* image)
{
    // ScriptBase reads this image on every query and looks up MonoBehaviour by name each time, so
    // that class may be added to the image later than the attributes.
    s_Image = image;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<SingleInstanceAttribute, XentraAttributeObject>(image, "VelmoEngine", "SingleInstanceAttribute",
                                                                       kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    // The three constructors share the name .ctor and differ in how many types they take, one to
    // three.
    XentraClassBuilder<RequiredComponentsAttribute, XentraAttributeObject>(image, "VelmoEngine", "RequiredComponentsAttribute",
                                                                           kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("m_Type0", &RequiredComponentsAttribute::m_Type0)
        .Field("m_Type1", &RequiredComponentsAttribute::m_Type1)
        .Field("m_Type2", &RequiredComponentsAttribute::m_Type2)
        .Method(".ctor", &RequiredComponentsAttribute::Construct1, ctor)
        .Method(".ctor", &RequiredComponentsAttribute::Construct2, ctor)
        .Method(".ctor", &RequiredComponentsAttribute::Construct3, ctor);
    XentraClassBuilder<EditModeAttribute, XentraAttributeObject>(image, "VelmoEngine", "EditModeAttribute",
                                                                 kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    XentraClassBuilder<DefaultExecutionOrder, XentraAttributeObject>(image, "VelmoEngine", "DefaultExecutionOrder")
        .Field("order", &DefaultExecutionOrder::order, kXentraFieldPrivate)
        .Method(".ctor", &DefaultExecutionOrder::Construct, ctor)
        .Method("get_order", &DefaultExecutionOrder::get_order);
    XentraClassBuilder<ComponentMenuAttribute, XentraAttributeObject>(image, "VelmoEngine", "ComponentMenuAttribute",
                                                                      kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("m_MenuPath", &ComponentMenuAttribute::m_MenuPath, kXentraFieldPrivate)
        .Field("m_Order", &ComponentMenuAttribute::m_Order, kXentraFieldPrivate)
        .Method(".ctor", &ComponentMenuAttribute::ConstructWithPath, ctor)
        .Method(".ctor", &ComponentMenuAttribute::ConstructWithPathAndOrder, ctor);
    // Abstract base of the four inspector attributes registered after it. It comes first because
    // their builders name it as the parent class.
    XentraClassBuilder<InspectorFieldAttribute, XentraAttributeObject>(image, "VelmoEngine", "InspectorFieldAttribute",
                                                                       kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Constructor(&InspectorFieldAttribute::FieldAttributeBaseCtor);
    XentraClassBuilder<InspectorHeaderAttribute, InspectorFieldAttribute>(image, "VelmoEngine", "InspectorHeaderAttribute")
        .Field("header", &InspectorHeaderAttribute::header, kXentraFieldPublic | kXentraFieldInitOnly)
        .Method(".ctor", &InspectorHeaderAttribute::Construct, ctor);
    const uint16_t readOnly = kXentraFieldPublic | kXentraFieldInitOnly;
    XentraClassBuilder<InspectorSpaceAttribute, InspectorFieldAttribute>(image, "VelmoEngine", "InspectorSpaceAttribute")
        .Field("height", &InspectorSpaceAttribute::height, readOnly)
        .Method(".ctor", &InspectorSpaceAttribute::Construct, ctor)
        .Method(".ctor", &InspectorSpaceAttribute::ConstructWithHeight, ctor);
    XentraClassBuilder<InspectorTextAreaAttribute, InspectorFieldAttribute>(image, "VelmoEngine", "InspectorTextAreaAttribute",
                                                                            kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("minLines", &InspectorTextAreaAttribute::minLines, readOnly)
        .Field("maxLines", &InspectorTextAreaAttribute::maxLines, readOnly)
        .Method(".ctor", &InspectorTextAreaAttribute::Construct, ctor);
    XentraClassBuilder<InspectorTooltipAttribute, InspectorFieldAttribute>(image, "VelmoEngine", "InspectorTooltipAttribute")
        .Field("tooltip", &InspectorTooltipAttribute::tooltip, readOnly)
        .Method(".ctor", &InspectorTooltipAttribute::Construct, ctor);
    XentraClassBuilder<SelectionRootAttribute, XentraAttributeObject>(image, "VelmoEngine", "SelectionRootAttribute",
                                                                      kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    // Equals and GetHashCode are registered as virtual methods, so that calls made through the
    // object base reach the versions that look at value.
    XentraClassBuilder<ParameterDefaultAttribute, XentraAttributeObject>(image, "VelmoEngine", "ParameterDefaultAttribute")
        .Field("value", &ParameterDefaultAttribute::value, kXentraFieldPublic | kXentraFieldInitOnly)
        .Method(".ctor", &ParameterDefaultAttribute::Construct, ctor)
        .VirtualMethod("Equals", &ParameterDefaultAttribute::Equals)
        .VirtualMethod("GetHashCode", &ParameterDefaultAttribute::GetHashCode);
    // Markers the serializer and the inspector look for.
    const char* markers[] = {"SerializeField", "HideInInspector", "SerializePrivateVariables", "PreferBinarySerialization",
                             "ImageEffectOpaque"};
    for (const char* name : markers)
        RegisterMarkerAttribute(image, "VelmoEngine", name);
    // Sealed and abstract make this a static class, so its queries are called without an instance.
    XentraClassBuilder<AttributeHelperEngine, XentraObject>(image, "VelmoEngine", "AttributeHelperEngine",
                                                            kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .Method("GetParentTypeDisallowingMultipleInclusion", &AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion)
        .Method("GetRequiredComponents", &AttributeHelperEngine::GetRequiredComponents)
        .Method("CheckIsEditorScript", &AttributeHelperEngine::CheckIsEditorScript)
        .Method("GetDefaultExecutionOrderFor", &AttributeHelperEngine::GetDefaultExecutionOrderFor);
}
