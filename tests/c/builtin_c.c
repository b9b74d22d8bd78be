/* The participant builtin topic data and its value types compiled as C and
 * linked against the shared library: every call goes through an exported
 * symbol. */
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Checks participant topic data, product versions and content filter properties through the C
   functions that handle them. The pattern for the structs is to initialize two values, fill one,
   copy it over the other, compare, and finalize both. The version checks go from struct to text
   and back. Failed checks add up in failures, which main turns into the exit status. */
static void participant_data(void) {
    DDS_ParticipantBuiltinTopicData a;
    DDS_ParticipantBuiltinTopicData b;
    DDS_ParticipantBuiltinTopicDataSeq seq;
    DDS_Octet octets[2] = {4, 2};

    CHECK(DDS_ParticipantBuiltinTopicData_initialize(&a));
    CHECK(DDS_ParticipantBuiltinTopicData_initialize(&b));
    CHECK(a.domain_id == -1 && a.service.kind == DDS_NO_SERVICE_QOS && a.participant_name.name == NULL);
    a.domain_id = 7;
    a.participant_name.name = DDS_String_dup("node");
    /* Touches the last element, so a copy that stops short of the array's end leaves the two
       values different. */
    a.trust_algorithm_info.value[DDS_TRUST_ALGORITHM_INFO_LENGTH - 1] = 3;
    CHECK(DDS_OctetSeq_from_array(&a.user_data.value, octets, 2));
    DDS_VendorId_tPlugin_copy_from_mig_vendor_id(&a.rtps_vendor_id, 0x0101);
    /* The high byte is the major number and the low byte the minor: 0x0205 becomes 2 and 5, as
       checked on the copy. */
    DDS_ProtocolVersion_tPlugin_copy_from_mig_version(&a.rtps_protocol_version, 0x0205);
    DDS_ProductVersion_get_ovxdds_version(&a.product_version);

    CHECK(!DDS_ParticipantBuiltinTopicData_equals(&a, &b));
    CHECK(DDS_ParticipantBuiltinTopicData_copy(&b, &a));
    CHECK(DDS_ParticipantBuiltinTopicData_equals(&a, &b));
    /* Same text at another address: the copy has a string of its own, so both values need
       finalizing. */
    CHECK(strcmp(b.participant_name.name, "node") == 0 && b.participant_name.name != a.participant_name.name);
    CHECK(b.rtps_protocol_version.major == 2 && b.rtps_protocol_version.minor == 5);

    DDS_ParticipantBuiltinTopicDataSeq_initialize(&seq);
    /* The copy below writes into an existing element, so the length must be 1 before element 0 is
       asked for. */
    CHECK(DDS_ParticipantBuiltinTopicDataSeq_ensure_length(&seq, 1, 1));
    CHECK(DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicDataSeq_get_reference(&seq, 0), &a));
    CHECK(DDS_ParticipantBuiltinTopicDataSeq_get_reference(&seq, 0)->domain_id == 7);
    CHECK(DDS_ParticipantBuiltinTopicDataSeq_finalize(&seq));

    DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(&a, "participant", 0);
    DDS_ParticipantBuiltinTopicData_finalize(&a);
    DDS_ParticipantBuiltinTopicData_finalize(&b);
    /* Finalizing also resets: the name is null again and the locator sequence has no room left. */
    CHECK(a.participant_name.name == NULL && DDS_LocatorSeq_get_maximum(&a.default_unicast_locators) == 0);
    CHECK(strcmp(DDS_PARTICIPANT_TOPIC_NAME, "DCPSParticipant") == 0);
    CHECK(strcmp(DDS_PARTICIPANT_TYPE_NAME, "DDS_ParticipantBuiltinTopicData") == 0);
}

static void versions_and_filters(void) {
    DDS_ProductVersion_t version = {0, 0, 0, 0};
    DDS_ProductVersion_t older = {6, 0, 0, 0};
    char text[DDS_PRODUCTVERSION_STRING_SIZE];
    DDS_ContentFilterProperty_t a;
    DDS_ContentFilterProperty_t b;

    DDS_ProductVersion_get_ovxdds_version(&version);
    CHECK(DDS_ProductVersion_to_string(&version, text) && strcmp(text, "7.6.0.0") == 0);
    CHECK(DDS_ProductVersion_compare(&older, &version) < 0);
    /* Null text is refused and leaves the target as it was, with major still 6. */
    CHECK(!DDS_ProductVersion_from_string(&older, NULL) && older.major == 6);
    CHECK(DDS_ProductVersion_from_string(&older, "7.6") && DDS_ProductVersion_compare(&older, &version) == 0);

    DDS_ContentFilterProperty_t_initialize(&a);
    DDS_ContentFilterProperty_t_initialize(&b);
    /* Duplicated rather than a literal, because the property owns its strings and finalize
       releases them. */
    a.filter_expression = DDS_String_dup("x = %0");
    CHECK(DDS_StringSeq_ensure_length(&a.expression_parameters, 1, 1));
    *DDS_StringSeq_get_reference(&a.expression_parameters, 0) = DDS_String_dup("5");
    CHECK(!DDS_ContentFilterProperty_equals(&a, &b));
    CHECK(DDS_ContentFilterProperty_t_copy(&b, &a) == &b);
    CHECK(DDS_ContentFilterProperty_equals(&a, &b));
    DDS_ContentFilterProperty_tPlugin_print(&b, 0);
    DDS_ContentFilterProperty_t_finalize(&a);
    DDS_ContentFilterProperty_t_finalize(&b);
    CHECK(b.filter_expression == NULL);
}

int main(void) {
    participant_data();
    versions_and_filters();
    /* A fixed 1 instead of the count: where an exit status has eight bits, 256 failures would
       otherwise read as 0. */
    return failures == 0 ? 0 : 1;
}
