#pragma once
// The printable description of an engine object that scripts get from
// Object.ToString: "null" for no object, otherwise the object's name and its
// type in parentheses, "Player (VelmoEngine.GameObject)". Engine classes are
// named with the scripting API's namespace; a script object (a behaviour or
// scriptable object bound to a script) is named by its script class.

#include "Runtime/Containers/String.h"

class Object;

core::string ObjectToString(const Object* object);
