#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
XentraImage* EngineImage() { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")); }
} // namespace

XentraClass* SerializeFieldClass() { return xentra_class_from_name(EngineImage(), "VelmoEngine", "SerializeField"); }

XentraClass* FormerNameClass() { return xentra_class_from_name(EngineImage(), "VelmoEngine.Serialization", "FormerlySerializedAsAttribute"); }
} // namespace UI
} // namespace VelmoEngine
