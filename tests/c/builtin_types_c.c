/* Compiled as C: the builtin data types' samples, type supports, type
 * codes and sequences through the public header alone. */
#include <string.h>

#include "check.h"
#include "dds_c/dds_c.h"

/* Each function exercises one side of the builtin types and cleans up what it made: keyed-string
   samples, octets and strings, type codes, sequences, and plugin tables. No participant is needed,
   since samples and sequences are plain memory handled by their own support calls. In this first
   one, a is created with explicit sizes and copied into b, so the two must both exist before any
   text is written. The functions share nothing but the failure count, which main turns into the
   exit status. */
static void keyed_string_samples(void) {
    DDS_KeyedString *a = DDS_KeyedStringTypeSupport_create_data_w_size(16, 64);
    DDS_KeyedString *b = DDS_KeyedStringTypeSupport_create_data();
    CHECK(a != NULL && b != NULL);
    if (a == NULL || b == NULL) {
        return;
    }
    /* The key takes 9 bytes with its terminator and the value 7, well within the sizes 16 and 64
       given above. */
    strcpy(a->key, "sensor-1");
    strcpy(a->value, "21.5 C");
    CHECK(DDS_KeyedStringTypeSupport_copy_data(b, a) == DDS_RETCODE_OK);
    CHECK(strcmp(b->key, "sensor-1") == 0 && strcmp(b->value, "21.5 C") == 0);
    /* A key size of zero is refused with an error; b is still deleted below. */
    CHECK(DDS_KeyedStringTypeSupport_initialize_data_w_size(b, 0, 10) == DDS_RETCODE_ERROR);
    CHECK(DDS_KeyedStringTypeSupport_delete_data(a) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedStringTypeSupport_delete_data(b) == DDS_RETCODE_OK);
    CHECK(DDS_KeyedStringTypeSupport_delete_data(NULL) == DDS_RETCODE_OK);
}

static void octets_and_strings(void) {
    DDS_Octet bytes[3] = {1, 2, 3};
    DDS_Octets source;
    DDS_Octets copy;
    char *text;
    source.length = 3;
    /* source only borrows the stack array, so it is not finalized; copy gets memory of its own and
       is. */
    source.value = bytes;
    CHECK(DDS_Octets_initialize(&copy));
    CHECK(DDS_Octets_copy(&copy, &source));
    CHECK(copy.length == 3 && copy.value != NULL && copy.value[2] == 3);
    DDS_Octets_finalize(&copy);
    CHECK(copy.length == 0 && copy.value == NULL);
    CHECK(DDS_OctetsTypeSupport_create_data_w_params(NULL) == NULL);

    text = DDS_StringTypeSupport_create_data();
    CHECK(text != NULL && text[0] == '\0');
    CHECK(DDS_StringTypeSupport_copy_data(text, "hello") == DDS_RETCODE_OK);
    CHECK(strcmp(text, "hello") == 0);
    CHECK(DDS_StringTypeSupport_delete_data(text) == DDS_RETCODE_OK);
}

static void names_and_type_codes(void) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_KeyedOctetsTypeSupport_get_typecode();
    CHECK(strcmp(DDS_StringTypeSupport_get_type_name(), "DDS::String") == 0);
    CHECK(strcmp(DDS_KeyedOctetsTYPENAME, "DDS::KeyedOctets") == 0);
    /* Both calls give the same pointer: the type code is shared, so it is not deleted here. */
    CHECK(tc == DDS_KeyedOctets_get_typecode());
    CHECK(DDS_TypeCode_member_count(tc, &ex) == 2);
    /* Member 0 is the key and member 1 the value. */
    CHECK(DDS_TypeCode_is_member_key(tc, 0, &ex));
    CHECK(strcmp(DDS_TypeCode_member_name(tc, 1, &ex), "value") == 0);
    /* Both members are unbounded, under the name applications compare with. */
    CHECK(DDS_TypeCode_length(DDS_TypeCode_member_type(tc, 0, &ex), &ex) == DDS_TYPECODE_LENGTH_UNBOUNDED);
    CHECK(DDS_TypeCode_length(DDS_TypeCode_member_type(tc, 1, &ex), &ex) == DDS_TYPECODE_LENGTH_UNBOUNDED);
    CHECK(ex == DDS_TC_EXCEPTION_NONE);
}

static void sequences(void) {
    DDS_KeyedOctetsSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedOctetsSeq copy = DDS_SEQUENCE_INITIALIZER;
    DDS_Octet bytes[2] = {7, 8};
    DDS_KeyedOctets element;
    element.key = "k";
    element.length = 2;
    element.value = bytes;
    CHECK(DDS_KeyedOctetsSeq_from_array(&seq, &element, 1));
    /* Raises the capacity to 4 while the length stays 1, as the copy shows. */
    CHECK(DDS_KeyedOctetsSeq_set_maximum(&seq, 4));
    CHECK(DDS_KeyedOctetsSeq_copy(&copy, &seq) != NULL);
    CHECK(DDS_KeyedOctetsSeq_get_length(&copy) == 1);
    CHECK(strcmp(DDS_KeyedOctetsSeq_get_reference(&copy, 0)->key, "k") == 0);
    CHECK(DDS_KeyedOctetsSeq_get_reference(&copy, 0)->value[1] == 8);
    CHECK(DDS_KeyedOctetsSeq_finalize(&copy));
    CHECK(DDS_KeyedOctetsSeq_finalize(&seq));
}

static void plugin_tables(void) {
    struct PRESTypePlugin *table = DDS_KeyedStringPlugin_new();
    CHECK(table != NULL);
    /* The keyed type reports 2 and the plain octets type, which has no key, reports 0. */
    CHECK(DDS_KeyedStringPlugin_get_key_kind() == 2);
    CHECK(DDS_OctetsPlugin_get_key_kind() == 0);
    DDS_KeyedStringPlugin_delete(table);
}

int main(void) {
    keyed_string_samples();
    octets_and_strings();
    names_and_type_codes();
    sequences();
    plugin_tables();
    return failures == 0 ? 0 : 1;
}
