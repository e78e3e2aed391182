#include "engine/tables/constants.h"

// Constant-initialised: complete before any code of the module runs.
constinit const CConstants gConstants;
