/*
 * Holds the shared module pointer, which is null at the start.
 */
#include "platform/module_handle.h"

void* gModuleHandle = nullptr;
