#pragma once
// The part of the engine the data tool runs: the object model with every
// engine class registered, the file systems and the persistent manager. The
// engine's log and console go to stderr, so stdout carries only the tool's
// own output.

class DataToolRuntime
{
public:
    DataToolRuntime();
    ~DataToolRuntime();
    DataToolRuntime(const DataToolRuntime&) = delete;
    DataToolRuntime& operator=(const DataToolRuntime&) = delete;

    // Number of errors the engine logged since start.
    static int GetErrorCount();
};
