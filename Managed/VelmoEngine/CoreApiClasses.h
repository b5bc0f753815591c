#pragma once
// The classes of the scripting API core registered after the object model
// and the application class: logging, the frame clock and screen, transforms,
// input, preferences, scenes, events and the rendering handles.

class XentraImage;

void RegisterManagedCoreApiClasses(XentraImage* image);
