#pragma once
// Managed classes for the script-field tests: a stand-in for the engine's
// core module (the engine's Object, behaviours, attributes, the callback
// interface, the engine value types and the wrapped engine values) and a
// script assembly with script classes holding fields of every kind.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"

namespace sf
{
// ---- core module ----
class EngineObject : public XentraObject
{
public:
    void* m_CachedPtr = nullptr;
};
class Component : public EngineObject
{
};
class Behaviour : public Component
{
};
class MonoBehaviour : public Behaviour
{
};
class ScriptableObject : public EngineObject
{
};
class Transform : public Component
{
};
class Texture2D : public EngineObject
{
};
class SerializeField : public XentraAttributeObject
{
};
class SerializePrivateVariables : public XentraAttributeObject
{
};
class ISerializationCallbackReceiver : public XentraObject
{
public:
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

struct Vector3 { float x, y, z; };
struct Vector3Int { int32_t x, y, z; };
struct Vector2 { float x, y; };
struct Vector2Int { int32_t x, y; };
struct Quaternion { float x, y, z, w; };
struct Color { float r, g, b, a; };
struct Bounds { Vector3 center, extent; };
struct BoundsInt { Vector3Int position, size; };
struct Vector4 { float x, y, z, w; };
struct Rect { float x, y, width, height; };
struct RectInt { int32_t x, y, width, height; };
struct Matrix4x4 { float m[16]; };
struct Color32 { uint8_t r, g, b, a; };
struct LayerMask { uint32_t mask; };
struct PropertyName { int32_t id; };

// Wrappers: the native value's address in the first field.
template<class Native>
class Wrapper : public XentraObject
{
public:
    void* m_Ptr = nullptr;
    ~Wrapper() { delete static_cast<Native*>(m_Ptr); }
    void Construct()
    {
        if (!m_Ptr)
            m_Ptr = new Native();
    }
    Native& Value() { return *static_cast<Native*>(m_Ptr); }
};
typedef Wrapper< ::AnimationCurve> CurveWrapper;
typedef Wrapper< ::Gradient> GradientWrapper;
typedef Wrapper< ::RectOffset> OffsetWrapper;

// The GUI module's style class as the style row sees it: counts its
// after-read hook and raises from it when asked.
class StyleWrapper : public Wrapper< ::GUIStyle>
{
public:
    static int s_AfterReads;
    static bool s_Raise;
    void InternalOnAfterDeserialize();
};

// ---- script assembly ----
enum class SmallEnum : uint8_t { A = 1, B = 200 };
enum class BigEnum : int64_t { Huge = 1ll << 40 };

struct FixedInts
{
    int32_t FixedElementField;
    int32_t more[3];
};

// A nested serializable struct with a fixed-size buffer of four ints.
struct Cell
{
    int32_t id;
    FixedInts buffer;
    Vector2 where;
};

class Item : public XentraObject
{
public:
    int32_t count = 0;
    XentraString* label = nullptr;
    Transform* target = nullptr;
    void Ctor() { count = 7; }
};

// A style and an array of styles.
class Styled : public MonoBehaviour
{
public:
    StyleWrapper* style = nullptr;
    XentraArrayRef<StyleWrapper*> styles;
};

// A skin's shape: a font reference, styles, custom styles and settings.
struct SkinSettings
{
    bool wordOnDoubleClick;
    Color caret;
    float blinkRate;
};
class Skin : public ScriptableObject
{
public:
    Texture2D* font = nullptr;
    StyleWrapper* box = nullptr;
    StyleWrapper* label = nullptr;
    XentraArrayRef<StyleWrapper*> customStyles;
    SkinSettings settings = {};
};

// Every kind of field.
class Mix : public MonoBehaviour
{
public:
    bool flag = false;
    int32_t number = 0;
    uint8_t byteValue = 0;
    int16_t shortValue = 0;
    int64_t longValue = 0;
    char16_t character = 0;
    int8_t signedByte = 0;
    uint16_t ushortValue = 0;
    uint32_t uintValue = 0;
    uint64_t ulongValue = 0;
    float single = 0;
    double doubleValue = 0;
    XentraString* text = nullptr;
    Vector3 v3 = {};
    Vector3Int v3i = {};
    Vector2 v2 = {};
    Vector2Int v2i = {};
    Quaternion rotation = {};
    Color color = {};
    Bounds bounds = {};
    BoundsInt boundsInt = {};
    Vector4 v4 = {};
    Rect rect = {};
    RectInt rectInt = {};
    Matrix4x4 matrix = {};
    Color32 color32 = {};
    LayerMask layers = {};
    PropertyName property = {};
    CurveWrapper* curve = nullptr;
    GradientWrapper* gradient = nullptr;
    OffsetWrapper* offset = nullptr;
    SmallEnum small = SmallEnum::A;
    XentraArrayRef<int32_t> ints;
    XentraArrayRef<int16_t> shorts;
    XentraArrayRef<bool> flags;
    XentraArrayRef<XentraString*> texts;
    XentraArrayRef<Vector3> points;
    XentraArrayRef<Matrix4x4> matrices;
    XentraArrayRef<PropertyName> properties;
    XentraArrayRef<CurveWrapper*> curves;
    XentraArrayRef<OffsetWrapper*> offsets;
    XentraListRef<int32_t> intList;
    XentraListRef<Vector2Int> cellsAt;
    Item* item = nullptr;
    Cell cell = {};
    XentraListRef<Item*> items;
    XentraArrayRef<Cell> cells;
    Transform* target = nullptr;
    XentraListRef<Transform*> targets;
};

// Three fields around alignment points.
class Packed : public MonoBehaviour
{
public:
    bool first = false;
    int32_t middle = 0;
    uint8_t last = 0;
};

// Fields whose stream bytes the tests spell out.
class Shapes : public MonoBehaviour
{
public:
    Matrix4x4 matrix = {};
    Color32 color = {};
    XentraArrayRef<int16_t> shorts;
    int32_t number = 0;
    XentraString* text = nullptr;
    Transform* reference = nullptr;
};

class Masks : public MonoBehaviour
{
public:
    LayerMask single = {};
    XentraArrayRef<LayerMask> many;
};

class Cells : public MonoBehaviour
{
public:
    Cell cell = {};
};

class Wrapped : public MonoBehaviour
{
public:
    GradientWrapper* gradient = nullptr;
    CurveWrapper* curve = nullptr;
    XentraArrayRef<OffsetWrapper*> offsets;
};

class RefList : public MonoBehaviour
{
public:
    XentraListRef<Transform*> targets;
    XentraArrayRef<Transform*> array;
    int32_t plain = 0;
};

// A serializable class without serialized fields: its elements take no
// bytes in the binary streams, only their count does.
class Marker : public XentraObject
{
};
class Markers : public MonoBehaviour
{
public:
    XentraArrayRef<Marker*> marks;
    XentraListRef<Marker*> markList;
    int32_t after = 0;
};

// Arrays of a nested struct and of a nested class, and a field after them.
class CellRow : public MonoBehaviour
{
public:
    XentraArrayRef<Cell> cells;
    XentraArrayRef<Item*> items;
    int32_t after = 0;
};

// A serializable class holding a field of its own class.
class Node : public XentraObject
{
public:
    int32_t v = 0;
    Node* next = nullptr;
};

// Which fields are serialized.
class Visibility : public MonoBehaviour
{
public:
    static int32_t s_Shared;
    int32_t visible = 0;
    int32_t hidden = 0;
    int32_t marked = 0;
    int32_t skipped = 0;
    int32_t readOnly = 0;
    int32_t dotted = 0;
    Visibility* self = nullptr; // an engine object reference
    Node* node = nullptr;
    XentraMulticastDelegate* handler = nullptr;
    BigEnum big = BigEnum::Huge;
    XentraArrayRef<XentraArrayRef<int32_t> > jagged;
    XentraListRef<XentraListRef<int32_t> > listOfLists;
};

class PrivateFields : public MonoBehaviour
{
public:
    int32_t hidden = 0;
};

// A chain of nested classes nine deep.
template<int N>
class Level : public XentraObject
{
public:
    int32_t value = 0;
    Level<N + 1>* next = nullptr;
    XentraArrayRef<int32_t> values;
};
template<>
class Level<9> : public XentraObject
{
public:
    int32_t value = 0;
};
class Deep : public MonoBehaviour
{
public:
    Level<1>* chain = nullptr;
};

class Callbacks : public MonoBehaviour
{
public:
    int32_t value = 0;
    int32_t beforeCalls = 0;
    int32_t afterCalls = 0;
    void OnBeforeSerialize()
    {
        ++beforeCalls;
        value = 42;
    }
    void OnAfterDeserialize() { ++afterCalls; }
};

// Script classes below other script classes: the ancestors' fields come
// first, and the callbacks of the middle class surround the whole list.
class Ancestor : public MonoBehaviour
{
public:
    int32_t oldest = 0;
};
class CallbackBase : public Ancestor
{
public:
    int32_t middle = 0;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() {}
};
class CallbackLeaf : public CallbackBase
{
public:
    int32_t own = 0;
};

// A nested serializable class that receives the callbacks itself.
class Receiver : public XentraObject
{
public:
    int32_t inner = 0;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() {}
};
class HoldsReceiver : public MonoBehaviour
{
public:
    int32_t first = 0;
    Receiver* receiver = nullptr;
    int32_t last = 0;
};

// A nested serializable class whose callbacks run a hook the test sets: it
// stands for a callback that destroys its script's last object, which
// frees the script's command lists while the transfer walks them.
class Releaser : public XentraObject
{
public:
    static void (*s_Hook)();
    int32_t inner = 0;
    void OnBeforeSerialize()
    {
        if (s_Hook)
            s_Hook();
    }
    void OnAfterDeserialize()
    {
        if (s_Hook)
            s_Hook();
    }
};
class HoldsReleaser : public MonoBehaviour
{
public:
    int32_t first = 0;
    Releaser* releaser = nullptr;
    int32_t last = 0;
    Transform* target = nullptr;
};

// A nested serializable struct that receives the callbacks itself, called
// on its value in place (in a field and in array elements).
struct Tally
{
    int32_t value;
    int32_t beforeCalls;
    int32_t afterCalls;
    void OnBeforeSerialize() { ++beforeCalls; }
    void OnAfterDeserialize() { ++afterCalls; }
};
class HoldsTallies : public MonoBehaviour
{
public:
    int32_t first = 0;
    Tally single = {};
    XentraArrayRef<Tally> many;
    int32_t last = 0;
};

// Two layouts of one stored reference, for the class check.
class TransformRef : public MonoBehaviour
{
public:
    Transform* reference = nullptr;
};
class TextureRef : public MonoBehaviour
{
public:
    Texture2D* reference = nullptr;
};

// An older and a newer layout of the same script for the safe read.
class OldLayout : public MonoBehaviour
{
public:
    int32_t speed = 0;
    float ratio = 0;
    XentraString* name = nullptr;
    XentraArrayRef<float> weights;
    Vector3Int cellSize = {};
    int32_t removed = 0;
    XentraListRef<Item*> items;
    XentraArrayRef<Vector2Int> spots;
    int32_t title = 0;
    int32_t scores = 0;
    Vector2Int corner = {};
};
class NewLayout : public MonoBehaviour
{
public:
    float speed = 0;          // was an int
    int32_t ratio = 0;        // was a float
    XentraString* name = nullptr;
    XentraArrayRef<int32_t> weights; // was a float array
    Vector3Int cellSize = {};
    int32_t added = 0;
    XentraListRef<Item*> items;
    XentraArrayRef<Vector3Int> spots; // was Vector2Int
    XentraString* title = nullptr;     // was an int
    XentraArrayRef<int32_t> scores;    // was a single int
    Vector3Int corner = {};            // was a Vector2Int
    OffsetWrapper* padding = nullptr;  // new
};

// The core's former-name attribute, and a layout whose fields (one of its
// own, one of a nested record) were stored under older names.
class FormerNameAttribute : public XentraAttributeObject
{
public:
    XentraString* m_oldName = nullptr;
};

class StoredPart : public XentraObject
{
public:
    int32_t count = 0;
};

class OldNames : public MonoBehaviour
{
public:
    int32_t velocity = 0;
    StoredPart* part = nullptr;
    XentraListRef<StoredPart*> parts;
};

class RenamedPart : public XentraObject
{
public:
    int32_t amount = 0; // stored as "count"
};

class RenamedNames : public MonoBehaviour
{
public:
    int32_t speed = 0; // stored as "velocity"
    RenamedPart* part = nullptr;
    XentraListRef<RenamedPart*> parts;
};

extern const char kCoreAssembly[];
extern const char kScriptAssembly[];
// Declares both assemblies (once) and starts the runtime.
void DeclareScriptFieldAssemblies();
XentraClass* ScriptClass(const char* name);
XentraImage* ScriptImage();
} // namespace sf
