/*
 * Registers the UI library's classes with the runtime through one function, handed over as the
 * callback of a named assembly. That function first opens the engine assemblies the library builds
 * on, taking the physics and animation ones only if they were declared, and then calls the
 * register function of one class group after another with the same image. The sequence of those
 * calls carries the meaning here: a group may rely on whatever an earlier line put into the image,
 * so a new group belongs after everything it derives from or holds.
 */
#include "Managed/VelmoEngine.UI/UIAssembly.h"

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/GraphicRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/PhysicsRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Controls/SelectableValueTypes.h"
#include "Managed/VelmoEngine.UI/UI/Controls/ScrollRect.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ClipperRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/ReflectionMethodsCache.h"
#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/RawImage.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/StencilMaterial.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/CanvasScaler.h"
#include "Managed/VelmoEngine.UI/UI/Layout/GridLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// Bases before the classes that derive from them, field types before the
// classes whose fields hold them.
void RegisterVelmoEngineUI(XentraImage* image)
{
    using namespace VelmoEngine;
    // The engine's classes the library derives from.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
    // Opened without asking whether it is declared, unlike the modules further down, so the four
    // assemblies up to the IMGUI one have to be declared before this function runs.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.UIModule.dll");
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.TextRenderingModule.dll");
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.IMGUIModule.dll");
    // The physics modules are optional: their hit types come in when they
    // are there, and the raycasters' queries stay unbound when not.
    for (const char* physics : {"VelmoEngine.PhysicsModule.dll", "VelmoEngine.Physics2DModule.dll"})
        if (xentra_assembly_is_declared(physics))
            xentra_domain_assembly_open(xentra_domain_get(), physics);
    // The animator of a selectable's animation transition.
    if (xentra_assembly_is_declared("VelmoEngine.AnimationModule.dll"))
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.AnimationModule.dll");
    // A closed instantiation: the element type stands both in the template argument and in the
    // registered name, so the two have to change together. The same goes for the list pool on the
    // next line.
    UI::IndexedSet<XentraObject>::RegisterClass(image, "IndexedSet`1<System.Object>");
    UI::StackObjectPool<XentraList>::RegisterClass(image, "ObjectPool`1<System.Collections.Generic.List>");
    UI::RegisterClipperClasses(image);
    UI::RegisterCanvasUpdateClasses(image);
    UI::RegisterTweenClasses(image);
    UI::RegisterVertexHelperClass(image);
    UI::RegisterSelectableValueTypes(image);
    // The two namespaces are interleaved because the order follows what depends on what. These
    // event system groups precede the layout and graphic groups, while the physics raycasters wait
    // until the graphic raycaster is in.
    EventSystems::RegisterUIBehaviourClass(image);
    EventSystems::RegisterEventSystemClasses(image);
    // The selectors of LayoutUtility take an ILayoutElement, so the interfaces go in ahead of it.
    UI::RegisterLayoutInterfaces(image);
    UI::RegisterLayoutUtilityClass(image);
    UI::RegisterLayoutRebuilderClass(image);
    UI::RegisterLayoutGroupClasses(image);
    UI::RegisterHorizontalOrVerticalLayoutGroupClasses(image);
    UI::RegisterLayoutFitterClasses(image);
    UI::RegisterGridLayoutGroupClass(image);
    UI::RegisterCanvasScalerClass(image);
    // Image, text and raw image come after both this group and the maskable graphic; keep them
    // there when adding a graphic.
    UI::RegisterGraphicClasses(image);
    UI::RegisterStencilMaterialClass(image);
    UI::RegisterMaskClasses(image);
    // After the masks, which its lookups return.
    UI::RegisterMaskUtilityClasses(image);
    UI::RegisterMaskableGraphicClass(image);
    UI::RegisterImageClass(image);
    UI::RegisterTextClasses(image);
    UI::RegisterRawImageClass(image);
    UI::RegisterGraphicRaycasterClass(image);
    UI::RegisterReflectionMethodsCacheClass(image);
    EventSystems::RegisterPhysicsRaycasterClasses(image);
    UI::RegisterMeshEffectClasses(image);
    // Selectable leads the controls, and the default controls close the list once the individual
    // controls are in the image.
    UI::RegisterSelectableClass(image);
    UI::RegisterButtonClass(image);
    UI::RegisterToggleClasses(image);
    UI::RegisterSliderClass(image);
    UI::RegisterScrollbarClass(image);
    UI::RegisterScrollRectClass(image);
    UI::RegisterDropdownClasses(image);
    UI::RegisterInputFieldClass(image);
    UI::RegisterDefaultControlsClass(image);
}
} // namespace

// The name is the key by which the assembly is declared, opened and asked for, so it has to stay
// identical wherever it is used.
void DeclareVelmoEngineUIAssembly() { xentra_declare_assembly("VelmoEngine.UI.dll", &RegisterVelmoEngineUI); }
