#pragma once
// What scripts may make and read while the application shuts down. From the moment the application
// begins to destroy its entity tree until its script host has closed (the finalizers of the
// host's values run last), an engine object a script made would outlive everything that frees
// it: the tree, the developer tools, the managers. Every script request that would make one (the
// Create* factories, the loaders, the developer tools, the getters that make a manager or the
// cursor on first use) asks refusesNewObjects first; a refused request makes nothing and answers
// nil (or does nothing). Requests that only reach what exists go on as before, except those that
// read the entity tree through its manager while the manager takes it down (refusesTreeReads).
#include "Core/Singleton.h"

namespace QOREngine {

// Set by the application before it destroys its entity tree, cleared when it is gone.
void setApplicationShuttingDown(bool shuttingDown);

// Asked by a script request that would make engine objects: true, after one warning naming the
// request, while the application shuts down; false otherwise (nothing logged).
bool refusesNewObjects(const char* request);

// Asked by a script request that reads the entity tree through its manager (a root, a hit test,
// the dump): true, after one warning naming the request, while the manager takes the tree down
// (the onDestroy handlers run then, and the roots are half gone); false otherwise.
bool refusesTreeReads(const char* request);

// The singleton T (a manager, the built-in keyboard) for a script request, made on first use:
// null (after refusesNewObjects' warning naming the request) when it does not exist while the
// application shuts down, as a new one would never be freed.
template <class T>
T* instanceForScripts(const char* request) {
    if (!Singleton<T>::exists() && refusesNewObjects(request)) return nullptr;
    return INSTANCE(T);
}

}  // namespace QOREngine
