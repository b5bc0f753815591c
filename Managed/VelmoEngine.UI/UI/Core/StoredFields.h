#pragma once
// The markers of stored fields: SerializeField on a private field, and one
// former-name attribute per name the field's data was stored under before,
// so that old data is still read into it.

#include <initializer_list>

#include "Managed/VelmoEngine/Events.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
XentraClass* SerializeFieldClass();
XentraClass* FormerNameClass();

// Marks the builder's last field.
template<class B>
void Stored(B& builder, std::initializer_list<const char*> formerNames = {})
{
    builder.FieldAttribute(SerializeFieldClass());
    for (const char* old : formerNames)
    {
        XentraClass* formerName = FormerNameClass();
        if (!formerName)
            break;
        auto* attribute = static_cast<Serialization::FormerlySerializedAsAttribute*>(xentra_object_new(formerName));
        attribute->m_oldName = xentra_string_new(old);
        builder.FieldAttribute(formerName, attribute);
    }
}
} // namespace UI
} // namespace VelmoEngine
