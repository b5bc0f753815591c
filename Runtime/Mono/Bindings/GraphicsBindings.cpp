/*
 * Answers the gizmo calls with empty functions and the two graphics queries with a constant and
 * the colour space of the player settings.
 */
#include "Runtime/Mono/Bindings/GraphicsBindings.h"

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Gizmos are drawn by the editor only; the player takes the calls and draws
// nothing.
void Gizmos_INTERNAL_CALL_DrawLine(const float*, const float*) {}
// The parameters stay although unused: the runtime calls these through an untyped pointer, so each
// signature must match its managed declaration.
void Gizmos_INTERNAL_CALL_DrawWireSphere(const float*, float) {}
void Gizmos_INTERNAL_CALL_DrawWireCube(const float*, const float*) {}
void Gizmos_INTERNAL_CALL_DrawIcon(const float*, ScriptingStringPtr, bool) {}
void Gizmos_INTERNAL_set_color(const float*) {}

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }

// 0 gamma, 1 linear; -1 (uninitialised) before the player settings load.
int32_t QualitySettings_get_activeColorSpace() { return GetActiveColorSpace(); }
} // namespace

// These lines stand outside the anonymous namespace because the stub table in
// BindingRegistration.cpp links to the functions they define; the bound functions can stay local,
// as just their addresses are passed on.
VELMO_REGISTER_BINDING(Gizmos, INTERNAL_CALL_DrawLine, Gizmos_INTERNAL_CALL_DrawLine)
VELMO_REGISTER_BINDING(Gizmos, INTERNAL_CALL_DrawWireSphere, Gizmos_INTERNAL_CALL_DrawWireSphere)
VELMO_REGISTER_BINDING(Gizmos, INTERNAL_CALL_DrawWireCube, Gizmos_INTERNAL_CALL_DrawWireCube)
VELMO_REGISTER_BINDING(Gizmos, INTERNAL_CALL_DrawIcon, Gizmos_INTERNAL_CALL_DrawIcon)
VELMO_REGISTER_BINDING(Gizmos, INTERNAL_set_color, Gizmos_INTERNAL_set_color)
VELMO_REGISTER_BINDING(Graphics, Internal_GetMaxDrawMeshInstanceCount, Graphics_Internal_GetMaxDrawMeshInstanceCount)
VELMO_REGISTER_BINDING(QualitySettings, get_activeColorSpace, QualitySettings_get_activeColorSpace)
