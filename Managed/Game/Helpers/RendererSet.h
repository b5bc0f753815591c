#pragma once
// A set of renderers whose bounds gameplay combines (a prop's visuals, the
// part of a creature a touch may hit).

#include "Managed/VelmoEngine/Renderer.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class RendererSet : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
};

// The bounds enclosing every live renderer's bounds; zero-sized at the
// origin when there is none. A null set raises System.NullReferenceException.
VelmoEngine::Bounds RendererSetGetBounds(RendererSet* set);

// Enables every live renderer of the set.
void RendererSetEnable(RendererSet* set);

void RegisterRendererSetClasses(XentraImage* image);
} // namespace Game
