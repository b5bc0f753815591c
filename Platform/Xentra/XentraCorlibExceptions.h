#pragma once
// The core library's exceptions beyond the common ones of the runtime:
// System.UriFormatException, System.Runtime.InteropServices.
// MarshalDirectiveException and System.Reflection.TargetInvocationException,
// each made with the class library's message unless one is given.

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

XentraException* xentra_get_exception_uri_format(const char* message);
XentraException* xentra_get_exception_marshal_directive(const char* message);
// "Exception has been thrown by the target of an invocation." around the
// exception the invoked member raised.
XentraException* xentra_get_exception_target_invocation(XentraException* inner);

void XentraRegisterCorlibExceptions(XentraImage* image, const XentraCoreClasses& core);
