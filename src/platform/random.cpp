/*
 * Defines a generator at namespace scope, starting from state 1.
 */
#include "platform/random.h"

CRandom gRandom;
