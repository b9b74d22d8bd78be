/* Compiled as C: the transport records and operations, the discovery
 * information records and the utilities are usable from C and exported. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Checks default property records, refusal of bad arguments, copying of a discovery record and a
   few utilities, none of which needs a live participant. main runs the three groups in turn and
   reports the shared failure count on stderr and through the exit status. */
static void test_transport_records(void) {
    KLUV_Transport_UDPProperty udp = KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
    KLUV_Transport_Plugin *plugin;
    KLUV_Transport_Handle nil = KLUV_TRANSPORT_HANDLE_NIL;
    CHECK(udp.parent.classid == KLUV_TRANSPORT_CLASSID_UDPv4);
    CHECK(KLUV_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT.port_offset == 125);
    CHECK(KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT.parent.classid == KLUV_TRANSPORT_CLASSID_SHMEM);
    CHECK(KLUV_Transport_Handle_is_nil(&nil));
    /* A null participant is reported as a bad parameter; the property itself is a valid default,
       so it cannot be the cause. */
    CHECK(KLUV_Transport_Support_set_builtin_transport_property(NULL, DDS_TRANSPORTBUILTIN_UDPv4, &udp.parent) ==
          DDS_RETCODE_BAD_PARAMETER);
    /* A property that does not read: no transport. */
    {
        DDS_PropertyQosPolicy properties;
        DDS_PropertyQosPolicy_initialize(&properties);
        /* "big" is not a number, yet adding it succeeds because properties are stored as plain
           text. The value is interpreted only when the transport is created, and that is where it
           fails. */
        CHECK(DDS_PropertyQosPolicyHelper_add_property(&properties, "parent.message_size_max", "big",
                                                       DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
        plugin = KLUV_Transport_UDPv4_create(NULL, &properties);
        CHECK(plugin == NULL);
        DDS_PropertyQosPolicy_finalize(&properties);
    }
}

static void test_discovery_information(void) {
    DDS_Discovery_ParticipantInformation a;
    DDS_Discovery_ParticipantInformation b;
    /* b is never initialized, so zeroing gives copy an empty record to fill instead of stray
       pointers. */
    memset(&b, 0, sizeof(b));
    CHECK(DDS_Discovery_ParticipantInformation_initialize(&a));
    a.number1 = 5;
    CHECK(DDS_Discovery_ParticipantInformation_copy(&b, &a));
    CHECK(b.number1 == 5);
    DDS_Discovery_ParticipantInformation_finalize(&a);
    DDS_Discovery_ParticipantInformation_finalize(&b);
}

static void test_utility(void) {
    DDS_Duration_t none = {0, 0};
    /* A zero duration keeps the test from being delayed. */
    KLUV_Utility_sleep(&none);
    KLUV_Utility_spin(10);
    CHECK(KLUV_WriterHistory_PluginSupport_lookup_plugin(NULL, "x") == NULL);
}

int main(void) {
    test_transport_records();
    test_discovery_information();
    test_utility();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("transport support C checks passed\n");
    return 0;
}
