// The discovery payloads and the participant message as octets: what our
// encoders write for filled records in both byte orders, and the verdict of
// every decoder over the fuzz seeds and over damaged messages, held against
// the golden file, so that a rewrite of the codec keeps the wire as it is.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "tests/core/cdr/GoldenFile.h"
#include "tests/core/disc/WireDataFixture.h"

using namespace wiredata;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A refusal becomes the parameter at fault and the reason, an acceptance the octets of the
// re-encoding. Callers that only ask whether a message is taken pass an empty vector, so nothing
// after "ok:" depends on what was read.
std::string verdict(const DISCWireDataResult &r, const Bytes &reencoded) {
    if (!r.ok) {
        return "refused:" + std::to_string(r.parameterId) + ":" + std::string(r.reason);
    }
    return "ok:" + golden::hex(reencoded);
}

DISCWireToken token(const std::string &classId) { return tokenOf(classId, "dds.perm_ca.sn", "1", "c.challenge"); }

// The two halves of the sequence number differ (1 and 2), so a swap of halves or of octets shows
// in the encoding, and the related number of -1 covers the negative range. The second token has an
// empty class id, so an empty string inside a sequence is pinned too.
DISCWireGenericMessage genericMessage() {
    DISCWireGenericMessage m;
    m.sourceGuid = PARTICIPANT_GUID;
    m.sequenceNumber = 0x0000000100000002LL;
    m.relatedSourceGuid = {1, 2, 3, 4};
    m.relatedSequenceNumber = -1;
    m.destinationParticipant = {5, 6, 7, 0x1c1};
    m.destinationEndpoint = {5, 6, 7, 0xff0202c4u};
    m.sourceEndpoint = {0x01fe0a0bu, 0x0c0d0e0fu, 0x10111213u, 0xff0202c3u};
    m.classId = "dds.sec.auth";
    m.data = {token("a"), token("")};
    return m;
}

// Every encoder over a filled record, in one byte order.
std::map<std::string, Bytes> encodings(bool le) {
    std::map<std::string, Bytes> out;
    const std::string order = le ? ".le" : ".be";
    // Runs one encoder and files its octets under a name such as "encode.writer.le". The check is
    // an EXPECT, so one failing encoder does not keep the others from being recorded.
    auto put = [&](const std::string &name, const std::function<DISCWireDataResult(Bytes *)> &encode) {
        Bytes payload;
        const DISCWireDataResult r = encode(&payload);
        EXPECT_TRUE(r.ok) << name << ": " << r.reason;
        out["encode." + name + order] = payload;
    };
    FilledParticipant f;
    put("participant",
        [&](Bytes *p) { return DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, le, p); });
    put("participant_secure", [&](Bytes *p) {
        // The security members are set on a decoded record, so the filled participant is first
        // encoded and read back. The tokens and masks are then added before the final encoding.
        Bytes plain;
        DISCWireData_encodeParticipant(PARTICIPANT_GUID, f.p, &f.defaultMulticast, le, &plain);
        DISCWireParticipantData d;
        DISCWireData_decodeParticipant(plain.data(), plain.size(), OURS, nullptr, nullptr, &d);
        d.expectsInlineQos = true;
        d.security.hasIdentityToken = true;
        d.security.identityToken = token("DDS:Auth:PKI-DH:1.0");
        d.security.hasPermissionsToken = true;
        d.security.permissionsToken = token("DDS:Access:Permissions:1.0");
        d.security.hasInfo = true;
        d.security.info = {0x80000003u, 0x8000000fu};
        return DISCWireData_encodeParticipantData(d, le, p);
    });
    for (bool isWriter : {true, false}) {
        put(isWriter ? "writer" : "reader", [&](Bytes *p) {
            // The security info is added to the shared fixture here, so that the entries cover it
            // without changing what the fixture gives to other tests.
            DISCWireEndpointData d = filledEndpoint(isWriter);
            d.hasSecurityInfo = true;
            d.securityInfo = {0x80000001u, 0x80000002u};
            return DISCWireData_encodeEndpoint(d, le, p);
        });
        put(isWriter ? "writer_defaults" : "reader_defaults", [&](Bytes *p) {
            DISCWireEndpointData d;
            // The defaults go in first and the few members after them; the other way round, the
            // defaults could overwrite the GUID and the names. The entry then shows what the
            // encoder writes for a record left at its defaults.
            DISCWireData_setEndpointDefaults(&d.record, isWriter);
            d.record.guid = {1, 2, 3, isWriter ? 0x102u : 0x107u};
            d.record.topicName = "T";
            d.record.typeName = "";
            return DISCWireData_encodeEndpoint(d, le, p);
        });
    }
    for (bool participant : {true, false}) {
        // Both kinds take the same GUID, so whatever differs between the two entries comes from
        // the participant flag alone.
        put(participant ? "key_participant" : "key_endpoint",
            [&](Bytes *p) { return DISCWireData_encodeKey(PARTICIPANT_GUID, participant, le, p); });
    }
    put("participant_message", [&](Bytes *p) {
        DISCWireParticipantMessage m;
        m.prefix = {0x01fe0001u, 2, 3};
        m.kind = 0x80000102u;
        // Five octets, not a multiple of four, so the entry also records how the encoder ends a
        // sequence that stops off a word boundary.
        m.data = {9, 8, 7, 6, 5};
        return DISCWireData_encodeParticipantMessage(m, le, p);
    });
    put("generic_message", [&](Bytes *p) { return DISCWireData_encodeGenericMessage(genericMessage(), le, p); });
    return out;
}

// The fuzz target's reading of a seed: its first octet chooses the decoder,
// the sender's vendor and the byte order of the re-encoding.
std::string decodeSeed(const Bytes &seed) {
    // An empty seed has no selector octet to read, and size() - 1 below would wrap to a huge
    // length.
    if (seed.empty()) {
        return "empty";
    }
    // For example 0xc1 is 1100 0001: selector 1 reads a writer, bit 0x80 makes the sender ours,
    // and bit 0x40 re-encodes little-endian. The byte order of the payload itself is not taken
    // from here.
    const unsigned selector = seed[0] & 0x07u;
    const bool ours = (seed[0] & 0x80u) != 0;
    const bool le = (seed[0] & 0x40u) != 0;
    const std::uint8_t *payload = seed.data() + 1;
    const std::size_t length = seed.size() - 1;
    const DISCWireDataSource source{static_cast<DDS_UnsignedShort>(ours ? MIG_RTPS_VENDOR_ID : 0x0101), 0x0205, 0};
    // Handed to the participant and endpoint decoders as the sample's key hash, so a seed that
    // carries no GUID can still get past that requirement.
    const MIGRtpsGuid keyHash{1, 2, 3, 0x000001c1u};
    Bytes again;
    switch (selector) {
        case 0: {
            DISCWireParticipantData d;
            const DISCWireDataResult r = DISCWireData_decodeParticipant(payload, length, source, &keyHash, nullptr, &d);
            // The re-encoding is made from the record, not from the seed, so the golden entry
            // shows what the decoder understood. After a refusal there is no record to write and
            // the vector stays empty.
            if (r.ok) {
                DISCWireData_encodeParticipantData(d, le, &again);
            }
            return verdict(r, again);
        }
        case 1:
        case 2: {
            DISCWireEndpointData d;
            // Selector 1 reads the payload as a writer, 2 as a reader.
            const DISCWireDataResult r =
                DISCWireData_decodeEndpoint(payload, length, selector == 1, source, &keyHash, nullptr, &d);
            if (r.ok) {
                DISCWireData_encodeEndpoint(d, le, &again);
            }
            return verdict(r, again);
        }
        case 3:
        case 4: {
            MIGRtpsGuid guid{};
            // Selector 3 is the participant's key, 4 the endpoint's; the same flag goes to the
            // encoder, so the key comes back as the kind it was read as.
            const DISCWireDataResult r = DISCWireData_decodeKey(payload, length, selector == 3, source, &guid);
            if (r.ok) {
                DISCWireData_encodeKey(guid, selector == 3, le, &again);
            }
            return verdict(r, again);
        }
        // The three selector bits leave 5, 6 and 7 for this branch, so each seed that is not empty
        // reaches some decoder.
        default: {
            DISCWireParticipantMessage m;
            const DISCWireDataResult r = DISCWireData_decodeParticipantMessage(payload, length, nullptr, &m);
            if (r.ok) {
                DISCWireData_encodeParticipantMessage(m, le, &again);
            }
            return verdict(r, again);
        }
    }
}

// The prefix and the kind the library's own participant-message reader
// takes from a payload, or its refusal.
std::string presVerdict(const Bytes &payload) {
    MIGRtpsGuidPrefix prefix{};
    std::uint8_t kind = 0;
    // This reader gives only yes or no, so its refusals carry no reason, unlike those of the
    // discovery codec recorded beside them.
    if (!PRESPsParticipantMessage_decode(payload.data(), payload.size(), &prefix, &kind)) {
        return "refused";
    }
    return "ok:" + std::to_string(prefix.hostId) + "." + std::to_string(prefix.appId) + "." +
           std::to_string(prefix.instanceId) + ":" + std::to_string(kind);
}

// Takes the octets by value, so the caller's message stays whole for the next damage. The index is
// not checked and must lie inside the message.
Bytes withOctet(Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}
// Keeps the first n octets; n must not exceed the size.
Bytes cut(const Bytes &b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

}  // namespace

TEST(DiscWireGoldenTest, EncodingsAndVerdictsStayAsTheyAre) {
    std::map<std::string, std::string> actual;
    // The raw octets are kept beside their hex text, because the cuts and lies below start from
    // them.
    std::map<std::string, Bytes> all;
    for (bool le : {true, false}) {
        for (auto &[name, bytes] : encodings(le)) {
            actual[name] = golden::hex(bytes);
            all[name] = bytes;
        }
    }

    // Our own payloads read by a peer of another vendor, and damaged: each
    // length cut at a few places and a few lies.
    for (const char *kind : {"participant", "writer", "generic_message"}) {
        for (const char *order : {".le", ".be"}) {
            const std::string name = std::string("encode.") + kind + order;
            // The name must be one that encodings() recorded: operator[] would otherwise add an
            // empty payload, and size() - 5 would wrap.
            const Bytes &payload = all[name];
            // Three octets are less than the encapsulation header, four are the header alone, and
            // the rest end inside the content. The length is part of the key, so a payload that
            // changes size also changes the names of its entries.
            for (std::size_t n : {std::size_t{3}, std::size_t{4}, std::size_t{30}, payload.size() / 2,
                                  payload.size() - 5, payload.size() - 1}) {
                std::string v;
                // Wrapped in a string because == between two character pointers would compare
                // addresses, not text.
                if (std::string(kind) == "participant") {
                    DISCWireParticipantData d;
                    const DISCWireDataResult r =
                        DISCWireData_decodeParticipant(payload.data(), n, OTHER, nullptr, nullptr, &d);
                    v = verdict(r, {});
                } else if (std::string(kind) == "writer") {
                    DISCWireEndpointData d;
                    v = verdict(DISCWireData_decodeEndpoint(payload.data(), n, true, OTHER, nullptr, nullptr, &d), {});
                } else {
                    DISCWireGenericMessage m;
                    v = verdict(DISCWireData_decodeGenericMessage(payload.data(), n, nullptr, &m), {});
                }
                actual["cut." + std::string(kind) + order + "." + std::to_string(n)] = v;
            }
        }
    }
    for (const char *order : {".le", ".be"}) {
        const bool le = std::string(order) == ".le";
        const Bytes generic = all[std::string("encode.generic_message") + order];
        DISCWireGenericMessage m;
        Bytes again;
        const DISCWireDataResult whole = DISCWireData_decodeGenericMessage(generic.data(), generic.size(), nullptr, &m);
        if (whole.ok) {
            DISCWireData_encodeGenericMessage(m, le, &again);
        }
        actual[std::string("decode.generic_message") + order] = verdict(whole, again);
        // The class id's length word lies (after 4 + 16 + 8 + 16 + 8 + 3 * 16).
        Bytes lie = generic;
        // The offset adds up to 100, and the most significant octet of the word is the last one in
        // little-endian (103) and the first in big-endian (100). Setting it to 0x7f claims at
        // least 0x7f000000 octets, far past the end.
        lie[le ? 100 + 3 : 100] = 0x7f;
        actual[std::string("lie.generic_message.class_length") + order] =
            verdict(DISCWireData_decodeGenericMessage(lie.data(), lie.size(), nullptr, &m), {});
        // Starts again from the whole message, so the false class length is gone and only the
        // encapsulation id is wrong.
        lie = withOctet(generic, 1, 0x05);
        actual[std::string("lie.generic_message.encapsulation") + order] =
            verdict(DISCWireData_decodeGenericMessage(lie.data(), lie.size(), nullptr, &m), {});
    }

    // The participant message: the library's own record beside the
    // discovery codec's, over the same octets.
    for (PRESPsParticipantMessageKind kind :
         {PRES_PS_PARTICIPANT_MESSAGE_AUTOMATIC, PRES_PS_PARTICIPANT_MESSAGE_MANUAL}) {
        std::uint8_t out[PRES_PS_PARTICIPANT_MESSAGE_SIZE];
        PRESPsParticipantMessage_encode({0x01fe0001u, 0x02030405u, 0x06070809u}, kind, out);
        const Bytes bytes(out, out + sizeof out);
        const std::string k = std::to_string(kind);
        actual["pres.encode." + k] = golden::hex(bytes);
        actual["pres.decode." + k] = presVerdict(bytes);
        DISCWireParticipantMessage m;
        actual["pres.disc_decode." + k] =
            verdict(DISCWireData_decodeParticipantMessage(bytes.data(), bytes.size(), nullptr, &m), {});
        // The length word begins at 4 + 12 + 4 = 20. Its low octet is 20 in little-endian and 23
        // in big-endian, so clearing both removes a small length whichever way the header says to
        // read it.
        Bytes be = withOctet(bytes, 1, 0x00);
        be[20] = 0;
        be[23] = 0;
        // Each entry starts from a message of matching byte order. A 1 in octet 20 claims one
        // octet of data in little-endian, while a 1 in octet 23 claims one in big-endian but
        // 16777216 in little-endian.
        const std::map<std::string, Bytes> damaged = {
            {"cut", cut(bytes, 23)},
            {"big_endian_header", be},
            {"parameter_list_header", withOctet(bytes, 1, 0x03)},
            {"unknown_header", withOctet(bytes, 1, 0x05)},
            {"kind_high_octet", withOctet(bytes, 16, 1)},
            {"kind_third_octet", withOctet(bytes, 18, 1)},
            {"length_past_end_le", withOctet(bytes, 20, 1)},
            {"length_past_end_be", withOctet(be, 23, 1)},
            {"length_high_octet_le", withOctet(bytes, 23, 1)},
        };
        // Both readers get the same octets under paired names, so a difference between their
        // verdicts can be seen in the golden file.
        for (const auto &[name, payload] : damaged) {
            actual["pres.damaged." + name + "." + k] = presVerdict(payload);
            actual["pres.disc_damaged." + name + "." + k] =
                verdict(DISCWireData_decodeParticipantMessage(payload.data(), payload.size(), nullptr, &m), {});
        }
        // The little-endian length is set to 3 and three octets follow, so length and content
        // agree: this is a message with data, not a damaged one.
        Bytes longer = withOctet(bytes, 20, 3);
        longer.insert(longer.end(), {7, 7, 7});
        actual["pres.decode.with_data." + k] = presVerdict(longer);
    }

    const std::string corpus = golden::sourcePath("../fuzz/disc_wire_data/corpus");
    for (const std::string &file : golden::filesIn(corpus)) {
        // The file name is the key, so adding, removing or renaming a seed changes the set of
        // entries compared.
        actual["seed." + file] = decodeSeed(golden::readFile(corpus + "/" + file));
    }
    // Compared once at the end, so the entries of the encoders, the damaged messages and the seeds
    // are held against one file together.
    golden::expectMatches("core/disc/golden/wire_data.txt", actual);
}
