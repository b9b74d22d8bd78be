/* Demo of the library's C interface: strings, a sequence of strings, and a
 * duration and a GUID written as XML. */
#include <stdio.h>
#include <stdlib.h>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_sequence.h"

/* Writes one duration and one GUID element into a context. */
static void save(OVXXMLSaveContext *ctx, const DDS_Duration_t *period, const DDS_GUID_t *guid) {
    DDS_XMLHelper_save_tag("example", DDS_XMLHELPER_OPEN_BLOCK, ctx);
    DDS_Duration_save("period", period, NULL, DDS_BOOLEAN_FALSE, ctx);
    DDS_Duration_save("timeout", &DDS_DURATION_INFINITE, NULL, DDS_BOOLEAN_FALSE, ctx);
    DDS_GUID_save("virtual_guid", guid, NULL, ctx);
    DDS_XMLHelper_save_string("note", "a < b & \"c\"", NULL, DDS_BOOLEAN_FALSE, ctx);
    DDS_XMLHelper_save_tag("example", DDS_XMLHELPER_CLOSE_BLOCK, ctx);
}

int main(void) {
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    const char *items[] = {"alpha", "beta", "gamma"};
    char *greeting = DDS_String_dup("hello");
    DDS_Duration_t period = {1, 500000000u};
    DDS_GUID_t guid = DDS_GUID_INITIALIZER;
    OVXXMLSaveContext ctx;
    char *text;
    DDS_Long i;

    printf("dds_c demo\n");
    printf("DDS_RETCODE_TIMEOUT is %s\n", DDS_ReturnCode_toString(DDS_RETCODE_TIMEOUT));

    DDS_String_append(&greeting, ", world");
    printf("string: %s\n", greeting != NULL ? greeting : "(out of memory)");
    DDS_String_free(greeting);

    if (DDS_StringSeq_from_array(&names, (char *const *)items, 3)) {
        for (i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
            printf("names[%d] = %s\n", (int)i, DDS_StringSeq_get(&names, i));
        }
    }
    DDS_StringSeq_finalize(&names);

    for (i = 0; i < 16; ++i) {
        guid.value[i] = (DDS_Octet)(i + 1);
    }
    /* Measure, then write into a buffer of exactly that size. */
    OVXXMLSaveContext_initialize(&ctx, NULL, 0);
    save(&ctx, &period, &guid);
    text = (char *)malloc(ctx.length + 1);
    if (text == NULL) {
        return 1;
    }
    OVXXMLSaveContext_initialize(&ctx, text, ctx.length + 1);
    save(&ctx, &period, &guid);
    printf("%s", text);
    OVXXMLSaveContext_finalize(&ctx);
    free(text);
    return 0;
}
