/*
 * Creates three core-library exception objects for native code and registers their classes. The
 * getters hand a class and an optional text to Make, which settles the message. They return the
 * new object rather than raising it, so the caller decides when it is thrown.
 * XentraRegisterCorlibExceptions builds the classes those getters look up, under their managed
 * namespaces and parents.
 */
#include "Platform/Xentra/XentraCorlibExceptions.h"

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
class UriFormatException : public XentraException
{
};
class MarshalDirectiveException : public XentraException
{
};
class TargetInvocationException : public XentraException
{
};

// A null message selects the fallback; an empty one is kept as given.
XentraException* Make(XentraClass* klass, const char* message, const char* fallback)
{
    return xentra_exception_from_class_msg(klass, message ? message : fallback);
}
} // namespace

XentraException* xentra_get_exception_uri_format(const char* message)
{
    return Make(XentraClassOf<UriFormatException>::Get(), message, "Invalid URI: The format of the URI could not be determined.");
}

XentraException* xentra_get_exception_marshal_directive(const char* message)
{
    return Make(XentraClassOf<MarshalDirectiveException>::Get(), message, "Marshaling directives are invalid.");
}

XentraException* xentra_get_exception_target_invocation(XentraException* inner)
{
    XentraException* e = Make(XentraClassOf<TargetInvocationException>::Get(), nullptr, "Exception has been thrown by the target of an invocation.");
    // Creation can yield null, so the inner exception is attached only to a real object.
    if (e)
        e->inner = inner;
    return e;
}

void XentraRegisterCorlibExceptions(XentraImage* image, const XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // FormatException is found by name in the same image, so it has to be registered before this
    // runs.
    XentraClassBuilder<UriFormatException, XentraException>(image, "System", "UriFormatException", pub, 0,
                                                            xentra_class_from_name(image, "System", "FormatException"));
    XentraClassBuilder<MarshalDirectiveException, XentraException>(image, "System.Runtime.InteropServices", "MarshalDirectiveException",
                                                                   pub | kXentraTypeAttrSealed, 0, core.systemException);
    XentraClassBuilder<TargetInvocationException, XentraException>(image, "System.Reflection", "TargetInvocationException",
                                                                   pub | kXentraTypeAttrSealed, 0, core.exception);
}
