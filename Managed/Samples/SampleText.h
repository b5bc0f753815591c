#pragma once
// Text pieces the sample scripts put in their log lines.

#include <string>

#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Object;
}

namespace Samples
{
// The object's name, or "nothing" for a null or destroyed object.
std::string NameOrNothing(VelmoEngine::Object* object);
// The value with a fixed number of decimals.
std::string Fixed(float value, int decimals);
// "(x, y)" and "(x, y, z)" with two decimals each.
std::string VectorText(const VelmoEngine::Vector2& v);
std::string VectorText(const VelmoEngine::Vector3& v);
} // namespace Samples
