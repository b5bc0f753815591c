#pragma once
// The unused-asset collection's walk over managed references: every engine
// object that a live script behaviour or a static field reaches through
// managed fields stays loaded, whether or not the field is serialized; a
// script object that the collection unloads first hears OnDisable.

// Sets the walk on the collector; the runtime's start calls it.
void RegisterManagedReferenceWalk();
