// The stored forms of procedural materials and textures from edited bytes:
// the material (inputs of every kind, enumerations, altered-output sets,
// hash), the texture (output record, stored pixels) and the oldest material
// layout (one "m_MaximumSize" under class version 2), through the stream
// and the type tree; each is woken (binding fails over the fuzzed
// references, as a load of a damaged file would) and written back.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "fuzz/FuzzForms.h"
#include "fuzz/FuzzSupport.h"
#include "tests/ProceduralMaterial/OldProceduralMaterial.h"

namespace
{
// Startup serialises three seed objects into s_Forms, and each input then turns one of them back
// into a live object. Index 0 holds the current material, 1 the texture and 2 the old material
// layout, and the input's first byte selects by that index. The forms live for the whole process
// and are the only state the inputs share, since the objects made for an input are destroyed at
// its end.
fuzzforms::Form* s_Forms[3];

template<class T>
T* New()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

SubstanceInput Input(const char* name, int32_t internalType, uint32_t identifier)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    input.internalIdentifier = identifier;
    input.alteredTexturesUID = {20, 21};
    return input;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    Shader::RegisterClass();
    Material::RegisterClass();
    RegisterProceduralMaterialClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    ProceduralTexture* texture = New<ProceduralTexture>();
    // The cast widens 20 before the shift, which a 32-bit int could not hold, so it lands in the
    // upper half of the 64-bit id. It is the same 20 that Input lists first among the altered
    // textures.
    texture->GetOutput().m_SubstanceTextureUID = uint64_t(20) << 32;
    texture->GetOutput().Format = 1;
    texture->GetOutput().AlphaSource = 2;
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The 16 bytes are a 2 by 2 image at four bytes a pixel.
    texture->SetBakedData(pixels, sizeof(pixels), TextureParameters{2, 2, 1, 4});

    ProceduralMaterial* material = New<ProceduralMaterial>();
    material->SetName("fuzzed");
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    material->SetLoadingBehavior(kSubstanceGenerateAtLoadCached);
    // Shares internal type 4 with "$randomseed"; the property type set next is what makes it an
    // enumeration.
    SubstanceInput choice = Input("choice", 4, 14);
    choice.type = kSubstancePropertyEnum;
    choice.enumValues.push_back(SubstanceEnumItem{1, core::string("one")});
    choice.componentLabels.push_back(core::string("X"));
    for (const SubstanceInput& input : {Input("$outputsize", 8, 10), Input("colour", 3, 11), Input("$randomseed", 4, 12),
                                        Input("image", 5, 13), choice, Input("text", 6, 15)})
        material->GetData().m_Inputs.push_back(input);
    material->GetData().m_Hash.hashData.bytes[0] = 1;

    for (fuzzforms::Form*& form : s_Forms)
        form = new fuzzforms::Form();
    // Both objects have to be written before they are destroyed below; afterwards only their bytes
    // remain.
    fuzzforms::WriteObject(*material, *s_Forms[0]);
    fuzzforms::WriteObject(*texture, *s_Forms[1]);
    OldProceduralMaterial old;
    // Stored under the current class's name, so that the old layout is read into a present-day
    // ProceduralMaterial.
    fuzzforms::Write(old, "ProceduralMaterial", *s_Forms[2]);
    DestroyObject(material);
    DestroyObject(texture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Values 0 to 3 map to 0, 1, 2, 0, so the current material comes up twice as often. A first
    // byte of 5 gives form 1 with mode 1.
    const int which = (data[0] & 3) % 3;
    // The oldest layout exists only as a type tree.
    const int mode = which == 2 ? 1 : (data[0] >> 2) & 1;
    Object* object = which == 1 ? static_cast<Object*>(New<ProceduralTexture>()) : static_cast<Object*>(New<ProceduralMaterial>());
    fuzzforms::ReadEdited(*s_Forms[which], mode, data + 1, size - 1, *object);
    object->AwakeAfterLoad(kDidLoadFromDisk);
    if (ProceduralMaterial* material = dynamic_pptr_cast<ProceduralMaterial>(object))
    {
        const float values[4] = {3.0f, -1.0f, 0.5f, 2.0f};
        for (const char* name : {"choice", "colour", "$randomseed", "text"})
            material->SetInputValue(name, values);
        material->Rebuild();
    }
    if (ProceduralTexture* texture = dynamic_pptr_cast<ProceduralTexture>(object))
    {
        // Widening the first factor keeps the product in 64 bits: 65536 by 65536 would not fit in
        // 32.
        const int64_t count = int64_t(texture->GetBakedParameters().width) * texture->GetBakedParameters().height;
        // Damaged sizes could ask for a huge buffer, so the limit is 1048576 pixels: 1024 by 1024
        // is still read, 1024 by 1025 is skipped.
        if (count > 0 && count <= (1 << 20))
        {
            std::vector<ColorRGBA32> out(static_cast<size_t>(count));
            texture->GetPixels32(out.data());
        }
    }
    fuzzforms::Form again;
    fuzzforms::WriteObject(*object, again);
    DestroyObject(object);
    return 0;
}
