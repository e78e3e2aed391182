#include "engine/tables/tl_parameter.h"

CTLParameter gParameterCurves;
