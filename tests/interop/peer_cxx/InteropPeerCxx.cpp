// The second vendor's side of the interoperability runs: a writer or a reader
// written against the C++ peer's public API only. Its code generator is not
// packaged, so the types are written by hand here: one TopicDataType that
// encodes and decodes the shapes and the blob in each encoding the runs use,
// and computes their key hash. It takes the same key=value arguments and
// prints the same lines and waits for its go the same way as the C peer
// (tests/interop/peer/InteropPeer.c) and our roles
// (tests/interop/OursRoles.cpp).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../GoSignal.h"

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/DomainParticipantListener.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/ContentFilteredTopic.hpp>
#include <fastdds/dds/topic/IContentFilter.hpp>
#include <fastdds/dds/topic/IContentFilterFactory.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>
#include <fastrtps/utils/md5.h>

namespace {

namespace dds = eprosima::fastdds::dds;
namespace rtps = eprosima::fastrtps::rtps;
using Clock = std::chrono::steady_clock;
using eprosima::fastrtps::Duration_t;
using ReturnCode_t = eprosima::fastrtps::types::ReturnCode_t;

constexpr int kMaxTopics = 64;

struct Options {
    std::map<std::string, std::string> values;
    std::string text(const char *key, const char *fallback) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    int number(const char *key, int fallback) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
};

std::mutex sayLock;

// Lines come from the main thread and from the participant's listener.
void say(const std::string &line) {
    std::lock_guard<std::mutex> hold(sayLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Duration_t millis(int ms) { return Duration_t(ms / 1000, static_cast<uint32_t>(ms % 1000) * 1000000u); }

uint8_t blobOctet(int32_t id, uint32_t i) {
    return static_cast<uint8_t>((i * 31u + static_cast<uint32_t>(id)) & 0xffu);
}

// One sample of any of the run's types: the shapes use color, x, y and
// shapesize; the blob id and data.
struct Sample {
    std::string color;
    int32_t x = 0, y = 0, shapesize = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;
};

enum class Kind { SHAPE, FINAL, APPENDABLE, MUTABLE, BLOB };

// Encapsulation identifiers of the serialized payload (little-endian forms
// are the odd ones).
constexpr uint16_t kCdrLe = 0x0001, kPlainCdr2Le = 0x0007, kDelimitedCdr2Le = 0x0009, kPlCdr2Le = 0x000b;

// Little-endian output with alignment counted from after the encapsulation.
struct Out {
    std::vector<uint8_t> bytes{0, 0, 0, 0};
    void align(std::size_t n) {
        while ((bytes.size() - 4) % n != 0) {
            bytes.push_back(0);
        }
    }
    std::size_t u32(uint32_t v) {
        align(4);
        const std::size_t at = bytes.size();
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return at;
    }
    void patch(std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    void string(const std::string &s) {
        u32(static_cast<uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
};

// Input of either byte order; any read past the end fails the whole decode.
struct In {
    const uint8_t *p;
    std::size_t size, at = 4;
    bool little, ok = true;
    void align(std::size_t n) { at += (n - (at - 4) % n) % n; }
    uint32_t u32() {
        align(4);
        if (at + 4 > size) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = p[at + static_cast<std::size_t>(i)];
            v |= little ? b << (8 * i) : b << (8 * (3 - i));
        }
        at += 4;
        return v;
    }
    std::string string() {
        const uint32_t n = u32();
        if (!ok || n == 0 || at + n > size) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(p + at), n - 1);
        at += n;
        return s;
    }
};

class InteropType : public dds::TopicDataType {
public:
    InteropType(Kind kind, int xcdr) : kind_(kind), xcdr_(xcdr) {
        static const char *const names[] = {"ShapeType", "FinalShape", "AppendableShape", "MutableShape", "Blob"};
        setName(names[static_cast<int>(kind)]);
        // Room for the longest shape; a blob grows its payload to fit.
        m_typeSize = 4 + 4 + 4 + 4 * 8 + 132;
        m_isGetKeyDefined = true;
        // No type information: these types are not known to the peer's
        // type registry, and nothing here announces it.
        auto_fill_type_object(false);
        auto_fill_type_information(false);
    }

    bool serialize(void *data, rtps::SerializedPayload_t *payload) override {
        const std::vector<uint8_t> bytes = encode(*static_cast<Sample *>(data));
        if (payload->max_size < bytes.size()) {
            payload->reserve(static_cast<uint32_t>(bytes.size()));
        }
        std::memcpy(payload->data, bytes.data(), bytes.size());
        payload->length = static_cast<uint32_t>(bytes.size());
        payload->encapsulation = (bytes[1] & 1u) != 0 ? CDR_LE : CDR_BE;
        return true;
    }

    bool deserialize(rtps::SerializedPayload_t *payload, void *data) override {
        return decode(payload->data, payload->length, *static_cast<Sample *>(data));
    }

    std::function<uint32_t()> getSerializedSizeProvider(void *data) override {
        return [this, data]() { return static_cast<uint32_t>(encode(*static_cast<Sample *>(data)).size()); };
    }

    void *createData() override { return new Sample(); }
    void deleteData(void *data) override { delete static_cast<Sample *>(data); }

    // The key members in big-endian XCDR2, or their MD5 digest when their
    // largest form exceeds 16 octets (a string<128> always does).
    bool getKey(void *data, rtps::InstanceHandle_t *handle, bool force_md5) override {
        const Sample &s = *static_cast<Sample *>(data);
        std::vector<uint8_t> key;
        auto be32 = [&key](uint32_t v) {
            for (int i = 3; i >= 0; --i) {
                key.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        };
        if (kind_ == Kind::BLOB) {
            be32(static_cast<uint32_t>(s.id));
        } else {
            be32(static_cast<uint32_t>(s.color.size() + 1));
            key.insert(key.end(), s.color.begin(), s.color.end());
            key.push_back(0);
        }
        if (kind_ != Kind::BLOB || force_md5) {
            MD5 md5;
            md5.init();
            md5.update(reinterpret_cast<const char *>(key.data()), static_cast<unsigned>(key.size()));
            md5.finalize();
            for (int i = 0; i < 16; ++i) {
                handle->value[i] = md5.digest[i];
            }
        } else {
            for (std::size_t i = 0; i < 16; ++i) {
                handle->value[i] = i < key.size() ? key[i] : 0;
            }
        }
        return true;
    }

    std::vector<uint8_t> encode(const Sample &s) const {
        Out out;
        uint16_t encapsulation = kCdrLe;
        if (kind_ == Kind::BLOB) {
            out.u32(static_cast<uint32_t>(s.id));
            out.u32(static_cast<uint32_t>(s.data.size()));
            out.bytes.insert(out.bytes.end(), s.data.begin(), s.data.end());
        } else if (xcdr_ == 2 && kind_ == Kind::MUTABLE) {
            // DHEADER, then each member behind its EMHEADER: the longs with
            // their own length code, the key string with NEXTINT.
            encapsulation = kPlCdr2Le;
            const std::size_t dheader = out.u32(0);
            out.u32(0x80000000u | 4u << 28 | 0u);
            const std::size_t nextInt = out.u32(0);
            const std::size_t start = out.bytes.size();
            out.string(s.color);
            out.patch(nextInt, static_cast<uint32_t>(out.bytes.size() - start));
            const int32_t longs[] = {s.x, s.y, s.shapesize};
            for (uint32_t i = 0; i < 3; ++i) {
                out.u32(2u << 28 | (i + 1));
                out.u32(static_cast<uint32_t>(longs[i]));
            }
            out.patch(dheader, static_cast<uint32_t>(out.bytes.size() - dheader - 4));
        } else {
            const bool delimited = xcdr_ == 2 && kind_ == Kind::APPENDABLE;
            encapsulation = xcdr_ != 2 ? kCdrLe : delimited ? kDelimitedCdr2Le : kPlainCdr2Le;
            const std::size_t dheader = delimited ? out.u32(0) : 0;
            out.string(s.color);
            out.u32(static_cast<uint32_t>(s.x));
            out.u32(static_cast<uint32_t>(s.y));
            out.u32(static_cast<uint32_t>(s.shapesize));
            if (delimited) {
                out.patch(dheader, static_cast<uint32_t>(out.bytes.size() - dheader - 4));
            }
        }
        out.bytes[0] = static_cast<uint8_t>(encapsulation >> 8);
        out.bytes[1] = static_cast<uint8_t>(encapsulation);
        return out.bytes;
    }

    // Whatever encoding the writer chose, by the encapsulation it wrote.
    bool decode(const uint8_t *p, std::size_t size, Sample &s) const {
        if (size < 4) {
            return false;
        }
        const uint16_t encapsulation = static_cast<uint16_t>(p[0] << 8 | p[1]);
        In in{p, size, 4, (encapsulation & 1u) != 0};
        if (kind_ == Kind::BLOB) {
            s.id = static_cast<int32_t>(in.u32());
            const uint32_t n = in.u32();
            if (!in.ok || in.at + n > size) {
                return false;
            }
            s.data.assign(p + in.at, p + in.at + n);
            return true;
        }
        const uint16_t form = encapsulation & 0xfffeu;
        if (form == (kPlCdr2Le & 0xfffeu)) {
            const std::size_t length = in.u32();
            const std::size_t end = in.at + length;
            while (in.ok && in.at < end && end <= size) {
                const uint32_t header = in.u32();
                const uint32_t lc = header >> 28 & 7u, id = header & 0x0fffffffu;
                std::size_t next = 0;
                if (lc == 4) {
                    next = in.u32();
                    next += in.at;
                } else if (lc <= 3) {
                    next = in.at + (std::size_t{1} << lc);
                } else {
                    return false;
                }
                if (id == 0) {
                    s.color = in.string();
                } else if (id <= 3) {
                    int32_t *longs[] = {&s.x, &s.y, &s.shapesize};
                    *longs[id - 1] = static_cast<int32_t>(in.u32());
                }
                in.at = next;
            }
            return in.ok;
        }
        if (form == (kDelimitedCdr2Le & 0xfffeu)) {
            in.u32();
        } else if (form != 0 && form != (kPlainCdr2Le & 0xfffeu)) {
            return false;
        }
        s.color = in.string();
        s.x = static_cast<int32_t>(in.u32());
        s.y = static_cast<int32_t>(in.u32());
        s.shapesize = static_cast<int32_t>(in.u32());
        return in.ok;
    }

private:
    Kind kind_;
    int xcdr_;
};

Kind kindOf(const std::string &type) {
    if (type == "blob")
        return Kind::BLOB;
    if (type == "final")
        return Kind::FINAL;
    if (type == "appendable")
        return Kind::APPENDABLE;
    if (type == "mutable")
        return Kind::MUTABLE;
    return Kind::SHAPE;
}

// The peer has no callback filter: a filter class of its own that decodes
// the sample and keeps those whose x exceeds the expression's number.
struct XAbove : dds::IContentFilter, dds::IContentFilterFactory {
    const InteropType *type = nullptr;
    int32_t bound = 0;
    bool evaluate(const SerializedPayload &payload, const FilterSampleInfo &, const GUID_t &) const override {
        Sample s;
        return type->decode(payload.data, payload.length, s) && s.x > bound;
    }
    ReturnCode_t create_content_filter(const char *, const char *, const dds::TopicDataType *data_type,
                                       const char *expression, const ParameterSeq &,
                                       dds::IContentFilter *&instance) override {
        type = static_cast<const InteropType *>(data_type);
        if (expression != nullptr) {
            const char *number = std::strpbrk(expression, "-0123456789");
            bound = number != nullptr ? std::atoi(number) : 0;
        }
        instance = this;
        return ReturnCode_t::RETCODE_OK;
    }
    ReturnCode_t delete_content_filter(const char *, dds::IContentFilter *) override {
        return ReturnCode_t::RETCODE_OK;
    }
};

const char *policyName(dds::QosPolicyId_t id) {
    switch (id) {
        case dds::DURABILITY_QOS_POLICY_ID:
            return "DURABILITY";
        case dds::DEADLINE_QOS_POLICY_ID:
            return "DEADLINE";
        case dds::LIVELINESS_QOS_POLICY_ID:
            return "LIVELINESS";
        case dds::PARTITION_QOS_POLICY_ID:
            return "PARTITION";
        case dds::RELIABILITY_QOS_POLICY_ID:
            return "RELIABILITY";
        case dds::OWNERSHIP_QOS_POLICY_ID:
            return "OWNERSHIP";
        case dds::DESTINATIONORDER_QOS_POLICY_ID:
            return "DESTINATION_ORDER";
        case dds::LIFESPAN_QOS_POLICY_ID:
            return "LIFESPAN";
        case dds::TYPECONSISTENCYENFORCEMENT_QOS_POLICY_ID:
            return "TYPE_CONSISTENCY";
        case dds::DATAREPRESENTATION_QOS_POLICY_ID:
            return "DATA_REPRESENTATION";
        default:
            return "OTHER";
    }
}

// The other side's endpoints as discovery reports them (the peer keeps no
// builtin-topic readers); its own participant's are left out.
struct Discovery : dds::DomainParticipantListener {
    bool print = false;
    template <typename Data>
    void show(dds::DomainParticipant *participant, const char *word, const Data &d) {
        if (!print || d.guid().guidPrefix == participant->guid().guidPrefix) {
            return;
        }
        say(std::string(word) + " " + d.topicName().to_string() + " " + d.typeName().to_string() + " " +
            (d.m_qos.m_reliability.kind == dds::RELIABLE_RELIABILITY_QOS ? "RELIABLE" : "BEST_EFFORT") + " " +
            (d.m_qos.m_durability.kind == dds::TRANSIENT_LOCAL_DURABILITY_QOS ? "TRANSIENT_LOCAL" : "VOLATILE"));
    }
    void on_publisher_discovery(dds::DomainParticipant *participant, rtps::WriterDiscoveryInfo &&info) override {
        if (info.status == rtps::WriterDiscoveryInfo::DISCOVERED_WRITER) {
            show(participant, "PUB", info.info);
        }
    }
    void on_subscriber_discovery(dds::DomainParticipant *participant, rtps::ReaderDiscoveryInfo &&info) override {
        if (info.status == rtps::ReaderDiscoveryInfo::DISCOVERED_READER) {
            show(participant, "SUB", info.info);
        }
    }
};

// The IPv4 address of the named interface, which the transport keeps to.
std::string addressOf(const std::string &iface) {
    std::string found = "127.0.0.1";
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && iface == a->ifa_name) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr, text, sizeof text);
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

struct Side {
    Options o;
    bool writer = false;
    dds::DomainParticipant *participant = nullptr;
    Discovery discovery;
    XAbove filter;
    dds::TypeSupport type;
    std::vector<dds::DataWriter *> writers;
    std::map<dds::DataWriter *, dds::Publisher *> publisherOf;
    std::vector<dds::DataReader *> readers;
    // With exclusive=1, the weaker writer that takes over once the first
    // writer is gone.
    dds::DataWriter *weaker = nullptr;
    bool saidMatched = false, saidUnmatched = false;
    int32_t lastMatched = 0;
    uint32_t incompatible = 0;
    std::set<std::pair<std::string, int>> ended;
    // The peer cannot give the key of an instance it holds no data of:
    // each instance's key, from its valid samples.
    std::map<rtps::InstanceHandle_t, std::string> keys;
};

// UDPv4 only, on the one interface it is given (iface=), discovery by the
// standard multicast group and the unicast ports of the first participants
// at the peer's address (peer=).
bool makeParticipant(Side &s) {
    dds::DomainParticipantQos qos = dds::PARTICIPANT_QOS_DEFAULT;
    qos.name("interop");
    auto udp = std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>();
    udp->interfaceWhiteList.push_back(addressOf(s.o.text("iface", "lo")));
    qos.transport().use_builtin_transports = false;
    qos.transport().user_transports.push_back(udp);
    for (uint32_t index = 0; index < 10; ++index) {
        rtps::Locator_t peer;
        eprosima::fastrtps::rtps::IPLocator::setIPv4(peer, s.o.text("peer", "127.0.0.1"));
        peer.port = 7410 + 2 * index;
        qos.wire_protocol().builtin.initialPeersList.push_back(peer);
    }
    if (const int lease = s.o.number("lease", 0); lease > 0) {
        qos.wire_protocol().builtin.discovery_config.leaseDuration = millis(lease);
        qos.wire_protocol().builtin.discovery_config.leaseDuration_announcementperiod = millis(lease / 4);
    }
    s.discovery.print = s.o.number("builtin", 0) != 0;
    s.participant =
        dds::DomainParticipantFactory::get_instance()->create_participant(0, qos, &s.discovery, dds::StatusMask::all());
    return s.participant != nullptr;
}

template <typename Qos>
void applyCommon(const Options &o, Qos &qos) {
    qos.reliability().kind = o.number("reliable", 0) ? dds::RELIABLE_RELIABILITY_QOS : dds::BEST_EFFORT_RELIABILITY_QOS;
    qos.reliability().max_blocking_time = millis(10000);
    qos.durability().kind = o.number("durable", 0) ? dds::TRANSIENT_LOCAL_DURABILITY_QOS : dds::VOLATILE_DURABILITY_QOS;
    qos.history().kind = o.number("keepall", 0) ? dds::KEEP_ALL_HISTORY_QOS : dds::KEEP_LAST_HISTORY_QOS;
    qos.history().depth = o.number("depth", 100);
    if (const int lease = o.number("lease", 0); lease > 0) {
        qos.liveliness().kind = dds::AUTOMATIC_LIVELINESS_QOS;
        qos.liveliness().lease_duration = millis(lease);
        // It refuses a writer that would not assert well within the lease.
        qos.liveliness().announcement_period = millis(lease / 4);
    }
    if (o.number("exclusive", 0)) {
        qos.ownership().kind = dds::EXCLUSIVE_OWNERSHIP_QOS;
    }
    // Durations below a second, the same on both sides: equal must match.
    if (const int ms = o.number("deadline", 0); ms > 0) {
        qos.deadline().period = millis(ms);
    }
    if (const int ms = o.number("latency", 0); ms > 0) {
        qos.latency_budget().duration = millis(ms);
    }
    // Its own shared-memory path between two of its processes would take
    // the data off the wire.
    qos.data_sharing().off();
    // A blob's payload is as long as its data: no preallocation by size.
    // (Only there: with this policy the peer's reader loses the instance
    // states.)
    if (o.text("type", "shape") == "blob") {
        qos.endpoint().history_memory_policy = rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
    }
}

std::vector<dds::DataRepresentationId_t> representation(const Options &o) {
    const int xcdr = o.number("xcdr", 0);
    if (xcdr == 0) {
        return {};
    }
    return {xcdr == 2 ? dds::XCDR2_DATA_REPRESENTATION : dds::XCDR_DATA_REPRESENTATION};
}

std::string topicName(const Options &o, int i) {
    const std::string topic = o.text("topic", "Square");
    return o.number("topics", 1) > 1 ? topic + "_" + std::to_string(i) : topic;
}

dds::DataWriter *makeWriter(Side &s, dds::Topic *topic, int strength) {
    dds::PublisherQos pq = dds::PUBLISHER_QOS_DEFAULT;
    if (const std::string p = s.o.text("partition", ""); !p.empty()) {
        pq.partition().push_back(p.c_str());
    }
    dds::Publisher *publisher = s.participant->create_publisher(pq);
    if (publisher == nullptr) {
        return nullptr;
    }
    dds::DataWriterQos qos = dds::DATAWRITER_QOS_DEFAULT;
    applyCommon(s.o, qos);
    qos.ownership_strength().value = static_cast<uint32_t>(strength);
    // An unregistered instance has no writers; it is not disposed, unless
    // autodispose=1 asks for that.
    qos.writer_data_lifecycle().autodispose_unregistered_instances = s.o.number("autodispose", 0) != 0;
    // What a transient-local writer keeps for late joiners is this history.
    qos.durability_service().history_kind = qos.history().kind;
    qos.durability_service().history_depth = qos.history().depth;
    if (const auto r = representation(s.o); !r.empty()) {
        qos.representation().m_value = r;
    }
    // Large samples go out fragmented from the publishing thread.
    qos.publish_mode().kind = dds::ASYNCHRONOUS_PUBLISH_MODE;
    dds::DataWriter *w = publisher->create_datawriter(topic, qos);
    s.publisherOf[w] = publisher;
    return w;
}

dds::DataReader *makeReader(Side &s, dds::TopicDescription *description) {
    dds::SubscriberQos sq = dds::SUBSCRIBER_QOS_DEFAULT;
    if (const std::string p = s.o.text("partition", ""); !p.empty()) {
        sq.partition().push_back(p.c_str());
    }
    dds::Subscriber *subscriber = s.participant->create_subscriber(sq);
    if (subscriber == nullptr) {
        return nullptr;
    }
    dds::DataReaderQos qos = dds::DATAREADER_QOS_DEFAULT;
    applyCommon(s.o, qos);
    if (const auto r = representation(s.o); !r.empty()) {
        qos.type_consistency().representation.m_value = r;
    }
    return subscriber->create_datareader(description, qos);
}

// A reader of several topics tells its match once each of its readers has
// one: a writer that waits for it (go=1) writes every topic at once.
bool everyReaderMatched(Side &s) {
    for (dds::DataReader *r : s.readers) {
        dds::SubscriptionMatchedStatus m;
        if (r->get_subscription_matched_status(m) != ReturnCode_t::RETCODE_OK || m.current_count == 0) {
            return false;
        }
    }
    return true;
}

// Statuses looked at while waiting: the first match, a matched remote
// endpoint gone (UNMATCHED), an incompatible QoS.
void pollSide(Side &s) {
    int32_t current = 0;
    uint32_t total = 0;
    dds::QosPolicyId_t id = dds::INVALID_QOS_POLICY_ID;
    if (s.writer) {
        dds::PublicationMatchedStatus m;
        if (!s.writers.empty() && s.writers[0] != nullptr &&
            s.writers[0]->get_publication_matched_status(m) == ReturnCode_t::RETCODE_OK) {
            current = m.current_count;
        }
        dds::OfferedIncompatibleQosStatus q;
        if (!s.writers.empty() && s.writers[0] != nullptr &&
            s.writers[0]->get_offered_incompatible_qos_status(q) == ReturnCode_t::RETCODE_OK) {
            total = static_cast<uint32_t>(q.total_count);
            id = q.last_policy_id;
        }
    } else {
        dds::SubscriptionMatchedStatus m;
        if (s.readers[0]->get_subscription_matched_status(m) == ReturnCode_t::RETCODE_OK) {
            current = m.current_count;
        }
        dds::RequestedIncompatibleQosStatus q;
        if (s.readers[0]->get_requested_incompatible_qos_status(q) == ReturnCode_t::RETCODE_OK) {
            total = static_cast<uint32_t>(q.total_count);
            id = q.last_policy_id;
        }
    }
    if (!s.saidMatched && current > 0 && (s.writer || everyReaderMatched(s))) {
        s.saidMatched = true;
        say("MATCHED");
    }
    if (current < s.lastMatched) {
        s.saidUnmatched = true;
        say("UNMATCHED");
    }
    s.lastMatched = current;
    if (total > s.incompatible) {
        s.incompatible = total;
        say(std::string("INCOMPATIBLE ") + policyName(id));
    }
}

// The partition of the side's publisher or subscriber changed at run time;
// prints REPARTITIONED or REPARTITION_FAILED.
void repartition(Side &s, const std::string &partition) {
    ReturnCode_t rc = ReturnCode_t::RETCODE_OK;
    if (s.writer) {
        dds::Publisher *publisher = s.publisherOf[s.writers[0]];
        dds::PublisherQos q = publisher->get_qos();
        q.partition().clear();
        q.partition().push_back(partition.c_str());
        rc = publisher->set_qos(q);
    } else {
        dds::Subscriber *subscriber = const_cast<dds::Subscriber *>(s.readers[0]->get_subscriber());
        dds::SubscriberQos q = subscriber->get_qos();
        q.partition().clear();
        q.partition().push_back(partition.c_str());
        rc = subscriber->set_qos(q);
    }
    say(rc == ReturnCode_t::RETCODE_OK ? std::string("REPARTITIONED") : "REPARTITION_FAILED " + std::to_string(rc()));
}

// repartition=NAME: once the other side had time to learn of this one
// (after=MS), the partition becomes NAME.
void repartitionAtStart(Side &s) {
    const std::string partition = s.o.text("repartition", "");
    if (partition.empty()) {
        return;
    }
    for (const long long until = nowMs() + s.o.number("after", 1500); nowMs() < until;) {
        pollSide(s);
        sleepMs(5);
    }
    repartition(s, partition);
}

bool isBlob(const Side &s) { return s.o.text("type", "shape") == "blob"; }

// Sample x's blob size: size= is one size, or a comma-separated list the
// samples take in turn.
std::size_t blobSize(const Side &s, int32_t x) {
    std::vector<std::size_t> sizes;
    std::istringstream list(s.o.text("size", "0"));
    for (std::string one; std::getline(list, one, ',');) {
        sizes.push_back(std::strtoul(one.c_str(), nullptr, 10));
    }
    return sizes.empty() ? 0 : sizes[static_cast<std::size_t>(x) % sizes.size()];
}

Sample sampleOf(const Side &s, const std::string &key, int32_t x) {
    Sample v;
    if (isBlob(s)) {
        v.id = x;
        v.data.resize(blobSize(s, x));
        for (uint32_t i = 0; i < v.data.size(); ++i) {
            v.data[i] = blobOctet(x, i);
        }
    } else {
        v.color = key;
        v.x = x;
        v.y = 2 * x;
        v.shapesize = 30;
    }
    return v;
}

int runWriter(Side &s) {
    const Options &o = s.o;
    const int wait = o.number("wait", 5000);
    repartitionAtStart(s);
    const long long startBy = nowMs() + wait;
    if (o.number("match", 1)) {
        while (!s.saidMatched && nowMs() < startBy) {
            pollSide(s);
            sleepMs(5);
        }
        // A writer of several topics writes once each has its reader: a
        // volatile writer's sample reaches only the readers matched by then.
        for (std::size_t t = 1; t < s.writers.size() && nowMs() < startBy; ++t) {
            dds::PublicationMatchedStatus m;
            while (nowMs() < startBy && (s.writers[t]->get_publication_matched_status(m) != ReturnCode_t::RETCODE_OK ||
                                         m.current_count == 0)) {
                sleepMs(5);
            }
        }
    }
    if (o.number("go", 0) && !interop::awaitGo(startBy, [&s] { pollSide(s); })) {
        say("NOGO");
        return 5;
    }
    const std::string key = o.text("key", "BLUE");
    // The second instance of the life-cycle runs: the key with "_B" after it.
    const std::string second = key.substr(0, 126) + "_B";
    const bool lifecycle = o.number("lifecycle", 0) != 0;
    const int count = o.number("count", 1);
    const int period = o.number("period", 0);
    for (int i = 0; i < count; ++i) {
        for (dds::DataWriter *w : s.writers) {
            Sample v = sampleOf(s, key, i);
            w->write(&v);
            if (lifecycle) {
                Sample b = sampleOf(s, second, i);
                w->write(&b);
            }
        }
        pollSide(s);
        if (period > 0) {
            sleepMs(period);
        }
    }
    if (lifecycle) {
        Sample a = sampleOf(s, key, 0), b = sampleOf(s, second, 0);
        s.writers[0]->dispose(&a, dds::HANDLE_NIL);
        s.writers[0]->unregister_instance(&b, dds::HANDLE_NIL);
    }
    say("SENT " + std::to_string(count));
    if (o.number("reliable", 0)) {
        // Every topic's writer: one acknowledged says nothing of the others.
        const long long ackUntil = nowMs() + wait;
        for (dds::DataWriter *w : s.writers) {
            w->wait_for_acknowledgments(millis(static_cast<int>(std::max(0LL, ackUntil - nowMs()))));
        }
    }
    const long long until = nowMs() + (o.number("hold", 0) ? wait : o.number("linger", 300));
    // leave=NAME: the writer moves to partition NAME and writes as many
    // again, which no reader of the old partition may get.
    if (const std::string leave = o.text("leave", ""); !leave.empty()) {
        repartition(s, leave);
        for (int i = 0; i < count; ++i) {
            Sample v = sampleOf(s, key, count + i);
            s.writers[0]->write(&v);
            pollSide(s);
            sleepMs(std::max(period, 20));
        }
    }
    if (o.number("delete", 0) || o.number("demote", -1) >= 0) {
        // The first writer goes, or (demote=N) its strength becomes N; the
        // weaker one, if any, writes on while it stays.
        if (o.number("delete", 0)) {
            s.publisherOf[s.writers[0]]->delete_datawriter(s.writers[0]);
        } else {
            dds::DataWriterQos q = s.writers[0]->get_qos();
            q.ownership_strength().value = static_cast<uint32_t>(o.number("demote", 0));
            const ReturnCode_t rc = s.writers[0]->set_qos(q);
            say(rc == ReturnCode_t::RETCODE_OK ? std::string("RESTRENGTHENED")
                                               : "RESTRENGTH_FAILED " + std::to_string(rc()));
        }
        s.writers[0] = s.weaker;
        for (int i = count; s.weaker != nullptr && nowMs() < until; ++i) {
            Sample v = sampleOf(s, key, i);
            s.weaker->write(&v);
            sleepMs(std::max(period, 20));
        }
    }
    while (nowMs() < until) {
        pollSide(s);
        sleepMs(10);
    }
    return 0;
}

// Takes one sample of reader, of topic t, and prints it (tagtopic=1: "@"
// and t follow the key); whether there was one.
bool takeAndPrint(Side &s, std::size_t t, dds::DataReader *reader, int &valid, int &invalid) {
    // take(), not take_next_sample(): the latter passes over the samples
    // without data that tell an instance's end.
    dds::LoanableSequence<Sample> data;
    dds::SampleInfoSeq infos;
    if (reader->take(data, infos, 1) != ReturnCode_t::RETCODE_OK) {
        return false;
    }
    const dds::SampleInfo info = infos[0];
    // A sample without data is lent without one.
    const Sample v = info.valid_data ? data[0] : Sample{};
    reader->return_loan(data, infos);
    std::string key = "?";
    const std::string tag = s.o.number("tagtopic", 0) ? "@" + std::to_string(t) : "";
    int32_t x = 0;
    std::size_t length = 0;
    bool ok = true;
    if (info.valid_data) {
        if (isBlob(s)) {
            key = std::to_string(v.id);
            x = v.id;
            length = v.data.size();
            for (uint32_t i = 0; i < v.data.size(); ++i) {
                ok = ok && v.data[i] == blobOctet(v.id, i);
            }
        } else {
            key = v.color;
            x = v.x;
        }
        s.keys[info.instance_handle] = key;
        say("GOT " + key + tag + " " + std::to_string(x) + " " + std::to_string(length) + (ok ? " ok" : " bad"));
        ++valid;
    } else if (const auto it = s.keys.find(info.instance_handle); it != s.keys.end()) {
        key = it->second;
    }
    key += tag;
    // A valid sample may carry the instance's end as well as a sample
    // without data does: each key's end is told once.
    if (info.instance_state != dds::ALIVE_INSTANCE_STATE && s.ended.insert({key, info.instance_state}).second) {
        say("STATE " + key + " " +
            (info.instance_state == dds::NOT_ALIVE_DISPOSED_INSTANCE_STATE ? "DISPOSED" : "NO_WRITERS"));
        ++invalid;
    }
    return true;
}

int runReader(Side &s) {
    const Options &o = s.o;
    int valid = 0, invalid = 0;
    const int expect = o.number("expect", 0);
    const int states = o.number("states", 0);
    const int slow = o.number("slow", 0);
    repartitionAtStart(s);
    const long long until = nowMs() + o.number("wait", 5000);
    // A reader that takes late sees how the instances ended on the samples
    // it still holds. It tells its match meanwhile: the writer may wait for
    // it.
    for (const long long takeFrom = nowMs() + o.number("delay", 0); nowMs() < takeFrom;) {
        pollSide(s);
        sleepMs(2);
    }
    while (nowMs() < until) {
        bool took = false;
        for (std::size_t t = 0; t < s.readers.size(); ++t) {
            took = takeAndPrint(s, t, s.readers[t], valid, invalid) || took;
        }
        pollSide(s);
        // unmatch=1: not before a matched writer went.
        if (expect > 0 && valid >= expect && invalid >= states && !o.number("hold", 0) &&
            (s.saidUnmatched || !o.number("unmatch", 0))) {
            break;
        }
        sleepMs(took ? slow : 2);
    }
    return 0;
}

int run(int argc, char **argv) {
    Side s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (const auto eq = a.find('='); eq != std::string::npos) {
            s.o.values[a.substr(0, eq)] = a.substr(eq + 1);
        }
    }
    s.writer = s.o.text("role", "reader") == "writer";
    if (s.o.number("lookup", 0) != 0) {
        // Its type lookup resolves only types it has a type object of,
        // which hand-written types are not.
        say("NOTYPE");
        return 3;
    }
    if (!makeParticipant(s)) {
        return 2;
    }
    auto *type = new InteropType(kindOf(s.o.text("type", "shape")), s.o.number("xcdr", 0));
    s.type = dds::TypeSupport(type);
    if (s.type.register_type(s.participant) != ReturnCode_t::RETCODE_OK) {
        return 3;
    }
    const int topics = std::min(std::max(s.o.number("topics", 1), 1), kMaxTopics);
    const int filter = s.o.number("filter", -1);
    if (filter >= 0) {
        s.participant->register_content_filter_factory("INTEROP_X_ABOVE", &s.filter);
    }
    for (int t = 0; t < topics; ++t) {
        const std::string name = topicName(s.o, t);
        dds::Topic *topic = s.participant->create_topic(name, type->getName(), dds::TOPIC_QOS_DEFAULT);
        if (topic == nullptr) {
            say("NOTOPIC");
            return 3;
        }
        bool ok = false;
        if (s.writer) {
            s.writers.push_back(makeWriter(s, topic, 10));
            ok = s.writers.back() != nullptr;
            if (ok && t == 0 && s.o.number("exclusive", 0)) {
                s.weaker = makeWriter(s, topic, 1);
                ok = s.weaker != nullptr;
            }
        } else if (filter >= 0) {
            dds::ContentFilteredTopic *cft = s.participant->create_contentfilteredtopic(
                name + "_filtered", topic, "x > " + std::to_string(filter), {}, "INTEROP_X_ABOVE");
            s.readers.push_back(cft != nullptr ? makeReader(s, cft) : nullptr);
            ok = s.readers.back() != nullptr;
        } else {
            s.readers.push_back(makeReader(s, topic));
            ok = s.readers.back() != nullptr;
        }
        if (!ok) {
            say("NOENDPOINT");
            return 4;
        }
    }
    say("READY");
    const int rc = s.writer ? runWriter(s) : runReader(s);
    say("DONE");
    s.participant->delete_contained_entities();
    dds::DomainParticipantFactory::get_instance()->delete_participant(s.participant);
    return rc;
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv); }
