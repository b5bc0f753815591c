/*
 * Turns a managed signature into its native function pointer; a failed lookup raises, so callers
 * receive no null.
 */
#include "Managed/VelmoEngine/InternalCalls.h"

#include "Platform/Xentra/XentraRuntime.h"

const void* ResolveInternalCall(const char* signature)
{
    const void* function = xentra_codegen_lookup_internal_call(signature);
    if (!function)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().missingMethodException, signature));
    return function;
}
