/*
 * Builds the small strings that log lines are put together from; both VectorText overloads format
 * each component through Fixed.
 */
#include "Managed/Samples/SampleText.h"

#include <cstdio>

#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
std::string NameOrNothing(VelmoEngine::Object* object)
{
    if (!VelmoEngine::Object::op_Implicit(object))
        return "nothing";
    XentraString* name = object->get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}

std::string Fixed(float value, int decimals)
{
    // At two decimals the longest finite float, -FLT_MAX, takes 43 characters and fits; snprintf
    // cuts off what goes past the buffer.
    char text[48];
    snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string VectorText(const VelmoEngine::Vector2& v) { return "(" + Fixed(v.x, 2) + ", " + Fixed(v.y, 2) + ")"; }

std::string VectorText(const VelmoEngine::Vector3& v) { return "(" + Fixed(v.x, 2) + ", " + Fixed(v.y, 2) + ", " + Fixed(v.z, 2) + ")"; }
} // namespace Samples
