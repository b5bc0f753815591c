// The UI library's components from damaged stored fields. Each input picks a
// UI class and a stream: the component's default fields are written, the
// rest of the input edits those bytes (fuzz/FuzzStoredForm.h), and they are
// read back into a new component of the class on an inactive object under a
// canvas, with the plain binary reader, its byte-swapping twin, or the
// converting read through the class's stored tree whose fields carry their
// former names where they have one. The object is then enabled (Awake,
// OnEnable), one canvas update pass runs (layout and graphic rebuilds, the
// canvas gathered and written) and the event system raycasts the screen's
// centre. No vertex any canvas renderer holds may be NaN.
//   byte 0   the class (kClasses, modulo their count)
//   byte 1   the stream: 0 plain, 1 swapped, 2 tree, 3 tree swapped
//   rest     edits of the stored bytes

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "fuzz/FuzzStoredForm.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"
#include "tests/UILibrary/Host/UIHost.h"

namespace
{
namespace ES = VelmoEngine::EventSystems;

struct UIClassEntry
{
    const char* nameSpace;
    const char* name;
    // Mesh effects, masks and selectables act on a graphic beside them.
    bool besideImage;
};

const UIClassEntry kClasses[] = {
    {"VelmoEngine.UI", "Image", false},
    {"VelmoEngine.UI", "RawImage", false},
    {"VelmoEngine.UI", "Text", false},
    {"VelmoEngine.UI", "Mask", true},
    {"VelmoEngine.UI", "RectMask2D", false},
    {"VelmoEngine.UI", "Shadow", true},
    {"VelmoEngine.UI", "Outline", true},
    {"VelmoEngine.UI", "PositionAsUV1", true},
    {"VelmoEngine.UI", "Button", true},
    {"VelmoEngine.UI", "Toggle", true},
    {"VelmoEngine.UI", "ToggleGroup", false},
    {"VelmoEngine.UI", "Slider", true},
    {"VelmoEngine.UI", "Scrollbar", true},
    {"VelmoEngine.UI", "ScrollRect", true},
    {"VelmoEngine.UI", "Dropdown", true},
    {"VelmoEngine.UI", "InputField", true},
    {"VelmoEngine.UI", "HorizontalLayoutGroup", false},
    {"VelmoEngine.UI", "VerticalLayoutGroup", false},
    {"VelmoEngine.UI", "GridLayoutGroup", false},
    {"VelmoEngine.UI", "LayoutElement", false},
    {"VelmoEngine.UI", "ContentSizeFitter", false},
    {"VelmoEngine.UI", "AspectRatioFitter", false},
    {"VelmoEngine.UI", "CanvasScaler", false},
    {"VelmoEngine.UI", "GraphicRaycaster", false},
    {"VelmoEngine.EventSystems", "EventTrigger", false},
    {"VelmoEngine.EventSystems", "StandaloneInputModule", false},
};
const int kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

enum StreamMode { kPlain, kSwapped, kTree, kSwappedTree, kModeCount };

std::map<ScriptingClassPtr, ScriptCommandCache*> s_Caches;
ScriptCommandCache** CacheOf(ScriptingClassPtr klass) { return &s_Caches[klass]; }

ScriptingClassPtr StoredClassOf(const XentraField& field)
{
    XentraClass* klass = field.GetType() ? field.GetType()->klass : nullptr;
    if (klass == nullptr)
        return nullptr;
    if (XentraClass* element = klass->GetElementClass())
        return element;
    if (XentraClass* element = xentra_class_get_list_element_class(klass))
        return element;
    return klass;
}

XentraField* FieldNamed(XentraClass* klass, const char* name)
{
    for (XentraClass* k = klass; k != nullptr; k = k->GetParent())
        if (XentraField* field = k->GetFieldByName(name))
            return field;
    return nullptr;
}

// The first former name the field carries, or null.
XentraString* FormerNameOf(const XentraField& field)
{
    ScriptingClassPtr formerName = GetCoreModuleScriptingClasses()->formerlySerializedAsAttribute;
    XentraField* oldName = formerName ? formerName->GetFieldByName("m_oldName") : nullptr;
    if (!oldName)
        return nullptr;
    for (const XentraAttribute& attribute : field.GetAttributes())
        if (attribute.klass == formerName)
            if (XentraObject* object = xentra_gchandle_get_target(attribute.instance))
                return *reinterpret_cast<XentraString**>(reinterpret_cast<char*>(object) + oldName->GetOffset());
    return nullptr;
}

// Renames the fields under the node that have a former name to it, as data
// stored before the rename has them, down through nested script classes.
void UseFormerNames(TypeTree& tree, TypeTreeIterator node, XentraClass* klass)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        XentraField* field = FieldNamed(klass, child.Name());
        if (!field)
            continue;
        ScriptingClassPtr held = StoredClassOf(*field);
        if (held && !held->IsEnum() && !held->IsSubclassOfClass(GetCoreModuleScriptingClasses()->object))
            UseFormerNames(tree, child, held);
        if (XentraString* former = FormerNameOf(*field))
            tree.SetFieldName(child, xentra_string_to_utf8(former).c_str());
    }
}

dynamic_array<UInt8> WriteFields(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    TransferScriptObject(writer, object, klass, CacheOf(klass));
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// A NaN vertex in any canvas renderer's geometry is a fault.
void CheckVertices(const UIClassEntry& entry)
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<UI::CanvasRenderer>(), renderers);
    for (Object* object : renderers)
    {
        const MeshSharedData* mesh = static_cast<UI::CanvasRenderer*>(object)->GetMeshData();
        if (!mesh || !mesh->m_VertexData.HasChannel(0))
            continue;
        uint32_t stride = 0;
        const uint8_t* p = mesh->m_VertexData.GetChannelData(0, 0, stride);
        for (uint32_t i = 0; p && i < mesh->m_VertexData.GetVertexCount(); ++i, p += stride)
        {
            const float* v = reinterpret_cast<const float*>(p);
            if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]))
            {
                std::fprintf(stderr, "fuzz_uicomponents: %s left a NaN vertex (%u) in '%s'\n", entry.name, i,
                             static_cast<UI::CanvasRenderer*>(object)->GetGameObject().GetName());
                std::abort();
            }
        }
    }
}

void SetRect(GameObject& go, const Vector2f& size)
{
    auto* rect = static_cast<UI::RectTransform*>(go.QueryTransform());
    rect->SetSizeDelta(size);
}

ES::EventSystem* s_EventSystem = nullptr;

// The canvas (overlay, with a raycaster), the event system, and the target
// object, inactive, with a renderer, an image beside the component when it
// acts on one, and two children with images for layout to place.
GameObject* MakeScene(const UIClassEntry& entry)
{
    GameObject* canvas = uihost::NewUIObject("Canvas");
    AddComponents(*canvas, TypeOf<UI::Canvas>(), nullptr);
    canvas->QueryComponent<UI::Canvas>()->SetRenderMode(0);
    uihost::AddScript(*canvas, uihost::UIClass("VelmoEngine.UI", "GraphicRaycaster"));
    GameObject* events = uihost::NewUIObject("EventSystem");
    s_EventSystem = uihost::Instance<ES::EventSystem>(uihost::AddScript(*events, uihost::UIClass("VelmoEngine.EventSystems", "EventSystem")));
    GameObject* target = uihost::NewUIObject("Target", canvas);
    SetRect(*target, Vector2f(120, 80));
    for (const char* name : {"First", "Second"})
    {
        GameObject* child = uihost::NewUIObject(name, target);
        SetRect(*child, Vector2f(30, 20));
        AddComponents(*child, TypeOf<UI::CanvasRenderer>(), nullptr);
        uihost::AddScript(*child, uihost::UIClass("VelmoEngine.UI", "Image"));
    }
    target->SetActive(false);
    AddComponents(*target, TypeOf<UI::CanvasRenderer>(), nullptr);
    if (entry.besideImage)
        uihost::AddScript(*target, uihost::UIClass("VelmoEngine.UI", "Image"));
    return target;
}

void Raycast()
{
    if (!s_EventSystem)
        return;
    uihost::RunManaged([] {
        ES::PointerEventData* data = ES::PointerEventData::New(s_EventSystem);
        data->position = VelmoEngine::Vector2{160, 120};
        XentraListRef<ES::RaycastResult> hits{xentra_list_new(xentra_list_class_get(XentraClassOf<ES::RaycastResult>::Get()), 0)};
        s_EventSystem->RaycastAll(data, hits);
    });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    uihost::Start(320, 240);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const UIClassEntry& entry = kClasses[data[0] % kClassCount];
    XentraClass* klass = uihost::UIClass(entry.nameSpace, entry.name);
    if (!klass)
        return 0;
    const int mode = data[1] % kModeCount;
    GameObject* target = MakeScene(entry);
    MonoBehaviour* behaviour = uihost::AddScript(*target, klass);
    ScriptingObjectPtr object = behaviour->GetInstance();
    if (object)
    {
        dynamic_array<UInt8> bytes = WriteFields(object, klass);
        fuzzsupport::ApplyEdits(bytes, data + 2, size - 2);
        const bool swap = mode == kSwapped || mode == kSwappedTree;
        const uint32_t flags = swap ? kSwapEndianess : kNoTransferInstructionFlags;
        if (mode == kPlain || mode == kSwapped)
            ReadScriptFields(object, CacheOf(klass), bytes.data(), bytes.size(), flags, swap);
        else
        {
            TypeTree tree;
            BuildScriptTree(object, CacheOf(klass), tree);
            UseFormerNames(tree, tree.Root(), klass);
            ReadScriptFieldsThroughTree(object, CacheOf(klass), tree, bytes.data(), bytes.size(), flags);
        }
        target->SetActive(true);
        uihost::CanvasFrame();
        Raycast();
        CheckVertices(entry);
    }
    s_EventSystem = nullptr;
    uihost::DestroyScene();
    return 0;
}
