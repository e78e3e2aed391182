#include "engine/tables/constants.h"

// Constant-initialised: complete before any code of the module runs.
constinit CConstants gConstants;
