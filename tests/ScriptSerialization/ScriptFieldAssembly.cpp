/*
 * Builds the runtime metadata for the C++ types used by the script field tests: a core assembly of
 * engine types and a script assembly of test classes, with fields tied to member pointers. Callers
 * go through ScriptClass or ScriptImage, which first run DeclareScriptFieldAssemblies; that
 * declares both assemblies with their registration functions and opens them, once per process. The
 * core assembly comes first, because script classes derive from its types and use its attributes.
 * Registering the scripts also sets s_ScriptImage, which both lookups then read.
 */
#include "tests/ScriptSerialization/ScriptFieldAssembly.h"

#include <cstddef>
#include <cstdio>

#include "Platform/Xentra/XentraRuntime.h"

namespace sf
{
// Shared by all styles in the process, so a test that counts hooks has to reset these first.
int StyleWrapper::s_AfterReads = 0;
bool StyleWrapper::s_Raise = false;

void StyleWrapper::InternalOnAfterDeserialize()
{
    // Counted before the possible raise, so a failing hook still adds to the total: three raising
    // hooks give 3.
    ++s_AfterReads;
    if (s_Raise)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "style hook failed"));
}

const char kCoreAssembly[] = "VelmoEngine.CoreModule.dll";
const char kScriptAssembly[] = "FieldTestScripts.dll";
// Storage for the static field that Visibility registers by address; there is one value for the
// process, not one per object.
int32_t Visibility::s_Shared = 0;
void (*Releaser::s_Hook)() = nullptr;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CurveWrapper, m_Ptr) == 16, "wrappers keep their native value at byte 16");
static_assert(offsetof(EngineObject, m_CachedPtr) == 16, "engine wrappers keep their native object at byte 16");
#pragma GCC diagnostic pop

namespace
{
const uint32_t kPublic = kXentraTypeAttrPublic;
// Public plus the serializable bit, given to plain data classes and structs such as Item and Cell.
// The MonoBehaviour classes are registered without it.
const uint32_t kSerializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
// Null until RegisterScripts runs, so every reader has to call DeclareScriptFieldAssemblies first.
XentraImage* s_ScriptImage = nullptr;

// Registers a value type by name alone. No fields are declared, so the metadata of Vector3, for
// example, does not list its components.
template<class V>
void ValueType(XentraImage* image, const char* name)
{
    XentraClassBuilder<V>(image, "VelmoEngine", name);
}

// Registers a sealed class whose one declared field is the private m_Ptr, with a constructor. The
// serializable bit is left out, so nothing in the metadata marks a wrapper as plain script data.
template<class W>
void WrapperClass(XentraImage* image, const char* name)
{
    XentraClassBuilder<W, XentraObject>(image, "VelmoEngine", name, kPublic | kXentraTypeAttrSealed)
        .Field("m_Ptr", &W::m_Ptr, kXentraFieldPrivate)
        .Constructor(&W::Construct);
}

// Bases are registered before the classes derived from them: Object, then Component, Behaviour and
// MonoBehaviour. Keep that order when adding an engine type.
void RegisterCore(XentraImage* image)
{
    XentraClassBuilder<EngineObject, XentraObject>(image, "VelmoEngine", "Object").Field("m_CachedPtr", &EngineObject::m_CachedPtr, kXentraFieldPrivate);
    XentraClassBuilder<Component, EngineObject>(image, "VelmoEngine", "Component");
    XentraClassBuilder<Behaviour, Component>(image, "VelmoEngine", "Behaviour");
    XentraClassBuilder<MonoBehaviour, Behaviour>(image, "VelmoEngine", "MonoBehaviour");
    XentraClassBuilder<ScriptableObject, EngineObject>(image, "VelmoEngine", "ScriptableObject");
    XentraClassBuilder<Transform, Component>(image, "VelmoEngine", "Transform");
    XentraClassBuilder<Texture2D, EngineObject>(image, "VelmoEngine", "Texture2D");
    XentraClassBuilder<SerializeField, XentraAttributeObject>(image, "VelmoEngine", "SerializeField");
    XentraClassBuilder<SerializePrivateVariables, XentraAttributeObject>(image, "VelmoEngine", "SerializePrivateVariables");
    XentraClassBuilder<FormerNameAttribute, XentraAttributeObject>(image, "VelmoEngine.Serialization", "FormerlySerializedAsAttribute")
        .Field("m_oldName", &FormerNameAttribute::m_oldName, kXentraFieldPrivate);
    // An interface method has no body of its own, so both callbacks are flagged abstract as well
    // as virtual.
    const uint16_t abstractMethod = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<ISerializationCallbackReceiver, XentraObject>(image, "VelmoEngine", "ISerializationCallbackReceiver",
                                                                    kPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("OnBeforeSerialize", &ISerializationCallbackReceiver::OnBeforeSerialize, abstractMethod)
        .Method("OnAfterDeserialize", &ISerializationCallbackReceiver::OnAfterDeserialize, abstractMethod);

    ValueType<Vector3>(image, "Vector3");
    ValueType<Vector3Int>(image, "Vector3Int");
    ValueType<Vector2>(image, "Vector2");
    ValueType<Vector2Int>(image, "Vector2Int");
    ValueType<Quaternion>(image, "Quaternion");
    ValueType<Color>(image, "Color");
    ValueType<Bounds>(image, "Bounds");
    ValueType<BoundsInt>(image, "BoundsInt");
    ValueType<Vector4>(image, "Vector4");
    ValueType<Rect>(image, "Rect");
    ValueType<RectInt>(image, "RectInt");
    ValueType<Matrix4x4>(image, "Matrix4x4");
    ValueType<Color32>(image, "Color32");
    ValueType<LayerMask>(image, "LayerMask");
    ValueType<PropertyName>(image, "PropertyName");
    WrapperClass<CurveWrapper>(image, "AnimationCurve");
    WrapperClass<GradientWrapper>(image, "Gradient");
    WrapperClass<OffsetWrapper>(image, "RectOffset");
    WrapperClass<StyleWrapper>(image, "GUIStyle");
    // Reopens the class registered on the line above to add the hook, which the other wrappers do
    // not have. It must follow that registration, since XentraClassOf has to return the finished
    // GUIStyle class.
    XentraClassBuilder<StyleWrapper>(XentraClassOf<StyleWrapper>::Get())
        .Method("InternalOnAfterDeserialize", &StyleWrapper::InternalOnAfterDeserialize, kXentraMethodPrivate);
}

template<int N>
void RegisterLevels(XentraImage* image)
{
    // Static in a template, so each level has a buffer of its own that stays valid after the
    // function returns. "Level9" with its terminator needs 7 of the 16 bytes.
    static char name[16];
    snprintf(name, sizeof(name), "Level%d", N);
    // The test has to be constexpr: with a plain if, the compiler would instantiate RegisterLevels
    // for 10, 11 and on without end.
    if constexpr (N < 9)
    {
        // The recursion comes before this level's own class, so Level9 is registered first and
        // Level1 last. The deeper class therefore exists by the time the one above it names its
        // next field.
        RegisterLevels<N + 1>(image);
        XentraClassBuilder<Level<N>, XentraObject>(image, "Game", name, kSerializable)
            .Field("value", &Level<N>::value)
            .Field("next", &Level<N>::next)
            .Field("values", &Level<N>::values);
    }
    else
    {
        // The last level has only a value, which ends the chain.
        XentraClassBuilder<Level<N>, XentraObject>(image, "Game", name, kSerializable).Field("value", &Level<N>::value);
    }
}

// Scripts derived from MonoBehaviour or ScriptableObject go in the empty namespace and the plain
// data types in "Game"; ScriptClass relies on these two places. A new class must be registered
// here with its fields, or lookups by name will not find it.
void RegisterScripts(XentraImage* image)
{
    s_ScriptImage = image;
    // Opening the core assembly by name works only because it was declared before this one.
    XentraClass* serializeField = xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), kCoreAssembly)),
                                                         "VelmoEngine", "SerializeField");
    XentraClass* privateVariables = XentraClassOf<SerializePrivateVariables>::Get();
    XentraClass* callbacks = XentraClassOf<ISerializationCallbackReceiver>::Get();
    // This attribute belongs to the runtime's own core library, so it is looked up there and not
    // in the engine assembly.
    XentraClass* fixedBuffer = xentra_class_from_name(xentra_get_corlib(), "System.Runtime.CompilerServices", "FixedBufferAttribute");

    XentraClassBuilder<SmallEnum>(image, "Game", "SmallEnum").Value("A", SmallEnum::A).Value("B", SmallEnum::B);
    XentraClassBuilder<BigEnum>(image, "Game", "BigEnum").Value("Huge", BigEnum::Huge);
    // C# turns a fixed-size buffer into a struct with the single field FixedElementField, and puts
    // FixedBufferAttribute on the field that uses it. Cell copies that shape below; FieldAttribute
    // applies to the field named just before it, here buffer.
    XentraClassBuilder<FixedInts>(image, "Game", "FixedInts").Field("FixedElementField", &FixedInts::FixedElementField);
    XentraClassBuilder<Cell>(image, "Game", "Cell", kSerializable)
        .Field("id", &Cell::id)
        .Field("buffer", &Cell::buffer)
        .FieldAttribute(fixedBuffer)
        .Field("where", &Cell::where);
    XentraClassBuilder<Item, XentraObject>(image, "Game", "Item", kSerializable)
        .Field("count", &Item::count)
        .Field("label", &Item::label)
        .Field("target", &Item::target)
        .Constructor(&Item::Ctor);

    XentraClassBuilder<SkinSettings>(image, "Game", "SkinSettings", kSerializable)
        .Field("wordOnDoubleClick", &SkinSettings::wordOnDoubleClick)
        .Field("caret", &SkinSettings::caret)
        .Field("blinkRate", &SkinSettings::blinkRate);
    XentraClassBuilder<Skin, ScriptableObject>(image, "", "Skin")
        .Field("font", &Skin::font)
        .Field("box", &Skin::box)
        .Field("label", &Skin::label)
        .Field("customStyles", &Skin::customStyles)
        .Field("settings", &Skin::settings);
    XentraClassBuilder<Styled, MonoBehaviour>(image, "", "Styled")
        .Field("style", &Styled::style)
        .Field("styles", &Styled::styles);
    // The order of the fields matters: the remap test expects the references of item, items,
    // target and targets in just this sequence. Moving one of these lines changes what it sees.
    XentraClassBuilder<Mix, MonoBehaviour>(image, "", "Mix")
        .Field("flag", &Mix::flag)
        .Field("number", &Mix::number)
        .Field("byteValue", &Mix::byteValue)
        .Field("shortValue", &Mix::shortValue)
        .Field("longValue", &Mix::longValue)
        .Field("character", &Mix::character)
        .Field("signedByte", &Mix::signedByte)
        .Field("ushortValue", &Mix::ushortValue)
        .Field("uintValue", &Mix::uintValue)
        .Field("ulongValue", &Mix::ulongValue)
        .Field("single", &Mix::single)
        .Field("doubleValue", &Mix::doubleValue)
        .Field("text", &Mix::text)
        .Field("v3", &Mix::v3)
        .Field("v3i", &Mix::v3i)
        .Field("v2", &Mix::v2)
        .Field("v2i", &Mix::v2i)
        .Field("rotation", &Mix::rotation)
        .Field("color", &Mix::color)
        .Field("bounds", &Mix::bounds)
        .Field("boundsInt", &Mix::boundsInt)
        .Field("v4", &Mix::v4)
        .Field("rect", &Mix::rect)
        .Field("rectInt", &Mix::rectInt)
        .Field("matrix", &Mix::matrix)
        .Field("color32", &Mix::color32)
        .Field("layers", &Mix::layers)
        .Field("property", &Mix::property)
        .Field("curve", &Mix::curve)
        .Field("gradient", &Mix::gradient)
        .Field("offset", &Mix::offset)
        .Field("small", &Mix::small)
        .Field("ints", &Mix::ints)
        .Field("shorts", &Mix::shorts)
        .Field("flags", &Mix::flags)
        .Field("texts", &Mix::texts)
        .Field("points", &Mix::points)
        .Field("matrices", &Mix::matrices)
        .Field("properties", &Mix::properties)
        .Field("curves", &Mix::curves)
        .Field("offsets", &Mix::offsets)
        .Field("intList", &Mix::intList)
        .Field("cellsAt", &Mix::cellsAt)
        .Field("item", &Mix::item)
        .Field("cell", &Mix::cell)
        .Field("items", &Mix::items)
        .Field("cells", &Mix::cells)
        .Field("target", &Mix::target)
        .Field("targets", &Mix::targets);

    XentraClassBuilder<Packed, MonoBehaviour>(image, "", "Packed")
        .Field("first", &Packed::first)
        .Field("middle", &Packed::middle)
        .Field("last", &Packed::last);

    XentraClassBuilder<Shapes, MonoBehaviour>(image, "", "Shapes")
        .Field("matrix", &Shapes::matrix)
        .Field("color", &Shapes::color)
        .Field("shorts", &Shapes::shorts)
        .Field("number", &Shapes::number)
        .Field("text", &Shapes::text)
        .Field("reference", &Shapes::reference);
    XentraClassBuilder<Masks, MonoBehaviour>(image, "", "Masks").Field("single", &Masks::single).Field("many", &Masks::many);
    XentraClassBuilder<Cells, MonoBehaviour>(image, "", "Cells").Field("cell", &Cells::cell);
    XentraClassBuilder<Wrapped, MonoBehaviour>(image, "", "Wrapped")
        .Field("gradient", &Wrapped::gradient)
        .Field("curve", &Wrapped::curve)
        .Field("offsets", &Wrapped::offsets);
    XentraClassBuilder<RefList, MonoBehaviour>(image, "", "RefList")
        .Field("targets", &RefList::targets)
        .Field("array", &RefList::array)
        .Field("plain", &RefList::plain);

    // The after field follows two collections, so a read that takes too many or too few bytes for
    // them shows up in its value.
    XentraClassBuilder<CellRow, MonoBehaviour>(image, "", "CellRow")
        .Field("cells", &CellRow::cells)
        .Field("items", &CellRow::items)
        .Field("after", &CellRow::after);
    // Serializable but without any fields, so its elements have no content to store. Markers holds
    // it in two collections and again puts a field behind them.
    XentraClassBuilder<Marker, XentraObject>(image, "Game", "Marker", kSerializable);
    XentraClassBuilder<Markers, MonoBehaviour>(image, "", "Markers")
        .Field("marks", &Markers::marks)
        .Field("markList", &Markers::markList)
        .Field("after", &Markers::after);

    XentraClassBuilder<Node, XentraObject>(image, "Game", "Node", kSerializable).Field("v", &Node::v).Field("next", &Node::next);
    // Gathers fields that differ in how they are declared. For example, hidden and marked are both
    // private, and only marked has the SerializeField attribute; skipped and readOnly are public
    // but flagged as not serialized and init-only. The registered name "a.dotted" differs from its
    // C++ member, since a C++ name cannot contain a dot.
    XentraClassBuilder<Visibility, MonoBehaviour>(image, "", "Visibility")
        .StaticField("shared", &Visibility::s_Shared)
        .Field("visible", &Visibility::visible)
        .Field("hidden", &Visibility::hidden, kXentraFieldPrivate)
        .Field("marked", &Visibility::marked, kXentraFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("skipped", &Visibility::skipped, kXentraFieldPublic | kXentraFieldNotSerialized)
        .Field("readOnly", &Visibility::readOnly, kXentraFieldPublic | kXentraFieldInitOnly)
        .Field("a.dotted", &Visibility::dotted)
        .Field("self", &Visibility::self)
        .Field("node", &Visibility::node)
        .Field("handler", &Visibility::handler)
        .Field("big", &Visibility::big)
        .Field("jagged", &Visibility::jagged)
        .Field("listOfLists", &Visibility::listOfLists);
    // Here the attribute sits on the class and not on the field, so hidden is private with no mark
    // of its own.
    XentraClassBuilder<PrivateFields, MonoBehaviour>(image, "", "PrivateFields")
        .Attribute(privateVariables)
        .Field("hidden", &PrivateFields::hidden, kXentraFieldPrivate);

    // Starts the recursion that registers all nine levels, so Deep can refer to the chain on the
    // next line.
    RegisterLevels<1>(image);
    XentraClassBuilder<Deep, MonoBehaviour>(image, "", "Deep").Field("chain", &Deep::chain);

    // Needs both parts: Implements declares the interface, and the two Method lines supply the
    // bodies. The counters are private and carry no attribute, unlike the public value.
    XentraClassBuilder<Callbacks, MonoBehaviour>(image, "", "Callbacks")
        .Implements(callbacks)
        .Field("value", &Callbacks::value)
        .Field("beforeCalls", &Callbacks::beforeCalls, kXentraFieldPrivate)
        .Field("afterCalls", &Callbacks::afterCalls, kXentraFieldPrivate)
        .Method("OnBeforeSerialize", &Callbacks::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &Callbacks::OnAfterDeserialize);

    // Three generations with one field each. Ancestor knows nothing of the callbacks, CallbackBase
    // implements them, and CallbackLeaf declares neither interface nor methods, so it has them by
    // inheritance alone.
    XentraClassBuilder<Ancestor, MonoBehaviour>(image, "", "Ancestor").Field("oldest", &Ancestor::oldest);
    XentraClassBuilder<CallbackBase, Ancestor>(image, "", "CallbackBase")
        .Implements(callbacks)
        .Field("middle", &CallbackBase::middle)
        .Method("OnBeforeSerialize", &CallbackBase::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &CallbackBase::OnAfterDeserialize);
    XentraClassBuilder<CallbackLeaf, CallbackBase>(image, "", "CallbackLeaf").Field("own", &CallbackLeaf::own);
    XentraClassBuilder<Receiver, XentraObject>(image, "Game", "Receiver", kSerializable)
        .Implements(callbacks)
        .Field("inner", &Receiver::inner)
        .Method("OnBeforeSerialize", &Receiver::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &Receiver::OnAfterDeserialize);
    // The receiver stands between two plain fields, so a nested object with callbacks can be
    // checked together with what is read before and after it.
    XentraClassBuilder<HoldsReceiver, MonoBehaviour>(image, "", "HoldsReceiver")
        .Field("first", &HoldsReceiver::first)
        .Field("receiver", &HoldsReceiver::receiver)
        .Field("last", &HoldsReceiver::last);

    XentraClassBuilder<Releaser, XentraObject>(image, "Game", "Releaser", kSerializable)
        .Implements(callbacks)
        .Field("inner", &Releaser::inner)
        .Method("OnBeforeSerialize", &Releaser::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &Releaser::OnAfterDeserialize);
    XentraClassBuilder<HoldsReleaser, MonoBehaviour>(image, "", "HoldsReleaser")
        .Field("first", &HoldsReleaser::first)
        .Field("releaser", &HoldsReleaser::releaser)
        .Field("last", &HoldsReleaser::last)
        .Field("target", &HoldsReleaser::target);

    // Built without a base class, as the value types are, so the callbacks run on a struct and not
    // on an object. Its counters must be changed in the stored struct itself; a callback run on a
    // copy would leave them as they were.
    XentraClassBuilder<Tally>(image, "Game", "Tally", kSerializable)
        .Implements(callbacks)
        .Field("value", &Tally::value)
        .Field("beforeCalls", &Tally::beforeCalls, kXentraFieldPrivate)
        .Field("afterCalls", &Tally::afterCalls, kXentraFieldPrivate)
        .Method("OnBeforeSerialize", &Tally::OnBeforeSerialize)
        .Method("OnAfterDeserialize", &Tally::OnAfterDeserialize);
    XentraClassBuilder<HoldsTallies, MonoBehaviour>(image, "", "HoldsTallies")
        .Field("first", &HoldsTallies::first)
        .Field("single", &HoldsTallies::single)
        .Field("many", &HoldsTallies::many)
        .Field("last", &HoldsTallies::last);

    XentraClassBuilder<TransformRef, MonoBehaviour>(image, "", "TransformRef").Field("reference", &TransformRef::reference);
    XentraClassBuilder<TextureRef, MonoBehaviour>(image, "", "TextureRef").Field("reference", &TextureRef::reference);

    // The counterpart of NewLayout below. Ten field names appear in both, removed exists only
    // here, and added and padding exist only there, so data of one layout can be read into the
    // other by name.
    XentraClassBuilder<OldLayout, MonoBehaviour>(image, "", "OldLayout")
        .Field("speed", &OldLayout::speed)
        .Field("ratio", &OldLayout::ratio)
        .Field("name", &OldLayout::name)
        .Field("weights", &OldLayout::weights)
        .Field("cellSize", &OldLayout::cellSize)
        .Field("removed", &OldLayout::removed)
        .Field("items", &OldLayout::items)
        .Field("spots", &OldLayout::spots)
        .Field("title", &OldLayout::title)
        .Field("scores", &OldLayout::scores)
        .Field("corner", &OldLayout::corner);
    // StoredPart and OldNames hold the old names; RenamedPart and RenamedNames below hold the new
    // ones.
    XentraClassBuilder<StoredPart, XentraObject>(image, "Game", "StoredPart", kSerializable).Field("count", &StoredPart::count);
    XentraClassBuilder<OldNames, MonoBehaviour>(image, "", "OldNames").Field("velocity", &OldNames::velocity)
        .Field("part", &OldNames::part)
        .Field("parts", &OldNames::parts);
    XentraClass* formerName =
        xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), kCoreAssembly)),
                               "VelmoEngine.Serialization", "FormerlySerializedAsAttribute");
    // Makes a new attribute object on each call and sets its old name directly. The class pointer
    // is captured by value, so the lambda depends on no other local.
    auto former = [formerName](const char* name) {
        auto* attribute = static_cast<FormerNameAttribute*>(xentra_object_new(formerName));
        attribute->m_oldName = xentra_string_new(name);
        return attribute;
    };
    // Here amount answers to the stored name "count" from StoredPart, and in RenamedNames speed
    // answers to "velocity" from OldNames. The names part and parts are unchanged, so the renamed
    // field inside them is reached through fields that match as they are.
    XentraClassBuilder<RenamedPart, XentraObject>(image, "Game", "RenamedPart", kSerializable)
        .Field("amount", &RenamedPart::amount)
        .FieldAttribute(formerName, former("count"));
    XentraClassBuilder<RenamedNames, MonoBehaviour>(image, "", "RenamedNames")
        .Field("speed", &RenamedNames::speed)
        .FieldAttribute(formerName, former("velocity"))
        .Field("part", &RenamedNames::part)
        .Field("parts", &RenamedNames::parts);
    XentraClassBuilder<NewLayout, MonoBehaviour>(image, "", "NewLayout")
        .Field("speed", &NewLayout::speed)
        .Field("ratio", &NewLayout::ratio)
        .Field("name", &NewLayout::name)
        .Field("weights", &NewLayout::weights)
        .Field("cellSize", &NewLayout::cellSize)
        .Field("added", &NewLayout::added)
        .Field("items", &NewLayout::items)
        .Field("spots", &NewLayout::spots)
        .Field("title", &NewLayout::title)
        .Field("scores", &NewLayout::scores)
        .Field("corner", &NewLayout::corner)
        .Field("padding", &NewLayout::padding);
}
} // namespace

void DeclareScriptFieldAssemblies()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, so later calls cost only a check and no class is registered twice.
    static bool declared = [] {
        xentra_domain_get();
        // Declared ahead of the scripts, as RegisterScripts opens this assembly by name and
        // derives from its classes.
        xentra_declare_assembly(kCoreAssembly, &RegisterCore);
        xentra_declare_assembly(kScriptAssembly, &RegisterScripts);
        xentra_domain_assembly_open(xentra_domain_get(), kCoreAssembly);
        xentra_domain_assembly_open(xentra_domain_get(), kScriptAssembly);
        return true;
    }();
    (void)declared;
}

XentraClass* ScriptClass(const char* name)
{
    DeclareScriptFieldAssemblies();
    // The empty namespace is tried first: "Mix" is found at once, while "Item" is found only by
    // the second lookup in "Game". If a name existed in both, the class in the empty namespace
    // would win.
    XentraClass* klass = xentra_class_from_name(s_ScriptImage, "", name);
    return klass ? klass : xentra_class_from_name(s_ScriptImage, "Game", name);
}

XentraImage* ScriptImage()
{
    // Without this call the image could still be null for a caller that comes before any class
    // lookup.
    DeclareScriptFieldAssemblies();
    return s_ScriptImage;
}
} // namespace sf
