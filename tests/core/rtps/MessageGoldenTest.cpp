// The verdict of the RTPS codec over every datagram seed of the fuzz
// targets: each submessage's kind, whether it decodes (and why not), the
// octets it encodes back to and what the parameter lists in it hold, kept
// in the golden file so that a rewrite of the codec keeps them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/rtps/Message.h"
#include "core/rtps/ParameterList.h"
#include "tests/core/cdr/GoldenFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The visitor state for one walk. Each visited parameter adds "id/length/first word,", in decimal,
// and the word is left out where the value yields no 32-bit word at offset 0. The walk passes the
// object back as its opaque param, so it has to live until the walk returns.
struct ListWalk {
    std::string seen;
    static bool visit(void *param, const MIGRtpsParameter &p) {
        auto *self = static_cast<ListWalk *>(param);
        std::uint32_t first = 0;
        const bool hasWord = MIGRtpsParameter_getU32(p, 0, &first);
        self->seen +=
            std::to_string(p.id) + "/" + std::to_string(p.length) + (hasWord ? "/" + std::to_string(first) : "") + ",";
        // Odd ids are refused, so the golden text also records how the walk answers a visitor that
        // does not understand a parameter: id 80 (0x50) is accepted, id 5 is not.
        return (p.id & 1u) == 0;
    }
};

std::string walk(const std::uint8_t *list, std::size_t length, bool le) {
    ListWalk w;
    // The true lets vendor-specific parameters through to the visitor, so they are in the golden
    // text too.
    const MIGRtpsParameterListResult r = MIGRtpsParameterList_walk(list, length, le, true, ListWalk::visit, &w);
    return "[" + w.seen + std::to_string(r.status) + "/" + std::to_string(r.length) + "/" + std::to_string(r.failedId) +
           "]";
}

// The body of a submessage that decodes, decoded again cut short at every
// length: the runs of verdicts, as "reason*count".
std::string cutVerdicts(const MIGRtpsSubmessage &whole) {
    // Static because 70000 octets are a lot for the stack. The next call overwrites them, so
    // nothing returned from here may point into the buffer.
    static std::uint8_t buffer[70000];
    MIGRtpsMessageBuilder b(buffer, sizeof buffer);
    // Any valid header will do: the body is taken from behind it, so these values don't reach the
    // verdicts.
    b.begin({2, 5, 0x01fe, {1, 2, 3}});
    // A submessage that cannot be encoded gives "[]". A real result holds at least one run,
    // because length 0 is tried too, so the two cannot be confused.
    if (b.add(whole) != MIG_RTPS_BUILD_OK) {
        return "[]";
    }
    // The cuts are made in the octets the builder wrote, not in those of the seed, so the result
    // depends on the encoder as well as the decoder.
    const std::uint8_t *body = buffer + MIG_RTPS_HEADER_LENGTH + MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    const std::size_t length = b.length() - MIG_RTPS_HEADER_LENGTH - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH;
    std::string out = "[";
    std::string last;
    int run = 0;
    // The bound is inclusive: the last round decodes the uncut body, and the counts of all runs
    // add up to length + 1.
    for (std::size_t n = 0; n <= length; ++n) {
        MIGRtpsSubmessage s;
        // Zeroed so that a decode that stops early leaves no residue of the round before.
        std::memset(&s, 0, sizeof s);
        const MIGRtpsDecodeResult r = MIGRtpsSubmessage_decodeBody(whole.id, whole.flags, body, n, &s);
        const std::string v = r.status == MIG_RTPS_DECODE_OK ? "ok" : r.reason;
        // A run is written out when the verdict changes; run is 0 only in the first round, when
        // there is nothing to write yet. A 4-octet body refused for reason r at lengths 0 to 3 and
        // accepted at 4 gives "[r*4,ok*1]".
        if (v != last && run != 0) {
            out += last + "*" + std::to_string(run) + ",";
            run = 0;
        }
        last = v;
        ++run;
    }
    return out + last + "*" + std::to_string(run) + "]";
}

std::string datagramVerdict(const Bytes &d) {
    MIGRtpsHeader header;
    const MIGRtpsDecodeResult h = MIGRtpsHeader_decode(d.data(), d.size(), &header);
    if (h.status != MIG_RTPS_DECODE_OK) {
        return "header:" + std::to_string(h.status) + ":" + h.reason;
    }
    std::string out = "v" + std::to_string(header.versionMajor) + "." + std::to_string(header.versionMinor) + "/" +
                      std::to_string(header.vendorId);
    MIGRtpsSubmessageIterator it(d.data(), d.size());
    static std::uint8_t buffer[70000];
    // A submessage that fails to decode is noted and the loop goes on, so ending the datagram is
    // left to the iterator's hasNext.
    while (it.hasNext()) {
        MIGRtpsSubmessage s;
        std::memset(&s, 0, sizeof s);
        const MIGRtpsDecodeResult r = it.next(&s);
        out += "|" + std::string(MIGRtpsSubmessage_name(s.id)) + ":" + std::to_string(r.status);
        if (r.status != MIG_RTPS_DECODE_OK) {
            out += ":" + std::string(r.reason);
            continue;
        }
        out += ":cuts" + cutVerdicts(s);
        MIGRtpsMessageBuilder b(buffer, sizeof buffer);
        b.begin(header);
        const MIGRtpsBuildResult built = b.add(s);
        out += ":" + std::to_string(built);
        if (built == MIG_RTPS_BUILD_OK) {
            // The digest starts behind the header, so it covers only the octets of this one
            // submessage.
            out += ":" + golden::digest(buffer + MIG_RTPS_HEADER_LENGTH, b.length() - MIG_RTPS_HEADER_LENGTH, 48);
        }
        // DATA and DATA_FRAG share the union member u.data, so the kind has to be checked before
        // it is read.
        if ((s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) && s.u.data.inlineQos != nullptr) {
            out += ":qos" + walk(s.u.data.inlineQos, s.u.data.inlineQosLength, MIGRtpsSubmessage_isLittleEndian(s));
        }
        if (s.id == MIG_RTPS_INFO_REPLY) {
            for (const MIGRtpsLocatorList *l : {&s.u.infoReply.unicast, &s.u.infoReply.multicast}) {
                for (std::uint32_t i = 0; i < l->count; ++i) {
                    OVXNetioLocator loc;
                    MIGRtpsLocatorList_get(*l, i, &loc);
                    out += ":loc" + std::to_string(loc.kind) + "/" + std::to_string(loc.port) + "/" +
                           golden::hex(loc.address, sizeof loc.address);
                }
            }
        }
        const std::uint8_t *list = nullptr;
        std::size_t length = 0;
        bool le = false;
        // Unlike the inline QoS, which follows the submessage's byte order flag, a payload states
        // its own byte order, and fromPayload returns it in le.
        if ((s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) &&
            MIGRtpsParameterList_fromPayload(s.u.data.payload, s.u.data.payloadLength, &list, &length, &le)) {
            out += ":pl" + walk(list, length, le);
        }
    }
    return out;
}

}  // namespace

TEST(RtpsGoldenTest, EverySeedDatagramDecodesAndEncodesAsBefore) {
    std::map<std::string, std::string> actual;
    for (const char *target : {"rtps_datagram", "participant_datagram"}) {
        const std::string corpus = golden::sourcePath(std::string("../fuzz/") + target + "/corpus");
        for (const std::string &file : golden::filesIn(corpus)) {
            const Bytes seed = golden::readFile(corpus + "/" + file);
            // A participant seed holds several datagrams, each from one
            // "RTPS" mark on; a datagram seed is one datagram.
            const bool split = std::string(target) == "participant_datagram";
            std::size_t start = 0;
            int index = 0;
            while (start < seed.size()) {
                // The search starts behind the mark at start; otherwise it would find that mark
                // again and the outer loop would not advance. With marks at 0 and 40 it stops at
                // 40, giving the datagrams 0 to 40 and 40 to the end.
                std::size_t next = start + 4;
                while (split && next + 4 <= seed.size() && std::memcmp(seed.data() + next, "RTPS", 4) != 0) {
                    ++next;
                }
                // With fewer than 4 octets left no further mark can fit, so the tail belongs to
                // the last datagram.
                if (!split || next + 4 > seed.size()) {
                    next = seed.size();
                }
                const Bytes datagram(seed.begin() + static_cast<std::ptrdiff_t>(start),
                                     seed.begin() + static_cast<std::ptrdiff_t>(next));
                // The index keeps the datagrams of one seed apart: the second one of a file gets
                // the key "target.file.1".
                actual[std::string(target) + "." + file + "." + std::to_string(index++)] = datagramVerdict(datagram);
                start = next;
            }
        }
    }
    golden::expectMatches("core/rtps/golden/datagrams.txt", actual);
}
