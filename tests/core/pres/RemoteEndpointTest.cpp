// Endpoints of other processes: matching with the local endpoints, the
// statuses and queries that count them, and what a reader takes from the
// datagrams of a remote writer (fed to the participant's message receiver
// directly, no socket involved).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/event/Deferral.h"
#include "core/netio/Configurator.h"
#include "core/pres/service/PsRemote.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/rtps/Message.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ParameterList.h"
#include "dds_c/dds_c_infrastructure.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/support/AllocationFailure.h"
#include "tests/core/pres/DataPathTestType.h"
#include "tests/core/pres/EndpointQosFixture.h"
#include "tests/support/Fixture.h"

namespace {

using dataPathTestType::Sample;
const PRESTypePlugin PLUGIN = dataPathTestType::plugin();
const OVXNtpTime INFINITE{0x7fffffff, 0xffffffffu};
const MIGRtpsGuidPrefix REMOTE{0x0b000002u, 0x55u, 7u};
const MIGRtpsGuid REMOTE_WRITER{REMOTE.hostId, REMOTE.appId, REMOTE.instanceId, 0x00000102u};
const MIGRtpsGuid REMOTE_READER{REMOTE.hostId, REMOTE.appId, REMOTE.instanceId, 0x00000207u};

PRESPsRemoteEndpointRecord remoteRecord(const MIGRtpsGuid &guid, DDS_Long reliability) {
    PRESPsRemoteEndpointRecord r;
    r.isWriter = MIGRtpsEntityId_isWriter(guid.objectId);
    r.guid = guid;
    r.topicName = "Squares";
    r.typeName = "Sample";
    r.deadline = INFINITE;
    r.liveliness.lease_duration = INFINITE;
    r.reliability.kind = reliability;
    return r;
}

OVXNetioLocator loopback(DDS_UnsignedLong port) {
    OVXNetioLocator l{};
    l.kind = 1;
    l.address[12] = 127;
    l.address[15] = 1;
    l.port = port;
    return l;
}

// A UDPv4 stand-in that keeps what the writer sends.
struct CapturingTransport {
    OVXNetioTransportPlugin base{};
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> datagrams;

    CapturingTransport() {
        base.property.classId = 1;
        base.property.addressBitCount = 128;
        base.messageSizeMax = 65507;
        base.getClassName = [](OVXNetioTransportPlugin *) -> const char * { return "capture"; };
        base.registerListener = [](OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) {
            return true;
        };
        base.deletePlugin = [](OVXNetioTransportPlugin *, REDAWorker *) {};
        base.send = [](OVXNetioTransportPlugin *p, const OVXNetioLocator *, const OVXNetioBuffer *buffers,
                       DDS_Long count, REDAWorker *) {
            auto *self = reinterpret_cast<CapturingTransport *>(p);
            std::vector<std::uint8_t> bytes;
            for (DDS_Long i = 0; i < count; ++i) {
                const auto *b = static_cast<const std::uint8_t *>(buffers[i].pointer);
                bytes.insert(bytes.end(), b, b + buffers[i].length);
            }
            std::lock_guard<std::mutex> lock(self->mutex);
            self->datagrams.push_back(std::move(bytes));
            return true;
        };
    }

    // The DATA submessages of the writer 0x102 sent since the last call:
    // their flags and payloads.
    struct SentData {
        std::uint8_t flags;
        std::vector<std::uint8_t> payload;
        MIGRtpsEntityId readerId;
    };
    std::vector<SentData> takeData() {
        std::vector<std::vector<std::uint8_t>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(datagrams);
        }
        std::vector<SentData> out;
        for (const auto &d : taken) {
            MIGRtpsSubmessageIterator it(d.data(), d.size());
            MIGRtpsSubmessage s{};
            while (it.hasNext() && it.next(&s).status == MIG_RTPS_DECODE_OK) {
                if (s.id == MIG_RTPS_DATA && s.u.data.writerId == 0x102u) {
                    const std::uint8_t *p = s.u.data.payload;
                    out.push_back({s.flags,
                                   std::vector<std::uint8_t>(p, p + (p != nullptr ? s.u.data.payloadLength : 0)),
                                   s.u.data.readerId});
                }
            }
        }
        return out;
    }

    // The user data the writer 0x102 sent since the last call: "DATA sn"
    // and "GAP sn" per sequence number, in order.
    std::vector<std::string> takeSent() {
        std::vector<std::vector<std::uint8_t>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(datagrams);
        }
        std::vector<std::string> out;
        for (const auto &d : taken) {
            MIGRtpsSubmessageIterator it(d.data(), d.size());
            while (it.hasNext()) {
                MIGRtpsSubmessage s{};
                if (it.next(&s).status != MIG_RTPS_DECODE_OK) {
                    break;
                }
                if (s.id == MIG_RTPS_DATA && s.u.data.writerId == 0x102u) {
                    out.push_back("DATA " + std::to_string(s.u.data.writerSN));
                } else if (s.id == MIG_RTPS_GAP && s.u.gap.writerId == 0x102u) {
                    for (std::int64_t sn = s.u.gap.gapStart; sn < s.u.gap.gapList.bitmapBase; ++sn) {
                        out.push_back("GAP " + std::to_string(sn));
                    }
                    for (std::uint32_t i = 0; i < s.u.gap.gapList.numBits; ++i) {
                        if (MIGRtpsNumberSet_isSet(s.u.gap.gapList, s.u.gap.gapList.bitmapBase + i)) {
                            out.push_back("GAP " + std::to_string(s.u.gap.gapList.bitmapBase + i));
                        }
                    }
                }
            }
        }
        return out;
    }
};

class RemoteEndpointTest : public CoreParticipantTest {
protected:
    void SetUp() override {
        CoreParticipantTest::SetUp();
        TestCoreParticipant &p = make(baseProperty(78), 1);
        ASSERT_NE(p.participant, nullptr);
        PRESPsServiceProperty sp = PRES_PS_SERVICE_PROPERTY_DEFAULT;
        sp.participant = p.participant;
        service_ = PRESPsService_new(&sp, worker_);
        ASSERT_NE(service_, nullptr);
        receiver_ = MIGRtpsMessageReceiver_new();
        ASSERT_NE(receiver_, nullptr);
        const MIGRtpsGuidPrefix own = MIGRtpsGuid_prefix(guidOf(1));
        ASSERT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver_, &own), PRES_RETCODE_OK);
        PRESPsService_attachRtps(service_, receiver_, nullptr, nullptr, nullptr);
        topic_ = {"Squares", "Sample", &PLUGIN, nullptr};
    }
    void TearDown() override {
        if (reader_ != nullptr) {
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, reader_, nullptr, worker_));
        }
        if (writer_ != nullptr) {
            EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(writerGroup_, writer_, nullptr, worker_));
        }
        if (readerGroup_ != nullptr) {
            EXPECT_TRUE(PRESPsService_destroyReaderGroup(service_, readerGroup_, nullptr, worker_));
        }
        if (writerGroup_ != nullptr) {
            EXPECT_TRUE(PRESPsService_destroyWriterGroup(service_, writerGroup_, nullptr, worker_));
        }
        PRESPsService_attachRtps(service_, nullptr, nullptr, nullptr, nullptr);
        MIGRtpsMessageReceiver_delete(receiver_);
        EXPECT_TRUE(PRESPsService_delete(service_, nullptr, worker_));
        if (transports_ != nullptr) {
            OVXNetioConfigurator_delete(transports_, nullptr);
        }
        CoreParticipantTest::TearDown();
    }

    // Sends go to capture_ from now on.
    void captureSends() {
        transports_ = OVXNetioConfigurator_new();
        ASSERT_NE(transports_, nullptr);
        OVXNetioTransportEntry *entry = nullptr;
        ASSERT_TRUE(OVXNetioConfigurator_installTransportPlugin(transports_, &entry, &capture_.base, "capture", nullptr,
                                                                nullptr));
        PRESPsService_attachRtps(service_, receiver_, transports_, nullptr, nullptr);
    }

    // An ACKNACK of the remote reader asking for the changes [base, base + count).
    void requestFromWriter(std::int64_t base, std::uint32_t count, std::uint32_t ackNackCount) {
        std::uint8_t buffer[256];
        MIGRtpsMessageBuilder b(buffer, sizeof buffer);
        ASSERT_EQ(b.begin(MIGRtpsHeader{2, 5, 0x01fe, REMOTE}), MIG_RTPS_BUILD_OK);
        MIGRtpsSubmessage a{};
        a.id = MIG_RTPS_ACKNACK;
        a.flags = MIG_RTPS_FLAG_E;
        a.u.ackNack.readerId = REMOTE_READER.objectId;
        a.u.ackNack.writerId = 0x102u;
        a.u.ackNack.readerSNState.bitmapBase = base;
        a.u.ackNack.readerSNState.numBits = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            MIGRtpsNumberSet_add(a.u.ackNack.readerSNState, base + i);
        }
        a.u.ackNack.count = ackNackCount;
        ASSERT_EQ(b.add(a), MIG_RTPS_BUILD_OK);
        MIGRtpsMessageReceiver_receive(receiver_, buffer, b.length(), nullptr);
    }

    PRESPsWriter *makeWriter(PRESPsWriterQos q, PRESPsGroupQos gq = {}) {
        writerGroup_ = PRESPsService_createWriterGroup(service_, &gq, nullptr, worker_);
        writer_ = PRESPsWriterGroup_createWriter(writerGroup_, &topic_, 0x102, &q, nullptr, nullptr, worker_);
        EXPECT_TRUE(PRESPsWriter_enable(writer_, nullptr, worker_));
        return writer_;
    }
    // A best-effort writer of plugin's type, keyed as
    // serializeKeyWithDispose asks, writes one instance, disposes and
    // unregisters it, and goes (so that the next case makes its own): what
    // it sent for the write into *written (when given), what it sent after
    // it returned.
    using SentData = CapturingTransport::SentData;
    std::vector<SentData> writeDisposeUnregister(const PRESTypePlugin *plugin, DDS_Long serializeKeyWithDispose,
                                                 std::vector<SentData> *written = nullptr) {
        topic_.plugin = plugin;
        PRESPsWriterQos wq = testWriterQos({0, 0});
        wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
        wq.protocol.serialize_key_with_dispose = serializeKeyWithDispose;
        PRESPsWriter *w = makeWriter(wq);
        const Sample a{0x01020304, 10, {}};
        EXPECT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &a, nullptr, worker_));
        auto writeSent = capture_.takeData();
        if (written != nullptr) {
            *written = std::move(writeSent);
        }
        EXPECT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_DISPOSE, &a, nullptr, worker_));
        EXPECT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_UNREGISTER, &a, nullptr, worker_));
        auto sent = capture_.takeData();
        EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(writerGroup_, writer_, nullptr, worker_));
        EXPECT_TRUE(PRESPsService_destroyWriterGroup(service_, writerGroup_, nullptr, worker_));
        writer_ = nullptr;
        writerGroup_ = nullptr;
        return sent;
    }
    // A KEEP_ALL writer of two samples at most, with a remote reliable
    // reader that has acknowledged nothing and both samples written: a
    // further write blocks for maxBlocking.
    PRESPsWriter *fullKeepAllWriter(const OVXNtpTime &maxBlocking, const Sample &s) {
        PRESPsWriterQos wq = testWriterQos(maxBlocking);
        wq.history = {1, 1};  // KEEP_ALL
        wq.resource_limits = {2, -1, -1, 4, 2, 1};
        PRESPsWriter *w = makeWriter(wq);
        if (!assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS))) {
            return nullptr;
        }
        for (int i = 0; i < 2; ++i) {
            if (!PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_)) {
                return nullptr;
            }
        }
        return w;
    }
    PRESPsReader *makeReader(PRESPsReaderQos q) {
        PRESPsSubscriberGroupQos gq{};
        readerGroup_ = PRESPsService_createReaderGroup(service_, &gq, nullptr, worker_);
        reader_ = PRESPsReaderGroup_createReader(readerGroup_, &topic_, 0x207, &q, nullptr, nullptr, worker_);
        EXPECT_TRUE(PRESPsReader_enable(reader_, nullptr, worker_));
        return reader_;
    }
    bool assertRemote(const PRESPsRemoteEndpointRecord &record, std::uint32_t *reason = nullptr) {
        const OVXNetioLocator l = loopback(7411);
        return PRESPsService_assertRemoteEndpoint(service_, reason, &record, &l, 1, worker_);
    }

    // A change of the remote writer as a DATA submessage carries it.
    struct Incoming {
        std::int64_t sn;
        const Sample *sample;  // NULL: the key hash and status info alone
        std::int32_t key;
        std::uint8_t statusInfo = 0;
        bool keyOnly = false;          // the sample's key alone, with flag K
        MIGRtpsEntityId writerId = 0;  // 0: the datagram's writer
        MIGRtpsEntityId readerId = MIG_RTPS_ENTITYID_UNKNOWN;
        std::size_t bytes = 0;  // of the payload, header included; 0: all of it
    };

    // One datagram from the remote writer: INFO_TS, then DATA with the
    // sample (or, with no sample, the key hash and status info alone).
    // With keyOnly, the sample's key alone follows with flag K.
    void receive(std::int64_t sn, const Sample *sample, std::int32_t key, std::uint8_t statusInfo = 0,
                 MIGRtpsEntityId writerId = REMOTE_WRITER.objectId, bool keyOnly = false) {
        receiveAll({Incoming{sn, sample, key, statusInfo, keyOnly}}, writerId);
    }

    // One datagram from the remote writer: INFO_TS, then a DATA for each
    // change, in order.
    void receiveAll(const std::vector<Incoming> &changes, MIGRtpsEntityId writerId = REMOTE_WRITER.objectId) {
        std::vector<std::uint8_t> buffer(64 + changes.size() * 128);
        MIGRtpsMessageBuilder b(buffer.data(), buffer.size());
        ASSERT_EQ(b.begin(MIGRtpsHeader{2, 5, 0x01fe, REMOTE}), MIG_RTPS_BUILD_OK);
        MIGRtpsSubmessage ts{};
        ts.id = MIG_RTPS_INFO_TS;
        ts.flags = MIG_RTPS_FLAG_E;
        ts.u.infoTimestamp.timestamp = {1700000000, 0x80000000u};
        ASSERT_EQ(b.add(ts), MIG_RTPS_BUILD_OK);
        for (const Incoming &c : changes) {
            std::uint8_t payload[4 + sizeof(Sample)];
            if (c.sample != nullptr) {
                payload[0] = 0;
                payload[1] = 1;  // CDR_LE
                payload[2] = payload[3] = 0;
                std::memcpy(payload + 4, c.sample, c.keyOnly ? 4 : sizeof(Sample));
            }
            std::uint8_t qos[64];
            MIGRtpsParameterListWriter list(qos, sizeof qos, true);
            unsigned char hash[16] = {};
            std::memcpy(hash, &c.key, 4);
            list.add(MIG_RTPS_PID_KEY_HASH, hash, 16);
            if (c.statusInfo != 0) {
                const std::uint8_t status[4] = {0, 0, 0, c.statusInfo};
                list.add(MIG_RTPS_PID_STATUS_INFO, status, 4);
            }
            list.finish();
            MIGRtpsSubmessage d{};
            d.id = MIG_RTPS_DATA;
            d.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_Q |
                      (c.sample == nullptr ? 0
                       : c.keyOnly         ? MIG_RTPS_DATA_FLAG_K
                                           : MIG_RTPS_DATA_FLAG_D);
            d.u.data.readerId = c.readerId;
            d.u.data.writerId = c.writerId != 0 ? c.writerId : writerId;
            d.u.data.writerSN = c.sn;
            d.u.data.inlineQos = qos;
            d.u.data.inlineQosLength = list.length();
            if (c.sample != nullptr) {
                d.u.data.payload = payload;
                d.u.data.payloadLength = c.bytes != 0 ? std::min(c.bytes, sizeof payload)
                                         : c.keyOnly  ? 8
                                                      : sizeof payload;
            }
            ASSERT_EQ(b.add(d), MIG_RTPS_BUILD_OK);
        }
        MIGRtpsMessageReceiver_receive(receiver_, buffer.data(), b.length(), nullptr);
    }

    // "key:value:instance state" of each sample taken.
    std::vector<std::string> take(PRESPsReader *reader = nullptr) {
        reader = reader != nullptr ? reader : reader_;
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        std::vector<std::string> out;
        EXPECT_TRUE(PRESPsReader_take(reader, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                      PRES_ANY_STATE, worker_));
        for (DDS_Long i = 0; i < n; ++i) {
            std::int32_t key = 0;
            std::memcpy(&key, infos[i]->instance_handle.key_hash.value, 4);
            const auto *s = static_cast<const Sample *>(data[i]);
            out.push_back(std::to_string(key) + ":" + (s != nullptr ? std::to_string(s->value) : "-") + ":" +
                          std::to_string(infos[i]->instance_state));
        }
        if (n > 0) {
            EXPECT_TRUE(PRESPsReader_finish(reader, data, infos, n, false, worker_));
        }
        return out;
    }

    PRESPsService *service_ = nullptr;
    MIGRtpsMessageReceiver *receiver_ = nullptr;
    CapturingTransport capture_;
    OVXNetioConfigurator *transports_ = nullptr;
    PRESPsEndpointTopic topic_{};
    PRESPsWriterGroup *writerGroup_ = nullptr;
    PRESPsReaderGroup *readerGroup_ = nullptr;
    PRESPsWriter *writer_ = nullptr;
    PRESPsReader *reader_ = nullptr;
};

// A remote reader matches a local writer as a local one would: the matched
// status and query count it, a requested policy the writer does not offer
// is an incompatibility, and removing it unmatches.
TEST_F(RemoteEndpointTest, RemoteReaderMatchesLikeALocalOne) {
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsWriter *w = makeWriter(wq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPublicationMatchStatus matched{};
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
    EXPECT_EQ(matched.totalCount, 1);
    DDS_Octet remoteReader[16];
    OVXOsapiGuid_toOctets(&REMOTE_READER, remoteReader);
    EXPECT_EQ(std::memcmp(matched.lastHandle.key_hash.value, remoteReader, 16), 0);
    MIGRtpsGuid guids[2] = {};
    DDS_Long count = 0;
    ASSERT_TRUE(PRESPsWriter_getMatchedReaders(w, guids, 2, &count, worker_));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(&guids[0], &REMOTE_READER, sizeof guids[0]), 0);
    // Its announcement is the matched subscription's data.
    PRESPsRemoteEndpointProperty property{};
    std::uint32_t why = 0;
    ASSERT_TRUE(PRESPsService_getRemoteReaderProperty(service_, &why, &property, w, &REMOTE_READER, worker_));
    EXPECT_EQ(property.record->topicName, "Squares");
    EXPECT_EQ(std::memcmp(&property.record->guid, &REMOTE_READER, sizeof REMOTE_READER), 0);
    PRESPsService_returnRemoteReaderProperty(service_, &property, worker_);
    EXPECT_FALSE(PRESPsService_getRemoteReaderProperty(service_, &why, &property, w, &REMOTE_WRITER, worker_));
    EXPECT_EQ(why, PRES_RETCODE_NOT_FOUND);
    // Announced again asking for reliability: no longer matched.
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS)));
    PRESOfferedIncompatibleQosStatus incompatible{};
    ASSERT_TRUE(PRESPsWriter_getOfferedIncompatibleQosStatus(w, &incompatible, true, worker_));
    EXPECT_EQ(incompatible.totalCount, 1);
    EXPECT_EQ(incompatible.lastPolicyId, PRES_RELIABILITY_QOS_POLICY_ID);
    // Announced again unchanged, and the writer announcing itself again:
    // the same incompatibility is not told twice.
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS)));
    PRESPsRemote_onAnnounce(static_cast<PRESPsEndpointBase *>(w), true, worker_);
    ASSERT_TRUE(PRESPsWriter_getOfferedIncompatibleQosStatus(w, &incompatible, true, worker_));
    EXPECT_EQ(incompatible.totalCount, 1);
    DDS_Long policies[2] = {};
    ASSERT_TRUE(PRESPsWriter_getUnmatchedReaders(w, guids, policies, 2, &count, worker_));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(&guids[0], &REMOTE_READER, sizeof guids[0]), 0);
    EXPECT_EQ(policies[0], PRES_RELIABILITY_QOS_POLICY_ID);
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 0);
    EXPECT_FALSE(PRESPsService_getRemoteReaderProperty(service_, &why, &property, w, &REMOTE_READER, worker_));
    EXPECT_EQ(why, PRES_RETCODE_NOT_FOUND);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_READER, worker_));
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 0);
    EXPECT_EQ(matched.totalCount, 2);
    ASSERT_TRUE(PRESPsWriter_getUnmatchedReaders(w, guids, policies, 2, &count, worker_));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_READER, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_NOT_FOUND);
}

// Records the service refuses or drops, and what stays unknown after them.
TEST_F(RemoteEndpointTest, RefusesRecordsItCannotUse) {
    PRESPsRemoteEndpointRecord ownParticipant = remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS);
    const MIGRtpsGuid own = guidOf(1);
    ownParticipant.guid = {own.hostId, own.appId, own.instanceId, 0x00000307u};
    PRESPsRemoteEndpointRecord wrongKind = remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS);
    wrongKind.isWriter = true;
    const OVXNetioLocator l = loopback(7411);
    const struct {
        const char *what;
        const PRESPsRemoteEndpointRecord *record;
        DDS_Long locatorCount;
    } cases[] = {
        {"a GUID of this participant", &ownParticipant, 1},
        {"a reader's entity id announced as a writer", &wrongKind, 1},
        {"no record", nullptr, 1},
        {"a negative locator count", &ownParticipant, -1},
        {"more locators than a list holds", &wrongKind, PRES_LOCATOR_LIST_MAX_LENGTH + 1},
    };
    for (const auto &c : cases) {
        std::uint32_t reason = 0;
        EXPECT_FALSE(PRESPsService_assertRemoteEndpoint(service_, &reason, c.record, &l, c.locatorCount, worker_))
            << c.what;
        EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER) << c.what;
    }
    EXPECT_EQ(PRESPsService_getRemoteEndpointCount(service_, true), 0);
    EXPECT_EQ(PRESPsService_getRemoteEndpointCount(service_, false), 0);
    // An endpoint of an ignored participant is dropped without a word.
    const MIGRtpsGuid participant{REMOTE.hostId, REMOTE.appId, REMOTE.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(PRESPsService_getParticipant(service_), &participant, worker_));
    EXPECT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    EXPECT_EQ(PRESPsService_getRemoteEndpointCount(service_, false), 0);
}

// A reader enabled after the remote writer was asserted matches it, takes
// its samples in order, drops repeats, counts a gap as lost, and follows
// the dispose and unregister that carry only a key hash.
TEST_F(RemoteEndpointTest, ReaderTakesWhatTheRemoteWriterSends) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);  // KEEP_ALL
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    PRESSubscriptionMatchStatus matched{};
    ASSERT_TRUE(PRESPsReader_getSubscriptionMatchStatus(r, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
    PRESLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(PRESPsReader_getLivelinessChangedStatus(r, &liveliness, true, worker_));
    EXPECT_EQ(liveliness.aliveCount, 1);

    const Sample a{1, 10, {}};
    const Sample b{2, 20, {}};
    const Sample c{1, 11, {}};
    receive(1, &a, 1);
    receive(2, &b, 99);  // a wrong key hash beside the data: the data's key wins
    receive(2, &b, 2);   // a repeat
    receive(5, &c, 1);   // 3 and 4 lost on the way
    receive(6, nullptr, 2, 0x1);
    receive(7, nullptr, 1, 0x2);
    receive(8, &a, 1, 0, 0x00000302u);  // a writer the reader is not matched with
    EXPECT_EQ(take(), (std::vector<std::string>{"1:10:4", "1:11:4", "1:-:4", "2:20:2", "2:-:2"}));
    PRESSampleLostStatus lost{};
    ASSERT_TRUE(PRESPsReader_getSampleLostStatus(r, &lost, true, worker_));
    EXPECT_EQ(lost.totalCount, 2);
    PRESPsRemoteWriterCounts counts{};
    ASSERT_TRUE(PRESPsReader_getRemoteWriterCounts(r, &REMOTE_WRITER, &counts));
    EXPECT_EQ(counts.received, 5u);  // the repeat never reaches the cache
    EXPECT_EQ(counts.lost, 2u);
    EXPECT_EQ(counts.dropped, 0u);
}

// A writer that matched the reader first speaks to it before the reader
// links it: the reader, which no other process had spoken to, keeps what
// it said and takes it at the link.
TEST_F(RemoteEndpointTest, DataBeforeItsWriterIsLinkedIsTakenAtTheLink) {
    makeReader(testReaderQos(1));
    const Sample a{1, 10, {}};
    receiveAll({Incoming{1, &a, 1, 0, false, 0, 0x207}});
    EXPECT_TRUE(take().empty());
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_RELIABLE_RELIABILITY_QOS)));
    EXPECT_EQ(take(), (std::vector<std::string>{"1:10:1"}));
}

// A datagram of many changes of several instances reaches each matched
// reader whole, in order, and each reader's listener hears of it once.
TEST_F(RemoteEndpointTest, ADatagramOfManyChangesIsFiledWholeAndToldOnce) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *readers[] = {
        makeReader(rq), PRESPsReaderGroup_createReader(readerGroup_, &topic_, 0x307, &rq, nullptr, nullptr, worker_)};
    ASSERT_NE(readers[1], nullptr);
    ASSERT_TRUE(PRESPsReader_enable(readers[1], nullptr, worker_));
    const struct Destroy {
        PRESPsReaderGroup *group;
        PRESPsReader *reader;
        REDAWorker *worker;
        ~Destroy() { EXPECT_TRUE(PRESPsReaderGroup_destroyReader(group, reader, nullptr, worker)); }
    } destroy{readerGroup_, readers[1], worker_};
    struct Told {
        int count = 0;
        static void onData(void *data, void *, const void *, REDAWorker *) { ++static_cast<Told *>(data)->count; }
    } told[2];
    for (int i = 0; i < 2; ++i) {
        PRESPsEndpointListener listener{};
        listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = Told::onData;
        listener.table.listenerData = &told[i];
        listener.mask = PRES_STATUS_DATA_AVAILABLE;
        ASSERT_TRUE(PRESPsReader_setListener(readers[i], &listener));
    }
    constexpr int kChanges = 60;
    constexpr int kKeys = 3;
    std::vector<Sample> samples(kChanges);
    std::vector<Incoming> changes;
    std::vector<std::string> expected;
    for (int key = 1; key <= kKeys; ++key) {
        for (int sn = 1; sn <= kChanges; ++sn) {
            if (sn % kKeys + 1 == key) {
                expected.push_back(std::to_string(key) + ":" + std::to_string(sn) + (key == 2 ? ":2" : ":1"));
            }
        }
        if (key == 2) {
            expected.push_back("2:-:2");
        }
    }
    for (int sn = 1; sn <= kChanges; ++sn) {
        samples[sn - 1] = Sample{sn % kKeys + 1, sn, {}};
        changes.push_back(Incoming{sn, &samples[sn - 1], sn % kKeys + 1});
    }
    changes.push_back(Incoming{kChanges + 1, nullptr, 2, 0x1});  // disposes instance 2
    receiveAll(changes);
    // Instances come in no particular order, each one's samples in order.
    const auto byInstance = [](std::vector<std::string> taken) {
        std::stable_sort(taken.begin(), taken.end(), [](const std::string &a, const std::string &b) {
            return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
        });
        return taken;
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(told[i].count, 1) << i;
        EXPECT_EQ(byInstance(take(readers[i])), expected) << i;
    }
    PRESPsRemoteWriterCounts counts{};
    ASSERT_TRUE(PRESPsReader_getRemoteWriterCounts(readers[0], &REMOTE_WRITER, &counts));
    EXPECT_EQ(counts.received, static_cast<std::uint64_t>(kChanges + 1));
}

// Received changes belong to the remote writer's pool: they outlive the
// proxy, and its loss leaves the instances without writers, told by a
// state-only sample also to an application that took everything.
TEST_F(RemoteEndpointTest, ReceivedSamplesOutliveTheRemoteWriter) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    const Sample a{3, 30, {}};
    const Sample b{6, 60, {}};
    receive(1, &a, 3);
    receive(2, &b, 6);
    EXPECT_EQ(take(), (std::vector<std::string>{"3:30:1", "6:60:1"}));
    receive(3, &a, 3);
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_WRITER, worker_));
    PRESSubscriptionMatchStatus matched{};
    ASSERT_TRUE(PRESPsReader_getSubscriptionMatchStatus(r, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 0);
    // NOT_ALIVE_NO_WRITERS on the sample still held, and on each instance.
    EXPECT_EQ(take(), (std::vector<std::string>{"3:30:4", "3:-:4", "6:-:4"}));
}

// A change of a writer that arrives in the same datagram as its unmatch
// (discovery runs on another thread, between two of the datagram's
// submessages) is not filed once the writer is gone: the instance it
// wrote stays without writers. The unmatch is made by an endpoint the
// datagram's next submessage is addressed to.
TEST_F(RemoteEndpointTest, AChangeGatheredBeforeItsWriterUnmatchedIsNotFiled) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    makeReader(rq);
    const Sample a{3, 30, {}};
    const Sample b{3, 31, {}};
    receive(1, &a, 3);
    EXPECT_EQ(take(), std::vector<std::string>{"3:30:1"});

    constexpr MIGRtpsEntityId OTHER_WRITER = 0x00000302u;
    constexpr MIGRtpsEntityId UNMATCHER = 0x00000407u;
    struct Unmatcher {
        PRESPsService *service;
        REDAWorker *worker;
        bool removed = false;
    } unmatcher{service_, worker_};
    MIGRtpsEndpointListener listener{};
    listener.param = &unmatcher;
    listener.onSubmessage = [](void *param, const MIGRtpsReceiveContext *, const MIGRtpsSubmessage *,
                               const MIGRtpsGuid *) {
        auto *u = static_cast<Unmatcher *>(param);
        std::uint32_t reason = 0;
        u->removed = PRESPsService_removeRemoteEndpoint(u->service, &reason, &REMOTE_WRITER, u->worker);
    };
    listener.acceptsWriter = [](void *, const MIGRtpsGuid *writer) { return writer->objectId == OTHER_WRITER; };
    MIGRtpsGuid unmatcherGuid = guidOf(1);
    unmatcherGuid.objectId = UNMATCHER;
    ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &unmatcherGuid, &listener), PRES_RETCODE_OK);
    receiveAll({Incoming{2, &b, 3}, Incoming{1, &a, 3, 0, false, OTHER_WRITER, UNMATCHER}});
    EXPECT_TRUE(unmatcher.removed);
    EXPECT_EQ(take(), std::vector<std::string>{"3:-:4"});
    EXPECT_EQ(MIGRtpsMessageReceiver_removeEndpoint(receiver_, &unmatcherGuid), PRES_RETCODE_OK);
}

// Under KEEP_LAST the state-only sample never pushes out one not yet read:
// that sample shows the state instead.
// Samples a datagram skips are told in one listener call when the receive
// thread is done with it, with the status as it stands then: summed over
// the calls (each taking its change, as the application's layer does),
// the changes come to the total, each lost sample counted once.
TEST_F(RemoteEndpointTest, SamplesLostInOneDatagramAreToldOnceAndCountedOnce) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    struct Told {
        PRESPsReader *reader;
        REDAWorker *worker;
        int calls = 0;
        std::int64_t changes = 0;
    } told{r, worker_};
    PRESPsEndpointListener listener{};
    listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST] = [](void *data, void *, const void *status,
                                                                       REDAWorker *) {
        auto *t = static_cast<Told *>(data);
        ++t->calls;
        t->changes += static_cast<const PRESSampleLostStatus *>(status)->totalCountChange;
        PRESSampleLostStatus taken{};
        PRESPsReader_getSampleLostStatus(t->reader, &taken, true, t->worker);
    };
    listener.table.listenerData = &told;
    listener.mask = PRES_STATUS_SAMPLE_LOST;
    ASSERT_TRUE(PRESPsReader_setListener(r, &listener));
    const Sample a{3, 30, {}};
    {
        const OVXEventDeferralScope receiveThread;  // as the datagram's dispatch holds
        receiveAll({Incoming{1, &a, 3}, Incoming{3, &a, 3}, Incoming{5, &a, 3}, Incoming{8, &a, 3}});
    }
    EXPECT_EQ(told.calls, 1);
    EXPECT_EQ(told.changes, 4);
    receive(10, &a, 3);
    PRESSampleLostStatus lost{};
    ASSERT_TRUE(PRESPsReader_getSampleLostStatus(r, &lost, false, worker_));
    EXPECT_EQ(lost.totalCount, 5);
    EXPECT_EQ(told.changes, 5);
    ASSERT_TRUE(PRESPsReader_setListener(r, nullptr));
}

TEST_F(RemoteEndpointTest, LostWriterKeepsAnUnreadLastSample) {
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(0);  // KEEP_LAST 1
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    makeReader(rq);
    const Sample a{3, 30, {}};
    receive(1, &a, 3);
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_WRITER, worker_));
    EXPECT_EQ(take(), std::vector<std::string>{"3:30:4"});
}

}  // namespace

namespace {

// A remote writer not heard from within its lease is no longer alive: the
// reader's liveliness status counts it not alive and its instances are left
// without writers; hearing from it again brings it back.
TEST_F(RemoteEndpointTest, RemoteWriterSilentPastItsLeaseIsNotAlive) {
    PRESPsRemoteEndpointRecord record = remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS);
    record.liveliness.lease_duration = {0, 429496730u};  // 100 ms
    ASSERT_TRUE(assertRemote(record));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    const Sample a{4, 40, {}};
    receive(1, &a, 4);
    TestSignal poll;
    PRESLivelinessChangedStatus status{};
    ASSERT_TRUE(poll.waitUntil([&] {
        PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker_);
        return status.aliveCount == 0;
    }));
    EXPECT_EQ(status.notAliveCount, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"4:40:4", "4:-:4"}));
    receive(2, &a, 4);
    ASSERT_TRUE(poll.waitUntil([&] {
        PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker_);
        return status.aliveCount == 1;
    }));
    EXPECT_EQ(status.notAliveCount, 0);
    // Unmatched while not alive leaves both counts at zero.
    ASSERT_TRUE(poll.waitUntil([&] {
        PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker_);
        return status.aliveCount == 0;
    }));
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_WRITER, worker_));
    ASSERT_TRUE(PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker_));
    EXPECT_EQ(status.aliveCount, 0);
    EXPECT_EQ(status.notAliveCount, 0);
}

}  // namespace

namespace {

// A remote reliable reader that has acknowledged nothing: the writer's
// acknowledgment wait times out, and a KEEP_ALL writer whose unacknowledged
// changes reach max_samples blocks for max_blocking_time, then times out.
// Once the reader is gone, nothing waits.
TEST_F(RemoteEndpointTest, UnacknowledgedRemoteChangesHoldTheWriter) {
    const Sample s{1, 0, {}};
    PRESPsWriter *w = fullKeepAllWriter({0, 429496730u}, s);  // blocks up to 100 ms
    ASSERT_NE(w, nullptr);
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_TIMEOUT);
    const OVXNtpTime zero{0, 0};
    EXPECT_FALSE(PRESPsWriter_waitForAcknowledgments(w, &reason, &zero, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_TIMEOUT);
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(service_, &reason, &REMOTE_READER, worker_));
    EXPECT_TRUE(PRESPsWriter_waitForAcknowledgments(w, &reason, &zero, worker_));
    EXPECT_TRUE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
}

// A KEEP_ALL writer blocked on what its remote reader has not acknowledged
// goes on when the acknowledgment comes, not at max_blocking_time: the
// acknowledgment wakes a write that waits (and only then takes the
// writer's mutex to do so).
TEST_F(RemoteEndpointTest, AnAcknowledgmentWakesTheWriteItHolds) {
    const Sample s{1, 0, {}};
    PRESPsWriter *w = fullKeepAllWriter({60, 0}, s);  // a lost wake would block a minute
    ASSERT_NE(w, nullptr);
    std::promise<bool> wrote;
    std::future<bool> done = wrote.get_future();
    std::thread writer([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "writer");
        wrote.set_value(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker));
    });
    ddstest::waitFor([&] { return w->spaceWaiters.load() != 0; }, std::chrono::seconds(10));
    EXPECT_EQ(w->spaceWaiters.load(), 1);
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    std::uint8_t buffer[128];
    MIGRtpsMessageBuilder b(buffer, sizeof buffer);
    ASSERT_EQ(b.begin(MIGRtpsHeader{2, 5, 0x01fe, REMOTE}), MIG_RTPS_BUILD_OK);
    MIGRtpsSubmessage ack{};
    ack.id = MIG_RTPS_ACKNACK;
    ack.flags = MIG_RTPS_FLAG_E | MIG_RTPS_ACKNACK_FLAG_F;
    ack.u.ackNack.readerId = REMOTE_READER.objectId;
    ack.u.ackNack.writerId = w->guid.objectId;
    ack.u.ackNack.readerSNState.bitmapBase = 3;  // both changes
    ack.u.ackNack.count = 1;
    ASSERT_EQ(b.add(ack), MIG_RTPS_BUILD_OK);
    MIGRtpsMessageReceiver_receive(receiver_, buffer, b.length(), nullptr);

    const bool woken = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(woken) << "the acknowledgment did not wake the write";
    if (woken) {
        EXPECT_TRUE(done.get());
    }
    writer.join();
    EXPECT_EQ(w->spaceWaiters.load(), 0);
}

// A late joiner that never acknowledges, and goes inactive for it, gives
// the writer's acknowledgment back to where its other readers (none here)
// had it: a wait for acknowledgments ends then, not at its timeout.
TEST_F(RemoteEndpointTest, ALateJoinerGoneInactiveEndsAWaitForAcknowledgments) {
    captureSends();
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.durability.kind = 1;                 // TRANSIENT_LOCAL
    const OVXNtpTime period{0, 42949673u};  // 10 ms
    wq.protocol.reliable_writer.heartbeat_period = period;
    wq.protocol.reliable_writer.fast_heartbeat_period = period;
    wq.protocol.reliable_writer.late_joiner_heartbeat_period = period;
    wq.protocol.reliable_writer.max_heartbeat_retries = 3;
    PRESPsWriter *w = makeWriter(wq);
    const Sample s{1, 10, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    PRESPsRemoteEndpointRecord late = remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS);
    late.durability.kind = 1;
    ASSERT_TRUE(assertRemote(late));

    std::promise<bool> acknowledged;
    std::future<bool> done = acknowledged.get_future();
    std::thread waiter([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "waiter");
        const OVXNtpTime minute{60, 0};  // a missed wake would wait a minute
        acknowledged.set_value(PRESPsWriter_waitForAcknowledgments(w, nullptr, &minute, worker));
    });
    const bool woken = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(woken) << "the late joiner's inactivity did not wake the wait";
    if (woken) {
        EXPECT_TRUE(done.get());
    }
    waiter.join();
}

// A remote reader announced again (its QoS changed) stays the same matched
// reader: what it has not acknowledged still holds the writer, and no
// match is counted twice. Announced as best effort, it holds nothing back.
TEST_F(RemoteEndpointTest, ReannouncedReaderKeepsItsProtocolState) {
    PRESPsWriterQos wq = testWriterQos({0, 42949673u});  // blocks up to 10 ms
    wq.history = {1, 1};                                 // KEEP_ALL
    wq.resource_limits = {2, -1, -1, 4, 2, 1};
    PRESPsWriter *w = makeWriter(wq);
    PRESPsRemoteEndpointRecord record = remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS);
    ASSERT_TRUE(assertRemote(record));
    Sample s{1, 0, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    requestFromWriter(2, 0, 1);  // acknowledges 1
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    record.latencyBudget = {1, 0};  // still compatible
    ASSERT_TRUE(assertRemote(record));
    const OVXNtpTime zero{0, 0};
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESPsWriter_waitForAcknowledgments(w, &reason, &zero, worker_)) << "change 2 counted acknowledged";
    PRESPublicationMatchStatus matched{};
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
    EXPECT_EQ(matched.totalCount, 1);
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    EXPECT_FALSE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_TIMEOUT);
    // Best effort now: nothing waits for it.
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    EXPECT_TRUE(PRESPsWriter_waitForAcknowledgments(w, &reason, &zero, worker_));
    EXPECT_TRUE(PRESPsWriter_writeInternal(w, &reason, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
    EXPECT_EQ(matched.totalCount, 1);
}

}  // namespace

namespace {

// A writer's new QoS weighs its remote pairs again: a reader whose deadline
// the writer now satisfies is matched.
TEST_F(RemoteEndpointTest, NewWriterQosMatchesRemoteReadersAgain) {
    PRESPsWriterQos wq = testWriterQos({0, 0});
    PRESPsWriter *w = makeWriter(wq);
    PRESPsRemoteEndpointRecord record = remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS);
    record.deadline = {0, 214748365u};  // 50 ms
    ASSERT_TRUE(assertRemote(record));
    PRESPublicationMatchStatus matched{};
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 0);
    wq.deadline = {0, 42949673u};  // 10 ms
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_setQos(w, &reason, &wq, worker_));
    ASSERT_TRUE(PRESPsWriter_getPublicationMatchStatus(w, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
}

// A reader's new QoS weighs its remote writers again from a copy of the
// table. A writer removed meanwhile (here by the listener the first new
// match calls, as discovery would on another thread) stays unmatched: linked
// again it would be counted alive for good, with nothing left to unlink it.
TEST_F(RemoteEndpointTest, WriterRemovedWhileTheReaderRematchesStaysUnmatched) {
    constexpr OVXNtpTime TEN_MS{0, 42949673u};
    const MIGRtpsGuid later{REMOTE.hostId, REMOTE.appId, REMOTE.instanceId, 0x00000302u};
    ASSERT_TRUE(assertRemote(remoteRecord(later, PRES_RELIABLE_RELIABILITY_QOS)));  // offers no deadline
    PRESPsRemoteEndpointRecord removed = remoteRecord(REMOTE_WRITER, PRES_RELIABLE_RELIABILITY_QOS);
    removed.deadline = TEN_MS;
    ASSERT_TRUE(assertRemote(removed));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.deadline = TEN_MS;
    PRESPsReader *r = makeReader(rq);
    PRESSubscriptionMatchStatus matched{};
    ASSERT_TRUE(PRESPsReader_getSubscriptionMatchStatus(r, &matched, true, worker_));
    ASSERT_EQ(matched.currentCount, 1);

    struct Remover {
        PRESPsService *service;
        REDAWorker *worker;
        bool removed = false;
    } remover{service_, worker_};
    PRESPsEndpointListener listener{};
    listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED] = [](void *data, void *, const void *,
                                                                                REDAWorker *) {
        auto *self = static_cast<Remover *>(data);
        std::uint32_t reason = 0;
        if (!std::exchange(self->removed, true)) {
            EXPECT_TRUE(PRESPsService_removeRemoteEndpoint(self->service, &reason, &REMOTE_WRITER, self->worker));
        }
    };
    listener.table.listenerData = &remover;
    listener.mask = PRES_STATUS_SUBSCRIPTION_MATCHED;
    ASSERT_TRUE(PRESPsReader_setListener(r, &listener));
    rq.deadline = INFINITE;  // the first writer matches now
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsReader_setQos(r, &reason, &rq, worker_));
    ASSERT_TRUE(remover.removed);
    ASSERT_TRUE(PRESPsReader_setListener(r, nullptr));

    MIGRtpsGuid linked[2]{};
    ASSERT_EQ(PRESPsRemote_copyMatched(r, linked, 2), 1);
    EXPECT_EQ(linked[0].objectId, later.objectId);
    ASSERT_TRUE(PRESPsReader_getSubscriptionMatchStatus(r, &matched, true, worker_));
    EXPECT_EQ(matched.currentCount, 1);
    PRESLivelinessChangedStatus liveliness{};
    ASSERT_TRUE(PRESPsReader_getLivelinessChangedStatus(r, &liveliness, false, worker_));
    EXPECT_EQ(liveliness.aliveCount, 1);
}

}  // namespace

namespace {

// A reliable remote reader asking for changes the history no longer has for
// it (replaced under KEEP_LAST, or past their lifespan) gets a GAP for
// them, and the changes it may still have.
TEST_F(RemoteEndpointTest, ReplacedChangesAreAnsweredWithGaps) {
    captureSends();
    PRESPsWriterQos wq = testWriterQos({0, 0});  // KEEP_LAST 1
    PRESPsWriter *w = makeWriter(wq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS)));
    const Sample first{1, 10, {}};
    const Sample second{1, 11, {}};
    const Sample other{2, 20, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &first, nullptr, worker_));
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &second, nullptr, worker_));
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &other, nullptr, worker_));
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"DATA 1", "DATA 2", "DATA 3"}));
    requestFromWriter(1, 3, 1);
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"GAP 1", "DATA 2", "DATA 3"}));
}

// A repair is asked long after the write, while the writer's timer sleeps
// until its next heartbeat: it is answered after the response delay all
// the same, the request arming the timer sooner.
TEST_F(RemoteEndpointTest, ARepairAskedOfAnIdleWriterIsAnsweredAfterTheResponseDelay) {
    captureSends();
    PRESPsWriterQos wq = testWriterQos({0, 0});
    const OVXNtpTime delay{0, 85899346u};  // 20 ms
    wq.protocol.reliable_writer.min_nack_response_delay = delay;
    wq.protocol.reliable_writer.max_nack_response_delay = delay;
    wq.protocol.reliable_writer.heartbeat_period = {60, 0};
    wq.protocol.reliable_writer.fast_heartbeat_period = {60, 0};
    wq.protocol.reliable_writer.late_joiner_heartbeat_period = {60, 0};
    PRESPsWriter *w = makeWriter(wq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS)));
    const Sample s{1, 10, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"DATA 1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle: the timer waits for the heartbeat
    requestFromWriter(1, 1, 1);
    std::vector<std::string> sent;
    TestSignal poll;
    EXPECT_TRUE(poll.waitUntil([&] {
        for (std::string &m : capture_.takeSent()) {
            sent.push_back(std::move(m));
        }
        return !sent.empty();
    })) << "the repair was not sent";
    EXPECT_EQ(sent, (std::vector<std::string>{"DATA 1"}));
}

TEST_F(RemoteEndpointTest, ExpiredChangesAreAnsweredWithGaps) {
    captureSends();
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.lifespan = {0, 4294967u};  // 1 ms
    PRESPsWriter *w = makeWriter(wq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_RELIABLE_RELIABILITY_QOS)));
    const Sample brief{3, 30, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &brief, nullptr, worker_));
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"DATA 1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the lifespan runs out
    requestFromWriter(1, 1, 1);
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"GAP 1"}));
}

// A coherent set reaches remote readers whole, at its end, in the history's
// numbers; what is written after it goes at once.
TEST_F(RemoteEndpointTest, CoherentSetGoesToRemoteReadersAtItsEnd) {
    captureSends();
    PRESPsGroupQos gq{};
    gq.presentation.coherent_access = 1;
    gq.presentation.access_scope = 1;  // topic
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsWriter *w = makeWriter(wq, gq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    ASSERT_TRUE(PRESPsWriterGroup_beginCoherentChanges(writerGroup_, nullptr, worker_));
    for (std::int32_t key = 1; key <= 3; ++key) {
        const Sample s{key, key * 10, {}};
        ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &s, nullptr, worker_));
    }
    EXPECT_TRUE(capture_.takeSent().empty());
    ASSERT_TRUE(PRESPsWriterGroup_endCoherentChanges(writerGroup_, nullptr, worker_));
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"DATA 1", "DATA 2", "DATA 3"}));
    const Sample after{4, 40, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &after, nullptr, worker_));
    EXPECT_EQ(capture_.takeSent(), (std::vector<std::string>{"DATA 4"}));
}

}  // namespace

namespace {

// Received changes, large payloads included, come back to their writer's
// pool and serve the next ones: a steady stream allocates nothing.
TEST(RemoteChangePool, SteadyStreamAllocatesNothing) {
    PRESPsRemoteChangePool *pool = PRESPsRemoteChangePool_new();
    ASSERT_NE(pool, nullptr);
    for (const std::size_t size : {std::size_t{64}, std::size_t{5000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        PRESPsChange_release(PRESPsRemoteChangePool_get(pool, size));  // the first one allocates
        AllocationFailure failure(1, true);
        for (int i = 0; i < 100; ++i) {
            PRESPsChange *c = PRESPsRemoteChangePool_get(pool, size - static_cast<std::size_t>(i % 3));
            ASSERT_NE(c, nullptr);
            std::memset(c->payload, i, c->payloadLength);
            PRESPsChange_release(c);
        }
        EXPECT_EQ(failure.failuresHit(), 0u);
    }
    PRESPsRemoteChangePool_release(pool);
}

}  // namespace

namespace {

// The test type with a serialized key of keyBytes bytes at most: its key
// hash is a digest when they exceed the 16 a hash holds.
template <std::uint32_t keyBytes>
PRESTypePlugin pluginWithKey() {
    PRESTypePlugin p = dataPathTestType::plugin();
    p.getSerializedKeyMaxSize = [](void *, int header, std::uint16_t, std::uint32_t) {
        return keyBytes + (header != 0 ? 4u : 0u);
    };
    p.serializeKey = [](void *, const void *s, OVXCdrStream *stream, int, std::uint16_t id, int, void *) {
        return stream->writeEncapsulation(id) && stream->writeBytes(&static_cast<const Sample *>(s)->key, 4) ? 1 : 0;
    };
    p.deserializeKey = [](void *, void **s, int *, OVXCdrStream *stream, int, int, void *) {
        std::uint16_t id = 0;
        return stream->readEncapsulation(id) && stream->readBytes(&static_cast<Sample *>(*s)->key, 4) ? 1 : 0;
    };
    return p;
}

// A writer's payloads carry the representation it offers: the plug-in is
// asked for XCDR2 (which it frames for the type) when the writer's first
// representation is XCDR2, for XCDR1 otherwise.
TEST_F(RemoteEndpointTest, WriterSerializesInTheRepresentationItOffers) {
    captureSends();
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    wq.representation.length = 1;
    wq.representation.value[0] = 2;  // XCDR2
    PRESPsWriter *w = makeWriter(wq);
    PRESPsRemoteEndpointRecord reader = remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS);
    reader.representation = wq.representation;
    ASSERT_TRUE(assertRemote(reader));
    const Sample a{1, 10, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &a, nullptr, worker_));
    const auto sent = capture_.takeData();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].payload.size(), 4u);
    EXPECT_EQ(sent[0].payload[0], 0x00);
    EXPECT_EQ(sent[0].payload[1], OVX_CDR_ENCAPSULATION_CDR2_LE);
}

// A dispose or unregister carries the serialized key (flag K) whenever the
// key hash is a digest a receiver cannot turn back into a key, whatever
// serialize_key_with_dispose says; the flag still sends short keys.
TEST_F(RemoteEndpointTest, DisposeCarriesTheKeyWhenTheHashIsADigest) {
    captureSends();
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    const PRESTypePlugin shortKey = pluginWithKey<4>();
    const PRESTypePlugin longKey = pluginWithKey<20>();
    struct Case {
        const char *what;
        const PRESTypePlugin *plugin;
        DDS_Long serializeKeyWithDispose;
        bool keySent;
    } cases[] = {
        {"short key", &shortKey, 0, false},
        {"short key, asked for", &shortKey, 1, true},
        {"long key", &longKey, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SentData> written;
        const auto sent = writeDisposeUnregister(c.plugin, c.serializeKeyWithDispose, &written);
        ASSERT_EQ(written.size(), 1u);
        ASSERT_EQ(sent.size(), 2u);
        for (const auto &d : sent) {
            EXPECT_EQ((d.flags & MIG_RTPS_DATA_FLAG_K) != 0, c.keySent);
            EXPECT_EQ(d.flags & MIG_RTPS_DATA_FLAG_D, 0);
            if (c.keySent) {
                EXPECT_EQ(d.payload, (std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}));
            }
        }
    }
}

// Each remote reader gets a dispose or unregister in the form its vendor's
// implementation reads: the serialized key (flag K) beside the key hash,
// except a reader of vendor 0x010F, which gets the key hash and status info
// alone (it would take a key payload for the hash, or drop it).
TEST_F(RemoteEndpointTest, DisposeTakesTheFormEachReaderVendorReads) {
    captureSends();
    const struct Reader {
        DDS_UnsignedShort vendor;
        bool keySent;
    } readers[] = {{0x010f, false}, {0x0110, true}, {0x01fe, true}, {0x0000, true}};
    for (std::size_t i = 0; i < std::size(readers); ++i) {
        PRESPsRemoteEndpointRecord r = remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS);
        r.guid.objectId = 0x00000207u + 0x100u * static_cast<std::uint32_t>(i);
        r.vendorId = readers[i].vendor;
        ASSERT_TRUE(assertRemote(r));
    }
    const PRESTypePlugin shortKey = pluginWithKey<4>();
    const PRESTypePlugin longKey = pluginWithKey<20>();
    const struct Case {
        const char *what;
        const PRESTypePlugin *plugin;
        DDS_Long serializeKeyWithDispose;
    } cases[] = {{"long key", &longKey, 0}, {"short key, asked for", &shortKey, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto sent = writeDisposeUnregister(c.plugin, c.serializeKeyWithDispose);
        ASSERT_EQ(sent.size(), 2 * std::size(readers));
        for (const auto &d : sent) {
            const std::size_t i = (d.readerId - 0x00000207u) / 0x100u;
            ASSERT_LT(i, std::size(readers)) << std::hex << d.readerId;
            SCOPED_TRACE(readers[i].vendor);
            EXPECT_NE(d.flags & MIG_RTPS_DATA_FLAG_Q, 0);  // key hash and status info
            EXPECT_EQ(d.flags & MIG_RTPS_DATA_FLAG_D, 0);
            EXPECT_EQ((d.flags & MIG_RTPS_DATA_FLAG_K) != 0, readers[i].keySent);
            const std::vector<std::uint8_t> key{0x00, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01};
            EXPECT_EQ(d.payload, readers[i].keySent ? key : std::vector<std::uint8_t>{});
        }
    }
}

// A dispose that carries the serialized key (flag K) beside a digest names
// the instance of that key: the reader hashes the key it reads.
TEST_F(RemoteEndpointTest, ReaderNamesTheInstanceOfAReceivedKey) {
    const PRESTypePlugin longKey = pluginWithKey<20>();
    topic_.plugin = &longKey;
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    makeReader(rq);
    const Sample a{5, 50, {}};
    receive(1, &a, 5);
    receive(2, &a, 77, 0x1, REMOTE_WRITER.objectId, true);             // the hash names no instance of ours
    EXPECT_EQ(take(), (std::vector<std::string>{"5:50:2", "5:-:2"}));  // NOT_ALIVE_DISPOSED
}

// A sample whose key reads but whose data the reader's type refuses is
// lost, never handed out as a valid sample without data: a remote one on
// its way in (so that it pushes no good sample out of the history), a
// local writer's at the take.
PRESTypePlugin pickyPlugin() {
    PRESTypePlugin picky = pluginWithKey<4>();
    // The key read alone, as the builtin keyed types read it.
    picky.serializedSampleToKeyHash = [](void *, OVXCdrStream *stream, PRESTypePluginKeyHash *hash, int, void *) {
        std::uint16_t id = 0;
        *hash = PRESTypePluginKeyHash{};
        hash->length = 16;
        return stream->readEncapsulation(id) && stream->readBytes(hash->value, 4) ? 1 : 0;
    };
    // A negative value is one this reader's type cannot hold.
    picky.deserialize = [](void *e, void **s, int *drop, OVXCdrStream *stream, int header, int body, void *qos) {
        return dataPathTestType::deserialize(e, s, drop, stream, header, body, qos) != 0 &&
                       static_cast<const Sample *>(*s)->value >= 0
                   ? 1
                   : 0;
    };
    return picky;
}

TEST_F(RemoteEndpointTest, DataTheReaderCannotDeserializeIsLostNotTaken) {
    const PRESTypePlugin picky = pickyPlugin();
    topic_.plugin = &picky;
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(0);  // KEEP_LAST 1
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsWriter *w = makeWriter(wq);

    const Sample good{1, 10, {}};
    const Sample refused{1, -1, {}};
    receive(1, &good, 1);
    receiveAll({Incoming{2, &good, 1, 0, false, 0, MIG_RTPS_ENTITYID_UNKNOWN, 8}});  // the key, no more
    receive(3, &refused, 1);
    const Sample local{3, -3, {}};
    ASSERT_TRUE(PRESPsWriter_writeInternal(w, nullptr, PRES_PS_CHANGE_WRITE, &local, nullptr, worker_));
    EXPECT_EQ(take(), (std::vector<std::string>{"1:10:1"}));
    EXPECT_TRUE(take().empty());

    PRESSampleLostStatus lost{};
    ASSERT_TRUE(PRESPsReader_getSampleLostStatus(r, &lost, true, worker_));
    EXPECT_EQ(lost.totalCount, 3);
    EXPECT_EQ(lost.lastReason, PRES_LOST_BY_UNDECODABLE_DATA);
    PRESPsRemoteWriterCounts counts{};
    ASSERT_TRUE(PRESPsReader_getRemoteWriterCounts(r, &REMOTE_WRITER, &counts));
    EXPECT_EQ(counts.received, 1u);
    EXPECT_EQ(counts.dropped, 2u);

    // A dispose whose key the type cannot read is named by its hash alone:
    // the instance's key comes from its next write.
    const Sample other{2, 20, {}};
    receiveAll({Incoming{4, &other, 2, 0x1, true, 0, MIG_RTPS_ENTITYID_UNKNOWN, 4}});  // the header alone
    receive(5, &other, 2);
    EXPECT_EQ(take(), (std::vector<std::string>{"2:20:1"}));  // the write took the dispose's place
    DDS_InstanceHandle_t handle{};
    std::memcpy(handle.key_hash.value, &other.key, 4);
    handle.key_hash.length = 16;
    handle.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    Sample key{};
    ASSERT_TRUE(PRESPsReader_getKey(r, nullptr, &key, &handle, worker_));
    EXPECT_EQ(key.key, 2);
}

// A KEEP_ALL history loses no good sample to one it cannot read, which is
// filed as it came and dropped as lost when a take meets it.
TEST_F(RemoteEndpointTest, AKeepAllReaderDropsWhatItCannotDeserializeAtTheTake) {
    const PRESTypePlugin picky = pickyPlugin();
    topic_.plugin = &picky;
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_WRITER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    PRESPsReaderQos rq = testReaderQos(1);
    rq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    PRESPsReader *r = makeReader(rq);
    const Sample first{1, 10, {}};
    const Sample refused{1, -1, {}};
    const Sample last{1, 30, {}};
    receive(1, &first, 1);
    receive(2, &refused, 1);
    receive(3, &last, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"1:10:1", "1:30:1"}));
    PRESSampleLostStatus lost{};
    ASSERT_TRUE(PRESPsReader_getSampleLostStatus(r, &lost, true, worker_));
    EXPECT_EQ(lost.totalCount, 1);
    EXPECT_EQ(lost.lastReason, PRES_LOST_BY_UNDECODABLE_DATA);
}

// The participant's teardown detaches and deletes its receiver while an
// endpoint's last reference goes on another thread (the event thread, in a
// put-off listener call), whose links still wait for the receiver's
// dispatches: the deletion waits until they are done. The teardown runs
// from inside the freeing, once it holds the receiver.
struct TeardownDuringFree {
    static inline PRESPsService *service = nullptr;
    static inline MIGRtpsMessageReceiver *receiver = nullptr;
    static inline std::thread teardown;
    static inline bool detachedWhileHeld = false;

    static void onHeld() {
        std::promise<void> detached;
        std::future<void> done = detached.get_future();
        teardown = std::thread([d = std::move(detached)]() mutable {
            PRESPsService_attachRtps(service, nullptr, nullptr, nullptr, nullptr);
            d.set_value();
            MIGRtpsMessageReceiver_delete(receiver);
        });
        // The detach must not return while the freeing holds the receiver;
        // a bounded wait shows it when it does.
        detachedWhileHeld = done.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    }
};

TEST_F(RemoteEndpointTest, ReceiverOutlivesAnEndpointFreedDuringTeardown) {
    PRESPsWriterQos wq = testWriterQos({0, 0});
    wq.reliability.kind = PRES_BEST_EFFORT_RELIABILITY_QOS;
    makeWriter(wq);
    ASSERT_TRUE(assertRemote(remoteRecord(REMOTE_READER, PRES_BEST_EFFORT_RELIABILITY_QOS)));
    TeardownDuringFree::service = service_;
    TeardownDuringFree::receiver = std::exchange(receiver_, nullptr);
    PRESPsRemote_onReceiverHeld.store(TeardownDuringFree::onHeld);
    EXPECT_TRUE(PRESPsWriterGroup_destroyWriter(writerGroup_, std::exchange(writer_, nullptr), nullptr, worker_));
    PRESPsRemote_onReceiverHeld.store(nullptr);
    ASSERT_TRUE(TeardownDuringFree::teardown.joinable());
    TeardownDuringFree::teardown.join();
    EXPECT_FALSE(TeardownDuringFree::detachedWhileHeld);
}

// A peer's liveliness message is read whatever encapsulation id it gives the
// fixed layout (plain CDR, a parameter-list id, CDR2), by the byte-order
// bit; an unknown id is refused.
TEST(ParticipantMessageDecode, ReadsEveryKnownEncapsulationInBothOrders) {
    const MIGRtpsGuidPrefix prefix{0x01020304u, 0x05060708u, 0x090a0b0cu};
    struct Case {
        std::uint8_t id;
        bool accepted;
    } cases[] = {{0x00, true}, {0x01, true}, {0x02, true},  {0x03, true},
                 {0x06, true}, {0x07, true}, {0x04, false}, {0x0c, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        std::uint8_t payload[PRES_PS_PARTICIPANT_MESSAGE_SIZE];
        PRESPsParticipantMessage_encode(prefix, PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC, payload);
        payload[1] = c.id;  // the empty sequence after the kind reads the same in both orders
        MIGRtpsGuidPrefix got{};
        std::uint8_t kind = 0;
        EXPECT_EQ(PRESPsParticipantMessage_decode(payload, sizeof payload, &got, &kind), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(got == prefix);
            EXPECT_EQ(kind, PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC);
        }
    }
}

}  // namespace
