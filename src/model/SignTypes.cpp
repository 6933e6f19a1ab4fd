/*
 * Defines the global direct-mode flag, which starts out false.
 */
#include "model/SignTypes.h"

bool gDirectMode = false;
