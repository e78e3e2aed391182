#include "engine/tables/tl_shapes.h"

CTLShapes gShapes;
