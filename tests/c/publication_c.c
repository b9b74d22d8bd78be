/* Publication from C: a publisher, a writer of the builtin string type, a
 * write, its statuses, and the participant emptied and deleted. */
#include "dds_c/dds_c.h"

#include "check.h"

/* Walks the publishing side of the C API through one full life, from factory and participant down
   to a writer, and then takes it apart in reverse. Each result goes through CHECK, and the failure
   count decides the exit code. The string plugin belongs to this program, so it is deleted only
   after the participant it was registered with. The factory instance is finalized last, when no
   participant is left. */
int main(void) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, 85, &DDS_PARTICIPANT_QOS_DEFAULT, NULL, 0);
    struct PRESTypePlugin *plugin = DDS_StringPlugin_new();
    DDS_Topic *topic = NULL;
    DDS_Publisher *publisher = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_PublicationMatchedStatus matched;
    char *text = "hello";
    void *loan = NULL;
    const DDS_Duration_t no_wait = {0, 0};
    DDS_VirtualWriterInfoSeq virtual_writers = DDS_SEQUENCE_INITIALIZER;

    CHECK(p != NULL);
    CHECK(plugin != NULL);
    /* Ends the run here because the calls that follow need both pointers. */
    if (p == NULL || plugin == NULL) {
        return 1;
    }
    CHECK(DDS_DomainParticipant_register_type(p, "DDS::String", plugin, NULL) == DDS_RETCODE_OK);
    topic = DDS_DomainParticipant_create_topic(p, "Greetings", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, NULL, 0);
    CHECK(topic != NULL);
    publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, NULL, 0);
    CHECK(publisher != NULL);
    CHECK(DDS_Publisher_get_participant(publisher) == p);
    writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, NULL, 0);
    CHECK(writer != NULL);
    CHECK(DDS_Publisher_lookup_datawriter(publisher, "Greetings") == writer);
    /* The untyped write takes the address of the sample. A string sample is itself a char pointer,
       so &text is passed and not text. */
    CHECK(DDS_DataWriter_write_untyped_generalI(writer, NULL, NULL, &text, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK);
    /* No reader is created here, so the count stays 0 unless another participant in domain 85
       reads the same topic. */
    CHECK(matched.current_count == 0);
    /* A coherent set of one write, then a loan given back unwritten. */
    CHECK(DDS_Publisher_begin_coherent_changes(publisher) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriter_write_untyped_generalI(writer, NULL, NULL, &text, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    CHECK(DDS_Publisher_end_coherent_changes(publisher) == DDS_RETCODE_OK);
    /* With a wait of zero, OK means that nothing is outstanding at the moment of the call. */
    CHECK(DDS_Publisher_wait_for_acknowledgments(publisher, &no_wait) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriter_get_loan_untypedI(writer, &loan, NULL) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriter_discard_loan_untypedI(writer, loan) == DDS_RETCODE_OK);
    CHECK(DDS_DataWriter_get_virtual_writer_info_list(writer, &virtual_writers) == DDS_RETCODE_OK);
    CHECK(DDS_VirtualWriterInfoSeq_get_length(&virtual_writers) == 0);
    DDS_VirtualWriterInfoSeq_finalize(&virtual_writers);
    /* Fetched before the cleanup, so the next call also has to remove the implicit publisher. */
    CHECK(DDS_DomainParticipant_get_implicit_publisher(p) != NULL);
    CHECK(DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK);
    DDS_StringPlugin_delete(plugin);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    return failures == 0 ? 0 : 1;
}
