#pragma once
// The game's script classes in the test process, without an engine: the
// managed runtime with the engine's and the game's assemblies, for the
// classes whose work needs no engine object (the storage, the save
// formats, the collections, the pools). A call runs inside a managed frame,
// as script code does, so that what it raises comes back as a class name.

#include <functional>
#include <string>

void StartGameRuntime();
// The managed exception the call raised, by class name; "" when none.
std::string RaisedBy(const std::function<void()>& call);
// The same exception's full class name and message ("" when none).
std::string RaisedText(const std::function<void()>& call);
