// Builtin topic keys as the discovery data transforms use them; the GUID
// conversions are GUID value code.
#pragma once

#include "src/infrastructure/value/Guid.h"
