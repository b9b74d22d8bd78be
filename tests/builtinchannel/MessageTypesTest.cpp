// The message types between participants: instance-state responses with
// their optional lists, participant generic messages whose data holders
// travel without their propagate flags, message identities, the CDR of
// data-holder sequences, and the typed endpoints of both types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "builtinchannel/ChannelTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i is from + i, so guidFrom(0x10) runs from 0x10 to 0x1f. As all 16 bytes differ, a shifted,
// reversed or swapped GUID shows up in a comparison.
DDS_GUID_t guidFrom(unsigned char from) {
    DDS_GUID_t g{};
    for (int i = 0; i < 16; ++i) {
        g.value[i] = static_cast<DDS_Octet>(from + i);
    }
    return g;
}

// Runs the usual two passes: with a null buffer the function reports the size it needs, then it
// writes into a buffer of that size. The result is cut to the length the second pass reports. If
// the size cannot be determined the result is empty, which the round-trip tests assert against.
template <class F>
Bytes serialized(F serialize) {
    DDS_UnsignedLong length = 0;
    if (!serialize(nullptr, &length)) {
        return {};
    }
    Bytes out(length);
    EXPECT_TRUE(serialize(reinterpret_cast<char *>(out.data()), &length));
    out.resize(length);
    return out;
}

// ---------------------------------------------------- message identity

TEST(MessageIdentity, InitializeCopyAndFinalize) {
    // Starts with non-zero contents so that initialization has something to clear: the last GUID
    // byte is 5 + 15 = 20 before the call.
    DDS_MessageIdentity zeroed{guidFrom(5), 3};
    EXPECT_FALSE(DDS_MessageIdentity_initialize(nullptr));
    ASSERT_TRUE(DDS_MessageIdentity_initialize(&zeroed));
    EXPECT_EQ(zeroed.sequence_number, 0);
    EXPECT_EQ(zeroed.source_guid.value[15], 0);

    DDS_MessageIdentity source{guidFrom(1), -42};
    DDS_MessageIdentity target{guidFrom(9), 7};
    const DDS_MessageIdentity untouched = target;

    // A copy with either argument missing must be refused without touching the target, which the
    // comparison with the earlier snapshot confirms.
    EXPECT_FALSE(DDS_MessageIdentity_copy(nullptr, &source));
    EXPECT_FALSE(DDS_MessageIdentity_copy(&target, nullptr));
    // Comparing whole structs is sound here: 16 GUID bytes followed by an 8-byte number leave no
    // padding with undefined contents.
    EXPECT_EQ(std::memcmp(&target, &untouched, sizeof target), 0);

    // A finalized identity must still be usable as the target of a copy, and finalizing null must
    // do nothing.
    DDS_MessageIdentity_finalize(&target);
    DDS_MessageIdentity_finalize(nullptr);
    ASSERT_TRUE(DDS_MessageIdentity_copy(&target, &source));
    EXPECT_EQ(std::memcmp(target.source_guid.value, source.source_guid.value, 16), 0);
    EXPECT_EQ(target.sequence_number, -42);
    // Source and target are the same object, so a copy that cleared its target first would lose
    // the values.
    ASSERT_TRUE(DDS_MessageIdentity_copy(&target, &target));
    EXPECT_EQ(target.sequence_number, -42);
}

// --------------------------------------------- instance-state responses

// A response; with lists, its three lists exist and are empty.
struct Response {
    DDS_InstanceStateDataResponse r{};
    explicit Response(bool lists = false) {
        // The middle flag governs the optional members: set, the three lists are allocated empty;
        // clear, they stay null. The other two ask for pointers and memory to be allocated as
        // usual.
        const DDS_TypeAllocationParams_t params{DDS_BOOLEAN_TRUE, lists ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
                                                DDS_BOOLEAN_TRUE};
        EXPECT_TRUE(DDS_InstanceStateDataResponse_initialize_w_params(&r, &params));
    }
    // Runs as well when a fatal assertion leaves a test early, so whichever lists the response
    // holds at that moment are released with it.
    ~Response() { DDS_InstanceStateDataResponse_finalize(&r); }
};

// n updates into list, the even ones with a key hash.
void fill(DDS_InstanceUpdateDataSeq *list, int n, unsigned char seed) {
    // A list that does not exist cannot be filled, so callers need a response created with lists
    // or one that was handed a list by move.
    ASSERT_NE(list, nullptr);
    // Both vectors get their full size at once. Growing hashes later would move its elements and
    // leave the key_hash pointers in values dangling.
    std::vector<DDS_KeyHashValue> hashes(static_cast<std::size_t>(n));
    std::vector<DDS_InstanceUpdateData> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Byte k of entry i is seed + i + k. With seed 0x40, entry 0 ends in 0x4f and entry 1
        // would begin with 0x41, so entries cannot be mistaken for each other.
        for (int k = 0; k < 16; ++k) {
            hashes[i][k] = static_cast<DDS_Octet>(seed + i + k);
        }
        // Leaving out every second hash makes a list of two or more cover both the present and the
        // absent form of this optional member.
        values[i].key_hash = i % 2 == 0 ? &hashes[i] : nullptr;
        values[i].last_update_timestamp = {static_cast<DDS_UnsignedLong>(100 + i), 5};
        values[i].update_sequence_number = {0, static_cast<DDS_UnsignedLong>(seed + i)};
    }
    // The local vectors end with this function, so the list has to hold copies of the elements and
    // of the hashes they point to.
    ASSERT_TRUE(DDS_InstanceUpdateDataSeq_from_array(list, values.data(), n));
}

// Moves one list from one response to another (both the library's).
void move(DDS_InstanceUpdateDataSeq *&to, DDS_InstanceUpdateDataSeq *&from) { std::swap(to, from); }

TEST(InstanceStateDataResponse, EmptyResponseLayoutAndText) {
    Response response;
    EXPECT_EQ(response.r.alive_instances, nullptr);
    // The two GUIDs start at different values, so writing them in the wrong order would change the
    // bytes compared below.
    response.r.writer_guid = guidFrom(0x10);
    response.r.reader_guid = guidFrom(0x20);
    response.r.reader_group_oid = 7;
    response.r.complete_snapshot = DDS_BOOLEAN_TRUE;
    const Bytes xcdr2 = serialized([&](char *b, DDS_UnsignedLong *l) {
        return DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer_ex(b, l, &response.r,
                                                                              DDS_XCDR2_DATA_REPRESENTATION);
    });
    // Appendable: a DHEADER, then one presence flag per optional list, the
    // GUIDs each delimited, the group oid and the snapshot flag.
    Bytes expected = {0x00, 0x09, 0x00, 0x00, 49, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    // The first four bytes announce little-endian delimited XCDR2. The 49 counts what follows it:
    // three absent flags and one byte of padding make 4, each GUID takes 4 for its length and 16
    // for its bytes, the group oid takes 4 and the flag 1, so 4 + 20 + 20 + 4 + 1.
    for (int i = 0; i < 16; ++i)
        expected.push_back(static_cast<unsigned char>(0x10 + i));
    // The second GUID has a length field of its own, because it is a nested delimited type just
    // like the first.
    expected.insert(expected.end(), {16, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
        expected.push_back(static_cast<unsigned char>(0x20 + i));
    // The oid 7 takes four little-endian bytes and the flag one. The message ends there, with no
    // padding after the last member.
    expected.insert(expected.end(), {7, 0, 0, 0, 1});
    EXPECT_EQ(xcdr2, expected);

    // The first call has no buffer and just reports the needed size; the second fills a string of
    // exactly that size.
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_InstanceStateDataResponseTypeSupport_data_to_string(&response.r, nullptr, &size,
                                                                      &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_InstanceStateDataResponseTypeSupport_data_to_string(&response.r, text.data(), &size,
                                                                      &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    EXPECT_NE(text.find("reader_group_oid"), std::string::npos) << text;
    // An absent list has to be printed as such, so that a reader of the text can tell it from an
    // empty one.
    EXPECT_NE(text.find("alive_instances: NULL"), std::string::npos) << text;
}

TEST(InstanceStateDataResponse, OptionalListsRoundTripCopyAndRelease) {
    for (DDS_DataRepresentationId_t representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        Response source(true);
        Response spare;
        // Swapping with a response that has no lists leaves the source without a disposed list and
        // the spare holding it. Each list keeps exactly one owner, so the destructors release it
        // once.
        move(spare.r.disposed_instances, source.r.disposed_instances);
        // Three entries with seed 0x40: the first and third have a key hash, the second does not.
        // The checks after deserialization refer to these values.
        fill(source.r.alive_instances, 3, 0x40);
        fill(source.r.unregistered_instances, 1, 0x60);
        source.r.reader_group_oid = 9;
        const Bytes cdr = serialized([&](char *b, DDS_UnsignedLong *l) {
            return DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer_ex(b, l, &source.r, representation);
        });
        ASSERT_FALSE(cdr.empty()) << representation;

        // A target holding a list the data lacks ends without it.
        Response target(true);
        // The target starts with two entries that the data knows nothing of. Deserializing must
        // remove the whole list, since leftovers would look like disposed instances that were
        // never sent.
        fill(target.r.disposed_instances, 2, 0x70);
        ASSERT_TRUE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
            &target.r, reinterpret_cast<const char *>(cdr.data()), static_cast<DDS_UnsignedLong>(cdr.size())));
        EXPECT_EQ(target.r.disposed_instances, nullptr) << representation;
        ASSERT_NE(target.r.alive_instances, nullptr);
        ASSERT_NE(target.r.unregistered_instances, nullptr);
        ASSERT_EQ(DDS_InstanceUpdateDataSeq_get_length(target.r.alive_instances), 3);
        const DDS_InstanceUpdateData *first = DDS_InstanceUpdateDataSeq_get_reference(target.r.alive_instances, 0);
        const DDS_InstanceUpdateData *second = DDS_InstanceUpdateDataSeq_get_reference(target.r.alive_instances, 1);
        ASSERT_NE(first->key_hash, nullptr);
        // Last byte of the first hash: seed 0x40, entry 0, byte 15.
        EXPECT_EQ((*first->key_hash)[15], 0x40 + 15);
        // The absence of a hash has to survive as null within an element too, not as a hash full
        // of zeros.
        EXPECT_EQ(second->key_hash, nullptr);
        // For entry 1 the timestamp is 100 + 1 seconds and the sequence number 0x40 + 1.
        EXPECT_EQ(second->last_update_timestamp.sec, 101u);
        EXPECT_EQ(second->update_sequence_number.low, 0x41u);
        EXPECT_EQ(target.r.reader_group_oid, 9u);

        // Copy: the destination's lists follow the source's.
        Response only;
        // The list taken out of the source earlier now serves the copy test: this response has a
        // disposed list and no other, the exact opposite of what the target holds at this point.
        move(only.r.disposed_instances, spare.r.disposed_instances);
        fill(only.r.disposed_instances, 1, 0x10);
        // The copy has to work in both directions at once, releasing the two lists the source
        // lacks and allocating the one the target lost during deserialization.
        ASSERT_TRUE(DDS_InstanceStateDataResponse_copy(&target.r, &only.r));
        EXPECT_EQ(target.r.alive_instances, nullptr);
        EXPECT_EQ(target.r.unregistered_instances, nullptr);
        ASSERT_NE(target.r.disposed_instances, nullptr);
        // Sharing the pointer would make both destructors release the same list, so the copy must
        // own a separate one.
        EXPECT_NE(target.r.disposed_instances, only.r.disposed_instances);
        ASSERT_EQ(DDS_InstanceUpdateDataSeq_get_length(target.r.disposed_instances), 1);
        EXPECT_NE(DDS_InstanceUpdateDataSeq_get_reference(target.r.disposed_instances, 0)->key_hash, nullptr);
    }
}

TEST(InstanceStateDataResponse, TypeSupportAndSequences) {
    EXPECT_STREQ(DDS_InstanceStateDataResponseTypeSupport_get_type_name(), "DDS::InstanceStateDataResponse");
    // Registration needs a participant to register with, so null is refused with an error code.
    EXPECT_EQ(DDS_InstanceStateDataResponseTypeSupport_register_type(nullptr, "x"), DDS_RETCODE_ERROR);
    // Plain creation leaves the optional lists out; they come into being when the allocation
    // parameters ask for them, as in the next block.
    DDS_InstanceStateDataResponse *created = DDS_InstanceStateDataResponseTypeSupport_create_data();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->alive_instances, nullptr);
    EXPECT_EQ(DDS_InstanceStateDataResponseTypeSupport_delete_data(created), DDS_RETCODE_OK);

    const DDS_TypeAllocationParams_t all{DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    created = DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&all);
    ASSERT_NE(created, nullptr);
    ASSERT_NE(created->unregistered_instances, nullptr);
    EXPECT_EQ(DDS_InstanceUpdateDataSeq_get_length(created->unregistered_instances), 0);
    // Destroying a response whose list has elements with key hashes makes the release go through
    // every level: the hashes, the elements, the list and the sample.
    fill(created->alive_instances, 2, 1);
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(created);
    created = DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&all);
    ASSERT_NE(created, nullptr);
    fill(created->disposed_instances, 1, 1);
    // Releasing the optional members must also null their pointers, so that destroying the sample
    // afterwards does not free the lists again.
    DDS_InstanceStateDataResponse_finalize_optional_members(created, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(created->alive_instances, nullptr);
    EXPECT_EQ(created->disposed_instances, nullptr);
    DDS_InstanceStateDataResponsePluginSupport_destroy_data(created);
    // With the last flag clear no memory may be allocated, and without it no usable sample can be
    // built, so creation returns null.
    const DDS_TypeAllocationParams_t none{DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    EXPECT_EQ(DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&none), nullptr);

    // Out of bounds, a sequence gives no element.
    DDS_InstanceStateDataResponseSeq seq = DDS_SEQUENCE_INITIALIZER;
    // With length 1 the sole valid index is 0. The two lookups below probe one past the end and a
    // negative index.
    ASSERT_TRUE(DDS_InstanceStateDataResponseSeq_ensure_length(&seq, 1, 1));
    EXPECT_EQ(DDS_InstanceStateDataResponseSeq_get_reference(&seq, 1), nullptr);
    EXPECT_EQ(DDS_InstanceStateDataResponseSeq_get_reference(&seq, -1), nullptr);
    EXPECT_TRUE(DDS_InstanceStateDataResponseSeq_finalize(&seq));
}

// ---------------------------------------------------- generic messages

struct Message {
    DDS_ParticipantGenericMessage m{};
    // Initialization gives the message strings and sequences it owns, so the tests can replace or
    // grow them without first checking for null. The destructor releases whatever they hold at the
    // end.
    Message() { EXPECT_TRUE(DDS_ParticipantGenericMessage_initialize(&m)); }
    ~Message() { DDS_ParticipantGenericMessage_finalize(&m); }
};

void fillHolder(DDS_DataHolder *h, const char *classId, bool propagate) {
    // Replacing releases the string already in place and stores a copy, so the literals passed in
    // are never owned by the holder.
    ASSERT_NE(DDS_String_replace(&h->class_id, classId), nullptr);
    ASSERT_TRUE(DDS_PropertySeq_ensure_length(&h->properties, 2, 2));
    for (int i = 0; i < 2; ++i) {
        DDS_Property_t *p = DDS_PropertySeq_get_reference(&h->properties, i);
        ASSERT_NE(DDS_String_replace(&p->name, i == 0 ? "c.a" : "c.b"), nullptr);
        // The second property has an empty value on purpose: it must come through as an empty
        // string and not disappear or turn into null.
        ASSERT_NE(DDS_String_replace(&p->value, i == 0 ? "one" : ""), nullptr);
        p->propagate = propagate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    ASSERT_TRUE(DDS_BinaryPropertySeq_ensure_length(&h->binary_properties, 1, 1));
    DDS_BinaryProperty_t *b = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, 0);
    ASSERT_NE(DDS_String_replace(&b->name, "c.bin"), nullptr);
    // The 250 lies above 127, so handling the octets as signed characters would show up. The
    // sequence copies them, which it has to as the array is local.
    const DDS_Octet octets[] = {1, 2, 3, 250};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&b->value, octets, 4));
    b->propagate = propagate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The counterpart of fillHolder for a holder that has been serialized or copied. The length checks
// are fatal because the element lookups after them would otherwise give no element to look into.
void expectHolder(const DDS_DataHolder *h, const char *classId) {
    EXPECT_STREQ(h->class_id, classId);
    ASSERT_EQ(DDS_PropertySeq_get_length(&h->properties), 2);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&h->properties, 0)->name, "c.a");
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&h->properties, 0)->value, "one");
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&h->properties, 1)->value, "");
    // Propagate flags never travel.
    EXPECT_FALSE(DDS_PropertySeq_get_reference(&h->properties, 0)->propagate);
    ASSERT_EQ(DDS_BinaryPropertySeq_get_length(&h->binary_properties), 1);
    const DDS_BinaryProperty_t *b = DDS_BinaryPropertySeq_get_reference(&h->binary_properties, 0);
    EXPECT_STREQ(b->name, "c.bin");
    ASSERT_EQ(DDS_OctetSeq_get_length(&b->value), 4);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&b->value, 3), 250);
    EXPECT_FALSE(b->propagate);
}

TEST(ParticipantGenericMessage, XcdrLayoutOfAMessageWithoutData) {
    Message message;
    // The GUIDs start 0x10 apart, so their byte ranges do not overlap. The number 0x0102 shows the
    // byte order, as it must come out as 02 01, and the -1 below shows that the sign fills all
    // eight bytes.
    message.m.message_identity = {guidFrom(0), 0x0102};
    message.m.related_message_identity = {guidFrom(0x10), -1};
    message.m.destination_participant_key = guidFrom(0x20);
    message.m.destination_endpoint_key = guidFrom(0x30);
    message.m.source_endpoint_key = guidFrom(0x40);
    // The field is a pointer to const, so the replacement works on a local pointer. It may
    // allocate a new string, so the result has to be stored back for the message to own and later
    // release it.
    char *classId = const_cast<char *>(message.m.message_class_id);
    ASSERT_NE(DDS_String_replace(&classId, "a"), nullptr);
    message.m.message_class_id = classId;
    Bytes expected = {0x00, 0x01, 0x00, 0x00};
    // The GUIDs are plain 16-byte runs here, without the length in front that delimited XCDR2 puts
    // there. The first fills offsets 0 to 15 after the header, so the 8-byte number follows at 16,
    // aligned without padding.
    for (int i = 0; i < 16; ++i)
        expected.push_back(static_cast<unsigned char>(i));
    expected.insert(expected.end(), {0x02, 0x01, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
        expected.push_back(static_cast<unsigned char>(0x10 + i));
    expected.insert(expected.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    // The destination participant, destination endpoint and source endpoint follow one another
    // directly and fill offsets 48 to 95.
    for (unsigned char from : {0x20, 0x30, 0x40}) {
        for (int i = 0; i < 16; ++i)
            expected.push_back(static_cast<unsigned char>(from + i));
    }
    // The class id has length 2, counting its NUL, then 'a', the NUL and two bytes of padding up
    // to the next multiple of four. The last four bytes are the count 0 of the empty data
    // sequence.
    expected.insert(expected.end(), {2, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(serialized([&](char *b, DDS_UnsignedLong *l) {
                  return DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer(b, l, &message.m);
              }),
              expected);
}

TEST(ParticipantGenericMessage, RoundTripCopyAndTypeSupport) {
    for (DDS_DataRepresentationId_t representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        Message source;
        source.m.message_identity = {guidFrom(3), 77};
        ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&source.m.message_data, 2, 2));
        // One holder is filled with its propagate flags set and the other with them clear. Both
        // must arrive complete, so a clear flag does not keep a property from being sent.
        fillHolder(DDS_DataHolderSeq_get_reference(&source.m.message_data, 0), "first", true);
        fillHolder(DDS_DataHolderSeq_get_reference(&source.m.message_data, 1), "second", false);
        const Bytes cdr = serialized([&](char *b, DDS_UnsignedLong *l) {
            return DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer_ex(b, l, &source.m, representation);
        });
        ASSERT_FALSE(cdr.empty());

        Message target;
        ASSERT_TRUE(DDS_ParticipantGenericMessagePlugin_deserialize_from_cdr_buffer(
            &target.m, reinterpret_cast<const char *>(cdr.data()), static_cast<DDS_UnsignedLong>(cdr.size())));
        EXPECT_EQ(target.m.message_identity.sequence_number, 77);
        // The class id was never set in the source. It must arrive as an empty string, as code
        // that handles messages may compare it without a null check.
        EXPECT_STREQ(target.m.message_class_id, "");
        ASSERT_EQ(DDS_DataHolderSeq_get_length(&target.m.message_data), 2);
        expectHolder(DDS_DataHolderSeq_get_reference(&target.m.message_data, 0), "first");
        expectHolder(DDS_DataHolderSeq_get_reference(&target.m.message_data, 1), "second");

        // Truncated data is refused.
        EXPECT_FALSE(DDS_ParticipantGenericMessagePlugin_deserialize_from_cdr_buffer(
            &target.m, reinterpret_cast<const char *>(cdr.data()), static_cast<DDS_UnsignedLong>(cdr.size() - 3)));
    }

    // A created sample must have its strings in place already, so the empty class id can be read
    // before anything is written to it.
    DDS_ParticipantGenericMessage *created = DDS_ParticipantGenericMessageTypeSupport_create_data();
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->message_class_id, "");
    Message source;
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&source.m.message_data, 1, 1));
    // The flags are clear here because expectHolder demands clear ones and this copy is made in
    // memory, without the serialization that drops them.
    fillHolder(DDS_DataHolderSeq_get_reference(&source.m.message_data, 0), "copied", false);
    ASSERT_EQ(DDS_ParticipantGenericMessageTypeSupport_copy_data(created, &source.m), DDS_RETCODE_OK);
    // The source stays alive while the copy is deleted below and is released by its own destructor
    // later, so the two must share no strings or sequences.
    expectHolder(DDS_DataHolderSeq_get_reference(&created->message_data, 0), "copied");
    EXPECT_EQ(DDS_ParticipantGenericMessageTypeSupport_delete_data(created), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_ParticipantGenericMessageTypeSupport_get_type_name(), "ParticipantGenericMessage");
}

TEST(DataHolderSeq, CdrRoundTripAndRefusals) {
    auto cdrOf = [](const DDS_DataHolderSeq &holders) {
        return serialized(
            [&](char *b, DDS_UnsignedLong *l) { return DDS_DataHolderSeq_serialize_to_cdr_buffer(b, l, &holders); });
    };
    DDS_DataHolderSeq holders = DDS_SEQUENCE_INITIALIZER;
    // Empty: the header and the count; an empty class id is its count 1 and
    // the terminating NUL.
    EXPECT_EQ(cdrOf(holders), (Bytes{0, 1, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&holders, 1, 1));
    // Read in groups of four: the header, one holder, string length 1, the NUL with three bytes of
    // padding, no properties and no binary properties, 24 bytes in total.
    EXPECT_EQ(cdrOf(holders), (Bytes{0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Filled with the flags set, so the check after reading back shows that they were dropped on
    // the way.
    fillHolder(DDS_DataHolderSeq_get_reference(&holders, 0), "token", true);
    const Bytes cdr = cdrOf(holders);
    ASSERT_FALSE(cdr.empty());
    DDS_DataHolderSeq back = DDS_SEQUENCE_INITIALIZER;
    // The target is an empty sequence, so deserializing has to allocate the holders as well as
    // their contents.
    ASSERT_TRUE(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&back, reinterpret_cast<const char *>(cdr.data()),
                                                              static_cast<DDS_UnsignedLong>(cdr.size())));
    ASSERT_EQ(DDS_DataHolderSeq_get_length(&back), 1);
    expectHolder(DDS_DataHolderSeq_get_reference(&back, 0), "token");

    // Too small a buffer, missing arguments and malformed data are refused.
    std::vector<char> small(cdr.size() - 1);
    // The length goes in as the room available, here one byte less than the data needs, so the
    // call must fail instead of writing past the end.
    DDS_UnsignedLong length = static_cast<DDS_UnsignedLong>(small.size());
    EXPECT_FALSE(DDS_DataHolderSeq_serialize_to_cdr_buffer(small.data(), &length, &holders));
    // A null buffer alone would be a request for the size. It is the missing sequence that makes
    // this call fail.
    EXPECT_FALSE(DDS_DataHolderSeq_serialize_to_cdr_buffer(nullptr, &length, nullptr));
    EXPECT_FALSE(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&back, nullptr, 4));
    // A valid header followed by a count of nine holders with no bytes behind it. The count must
    // not be believed without data to back it.
    const char garbage[] = {0, 1, 0, 0, 9, 0, 0, 0};
    EXPECT_FALSE(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&back, garbage, sizeof garbage));
    // The sequences have no destructor, so they are finalized by hand. The one read into must
    // still be releasable after the two refused attempts above.
    DDS_DataHolderSeq_finalize(&back);
    DDS_DataHolderSeq_finalize(&holders);
}

// ------------------------------------------------- typed endpoints

class MessageEndpoints : public channeltest::ParticipantWithGroups {
protected:
    // A reliable keep-all pair on a topic of typeName.
    void pair(const char *topicName, const char *typeName) {
        // The reader comes first because the writer borrows its topic from it.
        reader_ = keepAllReader(topicName, typeName, true);
        ASSERT_NE(reader_, nullptr);
        DDS_DataWriterQos wqos;
        DDS_DataWriterQos_initialize(&wqos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &wqos), DDS_RETCODE_OK);
        wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Taking the topic from the reader puts both endpoints on the same topic object, so they
        // agree on name and type. The narrowing is needed because a reader hands out the more
        // general topic description.
        DDS_Topic *topic = DDS_Topic_narrow(DDS_DataReader_get_topicdescription(reader_));
        writer_ = DDS_Publisher_create_datawriter(publisher_, topic, &wqos, nullptr, 0);
        DDS_DataWriterQos_finalize(&wqos);
        ASSERT_NE(writer_, nullptr);
        ASSERT_NE(reader_, nullptr);
    }

    // Both stay null until pair has run, so each test calls it before narrowing them to a typed
    // endpoint.
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
};

TEST_F(MessageEndpoints, GenericMessagesTravelThroughTypedEndpoints) {
    // Participant creation registered the type.
    pair("Messages", DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME);
    DDS_ParticipantGenericMessageDataWriter *writer = DDS_ParticipantGenericMessageDataWriter_narrow(writer_);
    DDS_ParticipantGenericMessageDataReader *reader = DDS_ParticipantGenericMessageDataReader_narrow(reader_);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // Narrowing checks the type of the endpoint: asking for the other message type gives null, not
    // a pointer that would misread the samples.
    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_narrow(reader_), nullptr);

    Message message;
    // The 5 is part of the message's contents and is independent of the number the writer gives
    // the sample, so finding it again shows that the contents came through.
    message.m.message_identity.sequence_number = 5;
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&message.m.message_data, 1, 1));
    // Set flags again, since expectHolder wants them clear at the other end and that proves that
    // the sample passed through serialization.
    fillHolder(DDS_DataHolderSeq_get_reference(&message.m.message_data, 0), "handshake", true);
    ASSERT_EQ(DDS_ParticipantGenericMessageDataWriter_write(writer, &message.m, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // The callback examines samples that are on loan while it runs, so it keeps no pointer to
    // them.
    const auto check = [](DDS_ParticipantGenericMessageSeq &data, DDS_SampleInfoSeq &) {
        ASSERT_EQ(DDS_ParticipantGenericMessageSeq_get_length(&data), 1);
        const DDS_ParticipantGenericMessage *got = DDS_ParticipantGenericMessageSeq_get_reference(&data, 0);
        EXPECT_EQ(got->message_identity.sequence_number, 5);
        ASSERT_EQ(DDS_DataHolderSeq_get_length(&got->message_data), 1);
        expectHolder(DDS_DataHolderSeq_get_reference(&got->message_data, 0), "handshake");
    };
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_ParticipantGenericMessage, reader, check), DDS_RETCODE_OK);
}

TEST_F(MessageEndpoints, InstanceStateResponsesTravelThroughTypedEndpoints) {
    // Unlike the generic message type, this one is registered by hand before a topic can use its
    // name.
    ASSERT_EQ(DDS_InstanceStateDataResponseTypeSupport_register_type(participant_,
                                                                     DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME),
              DDS_RETCODE_OK);
    pair(DDS_INSTANCE_STATE_TOPIC_NAME, DDS_INSTANCE_STATE_DATA_RESPONSE_TYPE_NAME);
    DDS_InstanceStateDataResponseDataWriter *writer = DDS_InstanceStateDataResponseDataWriter_narrow(writer_);
    DDS_InstanceStateDataResponseDataReader *reader = DDS_InstanceStateDataResponseDataReader_narrow(reader_);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_narrow(reader_), nullptr);

    // Two messages are sent, the first with lists and the second without. This order matters: a
    // sample reused for the second would still carry the first one's lists if they were not
    // removed.
    for (int round = 0; round < 2; ++round) {
        Response response(round == 0);
        if (round == 0) {
            fill(response.r.alive_instances, 2, 0x30);
        }
        // The group oids 1 and 2 tell the messages apart on arrival.
        response.r.reader_group_oid = static_cast<DDS_UnsignedLong>(round + 1);
        // The response is destroyed at the end of each round, before anything is taken, so the
        // write must not leave the reader depending on it.
        ASSERT_EQ(DDS_InstanceStateDataResponseDataWriter_write(writer, &response.r, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    // Pooled samples keep no list from one use to the next.
    const auto check = [](DDS_InstanceStateDataResponseSeq &data, DDS_SampleInfoSeq &) {
        // Both messages wait for one take, which keep-all history allows. They come from the same
        // writer, so index 0 is the first one written.
        ASSERT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&data), 2);
        const DDS_InstanceStateDataResponse *first = DDS_InstanceStateDataResponseSeq_get_reference(&data, 0);
        const DDS_InstanceStateDataResponse *second = DDS_InstanceStateDataResponseSeq_get_reference(&data, 1);
        ASSERT_NE(first->alive_instances, nullptr);
        EXPECT_EQ(DDS_InstanceUpdateDataSeq_get_length(first->alive_instances), 2);
        EXPECT_EQ(second->alive_instances, nullptr);
        EXPECT_EQ(second->reader_group_oid, 2u);
    };
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, reader, check), DDS_RETCODE_OK);
}

}  // namespace
