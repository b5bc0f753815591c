#pragma once
// Texts the library's messages are made of: an object as String.Format
// shows it (its class's own string form: an engine object's name and type,
// a module's pointers, else the class's full name), and UTF-8 text of
// managed strings.

#include <string>

class XentraObject;
class XentraString;

namespace VelmoEngine
{
namespace UI
{
std::string ObjectText(XentraObject* object);
std::string Utf8(XentraString* text);
} // namespace UI
} // namespace VelmoEngine
