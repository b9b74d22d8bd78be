/* Compiled as C: loads a configuration document with type definitions
 * through the exported parser, reads a type code from it and saves it. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Parses the same small document twice, once with a heap-allocated parser and once with one on the
   stack. The first pass follows a struct from XML element to type code and back to XML text; the
   second covers initialization and release in caller storage. */
int main(void) {
    const char *doc[] = {"<dds><types><module name=\"M\">",
                         "<struct name=\"S\"><member name=\"a\" type=\"long\" key=\"true\"/></struct>",
                         "</module></types></dds>"};
    DDS_XMLParser *parser = DDS_XMLParser_new();
    DDS_XMLObject *root;
    DDS_XMLObject *s;
    DDS_TypeCode *tc;
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    OVXXMLSaveContext context;
    char buffer[1024];

    CHECK(parser != NULL);
    /* The array holds one document cut into 3 pieces, so the count must match the number of
       strings. */
    root = DDS_XMLParser_parse_from_string(parser, NULL, 0, doc, 3, NULL);
    CHECK(root != NULL);
    /* The lookup name includes the enclosing module, and the type code carries the same qualified
       name. */
    s = DDS_XMLObject_lookup(root, "M::S");
    CHECK(s != NULL);
    CHECK(strcmp(DDS_XMLObject_get_tag_name(s), "struct") == 0);
    tc = DDS_XMLTypeCode_get_dds_typecode(s);
    CHECK(tc != NULL);
    CHECK(strcmp(DDS_TypeCode_name(tc, &ex), "M::S") == 0);
    CHECK(DDS_TypeCode_is_member_key(tc, 0, &ex));
    CHECK(OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    DDS_XMLObject_save(s, &context);
    CHECK(strstr(buffer, "<member name=\"a\" type=\"long\" key=\"true\"/>") != NULL);
    /* The tree goes before the parser that made it, and s must not be used after this since it
       belongs to that tree. */
    DDS_XMLParser_free_dom(parser, root);
    DDS_XMLParser_delete(parser);

    /* A parser held in the program's own storage. */
    {
        DDS_XMLParser held;
        /* Gives initialize a known blank state instead of leftover stack contents. */
        memset(&held, 0, sizeof(held));
        CHECK(DDS_XMLParser_initialize(&held));
        CHECK(held.default_datawriter_qos_initialized);
        root = DDS_XMLParser_parse_from_string(&held, NULL, 0, doc, 3, NULL);
        CHECK(root != NULL);
        DDS_XMLParser_free_dom(&held, root);
        /* Finalize releases what the parser holds but not the structure itself, which is a local
           variable. */
        DDS_XMLParser_finalize(&held);
    }
    return failures != 0;
}
