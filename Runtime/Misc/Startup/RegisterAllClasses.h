#pragma once
// Every engine class of the build registers with the type registry here, in
// one place, before the type indices are assigned; classes beyond the
// engine's own come through the start-up services (registerExtraClasses).

void RegisterAllClasses();
