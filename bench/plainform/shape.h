#pragma once

// The form includes a header for each of its controls; all of them are stand-ins here.
#include "standins.h"
