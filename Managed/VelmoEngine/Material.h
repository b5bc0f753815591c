#pragma once
// VelmoEngine.Material, VelmoEngine.MaterialPropertyBlock and the shader
// property ids of VelmoEngine.Shader. All storage is the engine's: members
// that take a property name turn it into its id first, colours and vectors
// travel by address, and the array setters check their arguments here.

#include <cstdint>

#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Texture;

class Shader : public Object
{
public:
    // The same name gives the same id for the life of the process; null -1.
    static int32_t PropertyToID(XentraString* name);
};

class Material : public Object
{
public:
    void CtorWithShader(Shader* shader);
    void CtorWithMaterial(Material* source);
    static void Internal_CreateWithShader(Material* self, Shader* shader);
    static void Internal_CreateWithMaterial(Material* self, Material* source);

    Shader* get_shader();
    Color get_color();
    void set_color(Color value);
    Texture* get_mainTexture();
    void set_mainTexture(Texture* value);
    int32_t get_renderQueue();
    void set_renderQueue(int32_t value);

    void SetFloat(XentraString* name, float value) { SetFloatImpl(Shader::PropertyToID(name), value); }
    void SetFloatID(int32_t id, float value) { SetFloatImpl(id, value); }
    void SetInt(XentraString* name, int32_t value) { SetIntImpl(Shader::PropertyToID(name), value); }
    void SetIntID(int32_t id, int32_t value) { SetIntImpl(id, value); }
    void SetColor(XentraString* name, Color value) { SetColorID(Shader::PropertyToID(name), value); }
    void SetColorID(int32_t id, Color value);
    void SetVector(XentraString* name, Vector4 value) { SetVectorID(Shader::PropertyToID(name), value); }
    void SetVectorID(int32_t id, Vector4 value);
    void SetTexture(XentraString* name, Texture* value) { SetTextureImpl(Shader::PropertyToID(name), value); }
    void SetTextureID(int32_t id, Texture* value) { SetTextureImpl(id, value); }
    void SetFloatArray(XentraString* name, XentraArrayRef<float> values) { SetFloatArrayID(Shader::PropertyToID(name), values); }
    void SetFloatArrayID(int32_t id, XentraArrayRef<float> values);
    void SetVectorArrayID(int32_t id, XentraListRef<Vector4> values);
    float GetFloat(XentraString* name) { return GetFloatImpl(Shader::PropertyToID(name)); }
    float GetFloatID(int32_t id) { return GetFloatImpl(id); }
    int32_t GetIntID(int32_t id) { return GetIntImpl(id); }
    Color GetColor(XentraString* name) { return GetColorID(Shader::PropertyToID(name)); }
    Color GetColorID(int32_t id);
    Texture* GetTexture(XentraString* name) { return GetTextureImpl(Shader::PropertyToID(name)); }
    Texture* GetTextureID(int32_t id) { return GetTextureImpl(id); }
    bool HasProperty(XentraString* name) { return HasPropertyID(Shader::PropertyToID(name)); }
    bool HasPropertyID(int32_t id);
    bool SetPass(int32_t pass);
    void EnableKeyword(XentraString* keyword);
    void DisableKeyword(XentraString* keyword);

    void SetFloatImpl(int32_t id, float value);
    void SetIntImpl(int32_t id, int32_t value);
    void SetTextureImpl(int32_t id, Texture* value);
    void SetFloatArrayImpl(int32_t id, XentraArrayRef<float> values, int32_t count);
    void SetVectorArrayImpl(int32_t id, XentraArrayRef<Vector4> values, int32_t count);
    float GetFloatImpl(int32_t id);
    int32_t GetIntImpl(int32_t id);
    Texture* GetTextureImpl(int32_t id);
    static void INTERNAL_CALL_SetColorImpl(Material* self, int32_t id, Color* value);
    static void INTERNAL_CALL_SetVectorImpl(Material* self, int32_t id, Vector4* value);
    static void INTERNAL_CALL_GetColorImpl(Material* self, int32_t id, Color* value);

    // The checks both array setters share: a null array, an empty one, or
    // one shorter than count raise.
    void SetFloatArrayChecked(int32_t id, XentraArrayRef<float> values, int32_t count);
    void SetVectorArrayChecked(int32_t id, XentraArrayRef<Vector4> values, int32_t count);
};

// An asset of shader variants; warming it up compiles them ahead of use.
class ShaderVariantCollection : public Object
{
public:
    void WarmUp();
};

// Owns a native property sheet (reference count 1 at creation) that the
// finalizer releases; renderers holding it share the count.
class MaterialPropertyBlock : public XentraObject
{
public:
    void* m_NativeSheet = nullptr;

    void Ctor() { InitBlock(); }
    void Finalize() override;
    void InitBlock();
    void DestroyBlock();
    Color GetColor(XentraString* name) { return GetColorID(Shader::PropertyToID(name)); }
    Color GetColorID(int32_t id);
    static void INTERNAL_CALL_GetColorImpl(MaterialPropertyBlock* self, int32_t id, Color* value);
};

// VelmoEngine.NoAllocHelpers: a list's backing array without a copy.
class NoAllocHelpers : public XentraObject
{
public:
    static XentraArray* ExtractArrayFromList(XentraObject* list);
    // 0 for a null list, else its element count.
    template<class T>
    static int32_t SafeLength(XentraListRef<T> list)
    {
        return list ? list.Count() : 0;
    }
};

void RegisterMaterialClasses(XentraImage* image);
} // namespace VelmoEngine
