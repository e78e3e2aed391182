// The plug-in library's entry code: the module's exported entry points, the
// module handle and the dispatcher that carries the host's calls to the
// group and its instances.
//
// A host loads the module, calls WinPlugInOpen with the module's handle (kept
// in gModuleHandle), NewPlugIn for the group and _PI_GetRoutineDescriptor for
// the dispatcher, then drives everything through the dispatcher (plugin_abi.h); it calls
// WinPlugInClose before it unloads the module. Calls of the user-interface
// side (instances, chunks, views, idle) may come from any thread: the library
// runs them one at a time. Render and MIDI calls of one instance come from
// one thread each and take no lock.
#pragma once

#include <cstdint>

#include "hostlib/plugin_abi.h"
#include "platform/module_handle.h"

class CEffectGroup;

// Made by the plug-in: its group, not yet initialised; null when it cannot be
// made.
CEffectGroup* CreatePlugInGroup();

#define KIVO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

KIVO_MODULE_EXPORT int32_t WinPlugInOpen(void* moduleHandle);
// Deletes the instances the host left and the group.
KIVO_MODULE_EXPORT int32_t WinPlugInClose();
// The module's group (made and initialised on the first call); null when it
// cannot be made.
KIVO_MODULE_EXPORT void* NewPlugIn();
KIVO_MODULE_EXPORT PlugInDispatchProc _PI_GetRoutineDescriptor();
