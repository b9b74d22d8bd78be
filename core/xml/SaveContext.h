// The XML save context. Its record is public (the writers that take it are
// exported); this header is where the library's own code reaches it.
#pragma once

#include <cstddef>
#include <string_view>

#include "dds_c/dds_c_xml_helper.h"

// Writes text of the given length as it stands (no formatting).
void OVXXMLSaveContext_write(OVXXMLSaveContext *self, std::string_view text);

// The text written so far when the whole of it fit in the buffer, else an
// empty view (counting mode, or truncated).
std::string_view OVXXMLSaveContext_getText(const OVXXMLSaveContext *self);
