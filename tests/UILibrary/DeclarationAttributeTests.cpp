// The inspector records and obsolete marks the UI library declares on its
// classes, fields and methods, read back from the runtime's attribute
// records as the inspector and the script compiler read them.

#include <string>

#include "Managed/VelmoEngine/ApiAttributes.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace declaration_attribute_tests
{
namespace
{
// Reads the attributes declared on the UI library's classes, fields and methods and compares them
// with tables of expected values. Each test looks up a class by namespace and name, goes on to a
// field or method where needed and picks out one attribute by its class with Find; ObsoleteOf adds
// the choice between overloads. The fixture adds nothing to its base. The tables repeat the
// declared texts and numbers exactly, so a change to a declaration needs the same change here.
class DeclarationAttributeTest : public UILibraryTest
{
};

// Returns the instance of the first record whose class is exactly klass; a record of a derived
// class does not match. A record without an instance handle gives null, just as if there were no
// record, so callers need one null check before they use the result. Callers cast the result to
// the class they asked for.
XentraObject* Find(const dynamic_array<XentraAttribute>& attributes, const XentraClass* klass)
{
    for (const XentraAttribute& a : attributes)
        if (a.klass == klass)
            return a.instance == kXentraNoHandle ? nullptr : xentra_gchandle_get_target(a.instance);
    return nullptr;
}

// The obsolete mark of the class itself (method empty) or of one of its own
// overloads of the method with that many parameters (the first of a class
// of that name, when given).
const XentraObsoleteAttribute* ObsoleteOf(const XentraClass* owner, const char* method, int parameters,
                                          const char* firstParameter = nullptr)
{
    const XentraClass* obsolete = XentraClassOf<XentraObsoleteAttribute>::Get();
    // An empty name asks for the mark on the class, and the parameter count then plays no part.
    if (!*method)
        return static_cast<const XentraObsoleteAttribute*>(Find(owner->GetAttributes(), obsolete));
    for (const XentraMethod* m : owner->GetMethods())
    {
        // The count separates overloads such as IsPressed() and IsPressed(eventData).
        if (std::string(m->GetName()) != method || m->GetParameterCount() != parameters)
            continue;
        if (firstParameter)
        {
            const XentraType* type = m->GetParameterType(0);
            // A parameter without a type or class record cannot match the wanted name, so its
            // overload is passed over.
            if (!type || !type->klass || std::string(type->klass->GetName()) != firstParameter)
                continue;
        }
        // An unmarked overload does not end the search. Asked for OnPopulateMesh with one
        // parameter and no class name, the loop goes past the VertexHelper form until it finds the
        // marked one. Null therefore means that no matching overload is marked, or that there is
        // none.
        if (XentraObject* found = Find(m->GetAttributes(), obsolete))
            return static_cast<const XentraObsoleteAttribute*>(found);
    }
    return nullptr;
}
} // namespace

TEST_F(DeclarationAttributeTest, FieldsCarryTheirInspectorTooltipsAndTextAreas)
{
    struct Case
    {
        const char* nameSpace;
        const char* className;
        const char* field;
        const char* tooltip;
    };
    // The texts are compared whole, including their final full stops; the literals split over two
    // lines are joined by the compiler into one string.
    const Case cases[] = {
        {"VelmoEngine.UI", "Selectable", "m_Interactable", "Can the Selectable be interacted with?"},
        {"VelmoEngine.UI", "Toggle", "m_IsOn", "Is the toggle currently on or off?"},
        {"VelmoEngine.UI", "CanvasScaler", "m_UiScaleMode", "Determines how UI elements in the Canvas are scaled."},
        {"VelmoEngine.UI", "CanvasScaler", "m_ReferenceResolution",
         "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and if "
         "it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode."},
        {"VelmoEngine.UI", "CanvasScaler", "m_DynamicPixelsPerUnit",
         "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text."},
    };
    const XentraClass* tooltipClass = XentraClassOf<InspectorTooltipAttribute>::Get();
    for (const Case& c : cases)
    {
        const XentraClass* owner = UIClass(c.nameSpace, c.className);
        // The assertions stop the test before a null pointer is used, and name the class or field
        // that was not found.
        ASSERT_NE(nullptr, owner) << c.className;
        const XentraField* field = owner->GetFieldByName(c.field);
        ASSERT_NE(nullptr, field) << c.field;
        const auto* tooltip = static_cast<const InspectorTooltipAttribute*>(Find(field->GetAttributes(), tooltipClass));
        ASSERT_NE(nullptr, tooltip) << c.field;
        EXPECT_EQ(c.tooltip, xentra_string_to_utf8(tooltip->tooltip)) << c.field;
    }
    // Counts the fields with a tooltip instead of listing them. A new stored field with a tooltip
    // raises the count above 10 and needs the number below changed.
    int tooltips = 0;
    for (const XentraField* field : UIClass("VelmoEngine.UI", "CanvasScaler")->GetFields())
        tooltips += Find(field->GetAttributes(), tooltipClass) != nullptr;
    EXPECT_EQ(10, tooltips) << "every stored field of the canvas scaler";

    const XentraField* text = UIClass("VelmoEngine.UI", "Text")->GetFieldByName("m_Text");
    const auto* area =
        static_cast<const InspectorTextAreaAttribute*>(Find(text->GetAttributes(), XentraClassOf<InspectorTextAreaAttribute>::Get()));
    ASSERT_NE(nullptr, area);
    // The text area shows at least 3 lines and grows up to 10.
    EXPECT_EQ(3, area->minLines);
    EXPECT_EQ(10, area->maxLines);

    // The space attribute sits on the event field and puts a gap of 6 above it in the inspector.
    const XentraField* scrollEvent = UIClass("VelmoEngine.UI", "Scrollbar")->GetFieldByName("m_OnValueChanged");
    const auto* space =
        static_cast<const InspectorSpaceAttribute*>(Find(scrollEvent->GetAttributes(), XentraClassOf<InspectorSpaceAttribute>::Get()));
    ASSERT_NE(nullptr, space) << "the scrollbar's event stands apart";
    EXPECT_EQ(6, space->height);
}

// The fields the inspector edits between limits.
TEST_F(DeclarationAttributeTest, RangedFieldsCarryTheirLimits)
{
    struct Case
    {
        const char* className;
        const char* field;
        float min;
        float max;
    };
    // The limits are small whole numbers that a float holds exactly, so they are compared without
    // a tolerance. Integer fields such as m_NumberOfSteps carry their limits as floats too.
    const Case cases[] = {
        {"Image", "m_FillAmount", 0, 1},       {"ColorBlock", "m_ColorMultiplier", 1, 5}, {"Scrollbar", "m_Value", 0, 1},
        {"Scrollbar", "m_Size", 0, 1},         {"Scrollbar", "m_NumberOfSteps", 0, 11},   {"InputField", "m_CaretBlinkRate", 0, 4},
        {"InputField", "m_CaretWidth", 1, 5},  {"CanvasScaler", "m_MatchWidthOrHeight", 0, 1},
    };
    const XentraClass* rangeClass = XentraClassOf<VelmoEngine::ValueRangeAttribute>::Get();
    for (const Case& c : cases)
    {
        // ColorBlock is a struct, but its fields are looked up in the same way as those of the
        // components.
        const XentraField* field = UIClass("VelmoEngine.UI", c.className)->GetFieldByName(c.field);
        ASSERT_NE(nullptr, field) << c.field;
        const auto* range = static_cast<const VelmoEngine::ValueRangeAttribute*>(Find(field->GetAttributes(), rangeClass));
        ASSERT_NE(nullptr, range) << c.className << "." << c.field;
        EXPECT_EQ(c.min, range->min) << c.field;
        EXPECT_EQ(c.max, range->max) << c.field;
    }
}

// The component menu entries and the marks the editor reads.
TEST_F(DeclarationAttributeTest, ComponentsCarryTheirMenuEntriesAndEditorMarks)
{
    struct Case
    {
        const char* className;
        const char* menu;
        int order;
        // The default lets rows of the UI namespace leave the last value out; rows of the event
        // system's namespace have to name it.
        const char* nameSpace = "VelmoEngine.UI";
    };
    const char* const events = "VelmoEngine.EventSystems";
    // The order sorts the entries of a menu and need not be unique: Mask and RectMask2D share 13,
    // Toggle and InputField share 31. The menu path does not follow the namespace either, since
    // GraphicRaycaster is listed under Event but lives in the UI namespace.
    const Case cases[] = {
        {"Text", "UI/Text", 10},
        {"Image", "UI/Image", 11},
        {"RawImage", "UI/Raw Image", 12},
        {"Mask", "UI/Mask", 13},
        {"RectMask2D", "UI/Rect Mask 2D", 13},
        {"Shadow", "UI/Effects/Shadow", 14},
        {"Outline", "UI/Effects/Outline", 15},
        {"PositionAsUV1", "UI/Effects/Position As UV1", 16},
        {"Button", "UI/Button", 30},
        {"Toggle", "UI/Toggle", 31},
        {"InputField", "UI/Input Field", 31},
        {"ToggleGroup", "UI/Toggle Group", 32},
        {"Slider", "UI/Slider", 33},
        {"Scrollbar", "UI/Scrollbar", 34},
        {"Dropdown", "UI/Dropdown", 35},
        {"ScrollRect", "UI/Scroll Rect", 37},
        {"Selectable", "UI/Selectable", 70},
        {"CanvasScaler", "Layout/Canvas Scaler", 101},
        {"LayoutElement", "Layout/Layout Element", 140},
        {"ContentSizeFitter", "Layout/Content Size Fitter", 141},
        {"AspectRatioFitter", "Layout/Aspect Ratio Fitter", 142},
        {"HorizontalLayoutGroup", "Layout/Horizontal Layout Group", 150},
        {"VerticalLayoutGroup", "Layout/Vertical Layout Group", 151},
        {"GridLayoutGroup", "Layout/Grid Layout Group", 152},
        {"GraphicRaycaster", "Event/Graphic Raycaster", 0},
        {"EventSystem", "Event/Event System", 0, events},
        {"StandaloneInputModule", "Event/Standalone Input Module", 0, events},
        {"TouchInputModule", "Event/Touch Input Module", 0, events},
        {"PhysicsRaycaster", "Event/Physics Raycaster", 0, events},
        {"Physics2DRaycaster", "Event/Physics 2D Raycaster", 0, events},
        {"EventTrigger", "Event/Event Trigger", 0, events},
    };
    const XentraClass* menuClass = XentraClassOf<ComponentMenuAttribute>::Get();
    for (const Case& c : cases)
    {
        const auto* menu = static_cast<const ComponentMenuAttribute*>(Find(UIClass(c.nameSpace, c.className)->GetAttributes(), menuClass));
        ASSERT_NE(nullptr, menu) << c.className;
        // The path is a managed string, so it is converted to UTF-8 before it is compared with the
        // literal.
        EXPECT_EQ(c.menu, xentra_string_to_utf8(menu->m_MenuPath)) << c.className;
        EXPECT_EQ(c.order, menu->m_Order) << c.className;
    }
    // These marks carry no values that matter here, so it is enough that the attribute is present.
    for (const char* name : {"Graphic", "Selectable", "ScrollRect", "LayoutGroup", "LayoutElement", "ContentSizeFitter", "AspectRatioFitter", "CanvasScaler"})
        EXPECT_TRUE(UIClass("VelmoEngine.UI", name)->HasAttribute(XentraClassOf<EditModeAttribute>::Get())) << name;
    for (const char* name : {"Selectable", "ScrollRect"})
        EXPECT_TRUE(UIClass("VelmoEngine.UI", name)->HasAttribute(XentraClassOf<SelectionRootAttribute>::Get())) << name;
    // The controls and layout components lay themselves out in a rect transform.
    for (const char* name : {"Toggle", "Slider", "Scrollbar", "LayoutGroup", "LayoutElement", "ContentSizeFitter", "AspectRatioFitter"})
    {
        // A component can require several types; the rect transform is expected in the first slot.
        const auto* required = static_cast<const RequiredComponentsAttribute*>(
            Find(UIClass("VelmoEngine.UI", name)->GetAttributes(), XentraClassOf<RequiredComponentsAttribute>::Get()));
        ASSERT_NE(nullptr, required) << name;
        // Type objects are compared by pointer, which works because the runtime keeps one type
        // object for a class.
        EXPECT_EQ(required->m_Type0, VelmoEngine::Generic::TypeOf<VelmoEngine::RectTransform>()) << name;
    }
}

TEST_F(DeclarationAttributeTest, ObsoleteMembersCarryTheirMessages)
{
    struct Case
    {
        const char* nameSpace;
        const char* className;
        const char* method; // empty: the class
        int parameters;
        const char* message;
        // True makes a use of the member a compile error, false only a warning.
        bool error;
    };
    const char* const es = "VelmoEngine.EventSystems";
    const char* const ui = "VelmoEngine.UI";
    // A property has no row of its own: the mark sits on its accessors, so a getter and a setter
    // with the same text take two rows. The comparison is exact down to the spacing, as in the
    // text for ModifyVertexList, which has two spaces before "instead". Where a text ends in an
    // arrow and a name, the name is the member to use in place of the old one.
    const Case cases[] = {
        {ui, "Graphic", "OnPopulateMesh", 1, "Use OnPopulateMesh(VertexHelper vh) instead.", false},
        {ui, "StencilMaterial", "Add", 2, "Use Material.Add instead.", true},
        {ui, "Image", "set_eventAlphaThreshold", 1,
         "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (VelmoUpgradable) -> "
         "alphaHitTestMinimumThreshold",
         false},
        {ui, "Image", "get_eventAlphaThreshold", 0,
         "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (VelmoUpgradable) -> "
         "alphaHitTestMinimumThreshold",
         false},
        {ui, "InputField", "get_onValueChange", 0, "onValueChange has been renamed to onValueChanged", false},
        {ui, "InputField", "set_onValueChange", 1, "onValueChange has been renamed to onValueChanged", false},
        {ui, "InputField", "ScreenToLocal", 1,
         "This function is no longer used. Please use RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.", false},
        {es, "EventSystem", "get_lastSelectedGameObject", 0, "lastSelectedGameObject is no longer supported", false},
        {es, "BaseRaycaster", "get_priority", 0, "Please use sortOrderPriority and renderOrderPriority", false},
        {es, "PointerEventData", "get_worldPosition", 0, "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition", false},
        {es, "PointerEventData", "set_worldNormal", 1, "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal", false},
        {es, "StandaloneInputModule", "get_inputMode", 0,
         "Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.", false},
        {es, "StandaloneInputModule", "get_allowActivationOnMobileDevice", 0,
         "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive",
         false},
        {es, "StandaloneInputModule", "set_allowActivationOnMobileDevice", 1,
         "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive",
         false},
        {es, "TouchInputModule", "", 0,
         "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.", false},
        {es, "TouchInputModule", "get_allowActivationOnStandalone", 0,
         "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive",
         false},
        {es, "TouchInputModule", "set_allowActivationOnStandalone", 1,
         "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive",
         false},
        {ui, "Graphic", "OnFillVertexList", 1, "Use OnPopulateMesh instead.", true},
        {ui, "IMeshModifier", "ModifyMesh", 1, "use IMeshModifier.ModifyMesh (VertexHelper verts) instead", false},
        {ui, "IVertexListModifier", "", 0, "Use IMeshModifier instead", true},
        {ui, "IVertexListModifier", "ModifyVertexList", 1, "use IMeshModifier.ModifyMesh (VertexHelper verts)  instead", true},
        {ui, "BaseVertexListEffect", "", 0, "Use BaseMeshEffect instead", true},
        {ui, "BaseVertexListEffect", "ModifyVertexList", 1, "Use BaseMeshEffect.ModifyMeshes instead", true},
        {ui, "Selectable", "IsPressed", 1, "Is Pressed no longer requires eventData", false},
        {es, "EventTrigger", "get_delegates", 0, "Please use triggers instead (VelmoUpgradable) -> triggers", true},
        {es, "EventTrigger", "set_delegates", 1, "Please use triggers instead (VelmoUpgradable) -> triggers", true},
    };
    for (const Case& c : cases)
    {
        const XentraClass* owner = UIClass(c.nameSpace, c.className);
        ASSERT_NE(nullptr, owner) << c.className;
        // No parameter class is given, so a marked overload with this name and count is enough.
        // Rows whose method also has a current form with the same count are told apart by the
        // checks after the loop.
        const XentraObsoleteAttribute* obsolete = ObsoleteOf(owner, c.method, c.parameters);
        ASSERT_NE(nullptr, obsolete) << c.className << "." << c.method;
        EXPECT_EQ(c.message, xentra_string_to_utf8(obsolete->get_Message())) << c.className << "." << c.method;
        // Checked apart from the text, because the same wording could be declared as a warning or
        // as an error.
        EXPECT_EQ(c.error, obsolete->get_IsError()) << c.className << "." << c.method;
    }
    // The input module's nested mode enumeration is marked with its property.
    const XentraClass* inputMode = nullptr;
    // The enumeration is declared inside the module's class, so it is searched for among the
    // nested types instead of by namespace.
    for (const XentraClass* nested : UIClass(es, "StandaloneInputModule")->GetNestedTypes())
        if (std::string(nested->GetName()) == "InputMode")
            inputMode = nested;
    ASSERT_NE(nullptr, inputMode);
    // The empty name reads the mark of the enumeration type itself.
    const XentraObsoleteAttribute* modeMark = ObsoleteOf(inputMode, "", 0);
    ASSERT_NE(nullptr, modeMark);
    EXPECT_EQ("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.",
              xentra_string_to_utf8(modeMark->get_Message()));
    EXPECT_FALSE(modeMark->get_IsError());
    // The current forms stay unmarked.
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(ui, "StencilMaterial"), "Add", 7));
    // The replacement named in the messages above must not be marked, or following the advice
    // would only lead to another warning.
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(es, "StandaloneInputModule"), "get_forceModuleActive", 0));
    // The two ModifyMesh forms share their name and parameter count, so the class of the first
    // parameter has to decide: VertexHelper is current, Mesh is obsolete.
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(ui, "IMeshModifier"), "ModifyMesh", 1, "VertexHelper"));
    EXPECT_NE(nullptr, ObsoleteOf(UIClass(ui, "IMeshModifier"), "ModifyMesh", 1, "Mesh"));
    // The form without a parameter replaces the marked one with eventData from the table.
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(ui, "Selectable"), "IsPressed", 0));
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(es, "EventTrigger"), "get_triggers", 0));
    // Completes the first row of the table: the mark found there belongs to the other
    // one-parameter form, not to this one.
    EXPECT_EQ(nullptr, ObsoleteOf(UIClass(ui, "Graphic"), "OnPopulateMesh", 1, "VertexHelper"));
}

// Public fields that old code read: their marks sit on the field records.
TEST_F(DeclarationAttributeTest, ObsoleteFieldsCarryTheirMessages)
{
    const XentraClass* obsolete = XentraClassOf<XentraObsoleteAttribute>::Get();
    const XentraClass* pointer = UIClass("VelmoEngine.EventSystems", "PointerEventData");
    ASSERT_NE(nullptr, pointer);
    // These names exist as fields as well as through accessors such as get_worldPosition, and the
    // field records need marks of their own.
    for (const char* name : {"worldPosition", "worldNormal"})
    {
        const XentraField* field = pointer->GetFieldByName(name);
        ASSERT_NE(nullptr, field) << name;
        const auto* mark = static_cast<const XentraObsoleteAttribute*>(Find(field->GetAttributes(), obsolete));
        ASSERT_NE(nullptr, mark) << name;
        // For worldPosition this gives "Use either pointerCurrentRaycast.worldPosition or
        // pointerPressRaycast.worldPosition", the same text as on the accessor in the table above.
        const std::string expected = std::string("Use either pointerCurrentRaycast.") + name + " or pointerPressRaycast." + name;
        EXPECT_STREQ(expected.c_str(), xentra_string_to_utf8(mark->get_Message()).c_str());
        EXPECT_FALSE(mark->get_IsError()) << name;
    }
    // A field still in use serves as the counterpart: it has to be there, since its attributes are
    // read without a null check, and must carry no mark.
    EXPECT_EQ(nullptr, Find(pointer->GetFieldByName("position")->GetAttributes(), obsolete));
}
} // namespace declaration_attribute_tests
