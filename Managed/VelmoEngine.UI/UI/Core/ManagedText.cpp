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

std::string ObjectText(XentraObject* object)
{
    if (!object)
        return std::string();
    if (xentra_object_isinst(object, XentraClassOf<Object>::Get()))
        return Utf8(static_cast<Object*>(object)->ToString());
    return std::string(object->GetClass()->GetFullName().c_str());
}
} // namespace UI
} // namespace VelmoEngine
