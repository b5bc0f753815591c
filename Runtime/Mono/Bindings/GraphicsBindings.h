#pragma once
// Bound functions of the drawing and graphics-settings calls that need no
// camera, material or mesh: the gizmo calls, which draw nothing in the
// player, the instanced-drawing limit of Graphics, and the colour space
// QualitySettings reports from the player settings.

// The most instances one instanced mesh draw takes.
enum { kMaxDrawMeshInstanceCount = 1023 };
