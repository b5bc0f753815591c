#pragma once
// Native forms of the API's records: a record that holds references cannot
// be handed to native code, and the runtime's conversions of it raise.

namespace VelmoEngine
{
// System.Runtime.InteropServices.MarshalDirectiveException with the text.
[[noreturn]] void RaiseMarshalDirective(const char* message);
// The same, naming the reference field that has no native form.
[[noreturn]] void RaiseNoNativeForm(const char* field, const char* type);
} // namespace VelmoEngine
