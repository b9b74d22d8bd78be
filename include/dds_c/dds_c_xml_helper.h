/* Writing XML text: the save context that collects the text, and the
 * DDS_XMLHelper_save_* writers through which every value type and QoS
 * policy saves itself in the layout the XML configuration reads.
 *
 * A save context either writes into a caller's buffer or, with no buffer,
 * only counts characters, so a caller can first measure and then write into
 * a buffer of that size. Text beyond the buffer's capacity is counted but not
 * stored; the buffer always stays NUL-terminated. */
#ifndef dds_c_xml_helper_h
#define dds_c_xml_helper_h

#include <stdarg.h>

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* ---- Save context ----------------------------------------------------- */

typedef struct OVXXMLSaveContext {
    /* Output buffer, or NULL in counting mode. */
    char *buffer;
    /* Bytes available in buffer, terminator included. */
    size_t capacity;
    /* Characters produced so far, whether or not they fit in the buffer. */
    size_t length;
    /* Indentation level at which OVXXMLSaveContext_indent writes; writers
     * raise and lower it directly. A level of 0 or less writes nothing. */
    DDS_Long depth;
    /* Non-zero once the context has failed. Savers test it before writing;
     * a saver that meets a value it cannot write sets it. */
    DDS_UnsignedLong error;
    /* Non-zero: no field is written inside a comment, so that the text reads
     * back as the value it was written from (XML QoS profiles). */
    DDS_UnsignedLong plain;
} OVXXMLSaveContext;

/* Spaces written for one level of indentation. */
#define OVX_XML_SAVE_CONTEXT_INDENT_WIDTH 4

/* Prepares a context over buffer of capacity bytes (buffer NULL: counting
 * mode), at level 0 with no error. Returns 1 on success, 0 for a NULL
 * context. */
DDS_C_API int OVXXMLSaveContext_initialize(OVXXMLSaveContext *self, char *buffer, size_t capacity);

/* Releases what the context holds (nothing beyond the caller's buffer). */
DDS_C_API void OVXXMLSaveContext_finalize(OVXXMLSaveContext *self);

/* Writes the indentation of the current level. */
DDS_C_API void OVXXMLSaveContext_indent(OVXXMLSaveContext *self);

/* Writes formatted text. A formatting failure sets the error flag. */
DDS_C_API void OVXXMLSaveContext_freeform(OVXXMLSaveContext *self, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
DDS_C_API void OVXXMLSaveContext_freeform_v(OVXXMLSaveContext *self, const char *format, va_list ap);

/* ---- Tags, comments and the document frame ---------------------------- */

/* Steps of the tag writer, chosen by bits of its flag word. */
#define DDS_XMLHELPER_INDENT 0x01     /* indentation before the tag */
#define DDS_XMLHELPER_NEWLINE 0x02    /* a newline after the tag */
#define DDS_XMLHELPER_LEVEL_UP 0x04   /* raise the level after the tag */
#define DDS_XMLHELPER_LEVEL_DOWN 0x08 /* lower the level before anything */
#define DDS_XMLHELPER_CLOSING 0x10    /* "</" instead of "<" */

/* The four combinations in use. */
#define DDS_XMLHELPER_OPEN_BLOCK 7    /* INDENT | NEWLINE | LEVEL_UP */
#define DDS_XMLHELPER_CLOSE_BLOCK 27  /* LEVEL_DOWN | INDENT | NEWLINE | CLOSING */
#define DDS_XMLHELPER_OPEN_INLINE 1   /* INDENT */
#define DDS_XMLHELPER_CLOSE_INLINE 18 /* NEWLINE | CLOSING */

/* Writes one tag whose text is format filled with the arguments. A string
 * argument that the format places inside a double-quoted attribute value
 * (name="%s") is escaped; everything else, the element name included, is
 * written as formatted. */
DDS_C_API void DDS_XMLHelper_save_tag_parameterized(DDS_Long flags, OVXXMLSaveContext *context, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Writes one tag with a plain name. */
DDS_C_API void DDS_XMLHelper_save_tag(const char *name, DDS_Long flags, OVXXMLSaveContext *context);

/* Comment lines around an element: "<!--" and "-->" at the current level. */
DDS_C_API void DDS_XMLHelper_save_comment_open(OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_comment_close(OVXXMLSaveContext *context);

/* The XML declaration (it raises the level like an opening tag; a whole
 * document's writer lowers the level by one after the footer). */
DDS_C_API void DDS_XMLHelper_save_xmlHeader(OVXXMLSaveContext *context);
/* Start and end of the root element "dds". */
DDS_C_API void DDS_XMLHelper_save_ddsHeader(OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_ddsFooter(OVXXMLSaveContext *context);

/* ---- Value writers ---------------------------------------------------- */
/* Each writes one element named name holding the value, and nothing at all
 * when a base is given and equals the value. With comment_out the element is
 * enclosed in "<!--" and "-->" lines. */

DDS_C_API void DDS_XMLHelper_save_string(const char *name, const char *value, const char *base, DDS_Boolean comment_out,
                                         OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_bool(const char *name, DDS_Boolean value, const DDS_Boolean *base,
                                       DDS_Boolean comment_out, OVXXMLSaveContext *context);
/* -1 is written as "LENGTH_UNLIMITED". */
DDS_C_API void DDS_XMLHelper_save_length(const char *name, DDS_Long value, const DDS_Long *base,
                                         DDS_Boolean comment_out, OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_long(const char *name, DDS_Long value, const DDS_Long *base, DDS_Boolean comment_out,
                                       OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_int(const char *name, int value, const int *base, OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_short(const char *name, DDS_Short value, const DDS_Short *base,
                                        OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_unsigned_long(const char *name, DDS_UnsignedLong value, const DDS_UnsignedLong *base,
                                                OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_unsigned_short(const char *name, DDS_UnsignedShort value,
                                                 const DDS_UnsignedShort *base, OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_unsigned_long_as_hex(const char *name, DDS_UnsignedLong value,
                                                       const DDS_UnsignedLong *base, OVXXMLSaveContext *context);
/* base is a pointer value of its own: equal when it is the same pointer. */
DDS_C_API void DDS_XMLHelper_save_pointer(const char *name, const void *value, const void *base,
                                          DDS_Boolean comment_out, OVXXMLSaveContext *context);

/* ---- Compound writers ------------------------------------------------- */

struct DDS_SequenceNumber_t;
struct DDS_OctetSeq;
struct DDS_LongSeq;
struct DDS_ShortSeq;
struct DDS_StringSeq;

/* A block holding "high" and "low". */
DDS_C_API void DDS_XMLHelper_save_sequence_number(const char *name, const struct DDS_SequenceNumber_t *value,
                                                  const struct DDS_SequenceNumber_t *base, OVXXMLSaveContext *context);
/* The octets as comma-separated unsigned decimals. */
DDS_C_API void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, int length,
                                              const DDS_Octet *base, int base_length, OVXXMLSaveContext *context);
/* As the octet array; an empty sequence writes nothing. */
DDS_C_API void DDS_XMLHelper_save_octet_seq(const char *name, const struct DDS_OctetSeq *value,
                                            const struct DDS_OctetSeq *base, OVXXMLSaveContext *context);
/* A block with one "element" per item. */
DDS_C_API void DDS_XMLHelper_save_long_seq(const char *name, const struct DDS_LongSeq *value,
                                           const struct DDS_LongSeq *base, OVXXMLSaveContext *context);
DDS_C_API void DDS_XMLHelper_save_short_seq(const char *name, const struct DDS_ShortSeq *value,
                                            const struct DDS_ShortSeq *base, OVXXMLSaveContext *context);
/* Items are escaped; NULL items are skipped. */
DDS_C_API void DDS_XMLHelper_save_string_seq(const char *name, const struct DDS_StringSeq *value,
                                             const struct DDS_StringSeq *base, DDS_Boolean comment_out,
                                             OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
