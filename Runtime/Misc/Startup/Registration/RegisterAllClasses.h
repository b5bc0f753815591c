#pragma once
// Every engine class of the build registers with the type registry here, in
// one place, before the type indices are assigned: the pseudo types first,
// then each class. The player's start-up and the data tool both call it, so
// both know the same classes.

void RegisterAllClasses();
