#pragma once
// Every engine class of the build registers with the type registry here, in
// one place, before the type indices are assigned. The scripting layer's
// classes come through the start-up services (registerScriptingClasses).

void RegisterAllClasses();
