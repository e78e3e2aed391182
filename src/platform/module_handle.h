// The handle of the module that holds this code, for the services that name
// their module (the editor's window class, the skin bitmaps). The plug-in
// library's entry code stores it when the host opens the module; null in a
// program that holds the code itself.
#pragma once

extern void* gModuleHandle;
