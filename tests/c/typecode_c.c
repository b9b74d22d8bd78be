/* Compiled as C: builds a small struct type code through the exported
 * interface and reads it back. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Assembles a struct type code from a bounded string and a built-in long, then queries, clones and
   prints it. Results come back through return values and through ex, the exception code that the
   factory and type-code calls share. Type codes created here are deleted through the same factory,
   while the built-in one is only borrowed. */
int main(void) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_StructMember *m;
    DDS_TypeCode *text;
    DDS_TypeCode *tc;
    DDS_TypeCode *copy;
    DDS_TypeCode *wide;
    DDS_UnsignedLong size = 0;
    char buffer[256];
    /* A C caller may pass any integer where an enumeration is expected,
     * a negative one included. */
    const int unnamedExtensibilities[] = {99, -1};
    size_t i;

    CHECK(factory != NULL);
    text = DDS_TypeCodeFactory_create_string_tc(factory, 32, &ex);
    CHECK(text != NULL);
    CHECK(DDS_StructMemberSeq_ensure_length(&members, 2, 2));
    m = DDS_StructMemberSeq_get_reference(&members, 0);
    m->name = (char *)"id";
    /* Points at a built-in type code that is shared and not created here. */
    m->type = &DDS_g_tc_long;
    m->is_key = DDS_BOOLEAN_TRUE;
    m = DDS_StructMemberSeq_get_reference(&members, 1);
    m->name = (char *)"label";
    m->type = text;
    tc = DDS_TypeCodeFactory_create_struct_tc(factory, "Sensor", &members, &ex);
    CHECK(tc != NULL && ex == DDS_TC_EXCEPTION_NONE);
    /* The member list and the string type can be released now because the struct keeps its own
       copies; the length of 32 is still read from it below. */
    DDS_StructMemberSeq_finalize(&members);
    DDS_TypeCodeFactory_delete_tc(factory, text, &ex);

    CHECK(DDS_TypeCode_kind(tc, &ex) == DDS_TK_STRUCT);
    CHECK(strcmp(DDS_TypeCode_name(tc, &ex), "Sensor") == 0);
    CHECK(DDS_TypeCode_member_count(tc, &ex) == 2);
    CHECK(DDS_TypeCode_is_member_key(tc, 0, &ex));
    CHECK(DDS_TypeCode_length(DDS_TypeCode_member_type(tc, 1, &ex), &ex) == 32);
    CHECK(DDS_TypeCode_find_member_by_name(tc, "label", &ex) == 1);
    /* With two members the valid indexes are 0 and 1. The returned name is ignored, as the
       exception code is what tells of the bad index 5. */
    DDS_TypeCode_member_name(tc, 5, &ex);
    CHECK(ex == DDS_TC_EXCEPTION_BOUNDS);

    copy = DDS_TypeCodeFactory_clone_tc(factory, tc, &ex);
    CHECK(copy != NULL && DDS_TypeCode_equal(copy, tc, &ex));
    /* The first call passes no buffer and only obtains the size. The second one writes the text,
       once that size is known to fit in 256 bytes. */
    CHECK(DDS_TypeCode_to_string(tc, NULL, &size, &ex) && size < sizeof buffer);
    CHECK(DDS_TypeCode_to_string(tc, buffer, &size, &ex));
    CHECK(strstr(buffer, "struct Sensor") != NULL);

    /* Neither final nor mutable: extensible. */
    for (i = 0; i < sizeof unnamedExtensibilities / sizeof unnamedExtensibilities[0]; ++i) {
        /* A null member list creates an empty struct, which is enough to test how the
           extensibility value is handled. */
        wide = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Wide",
                                                       (DDS_ExtensibilityKind)unnamedExtensibilities[i], NULL, &ex);
        CHECK(wide != NULL && ex == DDS_TC_EXCEPTION_NONE);
        CHECK(DDS_TypeCode_extensibility_kind(wide, &ex) == DDS_EXTENSIBLE_EXTENSIBILITY);
        DDS_TypeCodeFactory_delete_tc(factory, wide, &ex);
    }
    /* The enumerations must occupy 4 bytes for C callers and the library to agree on layouts and
       arguments. */
    CHECK(sizeof(DDS_ExtensibilityKind) == 4 && sizeof(DDS_TCKind) == 4 && sizeof(DDS_TypeCodeExceptionCode) == 4);

    DDS_TypeCodeFactory_delete_tc(factory, copy, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
    /* Deleting a built-in type code is accepted and raises no exception. */
    DDS_TypeCodeFactory_delete_tc(factory, &DDS_g_tc_long, &ex);
    CHECK(ex == DDS_TC_EXCEPTION_NONE);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("type-code C checks passed\n");
    return 0;
}
