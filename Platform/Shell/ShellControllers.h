#pragma once
// Game controllers through SDL's game-controller layer: the shell polls
// their state once per frame. Values follow the controller conventions the
// input layer maps from: sticks and the direction pad from -1 to 1 with y
// up, buttons with an analog value from 0 to 1 and a pressed flag, motion
// in units of g (gravity) and radians per second.
#include <cstdint>

struct ShellControllerButton
{
    float value;
    bool pressed;
};

struct ShellControllerState
{
    // A full gamepad has thumbsticks and triggers; a basic one only the
    // direction pad, the four face buttons and the shoulders.
    bool extended;
    float leftX, leftY, rightX, rightY;
    float dpadX, dpadY;
    ShellControllerButton up, right, down, left;
    ShellControllerButton a, b, x, y;
    ShellControllerButton leftShoulder, rightShoulder;
    ShellControllerButton leftTrigger, rightTrigger;
    bool pause;              // the menu (start) button is down
    bool hasMotion;          // an accelerometer
    bool hasRotationRate;    // a gyroscope too
    float gravity[3];
    float rotationRate[3];
};

// Starts the controller layer on first use; false when there is none (the
// window system's controller support is missing): then no controller is
// ever reported.
bool ShellControllersAvailable();
// Picks up controllers that came or went and reads their state.
void ShellControllersUpdate();
int ShellControllerCount();
bool ShellGetControllerState(int index, ShellControllerState& state);
// A stable identity per connected controller (for per-controller state).
int32_t ShellControllerIdentity(int index);
// Closes every controller and the layer (shutdown and tests).
void ShellControllersShutdown();

// A virtual controller for tests and tools: a full gamepad, or a basic one
// (no thumbsticks, no triggers). Returns a handle, or -1 (logged).
enum ShellVirtualControl
{
    kShellVirtualA, kShellVirtualB, kShellVirtualX, kShellVirtualY,
    kShellVirtualUp, kShellVirtualDown, kShellVirtualLeft, kShellVirtualRight,
    kShellVirtualLeftShoulder, kShellVirtualRightShoulder, kShellVirtualStart,
    kShellVirtualLeftX, kShellVirtualLeftY, kShellVirtualRightX, kShellVirtualRightY,
    kShellVirtualLeftTrigger, kShellVirtualRightTrigger
};
int ShellAttachVirtualController(bool basic);
// A button down or up, or an axis value from -1 to 1 (triggers 0 to 1, y down as the device gives it).
bool ShellSetVirtualControl(int handle, ShellVirtualControl control, float value);
void ShellDetachVirtualControllers();
