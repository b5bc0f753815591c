#pragma once
// Script attributes the engine honours when it adds components and orders
// their updates, the data-only attributes of the API, and
// AttributeHelperEngine, whose four static queries the engine calls by name
// with a script class's System.Type.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

// A component class of which a game object holds at most one.
class SingleInstanceAttribute : public XentraAttributeObject
{
};

// Up to three component types a component needs beside it.
class RequiredComponentsAttribute : public XentraAttributeObject
{
public:
    XentraReflectionType* m_Type0 = nullptr;
    XentraReflectionType* m_Type1 = nullptr;
    XentraReflectionType* m_Type2 = nullptr;

    void Construct1(XentraReflectionType* a) { m_Type0 = a; }
    void Construct2(XentraReflectionType* a, XentraReflectionType* b);
    void Construct3(XentraReflectionType* a, XentraReflectionType* b, XentraReflectionType* c);
};

// A script class that also runs in the editor.
class EditModeAttribute : public XentraAttributeObject
{
};

class DefaultExecutionOrder : public XentraAttributeObject
{
public:
    int32_t order = 0;
    void Construct(int32_t value) { order = value; }
    int32_t get_order() const { return order; }
};

class ComponentMenuAttribute : public XentraAttributeObject
{
public:
    XentraString* m_MenuPath = nullptr;
    int32_t m_Order = 0;
    void ConstructWithPath(XentraString* path);
    void ConstructWithPathAndOrder(XentraString* path, int32_t order);
};

// The base whose constructor the header, tooltip and game field attributes chain.
class InspectorFieldAttribute : public XentraAttributeObject
{
public:
    void FieldAttributeBaseCtor() {}
};

class InspectorHeaderAttribute : public InspectorFieldAttribute
{
public:
    XentraString* header = nullptr;
    void Construct(XentraString* text);
};

// Inspector layout records: a gap above a field, a multi-line text field and
// a field's hover text. The inspector reads them; at run time they are data.
class InspectorSpaceAttribute : public InspectorFieldAttribute
{
public:
    float height = 0;
    void Construct();
    void ConstructWithHeight(float value);
};

class InspectorTextAreaAttribute : public InspectorFieldAttribute
{
public:
    int32_t minLines = 0;
    int32_t maxLines = 0;
    void Construct(int32_t minimum, int32_t maximum);
};

class InspectorTooltipAttribute : public InspectorFieldAttribute
{
public:
    XentraString* tooltip = nullptr;
    void Construct(XentraString* text);
};

// An editor marker: picking an object in the scene view selects the nearest
// ancestor that carries a class so marked.
class SelectionRootAttribute : public XentraAttributeObject
{
};

class ParameterDefaultAttribute : public XentraAttributeObject
{
public:
    XentraString* value = nullptr;
    void Construct(XentraString* text) { value = text; }
    bool Equals(XentraObject* other);
    int32_t GetHashCode();
};

class AttributeHelperEngine : public XentraObject
{
public:
    static XentraReflectionType* GetParentTypeDisallowingMultipleInclusion(XentraReflectionType* type);
    static XentraArrayRef<XentraReflectionType*> GetRequiredComponents(XentraReflectionType* klass);
    static bool CheckIsEditorScript(XentraReflectionType* klass);
    static int32_t GetDefaultExecutionOrderFor(XentraReflectionType* klass);
};

// A sealed attribute class without fields or constructor arguments: a
// marker that declarations carry and the engine looks for.
void RegisterMarkerAttribute(XentraImage* image, const char* nameSpace, const char* name);

// Attaches an attribute object to a class (the attribute's class taken from
// the object), as declarations in the API and in game code do.
void AddClassAttribute(XentraClass* klass, XentraObject* attribute);
