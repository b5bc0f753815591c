#pragma once
// Texts the library's messages are made of: an object as String.Format
// shows it (an engine object's own string form, else its class's full
// name), and UTF-8 text of managed strings.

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
