#pragma once
// Finding a game object by name or by a path of names, as scripts do with
// GameObject.Find.

class GameObject;

// The game object named by the text: "a" is any game object named a, and
// "a/b/c" a game object named a whose transform has a child b with a child
// c. A leading "/" anchors the first name at a root. Active game objects are
// searched first (in the order they became active, the children walked among
// the active ones), then every scene game object, active or not, with its
// children walked whatever their state; objects loaded from asset files are
// never found. Null for an empty text, a lone "/" or no match.
GameObject* FindGameObjectByPath(const char* path);
