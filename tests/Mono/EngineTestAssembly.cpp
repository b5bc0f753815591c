/*
 * Declares a small VelmoEngine.dll to the Xentra runtime, with an Object class and a
 * StackTraceUtility whose ExtractStackTrace returns one fixed line.
 */
#include "tests/Mono/EngineTestAssembly.h"

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
class EngineTrace : public XentraObject
{
public:
    static XentraString* Extract() { return xentra_string_new("Engine.Frame ()"); }
};

void RegisterEngine(XentraImage* image)
{
    XentraClassBuilder<EngineTestObject, XentraObject>(image, "VelmoEngine", "Object");
    XentraClassBuilder<EngineTrace, XentraObject>(image, "VelmoEngine", "StackTraceUtility").Method("ExtractStackTrace", &EngineTrace::Extract);
}
} // namespace

void DeclareEngineTestAssembly()
{
    // A function-local static is initialized once, so repeated calls do not declare the assembly
    // again.
    static bool declared = [] {
        xentra_domain_get();
        xentra_declare_assembly("VelmoEngine.dll", &RegisterEngine);
        return true;
    }();
    (void)declared;
}
