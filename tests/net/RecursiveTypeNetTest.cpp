// A type that reaches itself, between two processes: each announces the
// type's identifiers, and each knows the other's endpoint by its type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "net/NetTestSupport.h"
#include "net/RecursiveTypeRoles.h"
#include "support/Fixture.h"
#include "typecode/TypeCodeFixture.h"

namespace nettest {

namespace {

// Owns what one peer process creates, so that each return of peerRole tears it down in one order:
// the participant, then the type support registered with it, then the type code the support was
// made from, and the factory last. The members start out null, so an early return after a failed
// step skips what was never made.
struct Peer {
    DDS_DomainParticipant *participant = nullptr;
    DDS_DynamicDataTypeSupport *support = nullptr;
    DDS_TypeCode *node = nullptr;
    ~Peer() {
        if (participant != nullptr) {
            // A participant that still holds topics, writers or readers is not deleted by the
            // factory, so they go first.
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        }
        if (support != nullptr) {
            DDS_DynamicDataTypeSupport_delete(support);
        }
        tctest::destroy(node);
        DDS_DomainParticipantFactory_finalize_instance();
    }
};

// "local", "other" or "none": what the reader's matched writer's type is
// to this participant.
std::string discoveredType(const Peer &peer, DDS_DataReader *reader) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize(&data);
    // Stays "unknown" when no match is listed or the publication's data cannot be read, which the
    // test tells apart from the three results above.
    std::string out = "unknown";
    // The length is checked before handle 0 is referenced. Looking at the first handle is enough,
    // because peerRole calls this once exactly one writer is matched.
    if (DDS_DataReader_get_matched_publications(reader, &handles) == DDS_RETCODE_OK &&
        DDS_InstanceHandleSeq_get_length(&handles) > 0 &&
        DDS_DomainParticipant_get_publication_data(
            peer.participant, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)) == DDS_RETCODE_OK) {
        // Built from this process's own type code, so "local" means that both processes came to
        // equal type objects on their own. This object is deleted here, while the discovered one
        // belongs to data and goes with its finalize.
        DDS_TypeObject *local = DDS_TypeObject_create_from_typecode(peer.node);
        // The order of the cases matters: a missing type object is ruled out before the
        // comparison. An equal type object without a type code still gives "other", as does a
        // failure to build the local one.
        out = data.type_object == nullptr ? "none"
              : local != nullptr && DDS_TypeObject_equal(data.type_object, local) && data.type_code != nullptr
                  ? "local"
                  : "other";
        if (local != nullptr) {
            DDS_TypeObject_delete(local);
        }
    }
    DDS_PublicationBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
    return out;
}

int peerRole(DDS_DomainId_t domain, const std::string &side) {
    Peer peer;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    // Replaces the default peers and empties the multicast addresses, so that discovery runs by
    // unicast over loopback. If either step fails no participant is created, and the check further
    // down ends the role with "FAILED type".
    const bool configured = DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers,
                                                                "builtin.udpv4://127.0.0.1", ',') == DDS_RETCODE_OK &&
                            DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    peer.participant =
        configured ? DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0) : nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    peer.node = tctest::makeRecursiveNode();
    peer.support = DDS_DynamicDataTypeSupport_new(peer.node, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    if (peer.participant == nullptr || peer.support == nullptr ||
        DDS_DynamicDataTypeSupport_register_type(peer.support, peer.participant, "Node") != DDS_RETCODE_OK) {
        say("FAILED type");
        return 1;
    }
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(peer.participant, "Forest", "Node", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    if (topic == nullptr) {
        say("FAILED topic");
        return 1;
    }
    // Any side other than "writer" runs as the reader.
    if (side == "writer") {
        DDS_DataWriter *writer =
            DDS_DomainParticipant_create_datawriter(peer.participant, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_PublicationMatchedStatus status;
        // A status that cannot be read counts as no match, for n = 0 as well, so a failed call
        // does not pass for the reader having left.
        const auto matched = [&](DDS_Long n) {
            return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                   status.current_count == n;
        };
        // The null check must come first, since matched() uses the writer. The 20 s end before the
        // test's 25 s wait for the line, so a failure is printed while the test still listens.
        if (writer == nullptr || !ddstest::waitFor([&] { return matched(1); }, std::chrono::seconds(20))) {
            say("FAILED match");
            return 1;
        }
        say("MATCHED");
        // Written until the reader leaves: the reader waits for one before it
        // goes, so that it does not leave before this side knew it.
        DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(peer.support);
        // Each poll writes the sample once more and then looks whether the reader is gone. The
        // count falls to 0 when the reader's process deletes its participant.
        ddstest::waitFor(
            [&] {
                DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(writer), sample, &DDS_HANDLE_NIL);
                return matched(0);
            },
            std::chrono::seconds(20));
        DDS_DynamicDataTypeSupport_delete_data(peer.support, sample);
        return 0;
    }
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
        peer.participant, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_SubscriptionMatchedStatus status;
    if (reader == nullptr || !ddstest::waitFor(
                                 [&] {
                                     return DDS_DataReader_get_subscription_matched_status(reader, &status) ==
                                                DDS_RETCODE_OK &&
                                            status.current_count == 1;
                                 },
                                 std::chrono::seconds(20))) {
        say("FAILED match");
        return 1;
    }
    say("MATCHED");
    // Asked while the match still stands: the writer keeps its endpoint until this reader leaves,
    // so its publication data can still be looked up.
    say("TYPE " + discoveredType(peer, reader));
    // The writer writes once it has matched this reader too.
    const bool written = ddstest::waitFor(
        [&] {
            // Fresh empty sequences for each try make take lend the reader's own buffers, which is
            // why a successful take is followed by return_loan before the sequences go out of
            // scope.
            DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            const bool took = DDS_DynamicDataReader_take(DDS_DynamicDataReader_narrow(reader), &data, &infos,
                                                         DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
            if (took) {
                DDS_DynamicDataReader_return_loan(DDS_DynamicDataReader_narrow(reader), &data, &infos);
            }
            return took;
        },
        std::chrono::seconds(20));
    return written ? 0 : 1;
}

}  // namespace

int recursiveTypeRole(const std::string &role, int argc, char **argv) {
    if (role != "rec-peer") {
        return -1;
    }
    // The domain and the side are argv[1] and argv[2]; without both the role ends with 2, apart
    // from the 1 of a failed run.
    if (argc < 3) {
        return 2;
    }
    return peerRole(static_cast<DDS_DomainId_t>(std::atoi(argv[1])), argv[2]);
}

namespace {

// Before its types had identifiers, a recursive type was announced by name
// alone, and the peer saw no type.
TEST(RecursiveTypeOnTheNetwork, PeersAnnounceItsIdentifiersAndKnowEachOthersEndpointsByIt) {
    // Gives a domain from 1 to 200, so that tests running side by side seldom meet: process 4321
    // gets 1 + 121 = 122. Both children get the same one, or they would never match.
    const std::string domain = std::to_string(1 + getpid() % 200);
    Child writer = spawnChild("rec-peer", {domain, "writer"});
    Child reader = spawnChild("rec-peer", {domain, "reader"});
    EXPECT_EQ(lineStarting(reader, "MATCHED", 25000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "TYPE", 5000), "TYPE local");
    EXPECT_EQ(lineStarting(writer, "MATCHED", 25000), "MATCHED");
    // The reader is awaited first because its leaving is what ends the writer.
    EXPECT_EQ(reader.wait(25000), 0);
    EXPECT_EQ(writer.wait(25000), 0);
}

}  // namespace

}  // namespace nettest
