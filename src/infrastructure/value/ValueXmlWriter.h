// Pieces of the XML writers shared by the value types' own savers.
#pragma once

#include "dds_c/dds_c_xml_helper.h"

// Writes an element's text with the five XML special characters replaced by
// entities, a carriage return as a reference and blanks at either end in a
// CDATA section, so that the reader gives the same text back; text without
// any is written in one piece.
void DDS_XMLHelper_save_escaped_textI(OVXXMLSaveContext *context, const char *text);

// The inline element "<name>" + text + "</name>\n" at the current level,
// optionally enclosed in comment lines; writeText writes the text.
template <typename WriteText>
inline void DDS_XMLHelper_save_value_elementI(const char *name, DDS_Boolean comment_out, OVXXMLSaveContext *context,
                                              WriteText &&writeText) {
    if (comment_out) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_INLINE, context);
    writeText();
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_INLINE, context);
    if (comment_out) {
        DDS_XMLHelper_save_comment_close(context);
    }
}
