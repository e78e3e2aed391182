#include "engine/tables/constants.h"

CConstants gConstants;
