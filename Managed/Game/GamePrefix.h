// The engine's headers most of the game's sources include, compiled once for
// the whole library (Managed/Game/CMakeLists.txt): parsing them is most of a
// game file's compile time. Each source still includes what it uses. The
// game's own headers stay out: their names in namespace Game would meet the
// file-local helpers of one name that many room files define.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"
