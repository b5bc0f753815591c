#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"

#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
std::string Utf8(XentraString* text) { return text ? std::string(xentra_string_to_utf8(text).c_str()) : std::string(); }

// Through the object's own string form, as String.Format shows it: a
// module's or a raycaster's override included. What it raises reaches the
// caller.
std::string ObjectText(XentraObject* object)
{
    if (!object)
        return std::string();
    static const XentraMethod* s_ToString = xentra_core_classes().object->FindMethod("ToString", 0);
    if (const XentraMethod* method = s_ToString ? xentra_object_get_virtual_method(object, s_ToString) : nullptr)
    {
        XentraException* raised = nullptr;
        XentraObject* text = xentra_runtime_invoke(method, object, nullptr, &raised);
        if (raised)
            xentra_raise_exception(raised);
        return Utf8(static_cast<XentraString*>(text));
    }
    if (xentra_object_isinst(object, XentraClassOf<Object>::Get()))
        return Utf8(static_cast<Object*>(object)->ToString());
    return std::string(object->GetClass()->GetFullName().c_str());
}
} // namespace UI
} // namespace VelmoEngine
