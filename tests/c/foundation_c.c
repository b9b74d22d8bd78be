/* Compiled as C: strings, wide strings, time and duration conversions,
 * identifiers and the XML writers through the public headers only. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Checks small building blocks one by one: string ownership and ordering, normalizing and rounding
   of times, XML output of a duration, and GUID conversions. The four functions are independent,
   and main reports the failures count on stderr or prints a success line. */
static void test_strings(void) {
    char *s = DDS_String_dup("left");
    DDS_Wchar *w;
    DDS_Wchar *ab;
    CHECK(s != NULL);
    /* append takes the address of s because growing the string may move it; the result is the
       string as s now holds it. */
    CHECK(strcmp(DDS_String_append(&s, "-right"), "left-right") == 0);
    /* Replacing with NULL releases the old string and clears s, so no free is needed afterwards. */
    CHECK(DDS_String_replace(&s, NULL) == NULL && s == NULL);
    w = DDS_Wstring_dup_and_widen("abc");
    ab = DDS_Wstring_dup_and_widen("ab");
    CHECK(w != NULL && ab != NULL);
    CHECK(DDS_Wstring_length(w) == 3);
    CHECK(DDS_Wstring_cmp(ab, w) < 0 && DDS_Wstring_cmp(w, ab) > 0);
    DDS_Wstring_free(w);
    DDS_Wstring_free(ab);
}

static void test_time(void) {
    /* The nanoseconds exceed one second on purpose: 2 s plus 1.5 s is 3.5 s, so the NTP form has
       sec 3 and a fraction of half of 2^32, and the way back gives 500000000 ns. */
    DDS_Duration_t d = {2, 1500000000u};
    DDS_Duration_t back;
    OVXNtpTime ntp;
    DDS_Time_t t = {1, 999999999u};
    DDS_Duration_to_ntp_time(&d, &ntp);
    CHECK(ntp.sec == 3 && ntp.frac == 0x80000000u);
    DDS_Duration_from_ntp_time(&back, &ntp);
    CHECK(back.sec == 3 && back.nanosec == 500000000u);
    CHECK(DDS_Duration_compare(&DDS_DURATION_INFINITE, &d) == 1);
    /* One second gives 1000 and 999999999 ns gives 999, as the remainder is cut off and not
       rounded up to 2000. */
    CHECK(DDS_Time_to_millisecs(&t) == 1999);
    CHECK(DDS_Time_compare(&DDS_TIME_MAX, &t) == 1);
}

static void test_duration_xml(void) {
    const DDS_Duration_t period = {5, 0};
    OVXXMLSaveContext ctx;
    char buffer[128];
    const char *expected = "<period>\n    <sec>5</sec>\n    <nanosec>0</nanosec>\n</period>\n";
    /* Measure first, then write into a buffer of that size. */
    CHECK(OVXXMLSaveContext_initialize(&ctx, NULL, 0));
    DDS_Duration_save("period", &period, NULL, DDS_BOOLEAN_FALSE, &ctx);
    /* The measured length leaves out the terminating zero, so a buffer needs one byte more. */
    CHECK(ctx.length == strlen(expected));
    OVXXMLSaveContext_finalize(&ctx);
    CHECK(OVXXMLSaveContext_initialize(&ctx, buffer, sizeof(buffer)));
    DDS_Duration_save("period", &period, NULL, DDS_BOOLEAN_FALSE, &ctx);
    CHECK(strcmp(buffer, expected) == 0);
    OVXXMLSaveContext_finalize(&ctx);
}

static void test_identifiers(void) {
    DDS_GUID_t guid = DDS_GUID_INITIALIZER;
    DDS_BuiltinTopicKey_t key;
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL_INITIALIZER;
    guid.value[0] = 0x80;
    guid.value[15] = 0x10;
    CHECK(DDS_GUID_compare(&guid, &DDS_GUID_ZERO) > 0);
    CHECK(!DDS_GUID_equals(&guid, NULL));
    DDS_BuiltinTopicKey_from_guid(&key, &guid);
    /* Each key word packs four GUID bytes, the first one highest: 80 00 00 00 gives 0x80000000,
       and the last four, 00 00 00 10, give 0x10. */
    CHECK(key.value[0] == 0x80000000u && key.value[3] == 0x10u);
    DDS_GUID_to_instance_handle(&guid, &handle);
    CHECK(!DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
}

int main(void) {
    test_strings();
    test_time();
    test_duration_xml();
    test_identifiers();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("foundation C checks passed\n");
    return 0;
}
