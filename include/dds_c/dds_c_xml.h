/* The XML configuration parser: the object tree that a parsed document
 * becomes, the extension classes through which each element builds its
 * object, the DDS-level parser that loads configuration documents, and the
 * types-only parser that turns type definitions into type codes.
 *
 * Every element the parser understands becomes an object whose record
 * begins with a DDS_XMLObject header; a pointer to the element object is a
 * pointer to its header. The element records are private to the library:
 * the application reaches them only through the operations below. The
 * extension class and the parser records are given, so that an application
 * may hold them in its own storage (initialize and finalize) as well as
 * have them allocated (new and delete). */
#ifndef dds_c_xml_h
#define dds_c_xml_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_xml_helper.h"

DDS_C_BEGIN_DECLS

/* ---- Object tree and extension classes -------------------------------- */

typedef struct OVXXMLObject DDS_XMLObject;
typedef struct OVXXMLExtensionClass DDS_XMLExtensionClass;

/* The parse context handed to every callback. A callback fails the parse by
 * setting error to 1; line is the line of the element being read (0 when no
 * document is being read). byteDataBase is the base the document names for
 * short octet texts in its last ovx-baseformat processing instruction read
 * so far: 0 none, 1 HEX, 2 DEC. */
typedef struct OVXXMLContext {
    void *parse;
    DDS_Long error;
    const struct OVXXMLContext *nesting;
    DDS_Long line;
    DDS_Long byteDataBase;
} OVXXMLContext;

/* The attribute list of an element: name, value, name, value, ..., NULL. */
typedef void (*DDS_XMLExtensionClass_OnStartTagFcn)(DDS_XMLObject *self, const char *tag, const char **attr,
                                                    OVXXMLContext *context);
typedef void (*DDS_XMLExtensionClass_OnEndTagFcn)(DDS_XMLObject *self, const char *tag, const char *text,
                                                  OVXXMLContext *context);
typedef DDS_XMLObject *(*DDS_XMLExtensionClass_NewFcn)(const DDS_XMLExtensionClass *extension_class,
                                                       DDS_XMLObject *parent, const char **attr,
                                                       OVXXMLContext *context);
typedef void (*DDS_XMLExtensionClass_DeleteFcn)(DDS_XMLObject *self);
typedef void (*DDS_XMLExtensionClass_SaveFcn)(const DDS_XMLObject *self, OVXXMLSaveContext *dst);

/* The class of one tag: its callbacks and user data. A class whose scope
 * flag (the first flag) is set opens a name scope; one whose second flag is
 * set may be the root element of a document. scopeName names unnamed
 * objects of a scope class (NULL: none). The strings are the class's own. */
struct OVXXMLExtensionClass {
    char *tag;
    void *userData;
    DDS_Boolean scope;
    DDS_Boolean rootAllowed;
    char *scopeName;
    DDS_XMLExtensionClass_OnStartTagFcn onStartTag;
    DDS_XMLExtensionClass_OnEndTagFcn onEndTag;
    DDS_XMLExtensionClass_NewFcn newObject;
    DDS_XMLExtensionClass_DeleteFcn deleteObject;
    DDS_XMLExtensionClass_SaveFcn save;
};

DDS_C_API DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self, const DDS_XMLExtensionClass *extension_class,
                                               DDS_XMLObject *parent, const char *name, const char *base_name);
DDS_C_API void DDS_XMLObject_finalize(DDS_XMLObject *self);
DDS_C_API const char *DDS_XMLObject_get_tag_name(const DDS_XMLObject *self);
DDS_C_API const char *DDS_XMLObject_get_name(const DDS_XMLObject *self);
DDS_C_API const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_parent(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_root(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_first_child(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_last_child(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_next_sibling(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_prev_sibling(const DDS_XMLObject *self);
DDS_C_API DDS_Long DDS_XMLObject_get_child_count(const DDS_XMLObject *self);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(const DDS_XMLObject *self, const char *child_tag_name);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(const DDS_XMLObject *self,
                                                                 const char *sibling_tag_name);
DDS_C_API DDS_XMLObject *DDS_XMLObject_get_prev_sibling_with_tag(const DDS_XMLObject *self,
                                                                 const char *sibling_tag_name);
/* The object a name designates seen from self: a simple name or a path of
 * names separated by "::" (a leading "::" starts at the root), searched in
 * self's scope and then in each enclosing scope. */
DDS_C_API DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name);
DDS_C_API DDS_XMLObject *DDS_XMLObject_lookup_child(DDS_XMLObject *self, const char *child_name);
DDS_C_API void DDS_XMLObject_save(const DDS_XMLObject *self, OVXXMLSaveContext *dst);
DDS_C_API void DDS_XMLObject_save_children(const DDS_XMLObject *self, OVXXMLSaveContext *dst);

DDS_C_API DDS_XMLExtensionClass *DDS_XMLExtensionClass_new(const char *tag_name, void *user_data, DDS_Boolean flag1,
                                                           DDS_Boolean flag2,
                                                           DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                                                           DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                                                           DDS_XMLExtensionClass_NewFcn new_object_fcn,
                                                           DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
                                                           DDS_XMLExtensionClass_SaveFcn save_fcn);
DDS_C_API void DDS_XMLExtensionClass_delete(DDS_XMLExtensionClass *self);
/* As DDS_XMLExtensionClass_new, into storage the caller holds; finalize
 * releases what initialize took (the record itself stays the caller's). */
DDS_C_API DDS_Boolean DDS_XMLExtensionClass_initialize(DDS_XMLExtensionClass *self, const char *tag_name,
                                                       void *user_data, DDS_Boolean flag1, DDS_Boolean flag2,
                                                       DDS_XMLExtensionClass_OnStartTagFcn on_start_tag_fcn,
                                                       DDS_XMLExtensionClass_OnEndTagFcn on_end_tag_fcn,
                                                       DDS_XMLExtensionClass_NewFcn new_object_fcn,
                                                       DDS_XMLExtensionClass_DeleteFcn delete_object_fcn,
                                                       DDS_XMLExtensionClass_SaveFcn save_fcn);
DDS_C_API void DDS_XMLExtensionClass_finalize(DDS_XMLExtensionClass *self);
DDS_C_API const char *DDS_XMLExtensionClass_get_tag_name(const DDS_XMLExtensionClass *self);
DDS_C_API void *DDS_XMLExtensionClass_get_user_data(const DDS_XMLExtensionClass *self);

/* ---- Text-to-value helpers -------------------------------------------- */

/* Each raises context->error on failure and logs with the current line. */
DDS_C_API DDS_Long DDS_XMLContext_get_current_line_number(const OVXXMLContext *context);
DDS_C_API const char *DDS_XMLHelper_get_attribute_value(const char **attr_list, const char *name);
DDS_C_API void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, OVXXMLContext *context);
DDS_C_API void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, OVXXMLContext *context);
DDS_C_API void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str, OVXXMLContext *context);
DDS_C_API void DDS_XMLHelper_str_to_int_with_interval(DDS_Long *value, const char *str, DDS_Long lowest,
                                                      DDS_Long highest, OVXXMLContext *context);
DDS_C_API void DDS_XMLHelper_str_to_double(DDS_Double *value, const char *str, OVXXMLContext *context);

/* One entry of a mask-name table: any of its names selects its value; a
 * name of an entry marked not supported is accepted with a warning. */
typedef struct DDS_XMLHelperMaskName {
    DDS_Long value;
    DDS_UnsignedLong name_count;
    const char *names[3];
    DDS_Boolean not_supported;
} DDS_XMLHelperMaskName;

DDS_C_API DDS_Boolean DDS_XMLHelper_get_bitmask_values(DDS_Long *mask, const char *element_name, const char *str,
                                                       const DDS_XMLHelperMaskName *table,
                                                       DDS_UnsignedLong table_length, OVXXMLContext *context);
DDS_C_API DDS_Boolean DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_Long *mask, const char *element_name,
                                                                     const char *str, OVXXMLContext *context);
DDS_C_API const char *DDS_XMLHelper_get_qualified_base_name(DDS_XMLObject *self);

/* ---- DDS-level parser ------------------------------------------------- */

/* The engine's parser: a marker that tells an initialized record, the
 * status of the last parse (0 OK, 2 parse error) and the engine's own
 * state. */
typedef struct OVXXMLParser {
    DDS_UnsignedLong initialized;
    DDS_Long lastStatus;
    struct OVXXMLParserState *state;
} OVXXMLParser;

#define DDS_XML_TYPE_CLASS_COUNT 10
#define DDS_XML_PATH_MAX 512

/* The digests of the files read during one load (private). */
struct DDS_XMLFileInfoList;

/* What type definitions are read with: the bounds given to unbounded
 * strings and sequences, the directories (NULL-terminated, or NULL)
 * include names are searched in, the directory of the file being read, the
 * type classes (NULL-terminated, or NULL) and the files read during the
 * current load (or NULL). */
typedef struct DDS_XMLTypeCodeParserParams {
    DDS_Long unboundedStringLength;
    DDS_Long unboundedSequenceLength;
    const char **includeDirectories;
    char currentDirectory[DDS_XML_PATH_MAX];
    DDS_XMLExtensionClass **classes;
    struct DDS_XMLFileInfoList *fileInfoList;
} DDS_XMLTypeCodeParserParams;

/* The DDS-level parser. Its fields are the library's to fill and change;
 * the application reads the seven default QoS values (each valid while its
 * flag is set), which QoS profiles fall back on. */
typedef struct DDS_XMLParser {
    OVXXMLParser engine;
    /* types, module, enum, bitset, struct, valuetype, union, typedef,
     * const, include; then NULL. */
    DDS_XMLExtensionClass *type_classes[DDS_XML_TYPE_CLASS_COUNT + 1];
    /* The directory of the file being loaded (or NULL), then NULL. */
    const char *include_directories[2];
    struct DDS_XMLFileInfoList *file_info_list;
    DDS_XMLTypeCodeParserParams type_params;
    DDS_DomainParticipantFactoryQos default_factory_qos;
    DDS_Boolean default_factory_qos_initialized;
    DDS_DomainParticipantQos default_participant_qos;
    DDS_Boolean default_participant_qos_initialized;
    DDS_TopicQos default_topic_qos;
    DDS_Boolean default_topic_qos_initialized;
    DDS_PublisherQos default_publisher_qos;
    DDS_Boolean default_publisher_qos_initialized;
    DDS_SubscriberQos default_subscriber_qos;
    DDS_Boolean default_subscriber_qos_initialized;
    DDS_DataWriterQos default_datawriter_qos;
    DDS_Boolean default_datawriter_qos_initialized;
    DDS_DataReaderQos default_datareader_qos;
    DDS_Boolean default_datareader_qos_initialized;
    /* Set: the root's default-profile slots are cleared after every parse. */
    DDS_Long ignore_default_profiles;
} DDS_XMLParser;

/* The builtin DTD, as one text fragment. */
extern DDS_C_API const char *DDS_XML_DTD[];
#define DDS_XML_DTD_FRAGMENT_COUNT 1
extern DDS_C_API const char *DDS_XML_TYPECODE_DTD[];
#define DDS_XML_TYPECODE_DTD_FRAGMENT_COUNT 1

DDS_C_API DDS_XMLParser *DDS_XMLParser_new(void);
DDS_C_API void DDS_XMLParser_delete(DDS_XMLParser *self);
/* Prepares a parser in the caller's storage: the builtin classes, the
 * default QoS values. An initialized parser is left as it is (TRUE).
 * finalize releases all of it; a record that is not initialized is left
 * alone. */
DDS_C_API DDS_Boolean DDS_XMLParser_initialize(DDS_XMLParser *self);
DDS_C_API void DDS_XMLParser_finalize(DDS_XMLParser *self);
/* A class registered under one of the builtin tags (after the builtin one
 * was taken away) is the parser's from then on: finalization deletes it.
 * The type classes cannot be taken away. */
DDS_C_API DDS_Boolean DDS_XMLParser_register_extension_class(DDS_XMLParser *self, DDS_XMLExtensionClass *extension);
DDS_C_API DDS_XMLExtensionClass *DDS_XMLParser_unregister_extension_class(DDS_XMLParser *self, const char *tagName);
/* Parse a document (fragments read in order as one text) against the DTD
 * given (dtd_count 0: the builtin DTD), merging it into root (NULL: a new
 * tree). Returns the root of the tree, or NULL when the document fails; a
 * failed document adds nothing to the tree. */
DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char **dtd_str, DDS_Long dtd_count,
                                                         const char **xml_str, DDS_Long xml_count, DDS_XMLObject *root);
DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char **dtd_str, DDS_Long dtd_count,
                                                       const char *file_name, DDS_XMLObject *root);
/* A list of URL groups separated by ';'. A group is one URL or alternatives
 * "[a|b|...]" of which the first that loads is taken; a URL is "file://"
 * and a file name, "str://\"<document>\"", or a plain file name. */
DDS_C_API DDS_XMLObject *DDS_XMLParser_parse_from_url_list(DDS_XMLParser *self, const char **dtd_str,
                                                           DDS_Long dtd_count, const char *url_list,
                                                           DDS_XMLObject *root);
DDS_C_API const char *DDS_XMLParser_get_last_xml_version(const DDS_XMLParser *self);
DDS_C_API void DDS_XMLParser_free_dom(DDS_XMLParser *self, DDS_XMLObject *root);

/* The root element's default-profile slots. */
DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(const DDS_XMLObject *root);
DDS_C_API DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(const DDS_XMLObject *root);

/* ---- Types-only parser and type definitions --------------------------- */

typedef struct DDS_XMLTypeCodeParser DDS_XMLTypeCodeParser;

/* include_paths: NULL-terminated list of directories, or NULL.
 * extension_classes: NULL (the parser creates its own). */
DDS_C_API DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new(DDS_Long unbounded_string_length,
                                                           DDS_Long unbounded_sequence_length,
                                                           const char **include_paths,
                                                           DDS_XMLExtensionClass **extension_classes);
DDS_C_API void DDS_XMLTypeCodeParser_delete(DDS_XMLTypeCodeParser *self);
DDS_C_API DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(DDS_XMLTypeCodeParser *self, const char **dtd_str,
                                                               DDS_Long dtd_count, const char *file_name);
DDS_C_API DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_string(DDS_XMLTypeCodeParser *self, const char **dtd_str,
                                                                 DDS_Long dtd_count, const char *text, DDS_Long length);
DDS_C_API void DDS_XMLTypeCodeParser_free_dom(DDS_XMLTypeCodeParser *self, DDS_XMLObject *root);

/* The type code of a struct, valuetype, union, typedef, enum or bitset
 * object (owned by the object), and whether it is a top-level type. */
DDS_C_API DDS_TypeCode *DDS_XMLTypeCode_get_dds_typecode(const DDS_XMLObject *self);
DDS_C_API DDS_Boolean DDS_XMLTypeCode_is_top_level(const DDS_XMLObject *self);

/* Whether the type code still refers to a type that was not resolved. */
DDS_C_API DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *self);

DDS_C_END_DECLS

#endif
