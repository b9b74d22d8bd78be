// String copies into a memory manager's buffers (declared in
// dds_c/dds_c_memory_manager.h, where application instantiations of the
// sequence template find them) and the wide-string length.
#pragma once

#include "dds_c/dds_c_memory_manager.h"

// The number of 16-bit units before the 0 unit; 0 for NULL.
DDS_UnsignedLong OVXXCdrType_getWstringLength(const DDS_Wchar *s);
