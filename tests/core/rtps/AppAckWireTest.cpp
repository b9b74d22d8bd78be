// The application-acknowledgment submessages of our vendor: what the codec
// writes reads back the same in both byte orders; the receiver reads them
// only from a message of our vendor id (another vendor's submessage of the
// same id is skipped unread, with what follows it still handled) and
// refuses a malformed one with a log line, going on with the datagram.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/rtps/ReceiverFixture.h"
#include "tests/support/LogCapture.h"

using namespace rtpswire;

namespace {

using AppAckReceiverTest = RtpsReceiverFixture;

// Encodes sub in a message of its own and decodes it back from the
// iterator's opaque form, as the receiver does; what was decoded writes
// the same octets again (as a forwarder would). The plain encoding keeps
// the id's body opaque, as the plain decoding does.
MIGRtpsDecodeResult roundTrip(const MIGRtpsSubmessage &sub, std::vector<std::uint8_t> &buffer, MIGRtpsSubmessage *out) {
    // EXPECT rather than ASSERT throughout this helper: a fatal gtest assertion returns without a
    // value, which a function with a result cannot do, so a failed step is recorded and the rest
    // still runs.
    const MIGRtpsHeader header{2, 5, MIG_RTPS_VENDOR_ID, {1, 2, 3}};
    MIGRtpsMessageBuilder builder(buffer.data(), buffer.size());
    EXPECT_EQ(builder.begin(header), MIG_RTPS_BUILD_OK);
    EXPECT_EQ(builder.addOwn(sub), MIG_RTPS_BUILD_OK);
    // Bounded by what the builder wrote, not by the buffer's size: the unused tail of the buffer
    // would otherwise be taken for more submessages, and hasNext() below could not be false.
    MIGRtpsSubmessageIterator it(buffer.data(), builder.length());
    MIGRtpsSubmessage opaque{};
    EXPECT_EQ(it.next(&opaque).status, MIG_RTPS_DECODE_OK);
    EXPECT_FALSE(it.hasNext());
    // The iterator leaves our submessage undecoded, so the fields are read in this second step.
    // The vendor id in the header plays no part here; only the receiver test further down covers
    // that choice.
    const MIGRtpsDecodeResult result = MIGRtpsSubmessage_decodeOwn(opaque, out);
    std::vector<std::uint8_t> again(buffer.size());
    // Two ways back to the same octets: the decoded fields through addOwn, then the opaque body
    // through add. Each pass builds a whole message from the start of again, so the header is
    // compared as well.
    for (const bool own : {true, false}) {
        MIGRtpsMessageBuilder b(again.data(), again.size());
        EXPECT_EQ(b.begin(header), MIG_RTPS_BUILD_OK);
        EXPECT_EQ(own ? b.addOwn(*out) : b.add(opaque), MIG_RTPS_BUILD_OK);
        EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.begin() + b.length()),
                  std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + builder.length()));
    }
    // The decode status is left for the caller to assert, since out is of use only when it is OK.
    return result;
}

TEST(AppAckCodecTest, AcknowledgmentsAndConfirmationsReadBackAsWritten) {
    const std::string response = "done";
    // The ids 7, 8 and 9 follow one another because the encoder refuses a gap. The second range
    // ends at 2^32 + 5, so a codec that dropped the high word of a sequence number would read back
    // 5. The second and third entries both carry no response octets and differ in hasResponse
    // alone, which must survive the trip.
    const MIGRtpsAppAckEntry entries[] = {
        {7, 1, 1, true, reinterpret_cast<const std::uint8_t *>(response.data()),
         static_cast<std::uint32_t>(response.size() - 1)},  // 3 octets: padded
        {8, 2, (INT64_C(1) << 32) + 5, false, nullptr, 0},
        {9, 9, 9, true, nullptr, 0},  // an empty response is still one
    };
    for (const bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "little endian" : "big endian");
        MIGRtpsSubmessage ack{};
        ack.id = MIG_RTPS_APP_ACK;
        // The E flag alone picks the byte order of the encoding; the confirmation below copies
        // these flags so that both kinds are tried in both orders.
        ack.flags = littleEndian ? MIG_RTPS_FLAG_E : 0;
        ack.u.appAck.readerId = 0x00000107u;
        ack.u.appAck.writerId = 0x00000102u;
        // One below the first entry's id: the oldest unconfirmed id may lie before the first
        // entry, only not after it.
        ack.u.appAck.oldestId = 6;
        ack.u.appAck.count = 3;
        ack.u.appAck.entries = entries;
        std::vector<std::uint8_t> buffer(256);
        MIGRtpsSubmessage back{};
        ASSERT_EQ(roundTrip(ack, buffer, &back).status, MIG_RTPS_DECODE_OK);
        EXPECT_EQ(back.u.appAck.readerId, 0x00000107u);
        EXPECT_EQ(back.u.appAck.writerId, 0x00000102u);
        EXPECT_EQ(back.u.appAck.oldestId, 6u);
        // The read position within the entries, moved on by each MIGRtpsAppAck_next. It has to
        // start at 0 and be handed unchanged from call to call, as the entries vary in length with
        // their responses.
        std::size_t offset = 0;
        for (const MIGRtpsAppAckEntry &want : entries) {
            MIGRtpsAppAckEntry got{};
            ASSERT_TRUE(MIGRtpsAppAck_next(back.u.appAck, &offset, &got));
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.first, want.first);
            EXPECT_EQ(got.last, want.last);
            EXPECT_EQ(got.hasResponse, want.hasResponse);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(got.response), got.responseLength),
                      std::string(reinterpret_cast<const char *>(want.response), want.responseLength));
        }
        MIGRtpsAppAckEntry none{};
        // With the three entries read, the same offset must now stand at the end; padding counted
        // wrongly would show here or in an entry after the padded one.
        EXPECT_FALSE(MIGRtpsAppAck_next(back.u.appAck, &offset, &none));

        MIGRtpsSubmessage conf{};
        conf.id = MIG_RTPS_APP_ACK_CONF;
        conf.flags = ack.flags;
        conf.u.appAckConf = MIGRtpsAppAckConf{0x00000107u, 0x00000102u, 10};
        // Writes over the buffer that the APP_ACK was decoded from, so everything wanted from the
        // earlier back has to be checked before this call.
        ASSERT_EQ(roundTrip(conf, buffer, &back).status, MIG_RTPS_DECODE_OK);
        EXPECT_EQ(back.u.appAckConf.readerId, 0x00000107u);
        EXPECT_EQ(back.u.appAckConf.nextId, 10u);
    }
}

TEST(AppAckCodecTest, RecordsThatCannotBeSentAreRefused) {
    const MIGRtpsAppAckEntry backwards[] = {{1, 5, 4, false, nullptr, 0}};
    const MIGRtpsAppAckEntry gap[] = {{1, 1, 1, false, nullptr, 0}, {3, 2, 2, false, nullptr, 0}};
    const MIGRtpsAppAckEntry beforeOldest[] = {{1, 1, 1, false, nullptr, 0}};
    struct Case {
        const MIGRtpsAppAckEntry *entries;
        std::uint32_t count;
        std::uint32_t oldestId;
    };
    // Each case breaks one rule only: a range from 5 down to 4, id 3 straight after id 1, a count
    // of 0 although entries are given, and id 1 when the oldest unconfirmed one is 2.
    for (const Case &c : {Case{backwards, 1, 1}, Case{gap, 2, 1}, Case{gap, 0, 1}, Case{beforeOldest, 1, 2}}) {
        MIGRtpsSubmessage ack{};
        ack.id = MIG_RTPS_APP_ACK;
        ack.u.appAck.oldestId = c.oldestId;
        ack.u.appAck.count = c.count;
        ack.u.appAck.entries = c.entries;
        std::uint8_t buffer[128];
        std::size_t written = 0;
        // The longest case takes 4 + 16 + 2 * 24 = 68 octets, so the 128 offered are enough and
        // the refusal cannot come from a lack of room.
        EXPECT_EQ(MIGRtpsSubmessage_encodeOwn(ack, buffer, sizeof buffer, &written), MIG_RTPS_BUILD_INVALID);
    }
}

// An APP_ACK from the remote reader to local writer id, whose oldest
// unconfirmed id is 1: count entries as given (id, first, last, response
// length, response octets padded).
Bytes appAck(std::uint32_t count, const std::vector<Token> &entries, MIGRtpsEntityId writer = kLocalWriter) {
    // The count is written as given and not taken from entries, which lets a row announce more
    // acknowledgments than it carries.
    std::vector<Token> body = {eid(kRemoteReader), eid(writer), u32(1), u32(count)};
    body.insert(body.end(), entries.begin(), entries.end());
    return submessage(MIG_RTPS_APP_ACK, 0, body, true);
}
std::vector<Token> entry(std::uint32_t id, std::uint32_t first, std::uint32_t last) {
    // 24 octets, each sequence number as a high word of 0 and a low word. No response octets
    // follow the length 0xffffffff, and rows built this way are accepted, so it is not taken as a
    // real length.
    return {u32(id), u32(0), u32(first), u32(0), u32(last), u32(0xffffffffu)};
}
std::vector<Token> operator+(std::vector<Token> a, const std::vector<Token> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes vendorHeader(std::uint8_t first, std::uint8_t second) {
    Bytes h = header();
    // Octets 6 and 7 of the RTPS header hold the vendor id, after the four of the protocol name
    // and the two of the version.
    h[6] = first;
    h[7] = second;
    return h;
}

TEST_F(AppAckReceiverTest, OursAreReadFromOurVendorAloneAndMalformedOnesRefused) {
    // The refusals looked for below are logged as warnings, so these must be on before the first
    // message is received.
    enableWarnings();
    LogCapture log;
    const Bytes conf = submessage(MIG_RTPS_APP_ACK_CONF, 0, {eid(kLocalReader), eid(kRemoteWriter), u32(4)}, true);
    struct Row {
        const char *name;
        Bytes message;
        // Deliveries expected at participant A, to which INFO_DST directs each row.
        std::size_t writerA, readerA;  // besides the ACKNACK that follows
        std::uint64_t malformed, dropped;
        const char *logged;
    };
    // In the row cut in the middle, the entries take 52 octets, which would do for two bare
    // records of 24. The first needs 44 with its response of 20, though, and leaves 8 for the
    // second, so the cut shows only once the response is accounted for.
    const std::vector<Row> rows = {
        {"an APP_ACK reaches its writer",
         concat({header(), infoDst(kPrefixA), appAck(2, entry(3, 1, 2) + entry(4, 5, 5))}), 1, 0, 0, 0, nullptr},
        {"an APP_ACK_CONF reaches its reader", concat({header(), infoDst(kPrefixA), conf}), 0, 1, 0, 0, nullptr},
        {"another vendor's id 0x80, unreadable as ours, is skipped",
         concat({vendorHeader(0x01, 0x10), infoDst(kPrefixA), submessage(MIG_RTPS_APP_ACK, 0, {u32(1)}, true)}), 0, 0,
         0, 1, nullptr},
        {"another vendor's well-formed APP_ACK is skipped too",
         concat({vendorHeader(0x01, 0x0f), infoDst(kPrefixA), appAck(1, entry(1, 1, 1))}), 0, 0, 0, 1, nullptr},
        {"no acknowledgment", concat({header(), infoDst(kPrefixA), appAck(0, {})}), 0, 0, 1, 0, "count 0"},
        {"count past the end", concat({header(), infoDst(kPrefixA), appAck(3, entry(1, 1, 1))}), 0, 0, 1, 0,
         "count 0 or past the end"},
        {"cut in the middle of an acknowledgment",
         concat({header(), infoDst(kPrefixA),
                 appAck(2, {u32(1), u32(0), u32(1), u32(0), u32(1), u32(20), zeros(20), u32(2), u32(0)})}),
         0, 0, 1, 0, "past the end"},
        {"response longer than the submessage",
         concat({header(), infoDst(kPrefixA), appAck(1, {u32(1), u32(0), u32(1), u32(0), u32(1), u32(400), u32(0)})}),
         0, 0, 1, 0, "past the end"},
        {"last before first", concat({header(), infoDst(kPrefixA), appAck(1, entry(1, 5, 4))}), 0, 0, 1, 0,
         "out of order"},
        {"sequence number 0", concat({header(), infoDst(kPrefixA), appAck(1, entry(1, 0, 4))}), 0, 0, 1, 0,
         "out of order"},
        {"ids not one after another", concat({header(), infoDst(kPrefixA), appAck(2, entry(1, 1, 1) + entry(3, 2, 2))}),
         0, 0, 1, 0, "not consecutive"},
        {"an acknowledgment before the oldest unconfirmed one",
         concat({header(), infoDst(kPrefixA),
                 submessage(MIG_RTPS_APP_ACK, 0,
                            std::vector<Token>{eid(kRemoteReader), eid(kLocalWriter), u32(5), u32(1)} + entry(1, 1, 1),
                            true)}),
         0, 0, 1, 0, "not consecutive"},
        {"a confirmation cut short",
         concat({header(), infoDst(kPrefixA),
                 submessage(MIG_RTPS_APP_ACK_CONF, 0, {eid(kLocalReader), eid(kRemoteWriter)}, true)}),
         0, 0, 1, 0, "shorter than its fields"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The recorders keep their deliveries from row to row; emptied here, count(), front() and
        // back() speak of this row alone.
        for (Recorder *r : {&readerA_, &readerB_, &writerA_, &writerB_}) {
            r->deliveries.clear();
        }
        log.clear();
        const MIGRtpsReceiverCounters before = counters();
        // The ACKNACK travels in the same datagram and under the same INFO_DST, so its arrival at
        // writer A shows that handling went on.
        receive(concat({row.message, ackNack()}));
        const MIGRtpsReceiverCounters after = counters();
        // The datagram goes on past whatever was refused or skipped.
        ASSERT_EQ(writerA_.count(), row.writerA + 1);
        EXPECT_EQ(writerA_.deliveries.back().id, MIG_RTPS_ACKNACK);
        EXPECT_EQ(readerA_.count(), row.readerA);
        if (row.writerA != 0) {
            EXPECT_EQ(writerA_.deliveries.front().id, MIG_RTPS_APP_ACK);
        }
        if (row.readerA != 0) {
            EXPECT_EQ(readerA_.deliveries.front().id, MIG_RTPS_APP_ACK_CONF);
        }
        // Our two kinds and another vendor's ids share this one counter, which runs on over the
        // rows; hence the differences.
        const auto &was = before.submessages[MIG_RTPS_COUNTER_VENDOR_SPECIFIC];
        const auto &is = after.submessages[MIG_RTPS_COUNTER_VENDOR_SPECIFIC];
        EXPECT_EQ(is.malformed - was.malformed, row.malformed);
        EXPECT_EQ(is.dropped - was.dropped, row.dropped);
        EXPECT_EQ(is.accepted - was.accepted, row.writerA + row.readerA);
        // Refusals of a kind are logged at the 1st, 2nd, 4th, ... one.
        if (row.logged != nullptr && (is.malformed & (is.malformed - 1)) == 0) {
            // is.malformed is the running total, not this row's share. The nine refused rows bring
            // it from 1 to 9, so the text is looked for at the 1st, 2nd, 4th and 8th of them, and
            // moving a row changes which ones those are.
            EXPECT_TRUE(log.contains(row.logged)) << log.all();
        }
    }
}

}  // namespace
