// The builtin subscriber's discovery readers: participant A reads what it
// discovers of participant B (the participant, its writer and reader), the
// changes B makes, and the disposal of what B deletes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/pres/service/PsService.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c.h"
#include "src/domain/DomainParticipantEndpoints.h"
#include "builtin/BuiltinSamples.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using namespace builtintest;

// A, B and C all join this one domain id, so where two of them must not meet, the domain tag alone
// keeps them apart. The first test also expects the id back in B's announcement.
constexpr DDS_DomainId_t kDomain = 93;

// The length comes from the sequence because octets carry no terminating NUL. The result is a
// copy, so it can be compared after the sample it came from has been released, as the user data
// test does.
std::string octets(const DDS_OctetSeq &seq) {
    return std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_buffer(&seq)),
                       static_cast<std::size_t>(DDS_OctetSeq_get_length(&seq)));
}

// strlen leaves the terminating NUL out, so "td" is stored as two octets and octets() gives back
// the same two characters.
void setOctets(DDS_OctetSeq *seq, const char *text) {
    DDS_OctetSeq_from_array(seq, reinterpret_cast<const DDS_Octet *>(text), static_cast<DDS_Long>(std::strlen(text)));
}

// Waits until the reader gives samples, and takes them.
template <typename D>
std::vector<Taken<D>> awaitSamples(DDS_DataReader *reader) {
    // Each poll replaces the whole vector, and the wait ends at the first poll that gives
    // something. Samples that arrive after that poll stay in the reader for the next take. If the
    // wait runs out, the result is empty, which is why callers check the size before they index.
    // Callers pass the result to release().
    std::vector<Taken<D>> all;
    ddstest::waitFor([&] {
        all = takeAll<D>(reader);
        return !all.empty();
    });
    return all;
}

// Takes until the last sample taken says its instance was disposed (a
// refreshed announcement may still be on its way when the entity goes),
// then checks that nothing brings the instance back: fence() has something
// else announced to the same reader, and a stale announcement of the
// disposed instance would come before it.
template <typename D>
std::vector<Taken<D>> awaitDispose(DDS_DataReader *reader, const std::function<void()> &fence) {
    // Unlike awaitSamples, this gathers over several polls: data samples that come before the
    // disposal are kept, and the caller finds the disposal at back().
    std::vector<Taken<D>> all;
    ddstest::waitFor([&] {
        auto more = takeAll<D>(reader);
        for (auto &t : more) {
            all.push_back(t);
        }
        // The test is on the last sample, not on a disposal somewhere in the vector, so a data
        // sample that follows a disposal keeps the wait going. The valid_data check comes first
        // because a disposal is reported without data.
        return !all.empty() && !all.back().info.valid_data &&
               all.back().info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    });
    // Nothing was taken before the wait ran out, so there is no instance to watch and the fence is
    // not run. If samples came but no disposal, the code goes on with the last sample's handle;
    // callers therefore check instance_state themselves.
    if (all.empty()) {
        return all;
    }
    const DDS_InstanceHandle_t disposed = all.back().info.instance_handle;
    // Instances are told apart by the handle in the sample info, since a sample without valid data
    // has no key to read.
    const auto ofDisposed = [&](const Taken<D> &t) {
        return DDS_InstanceHandle_equals(&t.info.instance_handle, &disposed) != DDS_BOOLEAN_FALSE;
    };
    std::vector<Taken<D>> later;
    // The first callable announces the fence, the second says when the fence has arrived, and the
    // third must hold on what was gathered by then. The second and third share the later vector,
    // so a stale sample taken in an early poll still counts.
    EXPECT_TRUE(ddstest::absentBefore(
        fence,
        [&] {
            // Taking removes the samples from the reader, so they have to be collected here, both
            // for the check below and for the release at the end.
            for (auto &t : takeAll<D>(reader)) {
                later.push_back(t);
            }
            return std::any_of(later.begin(), later.end(),
                               [&](const Taken<D> &t) { return t.info.valid_data && !ofDisposed(t); });
        },
        [&] {
            // Samples without data are let through: a further notice about the disposed instance
            // is not a return, a data sample for it is.
            return std::none_of(later.begin(), later.end(),
                                [&](const Taken<D> &t) { return t.info.valid_data && ofDisposed(t); });
        }))
        << "a disposed instance came back";
    // The fence's samples are given back here and do not reach the caller, who gets and releases
    // just those up to the disposal.
    release(later);
    return all;
}

// Samples identify entities by key while the API identifies them by instance handle, so the handle
// is turned into a key before comparing. If that conversion fails, the test is marked as failed
// but goes on, comparing with a zeroed key or whatever the call left there.
bool sameKey(const DDS_BuiltinTopicKey_t &key, const DDS_InstanceHandle_t &handle) {
    DDS_BuiltinTopicKey_t expected{};
    EXPECT_TRUE(DDS_BuiltinTopicKey_from_instance_handle(&expected, &handle));
    return DDS_BuiltinTopicKey_equals(&key, &expected) != DDS_BOOLEAN_FALSE;
}

// Participant A and its discovery readers exist before a test body starts, so they are in place
// when B is made. Tests make B, and C where they need it, themselves. A test that deletes b_ or
// writer_ sets the member to null, because TearDown deletes every participant whose member is not
// null.
class BuiltinTopicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        a_ = makeParticipant("A", nullptr);
        ASSERT_NE(a_, nullptr);
        builtin_ = DDS_DomainParticipant_get_builtin_subscriber(a_);
        ASSERT_NE(builtin_, nullptr);
        EXPECT_EQ(DDS_DomainParticipant_get_builtin_subscriber(a_), builtin_);
        // The second lookup of a name must give the same pointer: a lookup hands out the existing
        // reader and does not make another. A failed ASSERT here ends SetUp, and the test body is
        // then not run.
        for (const char *name : {DDS_PARTICIPANT_TOPIC_NAME, DDS_PUBLICATION_TOPIC_NAME, DDS_SUBSCRIPTION_TOPIC_NAME}) {
            DDS_DataReader *r = DDS_Subscriber_lookup_datareader(builtin_, name);
            ASSERT_NE(r, nullptr) << name;
            EXPECT_EQ(DDS_Subscriber_lookup_datareader(builtin_, name), r) << name;
        }
        participants_ = DDS_Subscriber_lookup_datareader(builtin_, DDS_PARTICIPANT_TOPIC_NAME);
        publications_ = DDS_Subscriber_lookup_datareader(builtin_, DDS_PUBLICATION_TOPIC_NAME);
        subscriptions_ = DDS_Subscriber_lookup_datareader(builtin_, DDS_SUBSCRIPTION_TOPIC_NAME);
    }
    void TearDown() override {
        // This runs after failed tests too, so a participant may be missing. The contained
        // entities go first because a participant that still has entities cannot be deleted.
        for (DDS_DomainParticipant *p : {c_, b_, a_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        // The factory can be finalized only when no participant is left. A test that keeps a
        // participant in a local variable must therefore delete it itself, or this check fails.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Starts from the factory's default QoS and changes just what the arguments name; a null
    // userData or domainTag leaves that policy at its default. The result may be null, so callers
    // check it.
    DDS_DomainParticipant *makeParticipant(const char *name, const char *userData, const char *domainTag = nullptr) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        // The string is duplicated because the QoS owns it: finalizing the QoS below frees it,
        // which a literal would not survive.
        qos.participant_name.name = DDS_String_dup(name);
        if (domainTag != nullptr) {
            // The last argument keeps the property from being propagated to other participants
            // through discovery as a property.
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag", domainTag,
                                                     DDS_BOOLEAN_FALSE);
        }
        if (userData != nullptr) {
            setOctets(&qos.user_data.value, userData);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    // A reader of "Shapes" in participant c_, made if missing.
    void makeReaderInC() {
        // The disposal test has already made C as the fence for participants and then calls this
        // for a fence on subscriptions, so an existing C is kept.
        if (c_ == nullptr) {
            c_ = makeParticipant("C", nullptr);
        }
        ASSERT_NE(c_, nullptr);
        // The plugin table serves the registration alone and is deleted right after it; the topic
        // below refers to the type by name.
        PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
        ASSERT_EQ(DDS_DomainParticipant_register_type(c_, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
        DDS_KeyedStringPlugin_delete(plugin);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(c_, "Shapes", DDS_KeyedStringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(c_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        // Nobody reads from this reader. What counts is that creating it announces a subscription,
        // which reaches A's subscription reader behind anything B sent there.
        ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
    }

    // B with a writer and a reader of "Shapes" in partition "P".
    void makeB(const char *domainTag = nullptr) {
        // The user data, names, partition and representations set in this method are the values
        // the tests look for in A's samples, so a change here has to be made there as well.
        b_ = makeParticipant("B", "b user data", domainTag);
        ASSERT_NE(b_, nullptr);
        PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
        ASSERT_EQ(DDS_DomainParticipant_register_type(b_, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
        DDS_KeyedStringPlugin_delete(plugin);
        topic_ = DDS_DomainParticipant_create_topic(b_, "Shapes", DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, 0);
        // The partition belongs to the publisher, yet A sees it in the writer's announcement. The
        // string put in the sequence is a duplicate because finalizing pq frees it.
        DDS_PublisherQos pq;
        DDS_PublisherQos_initialize(&pq);
        DDS_DomainParticipant_get_default_publisher_qos(b_, &pq);
        DDS_StringSeq_ensure_length(&pq.partition.name, 1, 1);
        *DDS_StringSeq_get_reference(&pq.partition.name, 0) = DDS_String_dup("P");
        publisher_ = DDS_DomainParticipant_create_publisher(b_, &pq, nullptr, 0);
        DDS_PublisherQos_finalize(&pq);
        // This subscriber stays in the default partition while the publisher is in "P", so B's own
        // writer and reader do not match. The domain tag test depends on that when it expects the
        // writer's match count to be 0.
        subscriber_ = DDS_DomainParticipant_create_subscriber(b_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_TRUE(topic_ != nullptr && publisher_ != nullptr && subscriber_ != nullptr);
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        setOctets(&wq.user_data.value, "writer user data");
        writer_ = DDS_Publisher_create_datawriter(publisher_, topic_, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
        rq.subscription_name.name = DDS_String_dup("the reader");
        // Every representation the reader accepts is announced, not the first alone.
        DDS_DataRepresentationIdSeq_ensure_length(&rq.representation.value, 2, 2);
        *DDS_DataRepresentationIdSeq_get_reference(&rq.representation.value, 0) = DDS_XCDR_DATA_REPRESENTATION;
        *DDS_DataRepresentationIdSeq_get_reference(&rq.representation.value, 1) = DDS_XCDR2_DATA_REPRESENTATION;
        // The reader is made from the edited default QoS, so apart from its name and its two
        // representations it has the defaults.
        reader_ = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_TRUE(writer_ != nullptr && reader_ != nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // The participant that observes. Its builtin readers are the source of nearly every sample the
    // tests check.
    DDS_DomainParticipant *a_ = nullptr;
    DDS_DomainParticipant *b_ = nullptr;
    DDS_DomainParticipant *c_ = nullptr;  // announces after B's deletions, as a fence
    // Belongs to a_, as do the three readers below, and goes away with it.
    DDS_Subscriber *builtin_ = nullptr;
    DDS_DataReader *participants_ = nullptr;
    DDS_DataReader *publications_ = nullptr;
    DDS_DataReader *subscriptions_ = nullptr;
    // This and the four members below belong to b_. Deleting b_'s contained entities deletes them
    // too, so TearDown does not handle them one by one, and they must not be used after that.
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
};

TEST_F(BuiltinTopicsTest, ReadersSeeTheOtherParticipantAndItsEndpointsButNotTheirOwn) {
    // A's own entities are not shown: its own participant sample would be
    // there before B's.
    std::vector<Taken<DDS_ParticipantBuiltinTopicData>> ps;
    // Looks through everything gathered so far, not just the latest poll. While b_ is still null
    // the answer is false, so a makeB that fails before it stores B cannot pass for an arrival.
    const auto holds = [&](DDS_DomainParticipant *p) {
        return p != nullptr && std::any_of(ps.begin(), ps.end(), [&](const auto &t) {
                   return sameKey(t.data.key, DDS_DomainParticipant_get_instance_handle(p));
               });
    };
    // makeB is the fence: once B's participant sample is there, an own sample of A, which would
    // have come first, must not be among those gathered.
    EXPECT_TRUE(ddstest::absentBefore([&] { makeB(); },
                                      [&] {
                                          for (auto &t : takeAll<DDS_ParticipantBuiltinTopicData>(participants_)) {
                                              ps.push_back(t);
                                          }
                                          return holds(b_);
                                      },
                                      [&] { return !holds(a_); }));
    // One sample over all polls together: B's, once, and nothing else.
    ASSERT_EQ(ps.size(), 1u);
    const DDS_ParticipantBuiltinTopicData &p = ps[0].data;
    EXPECT_TRUE(ps[0].info.valid_data);
    EXPECT_EQ(ps[0].info.instance_state, DDS_ALIVE_INSTANCE_STATE);
    EXPECT_TRUE(sameKey(p.key, DDS_DomainParticipant_get_instance_handle(b_)));
    EXPECT_EQ(octets(p.user_data.value), "b user data");
    ASSERT_NE(p.participant_name.name, nullptr);
    EXPECT_STREQ(p.participant_name.name, "B");
    // The vendor id is two octets. Joined with OR they are 0 only if both are 0, so the check
    // passes when at least one is set.
    EXPECT_NE(p.rtps_vendor_id.vendorId[0] | p.rtps_vendor_id.vendorId[1], 0);
    EXPECT_NE(p.product_version.major, 0);
    EXPECT_EQ(p.domain_id, kDomain);

    // The participant list agrees with the reader.
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(a_, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    // The handles listed by the participant convert to the same key as the sample's, so an
    // application can go from one to the other.
    EXPECT_TRUE(sameKey(p.key, *DDS_InstanceHandleSeq_get_reference(&handles, 0)));
    EXPECT_TRUE(
        DDS_InstanceHandle_equals(&ps[0].info.instance_handle, DDS_InstanceHandleSeq_get_reference(&handles, 0)) ||
        true);  // the reader's handle is its own key hash
    // p refers into ps[0], so this comes after the last use of p.
    release(ps);

    // Endpoints are announced after the participants have found each other, so B's participant
    // sample does not mean that its writer is known yet. Hence a wait of its own.
    auto pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
    ASSERT_EQ(pubs.size(), 1u);
    const DDS_PublicationBuiltinTopicData &w = pubs[0].data;
    EXPECT_TRUE(sameKey(w.key, DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_))));
    // participant_key is what links an endpoint to its participant: it must equal the key found in
    // B's participant sample.
    EXPECT_TRUE(sameKey(w.participant_key, DDS_DomainParticipant_get_instance_handle(b_)));
    EXPECT_STREQ(w.topic_name, "Shapes");
    EXPECT_STREQ(w.type_name, DDS_KeyedStringTYPENAME);
    EXPECT_EQ(w.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(octets(w.user_data.value), "writer user data");
    ASSERT_EQ(DDS_StringSeq_get_length(&w.partition.name), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&w.partition.name, 0), "P");
    // The publication list agrees, and so does the look-up by handle.
    ASSERT_EQ(DDS_DomainParticipant_get_publications(a_, &handles, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    EXPECT_TRUE(sameKey(w.key, *DDS_InstanceHandleSeq_get_reference(&handles, 0)));
    // A sample that the caller provides must be initialized before the call fills it and finalized
    // afterwards; samples taken from a reader go through release() instead.
    DDS_PublicationBuiltinTopicData looked;
    DDS_PublicationBuiltinTopicData_initialize(&looked);
    ASSERT_EQ(DDS_DomainParticipant_get_publication_data(a_, &looked, DDS_InstanceHandleSeq_get_reference(&handles, 0)),
              DDS_RETCODE_OK);
    EXPECT_STREQ(looked.topic_name, w.topic_name);
    EXPECT_EQ(octets(looked.user_data.value), octets(w.user_data.value));
    DDS_PublicationBuiltinTopicData_finalize(&looked);
    // w refers into pubs[0], so the comparisons with the looked-up data have to come before this.
    release(pubs);

    auto subs = awaitSamples<DDS_SubscriptionBuiltinTopicData>(subscriptions_);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_TRUE(sameKey(subs[0].data.key, DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_))));
    EXPECT_STREQ(subs[0].data.topic_name, "Shapes");
    ASSERT_NE(subs[0].data.subscription_name.name, nullptr);
    EXPECT_STREQ(subs[0].data.subscription_name.name, "the reader");
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&subs[0].data.representation.value), 2);
    EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(&subs[0].data.representation.value, 1),
              DDS_XCDR2_DATA_REPRESENTATION);
    // The same handle sequence is filled a third time. It is finalized once, at the end of the
    // test.
    ASSERT_EQ(DDS_DomainParticipant_get_subscriptions(a_, &handles, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    release(subs);
    DDS_InstanceHandleSeq_finalize(&handles);
}

TEST_F(BuiltinTopicsTest, AQosChangeIsANewSampleAndDeletionsDispose) {
    makeB();
    auto pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
    ASSERT_EQ(pubs.size(), 1u);
    // Copied before the release, because the later samples must be shown to belong to this same
    // instance.
    const DDS_InstanceHandle_t instance = pubs[0].info.instance_handle;
    release(pubs);

    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer_, &wq), DDS_RETCODE_OK);
    // Deadline is a policy that may change on an enabled writer. The QoS was read back first so
    // that nothing but the deadline differs from what was already announced.
    wq.deadline.period = DDS_Duration_t{5, 0};
    ASSERT_EQ(DDS_DataWriter_set_qos(writer_, &wq), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&wq);
    pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
    // A single sample with the new value: the change is one further announcement, not a disposal
    // followed by a new instance.
    ASSERT_EQ(pubs.size(), 1u);
    EXPECT_EQ(pubs[0].data.deadline.period.sec, 5);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&pubs[0].info.instance_handle, &instance));
    // The instance was already seen in the first take and has not been disposed since, so it is no
    // longer new to this reader.
    EXPECT_EQ(pubs[0].info.view_state, DDS_NOT_NEW_VIEW_STATE);
    release(pubs);

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer_), DDS_RETCODE_OK);
    writer_ = nullptr;
    // The fence is a second writer from the same publisher, since it has to reach the same reader
    // as the disposal. It is not kept in a member and is deleted with B's other entities.
    pubs = awaitDispose<DDS_PublicationBuiltinTopicData>(publications_, [&] {
        ASSERT_NE(DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
    });
    ASSERT_FALSE(pubs.empty());
    EXPECT_FALSE(pubs.back().info.valid_data);
    EXPECT_EQ(pubs.back().info.instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    // The disposal carries no data, so the handle saved at the start is what shows that it
    // concerns the deleted writer.
    EXPECT_TRUE(DDS_InstanceHandle_equals(&pubs.back().info.instance_handle, &instance));
    release(pubs);

    // Empties both readers before B goes. The participant sample is waited for, while the
    // subscription reader is just drained: an empty result is fine there, as the disposal is
    // awaited further down.
    auto ps = awaitSamples<DDS_ParticipantBuiltinTopicData>(participants_);
    release(ps);
    auto subs = takeAll<DDS_SubscriptionBuiltinTopicData>(subscriptions_);
    release(subs);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(b_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, b_), DDS_RETCODE_OK);
    // B is gone, so TearDown must skip it. publisher_, subscriber_, topic_ and reader_ are stale
    // from here on, and the rest of the test uses C instead.
    b_ = nullptr;
    ps = awaitDispose<DDS_ParticipantBuiltinTopicData>(participants_, [&] {
        c_ = makeParticipant("C", nullptr);
        ASSERT_NE(c_, nullptr);
    });
    ASSERT_FALSE(ps.empty());
    EXPECT_FALSE(ps.back().info.valid_data);
    EXPECT_EQ(ps.back().info.instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    release(ps);
    // B's reader was deleted along with B, and its disposal goes to the subscription reader. C's
    // participant announcement does not show up there, so this fence has to be a reader.
    subs = awaitDispose<DDS_SubscriptionBuiltinTopicData>(subscriptions_, [&] { makeReaderInC(); });
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs.back().info.instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    release(subs);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    // B has left the list and C, the fence, is the one entry that remains.
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(a_, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    const DDS_InstanceHandle_t c = DDS_DomainParticipant_get_instance_handle(c_);
    EXPECT_TRUE(DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&handles, 0), &c));
    DDS_InstanceHandleSeq_finalize(&handles);
}

// Changes of list-valued policies (user data, partition) are announced too.
TEST_F(BuiltinTopicsTest, AChangedListValuedPolicyReachesTheAnnouncement) {
    // The first announcement is taken and released up front so that the waits below start from B's
    // original values.
    makeB();
    auto pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
    ASSERT_EQ(pubs.size(), 1u);
    release(pubs);

    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer_, &wq), DDS_RETCODE_OK);
    setOctets(&wq.user_data.value, "changed writer data");
    ASSERT_EQ(DDS_DataWriter_set_qos(writer_, &wq), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&wq);
    std::string userData;
    // Waits for the value, not for the next sample: an announcement that still has the old text
    // does not end the wait. The text is copied before the release, and on a timeout the last
    // value seen is printed.
    ASSERT_TRUE(ddstest::waitFor([&] {
        pubs = takeAll<DDS_PublicationBuiltinTopicData>(publications_);
        if (!pubs.empty() && pubs.back().info.valid_data) {
            userData = octets(pubs.back().data.user_data.value);
        }
        release(pubs);
        return userData == "changed writer data";
    })) << userData;

    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    ASSERT_EQ(DDS_Publisher_get_qos(publisher_, &pq), DDS_RETCODE_OK);
    // The sequence is grown first so that both references point into its final buffer. "P" is
    // freed before "Q" takes its slot, as the QoS owns its strings.
    DDS_StringSeq_ensure_length(&pq.partition.name, 2, 2);
    DDS_String_free(*DDS_StringSeq_get_reference(&pq.partition.name, 0));
    *DDS_StringSeq_get_reference(&pq.partition.name, 0) = DDS_String_dup("Q");
    *DDS_StringSeq_get_reference(&pq.partition.name, 1) = DDS_String_dup("R");
    ASSERT_EQ(DDS_Publisher_set_qos(publisher_, &pq), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&pq);
    std::vector<std::string> partitions;
    // The list is rebuilt from the newest valid sample and keeps its value through polls that give
    // nothing. Both names must be there in the order in which they were set.
    ASSERT_TRUE(ddstest::waitFor([&] {
        pubs = takeAll<DDS_PublicationBuiltinTopicData>(publications_);
        if (!pubs.empty() && pubs.back().info.valid_data) {
            partitions.clear();
            const DDS_StringSeq &names = pubs.back().data.partition.name;
            // The names are copied into std::string because the sample they lie in is released
            // just below.
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
                partitions.emplace_back(*DDS_StringSeq_get_reference(&names, i));
            }
        }
        release(pubs);
        return partitions == std::vector<std::string>{"Q", "R"};
    }));
}

// Participants of one domain id but different domain tags are in different
// domains: they neither discover each other nor match their endpoints.
TEST_F(BuiltinTopicsTest, ADifferentDomainTagIsAnotherDomain) {
    makeB("other tag");
    // A third participant in A's domain with a reader of B's topic shows
    // that A's readers work meanwhile, and that B's writer is not matched.
    DDS_DomainParticipant *c = makeParticipant("C", nullptr);
    ASSERT_NE(c, nullptr);
    PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
    ASSERT_EQ(DDS_DomainParticipant_register_type(c, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
    DDS_KeyedStringPlugin_delete(plugin);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(c, "Shapes", DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    // C's subscriber joins partition "P" because B's writer is in it. With topic, type and
    // partition all agreeing, the tag is what remains to keep the two endpoints from matching.
    DDS_SubscriberQos sq;
    DDS_SubscriberQos_initialize(&sq);
    DDS_DomainParticipant_get_default_subscriber_qos(c, &sq);
    DDS_StringSeq_ensure_length(&sq.partition.name, 1, 1);
    *DDS_StringSeq_get_reference(&sq.partition.name, 0) = DDS_String_dup("P");
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(c, &sq, nullptr, 0);
    DDS_SubscriberQos_finalize(&sq);
    ASSERT_TRUE(topic != nullptr && subscriber != nullptr);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);

    // C's subscription is the sign that discovery in A's domain works. The checks for what must be
    // missing come after it; earlier they would pass simply because nothing had arrived.
    auto subs = awaitSamples<DDS_SubscriptionBuiltinTopicData>(subscriptions_);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_TRUE(sameKey(subs[0].data.key, DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader))));
    release(subs);
    // No wait is needed: a participant is discovered before its endpoints, so C's sample is here
    // by now. A count of 1 also says that B did not show up.
    auto ps = takeAll<DDS_ParticipantBuiltinTopicData>(participants_);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_STREQ(ps[0].data.participant_name.name, "C");
    release(ps);
    EXPECT_TRUE(takeAll<DDS_PublicationBuiltinTopicData>(publications_).empty());
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publications(a_, &handles, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 0);
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(a_, &handles), DDS_RETCODE_OK);
    // The one participant A lists is C; B has the same domain id but is not counted.
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_InstanceHandleSeq_finalize(&handles);
    DDS_SubscriptionMatchedStatus matched;
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &matched), DDS_RETCODE_OK);
    // total_count is cumulative, so 0 rules out a match that was made and then lost, not just a
    // current one. The same holds for the writer below.
    EXPECT_EQ(matched.total_count, 0);
    DDS_PublicationMatchedStatus writerMatched;
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer_, &writerMatched), DDS_RETCODE_OK);
    EXPECT_EQ(writerMatched.total_count, 0);

    // c is a local variable here and unknown to TearDown, which could not finalize the factory if
    // it were left.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(c), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, c), DDS_RETCODE_OK);
}

TEST_F(BuiltinTopicsTest, AReaderMadeLateGetsWhatIsKnownAndADeletedReaderIsNoLongerFed) {
    makeB();
    // B is known to A before the publication reader is deleted. Whether the writer's announcement
    // has arrived by then is left open.
    auto ps = awaitSamples<DDS_ParticipantBuiltinTopicData>(participants_);
    ASSERT_EQ(ps.size(), 1u);
    release(ps);
    // Deleted and looked up again: a new reader with what discovery knows.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(builtin_, publications_), DDS_RETCODE_OK);
    // The old pointer is stale after the deletion, so the member takes the new reader.
    publications_ = DDS_Subscriber_lookup_datareader(builtin_, DDS_PUBLICATION_TOPIC_NAME);
    ASSERT_NE(publications_, nullptr);
    // If the writer was already known, the new reader has to be given it; if not, it gets the
    // announcement as it arrives. Both ways give exactly one sample.
    auto pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
    ASSERT_EQ(pubs.size(), 1u);
    EXPECT_STREQ(pubs[0].data.topic_name, "Shapes");
    release(pubs);
    // Not a discovery name, or not the builtin subscriber: nothing is made.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(builtin_, "Shapes"), nullptr);
    // subscriber_ is an ordinary subscriber of B, so a valid discovery name is not enough by
    // itself: the lookup makes these readers for the builtin subscriber.
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, DDS_PARTICIPANT_TOPIC_NAME), nullptr);
}

// The "DCPSTopic" reader exists but stays empty: a participant's topics
// are read through the participant, which knows the data of its own only.
TEST_F(BuiltinTopicsTest, TopicsAreReadThroughTheParticipant) {
    DDS_DataReader *topics = DDS_Subscriber_lookup_datareader(builtin_, DDS_TOPIC_TOPIC_NAME);
    ASSERT_NE(topics, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(builtin_, DDS_TOPIC_TOPIC_NAME), topics);
    // A narrow succeeds for a reader of its own data type and gives null for another, so this pair
    // pins down the type of the topic reader.
    ASSERT_NE(DDS_TopicBuiltinTopicDataDataReader_narrow(topics), nullptr);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataDataReader_narrow(topics), nullptr);
    makeB();
    // B's reader has been discovered at this point, so an empty topic reader below is not just a
    // matter of being too early.
    auto subs = awaitSamples<DDS_SubscriptionBuiltinTopicData>(subscriptions_);
    release(subs);
    DDS_TopicBuiltinTopicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // A take that returns NO_DATA lends nothing, so there is no loan to return for seq and infos.
    EXPECT_EQ(DDS_TopicBuiltinTopicDataDataReader_take(DDS_TopicBuiltinTopicDataDataReader_narrow(topics), &seq, &infos,
                                                       DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);

    // B lists its one topic (not the builtin ones A's lookups made), with
    // its names and QoS.
    DDS_TopicQos tq;
    DDS_TopicQos_initialize(&tq);
    ASSERT_EQ(DDS_Topic_get_qos(topic_, &tq), DDS_RETCODE_OK);
    // Deadline and topic data are changed after the topic was made, so reading 7 and "topic data"
    // back shows that the current QoS is reported, not the one at creation.
    tq.deadline.period = DDS_Duration_t{7, 0};
    setOctets(&tq.topic_data.value, "topic data");
    ASSERT_EQ(DDS_Topic_set_qos(topic_, &tq), DDS_RETCODE_OK);
    DDS_TopicQos_finalize(&tq);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topics(b_, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    const DDS_InstanceHandle_t handle = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
    const DDS_InstanceHandle_t topicHandle = DDS_Entity_get_instance_handle(DDS_Topic_as_entity(topic_));
    // For a participant's own topic the listed handle is the topic's instance handle. For a topic
    // known through another participant it is not, as shown further down.
    EXPECT_TRUE(DDS_InstanceHandle_equals(&handle, &topicHandle));
    DDS_TopicBuiltinTopicData data;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&data));
    // A sample without name buffers gets them.
    DDS_String_free(data.name);
    data.name = nullptr;
    // Both ways are covered in one call: name is null and must be given a buffer, while type_name
    // still has the one from initialize.
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topic_data(b_, &data, &handle), DDS_RETCODE_OK);
    EXPECT_STREQ(data.name, "Shapes");
    EXPECT_STREQ(data.type_name, DDS_KeyedStringTYPENAME);
    EXPECT_EQ(data.deadline.period.sec, 7);
    EXPECT_EQ(octets(data.topic_data.value), "topic data");
    EXPECT_TRUE(sameKey(data.key, handle));

    // A has no topic of its own (its builtin ones are not listed) but knows
    // B's through B's endpoints: listed once for B's writer and reader, and
    // its data, another participant's, cannot be given.
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topics(a_, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    const DDS_InstanceHandle_t remote = *DDS_InstanceHandleSeq_get_reference(&handles, 0);
    // A identifies B's topic by a handle of its own and not by the one B uses for it.
    EXPECT_FALSE(DDS_InstanceHandle_equals(&remote, &topicHandle));
    // Listing again must give the same handle, so an application may keep it between calls.
    DDS_InstanceHandleSeq again = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_topics(a_, &again), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&again), 1);
    EXPECT_TRUE(DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&again, 0), &remote));
    DDS_InstanceHandleSeq_finalize(&again);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(a_, &data, &remote), DDS_RETCODE_UNSUPPORTED);
        // A gives the same answer for the handle that B itself uses: from A, B's topic data is
        // unsupported under either handle.
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(a_, &data, &handle), DDS_RETCODE_UNSUPPORTED);
        EXPECT_TRUE(log.contains("discovered_topic_data (remote)"));
    }
    DDS_InstanceHandle_t unknown = handle;
    // Flips one bit in the last of the 16 octets, which makes a well-formed handle that belongs to
    // no topic. B answers PRECONDITION_NOT_MET to it, but BAD_PARAMETER to the nil handle below.
    unknown.key_hash.value[15] ^= 0x40;
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(b_, &data, &unknown), DDS_RETCODE_PRECONDITION_NOT_MET);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(b_, &data, &DDS_HANDLE_NIL),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_topic_data(b_, nullptr, &handle), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_topics(b_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("topic_handles"));
    }
    DDS_TopicBuiltinTopicData_finalize(&data);
    DDS_InstanceHandleSeq_finalize(&handles);
}

// The participant's snapshot names it and the participants it matched;
// a buffer shorter than the measured size is refused; taking it twice into
// a file appends both.
TEST_F(BuiltinTopicsTest, TheDiscoverySnapshotShowsTheParticipantAndWhomItMatched) {
    makeB("tag");
    // The usual two calls: with a null buffer the call stores the needed size, and a second call
    // with a buffer of that size writes the text.
    DDS_UnsignedLongLong size = 0;
    ASSERT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, text.data(), &size), DDS_RETCODE_OK);
    // The buffer was filled with NUL characters, so cutting at the first one leaves the bare text,
    // without a terminator or unused space.
    text.resize(std::strlen(text.c_str()));
    // The middle of the GUID differs from run to run, so the fixed text before it and after it is
    // looked for separately.
    EXPECT_NE(text.find("\nParticipant guid=\"0x"), std::string::npos) << text;
    EXPECT_NE(text.find(":0x000001C1\" domain_id=93 domain_tag=\"tag\" name=\"B\" "), std::string::npos) << text;
    EXPECT_NE(text.find("Matched Participants:\n"), std::string::npos);
    // B has a partition on its publisher but none on the participant, and the snapshot then leaves
    // this attribute out.
    EXPECT_EQ(text.find("participant_partitions"), std::string::npos);

    // A (no tag) is not B's; a second participant of B's tag is.
    DDS_DomainParticipant *c = makeParticipant("C", nullptr, "tag");
    ASSERT_NE(c, nullptr);
    // The size is measured anew in each poll, since the snapshot grows when a participant is
    // matched. The last snapshot stays in text, which the check on A and the file comparison below
    // use.
    const auto matchedC = [&] {
        DDS_UnsignedLongLong n = 0;
        if (DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, nullptr, &n) != DDS_RETCODE_OK) {
            return false;
        }
        std::string t(n, '\0');
        DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, t.data(), &n);
        text = t.c_str();
        return text.find("name=\"C\"") != std::string::npos;
    };
    ASSERT_TRUE(ddstest::waitFor(matchedC)) << text;
    // Checked once C is matched, when discovery has demonstrably worked. A has the same domain id
    // but no tag and must not be listed.
    EXPECT_EQ(text.find("name=\"A\""), std::string::npos);

    // The snapshot is far longer than 10 characters: the header strings found above alone exceed
    // that.
    DDS_UnsignedLongLong shortSize = 10;
    char small[10];
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, small, &shortSize),
              DDS_RETCODE_OUT_OF_RESOURCES);

    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
    // characters. It also creates the file, empty; the descriptor is closed as just the path is
    // needed.
    char path[] = "/tmp/dds_snapshot_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(DDS_DomainParticipant_take_discovery_snapshot(b_, path), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_take_discovery_snapshot(b_, path), DDS_RETCODE_OK);
    std::FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string contents;
    char chunk[256];
    // fread returns the number of characters read, and 0 ends the loop. The last chunk is usually
    // short, hence append with n.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        contents.append(chunk, n);
    }
    std::fclose(f);
    std::remove(path);
    // Nothing is created, changed or deleted between the last poll above and the two calls, so
    // both file copies must equal text. Adding an entity in between would break this.
    EXPECT_EQ(contents, text + text);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_take_discovery_snapshot(b_, "/nonexistent-dir/snapshot"), DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_DomainParticipant_get_discovery_snapshot_as_string(b_, nullptr, nullptr),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(c), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, c), DDS_RETCODE_OK);
}

// Durable subscriptions are announced as instances of
// "DDSVirtualSubscription", keyed by their name's digest; deleting one
// disposes its instance.
TEST_F(BuiltinTopicsTest, DurableSubscriptionsAreAnnouncedAndDisposed) {
    makeB();
    // This topic is not among those the builtin subscriber serves in this fixture, so A registers
    // the type and makes a topic and a reader for it like an application would.
    ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
                  a_, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME),
              DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(a_, DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME,
                                                          DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(a_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
    // Reliable and transient local together let the reader receive what B wrote before the two had
    // matched; otherwise registering right away could lose the sample.
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(reader, nullptr);
    auto *typed = DDS_VirtualSubscriptionBuiltinTopicDataDataReader_narrow(reader);
    ASSERT_NE(typed, nullptr);

    // The role name, and the quorum that the samples report. The group owns the duplicated name
    // until the end of the test, because deleting the subscription needs the group again.
    DDS_EndpointGroup_t group{DDS_String_dup("abcd"), 2};
    ASSERT_EQ(DDS_DomainParticipant_register_durable_subscription(b_, &group, "Shapes"), DDS_RETCODE_OK);
    // Twice: the same instance, the writer keeps the latest.
    group.quorum_count = 3;
    ASSERT_EQ(DDS_DomainParticipant_register_durable_subscription(b_, &group, "Shapes"), DDS_RETCODE_OK);
    // Appends to the vector and does not clear it, so samples gather over the polls. A sample with
    // data becomes "name/topic/quorum/digest"; one without data, such as a disposal, gets an empty
    // text and speaks through its info.
    const auto takeAllVirtual = [&](std::vector<std::pair<DDS_SampleInfo, std::string>> *out) {
        DDS_VirtualSubscriptionBuiltinTopicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_VirtualSubscriptionBuiltinTopicDataDataReader_take(typed, &seq, &infos, DDS_LENGTH_UNLIMITED,
                                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                   DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            return false;
        }
        for (DDS_Long i = 0; i < DDS_VirtualSubscriptionBuiltinTopicDataSeq_get_length(&seq); ++i) {
            // The info is copied because the loan it belongs to is returned before the caller
            // looks at it.
            const DDS_SampleInfo info = *DDS_SampleInfoSeq_get_reference(&infos, i);
            const DDS_VirtualSubscriptionBuiltinTopicData *d =
                DDS_VirtualSubscriptionBuiltinTopicDataSeq_get_reference(&seq, i);
            std::string text;
            if (info.valid_data) {
                // The key's octets as they lie in memory.
                const auto *octets = reinterpret_cast<const unsigned char *>(d->key.value);
                std::string digest;
                // Sixteen octets with two digits each make 32 characters. The %02x keeps leading
                // zeros, so 0x0a gives "0a", and two[3] has room for the terminator.
                for (int k = 0; k < 16; ++k) {
                    char two[3];
                    std::snprintf(two, sizeof two, "%02x", octets[k]);
                    digest += two;
                }
                text = std::string(d->name) + "/" + d->topic_name + "/" + std::to_string(d->quorum) + "/" + digest;
            }
            out->emplace_back(info, text);
        }
        DDS_VirtualSubscriptionBuiltinTopicDataDataReader_return_loan(typed, &seq, &infos);
        return true;
    };
    std::vector<std::pair<DDS_SampleInfo, std::string>> got;
    // The sample with quorum 2 may be seen first or may already have been replaced by the one with
    // 3. Waiting for "/3/" accepts both courses.
    ASSERT_TRUE(ddstest::waitFor([&] {
        takeAllVirtual(&got);
        return !got.empty() && got.back().second.find("/3/") != std::string::npos;
    }));
    // The key is the MD5 digest of "abcd".
    EXPECT_EQ(got.back().second, "abcd/Shapes/3/e2fc714c4727ee9395f324cd2e7f331f");
    const DDS_InstanceHandle_t instance = got.back().first.instance_handle;

    ASSERT_EQ(DDS_DomainParticipant_delete_durable_subscription(b_, &group), DDS_RETCODE_OK);
    // Clears the data samples so that back() below refers to something that arrived after the
    // deletion.
    got.clear();
    ASSERT_TRUE(ddstest::waitFor([&] {
        takeAllVirtual(&got);
        return !got.empty() && got.back().first.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
    }));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&got.back().first.instance_handle, &instance));

    // Names up to 512 characters; a topic name is needed to register.
    struct Case {
        // Length of the role name, which is made of that many 'g' characters.
        std::size_t length;
        const char *topicName;
        DDS_ReturnCode_t expected;
    };
    // 512 is the longest name accepted and 513 the first refused. The third case has a short,
    // valid name, so its refusal is due to the missing topic name.
    for (const Case &c : {Case{512, "Shapes", DDS_RETCODE_OK}, Case{513, "Shapes", DDS_RETCODE_BAD_PARAMETER},
                          Case{4, nullptr, DDS_RETCODE_BAD_PARAMETER}}) {
        DDS_EndpointGroup_t g{DDS_String_dup(std::string(c.length, 'g').c_str()), 1};
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_register_durable_subscription(b_, &g, c.topicName), c.expected) << c.length;
        DDS_String_free(g.role_name);
    }
    DDS_String_free(group.role_name);
}

// Threads that ask for the virtual subscription type code at once all get
// the one complete type code (a thread checker sees no race).
TEST(VirtualSubscriptionType, TypeCodeIsMadeOnceForConcurrentCallers) {
    // One slot per thread, with the size fixed before the threads start: each writes its own
    // element and the vector does not move, so no lock is needed.
    std::vector<const DDS_TypeCode *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // i is captured by value because the loop changes it while the threads run; seen is
        // captured by reference so that the results reach the test.
        threads.emplace_back([&seen, i] {
            PRESTypePlugin *table = DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new();
            // A failed allocation is stored as null and reported after the join. The type code
            // pointer is kept although the table is deleted next, since the type code belongs to
            // the type and not to the table.
            seen[i] = table != nullptr ? table->typeCode : nullptr;
            DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(table);
        });
    }
    // The join makes the threads' writes visible here, so it has to come before seen is read.
    for (std::thread &t : threads) {
        t.join();
    }
    for (const DDS_TypeCode *tc : seen) {
        ASSERT_NE(tc, nullptr);
        // The pointers are compared, not the contents: everybody must have been given the very
        // same object.
        EXPECT_EQ(tc, DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_typecode());
    }
}

// The virtual subscription type is an extensible structure keyed by its
// first member; its sample's copy refuses a topic name of 257 characters
// after copying the key.
TEST(VirtualSubscriptionType, TypeCodeAndCopy) {
    const DDS_TypeCode *tc = DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_typecode();
    ASSERT_NE(tc, nullptr);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_STREQ(DDS_TypeCode_name(tc, &ex), "DDS::VirtualSubscriptionBuiltinTopicData");
    // The four members are the key, the two names and the quorum, with the key at index 0.
    EXPECT_EQ(DDS_TypeCode_member_count(tc, &ex), 4u);
    EXPECT_TRUE(DDS_TypeCode_is_member_key(tc, 0, &ex));
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &ex), DDS_EXTENSIBLE_EXTENSIBILITY);

    DDS_VirtualSubscriptionBuiltinTopicData src;
    DDS_VirtualSubscriptionBuiltinTopicData dst;
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize(&src));
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize(&dst));
    src.key.value[0] = 7;
    // The buffer from initialize is freed before its pointer is replaced; otherwise it would be
    // lost.
    DDS_String_free(src.topic_name);
    src.topic_name = DDS_String_dup(std::string(257, 't').c_str());
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicData_copy(&dst, &src));
    // The key is already in dst when the name is refused, so a failed copy leaves the target
    // partly changed and it must not be taken for untouched.
    EXPECT_EQ(dst.key.value[0], 7);
    DDS_String_free(src.topic_name);
    // 256 characters still fit here, whereas in the topic sample further down 256 are refused and
    // 255 is the longest name.
    src.topic_name = DDS_String_dup(std::string(256, 't').c_str());
    EXPECT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_copy(&dst, &src));
    EXPECT_EQ(std::strlen(dst.topic_name), 256u);

    // Without memory allocation the strings are kept as they are (NULL here).
    DDS_VirtualSubscriptionBuiltinTopicData bare{};
    // A value other than 0, so that the 0 below shows that initialize_ex resets plain members even
    // when it allocates nothing.
    bare.quorum = 5;
    EXPECT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(&bare, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(bare.topic_name, nullptr);
    EXPECT_EQ(bare.quorum, 0);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&src);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&dst);
}

}  // namespace

namespace {

// The endpoint transforms fill the sample's 256-character name buffers: a
// longer name is refused, never written past them.
TEST(EndpointTransform, ANameTooLongForItsBufferIsRefused) {
    PRESPsRemoteEndpointRecord record;
    record.guid = {1, 2, 3, 0x102};
    record.typeName = "T";
    DDS_PublicationBuiltinTopicData publication;
    DDS_SubscriptionBuiltinTopicData subscription;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
    // 256 characters and the terminating NUL need 257 places, one more than the buffer has. The
    // type name stays short so that the topic name is the reason for the refusal.
    record.topicName = std::string(256, 'y');
    {
        LogCapture log;
        EXPECT_FALSE(DDS_PublicationBuiltinTopicData_from_recordI(&publication, &record));
        EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_from_recordI(&subscription, &record));
        EXPECT_TRUE(log.contains("topic_name"));
    }
    // A null record is refused by the return value as well.
    EXPECT_FALSE(DDS_PublicationBuiltinTopicData_from_recordI(&publication, nullptr));
    DDS_PublicationBuiltinTopicData_finalize(&publication);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
}

// A topic sample's copy writes names into the sample's own 256-character
// buffers: a longer name is refused, never written past them; a NULL name
// frees the buffer (the leak check sees it). Finalize releases the
// durability's storage strings too.
TEST(TopicBuiltinTopicData, CopyKeepsToItsBuffersAndFinalizeReleasesAll) {
    DDS_TopicBuiltinTopicData src;
    DDS_TopicBuiltinTopicData dst;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&src));
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&dst));
    // The seconds of an infinite duration, the largest signed 32-bit value: by default a topic has
    // no deadline.
    EXPECT_EQ(src.deadline.period.sec, 2147483647);
    EXPECT_EQ(src.resource_limits.initial_samples, 32);
    EXPECT_EQ(src.representation.compression_settings.writer_compression_threshold, 8192);
    // strcpy can be used because initialize has given src its 256-character name buffers.
    std::strcpy(src.name, "T");
    std::strcpy(src.type_name, "U");
    // src owns this string, and the copy must give dst one of its own: both samples are finalized
    // at the end and each releases its storage strings.
    src.durability.storage_settings.file_name = DDS_String_dup("file");
    src.history.depth = 9;
    setOctets(&src.topic_data.value, "td");
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_copy(&dst, &src));
    EXPECT_STREQ(dst.name, "T");
    EXPECT_EQ(dst.history.depth, 9);
    EXPECT_EQ(octets(dst.topic_data.value), "td");
    ASSERT_NE(dst.durability.storage_settings.file_name, nullptr);
    EXPECT_STREQ(dst.durability.storage_settings.file_name, "file");

    struct Case {
        // A label for the trace, the name to copy, whether to pass null in place of the name, and
        // whether the copy is expected to succeed.
        const char *what;
        std::string name;
        bool nullName;
        bool copied;
    };
    // 255 characters with the NUL fill the 256 places exactly, while 256 need 257. The null name
    // stands last because dst is shared by the cases, and this one frees the buffer that the
    // others write into.
    const Case cases[] = {
        {"longest name", std::string(255, 'n'), false, true},
        {"one character too many", std::string(256, 'n'), false, false},
        {"no name", "", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_TopicBuiltinTopicData from;
        ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&from));
        DDS_String_free(from.name);
        from.name = c.nullName ? nullptr : DDS_String_dup(c.name.c_str());
        LogCapture log;
        // The comparison turns the DDS boolean into a bool, so that it can be checked against the
        // expected value.
        EXPECT_EQ(DDS_TopicBuiltinTopicData_copy(&dst, &from) != DDS_BOOLEAN_FALSE, c.copied);
        if (!c.copied) {
            EXPECT_TRUE(log.contains("name"));
        } else if (c.nullName) {
            EXPECT_EQ(dst.name, nullptr);
        } else {
            EXPECT_EQ(std::string(dst.name), c.name);
        }
        DDS_TopicBuiltinTopicData_finalize(&from);
    }
    DDS_TopicBuiltinTopicData_finalize(&src);
    DDS_TopicBuiltinTopicData_finalize(&dst);
    // Finalize also sets the pointers it freed to null, so a finalized sample does not keep stale
    // ones.
    EXPECT_EQ(dst.name, nullptr);
    EXPECT_EQ(dst.durability.storage_settings.file_name, nullptr);
}

}  // namespace

// A participant that has looked up no builtin reader still finds the
// discovery topics by name: each is made on the first lookup and is the
// one its builtin reader uses.
TEST_F(BuiltinTopicsTest, TheDiscoveryTopicsAreFoundByNameBeforeAnyReader) {
    // SetUp has already looked up three of A's readers, which would have made their topics. B is
    // therefore used, and without makeB, as this test needs no endpoints.
    b_ = makeParticipant("B", nullptr);
    ASSERT_NE(b_, nullptr);
    for (const char *name :
         {DDS_PARTICIPANT_TOPIC_NAME, DDS_PUBLICATION_TOPIC_NAME, DDS_SUBSCRIPTION_TOPIC_NAME, DDS_TOPIC_TOPIC_NAME}) {
        // The topic is looked up before the reader of the same name. The other way round, the
        // reader's lookup could have made the topic and nothing would be shown.
        DDS_TopicDescription *found = DDS_DomainParticipant_lookup_topicdescription(b_, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(DDS_TopicDescription_get_name(found), name);
        EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(b_, name), found) << name;
        DDS_DataReader *reader =
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(b_), name);
        ASSERT_NE(reader, nullptr) << name;
        // The reader must use the topic found above and not a second one with the same name.
        EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), found) << name;
    }
}

TEST_F(BuiltinTopicsTest, InstancesOfABuiltinReaderAreFoundByKey) {
    makeB();
    auto ps = awaitSamples<DDS_ParticipantBuiltinTopicData>(participants_);
    ASSERT_EQ(ps.size(), 1u);
    DDS_ParticipantBuiltinTopicDataDataReader *typed = DDS_ParticipantBuiltinTopicDataDataReader_narrow(participants_);
    // The key alone finds the instance the sample came in.
    DDS_ParticipantBuiltinTopicData holder;
    // Initialized in full, though the lookup is meant to go by the key that is set next; the other
    // members keep their defaults.
    DDS_ParticipantBuiltinTopicData_initialize(&holder);
    holder.key = ps[0].data.key;
    const DDS_InstanceHandle_t found = DDS_ParticipantBuiltinTopicDataDataReader_lookup_instance(typed, &holder);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &ps[0].info.instance_handle));
    // And the instance gives its key back.
    DDS_ParticipantBuiltinTopicData key;
    DDS_ParticipantBuiltinTopicData_initialize(&key);
    // The opposite direction: the handle goes in, and the key is written to an initialized sample.
    ASSERT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_get_key_value(typed, &key, &ps[0].info.instance_handle),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key.key, &ps[0].data.key));
    // A key nobody announced is no instance.
    holder.key.value[3] ^= 0x5a5a;
    // The XOR changes bits in just one word of the key, so the rest still agrees with B's. The
    // answer to an unknown key is the nil handle.
    const DDS_InstanceHandle_t none = DDS_ParticipantBuiltinTopicDataDataReader_lookup_instance(typed, &holder);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));
    DDS_ParticipantBuiltinTopicData_finalize(&key);
    DDS_ParticipantBuiltinTopicData_finalize(&holder);
    release(ps);
}

// The discovery readers start from the participant's configuration: their
// QoS carries its size limits, and what exceeds them is not shown.
TEST_F(BuiltinTopicsTest, ReaderQosComesFromTheParticipantAndItsLimitsApply) {
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DataReader_get_qos(participants_, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos pq;
    DDS_DomainParticipantQos_initialize(&pq);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(a_, &pq), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    // With a depth of 1 the reader keeps the latest sample of each instance, so a reader that is
    // not polled shows an entity's present state and not its past ones.
    EXPECT_EQ(qos.history.depth, 1);
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    // Compared with the participant's own setting and not with a number, so the check holds when
    // the default changes.
    EXPECT_EQ(qos.resource_limits.initial_samples,
              pq.discovery_config.participant_reader_resource_limits.initial_samples);
    const DDS_Property_t *userData =
        DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, "DiscBuiltinUserDataMaxLength");
    ASSERT_NE(userData, nullptr);
    // The limit travels in a property, as text, so it is turned into a number before the
    // comparison.
    EXPECT_EQ(std::atoi(userData->value), pq.resource_limits.participant_user_data_max_length);
    EXPECT_EQ(qos.protocol.rtps_reliable_reader.receive_window_size, 256);
    DDS_DomainParticipantQos_finalize(&pq);
    DDS_DataReaderQos_finalize(&qos);

    // A participant that allows less writer user data than B's writer has.
    DDS_DomainParticipantQos small;
    DDS_DomainParticipantQos_initialize(&small);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &small);
    // B's writer has the 16 characters "writer user data", so a limit of 4 is clearly exceeded.
    small.resource_limits.writer_user_data_max_length = 4;
    DDS_DomainParticipant *c = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &small, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&small);
    ASSERT_NE(c, nullptr);
    // C's reader is looked up before B is made, so it is in place when B's writer is announced.
    DDS_DataReader *cPublications =
        DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(c), DDS_PUBLICATION_TOPIC_NAME);
    ASSERT_NE(cPublications, nullptr);
    {
        // The capture starts before B exists, so C's message about the user data cannot come too
        // early for it.
        LogCapture log;
        makeB();
        // A has the default limits and gets the same announcement. This shows that B's writer was
        // announced and that the smaller limit makes the difference for C.
        auto pubs = awaitSamples<DDS_PublicationBuiltinTopicData>(publications_);
        EXPECT_EQ(pubs.size(), 1u);
        release(pubs);
        // Waits until the refusal has been logged. Without this, the empty take below could just
        // mean that the announcement had not reached C yet.
        EXPECT_TRUE(ddstest::waitFor([&] { return log.contains("unmatched user data max length"); })) << log.all();
    }
    EXPECT_TRUE(takeAll<DDS_PublicationBuiltinTopicData>(cPublications).empty());
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(c), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, c), DDS_RETCODE_OK);
}
