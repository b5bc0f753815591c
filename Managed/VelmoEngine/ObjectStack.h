#pragma once
// VelmoEngineInternal.ObjectStack: the class library's object stack under the
// scripting API's own name. Its constructor is the stack's empty one (run by
// the runtime as the base constructor); it adds no members.

#include "Platform/Xentra/XentraCorlibText.h"

class XentraImage;

namespace VelmoEngineInternal
{
class ObjectStack : public XentraStack
{
};
} // namespace VelmoEngineInternal

void RegisterManagedObjectStackClass(XentraImage* image);
