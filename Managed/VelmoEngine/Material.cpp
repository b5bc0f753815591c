/*
 * Forwards the managed material, property block and shader members to the engine through internal
 * call slots, keeping no property values on this side. A call by name becomes a call by id through
 * Shader::PropertyToID, then reaches an Impl member that owns the slot for one native function.
 * Colours and vectors take one step more, because the native side reads or writes them through a
 * pointer. Array setters go through shared argument checks before the native call.
 * RegisterMaterialClasses binds these members to their managed names.
 */
#include "Managed/VelmoEngine/Material.h"

#include <string>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// The engine's names of the main colour and the main texture.
const char kMainColor[] = "_Color";
const char kMainTexture[] = "_MainTex";

// Looks a built-in property name up once and keeps the id in the caller's variable. The value -1
// means not looked up yet; later calls then skip both the managed string and the engine call.
int32_t FixedID(const char* name, int32_t& cache)
{
    if (cache == -1)
        cache = Shader::PropertyToID(xentra_string_new(name));
    return cache;
}

int32_t MainColorID()
{
    // Each name needs a static of its own: with a shared one, whichever id was fetched first would
    // be returned for both properties.
    static int32_t s_ID = -1;
    return FixedID(kMainColor, s_ID);
}

int32_t MainTextureID()
{
    static int32_t s_ID = -1;
    return FixedID(kMainTexture, s_ID);
}

// Marked noreturn so that code after a null test can use the reference without another branch.
[[noreturn]] void RaiseNull()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
}

// The order of the tests decides which exception managed code sees: null first, since the length
// can't be read without an array, then empty, then too short. An empty array is refused even when
// count is 0.
void CheckArrayArgument(XentraArray* values, int32_t count)
{
    if (!values)
        xentra_raise_exception(xentra_get_exception_argument_null("values"));
    if (values->GetLength() == 0)
        xentra_raise_exception(xentra_get_exception_argument("Zero-sized array is not allowed.", nullptr));
    // Widening the length makes this a signed 64-bit comparison. An array longer than count
    // passes: length 4 with count 3 is accepted, length 2 with count 3 raises.
    if (static_cast<int64_t>(values->GetLength()) < count)
        xentra_raise_exception(xentra_get_exception_argument("Array size is smaller than the given count.", nullptr));
}

// Builds the type name used in cast messages, such as "VelmoEngine.Vector4". A class with a null
// or empty namespace gives its bare name, without a leading dot, and a null class gives the text
// "null".
std::string ClassFullName(XentraClass* klass)
{
    if (!klass)
        return "null";
    std::string ns = klass->GetNamespace() ? klass->GetNamespace() : "";
    return ns.empty() ? std::string(klass->GetName()) : ns + "." + klass->GetName();
}
} // namespace

// The members that take a property name come through here on each call, so code that sets a
// property often saves a lookup by keeping the id and using the ID form.
int32_t Shader::PropertyToID(XentraString* name)
{
    // The slot must be static to outlive the call; an automatic one would start empty and resolve
    // the signature each time. The text has to match the managed signature exactly, parameter
    // types included, because it is the lookup key. The same holds for the other slots below.
    static InternalCall<int32_t (*)(XentraString*)> s_Call("VelmoEngine.Shader::PropertyToID(System.String)");
    return s_Call(name);
}

// Static on the managed side as well, so the new object travels as an explicit first argument and
// appears in the signature text, unlike the instance members, whose self is passed but not listed.
void Material::Internal_CreateWithShader(Material* self, Shader* shader)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call(
        "VelmoEngine.Material::Internal_CreateWithShader(VelmoEngine.Material,VelmoEngine.Shader)");
    s_Call(self, shader);
}

void Material::Internal_CreateWithMaterial(Material* self, Material* source)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call(
        "VelmoEngine.Material::Internal_CreateWithMaterial(VelmoEngine.Material,VelmoEngine.Material)");
    s_Call(self, source);
}

// The managed object exists already when a constructor runs; these only ask the engine to create
// what stands behind it.
void Material::CtorWithShader(Shader* shader) { Internal_CreateWithShader(this, shader); }
void Material::CtorWithMaterial(Material* source) { Internal_CreateWithMaterial(this, source); }

Shader* Material::get_shader()
{
    static InternalCall<Shader* (*)(XentraObject*)> s_Call("VelmoEngine.Material::get_shader()");
    return s_Call(this);
}

// Gives the same result as GetColor with "_Color", but after the first use the cached id saves
// creating a managed string for each access. The other three accessors here work the same way with
// their own id.
Color Material::get_color() { return GetColorID(MainColorID()); }
void Material::set_color(Color value) { SetColorID(MainColorID(), value); }
Texture* Material::get_mainTexture() { return GetTextureImpl(MainTextureID()); }
void Material::set_mainTexture(Texture* value) { SetTextureImpl(MainTextureID(), value); }

int32_t Material::get_renderQueue()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Material::get_renderQueue()");
    return s_Call(this);
}

void Material::set_renderQueue(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::set_renderQueue(System.Int32)");
    s_Call(this, value);
}

// The value is passed by address, matching the "Color&" in the signature. The pointer refers to
// the caller's copy, so it is good only for the duration of the call.
void Material::INTERNAL_CALL_SetColorImpl(Material* self, int32_t id, Color* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Color*)> s_Call(
        "VelmoEngine.Material::INTERNAL_CALL_SetColorImpl(VelmoEngine.Material,System.Int32,VelmoEngine.Color&)");
    s_Call(self, id, value);
}

void Material::INTERNAL_CALL_SetVectorImpl(Material* self, int32_t id, Vector4* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Vector4*)> s_Call(
        "VelmoEngine.Material::INTERNAL_CALL_SetVectorImpl(VelmoEngine.Material,System.Int32,VelmoEngine.Vector4&)");
    s_Call(self, id, value);
}

void Material::INTERNAL_CALL_GetColorImpl(Material* self, int32_t id, Color* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Color*)> s_Call(
        "VelmoEngine.Material::INTERNAL_CALL_GetColorImpl(VelmoEngine.Material,System.Int32,VelmoEngine.Color&)");
    s_Call(self, id, value);
}

// The by-value parameter gives the native side an addressable copy, so the caller's own colour or
// vector is out of its reach.
void Material::SetColorID(int32_t id, Color value) { INTERNAL_CALL_SetColorImpl(this, id, &value); }
void Material::SetVectorID(int32_t id, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, id, &value); }

Color Material::GetColorID(int32_t id)
{
    // Zeroed first, so the result is defined even if the native side writes nothing for an id.
    Color value = {};
    INTERNAL_CALL_GetColorImpl(this, id, &value);
    return value;
}

void Material::SetFloatImpl(int32_t id, float value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, float)> s_Call("VelmoEngine.Material::SetFloatImpl(System.Int32,System.Single)");
    s_Call(this, id, value);
}

void Material::SetIntImpl(int32_t id, int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, int32_t)> s_Call("VelmoEngine.Material::SetIntImpl(System.Int32,System.Int32)");
    s_Call(this, id, value);
}

void Material::SetTextureImpl(int32_t id, Texture* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, XentraObject*)> s_Call(
        "VelmoEngine.Material::SetTextureImpl(System.Int32,VelmoEngine.Texture)");
    s_Call(this, id, value);
}

// The typed array reference is unwrapped to the plain array object the native function takes.
// Nothing is checked at this level: null, empty and short arrays are caught in
// SetFloatArrayChecked, so call that instead.
void Material::SetFloatArrayImpl(int32_t id, XentraArrayRef<float> values, int32_t count)
{
    static InternalCall<void (*)(XentraObject*, int32_t, XentraArray*, int32_t)> s_Call(
        "VelmoEngine.Material::SetFloatArrayImpl(System.Int32,System.Single[],System.Int32)");
    s_Call(this, id, values.Get(), count);
}

void Material::SetVectorArrayImpl(int32_t id, XentraArrayRef<Vector4> values, int32_t count)
{
    static InternalCall<void (*)(XentraObject*, int32_t, XentraArray*, int32_t)> s_Call(
        "VelmoEngine.Material::SetVectorArrayImpl(System.Int32,VelmoEngine.Vector4[],System.Int32)");
    s_Call(this, id, values.Get(), count);
}

float Material::GetFloatImpl(int32_t id)
{
    static InternalCall<float (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::GetFloatImpl(System.Int32)");
    return s_Call(this, id);
}

int32_t Material::GetIntImpl(int32_t id)
{
    static InternalCall<int32_t (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::GetIntImpl(System.Int32)");
    return s_Call(this, id);
}

Texture* Material::GetTextureImpl(int32_t id)
{
    static InternalCall<Texture* (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::GetTextureImpl(System.Int32)");
    return s_Call(this, id);
}

// The C++ name carries the ID suffix to stand apart from the overload by name, while the managed
// name in the signature is plain HasProperty. Renaming one must not change the other.
bool Material::HasPropertyID(int32_t id)
{
    static InternalCall<bool (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::HasProperty(System.Int32)");
    return s_Call(this, id);
}

bool Material::SetPass(int32_t pass)
{
    static InternalCall<bool (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Material::SetPass(System.Int32)");
    return s_Call(this, pass);
}

void Material::EnableKeyword(XentraString* keyword)
{
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.Material::EnableKeyword(System.String)");
    s_Call(this, keyword);
}

void Material::DisableKeyword(XentraString* keyword)
{
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.Material::DisableKeyword(System.String)");
    s_Call(this, keyword);
}

void Material::SetFloatArrayChecked(int32_t id, XentraArrayRef<float> values, int32_t count)
{
    // Must come before the Impl call: a raised exception leaves the material's array as it was.
    CheckArrayArgument(values.Get(), count);
    SetFloatArrayImpl(id, values, count);
}

void Material::SetVectorArrayChecked(int32_t id, XentraArrayRef<Vector4> values, int32_t count)
{
    CheckArrayArgument(values.Get(), count);
    SetVectorArrayImpl(id, values, count);
}

void Material::SetFloatArrayID(int32_t id, XentraArrayRef<float> values)
{
    // The length is read before the argument checks: null raises here.
    if (!values)
        RaiseNull();
    // The count is the array's own length, so the too-short test can't fail on this path; an empty
    // array still raises as zero-sized.
    SetFloatArrayChecked(id, values, static_cast<int32_t>(values.Length()));
}

// Sends a managed list without copying it, by handing the engine the list's backing array together
// with the list's element count. A null list raises a null reference exception, not the argument
// exception a null array gets from the checks.
void Material::SetVectorArrayID(int32_t id, XentraListRef<Vector4> values)
{
    if (!values)
        RaiseNull();
    // The backing array can be longer than the list, since a list keeps spare capacity.
    XentraArray* backing = NoAllocHelpers::ExtractArrayFromList(values.Get());
    // Extraction returns an untyped array, so its class is compared with that of a one-dimensional
    // Vector4 array before it is treated as one. The native side would otherwise read elements of
    // another layout. The match is exact, by class pointer. A null array skips this test and
    // raises in the checks below.
    XentraClass* expected = xentra_array_class_get(XentraClassOf<Vector4>::Get(), 1);
    if (backing && backing->GetClass() != expected)
    {
        const std::string message = "Unable to cast object of type '" + ClassFullName(backing->GetClass()) + "' to type '" +
                                    ClassFullName(expected) + "'.";
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
    }
    // Count, not the array length, limits what is sent: a list of 3 with a backing array of 4
    // passes the checks and sends 3, leaving the unused slot out. An emptied list that kept its
    // capacity also passes, with count 0, while one whose backing array has length 0 raises.
    SetVectorArrayChecked(id, XentraArrayRef<Vector4>{backing}, values.Count());
}

// Run by the constructor, so a block has its native sheet before managed code can call anything
// else on it.
void MaterialPropertyBlock::InitBlock()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.MaterialPropertyBlock::InitBlock()");
    s_Call(this);
}

// The counterpart of InitBlock, reached through the finalizer, so the native sheet lives as long
// as the managed block is reachable, or longer if a renderer shares it.
void MaterialPropertyBlock::DestroyBlock()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.MaterialPropertyBlock::DestroyBlock()");
    s_Call(this);
}

// Runs on the collector's finalizer thread; the release drops one
// reference atomically.
void MaterialPropertyBlock::Finalize() { DestroyBlock(); }

void MaterialPropertyBlock::INTERNAL_CALL_GetColorImpl(MaterialPropertyBlock* self, int32_t id, Color* value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Color*)> s_Call(
        "VelmoEngine.MaterialPropertyBlock::INTERNAL_CALL_GetColorImpl(VelmoEngine.MaterialPropertyBlock,System.Int32,VelmoEngine.Color&)");
    s_Call(self, id, value);
}

Color MaterialPropertyBlock::GetColorID(int32_t id)
{
    // Filled in by the native side through its address, as in Material::GetColorID.
    Color value = {};
    INTERNAL_CALL_GetColorImpl(this, id, &value);
    return value;
}

// The returned array is the list's own storage: writes to it show in the list, and the list may
// move to another array when it grows.
XentraArray* NoAllocHelpers::ExtractArrayFromList(XentraObject* list)
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)");
    return s_Call(list);
}

void ShaderVariantCollection::WarmUp()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.ShaderVariantCollection::WarmUp()");
    s_Call(this);
}

// Overloads share one managed name and are told apart by their parameters, so SetFloat and
// SetFloatID both register as "SetFloat". The names here and the signature texts in the slots
// above describe the same members and must change together.
void RegisterMaterialClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    // Constructors carry the special-name flag along with ".ctor", which is how the runtime's
    // metadata marks them.
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t priv = kXentraMethodPrivate;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<NoAllocHelpers, XentraObject>(image, ns, "NoAllocHelpers", sealed)
        .Method("ExtractArrayFromList", &NoAllocHelpers::ExtractArrayFromList);
    XentraClassBuilder<Shader, Object>(image, ns, "Shader", sealed).Method("PropertyToID", &Shader::PropertyToID);
    XentraClassBuilder<ShaderVariantCollection, Object>(image, ns, "ShaderVariantCollection", sealed)
        .Method("WarmUp", &ShaderVariantCollection::WarmUp);
    // The Checked, Impl and INTERNAL_CALL members are public in C++ but registered as private, so
    // managed callers see just the name and id forms. SetVectorArray has no form by name: its
    // public overload takes an id and a list.
    XentraClassBuilder<Material, Object>(image, ns, "Material")
        .Method(".ctor", &Material::CtorWithShader, ctor)
        .Method(".ctor", &Material::CtorWithMaterial, ctor)
        .Method("Internal_CreateWithShader", &Material::Internal_CreateWithShader, priv)
        .Method("Internal_CreateWithMaterial", &Material::Internal_CreateWithMaterial, priv)
        .Method("get_shader", &Material::get_shader)
        .Method("get_color", &Material::get_color)
        .Method("set_color", &Material::set_color)
        .Method("get_mainTexture", &Material::get_mainTexture)
        .Method("set_mainTexture", &Material::set_mainTexture)
        .Method("get_renderQueue", &Material::get_renderQueue)
        .Method("set_renderQueue", &Material::set_renderQueue)
        .Method("SetFloat", &Material::SetFloat)
        .Method("SetFloat", &Material::SetFloatID)
        .Method("SetInt", &Material::SetInt)
        .Method("SetInt", &Material::SetIntID)
        .Method("SetColor", &Material::SetColor)
        .Method("SetColor", &Material::SetColorID)
        .Method("SetVector", &Material::SetVector)
        .Method("SetVector", &Material::SetVectorID)
        .Method("SetTexture", &Material::SetTexture)
        .Method("SetTexture", &Material::SetTextureID)
        .Method("SetFloatArray", &Material::SetFloatArray)
        .Method("SetFloatArray", &Material::SetFloatArrayID)
        .Method("SetFloatArray", &Material::SetFloatArrayChecked, priv)
        .Method("SetVectorArray", &Material::SetVectorArrayID)
        .Method("SetVectorArray", &Material::SetVectorArrayChecked, priv)
        .Method("GetFloat", &Material::GetFloat)
        .Method("GetFloat", &Material::GetFloatID)
        .Method("GetInt", &Material::GetIntID)
        .Method("GetColor", &Material::GetColor)
        .Method("GetColor", &Material::GetColorID)
        .Method("GetTexture", &Material::GetTexture)
        .Method("GetTexture", &Material::GetTextureID)
        .Method("HasProperty", &Material::HasProperty)
        .Method("HasProperty", &Material::HasPropertyID)
        .Method("SetPass", &Material::SetPass)
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("SetFloatImpl", &Material::SetFloatImpl, priv)
        .Method("SetIntImpl", &Material::SetIntImpl, priv)
        .Method("SetTextureImpl", &Material::SetTextureImpl, priv)
        .Method("SetFloatArrayImpl", &Material::SetFloatArrayImpl, priv)
        .Method("SetVectorArrayImpl", &Material::SetVectorArrayImpl, priv)
        .Method("GetFloatImpl", &Material::GetFloatImpl, priv)
        .Method("GetIntImpl", &Material::GetIntImpl, priv)
        .Method("GetTextureImpl", &Material::GetTextureImpl, priv)
        .Method("INTERNAL_CALL_SetColorImpl", &Material::INTERNAL_CALL_SetColorImpl, priv)
        .Method("INTERNAL_CALL_SetVectorImpl", &Material::INTERNAL_CALL_SetVectorImpl, priv)
        .Method("INTERNAL_CALL_GetColorImpl", &Material::INTERNAL_CALL_GetColorImpl, priv);
    // The sheet pointer is registered as a field, which makes it part of the managed object's
    // layout; keep it in step with the C++ member.
    XentraClassBuilder<MaterialPropertyBlock, XentraObject>(image, ns, "MaterialPropertyBlock", sealed)
        .Field("m_NativeSheet", &MaterialPropertyBlock::m_NativeSheet, kXentraFieldPrivate)
        .Constructor(&MaterialPropertyBlock::Ctor)
        .Method("InitBlock", &MaterialPropertyBlock::InitBlock, priv)
        .Method("DestroyBlock", &MaterialPropertyBlock::DestroyBlock, priv)
        .Method("GetColor", &MaterialPropertyBlock::GetColor)
        .Method("GetColor", &MaterialPropertyBlock::GetColorID)
        .Method("INTERNAL_CALL_GetColorImpl", &MaterialPropertyBlock::INTERNAL_CALL_GetColorImpl, priv);
}
} // namespace VelmoEngine
