#pragma once
// The splash sequence shown while the first scene loads: a background (a
// colour or a texture), the logo sprites one after another (optionally the
// engine logo under them), and a short fade that reveals the scene. Drawn
// with immediate-mode quads in screen pixels, configured by the player
// settings.

// States: 0 not begun, 1 showing logos, 2 fading out, 3 finished.
enum SplashScreenState
{
    kSplashNotBegun = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3
};

void BeginSplashScreen();
void UpdateSplashScreen();
bool IsSplashScreenEnabled();
bool IsSplashScreenFinished();
bool IsSplashScreenLogosDone();
void BeginSplashScreenFade();
void PauseSplashScreen(bool pause);
void DrawSplashScreenIfNeeded();
void DrawSplashScreen(bool clear);

// What the sequence reads: state, total and phase durations, the current
// logo's index, and the background colour it would draw now.
int GetSplashScreenState();
float GetSplashScreenTotalDuration();
double GetSplashScreenPhaseDuration();
int GetSplashScreenLogoIndex();
struct ColorRGBAf;
ColorRGBAf GetSplashScreenBackgroundColor();

// The clock the sequence runs on: seconds since start-up by default, counted
// in whole steps of the virtual clock when that runs; tests give their own.
typedef double (*SplashScreenClock)();
void SetSplashScreenClock(SplashScreenClock clock);
// A run that suppresses the sequence plays as if the player settings
// disabled it (the player's --no-splash).
void SetSplashScreenSuppressed(bool suppressed);
bool IsSplashScreenSuppressed();

// Back to state 0 with nothing loaded.
void ResetSplashScreen();
