// Builtin sample values, plug-in support and sample pools, the plug-in
// tables with their attach and detach, the static type codes, and the
// builtin sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtintypes/BuiltinTypesFixture.h"
#include "core/osapi/Heap.h"
#include "src/builtintypes/BuiltinTypesImpl.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

using namespace bttest;

namespace {

// ------------------------------------------------------------- values

TEST(BuiltinValues, InitializeWithSizeChecksItsSizes) {
    // Each row gives the sizes passed and the message expected. For OCTETS the key size is not
    // passed on, so its column is 0. Zero is refused as a key size and as the KEYED_STRING size,
    // whose value needs room for a NUL, but accepted as an octet count.
    struct SizeCase {
        Kind kind;
        DDS_Long keySize;
        DDS_Long size;
        const char *message;  // nullptr: succeeds
    } cases[] = {
        {Kind::KEYED_STRING, 0, 10, "key_size and size must be greater than 0"},
        {Kind::KEYED_STRING, 16, 0, "key_size and size must be greater than 0"},
        {Kind::KEYED_STRING, 16, 100, nullptr},
        {Kind::KEYED_OCTETS, 0, 10, "key_size must be greater than 0"},
        {Kind::KEYED_OCTETS, 8, -1, "size must be greater or equal than 0"},
        {Kind::KEYED_OCTETS, 8, 0, nullptr},
        {Kind::OCTETS, 0, -1, "size must be greater or equal than 0"},
        {Kind::OCTETS, 0, 0, nullptr},
        {Kind::OCTETS, 0, 7, nullptr},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.message != nullptr ? c.message : "accepted");
        LogCapture log;
        bool ok = false;
        if (c.kind == Kind::KEYED_STRING) {
            DDS_KeyedString s = {reinterpret_cast<char *>(1), nullptr};  // untouched on refusal
            ok = DDS_KeyedString_initialize_w_size(&s, c.keySize, c.size);
            if (ok) {
                EXPECT_STREQ(s.key, "");
                EXPECT_GE(OVXOsapiHeap_getBlockSize(s.key), static_cast<std::size_t>(c.keySize));
                EXPECT_GE(OVXOsapiHeap_getBlockSize(s.value), static_cast<std::size_t>(c.size));
                DDS_KeyedString_finalize(&s);
            } else {
                EXPECT_EQ(s.key, reinterpret_cast<char *>(1));
            }
        } else if (c.kind == Kind::KEYED_OCTETS) {
            // The length of 9 is a marker: success must reset it to 0, refusal must leave it
            // alone.
            DDS_KeyedOctets s = {nullptr, 9, nullptr};
            ok = DDS_KeyedOctets_initialize_w_size_ex(&s, c.keySize, c.size);
            if (ok) {
                EXPECT_NE(s.key, nullptr);
                EXPECT_EQ(s.length, 0);
                EXPECT_EQ(s.value == nullptr, c.size == 0);
                DDS_KeyedOctets_finalize(&s);
            } else {
                EXPECT_EQ(s.length, 9);
            }
        } else {
            DDS_Octets s = {9, nullptr};
            ok = DDS_Octets_initialize_w_size(&s, c.size);
            if (ok) {
                EXPECT_EQ(s.length, 0);
                // The accepted rows cover both cases: size 0 leaves the value null, size 7
                // allocates it.
                EXPECT_EQ(s.value == nullptr, c.size == 0);
                DDS_Octets_finalize(&s);
            }
        }
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // The plain string form works on a buffer the caller already has. A size of -1 is logged, but
    // the call still returns true and empties the text, unlike the structure forms above.
    char text[4] = "abc";
    LogCapture log;
    EXPECT_TRUE(DDS_String_initialize_w_size(text, -1));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(log.contains("size must be greater than 0"));
}

TEST(BuiltinValues, FinalizeFreesAndForgetsTheLength) {
    DDS_KeyedOctets s{};
    ASSERT_TRUE(DDS_KeyedOctets_initialize_w_size(&s, 8, 16));
    // No octets are stored; the length is set only to give finalize something to reset.
    s.length = 5;
    DDS_KeyedOctets_finalize(&s);
    EXPECT_EQ(s.key, nullptr);
    EXPECT_EQ(s.value, nullptr);
    EXPECT_EQ(s.length, 0);  // no claim to octets it no longer has
    // Finalize and delete accept null, so cleanup code need not check for it first.
    DDS_KeyedOctets_finalize(nullptr);
    DDS_Octets_delete(nullptr);
}

TEST(BuiltinValues, CopiesRefuseDestinationsTooSmallAndChangeNothing) {
    // Both buffers hold 4 bytes, NUL included. The key abcdef needs 7 and is refused; abc and xyz
    // need 4 each and just fit.
    DDS_KeyedString *dst = DDS_KeyedString_new_w_size(4, 4);
    ASSERT_NE(dst, nullptr);
    std::strcpy(dst->key, "old");
    // Kept to show that a refused copy neither reallocates nor writes: the pointer and the text
    // must both be as before.
    char *const keyBuffer = dst->key;
    const DDS_KeyedString longKey = {const_cast<char *>("abcdef"), const_cast<char *>("x")};
    const DDS_KeyedString fits = {const_cast<char *>("abc"), const_cast<char *>("xyz")};
    {
        LogCapture log;
        EXPECT_FALSE(DDS_KeyedString_copy(dst, &longKey));
        EXPECT_TRUE(log.contains("Failed to copy sample"));
    }
    EXPECT_EQ(dst->key, keyBuffer);
    EXPECT_STREQ(dst->key, "old");
    EXPECT_TRUE(DDS_KeyedString_copy(dst, &fits));
    EXPECT_STREQ(dst->key, "abc");
    EXPECT_STREQ(dst->value, "xyz");
    DDS_KeyedString_delete(dst);

    DDS_Octet five[5] = {1, 2, 3, 4, 5};
    const DDS_Octets source = {5, five};
    DDS_Octets *small = DDS_Octets_new_w_size(3);
    // The buffer holds 3 octets and the source has 5. The length is set to 2 first, so that a copy
    // that updated the length before checking the capacity would show.
    small->length = 2;
    EXPECT_FALSE(DDS_Octets_copy(small, &source));
    EXPECT_EQ(small->length, 2);  // no length without the data
    DDS_Octets_delete(small);

    // The size counts the NUL: abc needs 4 bytes and is refused, while ab needs 3 and fits.
    char *heapText = DDS_StringPluginSupport_create_data_w_size(3);
    EXPECT_FALSE(DDS_StringPluginSupport_copy_data(heapText, "abc"));
    EXPECT_TRUE(DDS_StringPluginSupport_copy_data(heapText, "ab"));
    EXPECT_STREQ(heapText, "ab");
    DDS_StringPluginSupport_destroy_data(heapText);
}

TEST(BuiltinValues, CopiesAllocateBuffersTheDestinationLacks) {
    DDS_Octet five[5] = {1, 2, 3, 4, 5};
    const DDS_Octets source = {5, five};
    // Made without a size, so the sample has no value buffer yet. The copy must allocate one,
    // whereas a buffer that exists but is too small makes the copy fail, as in the test above.
    DDS_Octets *dst = DDS_Octets_new();
    ASSERT_TRUE(DDS_Octets_copy(dst, &source));
    EXPECT_EQ(dst->length, 5);
    EXPECT_EQ(std::memcmp(dst->value, five, 5), 0);
    // An empty source with a null value is valid. The copy sets the length to 0, so the 5 octets
    // copied before no longer count.
    const DDS_Octets empty = {0, nullptr};
    EXPECT_TRUE(DDS_Octets_copy(dst, &empty));
    EXPECT_EQ(dst->length, 0);
    DDS_Octets_delete(dst);

    DDS_KeyedOctets *keyed = DDS_KeyedOctetsPluginSupport_create_data();
    const DDS_KeyedOctets keyedSource = {const_cast<char *>("k"), 5, five};
    EXPECT_TRUE(DDS_KeyedOctetsPluginSupport_copy_data(keyed, &keyedSource));
    EXPECT_STREQ(keyed->key, "k");
    DDS_KeyedOctetsPluginSupport_destroy_data(keyed);

    // A source without its strings is not a sample.
    DDS_KeyedString *ks = DDS_KeyedString_new();
    const DDS_KeyedString noKey = {nullptr, const_cast<char *>("v")};
    EXPECT_FALSE(DDS_KeyedString_copy(ks, &noKey));
    DDS_KeyedString_delete(ks);
}

TEST(BuiltinValues, HeapSamplesSurviveAllocationFailure) {
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    // The sweep runs the creation with heap failures injected and tells the check whether one
    // struck. The sample must be null exactly then, and deleting the result, null or not, must
    // bring the block count back, so a half-built sample leaks nothing.
    allocationSweep([] {}, [] { return DDS_KeyedOctets_new_w_size(8, 32); },
                    [&](DDS_KeyedOctets *s, long, bool failed) {
                        EXPECT_EQ(s == nullptr, failed);
                        DDS_KeyedOctets_delete(s);
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
                    });
}

// ------------------------------------------------- plug-in support, pools

TEST(BuiltinPluginSupport, CreateFormsFollowTheirParameters) {
    EXPECT_EQ(DDS_KeyedStringPluginSupport_create_data_w_params(nullptr), nullptr);
    // With these parameters the structure itself is allocated but its strings stay null. The
    // destroy call below has to cope with that and with null parameters.
    const DDS_TypeAllocationParams_t params = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    DDS_KeyedString *s = DDS_KeyedStringPluginSupport_create_data_w_params(&params);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, nullptr);
    EXPECT_EQ(s->value, nullptr);
    DDS_KeyedStringPluginSupport_destroy_data_w_params(s, nullptr);

    // A negative size is refused with null. A size of 32 is taken as it stands, NUL included: the
    // block is exactly 32 bytes.
    EXPECT_EQ(DDS_StringPluginSupport_create_data_w_size(-1), nullptr);
    char *text = DDS_StringPluginSupport_create_data_w_size(32);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(OVXOsapiHeap_getBlockSize(text), 32u);
    DDS_StringPluginSupport_destroy_data(text);
    DDS_StringPluginSupport_destroy_data(nullptr);
}

TEST(BuiltinPluginSupport, PoolSamplesGetTheAllocSizes) {
    // The value size comes first and the key size second, so the key gets 64 bytes and the value
    // 1024.
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData config = {1024, 64, 1024, 68};
    void *slot = nullptr;
    EXPECT_TRUE(DDS_KeyedStringPluginSupport_create_dataI(&slot, &config));
    auto *ks = static_cast<DDS_KeyedString *>(slot);
    ASSERT_NE(ks, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getBlockSize(ks->key), 64u);
    EXPECT_EQ(OVXOsapiHeap_getBlockSize(ks->value), 1024u);
    DDS_KeyedStringPluginSupport_destroy_dataI(&slot, nullptr);
    // The create functions hand the sample back through the slot. Once the sample is destroyed,
    // the same slot takes a key holder, whose key buffer is as large as a sample's.
    DDS_KeyedStringPluginSupport_create_keyI(&slot, &config);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getBlockSize(static_cast<DDS_KeyedString *>(slot)->key), 64u);
    DDS_KeyedStringPluginSupport_destroy_keyI(&slot, nullptr);

    // Unbounded sizes allocate only the structure; the buffers stay null, and a later copy can
    // supply them.
    config = {PRES_TYPEPLUGIN_UNBOUNDED, PRES_TYPEPLUGIN_UNBOUNDED, 0, 0};
    EXPECT_TRUE(DDS_KeyedOctetsPluginSupport_create_dataI(&slot, &config));
    auto *ko = static_cast<DDS_KeyedOctets *>(slot);
    ASSERT_NE(ko, nullptr);
    EXPECT_EQ(ko->key, nullptr);
    EXPECT_EQ(ko->value, nullptr);
    EXPECT_EQ(ko->length, 0);
    DDS_KeyedOctetsPluginSupport_destroy_dataI(&slot, nullptr);

    EXPECT_TRUE(DDS_StringPluginSupport_create_dataI(&slot, &config));
    // String pool samples are DDS_StringWrapper structures, not bare characters, so a sample can
    // exist while its text buffer does not.
    EXPECT_EQ(static_cast<DDS_StringWrapper *>(slot)->value, nullptr);
    DDS_StringPluginSupport_destroy_dataI(&slot, nullptr);
    DDS_StringPluginSupport_destroy_dataI(&slot, nullptr);  // empty slot: nothing
}

TEST(BuiltinPluginSupport, PoolSizesOfZeroOrBelowAreRefused) {
    for (std::int32_t bad : {0, -1}) {
        LogCapture log;
        PRESTypePluginDefaultEndpointBuiltinTypeConfigData config = {bad, 16, 0, 0};
        // A non-null marker: the create function returns true even when it refuses the sizes, so
        // the caller learns of the refusal only from the slot being set to null.
        void *slot = reinterpret_cast<void *>(1);
        EXPECT_TRUE(DDS_OctetsPluginSupport_create_dataI(&slot, &config));
        EXPECT_EQ(slot, nullptr);
        config = {16, bad, 0, 0};
        DDS_KeyedStringPluginSupport_create_keyI(&slot, &config);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(log.count("alloc sizes must be greater than 0"), 2u);
        // Nor does an endpoint configured with them attach.
        Endpoint e(Kind::KEYED_STRING, 64, bad < 0 ? bad : -5);
        // In the round for 0 the endpoint was given -5, since an endpoint size of 0 is not an
        // error: it takes the bound configured on the participant, as
        // ParticipantCloneCarriesTheConfiguredBounds shows.
        EXPECT_EQ(e.data, nullptr);
    }
    // Pool counts: no negative initial count, no maximum of 0.
    Endpoint e(Kind::OCTETS, 16, 0);
    // The last row asks for 3 initial samples with a maximum of 2. The maximum of -1 in the first
    // row is itself accepted, as AttachSurvivesAllocationFailure uses it, so that row fails on its
    // initial count.
    const PRESTypePluginEndpointInfo badCounts[] = {{PRES_TYPEPLUGIN_ENDPOINT_READER, 16, 0, -1, -1, 0},
                                                    {PRES_TYPEPLUGIN_ENDPOINT_READER, 16, 0, 0, 0, 0},
                                                    {PRES_TYPEPLUGIN_ENDPOINT_READER, 16, 0, 3, 2, 0}};
    for (const PRESTypePluginEndpointInfo &info : badCounts) {
        LogCapture log;
        EXPECT_EQ(e.table->onEndpointAttached(e.participant, &info, 1, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Failed to create endpoint data"));
    }
}

TEST(BuiltinPluginSupport, FailedPoolSampleFreesWhatItMade) {
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData config = {128, 16, 128, 20};
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    void *slot = nullptr;
    {
        AllocationFailure failure(3);  // the structure, the key, then the value
        LogCapture log;
        EXPECT_TRUE(DDS_KeyedStringPluginSupport_create_dataI(&slot, &config));
        EXPECT_TRUE(log.contains("sample value"));
        EXPECT_TRUE(log.contains("Failed to initialize sample"));
    }
    // Checked outside the block, after the failure injection has ended. The create call returned
    // true all the same, so the null slot is the sign of failure, and the block count shows that
    // the structure and the key were freed again.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
}

TEST(BuiltinPluginSupport, PrintsMembersBelowTheDescription) {
    LogCapture log;
    const DDS_KeyedString sample = {const_cast<char *>("k"), nullptr};
    DDS_KeyedStringPluginSupport_print_data(&sample, "sample", 0);
    DDS_KeyedStringPluginSupport_print_data(nullptr, nullptr, 0);
    DDS_Octet two[2] = {1, 255};
    const DDS_Octets octets = {2, two};
    DDS_OctetsTypeSupport_print_data(&octets);
    // Each printed line is one log entry. The first call gives three, the null sample without a
    // description gives only the indented NULL, and the octets give a heading and one hexadecimal
    // line for each octet, 255 as 0xff.
    const char *expected[] = {"sample:\n",   "   key: \"k\"\n",   "   value: NULL\n", "   NULL\n",
                              "   value:\n", "      [0]: 0x01\n", "      [1]: 0xff\n"};
    const auto entries = log.entries();
    // Fatal on a mismatch because the loop below indexes expected by the number of entries.
    ASSERT_EQ(entries.size(), std::size(expected)) << log.all();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[i]);
    }
}

// ------------------------------------------------------ tables, attach

TEST(BuiltinPluginTable, KeySlotsOnlyForKeyedTypes) {
    struct Expect {
        Kind kind;
        const char *name;
        bool keyed;
    } tables[] = {{Kind::STRING, "DDS::String", false},
                  {Kind::KEYED_STRING, "DDS::KeyedString", true},
                  {Kind::OCTETS, "DDS::Octets", false},
                  {Kind::KEYED_OCTETS, "DDS::KeyedOctets", true}};
    for (const Expect &x : tables) {
        SCOPED_TRACE(x.name);
        PRESTypePlugin *t = newTable(x.kind);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->endpointTypeName, x.name);
        EXPECT_STREQ(t->typeCode->name, x.name);
        EXPECT_EQ(t->getKeyKind(), x.keyed ? 2 : 0);
        // The slots have different function types; as void pointers they can be checked in one
        // loop. They must be all set or all null: a keyed type that lacks one of them fails here.
        const void *keySlots[] = {reinterpret_cast<void *>(t->instanceToKeyHash),
                                  reinterpret_cast<void *>(t->serializedSampleToKeyHash),
                                  reinterpret_cast<void *>(t->getKey),
                                  reinterpret_cast<void *>(t->returnKey),
                                  reinterpret_cast<void *>(t->getSerializedKeyMaxSize),
                                  reinterpret_cast<void *>(t->instanceToKey),
                                  reinterpret_cast<void *>(t->keyToInstance),
                                  reinterpret_cast<void *>(t->serializeKey),
                                  reinterpret_cast<void *>(t->deserializeKey)};
        for (const void *slot : keySlots) {
            EXPECT_EQ(slot != nullptr, x.keyed);
        }
        EXPECT_EQ(t->deserializeKeySample, nullptr);
        EXPECT_EQ(t->typePluginVersion.tag, 0x00561234u);
        EXPECT_EQ(t->typePluginVersion.version, 2u);
        PRESTypePlugin *again = newTable(x.kind);
        // Both tables point to one type code, so it is shared and not built anew for each table.
        EXPECT_EQ(again->typeCode, t->typeCode);
        deleteTable(x.kind, again);
        deleteTable(x.kind, t);
    }
}

TEST(BuiltinPluginTable, ParticipantCloneCarriesTheConfiguredBounds) {
    PRESTypePluginParticipantInfo info{};
    info.builtinTypeMaxSize[PRES_BUILTIN_TYPE_KEYED_STRING] = 1024;
    info.builtinTypeMaxKeySize[PRES_BUILTIN_TYPE_KEYED_STRING] = 64;
    // Both sizes are passed as 0, so the endpoint has to fall back on the participant's bounds;
    // the last two expectations check that 1024 and 64 arrived.
    Endpoint e(Kind::KEYED_STRING, 0, 0, PRES_TYPEPLUGIN_ENDPOINT_WRITER, &info);
    ASSERT_NE(e.data, nullptr);
    auto *pd = static_cast<PRESTypePluginDefaultParticipantData *>(e.participant);
    // The participant's data holds a type code of its own. Member 0 is the key and member 1 the
    // value, so their lengths must be 64 and 1024.
    const DDS_TypeCode *clone =
        static_cast<PRESTypePluginDefaultParticipantBuiltinTypeConfigData *>(pd->userData)->typeCode;
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->members[0].type->length, 64u);
    EXPECT_EQ(clone->members[1].type->length, 1024u);
    // The static type code must stay unbounded: it is shared, and bounds written into it would
    // show up in other participants.
    const DDS_TypeCode *tc = DDS_KeyedString_get_typecode();
    EXPECT_EQ(tc->members[0].type->length, 2147483647u);
    EXPECT_EQ(tc->members[1].type->length, 2147483647u);
    EXPECT_EQ(e.config().allocSize, 1024);
    EXPECT_EQ(e.config().allocKeySize, 64);
}

TEST(BuiltinPluginTable, WritersGetAWriterPoolAndReadersDoNot) {
    Endpoint writer(Kind::KEYED_OCTETS, 100, 16);
    Endpoint reader(Kind::KEYED_OCTETS, 100, 16, PRES_TYPEPLUGIN_ENDPOINT_READER);
    ASSERT_NE(writer.data, nullptr);
    ASSERT_NE(reader.data, nullptr);
    // Both roles get a key hash stream, but only the writer gets a writer pool.
    EXPECT_NE(writer.endpoint()->keyHashStream, nullptr);
    EXPECT_NE(reader.endpoint()->keyHashStream, nullptr);
    EXPECT_NE(writer.endpoint()->writerPool, nullptr);
    EXPECT_EQ(reader.endpoint()->writerPool, nullptr);
    EXPECT_EQ(writer.endpoint()->maxSizeSerializedSample,
              writer.table->getSerializedSampleMaxSize(writer.data, 0, 0, 0));
    // One unbounded member is enough: the value is limited to 100, but the unbounded key raises
    // the whole sample to the ceiling, 1024 below the largest signed 32-bit value.
    Endpoint unbounded(Kind::KEYED_STRING, 100, PRES_TYPEPLUGIN_UNBOUNDED);
    EXPECT_EQ(unbounded.endpoint()->maxSizeSerializedSample, 2147482623u);
    Endpoint plain(Kind::STRING, 100, 0);
    EXPECT_EQ(plain.endpoint()->keyHashStream, nullptr);
    // Detach accepts null, which the failure test below relies on.
    plain.table->onEndpointDetached(nullptr);
    plain.table->onParticipantDetached(nullptr);
}

TEST(BuiltinPluginTable, AttachSurvivesAllocationFailure) {
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);  // process state made once, outside the count
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    PRESTypePlugin *t = DDS_KeyedStringPlugin_new();
    // There are two baselines: the sweep must return to the count with the table alive, and
    // deleting the table must return to the count before it.
    const std::size_t withTable = OVXOsapiHeap_getLiveBlockCount();
    PRESTypePluginParticipantInfo info{};
    const PRESTypePluginEndpointInfo endpoint = {PRES_TYPEPLUGIN_ENDPOINT_WRITER, 64, 16, 2, -1, 0};
    allocationSweep([] {},
                    [&] {
                        // A failed participant attach skips the endpoint attach. Detach runs in
                        // either case, endpoint first because it was attached to the participant's
                        // data, and both calls take the null of a failed attach.
                        void *pd = t->onParticipantAttached(nullptr, &info, 1, nullptr, t->typeCode);
                        void *ed = pd == nullptr ? nullptr : t->onEndpointAttached(pd, &endpoint, 1, nullptr, nullptr);
                        const bool ok = ed != nullptr;
                        t->onEndpointDetached(ed);
                        t->onParticipantDetached(pd);
                        return ok;
                    },
                    [&](bool ok, long, bool failed) {
                        EXPECT_EQ(ok, !failed);
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), withTable);
                    });
    DDS_KeyedStringPlugin_delete(t);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
}

TEST(BuiltinPluginTable, CopySlotFillsPoolSamples) {
    Endpoint e(Kind::KEYED_STRING, 32, 8);
    void *dst = e.table->getSample(e.data);
    const DDS_KeyedString source = {const_cast<char *>("key"), const_cast<char *>("value")};
    // The pool sample has 8 bytes for the key and 32 for the value; with the NUL the source needs
    // 4 and 6, so the copy fits.
    ASSERT_TRUE(e.table->copySample(e.data, dst, &source));
    EXPECT_STREQ(static_cast<DDS_KeyedString *>(dst)->value, "value");
    LogCapture log;
    EXPECT_FALSE(e.table->copySample(e.data, nullptr, &source));
    EXPECT_TRUE(log.contains("Failed to copy sample"));
    // The sample came from the endpoint, so it goes back there instead of being deleted.
    e.table->returnSample(e.data, dst);
}

// -------------------------------------------------------- type codes

TEST(BuiltinTypeCodes, DescribeTheSamples) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *ks = DDS_KeyedString_get_typecode();
    EXPECT_EQ(ks, DDS_KeyedString_get_typecode());
    EXPECT_EQ(DDS_TypeCode_kind(ks, &ex), DDS_TK_STRUCT);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(ks, &ex), DDS_EXTENSIBLE_EXTENSIBILITY);
    EXPECT_STREQ(DDS_TypeCode_member_name(ks, 0, &ex), "key");
    EXPECT_TRUE(DDS_TypeCode_is_member_key(ks, 0, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_member_key(ks, 1, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_keyed(ks, &ex));
    const DDS_TypeCode *octets = DDS_Octets_get_typecode();
    const DDS_TypeCode *value = DDS_TypeCode_member_type(octets, 0, &ex);
    EXPECT_EQ(DDS_TypeCode_kind(value, &ex), DDS_TK_SEQUENCE);
    EXPECT_EQ(DDS_TypeCode_length(value, &ex), 2147483647u);
    EXPECT_EQ(DDS_TypeCode_content_type(value, &ex), &DDS_g_tc_octet);
    EXPECT_FALSE(DDS_TypeCode_is_keyed(DDS_String_get_typecode(), &ex));
    EXPECT_STREQ(DDS_KeyedOctetsTYPENAME, DDS_TypeCode_name(DDS_KeyedOctets_get_typecode(), &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
}

// --------------------------------------------------------- sequences

TEST(BuiltinSequences, KeyedSequencesGrowAndCopy) {
    DDS_KeyedStringSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_KeyedStringSeq_ensure_length(&seq, 2, 2));
    DDS_KeyedString *first = DDS_KeyedStringSeq_get_reference(&seq, 0);
    EXPECT_EQ(first->key, nullptr);
    const DDS_KeyedString sample = {const_cast<char *>("k1"), const_cast<char *>("v1")};
    ASSERT_TRUE(DDS_KeyedString_copy(first, &sample));  // allocates the missing buffers
    // Growing copies the kept elements into fresh slots.
    ASSERT_TRUE(DDS_KeyedStringSeq_set_maximum(&seq, 10));
    // References are fetched again after growth, since first still points into the old slots. The
    // second element has no strings and must move along with the first, although a plain
    // DDS_KeyedString_copy refuses a source without its key.
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&seq, 0)->value, "v1");
    EXPECT_EQ(DDS_KeyedStringSeq_get_reference(&seq, 1)->key, nullptr);

    DDS_KeyedStringSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_KeyedStringSeq_copy(&copy, &seq), nullptr);
    EXPECT_EQ(DDS_KeyedStringSeq_get_length(&copy), 2);
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&copy, 0)->key, "k1");
    // Equal text at different addresses: the copy owns its strings.
    EXPECT_NE(DDS_KeyedStringSeq_get_reference(&copy, 0)->key, DDS_KeyedStringSeq_get_reference(&seq, 0)->key);
    // A longer string replaces a destination buffer too small for it.
    const DDS_KeyedString longer = {const_cast<char *>("a much longer key"), const_cast<char *>("v")};
    ASSERT_TRUE(DDS_KeyedString_copy(DDS_KeyedStringSeq_get_reference(&seq, 1), &longer));
    // Changed in place in the source only, from k1 to K1. The second copy must then rewrite an
    // element that already has buffers as well as bring over the longer key.
    DDS_KeyedStringSeq_get_reference(&seq, 0)->key[0] = 'K';
    ASSERT_NE(DDS_KeyedStringSeq_copy(&copy, &seq), nullptr);
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&copy, 1)->key, "a much longer key");
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&copy, 0)->key, "K1");
    DDS_KeyedStringSeq_finalize(&copy);
    DDS_KeyedStringSeq_finalize(&seq);
}

TEST(BuiltinSequences, OctetAndWrapperSequencesOwnTheirBuffers) {
    DDS_Octet bytes[4] = {1, 2, 3, 4};
    // One element with data and one that is empty with a null value, so the array copy meets both.
    DDS_Octets elements[2] = {{4, bytes}, {0, nullptr}};
    // Stays at its initializer and is finalized below, which must work on a sequence that holds
    // nothing.
    DDS_KeyedOctetsSeq unused = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetsSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetsSeq_from_array(&seq, elements, 2));
    // The elements are copied deeply: the sequence must not point at the stack array, which it
    // could not free.
    EXPECT_NE(DDS_OctetsSeq_get_reference(&seq, 0)->value, bytes);
    EXPECT_EQ(DDS_OctetsSeq_get_reference(&seq, 0)->value[3], 4);
    ASSERT_TRUE(DDS_OctetsSeq_set_maximum(&seq, 5));
    EXPECT_EQ(DDS_OctetsSeq_get_reference(&seq, 0)->length, 4);
    DDS_OctetsSeq_finalize(&seq);
    DDS_KeyedOctetsSeq_finalize(&unused);

    DDS_StringWrapperSeq wrappers = DDS_SEQUENCE_INITIALIZER;
    DDS_StringWrapper w = {const_cast<char *>("text")};
    ASSERT_TRUE(DDS_StringWrapperSeq_from_array(&wrappers, &w, 1));
    // The element comes back as a structure by value. Its text must equal the source text and yet
    // sit at another address, as from_array makes its own copy.
    DDS_StringWrapper got = DDS_StringWrapperSeq_get(&wrappers, 0);
    EXPECT_STREQ(got.value, "text");
    EXPECT_NE(got.value, w.value);
    DDS_StringWrapperSeq_finalize(&wrappers);
}

}  // namespace
