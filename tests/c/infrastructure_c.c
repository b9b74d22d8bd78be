/* The infrastructure value types and print formats from C: the headers
 * compile as C99 and the operations are exported. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_xml_helper.h"

#include "check.h"

/* Checks policy names, locators and their sequences, write parameters, print formats and transport
   info, each in a function with its own local values. The recurring pattern is to initialize or
   zero a value, fill it, copy or convert it, compare, and finalize what was set up. main runs the
   five and reports the failures count on stderr. */
static void policy_names(void) {
    CHECK(strcmp(DDS_QosPolicyId_to_string(DDS_RELIABILITY_QOS_POLICY_ID), "Reliability") == 0);
    CHECK(DDS_QosPolicyId_to_string(DDS_MONITORING_QOS_POLICY_ID) == DDS_MONITORING_QOS_POLICY_NAME);
    /* An ID without a policy gives a printable text and not NULL, so callers may print the result
       directly. */
    CHECK(strcmp(DDS_QosPolicyId_to_string(1024), "Unknown") == 0);
}

static void locators(void) {
    DDS_Locator_t a;
    DDS_Locator_t b;
    DDS_LocatorSeq seq;
    DDS_LocatorSeq copy;
    DDS_EncapsulationId_t ids[2] = {6, 7};
    /* An all-zero sequence is a valid empty one. Without this, set_length and copy would act on
       whatever the stack held. */
    memset(&seq, 0, sizeof(seq));
    memset(&copy, 0, sizeof(copy));
    CHECK(DDS_Locator_t_initialize(&a));
    CHECK(DDS_Locator_t_initialize(&b));
    a.kind = DDS_LOCATOR_KIND_UDPv4;
    a.port = 7400;
    a.address[15] = 1;
    CHECK(DDS_EncapsulationIdSeq_from_array(&a.encapsulations, ids, 2));
    CHECK(DDS_Locator_t_copy(&b, &a));
    CHECK(DDS_LocatorSeq_set_length(&seq, 1));
    CHECK(DDS_Locator_t_copy(DDS_LocatorSeq_get_reference(&seq, 0), &a));
    /* copy returns its destination on success, which is why the result is compared with an address
       and not with a return code. */
    CHECK(DDS_LocatorSeq_copy(&copy, &seq) == &copy);
    CHECK(DDS_LocatorSeq_equals(&copy, &seq));
    /* The encapsulation list has gone from a into seq and from seq into copy, so finding 7 at
       index 1 shows that the nested sequence is copied along with its locator. */
    CHECK(DDS_EncapsulationIdSeq_get(&DDS_LocatorSeq_get_reference(&copy, 0)->encapsulations, 1) == 7);
    CHECK(DDS_LocatorSeq_finalize(&seq));
    CHECK(DDS_LocatorSeq_finalize(&copy));
    DDS_Locator_t_finalize(&a);
    DDS_Locator_t_finalize(&b);
    /* The second argument is the number 1 cast to a pointer, not the address of an object. It must
       not be read through, and finalize gets the same value. */
    CHECK(DDS_LocatorsBuffer_initialize(&a, (void *)(intptr_t)1));
    DDS_LocatorsBuffer_finalize(&a, (void *)(intptr_t)1);
}

static void write_params(void) {
    DDS_WriteParams_t params;
    DDS_AcknowledgmentInfo info;
    DDS_AcknowledgmentInfo info_copy;
    int target = 0;
    DDS_WriteParams_t_initialize(&params);
    CHECK(DDS_WriteParams_equals(&params, &DDS_WRITEPARAMS_DEFAULT));
    /* The cookie carries the address of target, not its contents, so converting back must give the
       same pointer. A set cookie also makes params differ from the default until reset clears it. */
    CHECK(DDS_Cookie_from_pointer(&params.cookie, &target));
    CHECK(DDS_Cookie_to_pointer(&params.cookie) == &target);
    CHECK(!DDS_WriteParams_equals(&params, &DDS_WRITEPARAMS_DEFAULT));
    DDS_WriteParams_reset(&params);
    CHECK(DDS_WriteParams_equals(&params, &DDS_WRITEPARAMS_DEFAULT));
    DDS_WriteParams_t_finalize(&params);

    DDS_AcknowledgmentInfo_initialize(&info);
    DDS_AcknowledgmentInfo_initialize(&info_copy);
    CHECK(DDS_Cookie_from_pointer(&info.cookie, &target));
    CHECK(DDS_AcknowledgmentInfo_copy(&info_copy, &info) == &info_copy);
    CHECK(DDS_AcknowledgmentInfo_equals(&info, &info_copy));
    DDS_AcknowledgmentInfo_finalize(&info);
    DDS_AcknowledgmentInfo_finalize(&info_copy);
}

static void print_formats(void) {
    char buffer[64];
    OVXXMLSaveContext context;
    DDS_PrintFormat format;
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    DDS_PrintFormat *created = DDS_PrintFormat_new(DDS_XML_PRINT_FORMAT);
    CHECK(created != NULL && DDS_PrintFormat_is_valid(created));
    DDS_PrintFormat_delete(created, DDS_XML_PRINT_FORMAT);

    property.kind = DDS_JSON_PRINT_FORMAT;
    /* Fills a format record on the stack, so unlike the one from DDS_PrintFormat_new it has no
       matching delete. */
    CHECK(DDS_PrintFormatProperty_to_print_format(&property, &format) == DDS_RETCODE_OK);
    CHECK(OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    /* The record holds function pointers, and each takes the record itself first. The depth of 1
       comes out as a line break and three spaces before the name. */
    format.printPrimitiveTypeBeginning(&format, &context, "name", 1);
    format.printEscapedString(&format, &context, "\xC3\xA9\"");
    CHECK(strcmp(buffer, "\n   \"name\":\\u00E9\\\"") == 0);
    OVXXMLSaveContext_finalize(&context);
}

static void transport_info(void) {
    DDS_TransportInfoSeq seq;
    memset(&seq, 0, sizeof(seq));
    CHECK(DDS_TransportInfoSeq_set_length(&seq, 1));
    /* A new element starts with class_id -1 and not 0, so growing the sequence initializes its
       elements. */
    CHECK(DDS_TransportInfoSeq_get(&seq, 0).class_id == -1);
    CHECK(DDS_TransportInfoSeq_finalize(&seq));
}

int main(void) {
    policy_names();
    locators();
    write_params();
    print_formats();
    transport_info();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
