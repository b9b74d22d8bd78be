/*
 * Tests how the reliable writer and reader protocol settings, and the writer and reader policies
 * that hold them, are compared, checked for consistency, saved as XML and converted to the core's
 * structures. Each test starts from a default constant, changes a few fields, and compares the
 * resulting text, return value or captured log. Expected XML is put together by the string helpers
 * at the top, so indentation, field order and line ends all count. The consistency tests run
 * through tables that pair a change with the log messages it must cause.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

using Writer = DDS_RtpsReliableWriterProtocol_t;
using Reader = DDS_RtpsReliableReaderProtocol_t;
// Seconds of 0x7fffffff are what marks a duration as infinite; the nanoseconds do not matter.
// EqualityComparesEveryField also uses {0x7fffffff, 0} and expects it to equal this value.
constexpr DDS_Duration_t kInf = {0x7fffffff, 0x7fffffff};

// The line end belongs to the element, so results can be joined with +. The indent must already be
// the full one for the element's depth.
std::string value(const std::string &indent, const std::string &tag, const std::string &v) {
    return indent + "<" + tag + ">" + v + "</" + tag + ">\n";
}
// A duration is an element with two children, indented four spaces more than the element itself.
// The numbers are passed as text and are not checked here.
std::string dur(const std::string &indent, const std::string &tag, const std::string &sec, const std::string &nsec) {
    return indent + "<" + tag + ">\n" + value(indent + "    ", "sec", sec) + value(indent + "    ", "nanosec", nsec) +
           indent + "</" + tag + ">\n";
}

// Spells out the default writer in the order the save must keep, because callers compare the whole
// string. A changed default or an added field has to be entered here at its exact place.
std::string defaultWriterXml(const std::string &in, bool hidden) {
    std::string s;
    s += value(in, "low_watermark", "0") + value(in, "high_watermark", "1");
    s += dur(in, "heartbeat_period", "0", "200000000") + dur(in, "fast_heartbeat_period", "0", "200000000") +
         dur(in, "late_joiner_heartbeat_period", "0", "200000000") + dur(in, "virtual_heartbeat_period", "-1", "0");
    s += value(in, "samples_per_virtual_heartbeat", "LENGTH_UNLIMITED") + value(in, "max_heartbeat_retries", "150") +
         value(in, "inactivate_nonprogressing_readers", "false") + value(in, "heartbeats_per_max_samples", "8");
    s += dur(in, "min_nack_response_delay", "0", "0") + dur(in, "max_nack_response_delay", "0", "200000000") +
         dur(in, "nack_suppression_duration", "0", "0") + value(in, "max_bytes_per_nack_response", "131072");
    s += dur(in, "disable_positive_acks_min_sample_keep_duration", "0", "1000000") +
         dur(in, "disable_positive_acks_max_sample_keep_duration", "1", "0");
    // This is the one field that depends on the flag. It gets an XML comment of its own, so a
    // parser reading the output skips it.
    if (hidden) {
        s += in + "<!--\n" + dur(in, "disable_positive_acks_sample_min_separation", "0", "100000") + in + "-->\n";
    }
    s += value(in, "disable_positive_acks_enable_adaptive_sample_keep_duration", "true") +
         value(in, "disable_positive_acks_enable_spin_wait", "false") +
         value(in, "disable_positive_acks_decrease_sample_keep_duration_factor", "95") +
         value(in, "disable_positive_acks_increase_sample_keep_duration_factor", "150");
    s += value(in, "min_send_window_size", "LENGTH_UNLIMITED") + value(in, "max_send_window_size", "LENGTH_UNLIMITED") +
         dur(in, "send_window_update_period", "3", "0") + value(in, "send_window_increase_factor", "105") +
         value(in, "send_window_decrease_factor", "70") + value(in, "enable_multicast_periodic_heartbeat", "false") +
         value(in, "multicast_resend_threshold", "2") + value(in, "disable_repair_piggyback_heartbeat", "false");
    return s;
}

// A null base means that the fields are written whether or not they are at their defaults. With a
// base, only what differs comes out, and no difference gives an empty string.
std::string saveWriter(const Writer &w, const Writer *base, bool commented, bool hidden) {
    return saved([&](OVXXMLSaveContext *c) {
        DDS_RtpsReliableWriterProtocol_save("rtps_reliable_writer", &w, base, commented, hidden, c);
    });
}

TEST(ReliableWriterProtocol, GoldenSaves) {
    const Writer w = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
    EXPECT_EQ(saveWriter(w, nullptr, false, false),
              "<rtps_reliable_writer>\n" + defaultWriterXml("    ", false) + "</rtps_reliable_writer>\n");
    EXPECT_EQ(saveWriter(w, nullptr, false, true),
              "<rtps_reliable_writer>\n" + defaultWriterXml("    ", true) + "</rtps_reliable_writer>\n");
    // Inside a commented element the hidden field is not commented again.
    const std::string commented = saveWriter(w, nullptr, true, true);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(commented.rfind("<!--\n", 0), 0u);
    // Starting at index 1 steps over the opening marker at index 0. XML comments cannot be nested,
    // so a second marker would make the output malformed.
    EXPECT_EQ(commented.find("<!--", 1), std::string::npos);
    EXPECT_NE(commented.find("    <disable_positive_acks_sample_min_separation>"), std::string::npos);

    Writer other = w;
    other.disable_positive_acks_sample_min_separation = {0, 5};
    // The hidden flag is false, yet the field appears: a value that differs from the base is
    // written anyway, still inside its own comment.
    EXPECT_EQ(saveWriter(other, &w, false, false),
              "<rtps_reliable_writer>\n    <!--\n" +
                  dur("    ", "disable_positive_acks_sample_min_separation", "0", "5") +
                  "    -->\n</rtps_reliable_writer>\n");
}

// Each entry alters one field of a fresh default, and two functions must notice it: equals returns
// false, and a save against the default yields some text. This keeps the two in step for the
// listed fields.
TEST(ReliableWriterProtocol, EqualityComparesEveryField) {
    const Writer w = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
    const std::vector<std::function<void(Writer &)>> changes = {
        [](Writer &x) {
            x.virtual_heartbeat_period = {2, 0};
        },
        [](Writer &x) { x.samples_per_virtual_heartbeat = 10; },
        [](Writer &x) { x.enable_multicast_periodic_heartbeat = DDS_BOOLEAN_TRUE; },
        [](Writer &x) { x.multicast_resend_threshold = 3; },
        [](Writer &x) { x.disable_repair_piggyback_heartbeat = DDS_BOOLEAN_TRUE; },
        [](Writer &x) { x.low_watermark = 1; },
    };
    for (const auto &change : changes) {
        Writer x = w;
        change(x);
        EXPECT_FALSE(DDS_RtpsReliableWriterProtocol_equals(&x, &w));
        EXPECT_NE(saveWriter(x, &w, false, false), "");
    }
    Writer inf1 = w, inf2 = w;
    // The two values differ in nanoseconds only. Both count as infinite, so the fraction must not
    // make them unequal.
    inf1.heartbeat_period = kInf;
    inf2.heartbeat_period = {0x7fffffff, 0};
    EXPECT_TRUE(DDS_RtpsReliableWriterProtocol_equals(&inf1, &inf2));
    // Equal input gives no element at all, not even empty tags, and asking for hidden fields does
    // not change that.
    EXPECT_EQ(saveWriter(w, &w, false, true), "");
}

// The writer check carries on after a failure, so one bad value can log several messages. Each row
// lists all it expects, and an empty list means that the settings must be accepted.
TEST(ReliableWriterProtocol, CheckLogsEveryFailingRule) {
    struct Case {
        std::function<void(Writer &)> change;
        std::vector<const char *> messages;
    } cases[] = {
        {[](Writer &) {}, {}},
        {[](Writer &w) { w.high_watermark = -1, w.low_watermark = 5; }, {}},
        {[](Writer &w) { w.high_watermark = 5, w.low_watermark = 5; }, {"policies: high_watermark and low_watermark"}},
        {[](Writer &w) {
             // 31536000 s is the longest accepted period. The next row adds one nanosecond and is
             // refused.
             w.heartbeat_period = {31536000, 0};
         },
         {}},
        {[](Writer &w) {
             w.heartbeat_period = {31536000, 1};
         },
         {"policy: heartbeat_period"}},
        {[](Writer &w) {
             // One nanosecond is the shortest accepted period. The other two have to come down
             // with it, because they may not be longer than heartbeat_period; equal is allowed.
             w.heartbeat_period = {0, 1}, w.fast_heartbeat_period = {0, 1}, w.late_joiner_heartbeat_period = {0, 1};
         },
         {}},
        {[](Writer &w) {
             // One zero causes three messages: the period itself is out of range, and the
             // unchanged fast and late joiner periods of 200000000 ns are now longer than it.
             w.heartbeat_period = {0, 0};
         },
         {"policy: heartbeat_period", "policies: fast_heartbeat_period and heartbeat_period",
          "policies: late_joiner_heartbeat_period and heartbeat_period"}},
        {[](Writer &w) { w.fast_heartbeat_period = kInf; },
         {"policy: fast_heartbeat_period", "policies: fast_heartbeat_period and heartbeat_period"}},
        {[](Writer &w) {
             // The default of -1 s and 0 ns passes in the first row, but only as that exact pair.
             // One extra nanosecond puts it out of range.
             w.virtual_heartbeat_period = {-1, 1};
         },
         {"policy: virtual heartbeat_period"}},
        {[](Writer &w) {
             w.virtual_heartbeat_period = {0, 0};
         },
         {"policy: virtual heartbeat_period"}},
        {[](Writer &w) {
             // The limit is higher than for heartbeat_period: this is twice the 31536000 s allowed
             // there.
             w.virtual_heartbeat_period = {63072000, 0};
         },
         {}},
        {[](Writer &w) {
             // Each delay is within its own range. Only their order is wrong, 0.3 s against 0.2 s,
             // so one message is expected.
             w.min_nack_response_delay = {0, 300000000}, w.max_nack_response_delay = {0, 200000000};
         },
         {"policies: min_nack_response_delay and max_nack_response_delay"}},
        {[](Writer &w) {
             // Two rules break at once: the value is one nanosecond past 86400 s, and it exceeds
             // the default maximum of 0.2 s.
             w.min_nack_response_delay = {86400, 1};
         },
         {"policy: min_nack_response_delay", "policies: min_nack_response_delay and max_nack_response_delay"}},
        {[](Writer &w) {
             // With the adaptive duration off, the two limits are not compared, so 2 s against 1 s
             // passes. The next row leaves it on, as by default, and the same values fail.
             w.disable_positive_acks_enable_adaptive_sample_keep_duration = DDS_BOOLEAN_FALSE;
             w.disable_positive_acks_min_sample_keep_duration = {2, 0};
             w.disable_positive_acks_max_sample_keep_duration = {1, 0};
         },
         {}},
        {[](Writer &w) {
             w.disable_positive_acks_min_sample_keep_duration = {2, 0};
             w.disable_positive_acks_max_sample_keep_duration = {1, 0};
         },
         {"policies: disable_positive_acks_min_sample_keep_duration and "
          "disable_positive_acks_max_sample_keep_duration"}},
        {[](Writer &w) { w.min_send_window_size = 5, w.max_send_window_size = 3; }, {}},
        {[](Writer &w) { w.min_send_window_size = -1, w.max_send_window_size = 5; },
         {"min_send_window_size (-1) and max_window_size (5) must both be set"}},
        {[](Writer &w) { w.min_send_window_size = -1, w.max_send_window_size = -2; }, {}},
        {[](Writer &w) { w.min_send_window_size = 0, w.send_window_increase_factor = 100; },
         {"policy: min_send_window_size", "policy: send_window_increase_factor"}},
        {[](Writer &w) {
             // Three unrelated fields are bad in one row, so a failure in one rule must not hide
             // the later ones.
             w.send_window_decrease_factor = 100, w.multicast_resend_threshold = 0, w.max_bytes_per_nack_response = -1;
         },
         {"policy: send_window_decrease_factor", "policy: multicast_resend_threshold",
          "policy: max_bytes_per_nack_response"}},
        {[](Writer &w) {
             w.disable_positive_acks_decrease_sample_keep_duration_factor = 0;
             w.disable_positive_acks_increase_sample_keep_duration_factor = 50001;
             w.send_window_update_period = {-1, 0};
         },
         {"disable_positive_acks_decrease_sample_keep_duration_factor",
          "disable_positive_acks_increase_sample_keep_duration_factor", "policy: send_window_update_period"}},
    };
    for (const Case &c : cases) {
        Writer w = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
        c.change(w);
        // Created after the change and anew for each row, so the count covers the messages of the
        // one check below.
        LogCapture log;
        EXPECT_EQ(DDS_RtpsReliableWriterProtocol_is_consistentI(&w) != 0, c.messages.empty()) << log.all();
        // The exact count catches a surplus message, which the substring search below would let
        // through.
        EXPECT_EQ(log.count(), c.messages.size()) << log.all();
        for (const char *m : c.messages) {
            EXPECT_TRUE(log.contains(m)) << m << "\n" << log.all();
        }
    }
}

TEST(ReliableWriterProtocol, ConversionAndProtocolPolicy) {
    Writer w = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
    w.heartbeat_period = kInf;
    // 7 is neither 0 nor 1. The conversion must turn this flag into 1, while the piggyback flag
    // below keeps its 7, so the two booleans are not treated alike.
    w.disable_positive_acks_enable_spin_wait = 7;
    w.disable_repair_piggyback_heartbeat = 7;
    PRESReliableWriterProperty core{};
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&w, &core);
    // Infinity looks different in the core: 0x7fffffff seconds become 0xffffffff, which is
    // 4294967295. The -1 of the virtual period is passed on unchanged.
    EXPECT_EQ(core.heartbeat_period.sec, 0xffffffffLL);
    EXPECT_EQ(core.virtual_heartbeat_period.sec, -1);
    EXPECT_EQ(core.disable_positive_acks_enable_spin_wait, 1);
    EXPECT_EQ(core.disable_repair_piggyback_heartbeat, 7);
    // The way back is not a plain copy for this field: -5 must come out as -1.
    core.max_heartbeat_retries = -5;
    // Zeroed first, so the 200000000 ns checked below can only have come from core.
    Writer back{};
    DDS_RtpsReliableWriterProtocol_from_presentation_qosI(&back, &core);
    EXPECT_EQ(back.max_heartbeat_retries, -1);
    EXPECT_EQ(back.fast_heartbeat_period.nanosec, 200000000u);

    DDS_DataWriterProtocolQosPolicy p = DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT, base = p;
    // Two null pointers count as equal here. Do not assume this of other policies: the
    // asynchronous publisher's equals answers false for the same call.
    EXPECT_TRUE(DDS_DataWriterProtocolQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataWriterProtocolQosPolicy_equals(&p, nullptr));
    p.rtps_object_id = 255;
    p.meta_entity = DDS_BOOLEAN_TRUE;
    // Only the two changed fields are written. The id is printed in hexadecimal, 255 as 0xff, and
    // meta_entity is placed inside an XML comment.
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, c); }),
        "<protocol>\n    <rtps_object_id>0xff</rtps_object_id>\n"
        "    <!--\n    <meta_entity>true</meta_entity>\n    -->\n</protocol>\n");
    const std::string full = saved(
        [&](OVXXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(&base, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_EQ(full.rfind("<protocol>\n    <virtual_guid>\n        <value>GUID_AUTO</value>\n    </virtual_guid>\n"
                         "    <rtps_object_id>RTPS_AUTO_ID</rtps_object_id>\n",
                         0),
              0u)
        << full;
    // The closing tag is part of the search text, so the sequence number must be the last element.
    // Read together, the two halves are -1 in 64 bits.
    EXPECT_NE(full.find("    <initial_virtual_sequence_number>\n        <high>-1</high>\n"
                        "        <low>4294967295</low>\n    </initial_virtual_sequence_number>\n</protocol>\n"),
              std::string::npos);
    EXPECT_EQ(full.find("vendor_specific_entity"), std::string::npos);

    LogCapture log;
    // The same bad value passes or fails depending on the second argument: FALSE leaves the nested
    // writer settings unchecked, TRUE checks them.
    p.rtps_reliable_writer.low_watermark = -1;
    EXPECT_TRUE(DDS_DataWriterProtocolQosPolicy_is_consistentI(&p, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_DataWriterProtocolQosPolicy_is_consistentI(&p, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: rtps_reliable_writer"));
}

// Unlike the writer check, this one returns at the first broken rule, so a row holds a single
// message and the loop expects a count of 0 or 1.
TEST(ReliableReaderProtocol, CheckStopsAtFirstFailure) {
    struct Case {
        std::function<void(Reader &)> change;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {[](Reader &) {}, nullptr},
        {[](Reader &r) { r.min_heartbeat_response_delay = r.max_heartbeat_response_delay; }, nullptr},
        {[](Reader &r) {
             // The row above sets both delays equal and passes. Here the minimum is larger than
             // the default maximum.
             r.min_heartbeat_response_delay = {0, 500000001};
         },
         "policies: min_heartbeat_response_delay and max_heartbeat_response_delay"},
        {[](Reader &r) {
             // Three fields are bad, but only the delay is reported. The row relies on that field
             // being checked before the other two, so reordering the rules changes the expected
             // message.
             r.min_heartbeat_response_delay = {-1, 0}, r.nack_period = {0, 0}, r.receive_window_size = 0;
         },
         "policy: min_heartbeat_response_delay"},
        {[](Reader &r) {
             r.nack_period = {0, 1};
         },
         nullptr},
        {[](Reader &r) {
             r.nack_period = {0, 0};
         },
         "policy: nack_period"},
        {[](Reader &r) { r.receive_window_size = 2147483647; }, nullptr},
        {[](Reader &r) { r.receive_window_size = -1; }, "policy: receive_window_size"},
        {[](Reader &r) { r.samples_per_app_ack = -1; }, nullptr},
        {[](Reader &r) { r.samples_per_app_ack = 1000000; }, nullptr},
        {[](Reader &r) { r.samples_per_app_ack = 0; }, "policy: samples_per_app_ack"},
        {[](Reader &r) { r.samples_per_app_ack = 1000001; }, "policy: samples_per_app_ack"},
        {[](Reader &r) { r.app_ack_period = kInf; }, "policy: app_ack_period"},
    };
    // The samples_per_app_ack rows mark out its range: -1 and 1000000 are accepted, 0 and 1000001
    // are not.
    for (const Case &c : cases) {
        Reader r = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
        c.change(r);
        LogCapture log;
        EXPECT_EQ(DDS_RtpsReliableReaderProtocol_is_consistentI(&r) != 0, c.message == nullptr) << log.all();
        EXPECT_EQ(log.count(), c.message == nullptr ? 0u : 1u) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

TEST(ReliableReaderProtocol, Saves) {
    const Reader r = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
    Reader other = r;
    other.max_heartbeat_response_delay = {1, 0};
    auto save = [](const Reader &self, const Reader *base, bool commented, bool reliable) {
        return saved([&](OVXXMLSaveContext *c) {
            DDS_RtpsReliableReaderProtocol_save("rtps_reliable_reader", &self, base, commented, reliable, c);
        });
    };
    // The two readers differ, but for one that is not reliable the element is left out altogether.
    EXPECT_EQ(save(other, &r, false, false), "");
    EXPECT_EQ(save(other, &r, false, true), "<rtps_reliable_reader>\n" +
                                                dur("    ", "max_heartbeat_response_delay", "1", "0") +
                                                "</rtps_reliable_reader>\n");
    const std::string commented = save(r, nullptr, true, true);
    // Commenting works differently from the writer: the element's own tags stay active and the
    // fields inside are wrapped, where the writer puts one comment around the whole element.
    EXPECT_EQ(commented.rfind("<rtps_reliable_reader>\n    <!--\n    <min_heartbeat_response_delay>\n", 0), 0u)
        << commented;
    EXPECT_NE(commented.find("    <!--\n    <receive_window_size>256</receive_window_size>\n    -->\n"),
              std::string::npos);
    EXPECT_NE(commented.find("    <!--\n    <samples_per_app_ack>1</samples_per_app_ack>\n    -->\n"
                             "</rtps_reliable_reader>\n"),
              std::string::npos);

    // The reader policy passes its reliability kind down.
    DDS_DataReaderProtocolQosPolicy p = DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT, base = p;
    p.rtps_reliable_reader.max_heartbeat_response_delay = {1, 0};
    EXPECT_FALSE(DDS_DataReaderProtocolQosPolicy_equals(&p, &base));
    // With the reliable kind the nested element appears. It sits one level deeper, hence the eight
    // spaces given to dur.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_DataReaderProtocolQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, DDS_RELIABLE_RELIABILITY_QOS, c);
              }),
              "<protocol>\n    <rtps_reliable_reader>\n" + dur("        ", "max_heartbeat_response_delay", "1", "0") +
                  "    </rtps_reliable_reader>\n</protocol>\n");

    PRESSrReaderProperty core{};
    // Converts the unchanged defaults, so 256 is the same window that the commented save printed
    // above.
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&r, &core);
    EXPECT_EQ(core.receive_window_size, 256);
    EXPECT_EQ(core.nack_period.sec, 5);
}

}  // namespace
