/* Topics from C: a builtin type registered, a topic created, found and
 * looked up, a content-filtered topic over a filter class of the program's
 * own, the default topic QoS of a profile chosen by topic name, and the
 * participant emptied and deleted. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Drives one participant through topic creation, filtering and teardown, with the outcome kept in
   the failure count that decides the exit status. The factory receives the XML document before the
   participant exists, because default_topic_qos_by_name later resolves its profile by library and
   profile name. The three filter callbacks share compiled_count, which goes up on compile and down
   on finalize. That lets main prove that creating the filtered topic compiles its expression
   exactly once and that emptying the participant releases it. */
static int compiled_count = 0;

/* Ignores the expression, so main can pass "x" without it having to be a valid filter. The address
   of the counter serves as the compiled object: it is non-null, which finalize relies on to count
   the release. */
static DDS_ReturnCode_t compile(void *filter_data, void **out, const char *expression, const DDS_StringSeq *parameters,
                                const DDS_TypeCode *type_code, const char *type_class_name, void *old_compiled) {
    (void)filter_data;
    (void)expression;
    (void)parameters;
    (void)type_code;
    (void)type_class_name;
    (void)old_compiled;
    ++compiled_count;
    *out = &compiled_count;
    return DDS_RETCODE_OK;
}

/* Accepts each sample unconditionally. No sample is written here, so only the registration of this
   callback matters, not its verdict. */
static DDS_Boolean evaluate(void *filter_data, void *compiled, const void *sample,
                            const struct DDS_FilterSampleInfo *info) {
    (void)filter_data;
    (void)compiled;
    (void)sample;
    (void)info;
    return DDS_BOOLEAN_TRUE;
}

static void finalize(void *filter_data, void *compiled) {
    (void)filter_data;
    /* A null compiled object is not counted, so compiled_count stays a balance of real
       compilations. */
    if (compiled != NULL) {
        --compiled_count;
    }
}

/* The default topic QoS of a profile, chosen by topic name. */
static void default_topic_qos_by_name(DDS_DomainParticipant *p) {
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    CHECK(DDS_DomainParticipant_set_default_topic_qos_with_profile(p, "CLib", "ByName") == DDS_RETCODE_OK);
    /* "Hot1" matches the filter "Hot*", so the filtered entry with depth 6 wins over the plain
       one. */
    CHECK(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(p, &qos, "Hot1") == DDS_RETCODE_OK);
    CHECK(qos.history.depth == 6);
    /* Without a topic name no filter can match, which leaves the entry that has no topic_filter
       and its depth of 4. */
    CHECK(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(p, &qos, NULL) == DDS_RETCODE_OK);
    CHECK(qos.history.depth == 4);
    CHECK(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(p, NULL, "Hot1") == DDS_RETCODE_BAD_PARAMETER);
    /* Setting a plain QoS drops the link to the profile: the same name "Hot1" that gave depth 6
       above now gives the built-in depth of 1. */
    CHECK(DDS_DomainParticipant_set_default_topic_qos(p, &DDS_TOPIC_QOS_DEFAULT) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(p, &qos, "Hot1") == DDS_RETCODE_OK);
    CHECK(qos.history.depth == 1);
    DDS_TopicQos_finalize(&qos);
}

/* Only this document: no user, environment or installation profiles. */
static void use_profile_document(DDS_DomainParticipantFactory *factory) {
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    /* Starts from the current QoS so that set_qos changes nothing but the profile settings. */
    CHECK(DDS_DomainParticipantFactory_get_qos(factory, &qos) == DDS_RETCODE_OK);
    qos.profile.ignore_user_profile = DDS_BOOLEAN_TRUE;
    qos.profile.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    qos.profile.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    /* The adjacent literals join into one string, so the sequence gains a single element holding
       the whole document. */
    DDS_StringSeq_addElement(&qos.profile.string_profile,
                             "<dds><qos_library name=\"CLib\"><qos_profile name=\"ByName\">"
                             "<topic_qos topic_filter=\"Hot*\"><history><depth>6</depth></history></topic_qos>"
                             "<topic_qos><history><depth>4</depth></history></topic_qos>"
                             "</qos_profile></qos_library></dds>");
    CHECK(DDS_DomainParticipantFactory_set_qos(factory, &qos) == DDS_RETCODE_OK);
    /* Releases only this local copy. The factory keeps its own, since the profile is still found
       after this point. */
    DDS_DomainParticipantFactoryQos_finalize(&qos);
}

int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p;
    struct PRESTypePlugin *plugin = DDS_StringPlugin_new();
    DDS_Topic *topic;
    DDS_Duration_t zero = {0, 0};
    DDS_ContentFilter filter;
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *cft;
    DDS_TopicDescription *description;

    use_profile_document(factory);
    p = DDS_DomainParticipantFactory_create_participant(factory, 84, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    CHECK(p != NULL);
    default_topic_qos_by_name(p);
    CHECK(plugin != NULL);
    CHECK(DDS_DomainParticipant_register_type(p, "DDS::String", plugin, NULL) == DDS_RETCODE_OK);
    /* The plugin may go as soon as the type is registered; the next check shows that the
       registration outlives it. */
    DDS_StringPlugin_delete(plugin);
    CHECK(DDS_DomainParticipant_is_type_registered(p, "DDS::String"));

    topic = DDS_DomainParticipant_create_topic(p, "Greetings", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    CHECK(topic != NULL);
    /* With a zero timeout the call cannot wait for a topic to appear; it has to find the local
       one, and returns the same pointer. */
    CHECK(DDS_DomainParticipant_find_topic(p, "Greetings", &zero) == topic);
    description = DDS_DomainParticipant_lookup_topicdescription(p, "Greetings");
    CHECK(description == DDS_Topic_as_topicdescription(topic));
    CHECK(strcmp(DDS_TopicDescription_get_type_name(description), "DDS::String") == 0);

    /* Zeroing first leaves null in whatever fields are not assigned below. */
    memset(&filter, 0, sizeof(filter));
    filter.compile = compile;
    filter.evaluate = evaluate;
    filter.finalize = finalize;
    CHECK(DDS_DomainParticipant_register_contentfilter(p, "CFilter", &filter) == DDS_RETCODE_OK);
    /* Needs "CFilter" to be registered already. The expression is compiled during this call, which
       is why the count is 1 straight afterwards. */
    cft = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(p, "Some greetings", topic, "x", &parameters,
                                                                        "CFilter");
    CHECK(cft != NULL);
    CHECK(compiled_count == 1);
    /* The filtered topic still refers to this topic, so deletion is refused and the topic stays
       usable. */
    CHECK(DDS_DomainParticipant_delete_topic(p, topic) == DDS_RETCODE_PRECONDITION_NOT_MET);

    /* Removes the filtered topic together with its related topic, in an order the participant
       works out. The filter's finalize runs on the way and brings the count from 1 back to 0. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK);
    CHECK(compiled_count == 0);
    CHECK(DDS_DomainParticipant_lookup_topicdescription(p, "Greetings") == NULL);
    /* Works only because the participant was emptied first; the factory instance in turn is
       finalized after its last participant is gone. */
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_unload_profiles(factory) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
