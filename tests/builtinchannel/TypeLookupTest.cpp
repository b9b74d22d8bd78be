// The type-lookup request and reply types (values, type codes, XCDR2-only
// buffers) and the service between two participants of one process: a
// request for a type the other participant registered is answered with
// its type object, on the reader of the requesting participant alone, and
// one for its dependencies with their identifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/pres/channel/BuiltinChannel.h"
#include "builtinchannel/ChannelTestSupport.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_typeobject.h"
#include "support/HeadAccess.h"
#include "src/typeobject/TypeInformation.h"
#include "src/typeobject/TypeObjectCodec.h"

namespace {

// Builds a hashed type identifier with every hash octet equal to fill, so a test can spot it later
// by looking at one octet. sizeof takes the length of the hash array itself, which keeps the fill
// inside the array, and the value initialisation means nothing is left unset before the kind is
// stored.
DDS_XTypes_TypeIdentifier identifier(DDS_Octet kind, DDS_Octet fill) {
    DDS_XTypes_TypeIdentifier id{};
    id._d = kind;
    std::memset(id._u.equivalence_hash, fill, sizeof id._u.equivalence_hash);
    return id;
}

// Replaces the sequence's content with ids. ASSERT_TRUE in a void helper leaves just this helper,
// so after a failed resize the calling test runs on with a sequence that was not filled.
void addIds(DDS_XTypes_TypeIdentifierSeq *seq, std::initializer_list<DDS_XTypes_TypeIdentifier> ids) {
    // The length has to be set before the loop, because the elements are written through
    // references to slots below the current length. Length and maximum are both the number of ids,
    // so an empty list gives length 0 and the loop does not run.
    ASSERT_TRUE(DDS_XTypes_TypeIdentifierSeq_ensure_length(seq, static_cast<DDS_Long>(ids.size()),
                                                           static_cast<DDS_Long>(ids.size())));
    DDS_Long i = 0;
    for (const auto &id : ids) {
        *DDS_XTypes_TypeIdentifierSeq_get_reference(seq, i++) = id;
    }
}

// A pair's type object as the standard serializes it: the octets after a
// DHEADER that the sequence's length stands for.
std::vector<unsigned char> standardObject(const DDS_OctetSeq &octets) {
    // The length is narrowed to 32 bits because it is written below as a four-octet little-endian
    // word. Five octets of body give 05 00 00 00 and then the body, nine octets in all.
    const auto n = static_cast<std::uint32_t>(DDS_OctetSeq_get_length(&octets));
    std::vector<unsigned char> blob = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                       static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    const DDS_Octet *body = DDS_OctetSeq_get_contiguous_buffer(&octets);
    blob.insert(blob.end(), body, body + n);
    return blob;
}

// Serializes a request in two passes: a call with a null buffer reports the size needed, a second
// one fills the buffer. A representation that the type refuses comes back as an empty vector and
// not as a test failure, so a caller can test for refusal with empty().
std::vector<char> requestBytes(const DDS_XTypes_TypeLookup_Request *r, DDS_DataRepresentationId_t representation) {
    DDS_UnsignedLong size = 0;
    if (DDS_XTypes_TypeLookup_RequestTypeSupport_serialize_data_to_cdr_buffer_ex(nullptr, &size, r, representation) !=
        DDS_RETCODE_OK) {
        return {};
    }
    std::vector<char> bytes(size);
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_serialize_data_to_cdr_buffer_ex(bytes.data(), &size, r,
                                                                                       representation),
              DDS_RETCODE_OK);
    // size goes into the second call as the capacity and comes out as the number of octets
    // written, so the vector is cut to what was really produced before it is compared or sent.
    bytes.resize(size);
    return bytes;
}

TEST(TypeLookupTypes, FreshSamplesHoldEveryCaseAndRoomForTheContinuationPoint) {
    DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    ASSERT_NE(request, nullptr);
    // Zero is the label of neither lookup operation, so a fresh sample has no case selected. The
    // members of both cases can still be reached, which the next checks rely on.
    EXPECT_EQ(request->data._d, 0);
    ASSERT_NE(request->header.instanceName, nullptr);
    EXPECT_STREQ(request->header.instanceName, "");
    // The continuation point has its bound of 32 octets reserved from the start, while the
    // identifier sequence starts with length 0.
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&request->data._u.getTypeDependencies.continuation_point), 32);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(&request->data._u.getTypes.type_ids), 0);

    // No case selected: the copy takes the header and the discriminator.
    DDS_XTypes_TypeLookup_Request *copy = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    ASSERT_NE(copy, nullptr);
    // The target is given content in one case first, so the copy is made onto a used sample and
    // not onto one that already equals the source.
    addIds(&copy->data._u.getTypes.type_ids, {identifier(DDS_XTypes_EK_COMPLETE, 1)});
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_copy_data(copy, request), DDS_RETCODE_OK);
    EXPECT_EQ(copy->data._d, 0);
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(copy), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request), DDS_RETCODE_OK);

    DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    ASSERT_NE(reply, nullptr);
    // REMOTE_EX_OK is the starting value of a reply's header, so a reply that nobody has filled in
    // already reports no remote exception.
    EXPECT_EQ(reply->header.remoteEx, REMOTE_EX_OK);
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&reply->_return._u.getTypeDependencies._u.result.continuation_point), 32);
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(reply), DDS_RETCODE_OK);

    // With allocate_memory turned off the sample cannot get the members it needs, such as the
    // reserved continuation point, and creation is expected to give null and not a half-built
    // sample.
    DDS_TypeAllocationParams_t noMemory = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    noMemory.allocate_memory = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyPluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_register_type(nullptr, "x"), DDS_RETCODE_ERROR);
}

TEST(TypeLookupTypes, ReplyCopyOfAnErrorResultCopiesTheCodeAlone) {
    DDS_XTypes_TypeLookup_Reply *src = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    DDS_XTypes_TypeLookup_Reply *dst = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    src->_return._d = DDS_XTypes_TypeLookup_getTypes_HashId;
    src->_return._u.getType._d = DDS_RETCODE_ERROR;
    auto *types = &src->_return._u.getType._u.result.types;
    // The source deliberately holds one pair beside an error code. The copy must follow the
    // discriminator, so the target gets the code and its own pair sequence stays at length 0.
    ASSERT_TRUE(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_ensure_length(types, 1, 1));
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_copy_data(dst, src), DDS_RETCODE_OK);
    EXPECT_EQ(dst->_return._d, DDS_XTypes_TypeLookup_getTypes_HashId);
    EXPECT_EQ(dst->_return._u.getType._d, DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(&dst->_return._u.getType._u.result.types), 0);

    // A successful result travels with its pairs.
    src->_return._u.getType._d = DDS_RETCODE_OK;
    // types still points into src, whose sequence kept its one element, so switching the code to
    // OK is enough to bring this pair into the serialized result.
    auto *pair = DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(types, 0);
    pair->type_identifier = identifier(DDS_XTypes_EK_COMPLETE, 7);
    // The octet sequence gets length 3 before the memcpy, since the contiguous buffer has room for
    // no more than the maximum set here.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&pair->type_object, 3, 3));
    std::memcpy(DDS_OctetSeq_get_contiguous_buffer(&pair->type_object), "abc", 3);
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_serialize_data_to_cdr_buffer(nullptr, &size, src), DDS_RETCODE_OK);
    std::vector<char> bytes(size);
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_serialize_data_to_cdr_buffer(bytes.data(), &size, src),
              DDS_RETCODE_OK);
    // dst still holds the error result from the copy above. Reading into it therefore also shows
    // that a used sample takes on the new discriminator and the pairs.
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_deserialize_data_from_cdr_buffer(dst, bytes.data(), size),
              DDS_RETCODE_OK);
    auto *got = &dst->_return._u.getType._u.result.types;
    ASSERT_EQ(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(got), 1);
    const auto *back = DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(got, 0);
    // Compares the kind and the hash in one go. The type object is compared apart from it, because
    // its octets lie in a buffer owned by the sequence and not in the pair itself.
    EXPECT_EQ(std::memcmp(&back->type_identifier, &pair->type_identifier, sizeof back->type_identifier), 0);
    ASSERT_EQ(DDS_OctetSeq_get_length(&back->type_object), 3);
    EXPECT_EQ(std::memcmp(DDS_OctetSeq_get_contiguous_buffer(&back->type_object), "abc", 3), 0);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(src);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(dst);
}

TEST(TypeLookupTypes, RequestsTravelInXcdr2Only) {
    DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    ASSERT_NE(request, nullptr);
    DDS_GUID_t participant{};
    // Gives the sixteen octets the distinct values 0x10 to 0x1f, so a swapped or shifted octet
    // would show in the instance name and in the serialized header.
    for (int i = 0; i < 16; ++i) {
        participant.value[i] = static_cast<DDS_Octet>(0x10 + i);
    }
    ASSERT_TRUE(DDS_RequestHeader_from_participant_guid(&request->header, &participant));
    // The first twelve octets of the GUID, 10 to 1b, are kept as hex. The last four, 1c to 1f, do
    // not appear: the name ends in the entity id 000001c1 instead.
    EXPECT_STREQ(request->header.instanceName, "dds.builtin.TOS.101112131415161718191a1b000001c1");
    // The header is built without a real sequence number, and a high part of -1 marks that. A
    // caller that wants to match the reply to its request sets its own number afterwards, as ask()
    // does.
    EXPECT_EQ(request->header.requestId.sequence_number.high, -1);
    request->data._d = DDS_XTypes_TypeLookup_getDependencies_HashId;
    // Two different kinds and fills make the order visible: the check after reading looks at index
    // 1 and expects the minimal identifier with 0xcd.
    addIds(&request->data._u.getTypeDependencies.type_ids,
           {identifier(DDS_XTypes_EK_COMPLETE, 0xab), identifier(DDS_XTypes_EK_MINIMAL, 0xcd)});
    // Sets the length to 2 and leaves room for 32 octets. What the two octets hold does not matter
    // here, as only the length is compared after the round trip.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&request->data._u.getTypeDependencies.continuation_point, 2, 32));

    // The older XCDR representation is refused, which requestBytes() reports as an empty vector.
    // The automatic choice has to give the same octets as an explicit request for XCDR2.
    EXPECT_TRUE(requestBytes(request, DDS_XCDR_DATA_REPRESENTATION).empty());
    const std::vector<char> bytes = requestBytes(request, DDS_AUTO_DATA_REPRESENTATION);
    EXPECT_EQ(bytes, requestBytes(request, DDS_XCDR2_DATA_REPRESENTATION));
    // The comparison below reads 24 octets from the front of the buffer, so a short result has to
    // stop the test first.
    ASSERT_GT(bytes.size(), 48u);
    // XCDR2 little endian; the writer GUID opens the final header, the
    // instance name follows, then the call's delimiter and discriminator.
    const unsigned char head[] = {0x00, 0x07, 0x00, 0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                  0x18, 0x19, 0x1a, 0x1b, 0x00, 0x03, 0x00, 0xc3, 0xff, 0xff, 0xff, 0xff};
    // The 24 octets are the 4 of encapsulation, the 16 of the writer GUID and the high half of the
    // sequence number. The GUID keeps the participant's prefix 10 to 1b but ends in the entity id
    // 00 03 00 c3, and the -1 shows as four octets of ff.
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    // Encapsulation, identity, name length, 49 octets of name padded to 52.
    const std::size_t call = 4 + 24 + 4 + 52;
    // The name has 16 characters of prefix, 32 hex digits and a terminating null, 49 octets, so
    // the call starts at offset 84. Its delimiter takes 84 to 87 and the discriminator 0x05aafb31
    // starts at 88, lowest octet first.
    const unsigned char discriminator[] = {0x31, 0xfb, 0xaa, 0x05};
    ASSERT_GT(bytes.size(), call + 8);
    EXPECT_EQ(std::memcmp(bytes.data() + call + 4, discriminator, 4), 0);

    DDS_XTypes_TypeLookup_Request *back = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_deserialize_data_from_cdr_buffer(
                  back, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())),
              DDS_RETCODE_OK);
    EXPECT_EQ(back->data._d, DDS_XTypes_TypeLookup_getDependencies_HashId);
    EXPECT_STREQ(back->header.instanceName, request->header.instanceName);
    const auto *ids = &back->data._u.getTypeDependencies.type_ids;
    ASSERT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(ids), 2);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_reference(ids, 1)->_d, DDS_XTypes_EK_MINIMAL);
    // Index 13 is the last of the 14 hash octets, so finding 0xcd there shows that the hash
    // arrived up to its end.
    EXPECT_EQ(DDS_XTypes_TypeIdentifierSeq_get_reference(ids, 1)->_u.equivalence_hash[13], 0xcd);
    EXPECT_EQ(DDS_OctetSeq_get_length(&back->data._u.getTypeDependencies.continuation_point), 2);

    // Text goes through the same XCDR2 bytes.
    DDS_UnsignedLong textSize = 0;
    // A null text buffer asks just for the size needed, so this checks that the request can be
    // printed without fixing what the text looks like.
    EXPECT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_data_to_string(back, nullptr, &textSize,
                                                                      &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    EXPECT_GT(textSize, 0u);
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(back);
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request);
}

// Standard XCDR2 bytes written by hand: little endian, final structures
// plain, every union of the calls and the type object behind a DHEADER,
// mutable members behind an EMHEADER with the length in NEXTINT.
class Xcdr2 {
public:
    // The four octets of encapsulation, XCDR2 in little endian, come before any content. Alignment
    // is counted from the octet after them.
    Xcdr2() : bytes{0x00, 0x07, 0x00, 0x00} {}
    // Aligns first and then appends the value with its lowest octet first. The padding therefore
    // lands before the word, and the word always ends at the end of the buffer, which open()
    // depends on.
    Xcdr2 &u32(std::uint32_t v) {
        align();
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
        return *this;
    }
    // Appends raw octets without alignment, as octet members need none. A string is written by the
    // caller as a u32 length that counts the null, then its characters and the null.
    Xcdr2 &octets(std::initializer_list<unsigned char> v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    Xcdr2 &fill(unsigned char v, std::size_t n) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    // A DHEADER (or NEXTINT) whose length is filled in by close().
    Xcdr2 &open() {
        // Writes a zero as a placeholder and remembers the offset just behind it. Padding added in
        // front of the placeholder is thus not counted in the length, as the format wants.
        u32(0);
        lengths_.push_back(bytes.size());
        return *this;
    }
    // Closes the innermost open length, so calls nest like brackets and each open() or member()
    // needs one close(). The length is the number of octets since the placeholder, and it is
    // stored in the four octets before the remembered offset. Calling it with nothing open would
    // read from an empty vector.
    Xcdr2 &close() {
        const std::size_t at = lengths_.back();
        lengths_.pop_back();
        const auto n = static_cast<std::uint32_t>(bytes.size() - at);
        for (int i = 0; i < 4; ++i) {
            bytes[at - 4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
        }
        return *this;
    }
    // The length code 4 in the top bits says that a separate length word follows, and the low 28
    // bits hold the member id: 0x0c536065 becomes 0x4c536065. Since open() is called here, the
    // caller has to close the member too.
    Xcdr2 &member(std::uint32_t id) { return u32(4u << 28 | id).open(); }
    // A hashed TypeIdentifier: its kind and 14 octets.
    Xcdr2 &identifier(unsigned char kind, unsigned char hash) { return octets({kind}).fill(hash, 14); }
    std::vector<unsigned char> bytes;

private:
    void align() {
        // XCDR2 aligns to at most four octets. After 15 octets of content one zero is added, after
        // 16 none.
        while ((bytes.size() - 4) % 4 != 0) {
            bytes.push_back(0);
        }
    }
    // The offsets just behind the length words that are still open, used as a stack with the
    // innermost last.
    std::vector<std::size_t> lengths_;
};

TEST(TypeLookupTypes, StandardRequestAndReplyBytesRead) {
    // A getTypes request for one complete identifier.
    Xcdr2 request;
    // The twelve equal octets and the entity id make up the 16-octet writer GUID. The two words
    // after it are the high and low halves of sequence number 7.
    request.fill(0x21, 12).octets({0x00, 0x03, 0x00, 0xc3}).u32(0).u32(7);
    request.u32(4).octets({'a', 'b', 'c', 0});
    request.open().u32(DDS_XTypes_TypeLookup_getTypes_HashId);
    // The three closes end the sequence, the member and the structure, in that order; the one on
    // the next line ends the union. From the inside out the lengths are 19 (count and identifier),
    // 23 with the sequence's delimiter, 31 with the two member words, and 39 with the
    // discriminator and the structure's delimiter.
    request.open().member(0x0c536065).open().u32(1).identifier(DDS_XTypes_EK_COMPLETE, 0x5a).close().close().close();
    request.close();
    DDS_XTypes_TypeLookup_Request *r = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(DDS_XTypes_TypeLookup_RequestTypeSupport_deserialize_data_from_cdr_buffer(
                  r, reinterpret_cast<const char *>(request.bytes.data()),
                  static_cast<DDS_UnsignedLong>(request.bytes.size())),
              DDS_RETCODE_OK);
    // Octet 15 is the last of the GUID. Together with the sequence number and the string it shows
    // that the reader stayed in step over the whole header before it reached the union.
    EXPECT_EQ(r->header.requestId.writer_guid.value[15], 0xc3);
    EXPECT_EQ(r->header.requestId.sequence_number.low, 7u);
    EXPECT_STREQ(r->header.instanceName, "abc");
    ASSERT_EQ(r->data._d, DDS_XTypes_TypeLookup_getTypes_HashId);
    ASSERT_EQ(DDS_XTypes_TypeIdentifierSeq_get_length(&r->data._u.getTypes.type_ids), 1);
    const DDS_XTypes_TypeIdentifier *id = DDS_XTypes_TypeIdentifierSeq_get_reference(&r->data._u.getTypes.type_ids, 0);
    EXPECT_EQ(id->_d, DDS_XTypes_EK_COMPLETE);
    EXPECT_EQ(id->_u.equivalence_hash[13], 0x5a);
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(r);

    // Its reply: one pair whose type object (a DHEADER and five octets)
    // follows the 15 octets of its identifier after one of padding, and a
    // complete-to-minimal pair.
    Xcdr2 reply;
    // The reply's header is the same 24 octets of identity with the remote exception code behind
    // them, 28 in all.
    reply.fill(0x21, 12).octets({0x00, 0x03, 0x00, 0xc3}).u32(0).u32(7).u32(REMOTE_EX_OK);
    // Three lengths stay open after this line: the union over the operations, the union over the
    // return code, and the mutable result structure. They are closed together after the second
    // member.
    reply.open().u32(DDS_XTypes_TypeLookup_getTypes_HashId).open().u32(DDS_RETCODE_OK).open();
    reply.member(0x02804ad1).open().u32(1).identifier(DDS_XTypes_EK_COMPLETE, 0x5a);
    // The type object's delimiter counts just its five octets. The closes end the object, the
    // sequence and the member, and the three octets of padding that the next member header needs
    // fall outside this member but inside the structure.
    reply.open().octets({DDS_XTypes_EK_COMPLETE, 1, 2, 3, 4}).close().close().close();
    // The two identifiers of a pair are made of octets alone, so they follow each other without
    // padding, 30 octets after the count.
    reply.member(0x0b8e6577).open().u32(1).identifier(DDS_XTypes_EK_COMPLETE, 0x5a);
    reply.identifier(DDS_XTypes_EK_MINIMAL, 0x6b).close().close();
    reply.close().close().close();
    // The header takes 28 octets and nine words follow it before the identifier: three delimiters
    // and two discriminators, the two words of the member, and the sequence's delimiter and count.
    // With the 15 octets of the identifier the padding is at offset 83, and the object's delimiter
    // starts at 84.
    EXPECT_EQ(reply.bytes[4 + 28 + 9 * 4 + 15], 0) << "the padding before the type object";
    DDS_XTypes_TypeLookup_Reply *back = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_deserialize_data_from_cdr_buffer(
                  back, reinterpret_cast<const char *>(reply.bytes.data()),
                  static_cast<DDS_UnsignedLong>(reply.bytes.size())),
              DDS_RETCODE_OK);
    ASSERT_EQ(back->_return._d, DDS_XTypes_TypeLookup_getTypes_HashId);
    ASSERT_EQ(back->_return._u.getType._d, DDS_RETCODE_OK);
    const auto &out = back->_return._u.getType._u.result;
    ASSERT_EQ(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(&out.types), 1);
    const auto *pair = DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(&out.types, 0);
    EXPECT_EQ(pair->type_identifier._u.equivalence_hash[0], 0x5a);
    // In memory the pair holds the five octets without their delimiter. The helper puts it back,
    // which gives the nine octets that were written by hand.
    const std::vector<unsigned char> object = standardObject(pair->type_object);
    EXPECT_EQ(object, (std::vector<unsigned char>{5, 0, 0, 0, DDS_XTypes_EK_COMPLETE, 1, 2, 3, 4}));
    ASSERT_EQ(DDS_XTypes_TypeIdentifierPairSeq_get_length(&out.complete_to_minimal), 1);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierPairSeq_get_reference(&out.complete_to_minimal, 0)->type_identifier2._d,
              DDS_XTypes_EK_MINIMAL);

    // Written again, it reads back the same.
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_serialize_data_to_cdr_buffer(nullptr, &size, back),
              DDS_RETCODE_OK);
    // The octets written here need not equal the handwritten ones. What has to survive is the
    // content, so the result is read into a third sample and its type object compared with the
    // first reading.
    std::vector<char> again(size);
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_serialize_data_to_cdr_buffer(again.data(), &size, back),
              DDS_RETCODE_OK);
    DDS_XTypes_TypeLookup_Reply *third = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplyTypeSupport_deserialize_data_from_cdr_buffer(third, again.data(), size),
              DDS_RETCODE_OK);
    EXPECT_EQ(standardObject(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(
                                 &third->_return._u.getType._u.result.types, 0)
                                 ->type_object),
              object);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(third);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(back);
}

TEST(TypeLookupTypes, TypeCodesNameTheOperationsAndHashIds) {
    DDS_TypeCode *tc = DDS_XTypes_TypeLookup_Request_get_typecode();
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc, DDS_XTypes_TypeLookup_RequestTypeSupport_get_typecode());
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The mask has one bit for each data representation, and XCDR2 has the id 2: 1 shifted left by
    // 2 is 4. No other bit may be set, which fits the refusal of XCDR above.
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(tc, &ex), 4u);
    DDS_TypeCode *call = DDS_TypeCode_member_type(tc, 1, &ex);
    ASSERT_NE(call, nullptr);
    // The union labels in decimal: 25318099 is 0x018252d3 and 95091505 is 0x05aafb31, the value
    // whose octets the round-trip test finds on the wire.
    EXPECT_EQ(DDS_TypeCode_member_label(call, 0, 0, &ex), 25318099);
    EXPECT_EQ(DDS_TypeCode_member_label(call, 1, 0, &ex), 95091505);
    DDS_TypeCode *dependencies = DDS_TypeCode_member_type(call, 1, &ex);
    EXPECT_EQ(DDS_TypeCode_member_id(dependencies, 1, &ex), 0x0508e3d2u);
    // The C structure calls this member _return because return is a keyword, but the type code
    // must carry the plain name for other implementations to see the same type.
    EXPECT_STREQ(DDS_TypeCode_member_name(DDS_XTypes_TypeLookup_Reply_get_typecode(), 1, &ex), "return");
}

// ------------------------------------------------------------ the service

constexpr DDS_DomainId_t kDomain = 73;

// Takes everything the reader holds, in whatever state. The samples are on loan, so after
// DDS_RETCODE_OK the caller has to hand both sequences back with return_loan before using them
// again; with nothing to take the result is DDS_RETCODE_NO_DATA.
DDS_ReturnCode_t takeAll(DDS_XTypes_TypeLookup_ReplyDataReader *reader, DDS_XTypes_TypeLookup_ReplySeq *seq,
                         DDS_SampleInfoSeq *infos) {
    return DDS_XTypes_TypeLookup_ReplyDataReader_take(reader, seq, infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
}

// Puts two participants of one process into the same domain, one to ask and one to answer. The
// type is registered with the answering one alone, so a type object in a reply cannot come from
// the asker's own registration.
class TypeLookupService : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        asking_ = make();
        answering_ = make();
        ASSERT_NE(asking_, nullptr);
        ASSERT_NE(answering_, nullptr);
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // The structure is created empty and gets its members one by one. Both must be in place
        // before the type support is made and registered, since the identifiers asked for later
        // are computed from the finished type.
        type_ = DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory_get_instance(), "Shape", &none, &ex);
        ASSERT_NE(type_, nullptr);
        DDS_TypeCode_add_member(type_, "x", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(type_, "color", 1, &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, answering_, "Shape"), DDS_RETCODE_OK);
    }
    void TearDown() override {
        // A failed assertion in SetUp still leads here, so a participant may be null. Participants
        // go first because the type is registered with one of them; the type support follows, then
        // the type code it was made from, and the factory last, once no participant is left.
        for (DDS_DomainParticipant *p : {asking_, answering_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        if (type_ != nullptr) {
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type_, &ex);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Starts from the factory's default QoS and changes just the set of built-in channels, so a
    // test can make a participant without the type-lookup channels. It returns null if creation
    // fails, and callers check for that.
    DDS_DomainParticipant *make(DDS_UnsignedLong channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        qos.discovery_config.enabled_builtin_channels = channels;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }
    // The key hash in a participant's instance handle is its 16-octet GUID, so the identity can be
    // read without going through discovery.
    DDS_GUID_t guidOf(DDS_DomainParticipant *p) {
        DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(p));
        DDS_GUID_t guid{};
        std::memcpy(guid.value, handle.key_hash.value, 16);
        return guid;
    }
    // Sends a getTypes request for ids from the asking participant.
    void ask(std::initializer_list<DDS_XTypes_TypeIdentifier> ids) {
        DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
        ASSERT_NE(request, nullptr);
        const DDS_GUID_t guid = guidOf(asking_);
        ASSERT_TRUE(DDS_RequestHeader_from_participant_guid(&request->header, &guid));
        // Replaces the unset number with a known one. The reply has to carry it back as the
        // related request id, and the first service test looks for the 5.
        request->header.requestId.sequence_number = DDS_SequenceNumber_t{0, 5};
        request->data._d = DDS_XTypes_TypeLookup_getTypes_HashId;
        addIds(&request->data._u.getTypes.type_ids, ids);
        const std::vector<char> bytes = requestBytes(request, DDS_AUTO_DATA_REPRESENTATION);
        // The serialized octets are a copy of their own, so the sample can go before the write.
        DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request);
        // Writes the serialized request straight to the participant's built-in channel, without a
        // typed writer. The tests take replies right after this call and do not wait, so they
        // count on the answer being delivered by the time it returns.
        ASSERT_TRUE(PRESParticipant_writeBuiltinChannelSample(
            ddstest::headOf(asking_)->core, DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME,
            reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), nullptr,
            nullptr));
    }
    // The lookup also makes the reader if there is none yet. It must be called before ask(),
    // because an answer that arrives with no reader present is not kept for later.
    DDS_DataReader *replyReader(DDS_DomainParticipant *p) {
        return DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(p),
                                                DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *asking_ = nullptr;
    DDS_DomainParticipant *answering_ = nullptr;
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
};

TEST_F(TypeLookupService, ARegisteredTypeIsAnsweredWithItsTypeObject) {
    DDS_DataReader *replies = replyReader(asking_);
    ASSERT_NE(replies, nullptr);
    // A second lookup must find the same reader. A new one each time would leave the replies with
    // a reader that the test no longer holds.
    EXPECT_EQ(replyReader(asking_), replies);
    // Opened before the request is sent, so the empty take at the end means that no reply was sent
    // here and not that there was no reader to receive it.
    DDS_DataReader *othersReplies = replyReader(answering_);
    ASSERT_NE(othersReplies, nullptr);
    DDS_DataReader *requests = DDS_Subscriber_lookup_datareader(
        DDS_DomainParticipant_get_builtin_subscriber(answering_), DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME);
    ASSERT_NE(requests, nullptr);

    DDS_XTypes_TypeIdentifier shape{};
    ASSERT_TRUE(DDS_XTypes_TypeIdentifier_from_typecode(&shape, type_));
    // The unknown identifier comes first and the registered one second. The reply is expected to
    // hold a single pair, so an unknown entry neither ends the search nor leaves an empty slot.
    ask({identifier(DDS_XTypes_EK_COMPLETE, 0x5a), shape});

    DDS_XTypes_TypeLookup_ReplySeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_XTypes_TypeLookup_ReplyDataReader_narrow(replies);
    ASSERT_EQ(takeAll(typed, &seq, &infos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplySeq_get_length(&seq), 1);
    const DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplySeq_get_reference(&seq, 0);
    EXPECT_EQ(reply->header.remoteEx, REMOTE_EX_OK);
    EXPECT_EQ(reply->header.relatedRequestId.sequence_number.low, 5u);
    ASSERT_EQ(reply->_return._d, DDS_XTypes_TypeLookup_getTypes_HashId);
    ASSERT_EQ(reply->_return._u.getType._d, DDS_RETCODE_OK);
    const auto *types = &reply->_return._u.getType._u.result.types;
    ASSERT_EQ(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(types), 1);
    const auto *pair = DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_reference(types, 0);
    EXPECT_EQ(std::memcmp(&pair->type_identifier, &shape, sizeof shape), 0);
    // The standard TypeObject, its DHEADER given by the sequence's length:
    // it hashes to the identifier asked for and reads back as the type.
    DDS_TypeObject object;
    object.objects.push_back(standardObject(pair->type_object));
    // Passes the object, delimiter included, together with the kind and hash it was asked by. The
    // call returns true just if it accepts the octets under that identifier.
    EXPECT_TRUE(DDS_TypeInformation_learnObjectI(shape._d, shape._u.equivalence_hash, object.objects[0].data(),
                                                 object.objects[0].size()));
    DDS_TypeCode *received = OVXCdrTypeObject_toTypeCode(object);
    ASSERT_NE(received, nullptr);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_TRUE(DDS_TypeCode_equal(received, type_, &ex));
    // The type code built from the object belongs to the test and is deleted here; type_ belongs
    // to the fixture and is left for TearDown.
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), received, &ex);
    // The complete identifier comes with its minimal one.
    const auto *toMinimal = &reply->_return._u.getType._u.result.complete_to_minimal;
    ASSERT_EQ(DDS_XTypes_TypeIdentifierPairSeq_get_length(toMinimal), 1);
    const auto *ids = DDS_XTypes_TypeIdentifierPairSeq_get_reference(toMinimal, 0);
    EXPECT_EQ(std::memcmp(&ids->type_identifier1, &shape, sizeof shape), 0);
    EXPECT_EQ(ids->type_identifier2._d, DDS_XTypes_EK_MINIMAL);
    // The same two sequences are used again for the other participant's reader below, so the loan
    // has to go back first. reply, pair and ids point into the loan and must not be used after
    // this.
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyDataReader_return_loan(typed, &seq, &infos), DDS_RETCODE_OK);

    // The answering side saw the request and no reply of its own.
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(
                  DDS_XTypes_TypeLookup_Request, requests,
                  [](DDS_XTypes_TypeLookup_RequestSeq &asked, DDS_SampleInfoSeq &) {
                      // Both identifiers reach the answering side, the unknown one included, so
                      // leaving it out of the reply is the work of the answer and not of the
                      // request.
                      ASSERT_EQ(DDS_XTypes_TypeLookup_RequestSeq_get_length(&asked), 1);
                      EXPECT_EQ(
                          DDS_XTypes_TypeIdentifierSeq_get_length(
                              &DDS_XTypes_TypeLookup_RequestSeq_get_reference(&asked, 0)->data._u.getTypes.type_ids),
                          2);
                  }),
              DDS_RETCODE_OK);
    // The answer goes to the participant that asked, and the one that wrote it does not receive
    // its own reply.
    EXPECT_EQ(takeAll(DDS_XTypes_TypeLookup_ReplyDataReader_narrow(othersReplies), &seq, &infos), DDS_RETCODE_NO_DATA);
}

TEST_F(TypeLookupService, UnknownTypesGetAnEmptyAnswerAndNoReaderDropsThem) {
    // Nobody reads the replies yet: the answer is dropped.
    ask({identifier(DDS_XTypes_EK_COMPLETE, 0x11)});
    DDS_DataReader *replies = replyReader(asking_);
    ASSERT_NE(replies, nullptr);
    // Asks for two identifiers that name no registered type, one of them of kind zero and not a
    // hashed kind at all. Neither may turn the reply into an error.
    ask({identifier(DDS_XTypes_EK_COMPLETE, 0x11), identifier(0x00, 0x00)});
    DDS_XTypes_TypeLookup_ReplySeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_XTypes_TypeLookup_ReplyDataReader_narrow(replies);
    ASSERT_EQ(takeAll(typed, &seq, &infos), DDS_RETCODE_OK);
    // Two requests were sent but one reply is here: the first answer was dropped and not stored
    // until a reader came.
    ASSERT_EQ(DDS_XTypes_TypeLookup_ReplySeq_get_length(&seq), 1);
    const DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplySeq_get_reference(&seq, 0);
    // Not knowing a type is a successful lookup with no pairs, so a caller has to look at the
    // length of the sequence and not just at the code.
    EXPECT_EQ(reply->_return._u.getType._d, DDS_RETCODE_OK);
    EXPECT_EQ(DDS_XTypes_TypeIdentifierTypeObjectPairSeq_get_length(&reply->_return._u.getType._u.result.types), 0);
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyDataReader_return_loan(typed, &seq, &infos), DDS_RETCODE_OK);
    // Deleting the reader stops the feeding; a new lookup makes a new one.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(DDS_DomainParticipant_get_builtin_subscriber(asking_), replies),
              DDS_RETCODE_OK);
    ask({identifier(DDS_XTypes_EK_COMPLETE, 0x11)});
    // Shows that the deleted reader is not handed out again and that asking in between, with no
    // reader, did no harm to the lookup.
    EXPECT_NE(replyReader(asking_), nullptr);
}

TEST_F(TypeLookupService, OnlyOtherParticipantsWithTheRequestChannelAnswer) {
    // The asker and a participant without the type-lookup channels know the
    // type too: neither answers.
    DDS_DomainParticipant *silent = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(silent, nullptr);
    // All three participants now know the type, so the number of replies depends on who may answer
    // and not on who could.
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, silent, "Shape"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, asking_, "Shape"), DDS_RETCODE_OK);
    DDS_DataReader *replies = replyReader(asking_);
    ASSERT_NE(replies, nullptr);
    DDS_XTypes_TypeIdentifier shape{};
    ASSERT_TRUE(DDS_XTypes_TypeIdentifier_from_typecode(&shape, type_));
    ask({shape});
    DDS_XTypes_TypeLookup_ReplySeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_XTypes_TypeLookup_ReplyDataReader_narrow(replies);
    ASSERT_EQ(takeAll(typed, &seq, &infos), DDS_RETCODE_OK);
    // One reply, although three participants have the type: the asker does not answer itself, and
    // the silent one has no channel on which to receive the request.
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplySeq_get_length(&seq), 1);
    EXPECT_EQ(DDS_XTypes_TypeLookup_ReplyDataReader_return_loan(typed, &seq, &infos), DDS_RETCODE_OK);
    // The fixture does not know this participant, so it is deleted here. Left alive, it would
    // still exist when TearDown finalizes the factory.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(silent), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, silent), DDS_RETCODE_OK);
}

TEST_F(TypeLookupService, DependenciesOfARegisteredTypeAreAnsweredInTheKindAsked) {
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *outer = DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory_get_instance(), "Outer", &none, &ex);
    ASSERT_NE(outer, nullptr);
    // Using the fixture's structure as a member makes it a dependency of Outer, the one dependency
    // the answers below should name.
    DDS_TypeCode_add_member(outer, "inner", 0, type_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(outer, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, answering_, "Outer"), DDS_RETCODE_OK);
    // What the type's and its member's announcements name.
    DDS_TypeInformationI outerIds;
    DDS_TypeInformationI shapeIds;
    // The expected identifiers and sizes come from the same serialized type information that a
    // participant announces, so the test needs no hash values written into it.
    const std::vector<DDS_Octet> a = DDS_TypeInformation_fromTypeCodeI(outer);
    const std::vector<DDS_Octet> b = DDS_TypeInformation_fromTypeCodeI(type_);
    ASSERT_TRUE(DDS_TypeInformation_parseI(a.data(), a.size(), &outerIds));
    ASSERT_TRUE(DDS_TypeInformation_parseI(b.data(), b.size(), &shapeIds));
    const auto toId = [](const DDS_TypeIdentifierWithSizeI &w) {
        DDS_XTypes_TypeIdentifier id{};
        id._d = w.kind;
        std::memcpy(id._u.equivalence_hash, w.hash.data(), 14);
        return id;
    };
    // Runs once with minimal and once with complete identifiers. A minimal question must bring the
    // minimal identifier of the member, and a complete one the complete identifier.
    for (const auto &[asked, expected] : {std::make_pair(outerIds.minimal.type, shapeIds.minimal.type),
                                          std::make_pair(outerIds.complete.type, shapeIds.complete.type)}) {
        DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
        DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
        ASSERT_NE(request, nullptr);
        ASSERT_NE(reply, nullptr);
        request->data._d = DDS_XTypes_TypeLookup_getDependencies_HashId;
        // The type twice and an unknown one: each dependency once.
        addIds(&request->data._u.getTypeDependencies.type_ids,
               {toId(asked), toId(asked), identifier(DDS_XTypes_EK_MINIMAL, 0x33)});
        // Calls the answering function directly and not through the channel, so no header has to
        // be filled in and no reader is involved.
        ASSERT_EQ(DDS_XTypes_TypeLookup_answer(answering_, request, reply), DDS_RETCODE_OK);
        EXPECT_EQ(reply->header.remoteEx, REMOTE_EX_OK);
        ASSERT_EQ(reply->_return._u.getTypeDependencies._d, DDS_RETCODE_OK);
        const DDS_XTypes_TypeIdentifierWithSizeSeq *found =
            &reply->_return._u.getTypeDependencies._u.result.dependent_typeids;
        // Three identifiers went in and one dependency comes out: the repeated type adds nothing,
        // the unknown one is passed over, and Outer itself is not listed among its own
        // dependencies.
        ASSERT_EQ(DDS_XTypes_TypeIdentifierWithSizeSeq_get_length(found), 1);
        const DDS_XTypes_TypeIdentifierWithSize *d = DDS_XTypes_TypeIdentifierWithSizeSeq_get_reference(found, 0);
        EXPECT_EQ(d->type_id._d, expected.kind);
        EXPECT_EQ(std::memcmp(d->type_id._u.equivalence_hash, expected.hash.data(), 14), 0);
        // The size lets the asker know how large the dependency's type object is before requesting
        // it, so it must equal the announced one.
        EXPECT_EQ(d->typeobject_serialized_size, expected.serializedSize);
        DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request);
        DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(reply);
    }
    // This type is local to the test, so its registration is removed before the support and the
    // type code behind it are deleted. The fixture deletes the participant later, when both are
    // already gone.
    EXPECT_EQ(DDS_DomainParticipant_unregister_type(answering_, "Outer"), DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), outer, &ex);
}

TEST(TypeLookupAnswer, UnknownOperationsAndBadArguments) {
    DDS_XTypes_TypeLookup_Request *request = DDS_XTypes_TypeLookup_RequestTypeSupport_create_data();
    DDS_XTypes_TypeLookup_Reply *reply = DDS_XTypes_TypeLookup_ReplyTypeSupport_create_data();
    ASSERT_NE(request, nullptr);
    ASSERT_NE(reply, nullptr);
    // The participant supplies the registered types to search, so a null one is reported as a bad
    // parameter even though both samples are valid.
    EXPECT_EQ(DDS_XTypes_TypeLookup_answer(nullptr, request, reply), DDS_RETCODE_BAD_PARAMETER);
    DDS_XTypes_TypeIdentifier id{};
    // The conversion helpers report missing input by returning false, which is why the other tests
    // wrap them in ASSERT_TRUE before using the result.
    EXPECT_FALSE(DDS_XTypes_TypeIdentifier_from_typecode(&id, nullptr));
    EXPECT_FALSE(DDS_RequestHeader_from_participant_guid(nullptr, nullptr));
    DDS_XTypes_TypeLookup_RequestTypeSupport_delete_data(request);
    DDS_XTypes_TypeLookup_ReplyTypeSupport_delete_data(reply);
}

}  // namespace
