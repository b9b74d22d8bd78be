/* The builtin filters from C: an SQL expression compiled against a type
 * code and evaluated on a C record of the type, a priority expression, and
 * a synchronization-filter expression made and read back, and a writer
 * filtering for a reader that asked for the samples addressed to it. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Runs the builtin filters without a participant, calling their compile, evaluate and finalize
   functions directly. The SQL tests describe this struct with a type code from point_type, and the
   filter reads records through that description, so struct and type code must change together. The
   priority filter and the writer-side expression look only at the sample info and get no sample at
   all. Each test releases what it compiled or created. */
struct Point {
    DDS_Long x;
    DDS_Double y;
    char *label;
};

/* Builds the type code for struct Point. The caller owns the result and deletes it through the
   factory. */
static DDS_TypeCode *point_type(void) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *string = DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex);
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, "Point", NULL, &ex);
    /* Members are added in the order of the struct and with matching types: a long, a double and a
       string. */
    DDS_TypeCode_add_member(tc, "x", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "y", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_double, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_TypeCode_add_member(tc, "label", DDS_TYPECODE_MEMBER_ID_INVALID, string, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    /* The string type code was needed only to add the label member; callers go on using tc without
       it. */
    DDS_TypeCodeFactory_delete_tc(factory, string, &ex);
    return ex == DDS_TC_EXCEPTION_NONE ? tc : NULL;
}

static void test_sql_filter(void) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = point_type();
    struct DDS_StringSeq params = DDS_SEQUENCE_INITIALIZER;
    char *values[1];
    /* The single quotes are part of the value, because the parameter takes the place of a string
       literal in the expression. */
    char parameter[] = "'p%'";
    struct Point inside = {3, 1.5, "point"};
    struct Point outside = {3, 1.5, "line"};
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    void *compiled = NULL;
    CHECK(tc != NULL);
    values[0] = parameter;
    CHECK(DDS_StringSeq_loan_contiguous(&params, values, 1, 1));
    /* %0 stands for the first parameter, so the last term reads label LIKE 'p%'. Both records pass
       the first two terms, as 3 lies between 1 and 5 and 1.5 > 1. The label decides: "point"
       starts with p and "line" does not. */
    CHECK(DDS_SqlFilter_compile(&qos, &compiled, "x BETWEEN 1 AND 5 AND y > 1 AND label LIKE %0", &params, tc,
                                DDS_SQLFILTER_NAME, NULL) == DDS_RETCODE_OK);
    CHECK(DDS_SqlFilter_evaluate(&qos, compiled, &inside, &DDS_FILTERSAMPLEINFO_DEFAULT));
    CHECK(!DDS_SqlFilter_evaluate(&qos, compiled, &outside, &DDS_FILTERSAMPLEINFO_DEFAULT));
    CHECK(!DDS_SqlFilter_query(&qos, compiled));
    DDS_SqlFilter_finalize(&qos, compiled);
    CHECK(DDS_SqlFilter_compile(&qos, &compiled, "x >", &params, tc, NULL, NULL) == DDS_RETCODE_ERROR);
    /* The variable still held the pointer finalized above, so NULL here shows that a failed
       compile overwrites it. */
    CHECK(compiled == NULL);
    CHECK(strcmp(DDS_SqlFilter_getRetcodeString(DDS_SQLFILTER_ERROR_SYNTAX), "Syntax error") == 0);
    /* Ends the loan of the local values array before it goes out of scope. */
    DDS_StringSeq_unloan(&params);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

static void test_priority_filter(void) {
    void *compiled = NULL;
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    /* Type code and parameters can be NULL because the expression refers only to @priority, which
       comes from the sample info. */
    CHECK(DDS_PriFilter_compile(NULL, &compiled, "( @priority >= 5 AND @priority < 10 ) OR @priority = 0", NULL, NULL,
                                NULL, NULL) == DDS_RETCODE_OK);
    info.priority = 7;
    CHECK(DDS_PriFilter_evaluate(NULL, compiled, NULL, &info));
    /* The upper bound is exclusive: 10 < 10 is false and so is 10 = 0, so the sample is rejected,
       while 7 fell inside the range. */
    info.priority = 10;
    CHECK(!DDS_PriFilter_evaluate(NULL, compiled, NULL, &info));
    DDS_PriFilter_finalize(NULL, compiled);
}

static void test_sync_filter(void) {
    DDS_Filter_ReplicationFilter *filter = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    char *text;
    CHECK(filter != NULL && back != NULL);
    /* back is created separately, so the 1 found in it later can only have come through the text. */
    filter->self_guid.value[0] = 1;
    text = DDS_SyncFilter_encodeReplicationFilter(filter);
    CHECK(text != NULL);
    CHECK(DDS_SyncFilter_decodeReplicationFilter(back, text));
    CHECK(back->self_guid.value[0] == 1);
    /* The encoded text belongs to the caller. */
    DDS_String_free(text);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(filter);
}

/* Follows one reader's filter on the writer's side: attach creates the state, compile adds the
   expression under a cookie, and evaluate returns the cookies of the readers whose filter passes. */
static void test_writer_side(void) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = point_type();
    struct DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_Octet bytes[16];
    DDS_Cookie_t cookie;
    /* Starts as false, so the check after the compile shows that the filter itself turned the
       optimization on. */
    DDS_ExpressionProperty property = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    struct DDS_CookieSeq *passed;
    void *state = NULL;
    CHECK(tc != NULL);
    memset(bytes, 0x42, sizeof bytes);
    DDS_Cookie_t_initialize(&cookie);
    CHECK(DDS_OctetSeq_from_array(&cookie.value, bytes, 16));
    CHECK(DDS_SqlFilter_writerAttach(NULL, &state, NULL) == DDS_RETCODE_OK);
    CHECK(DDS_SqlFilter_writerCompile(NULL, state, &property,
                                      "@related_reader_guid.value = &hex(07070707070707070707070707070707)", &none, tc,
                                      "Point", &cookie) == DDS_RETCODE_OK);
    CHECK(property.writer_side_filter_optimization);
    /* Sixteen bytes of 7 match the 32 hex digits in the expression, so the cookie is returned. */
    memset(info.related_reader_guid.value, 7, 16);
    passed = DDS_SqlFilter_writerEvaluate(NULL, state, NULL, &info);
    CHECK(passed != NULL && DDS_CookieSeq_get_length(passed) == 1 &&
          DDS_Cookie_equals(DDS_CookieSeq_get_reference(passed, 0), &cookie));
    /* The sequence is on loan from the filter, so it is given back before the next evaluation and
       not read afterwards. */
    DDS_SqlFilter_writerReturnLoan(NULL, state, passed);
    memset(info.related_reader_guid.value, 8, 16);
    passed = DDS_SqlFilter_writerEvaluate(NULL, state, NULL, &info);
    /* No match is reported as an empty sequence; NULL would count as a failure. */
    CHECK(passed != NULL && DDS_CookieSeq_get_length(passed) == 0);
    DDS_SqlFilter_writerReturnLoan(NULL, state, passed);
    /* Takes the reader's filter out of the state before the state itself is detached. The cookie
       is finalized later because this call still needs it. */
    DDS_SqlFilter_writerFinalize(NULL, state, &cookie);
    DDS_SqlFilter_writerDetach(NULL, state);
    DDS_Cookie_t_finalize(&cookie);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

int main(void) {
    test_sql_filter();
    test_priority_filter();
    test_sync_filter();
    test_writer_side();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("filter checks passed\n");
    return 0;
}
