#pragma once
// A small assembly for the scripting facade's tests.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

struct OneFloat
{
    float value;
};

enum class Huge : int64_t
{
    Big = 1ll << 40
};

class Shooter : public XentraObject
{
public:
    int32_t shots = 0;
    XentraString* name = nullptr;
    Huge size = Huge::Big;

    void Fire() { ++shots; }
    void Aim(int32_t n) { shots += n; }
    static int32_t Fire2(int32_t a, int32_t b) { return a + b; }
};

class Sniper : public Shooter
{
public:
    float range = 0;
    // A static member with the name of the base's instance method.
    static void FireStatic() {}
    static float Sum(bool flag, int32_t i, float f, XentraString* s, OneFloat& o, int32_t e, void* p);
    void TakeName(XentraString** out) { *out = name; }
    static int32_t CountArgs(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                             int32_t a8, int32_t a9, int32_t a10, int32_t a11)
    {
        return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11;
    }
    static bool Negate(bool b) { return !b; }
};

// Raises the exception selected by its first argument through the
// engine's raisers, as internal calls do.
class Raiser : public XentraObject
{
public:
    static void Raise(int32_t which, XentraString* text);
};

// Stand-in for the core module's stack-trace helpers; each can be made to
// raise.
class StackTraceUtility : public XentraObject
{
public:
    static bool s_Fail;
    static XentraString* ExtractStackTrace();
    static XentraString* PostprocessStacktrace(XentraString* text, bool strip);
    static void ExtractStringFromExceptionInternal(XentraObject* exception, XentraString** message, XentraString** stackTrace);
};

class Scope : public XentraObject
{
};

// A class named like the core library's generic list, outside the core library.
class FakeList : public XentraObject
{
public:
    int32_t first = 0;
    XentraArray* items = nullptr;
};

XentraImage* MonoTestImage();
XentraClass* MonoTestClass(const char* name);
