/* Content-filter classes and flow controllers from C: a class of the
 * program's own registered, found, listed and unregistered beside the
 * builtin ones; the builtin flow controllers and one of the program's own,
 * changed and deleted. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Registers a filter class and a flow controller on one participant, looks them up, lists them
   beside the builtin ones and removes them again, checking the return code at each step. The two
   groups are independent, but both leave the participant as they found it, which is why main can
   delete it directly. A second participant serves to show that a flow controller can be deleted
   only through its owner. */
static int compiled_count = 0;

/* Ignores the expression and hands filter_data back as the compiled form, so it allocates nothing
   that would need freeing. */
static DDS_ReturnCode_t even_compile(void *filter_data, void **compiled_out, const char *expression,
                                     const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                     const char *type_class_name, void *old_compiled) {
    (void)expression;
    (void)parameters;
    (void)type_code;
    (void)type_class_name;
    (void)old_compiled;
    ++compiled_count;
    *compiled_out = filter_data;
    return DDS_RETCODE_OK;
}

static DDS_Boolean even_evaluate(void *filter_data, void *compiled, const void *sample,
                                 const struct DDS_FilterSampleInfo *info) {
    (void)filter_data;
    (void)compiled;
    (void)info;
    /* The sample must begin with a DDS_Long. 4 % 2 is 0 and passes; 7 % 2 is 1 and -3 % 2 is -1,
       so both are rejected. */
    return (*(const DDS_Long *)sample % 2) == 0;
}

static int has_name(const DDS_StringSeq *names, const char *name) {
    DDS_Long i;
    for (i = 0; i < DDS_StringSeq_get_length(names); ++i) {
        /* The elements are char pointers, so the reference is a pointer to one and is dereferenced
           before comparing. */
        if (strcmp(*DDS_StringSeq_get_reference(names, i), name) == 0) {
            return 1;
        }
    }
    return 0;
}

static void test_content_filters(DDS_DomainParticipant *p) {
    /* Only the address matters: it identifies the registered class in the lookup below. */
    static int data = 7;
    DDS_ContentFilter filter;
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    /* Clears the members not set below, so that an unused callback is NULL and not stack garbage. */
    memset(&filter, 0, sizeof filter);
    filter.compile = even_compile;
    filter.evaluate = even_evaluate;
    filter.filter_data = &data;
    CHECK(DDS_DomainParticipant_register_contentfilter(p, "EVEN", &filter) == DDS_RETCODE_OK);
    /* A name already taken is refused, and the first registration stays in force. */
    CHECK(DDS_DomainParticipant_register_contentfilter(p, "EVEN", &filter) == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(DDS_DomainParticipant_lookup_contentfilter(p, "EVEN") == &data);
    CHECK(DDS_DomainParticipant_get_registered_contentfilters(p, &names) == DDS_RETCODE_OK);
    /* The four builtin classes and EVEN. */
    CHECK(DDS_StringSeq_get_length(&names) == 5);
    CHECK(has_name(&names, "EVEN") && has_name(&names, "DDSSQL") && has_name(&names, "DDSSTRINGMATCH") &&
          has_name(&names, "DDSPRIFLTR") && has_name(&names, "DDSSyncFilter"));
    DDS_StringSeq_finalize(&names);
    /* Builtin classes cannot be unregistered. */
    CHECK(DDS_DomainParticipant_unregister_contentfilter(p, "DDSSQL") == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipant_unregister_contentfilter(p, "EVEN") == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_lookup_contentfilter(p, "EVEN") == NULL);
    CHECK(DDS_ContentFilter_is_builtin("DDSPRIFLTR"));
}

static void test_flow_controllers(DDS_DomainParticipant *p, DDS_DomainParticipant *other) {
    DDS_FlowControllerSeq all = DDS_SEQUENCE_INITIALIZER;
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    DDS_FlowControllerProperty_t read;
    DDS_FlowController *fc;
    DDS_FlowController *on_demand = DDS_DomainParticipant_lookup_flowcontroller(p, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    CHECK(on_demand != NULL);
    CHECK(DDS_FlowController_trigger_flow(on_demand) == DDS_RETCODE_OK);
    property.scheduling_policy = DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
    /* At most 8 tokens, with 4 added every 10000000 ns, or 10 ms: an empty bucket is full after
       two periods, 20 ms. */
    property.token_bucket.max_tokens = 8;
    property.token_bucket.tokens_added_per_period = 4;
    property.token_bucket.period.sec = 0;
    property.token_bucket.period.nanosec = 10000000;
    fc = DDS_DomainParticipant_create_flowcontroller(p, "c_paced", &property);
    CHECK(fc != NULL);
    CHECK(DDS_DomainParticipant_get_flowcontrollers(p, &all) == DDS_RETCODE_OK);
    /* The three builtin controllers and c_paced. */
    CHECK(DDS_FlowControllerSeq_get_length(&all) == 4);
    /* Frees the list, not the controllers in it; fc is still used below. */
    DDS_FlowControllerSeq_finalize(&all);
    /* Changes one value and sends the others again as they were; the read-back checks that they
       survived. */
    property.token_bucket.max_tokens = 16;
    CHECK(DDS_FlowController_set_property(fc, &property) == DDS_RETCODE_OK);
    CHECK(DDS_FlowController_get_property(fc, &read) == DDS_RETCODE_OK);
    CHECK(read.token_bucket.max_tokens == 16 && read.scheduling_policy == DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY);
    CHECK(read.token_bucket.period.sec == 0 && read.token_bucket.period.nanosec == 10000000);
    CHECK(strcmp(DDS_FlowController_get_name(fc), "c_paced") == 0);
    CHECK(DDS_FlowController_get_participant(fc) == p);
    /* The refused deletion leaves fc valid for the real one on the next line. */
    CHECK(DDS_DomainParticipant_delete_flowcontroller(other, fc) == DDS_RETCODE_PRECONDITION_NOT_MET);
    CHECK(DDS_DomainParticipant_delete_flowcontroller(p, fc) == DDS_RETCODE_OK);
    /* fc must not be used once deleted, so its absence is checked by name. */
    CHECK(DDS_DomainParticipant_lookup_flowcontroller(p, "c_paced") == NULL);
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 83, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    DDS_DomainParticipant *other =
        DDS_DomainParticipantFactory_create_participant(factory, 83, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    CHECK(p != NULL && other != NULL);
    if (p != NULL && other != NULL) {
        test_content_filters(p);
        test_flow_controllers(p, other);
    }
    /* No delete_contained_entities call is needed, since the tests have already removed what they
       added. */
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, other) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
