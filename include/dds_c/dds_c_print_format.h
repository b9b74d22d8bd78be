/* Print formats: the table of output operations and strings through which
 * the sample printers render a sample as DEFAULT text, XML or JSON. */
#ifndef dds_c_print_format_h
#define dds_c_print_format_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"

/* Renders samples in one of three notations through a single table, DDS_PrintFormat, which holds
   function pointers, literal strings and options. A printer walks a sample and brackets each part
   with the matching Beginning and Ending operation, while the strings supply the delimiters around
   values. Every operation receives the table itself and the save context it appends to, so the
   walking code need not know which notation is in use. A table is initialized for a kind, or made
   from the user-facing DDS_PrintFormatProperty, and is later finalized with that same kind. */
DDS_C_BEGIN_DECLS

/* The core save context that every operation appends to. */
struct OVXXMLSaveContext;

/* DDS_PrintFormat has no member recording its kind, so callers have to keep this value for as long
   as the table lives. */
typedef enum DDS_PrintFormatKind {
    DDS_DEFAULT_PRINT_FORMAT = 0,
    DDS_XML_PRINT_FORMAT = 1,
    DDS_JSON_PRINT_FORMAT = 2,
    DDS_ENUM_32BIT_RANGE(DDS_PRINT_FORMAT_KIND)
} DDS_PrintFormatKind;

/* When a union's discriminator is printed. */
typedef enum DDS_PrintFormatDiscriminatorMode {
    /* Being zero, this is also the mode that a table cleared to zero would have. */
    DDS_PRINT_DISCRIMINATOR_WHEN_NEEDED = 0,
    DDS_PRINT_DISCRIMINATOR_ALWAYS = 1,
    DDS_PRINT_DISCRIMINATOR_NEVER = 2,
    DDS_ENUM_32BIT_RANGE(DDS_PRINT_DISCRIMINATOR_MODE)
} DDS_PrintFormatDiscriminatorMode;

/* Declared ahead because the operation types below take a pointer to the table, while the table in
   turn has members of those types. */
struct DDS_PrintFormat;

/* name is the member or type being printed and indent the level to print it at. That argument is
   separate from the table's own indent member. */
typedef void (*DDS_PrintFormat_NameIndentFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                             const char *name, DDS_Long indent);
/* Carries both a name and a position, for collection items that are labelled. Notations use
   whichever of the two they need. */
typedef void (*DDS_PrintFormat_NameIndexIndentFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                  const char *name, DDS_UnsignedLong index, DDS_Long indent);
/* The index lets an operation tell the first item, index 0, from later ones, which a separator
   placed between items depends on. */
typedef void (*DDS_PrintFormat_IndexIndentFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                              DDS_UnsignedLong index, DDS_Long indent);
typedef void (*DDS_PrintFormat_IndentFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                         DDS_Long indent);
typedef void (*DDS_PrintFormat_CharFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context, char c);
/* No length is passed, so s has to end in a zero character, and text after an embedded zero is not
   printed. */
typedef void (*DDS_PrintFormat_StringFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                         const char *s);
/* Only the low 16 bits of the wide character are used. */
typedef void (*DDS_PrintFormat_WCharFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                        DDS_UnsignedLong wc);
/* length counts wide characters, not bytes. As it is explicit, units needs no terminator. */
typedef void (*DDS_PrintFormat_WStringFn)(const struct DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                          const DDS_Wchar *units, DDS_UnsignedLong length);

/* Operations come in pairs: each Beginning must be followed by the Ending of the same name with
   the same name, index and indent arguments, or the output is left unbalanced. There are 27
   operation slots, then 14 strings, then the options. */
typedef struct DDS_PrintFormat {
    DDS_PrintFormat_NameIndentFn printTopLevelBeginning;
    DDS_PrintFormat_NameIndentFn printTopLevelEnding;
    /* Of the three families only JSON declares functions for the top-level array, array and array
       item slots, because JSON needs brackets around a list where the others just repeat the
       items. */
    DDS_PrintFormat_NameIndentFn printTopLevelArrayBeginning;
    DDS_PrintFormat_NameIndentFn printTopLevelArrayEnding;
    DDS_PrintFormat_NameIndentFn printComplexTypeBeginning;
    DDS_PrintFormat_NameIndentFn printComplexTypeEnding;
    DDS_PrintFormat_NameIndentFn printPrimitiveTypeBeginning;
    DDS_PrintFormat_NameIndentFn printPrimitiveTypeEnding;
    DDS_PrintFormat_NameIndentFn printArrayBeginning;
    DDS_PrintFormat_NameIndentFn printArrayEnding;
    DDS_PrintFormat_NameIndexIndentFn printComplexItemWithNameBeginning;
    DDS_PrintFormat_IndexIndentFn printComplexItemBeginning;
    DDS_PrintFormat_NameIndexIndentFn printComplexItemWithNameEnding;
    DDS_PrintFormat_IndexIndentFn printComplexItemEnding;
    DDS_PrintFormat_IndexIndentFn printPrimitiveItemBeginning;
    DDS_PrintFormat_IndexIndentFn printPrimitiveItemEnding;
    DDS_PrintFormat_IndexIndentFn printArrayItemBeginning;
    DDS_PrintFormat_IndexIndentFn printArrayItemEnding;
    DDS_PrintFormat_IndentFn printUnionDiscriminatorBeginning;
    DDS_PrintFormat_IndentFn printUnionDiscriminatorEnding;
    /* Lets an absent optional member be shown explicitly instead of dropped. XML and JSON declare
       functions for this pair; the DEFAULT family does not. */
    DDS_PrintFormat_NameIndentFn printUnsetOptionalMemberBeginning;
    DDS_PrintFormat_NameIndentFn printUnsetOptionalMemberEnding;
    DDS_PrintFormat_IndentFn printIndent;
    /* Escaping is separate from the delimiters: this prints only the content, and the caller adds
       the opening and closing strings around it. */
    DDS_PrintFormat_CharFn printEscapedChar;
    DDS_PrintFormat_StringFn printEscapedString;
    DDS_PrintFormat_WCharFn printEscapedWChar;
    DDS_PrintFormat_WStringFn printEscapedWString;
    /* The delimiters come in pairs too, one for each sort of value, so that a notation can quote
       characters, strings and enumerators differently. */
    const char *hexadecimalOpeningDelimiter;
    const char *hexadecimalClosingDelimiter;
    const char *characterOpeningDelimiter;
    const char *characterClosingDelimiter;
    const char *stringOpeningDelimiter;
    const char *stringClosingDelimiter;
    const char *enumOpeningDelimiter;
    const char *enumClosingDelimiter;
    const char *nullRepresentation;
    /* JSON has no literal for NaN or infinity, so the text for such values has to come from the
       table and not from the C library's number formatting. */
    const char *nanRepresentation;
    /* There is no counterpart for negative infinity, so the sign has to be written separately. */
    const char *infRepresentation;
    const char *elementSeparator;
    /* The line break and the indentation are strings, so compact and pretty output can differ in
       data alone, without other operations. */
    const char *newlineRepresentation;
    const char *indentRepresentation;
    DDS_Long indent;
    DDS_Long topLevelIndent;
    DDS_Boolean includeTopLevel;
    DDS_PrintFormatDiscriminatorMode unionDiscriminatorMode;
    /* The opposite sense of enum_as_int in DDS_PrintFormatProperty, so a conversion between the
       two has to invert the value. */
    DDS_Boolean useEnumeratorNames;
} DDS_PrintFormat;

/* The user-facing print options. */
typedef struct DDS_PrintFormatProperty {
    /* Also the value to pass to DDS_PrintFormat_finalize for a table made from this property. */
    DDS_PrintFormatKind kind;
    DDS_Boolean pretty_print;
    DDS_Boolean enum_as_int;
    DDS_Boolean include_root_elements;
} DDS_PrintFormatProperty;

/* {DEFAULT, pretty_print TRUE, enum_as_int FALSE, include_root_elements TRUE} */
extern DDS_C_API const DDS_PrintFormatProperty DDS_PRINT_FORMAT_PROPERTY_DEFAULT;

/* Fills a table the caller has allocated; DDS_PrintFormat_new is the form that allocates one as
   well. */
DDS_C_API DDS_ReturnCode_t DDS_PrintFormat_initialize(DDS_PrintFormat *self, DDS_PrintFormatKind kind);
/* kind must be the one given at initialization: the table cannot supply it, and a wrong value
   would undo the setup of another notation. */
DDS_C_API DDS_ReturnCode_t DDS_PrintFormat_finalize(DDS_PrintFormat *self, DDS_PrintFormatKind kind);
DDS_C_API DDS_PrintFormat *DDS_PrintFormat_new(DDS_PrintFormatKind kind);
/* For tables from DDS_PrintFormat_new only. A table on the stack or inside another struct is ended
   with DDS_PrintFormat_finalize instead. */
DDS_C_API void DDS_PrintFormat_delete(DDS_PrintFormat *self, DDS_PrintFormatKind kind);
DDS_C_API DDS_Boolean DDS_PrintFormat_is_valid(const DDS_PrintFormat *self);
/* out belongs to the caller and property is only read, so one property can produce several tables.
   Check the return code before printing with out. */
DDS_C_API DDS_ReturnCode_t DDS_PrintFormatProperty_to_print_format(const DDS_PrintFormatProperty *property,
                                                                   DDS_PrintFormat *out);

/* Escape tables indexed by a byte value: the Windows-1252 code point of the
 * byte as a JSON/text escape and as an XML character reference. */
extern DDS_C_API const char *const DDS_PrintFormatDefault_ANSI_UTF_LOOKUP[256];
/* Index with an unsigned char: where char is signed, byte 0xE9 would become -23 and read before
   the table. Windows-1252 differs from Latin-1 between 0x80 and 0x9F, for example 0x80 is U+20AC,
   so a byte there cannot be used as its own code point. */
extern DDS_C_API const char *const DDS_PrintFormatXML_ANSI_UTF_LOOKUP[256];

/* The operations of the three families, each named after its slot. */
#define DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(F) \
    DDS_C_API void F(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context, const char *name, DDS_Long indent);
/* Each macro of this group matches one of the operation types above. If a type changes, its macro
   has to change with it, or the functions no longer fit their slots. */
#define DDS_PRINT_FORMAT_DECLARE_NAME_INDEX_INDENT(F)                                                  \
    DDS_C_API void F(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context, const char *name, \
                     DDS_UnsignedLong index, DDS_Long indent);
#define DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(F)                                                             \
    DDS_C_API void F(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context, DDS_UnsignedLong index, \
                     DDS_Long indent);
#define DDS_PRINT_FORMAT_DECLARE_INDENT(F) \
    DDS_C_API void F(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context, DDS_Long indent);

/* Slots shared by the three families. */
#define DDS_PRINT_FORMAT_DECLARE_COMMON(P)                                            \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printTopLevelBeginning)                  \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printTopLevelEnding)                     \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printComplexTypeBeginning)               \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printComplexTypeEnding)                  \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printPrimitiveTypeBeginning)             \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(P##_printPrimitiveTypeEnding)                \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDEX_INDENT(P##_printComplexItemWithNameBeginning) \
    DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(P##_printComplexItemBeginning)              \
    DDS_PRINT_FORMAT_DECLARE_NAME_INDEX_INDENT(P##_printComplexItemWithNameEnding)    \
    DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(P##_printComplexItemEnding)                 \
    DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(P##_printPrimitiveItemBeginning)            \
    DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(P##_printPrimitiveItemEnding)               \
    DDS_PRINT_FORMAT_DECLARE_INDENT(P##_printUnionDiscriminatorBeginning)             \
    DDS_PRINT_FORMAT_DECLARE_INDENT(P##_printUnionDiscriminatorEnding)

/* Declares the 14 operations all families share, such as
   DDS_PrintFormatDefault_printTopLevelBeginning. The 13 remaining slots differ by family and are
   declared one by one where a family has its own function. */
DDS_PRINT_FORMAT_DECLARE_COMMON(DDS_PrintFormatDefault)
DDS_PRINT_FORMAT_DECLARE_INDENT(DDS_PrintFormatDefault_printIndent)
DDS_C_API void DDS_PrintFormatDefault_printEscapedChar(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                       char c);
DDS_C_API void DDS_PrintFormatDefault_printEscapedString(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                         const char *s);
DDS_C_API void DDS_PrintFormatDefault_printEscapedWChar(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                        DDS_UnsignedLong wc);
/* Takes a counted run of wide characters, whereas the narrow form above stops at the terminator. */
DDS_C_API void DDS_PrintFormatDefault_printEscapedWString(const DDS_PrintFormat *self,
                                                          struct OVXXMLSaveContext *context, const DDS_Wchar *units,
                                                          DDS_UnsignedLong length);

/* XML needs its own escapes because characters such as < and & would otherwise be read as markup. */
DDS_PRINT_FORMAT_DECLARE_COMMON(DDS_PrintFormatXML)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatXML_printUnsetOptionalMemberBeginning)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatXML_printUnsetOptionalMemberEnding)
DDS_C_API void DDS_PrintFormatXML_printEscapedChar(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                   char c);
DDS_C_API void DDS_PrintFormatXML_printEscapedString(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                     const char *s);
DDS_C_API void DDS_PrintFormatXML_printEscapedWChar(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                    DDS_UnsignedLong wc);
DDS_C_API void DDS_PrintFormatXML_printEscapedWString(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                      const DDS_Wchar *units, DDS_UnsignedLong length);

/* JSON adds the three array pairs and an escape for strings only; it declares no character or
   wide-character escapes of its own. */
DDS_PRINT_FORMAT_DECLARE_COMMON(DDS_PrintFormatJSON)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printTopLevelArrayBeginning)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printTopLevelArrayEnding)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printArrayBeginning)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printArrayEnding)
DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(DDS_PrintFormatJSON_printArrayItemBeginning)
DDS_PRINT_FORMAT_DECLARE_INDEX_INDENT(DDS_PrintFormatJSON_printArrayItemEnding)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printUnsetOptionalMemberBeginning)
DDS_PRINT_FORMAT_DECLARE_NAME_INDENT(DDS_PrintFormatJSON_printUnsetOptionalMemberEnding)
DDS_C_API void DDS_PrintFormatJSON_printEscapedString(const DDS_PrintFormat *self, struct OVXXMLSaveContext *context,
                                                      const char *s);

DDS_C_END_DECLS

#endif
