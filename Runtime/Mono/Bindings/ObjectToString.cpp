#include "Runtime/Mono/Bindings/ObjectToString.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
// The script class of a script object, else the engine class in the
// scripting API's namespace.
core::string TypeText(const Object& object)
{
    if (object.Is<MonoBehaviour>())
    {
        core::string scriptClass = static_cast<const MonoBehaviour&>(object).GetScriptClassNameForMessages();
        if (!scriptClass.empty())
            return scriptClass;
    }
    const TypeRecord* type = object.GetType();
    core::string text("VelmoEngine.");
    text.append(type && type->GetName() ? type->GetName() : "Object");
    return text;
}
} // namespace

core::string ObjectToString(const Object* object)
{
    if (!object)
        return core::string("null");
    // Joined rather than formatted into a fixed buffer, so long names are
    // never cut.
    const char* name = object->GetName();
    core::string text(name ? name : "");
    text.append(" (");
    text.append(TypeText(*object));
    text.append(")");
    return text;
}
