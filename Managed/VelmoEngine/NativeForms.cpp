/*
 * Raises the marshalling exception for records without a native form; the field-naming variant
 * composes its text and ends in the general one.
 */
#include "Managed/VelmoEngine/NativeForms.h"

#include <string>

#include "Platform/Xentra/XentraCorlibExceptions.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
void RaiseMarshalDirective(const char* message) { xentra_raise_exception(xentra_get_exception_marshal_directive(message)); }

void RaiseNoNativeForm(const char* field, const char* type)
{
    // For field 'a' of type 'B' the text starts "Cannot marshal field 'a' of type 'B'".
    const std::string message =
        std::string("Cannot marshal field '") + field + "' of type '" + type + "': Reference type field marshaling is not supported.";
    RaiseMarshalDirective(message.c_str());
}
} // namespace VelmoEngine
