/* The transport and discovery policies from C: the headers compile as C99
 * and the operations are exported. */
#include <stdio.h>
#include <string.h>

#include "dds_c/dds_c.h"

#include "check.h"

/* Runs four independent groups of checks on policy values alone, without creating a participant.
   Each group builds its policies on the stack, converts or compares them, and finalizes those that
   hold sequences or strings. The groups share nothing but the failure count, so their order is
   free and a failed check in one does not stop the next. */
static void peers(void) {
    DDS_DiscoveryPeerDescriptor d;
    /* The part before the "@" is a participant index range and the rest is the locator. Blanks
       inside the brackets are accepted, so "[ 2 - 5 ]" gives a minimum of 2 and a maximum of 5. */
    CHECK(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, "[ 2 - 5 ]@shmem://", 0) == DDS_RETCODE_OK);
    CHECK(d.kind == DDS_PEER_DESCRIPTOR_PARTICIPANT_KIND);
    CHECK(d.participant_index_min == 2 && d.participant_index_max == 5);
    CHECK(strcmp(d.locator, "shmem://") == 0);
    /* The "rtps@" prefix selects the other descriptor kind, where the number after the last colon
       is read as the port. */
    CHECK(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&d, "rtps@udpv4://10.10.1.1:7400", 0) == DDS_RETCODE_OK);
    CHECK(d.kind == DDS_PEER_DESCRIPTOR_RTPS_KIND && d.port == 7400);
}

static void discovery(void) {
    DDS_DiscoveryQosPolicy a;
    DDS_DiscoveryQosPolicy b;
    DDS_DiscoveryQosPolicy_initialize(&a);
    DDS_DiscoveryQosPolicy_initialize(&b);
    CHECK(DDS_StringSeq_from_delimited_string(&a.initial_peers, "2@239.255.0.2,10.0.0.1", ',') == DDS_RETCODE_OK);
    DDS_DiscoveryQosPolicy_copy_multicast_addresses(&a.multicast_receive_addresses, &a.initial_peers);
    CHECK(DDS_StringSeq_get_length(&a.multicast_receive_addresses) == 1);
    CHECK(strcmp(DDS_StringSeq_get(&a.multicast_receive_addresses, 0), "239.255.0.2") == 0);
    /* Copy returns its destination on success, hence the comparison with the address of b. */
    CHECK(DDS_DiscoveryQosPolicy_copy(&b, &a) == &b);
    CHECK(DDS_DiscoveryQosPolicy_equals(&a, &b));
    DDS_DiscoveryQosPolicy_finalize(&a);
    DDS_DiscoveryQosPolicy_finalize(&b);
}

static void ports_and_wire_protocol(void) {
    DDS_WireProtocolQosPolicy w;
    DDS_WireProtocolQosPolicy_get_default(&w);
    CHECK(w.rtps_well_known_ports.domain_id_gain == DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS.domain_id_gain);
    /* The standard RTPS mapping starts at port 7400 and adds 250 for each domain. Domain 232 gives
       7400 + 58000 = 65400, which fits in 16 bits; domain 233 gives 65650, above 65535. */
    CHECK(DDS_RtpsWellKnownPorts_isMulticastValid(&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 232));
    CHECK(!DDS_RtpsWellKnownPorts_isMulticastValid(&DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS, 233));
    CHECK(DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS.participant_id_gain == 1000);
}

static void transports(void) {
    DDS_TransportSelectionQosPolicy selection;
    DDS_TransportSelectionQosPolicy_AliasList list;
    DDS_TransportBuiltinKindMask mask = 0;
    char buffer[256];
    OVXXMLSaveContext context;
    DDS_TransportBuiltinQosPolicy builtin;
    DDS_TransportMulticastMappingQosPolicy mapping;
    DDS_TransportMulticastMapping_t *entry;
    DDS_TransportMulticastSettings_t settings;

    DDS_TransportSelectionQosPolicy_initialize(&selection);
    DDS_StringSeq_from_delimited_string(&selection.enabled_transports, "builtin.udpv4,shmem", ',');
    CHECK(DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, &selection.enabled_transports) ==
          DDS_RETCODE_OK);
    CHECK(strcmp(list, "builtin.udpv4,shmem") == 0);
    /* Names are recognised with or without the "builtin." prefix, and the two bits together equal
       the default mask. */
    CHECK(DDS_TransportBuiltinQosPolicy_fromStringSeq(&mask, &selection.enabled_transports));
    CHECK(mask == DDS_TRANSPORTBUILTIN_MASK_DEFAULT);
    CHECK(strcmp(DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS, "builtin.udpv4_wan") == 0);
    DDS_TransportSelectionQosPolicy_finalize(&selection);

    /* 0x0a has two bits set, 0x02 and 0x08, and the saved text must name both, joined by a bar. */
    builtin.mask = 0x0a;
    OVXXMLSaveContext_initialize(&context, buffer, sizeof(buffer));
    DDS_TransportBuiltinQosPolicy_save(&builtin, NULL, &context);
    CHECK(strstr(buffer, "<mask>SHMEM | UDPv6</mask>") != NULL);
    OVXXMLSaveContext_finalize(&context);

    DDS_TransportMulticastMappingQosPolicy_initialize(&mapping);
    DDS_TransportMulticastMappingSeq_ensure_length(&mapping.value, 1, 1);
    entry = DDS_TransportMulticastMappingSeq_get_reference(&mapping.value, 0);
    /* The strings are duplicated on the heap because finalizing the mapping releases them; a
       literal could not be freed. */
    entry->addresses = DDS_String_dup("239.0.0.1,239.0.0.2,239.0.0.3");
    entry->topic_expression = DDS_String_dup("a*");
    DDS_TransportMulticastSettings_t_initialize(&settings);
    /* "abc" matches the expression "a*". Three addresses are on offer but the settings hold one,
       and the test expects the second, so the choice for a given topic name has to be repeatable. */
    CHECK(DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&mapping, "abc", &settings) ==
          DDS_RETCODE_OK);
    CHECK(settings.receive_address != NULL && strcmp(settings.receive_address, "239.0.0.2") == 0);
    DDS_TransportMulticastSettings_t_finalize(&settings);
    DDS_TransportMulticastMappingQosPolicy_finalize(&mapping);
}

int main(void) {
    peers();
    discovery();
    ports_and_wire_protocol();
    transports();
    return failures == 0 ? 0 : 1;
}
