#pragma once
// The library's switchable debug log, and its lines for the system log
// (the player log), which are written whatever the switch.
#include <string>

class BNDebug
{
public:
    static void setEnabled(bool enabled);
    static bool isEnabled();
    // "BrixReachKit.Native -> <text>" to the system log while enabled.
    static void log(const std::string& text);
};

// One line to the system log.
void BNSystemLog(const std::string& text);
