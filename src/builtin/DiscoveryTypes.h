// What the discovery types' plug-ins and builtin readers need to know of
// each sample type: its names and its heap sample operations.
#pragma once

#include <cstdint>

#include "dds_c/dds_c_builtin_discovery.h"

// Gives template code one compile-time interface to the four builtin topic sample types. Each
// Traits specialization supplies the type's names and forwards the heap sample operations to that
// type's C functions, turning their DDS_Boolean results into bool. The key helpers work on the
// bare DDS_BuiltinTopicKey_t, so one set serves the different sample types. The closing table
// pairs type names with registration functions, in the order registration takes them. A sample
// obtained from create goes back through destroy, while initialize and finalize work on storage
// the caller already has.
class OVXCdrStream;

namespace ddsdiscovery {

// Declared but not defined, so using Traits with a type that has no specialization stops the build
// instead of picking up a default. A further discovery type needs a specialization with the same
// member names.
template <typename D>
struct Traits;

template <>
struct Traits<DDS_ParticipantBuiltinTopicData> {
    static constexpr const char *typeName = DDS_PARTICIPANT_TYPE_NAME;
    static constexpr const char *topicName = DDS_PARTICIPANT_TOPIC_NAME;
    // The function names are written out as text because a template over D cannot derive such
    // strings from the type. They have to be edited by hand when a specialization is copied for
    // another type.
    static constexpr const char *onEndpointAttachedName = "DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached";
    static constexpr const char *getSampleName = "DDS_ParticipantBuiltinTopicDataPlugin_getSample";
    static constexpr const char *serializeKeyName = "DDS_ParticipantBuiltinTopicDataPlugin_serializeKey";
    static constexpr const char *deserializeKeyName = "DDS_ParticipantBuiltinTopicDataPlugin_deserializeKey";
    // The pointer is passed on unchecked, so callers have to test it. The sample belongs to the
    // caller until it is given to destroy.
    static DDS_ParticipantBuiltinTopicData *create() {
        return DDS_ParticipantBuiltinTopicDataPluginSupport_create_data();
    }
    static void destroy(DDS_ParticipantBuiltinTopicData *s) {
        DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(s);
    }
    // Destination first, source second, as in the C function. Any result other than
    // DDS_BOOLEAN_FALSE counts as success.
    static bool copy(DDS_ParticipantBuiltinTopicData *d, const DDS_ParticipantBuiltinTopicData *s) {
        return DDS_ParticipantBuiltinTopicData_copy(d, s) != DDS_BOOLEAN_FALSE;
    }
    // Works in place on storage that create did not have to make; finalize is its counterpart and
    // does not free the sample itself.
    static bool initialize(DDS_ParticipantBuiltinTopicData *s) {
        return DDS_ParticipantBuiltinTopicData_initialize(s) != DDS_BOOLEAN_FALSE;
    }
    static void finalize(DDS_ParticipantBuiltinTopicData *s) { DDS_ParticipantBuiltinTopicData_finalize(s); }
};

// Must keep the same member names and signatures as the participant specialization, since
// templates reach both through Traits<D>.
template <>
struct Traits<DDS_PublicationBuiltinTopicData> {
    static constexpr const char *typeName = DDS_PUBLICATION_TYPE_NAME;
    static constexpr const char *topicName = DDS_PUBLICATION_TOPIC_NAME;
    static constexpr const char *onEndpointAttachedName = "DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached";
    static constexpr const char *getSampleName = "DDS_PublicationBuiltinTopicDataPlugin_getSample";
    static constexpr const char *serializeKeyName = "DDS_PublicationBuiltinTopicDataPlugin_serializeKey";
    static constexpr const char *deserializeKeyName = "DDS_PublicationBuiltinTopicDataPlugin_deserializeKey";
    static DDS_PublicationBuiltinTopicData *create() {
        return DDS_PublicationBuiltinTopicDataPluginSupport_create_data();
    }
    static void destroy(DDS_PublicationBuiltinTopicData *s) {
        DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data(s);
    }
    static bool copy(DDS_PublicationBuiltinTopicData *d, const DDS_PublicationBuiltinTopicData *s) {
        return DDS_PublicationBuiltinTopicData_copy(d, s) != DDS_BOOLEAN_FALSE;
    }
    static bool initialize(DDS_PublicationBuiltinTopicData *s) {
        return DDS_PublicationBuiltinTopicData_initialize(s) != DDS_BOOLEAN_FALSE;
    }
    static void finalize(DDS_PublicationBuiltinTopicData *s) { DDS_PublicationBuiltinTopicData_finalize(s); }
};

// Differs from the publication specialization only in the type and the names. A C function of the
// wrong kind would not compile here, but a wrong string would go unnoticed.
template <>
struct Traits<DDS_SubscriptionBuiltinTopicData> {
    static constexpr const char *typeName = DDS_SUBSCRIPTION_TYPE_NAME;
    static constexpr const char *topicName = DDS_SUBSCRIPTION_TOPIC_NAME;
    static constexpr const char *onEndpointAttachedName = "DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached";
    static constexpr const char *getSampleName = "DDS_SubscriptionBuiltinTopicDataPlugin_getSample";
    static constexpr const char *serializeKeyName = "DDS_SubscriptionBuiltinTopicDataPlugin_serializeKey";
    static constexpr const char *deserializeKeyName = "DDS_SubscriptionBuiltinTopicDataPlugin_deserializeKey";
    static DDS_SubscriptionBuiltinTopicData *create() {
        return DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data();
    }
    static void destroy(DDS_SubscriptionBuiltinTopicData *s) {
        DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data(s);
    }
    static bool copy(DDS_SubscriptionBuiltinTopicData *d, const DDS_SubscriptionBuiltinTopicData *s) {
        return DDS_SubscriptionBuiltinTopicData_copy(d, s) != DDS_BOOLEAN_FALSE;
    }
    static bool initialize(DDS_SubscriptionBuiltinTopicData *s) {
        return DDS_SubscriptionBuiltinTopicData_initialize(s) != DDS_BOOLEAN_FALSE;
    }
    static void finalize(DDS_SubscriptionBuiltinTopicData *s) { DDS_SubscriptionBuiltinTopicData_finalize(s); }
};

template <>
struct Traits<DDS_TopicBuiltinTopicData> {
    static constexpr const char *typeName = DDS_TOPIC_TYPE_NAME;
    // The two macros are easily swapped: DDS_TOPIC_TYPE_NAME names the sample type,
    // DDS_TOPIC_TOPIC_NAME the topic that carries it.
    static constexpr const char *topicName = DDS_TOPIC_TOPIC_NAME;
    static constexpr const char *onEndpointAttachedName = "DDS_TopicBuiltinTopicDataPlugin_onEndpointAttached";
    static constexpr const char *getSampleName = "DDS_TopicBuiltinTopicDataPlugin_getSample";
    static constexpr const char *serializeKeyName = "DDS_TopicBuiltinTopicDataPlugin_serializeKey";
    static constexpr const char *deserializeKeyName = "DDS_TopicBuiltinTopicDataPlugin_deserializeKey";
    static DDS_TopicBuiltinTopicData *create() { return DDS_TopicBuiltinTopicDataPluginSupport_create_data(); }
    static void destroy(DDS_TopicBuiltinTopicData *s) { DDS_TopicBuiltinTopicDataPluginSupport_destroy_data(s); }
    static bool copy(DDS_TopicBuiltinTopicData *d, const DDS_TopicBuiltinTopicData *s) {
        return DDS_TopicBuiltinTopicData_copy(d, s) != DDS_BOOLEAN_FALSE;
    }
    static bool initialize(DDS_TopicBuiltinTopicData *s) {
        return DDS_TopicBuiltinTopicData_initialize(s) != DDS_BOOLEAN_FALSE;
    }
    static void finalize(DDS_TopicBuiltinTopicData *s) { DDS_TopicBuiltinTopicData_finalize(s); }
};

// A builtin key's key hash: its four words, most significant octet first.
inline void keyHashOf(const DDS_BuiltinTopicKey_t &key, unsigned char hash[16]) {
    // Word i fills octets 4*i to 4*i+3. For example, value[1] = 0x01020304 gives hash[4] = 0x01,
    // hash[5] = 0x02, hash[6] = 0x03 and hash[7] = 0x04, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) {
        // Working on an unsigned copy makes the right shifts bring in zeros; the narrowing casts
        // below then keep the low eight bits.
        const DDS_UnsignedLong w = static_cast<DDS_UnsignedLong>(key.value[i]);
        hash[4 * i] = static_cast<unsigned char>(w >> 24);
        hash[4 * i + 1] = static_cast<unsigned char>(w >> 16);
        hash[4 * i + 2] = static_cast<unsigned char>(w >> 8);
        hash[4 * i + 3] = static_cast<unsigned char>(w);
    }
}

// The key-only forms of a discovery sample (its key is all the plug-ins
// serialize): the size of the key with an optional encapsulation header
// from alignment on; the key's 16 octets in memory order after an optional
// header. Deserializing needs a key to fill; an unknown encapsulation is
// refused. Failures are logged under method.
std::uint32_t keyMaxSize(bool withHeader, std::uint32_t alignment);
// Memory order here is not the order keyHashOf produces. On a little-endian machine a first word
// of 1 is serialized as 01 00 00 00, while its key hash starts 00 00 00 01, so neither form can
// stand in for the other.
bool serializeKey(const DDS_BuiltinTopicKey_t *key, OVXCdrStream *stream, bool withHeader, bool withKey,
                  const char *method);
bool deserializeKey(DDS_BuiltinTopicKey_t *key, OVXCdrStream *stream, bool withHeader, bool withKey,
                    const char *method);

}  // namespace ddsdiscovery

// The discovery types that participant creation registers on every new
// participant, in order (the builtin subscriber registers them too when it
// makes a reader, so that a participant made without them still reads).
struct DDS_DiscoveryTypeRegistration {
    // Also the second argument for registerType, so an entry holds all a registration needs
    // besides the participant.
    const char *typeName;
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *participant, const char *typeName);
};
// The names are the same macros the Traits specializations use, which keeps both in step. The
// array takes its size from its entries, so loops should run over the array and not over a fixed
// count.
inline constexpr DDS_DiscoveryTypeRegistration DDS_DISCOVERY_TYPE_REGISTRATIONS[] = {
    {DDS_PARTICIPANT_TYPE_NAME, DDS_ParticipantBuiltinTopicDataTypeSupport_register_type},
    {DDS_PUBLICATION_TYPE_NAME, DDS_PublicationBuiltinTopicDataTypeSupport_register_type},
    {DDS_SUBSCRIPTION_TYPE_NAME, DDS_SubscriptionBuiltinTopicDataTypeSupport_register_type},
    {DDS_TOPIC_TYPE_NAME, DDS_TopicBuiltinTopicDataTypeSupport_register_type},
};
