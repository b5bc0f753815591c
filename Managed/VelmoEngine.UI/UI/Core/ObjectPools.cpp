#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"

#include "Managed/VelmoEngine/Debug.h"

namespace VelmoEngine
{
namespace UI
{
void LogPoolDoubleRelease()
{
    Debug::LogError("Internal error. Trying to destroy object that is already released to pool.");
}
} // namespace UI
} // namespace VelmoEngine
