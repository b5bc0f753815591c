#pragma once
// Small pieces of the scripting API that other classes call or that
// annotate declarations: the composite string formatting behind the value
// types' ToString, the float limits that Mathf.Epsilon is chosen from, and
// the binding annotations (native header, native name, type inference and
// six markers) that stay as data on the declarations.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Containers/String.h"

class XentraImage;

// VelmoEngine.ApiString
class ApiString : public XentraObject
{
public:
    // Composite formatting: "{index[,alignment][:format]}" replaced by the
    // argument's text, "{{" and "}}" for literal braces. A null pattern or
    // argument array raises System.ArgumentNullException ("format", "args");
    // an index outside the arguments, a malformed item or a number's format
    // letter that names no format of its type ("Z", "D" of a real) raises
    // System.FormatException.
    static XentraString* Format(XentraString* pattern, XentraArrayRef<XentraObject*> args);
};

// The same formatting from native code; false (with the error message in
// error) where the managed form raises.
bool FormatComposite(const core::string& pattern, XentraObject* const* args, int32_t count, core::string& out, core::string& error);

// VelmoEngine.MathfLimits
class MathfLimits : public XentraObject
{
public:
    static float MinNormal;
    static float MinDenormal;
    static bool FlushToZero;
    // The class's static initialiser.
    static void InitializeStatics();
};

// VelmoEngine.Bindings.NativeHeaderAnnotation
class NativeHeaderAnnotation : public XentraAttributeObject
{
public:
    XentraString* m_HeaderPath = nullptr;
    int32_t m_CodegenOption = 0;

    void Construct() {}
    // Null raises System.ArgumentNullException ("header"), an empty path
    // System.ArgumentException naming it.
    void ConstructWithPath(XentraString* header);
    void set_Header(XentraString* header) { m_HeaderPath = header; }
    void set_CodegenOptions(int32_t option) { m_CodegenOption = option; }
};

// VelmoEngine.Bindings.NativeNameAnnotation
class NativeNameAnnotation : public XentraAttributeObject
{
public:
    XentraString* m_NativeName = nullptr;
    int32_t m_NativeFlag = 0;

    void Construct() {}
    void ConstructWithName(XentraString* name) { m_NativeName = name; }
    void set_Name(XentraString* name) { m_NativeName = name; }
    void set_Flag(int32_t flag) { m_NativeFlag = flag; }
};

// VelmoEngineInternal.TypeInferenceRules
enum class TypeInferenceRules : int32_t
{
    TypeReferencedByFirstArgument = 0,
    TypeReferencedBySecondArgument = 1,
    ArrayOfTypeReferencedByFirstArgument = 2,
    TypeOfFirstArgument = 3
};

// VelmoEngineInternal.TypeInferenceAnnotation
class TypeInferenceAnnotation : public XentraAttributeObject
{
public:
    XentraString* m_Rule = nullptr;

    // Stores the rule's member name.
    void ConstructWithRule(TypeInferenceRules rule);
    void ConstructWithText(XentraString* rule) { m_Rule = rule; }
    XentraString* ToString() { return m_Rule; }
};

// The member name of a rule ("TypeOfFirstArgument"); null outside the enumeration.
const char* TypeInferenceRuleName(TypeInferenceRules rule);

void RegisterManagedFormattingClasses(XentraImage* image);
