// The sample interpreter against C structs laid out as generated code lays
// them out: round trips in every encoding, bytes against hand-computed
// XTypes encodings, sizes against what serialization writes, key hashes.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/cdr/Interpreter.h"
#include "core/osapi/Heap.h"
#include "core/pres/topic/TypePluginInterpreted.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"
#include "support/AllocationFailure.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// The round-trip helpers ask for these four plain identifiers whatever the extensibility of the
// type. The delimited and parameter-list identifiers are asked for by name in the tests that
// compare bytes.
constexpr std::uint16_t kEncodings[] = {OVX_CDR_ENCAPSULATION_CDR_BE, OVX_CDR_ENCAPSULATION_CDR_LE,
                                        OVX_CDR_ENCAPSULATION_CDR2_BE, OVX_CDR_ENCAPSULATION_CDR2_LE};

// Ties the compiled programs to a scope. A constructor cannot use ASSERT_TRUE, so the result of
// the initialization is kept and the tests ask ok() before they go on. Samples hold a reference to
// this object, so declare it before them: locals are destroyed in reverse order, and finalizing a
// sample still needs the programs.
class Programs {
public:
    explicit Programs(const DDS_TypeCode *tc) {
        ok_ = OVXXCdrInterpreterPrograms_initialize(&p_, tc, nullptr, OVXXCDR_PROGRAM_ALL);
    }
    ~Programs() { OVXXCdrInterpreterPrograms_finalize(&p_); }
    bool ok() const { return ok_; }
    // The pointer leads into this object and is borrowed: it is good for as long as the object
    // lives.
    const OVXXCdrInterpreterPrograms *get() const { return &p_; }

private:
    // The braces zero the struct before the constructor body runs, so the destructor meets defined
    // contents even after a refused initialization.
    OVXXCdrInterpreterPrograms p_{};
    bool ok_ = false;
};

// A sample of T owned by the interpreter: initialized on construction and
// finalized on destruction.
template <typename T>
struct Sample {
    // The value is left raw by C++ and gets its first contents from the interpreter, which knows
    // the layout from the type code alone. T must therefore match that type code member for
    // member. EXPECT is used because a constructor cannot return early from an ASSERT.
    explicit Sample(const Programs &p) : programs(p) { EXPECT_TRUE(OVXXCdrSample_initialize(p.get(), &value)); }
    ~Sample() { OVXXCdrSample_finalize(programs.get(), &value); }
    // A reference, not a copy: the destructor hands these programs to the finalization, so they
    // must outlive the sample.
    const Programs &programs;
    T value;
};

// Works in two passes: the first has no buffer and yields the length, the second writes into a
// vector of just that size. Both must agree, so every use of this helper also tests the measuring
// pass. The result starts with the four-octet encapsulation header, which expected byte lists must
// include.
std::vector<unsigned char> serialize(const Programs &p, const void *sample, std::uint16_t encapsulation,
                                     bool keyOnly = false) {
    std::size_t length = 0;
    EXPECT_TRUE(OVXXCdrSample_serialize(p.get(), sample, encapsulation, keyOnly, nullptr, 0, &length));
    std::vector<unsigned char> bytes(length);
    std::size_t written = 0;
    EXPECT_TRUE(OVXXCdrSample_serialize(p.get(), sample, encapsulation, keyOnly, bytes.data(), bytes.size(), &written));
    EXPECT_EQ(written, length);
    return bytes;
}

// Serializes in every encoding, checks the sizes against the bytes and
// that deserialization gives back an equal sample.
template <typename T>
void expectRoundTrip(const Programs &p, const T &sample, bool exactMax = false) {
    // The size bounds are asked for with the same encapsulation as the bytes, because padding and
    // framing differ between encodings: a limit from one encoding says nothing about another.
    for (std::uint16_t enc : kEncodings) {
        SCOPED_TRACE(enc);
        std::vector<unsigned char> bytes = serialize(p, &sample, enc);
        ASSERT_FALSE(bytes.empty());
        // Starts true so that the call has to clear it for a bounded type. A flag left untouched
        // would send that type to the other branch, where its maximum is compared with the
        // overflow constant and fails.
        bool overflow = true;
        // The arguments after the encoding are: not key only, count the encapsulation header, and
        // start at offset 0. The header has to be counted because the serialized bytes contain it.
        const std::uint32_t max = OVXXCdrSample_getMaxSerializedSize(p.get(), enc, false, true, 0, &overflow);
        const std::uint32_t min = OVXXCdrSample_getMinSerializedSize(p.get(), enc, false, true, 0);
        if (!overflow) {
            EXPECT_LE(bytes.size(), max);
            // Set by callers whose sample fills the type to its limit, such as one of fixed-size
            // members or with its strings at their bounds. For other samples the maximum is just
            // an upper limit.
            if (exactMax) {
                EXPECT_EQ(bytes.size(), max);
            }
        } else {
            EXPECT_EQ(max, OVXXCDR_MAX_SERIALIZED_SIZE);
        }
        EXPECT_GE(bytes.size(), min);
        // A fresh sample for each encoding, so that no value left from the previous round can make
        // the comparison succeed.
        Sample<T> out(p);
        ASSERT_TRUE(OVXXCdrSample_deserialize(p.get(), &out.value, bytes.data(), bytes.size(), false));
        EXPECT_TRUE(OVXXCdrSample_equals(p.get(), &sample, &out.value));
        // Truncated data is refused, never read past.
        Sample<T> cut(p);
        // One octet short is the hardest cut to notice, as everything before the end still parses.
        // The target may be partly filled by then; its destructor finalizes it all the same.
        EXPECT_FALSE(OVXXCdrSample_deserialize(p.get(), &cut.value, bytes.data(), bytes.size() - 1, false));
    }
    // Copying works on memory and involves no encoding, so once after the loop is enough.
    Sample<T> copy(p);
    ASSERT_TRUE(OVXXCdrSample_copy(p.get(), &copy.value, &sample));
    EXPECT_TRUE(OVXXCdrSample_equals(p.get(), &copy.value, &sample));
}

// The smallest sample (the initialized one) takes exactly the minimum size.
template <typename T>
void expectInitializedIsMinimal(const Programs &p) {
    // Relies on the initial values having the shortest encoding, for instance an optional member
    // starting absent. The union tests do not use this helper: the case selected at first need not
    // be the shortest one.
    Sample<T> s(p);
    for (std::uint16_t enc : kEncodings) {
        SCOPED_TRACE(enc);
        EXPECT_EQ(serialize(p, &s.value, enc).size(), OVXXCdrSample_getMinSerializedSize(p.get(), enc, false, true, 0));
    }
}

// The slot belongs to an interpreter-initialized sample, so the old string is released first and
// the new one must come from DDS_String_dup: finalizing the sample frees it. A literal stored here
// directly would be handed to the heap. The value must not point into the old string.
void setString(char **slot, const char *value) {
    DDS_String_free(*slot);
    *slot = DDS_String_dup(value);
}

// Replaces a wide string owned by a sample. The buffer comes from the same heap functions the old
// one is returned to, with one unit more than the text for the terminator: three units need four
// places.
void setWstring(DDS_Wchar **slot, std::initializer_list<DDS_Wchar> units) {
    OVXOsapiHeap_freeArray(*slot);
    *slot = OVXOsapiHeap_allocateArray<DDS_Wchar>(units.size() + 1, "DDS_Wchar");
    // After the loop the index stands one past the last unit, which is where the zero goes. An
    // empty list thus gives a valid empty string.
    std::size_t i = 0;
    for (DDS_Wchar u : units) {
        (*slot)[i++] = u;
    }
    (*slot)[i] = 0;
}

// Gives an interpreter-initialized sequence of plain T n elements.
template <typename T>
T *resize(DDS_ShortSeq *seq, std::size_t n) {
    // Works for an element type other than short because the sequence record has the same layout
    // for all of them: only the type of the buffer pointer differs. T must be the element type of
    // the type code, since the interpreter steps through the buffer by that size. Pointers into
    // the previous buffer are invalid afterwards.
    OVXOsapiHeap_freeArray(seq->contiguous_buffer);
    T *buffer = OVXOsapiHeap_allocateArray<T>(n, "T");
    // Zeroing covers the padding inside elements as well, for example the gap between the octet
    // and the double of a Point.
    std::memset(static_cast<void *>(buffer), 0, n * sizeof(T));
    seq->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    // Maximum and length are set together: the whole buffer counts as filled, so the caller
    // assigns the elements through the returned pointer afterwards.
    seq->maximum = seq->length = static_cast<DDS_Long>(n);
    return buffer;
}

// The reference digest comes from OpenSSL, independent of the interpreter's own key hash. An MD5
// digest is 16 octets, which is why the vector has that fixed size.
std::vector<unsigned char> md5(const std::vector<unsigned char> &data) {
    std::vector<unsigned char> digest(16);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

// ------------------------------------------------------------ the types

enum Color { RED = 0, GREEN = 1, BLUE = 2 };

// The order and types must stay in step with the member lists in the layout test and the
// round-trip test. The mixture of widths forces padding, such as the two octets between s and l,
// so a wrong offset rule shows.
struct AllPrimitives {
    DDS_Short s;
    DDS_Long l;
    DDS_UnsignedShort us;
    DDS_UnsignedLong ul;
    DDS_Float f;
    DDS_Double d;
    DDS_Boolean b;
    DDS_Char c;
    DDS_Octet o;
    DDS_LongLong ll;
    DDS_UnsignedLongLong ull;
    DDS_LongDouble ld;
    DDS_Wchar wc;
    DDS_Int8 i8;
    DDS_UInt8 u8;
    DDS_Long color;  // an enumeration
};

// An octet before a double makes the smallest struct in which alignment shows, both in memory and
// on the wire, where XCDR1 and XCDR2 pad it differently.
struct Point {
    DDS_Octet a;
    DDS_Double d;
};

struct Strings {
    char *s;
    char *bounded;
    DDS_Wchar *w;
    DDS_Wchar *wbounded;
};

// Mixes storage kept inside the struct (the arrays) with storage behind pointers (the sequence
// buffers and the strings). The interpreter has to find both from offsets, and grid checks that
// two dimensions are laid out as one run of four records.
struct Collections {
    DDS_LongSeq longs;
    DDS_StringSeq strings;
    DDS_ShortSeq points;  // sequence<Point>, one record layout for all
    DDS_Long array[3];
    char *names[2];
    Point grid[2][2];
    DDS_ShortSeq bounded;  // sequence<octet, 4>
};

struct Inner {
    DDS_Long x;
    char *label;
};

struct Outer {
    Point p;
    Inner inner;
    DDS_Short tail;
};

// An optional member is a pointer, with null meaning absent. A string is a pointer already, so the
// optional one has two levels: a null note is an absent member, whereas a note pointing at an
// empty string is present.
struct Optionals {
    DDS_Long *maybe;
    Point *where;
    DDS_Long required;
    char **note;
};

// The type code that goes with this marks id alone as key; origin and payload stand around it so
// that key serialization has something to leave out.
struct Keyed {
    Point origin;
    DDS_Long id;
    char *payload;
};

struct KeyedNested {
    Keyed inner;  // its key is id only
    DDS_Long seq;
};

class InterpreterTest : public ::testing::Test {
protected:
    // Type codes made by a test are passed through this object. It is a member of the fixture, so
    // it outlives the Programs and samples that are locals of the test body.
    Owned own;

    DDS_TypeCode *colorTc() { return own(makeEnum("Color", {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}})); }
    DDS_TypeCode *pointTc(DDS_ExtensibilityKind ext = DDS_FINAL_EXTENSIBILITY) {
        return own(makeStruct("Point", {{"a", &DDS_g_tc_octet}, {"d", &DDS_g_tc_double}}, ext));
    }
    // The tests pass 0x7FFFFFFF for an unbounded string; a smaller bound counts characters without
    // the terminator, so "eight ch" fits a bound of 8.
    DDS_TypeCode *stringTc(DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return own(DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
    }
    DDS_TypeCode *wstringTc(DDS_UnsignedLong bound) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        return own(DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex));
    }
};

// ------------------------------------------------------------ layouts

TEST_F(InterpreterTest, LayoutsMatchTheGeneratedCStructs) {
    // The compiler's own sizeof and alignof are the reference here. If the interpreter's layout
    // differed, it would read and write members at wrong places in structs made by generated code.
    Programs prim(own(makeStruct("AllPrimitives", {{"s", &DDS_g_tc_short},
                                                   {"l", &DDS_g_tc_long},
                                                   {"us", &DDS_g_tc_ushort},
                                                   {"ul", &DDS_g_tc_ulong},
                                                   {"f", &DDS_g_tc_float},
                                                   {"d", &DDS_g_tc_double},
                                                   {"b", &DDS_g_tc_boolean},
                                                   {"c", &DDS_g_tc_char},
                                                   {"o", &DDS_g_tc_octet},
                                                   {"ll", &DDS_g_tc_longlong},
                                                   {"ull", &DDS_g_tc_ulonglong},
                                                   {"ld", &DDS_g_tc_longdouble},
                                                   {"wc", &DDS_g_tc_wchar},
                                                   {"i8", &DDS_g_tc_int8},
                                                   {"u8", &DDS_g_tc_uint8},
                                                   {"color", colorTc()}})));
    ASSERT_TRUE(prim.ok());
    EXPECT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(prim.get()), sizeof(AllPrimitives));
    EXPECT_EQ(OVXXCdrInterpreterPrograms_getSampleAlignment(prim.get()), alignof(AllPrimitives));

    DDS_TypeCode *point = pointTc();
    Programs outer(own(makeStruct(
        "Outer", {{"p", point},
                  {"inner", own(makeStruct("Inner", {{"x", &DDS_g_tc_long}, {"label", stringTc(0x7FFFFFFF)}}))},
                  {"tail", &DDS_g_tc_short}})));
    ASSERT_TRUE(outer.ok());
    // Checks nested structs held by value and the padding at the end. With 8-octet pointers and
    // doubles aligned to eight, p and inner take 16 octets each and tail 2; 34 is rounded up to
    // 40.
    EXPECT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(outer.get()), sizeof(Outer));
}

TEST_F(InterpreterTest, RefusesWhatHasNoSampleLayout) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *raw = own(DDS_TypeCodeFactory_create_raw_bytes_tc(factory(), 16, DDS_BOOLEAN_FALSE, &ex));
    // One zeroed struct serves the three refused calls in turn, so a refusal must also leave it
    // fit for another attempt.
    OVXXCdrInterpreterPrograms p{};
    EXPECT_FALSE(OVXXCdrInterpreterPrograms_initialize(&p, raw, nullptr, OVXXCDR_PROGRAM_ALL));
    EXPECT_FALSE(OVXXCdrInterpreterPrograms_initialize(&p, nullptr, nullptr, OVXXCDR_PROGRAM_ALL));
    DDS_TypeCode *alias = own(makeAlias("LongPtr", &DDS_g_tc_long, true));
    EXPECT_FALSE(
        OVXXCdrInterpreterPrograms_initialize(&p, own(makeStruct("P", {{"p", alias}})), nullptr, OVXXCDR_PROGRAM_ALL));
    // The test does not finalize p, so the refused calls must have left nothing in it; a null
    // layouts pointer is the sign that is checked.
    EXPECT_EQ(p.layouts, nullptr);
}

// ------------------------------------------------------- hand-computed bytes

TEST_F(InterpreterTest, FinalStructAlignsToEightInXcdr1AndFourInXcdr2) {
    Programs p(pointTc());
    ASSERT_TRUE(p.ok());
    Point pt{0x11, 1.0};
    // Alignment counts from behind the four-octet header. The octet sits at 0 and the double must
    // start at 8, which makes seven octets of padding and 4 + 16 = 20 in all. The value 1.0 is
    // 0x3FF0000000000000, so its two nonzero octets come last in little-endian order.
    const std::vector<unsigned char> xcdr1 = {0x00, 0x01, 0x00, 0x00, 0x11, 0, 0, 0, 0,    0,
                                              0,    0,    0,    0,    0,    0, 0, 0, 0xF0, 0x3F};
    // XCDR2 aligns to four at most: the double starts at 4 after three octets of padding, and the
    // whole is 4 + 12 = 16 octets.
    const std::vector<unsigned char> xcdr2be = {0x00, 0x06, 0x00, 0x00, 0x11, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(serialize(p, &pt, OVX_CDR_ENCAPSULATION_CDR_LE), xcdr1);
    EXPECT_EQ(serialize(p, &pt, OVX_CDR_ENCAPSULATION_CDR2_BE), xcdr2be);
}

TEST_F(InterpreterTest, AppendableStructTakesADheaderInXcdr2Only) {
    DDS_TypeCode *tc =
        own(makeStruct("A", {{"a", &DDS_g_tc_octet}, {"s", stringTc(0x7FFFFFFF)}}, DDS_EXTENSIBLE_EXTENSIBILITY));
    Programs p(tc);
    ASSERT_TRUE(p.ok());
    // The text is a literal, so this sample is lent to the serializer and must not be finalized.
    // The cast just fits the member type; serialization takes the sample as const.
    struct {
        DDS_Octet a;
        char *s;
    } sample{1, const_cast<char *>("hi")};
    // The DHEADER of 0x0B counts what follows it: one octet, three of padding, a four-octet string
    // length and "hi" with its terminator, 1 + 3 + 4 + 3 = 11.
    const std::vector<unsigned char> xcdr2 = {0x00, 0x09, 0x00, 0x00, 0x0B, 0, 0,   0,   0x01, 0,
                                              0,    0,    0x03, 0,    0,    0, 'h', 'i', 0};
    // The same eleven octets follow the encapsulation header directly. XCDR1 has no delimiter for
    // an appendable struct, so its bytes look like those of a final one.
    const std::vector<unsigned char> xcdr1 = {0x00, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 'h', 'i', 0};
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_D_CDR2_LE), xcdr2);
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_CDR_LE), xcdr1);
}

TEST_F(InterpreterTest, MutableStructFramesMembersWithEmheadersAndParameters) {
    // The ids are given explicitly because they appear on the wire in both encodings.
    DDS_TypeCode *tc =
        own(makeStruct("M", {{"a", &DDS_g_tc_long, 1}, {"s", stringTc(0x7FFFFFFF), 2}}, DDS_MUTABLE_EXTENSIBILITY));
    Programs p(tc);
    ASSERT_TRUE(p.ok());
    struct {
        DDS_Long a;
        char *s;
    } sample{7, const_cast<char *>("hi")};
    // The 23 octets are 8 for a (EMHEADER and value) and 15 for s (EMHEADER, NEXTINT and 7 of
    // string). Length code 2 already says that four octets follow, so a needs no NEXTINT. The
    // string's NEXTINT of 7 is its four-octet length plus "hi" and the terminator.
    const std::vector<unsigned char> xcdr2 = {0x00, 0x0A, 0x00, 0x00,                     // PL_CDR2_BE
                                              0,    0,    0,    0x17,                     // DHEADER: 23 bytes
                                              0x20, 0,    0,    0x01, 0,   0,   0, 0x07,  // LC 2, id 1
                                              0x40, 0,    0,    0x02, 0,   0,   0, 0x07,
                                              0,    0,    0,    0x03, 'h', 'i', 0};  // LC 4, id 2, NEXTINT 7
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_PL_CDR2_BE), xcdr2);
    // Here a member is framed by a two-octet id and a two-octet length. The string's length stays
    // 7 although a padding octet follows it: the parameters end at 4 + 4 + 4 + 7 = 19, and the
    // sentinel has to start at 20.
    const std::vector<unsigned char> xcdr1 = {0x00, 0x03, 0x00, 0x00,  // PL_CDR_LE
                                              0x01, 0x00, 0x04, 0x00, 0x07, 0, 0,   0,   0x02, 0x00,
                                              0x07, 0x00, 0x03, 0,    0,    0, 'h', 'i', 0,
                                              0,                        // to the sentinel's alignment
                                              0x02, 0x3F, 0x00, 0x00};  // PID_LIST_END
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_PL_CDR_LE), xcdr1);
}

// A writer asks its type plug-in for XCDR2 or XCDR1 by the representation
// it offers; the interpreted plug-in frames the sample for the type's
// extensibility and names that framing in the header: CDR2 for final,
// D_CDR2 (DHEADER) for appendable, PL_CDR2 (DHEADER, EMHEADERs) for
// mutable. A reader of every kind reads its own bytes back.
TEST_F(InterpreterTest, InterpretedPluginNamesTheFramingOfEachExtensibility) {
    // For XCDR2 the whole image is compared; for XCDR1 just the identifier, whose low octet is the
    // second byte. The mutable row is the one where the header differs from what was asked: CDR_LE
    // becomes PL_CDR_LE. Its 23 octets are 4 + 1 for a, 3 of padding, then 4 + 4 + 7 for s.
    struct Case {
        DDS_ExtensibilityKind ext;
        std::vector<unsigned char> xcdr2;  // asked for CDR2_LE
        std::uint16_t xcdr1;               // the header asked for CDR_LE
    } cases[] = {
        {DDS_FINAL_EXTENSIBILITY,
         {0x00, 0x07, 0x00, 0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 'h', 'i', 0},
         OVX_CDR_ENCAPSULATION_CDR_LE},
        {DDS_EXTENSIBLE_EXTENSIBILITY,
         {0x00, 0x09, 0x00, 0x00, 0x0B, 0, 0, 0,  // DHEADER: 11 bytes
          0x01, 0, 0, 0, 0x03, 0, 0, 0, 'h', 'i', 0},
         OVX_CDR_ENCAPSULATION_CDR_LE},
        {DDS_MUTABLE_EXTENSIBILITY,
         {0x00, 0x0B, 0x00, 0x00, 0x17, 0,   0, 0,  // DHEADER: 23 bytes
          0x01, 0,    0,    0x00, 0x01, 0,   0, 0,  // LC 0, id 1
          0x02, 0,    0,    0x40, 0x07, 0,   0, 0,  // LC 4, id 2, NEXTINT 7
          0x03, 0,    0,    0,    'h',  'i', 0},
         OVX_CDR_ENCAPSULATION_PL_CDR_LE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        Programs p(own(makeStruct("K", {{"a", &DDS_g_tc_octet, 1}, {"s", stringTc(0x7FFFFFFF), 2}}, c.ext)));
        ASSERT_TRUE(p.ok());
        PRESTypePluginDefaultParticipantData participant{};
        // The plug-in reaches the programs through two borrowed links, endpoint to participant to
        // userData. These locals must therefore stay alive for all plug-in calls below. The cast
        // is needed because userData points to non-const.
        participant.userData = const_cast<OVXXCdrInterpreterPrograms *>(p.get());
        PRESTypePluginDefaultEndpointData endpoint{};
        endpoint.participantData = &participant;
        struct {
            DDS_Octet a;
            char *s;
        } sample{1, const_cast<char *>("hi")};
        for (const std::uint16_t asked : {OVX_CDR_ENCAPSULATION_CDR2_LE, OVX_CDR_ENCAPSULATION_CDR_LE}) {
            SCOPED_TRACE(asked);
            // The buffer gets exactly the size the plug-in announces for this sample. The position
            // check after serialization then shows that the announcement is neither too small nor
            // too large.
            const std::uint32_t size =
                PRESTypePlugin_interpretedGetSerializedSampleSize(&endpoint, 1, asked, 0, &sample);
            std::vector<unsigned char> bytes(size);
            // The stream is opened as XCDR1 for both requests, so the XCDR2 bytes expected below
            // come out only if the serialize call sets the encoding from the identifier asked for.
            OVXCdrStream out(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
            ASSERT_TRUE(PRESTypePlugin_interpretedSerialize(&endpoint, &sample, &out, 1, asked, 1, nullptr));
            ASSERT_EQ(out.position(), bytes.size());
            if (asked == OVX_CDR_ENCAPSULATION_CDR2_LE) {
                EXPECT_EQ(bytes, c.xcdr2);
            } else {
                // Comparing one octet is enough because the identifier is sent high octet first
                // and that octet is zero for both expected values.
                EXPECT_EQ(bytes[1], c.xcdr1);
            }
            Sample<decltype(sample)> back(p);
            // The call takes the address of a sample pointer. It is handed a sample that is
            // initialized already, and back finalizes whatever is read into it.
            void *into = &back.value;
            OVXCdrStream in(static_cast<const unsigned char *>(bytes.data()), bytes.size(),
                            OVXCdrEncodingVersion::XCDR1, true);
            ASSERT_TRUE(PRESTypePlugin_interpretedDeserializeWithAlloc(&endpoint, &into, nullptr, &in, 1, 1, nullptr));
            EXPECT_TRUE(OVXXCdrSample_equals(p.get(), &sample, &back.value));
        }
    }
}

TEST_F(InterpreterTest, OptionalMembersTakeAPresenceByteInXcdr2AndAParameterInXcdr1) {
    // The values after the type are the id 5, not a key, and optional. The plain octet r behind it
    // shows where the encoding of the optional member ends.
    DDS_TypeCode *tc =
        own(makeStruct("O", {{"o", &DDS_g_tc_short, 5, false, true}, {"r", &DDS_g_tc_octet}}, DDS_FINAL_EXTENSIBILITY));
    Programs p(tc);
    ASSERT_TRUE(p.ok());
    DDS_Short value = 0x0102;
    struct {
        DDS_Short *o;
        DDS_Octet r;
    } sample{&value, 9};
    // The presence octet 1 is followed by one octet of padding, since the short must start at an
    // even offset. Then come the value and r.
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_CDR2_BE),
              (std::vector<unsigned char>{0, 6, 0, 0, 1, 0, 0x01, 0x02, 9}));
    // XCDR1 puts a parameter header with id 5 and length 2 before the value, even in a final
    // struct. No sentinel follows: r comes straight after the value.
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_CDR_BE),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 5, 0, 2, 0x01, 0x02, 9}));
    sample.o = nullptr;
    // An absent member costs a single zero in XCDR2, and no padding, as no short follows.
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_CDR2_BE), (std::vector<unsigned char>{0, 6, 0, 0, 0, 9}));
    // In XCDR1 the parameter header stays and its length of 0 tells the reader that the member is
    // absent.
    EXPECT_EQ(serialize(p, &sample, OVX_CDR_ENCAPSULATION_CDR_BE),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 5, 0, 0, 9}));
}

TEST_F(InterpreterTest, SequenceOfStructsTakesADheaderInXcdr2) {
    DDS_TypeCode *tc = own(makeStruct("S", {{"v", own(makeSequence(0x7FFFFFFF, pointTc()))}}, DDS_FINAL_EXTENSIBILITY));
    Programs p(tc);
    ASSERT_TRUE(p.ok());
    // A struct with one member has the layout of that member, so the sequence itself can stand for
    // the sample. Other tests here use the same shortcut.
    Sample<DDS_ShortSeq> s(p);
    Point *pts = resize<Point>(&s.value, 1);
    pts[0] = {2, 0.0};
    // The DHEADER of 16 belongs to the sequence, as its elements are not primitive: four octets of
    // element count and 12 for one Point. The enclosing struct is final and adds no header of its
    // own.
    EXPECT_EQ(serialize(p, &s.value, OVX_CDR_ENCAPSULATION_CDR2_LE),
              (std::vector<unsigned char>{0, 7, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ------------------------------------------------------------ round trips

TEST_F(InterpreterTest, EveryPrimitiveRoundTrips) {
    Programs p(own(makeStruct("AllPrimitives",
                              {{"s", &DDS_g_tc_short},
                               {"l", &DDS_g_tc_long},
                               {"us", &DDS_g_tc_ushort},
                               {"ul", &DDS_g_tc_ulong},
                               {"f", &DDS_g_tc_float},
                               {"d", &DDS_g_tc_double},
                               {"b", &DDS_g_tc_boolean},
                               {"c", &DDS_g_tc_char},
                               {"o", &DDS_g_tc_octet},
                               {"ll", &DDS_g_tc_longlong},
                               {"ull", &DDS_g_tc_ulonglong},
                               {"ld", &DDS_g_tc_longdouble},
                               {"wc", &DDS_g_tc_wchar},
                               {"i8", &DDS_g_tc_int8},
                               {"u8", &DDS_g_tc_uint8},
                               {"color", colorTc()}},
                              DDS_FINAL_EXTENSIBILITY)));
    ASSERT_TRUE(p.ok());
    Sample<AllPrimitives> s(p);
    AllPrimitives &v = s.value;
    // The values are picked by range: negative numbers show a lost sign extension, while 65000,
    // 4000000000 and 1 << 63 have the top bit set and would turn negative in a signed type of the
    // same width.
    v.s = -2;
    v.l = -70000;
    v.us = 65000;
    v.ul = 4000000000u;
    v.f = 1.5f;
    v.d = -2.25;
    v.b = 1;
    v.c = 'q';
    v.o = 0xAB;
    v.ll = -(1LL << 40);
    v.ull = 1ULL << 63;
    v.ld = 3.0L;
    v.wc = 0x263A;
    v.i8 = -5;
    v.u8 = 200;
    v.color = BLUE;
    // With nothing but fixed-size members, a sample of this type has one possible size per
    // encoding, so the maximum must be met exactly. The minimum is checked against the same type
    // next.
    expectRoundTrip(p, v, true);
    expectInitializedIsMinimal<AllPrimitives>(p);
}

TEST_F(InterpreterTest, StringsBoundedAndUnboundedRoundTrip) {
    Programs p(own(makeStruct("Strings", {{"s", stringTc(0x7FFFFFFF)},
                                          {"bounded", stringTc(8)},
                                          {"w", wstringTc(0x7FFFFFFF)},
                                          {"wbounded", wstringTc(4)}})));
    ASSERT_TRUE(p.ok());
    Sample<Strings> s(p);
    // Longer than the 8 characters allowed to its neighbour, which shows that a bound applies to
    // its own member alone.
    setString(&s.value.s, "a longer text than the bound");
    // Exactly eight characters, and the wide string below has exactly four units: both sit on
    // their bounds and must still be accepted.
    setString(&s.value.bounded, "eight ch");
    setWstring(&s.value.w, {0x41, 0x3B1, 0x20AC});
    setWstring(&s.value.wbounded, {1, 2, 3, 4});
    expectRoundTrip(p, s.value);
    expectInitializedIsMinimal<Strings>(p);

    // Above the bound: refused on both sides.
    setString(&s.value.bounded, "nine char");
    std::size_t length = 0;
    // Nine characters against a bound of 8. The refusal must come in the measuring pass already,
    // where there is no buffer that could be too small.
    EXPECT_FALSE(OVXXCdrSample_serialize(p.get(), &s.value, OVX_CDR_ENCAPSULATION_CDR_LE, false, nullptr, 0, &length));
}

TEST_F(InterpreterTest, SequencesAndArraysOfPrimitivesStringsAndStructsRoundTrip) {
    DDS_TypeCode *point = pointTc(DDS_EXTENSIBLE_EXTENSIBILITY);
    Programs p(own(makeStruct("Collections",
                              {{"longs", own(makeSequence(0x7FFFFFFF, &DDS_g_tc_long))},
                               {"strings", own(makeSequence(10, stringTc(0x7FFFFFFF)))},
                               {"points", own(makeSequence(0x7FFFFFFF, point))},
                               {"array", own(makeArray({3}, &DDS_g_tc_long))},
                               {"names", own(makeArray({2}, stringTc(0x7FFFFFFF)))},
                               {"grid", own(makeArray({2, 2}, point))},
                               {"bounded", own(makeSequence(4, &DDS_g_tc_octet))}},
                              DDS_MUTABLE_EXTENSIBILITY)));
    ASSERT_TRUE(p.ok());
    // An ASSERT, because the code below writes through Collections: with a different layout those
    // writes would land in the wrong members.
    ASSERT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(p.get()), sizeof(Collections));
    Sample<Collections> s(p);
    Collections &v = s.value;
    // The sequence of longs is viewed through the short sequence record that resize takes; the
    // returned pointer has the real element type again.
    DDS_Long *longs = resize<DDS_Long>(reinterpret_cast<DDS_ShortSeq *>(&v.longs), 3);
    longs[0] = 1;
    longs[1] = -1;
    longs[2] = 1 << 30;
    ASSERT_TRUE(DDS_StringSeq_addElement(&v.strings, "one"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&v.strings, ""));
    Point *pts = resize<Point>(&v.points, 2);
    pts[0] = {1, 0.5};
    pts[1] = {2, -0.5};
    // Element 1 is left at its initial zero, so an untouched element has to survive between two
    // that are set.
    v.array[0] = 4;
    v.array[2] = 6;
    setString(&v.names[0], "x");
    setString(&v.names[1], "yz");
    // In row order this is the third of four points. Mixing up rows and columns would move the
    // value to the second place.
    v.grid[1][0] = {7, 7.0};
    DDS_Octet *bytes = resize<DDS_Octet>(&v.bounded, 2);
    bytes[0] = 0xFE;
    bytes[1] = 0x01;
    expectRoundTrip(p, v);
    expectInitializedIsMinimal<Collections>(p);
}

TEST_F(InterpreterTest, NestedAppendableAndMutableStructsRoundTrip) {
    DDS_TypeCode *inner =
        own(makeStruct("Inner", {{"x", &DDS_g_tc_long}, {"label", stringTc(16)}}, DDS_MUTABLE_EXTENSIBILITY));
    Programs p(own(
        makeStruct("Outer", {{"p", pointTc(DDS_EXTENSIBLE_EXTENSIBILITY)}, {"inner", inner}, {"tail", &DDS_g_tc_short}},
                   DDS_EXTENSIBLE_EXTENSIBILITY)));
    ASSERT_TRUE(p.ok());
    Sample<Outer> s(p);
    s.value.p = {3, 3.5};
    s.value.inner.x = 42;
    // The text has 16 characters, the full bound of label. Together with the fixed-size members
    // this makes the sample the largest the type allows, which the exact maximum below relies on.
    setString(&s.value.inner.label, "sixteen chars!!!");
    s.value.tail = -9;
    expectRoundTrip(p, s.value, true);
    expectInitializedIsMinimal<Outer>(p);
}

TEST_F(InterpreterTest, OptionalMembersRoundTripPresentAndAbsent) {
    for (DDS_ExtensibilityKind ext :
         {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE(ext);
        // Type codes of one extensibility are kept per round rather than in the fixture. It is
        // declared before the programs and so destroyed after them.
        Owned local;
        Programs p(local(makeStruct("Optionals",
                                    {{"maybe", &DDS_g_tc_long, 1, false, true},
                                     {"where", pointTc(), 2, false, true},
                                     {"required", &DDS_g_tc_long, 3},
                                     {"note", stringTc(0x7FFFFFFF), 4, false, true}},
                                    ext)));
        ASSERT_TRUE(p.ok());
        Sample<Optionals> s(p);
        EXPECT_EQ(s.value.maybe, nullptr);
        s.value.required = 5;
        // First round with the three optional members absent; the filled sample further down
        // covers them present.
        expectRoundTrip(p, s.value);
        expectInitializedIsMinimal<Optionals>(p);
        Sample<Optionals> full(p);
        DDS_Long maybe = 11;
        Point where{1, 2.0};
        char *text = DDS_String_dup("text");
        // This struct merely borrows addresses of locals and must not be finalized by the
        // interpreter. The copy below turns it into a sample that owns its members.
        Optionals present{&maybe, &where, 6, &text};
        ASSERT_TRUE(OVXXCdrSample_copy(p.get(), &full.value, &present));
        // The source string is released before the copy is used, so the copy must have its own:
        // sharing the pointer would make the next round trip read freed memory.
        DDS_String_free(text);
        ASSERT_NE(full.value.where, nullptr);
        expectRoundTrip(p, full.value);
    }
}

// union U switch (D) { case 1: long a; case 2: string s; default: double d; }
template <typename D>
struct UnionSample {
    D d;
    union {
        DDS_Long a;
        char *s;
        DDS_Double dbl;
    } u;
};

// Runs one discriminator type through the first case, a string case and, where asked, the default
// case. The labels are parameters because not every discriminator can hold 1 and 2 in a useful
// way: characters and enumerators bring their own.
template <typename D>
void checkUnion(InterpreterTest &t, Owned &own, const DDS_TypeCode *disc, DDS_Long one, DDS_Long two,
                bool withDefault) {
    (void)t;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, nullptr));
    // The number after the discriminator is the index of the default case: 2 selects dbl, the
    // third entry, and -1 means that there is none. As the default case it also serves values with
    // no label of their own.
    DDS_TypeCode *tc =
        withDefault ? own(makeUnion("U", disc, 2,
                                    {{"a", &DDS_g_tc_long, {one}}, {"s", str, {two}}, {"dbl", &DDS_g_tc_double, {3}}}))
                    : own(makeUnion("U", disc, -1, {{"a", &DDS_g_tc_long, {one}}, {"s", str, {two}}}));
    Programs p(tc);
    ASSERT_TRUE(p.ok());
    // Without the default case the type code has no double, but the C union still does. The sizes
    // agree where a char pointer is as large and as strictly aligned as a double.
    ASSERT_EQ(OVXXCdrInterpreterPrograms_getSampleSize(p.get()), sizeof(UnionSample<D>));
    Sample<UnionSample<D>> s(p);
    EXPECT_EQ(static_cast<DDS_Long>(s.value.d), one);  // the first case is the initial one
    s.value.u.a = 77;
    expectRoundTrip(p, s.value);
    Sample<UnionSample<D>> text(p);
    // The source holds a literal and is not finalized. Copying it into an initialized sample
    // switches that sample from the first case to the string case and gives it a string to own.
    UnionSample<D> source{};
    source.d = static_cast<D>(two);
    source.u.s = const_cast<char *>("case two");
    ASSERT_TRUE(OVXXCdrSample_copy(p.get(), &text.value, &source));
    expectRoundTrip(p, text.value);
    if (withDefault) {
        UnionSample<D> other{};
        other.d = static_cast<D>(5);  // no label: the default case
        other.u.dbl = 0.25;
        // No owning sample is needed here, as the selected member is a plain double with nothing
        // to release.
        expectRoundTrip(p, other);
    }
}

TEST_F(InterpreterTest, UnionsWithEveryDiscriminatorKindRoundTrip) {
    checkUnion<DDS_Long>(*this, own, &DDS_g_tc_long, 1, 2, true);
    checkUnion<DDS_Short>(*this, own, &DDS_g_tc_short, 1, 2, true);
    checkUnion<DDS_UnsignedShort>(*this, own, &DDS_g_tc_ushort, 1, 2, true);
    checkUnion<DDS_UnsignedLong>(*this, own, &DDS_g_tc_ulong, 1, 2, true);
    checkUnion<DDS_LongLong>(*this, own, &DDS_g_tc_longlong, 1, 2, true);
    checkUnion<DDS_UnsignedLongLong>(*this, own, &DDS_g_tc_ulonglong, 1, 2, true);
    // The labels are the characters themselves, so the default check with the value 5 still meets
    // no label.
    checkUnion<DDS_Char>(*this, own, &DDS_g_tc_char, 'a', 'b', true);
    checkUnion<DDS_Octet>(*this, own, &DDS_g_tc_octet, 1, 2, true);
    checkUnion<DDS_Int8>(*this, own, &DDS_g_tc_int8, 1, 2, true);
    checkUnion<DDS_UInt8>(*this, own, &DDS_g_tc_uint8, 1, 2, true);
    checkUnion<DDS_Wchar>(*this, own, &DDS_g_tc_wchar, 1, 2, true);
    // Both values of a boolean are taken by labels, which leaves none for a default case.
    checkUnion<DDS_Boolean>(*this, own, &DDS_g_tc_boolean, 1, 0, false);
    // The enumeration is held as a DDS_Long. Two of its three values are labels, and no default is
    // tried because 5 is not an enumerator.
    checkUnion<DDS_Long>(*this, own, colorTc(), GREEN, BLUE, false);
}

TEST_F(InterpreterTest, AppendableAndMutableUnionsRoundTrip) {
    for (DDS_ExtensibilityKind ext : {DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE(ext);
        DDS_UnionMemberSeq members = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_UnionMemberSeq_ensure_length(&members, 2, 2));
        const DDS_Long one = 1;
        const DDS_Long two = 2;
        DDS_UnionMember *a = DDS_UnionMemberSeq_get_reference(&members, 0);
        a->name = const_cast<char *>("a");
        a->type = &DDS_g_tc_long;
        ASSERT_TRUE(DDS_LongSeq_from_array(&a->labels, &one, 1));
        DDS_UnionMember *s = DDS_UnionMemberSeq_get_reference(&members, 1);
        s->name = const_cast<char *>("s");
        s->type = stringTc(0x7FFFFFFF);
        ASSERT_TRUE(DDS_LongSeq_from_array(&s->labels, &two, 1));
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *tc =
            own(DDS_TypeCodeFactory_create_union_tc_ex(factory(), "U", ext, &DDS_g_tc_long, -1, &members, &ex));
        DDS_UnionMemberSeq_finalize(&members);
        // The union sits inside a mutable struct with a member behind it, so its own framing is
        // nested in that of the holder and after has to be found past both.
        Programs p(own(makeStruct("Holder", {{"u", tc}, {"after", &DDS_g_tc_octet}}, DDS_MUTABLE_EXTENSIBILITY)));
        ASSERT_TRUE(p.ok());
        struct Holder {
            UnionSample<DDS_Long> u;
            DDS_Octet after;
        };
        Sample<Holder> sample(p);
        Holder h{};
        h.u.d = 2;
        h.u.u.s = const_cast<char *>("inside");
        h.after = 4;
        ASSERT_TRUE(OVXXCdrSample_copy(p.get(), &sample.value, &h));
        expectRoundTrip(p, sample.value);
        // The target still owns the string of case 2 when the second copy arrives, so the copy
        // also has to take a sample from a filled case to none. The pointer left in h is not
        // selected by 9 and must be ignored.
        h.u.d = 9;  // no case selected: the discriminator alone
        ASSERT_TRUE(OVXXCdrSample_copy(p.get(), &sample.value, &h));
        expectRoundTrip(p, sample.value);
    }
}

// ------------------------------------------------------------ keys

TEST_F(InterpreterTest, KeyOnlySerializationCarriesTheKeyMembers) {
    // The key flag is on id alone. The Point before it and the string after it must leave neither
    // octets nor padding in the key.
    DDS_TypeCode *keyed = own(
        makeStruct("Keyed", {{"origin", pointTc()}, {"id", &DDS_g_tc_long, 1, true}, {"payload", stringTc(0x7FFFFFFF)}},
                   DDS_FINAL_EXTENSIBILITY));
    Programs p(
        own(makeStruct("KeyedNested", {{"inner", keyed, 0, true}, {"seq", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY)));
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(OVXXCdrInterpreterPrograms_isKeyed(p.get()));
    Sample<KeyedNested> s(p);
    // Four different octets, so the expected bytes 1, 2, 3, 4 also prove the byte order.
    s.value.inner.id = 0x01020304;
    s.value.seq = 99;
    setString(&s.value.inner.payload, "not in the key");
    // The nested struct contributes its own key only.
    EXPECT_EQ(serialize(p, &s.value, OVX_CDR_ENCAPSULATION_CDR2_BE, true),
              (std::vector<unsigned char>{0, 6, 0, 0, 1, 2, 3, 4}));
    Sample<KeyedNested> back(p);
    std::vector<unsigned char> key = serialize(p, &s.value, OVX_CDR_ENCAPSULATION_CDR_LE, true);
    ASSERT_TRUE(OVXXCdrSample_deserialize(p.get(), &back.value, key.data(), key.size(), true));
    EXPECT_EQ(back.value.inner.id, 0x01020304);
    // The source had 99. Reading a key leaves the other members at what the initialization gave
    // them.
    EXPECT_EQ(back.value.seq, 0);
    bool overflow = true;
    // The header's 4 octets plus 4 for id. Unbounded payload does not make this overflow, because
    // it is no part of the key.
    EXPECT_EQ(OVXXCdrSample_getMaxSerializedSize(p.get(), OVX_CDR_ENCAPSULATION_CDR2_BE, true, true, 0, &overflow), 8u);
    EXPECT_FALSE(overflow);
}

TEST_F(InterpreterTest, KeyHashIsTheBigEndianKeyOrItsMd5) {
    Programs small(
        own(makeStruct("K", {{"id", &DDS_g_tc_long, 1, true}, {"x", &DDS_g_tc_double}}, DDS_MUTABLE_EXTENSIBILITY)));
    ASSERT_TRUE(small.ok());
    struct {
        DDS_Long id;
        DDS_Double x;
    } k{0x2A, 1.0};
    unsigned char hash[16];
    ASSERT_TRUE(OVXXCdrSample_computeKeyHash(small.get(), &k, hash));
    // The remaining twelve octets are zero by C++ rules for a short initializer, which is the
    // padding a small key must have. The type is mutable, yet the expected key holds the bare
    // number without member headers or an encapsulation header.
    const unsigned char expected[16] = {0, 0, 0, 0x2A};
    EXPECT_EQ(std::memcmp(hash, expected, 16), 0);

    // An unbounded string key may exceed 16 bytes: always the MD5.
    Programs big(own(makeStruct("S", {{"name", stringTc(0x7FFFFFFF), 1, true}}, DDS_FINAL_EXTENSIBILITY)));
    ASSERT_TRUE(big.ok());
    char *name = const_cast<char *>("hi");
    // The struct has a single string member, so the address of the pointer serves as the address
    // of the sample.
    ASSERT_TRUE(OVXXCdrSample_computeKeyHash(big.get(), &name, hash));
    // The digest covers the big-endian length 3, the text and its terminator. Those 7 octets would
    // fit in the hash unhashed: the largest possible key of the type decides, not the key at hand.
    const std::vector<unsigned char> digest = md5({0, 0, 0, 3, 'h', 'i', 0});
    EXPECT_EQ(std::memcmp(hash, digest.data(), 16), 0);

    // A bounded key that fits in 16 bytes is padded, not hashed.
    Programs bounded(own(makeStruct("B", {{"name", stringTc(8), 1, true}}, DDS_FINAL_EXTENSIBILITY)));
    ASSERT_TRUE(bounded.ok());
    // With a bound of 8 the key takes at most 4 + 8 + 1 = 13 octets, so the type qualifies for
    // padding whatever the text is.
    ASSERT_TRUE(OVXXCdrSample_computeKeyHash(bounded.get(), &name, hash));
    const unsigned char padded[16] = {0, 0, 0, 3, 'h', 'i', 0};
    EXPECT_EQ(std::memcmp(hash, padded, 16), 0);

    // Short keys hash without allocating; a key of any length is digested
    // whole.
    {
        // The block ends the life of this object before the loop below, which allocates strings
        // and vectors of its own. The two calls inside cover the digest and the padded form.
        AllocationFailure failure(1, true);
        EXPECT_TRUE(OVXXCdrSample_computeKeyHash(big.get(), &name, hash));
        EXPECT_TRUE(OVXXCdrSample_computeKeyHash(small.get(), &k, hash));
        EXPECT_EQ(failure.failuresHit(), 0u);
    }
    // With the four-octet length and the terminator these give images of 255, 256, 257 and 1005
    // octets, so the digest is checked on both sides of 256 and well beyond it.
    for (std::size_t length : {250u, 251u, 252u, 1000u}) {
        std::string text(length, 'k');
        char *longName = text.data();
        ASSERT_TRUE(OVXXCdrSample_computeKeyHash(big.get(), &longName, hash));
        const std::uint32_t count = static_cast<std::uint32_t>(length + 1);
        // Builds by hand the big-endian length the key starts with. It counts the terminator: a
        // text of 1000 gives 1001, or 0, 0, 3, 0xE9.
        std::vector<unsigned char> image = {static_cast<unsigned char>(count >> 24),
                                            static_cast<unsigned char>(count >> 16),
                                            static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
        EXPECT_EQ(std::memcmp(hash, md5(image).data(), 16), 0) << length;
    }
}

// ------------------------------------------------------------ sizes

TEST_F(InterpreterTest, MaximumSizeOverflowsForUnboundedAndRecursiveTypes) {
    // Starts false here, the opposite of the round-trip helper, because these types must make the
    // call set it. It is reset before each further call so that an earlier result cannot pass for
    // a later one.
    bool overflow = false;
    Programs unbounded(own(makeStruct("U", {{"s", stringTc(0x7FFFFFFF)}})));
    EXPECT_EQ(
        OVXXCdrSample_getMaxSerializedSize(unbounded.get(), OVX_CDR_ENCAPSULATION_CDR_LE, false, true, 0, &overflow),
        OVXXCDR_MAX_SERIALIZED_SIZE);
    EXPECT_TRUE(overflow);
    // Sizes computed in 64 bits: a bounded type above 2 GiB overflows
    // rather than wrapping.
    DDS_TypeCode *huge = own(makeSequence(0x40000000, own(makeSequence(0x40000000, &DDS_g_tc_double))));
    Programs big(own(makeStruct("H", {{"v", huge}})));
    overflow = false;
    EXPECT_EQ(OVXXCdrSample_getMaxSerializedSize(big.get(), OVX_CDR_ENCAPSULATION_CDR_LE, false, true, 0, &overflow),
              OVXXCDR_MAX_SERIALIZED_SIZE);
    EXPECT_TRUE(overflow);
    // The type contains itself, so it has no finite maximum, and both building the programs and
    // computing the size have to end nevertheless. The node does not go through own, which is why
    // it is destroyed by hand at the end.
    DDS_TypeCode *node = makeRecursiveNode();
    Programs recursive(node);
    ASSERT_TRUE(recursive.ok());
    overflow = false;
    OVXXCdrSample_getMaxSerializedSize(recursive.get(), OVX_CDR_ENCAPSULATION_CDR2_LE, false, true, 0, &overflow);
    EXPECT_TRUE(overflow);
    destroy(node);
}

TEST_F(InterpreterTest, SizesHonourTheCurrentAlignment) {
    Programs p(own(makeStruct("D", {{"d", &DDS_g_tc_double}}, DDS_FINAL_EXTENSIBILITY)));
    bool overflow = false;
    // Starting at offset 1 without a header, XCDR1 pads 7 octets to reach 8 and then writes the
    // double: 7 + 8 = 15.
    EXPECT_EQ(OVXXCdrSample_getMaxSerializedSize(p.get(), OVX_CDR_ENCAPSULATION_CDR_LE, false, false, 1, &overflow),
              15u);
    // XCDR2 needs to reach offset 4 only, so 3 + 8 = 11.
    EXPECT_EQ(OVXXCdrSample_getMaxSerializedSize(p.get(), OVX_CDR_ENCAPSULATION_CDR2_LE, false, false, 1, &overflow),
              11u);
    // With the header counted the result is 4 + 8 = 12: alignment starts afresh behind the header,
    // and the offset passed in adds no padding.
    EXPECT_EQ(OVXXCdrSample_getMaxSerializedSize(p.get(), OVX_CDR_ENCAPSULATION_CDR2_LE, false, true, 1, &overflow),
              12u);
}

// ------------------------------------------------------------ bad input

TEST_F(InterpreterTest, HostileInputIsRefusedWithoutLargeAllocations) {
    Programs p(own(makeStruct("L", {{"v", own(makeSequence(0x7FFFFFFF, &DDS_g_tc_long))}}, DDS_FINAL_EXTENSIBILITY)));
    Sample<DDS_ShortSeq> s(p);
    // The count is 0x7FFFFFFF, which the bound of the sequence allows, but a single element
    // follows. The refusal therefore has to come from comparing the count with the octets left,
    // before a buffer for some 8 GiB is requested.
    const unsigned char huge[] = {0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};
    EXPECT_FALSE(OVXXCdrSample_deserialize(p.get(), &s.value, huge, sizeof(huge), false));
    // The first two octets name no encapsulation the interpreter knows, so nothing behind them can
    // be interpreted.
    const unsigned char unknown[] = {0x12, 0x34, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(OVXXCdrSample_deserialize(p.get(), &s.value, unknown, sizeof(unknown), false));
    Programs str(own(makeStruct("S", {{"s", stringTc(0x7FFFFFFF)}}, DDS_FINAL_EXTENSIBILITY)));
    Sample<char *> t(str);
    // The length of 2 matches the data, but the last octet is 'b' where the terminator should be.
    // Accepting it would give a C string without an end.
    const unsigned char unterminated[] = {0, 1, 0, 0, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_FALSE(OVXXCdrSample_deserialize(str.get(), &t.value, unterminated, sizeof(unterminated), false));
}

TEST_F(InterpreterTest, AppendableReaderSkipsAppendedMembersAndDefaultsMissingOnes) {
    Programs older(own(makeStruct("V", {{"a", &DDS_g_tc_long}}, DDS_EXTENSIBLE_EXTENSIBILITY)));
    Programs newer(
        own(makeStruct("V", {{"a", &DDS_g_tc_long}, {"b", stringTc(0x7FFFFFFF)}}, DDS_EXTENSIBLE_EXTENSIBILITY)));
    struct New {
        DDS_Long a;
        char *b;
    };
    Sample<New> n(newer);
    n.value.a = 5;
    setString(&n.value.b, "appended");
    // D_CDR2 is needed for this direction: its DHEADER tells the older reader where the struct
    // ends, so it can step over a member it does not know.
    std::vector<unsigned char> bytes = serialize(newer, &n.value, OVX_CDR_ENCAPSULATION_D_CDR2_LE);
    Sample<DDS_Long> o(older);
    ASSERT_TRUE(OVXXCdrSample_deserialize(older.get(), &o.value, bytes.data(), bytes.size(), false));
    EXPECT_EQ(o.value, 5);
    // The other direction. A different value is used because n still holds 5 from before, and its
    // string too, so the read has to replace the contents of a filled sample.
    o.value = 6;
    bytes = serialize(older, &o.value, OVX_CDR_ENCAPSULATION_D_CDR2_LE);
    ASSERT_TRUE(OVXXCdrSample_deserialize(newer.get(), &n.value, bytes.data(), bytes.size(), false));
    EXPECT_EQ(n.value.a, 6);
}

}  // namespace

namespace {

// Every allocation of a deserialization or a copy may fail: the call then
// reports it, and finalizing the sample leaves no block behind.
TEST_F(InterpreterTest, FailedAllocationsLeaveNothingBehind) {
    DDS_TypeCode *point = pointTc(DDS_EXTENSIBLE_EXTENSIBILITY);
    Programs p(own(makeStruct("Optionals",
                              {{"maybe", &DDS_g_tc_long, 1, false, true},
                               {"where", point, 2, false, true},
                               {"required", &DDS_g_tc_long, 3},
                               {"note", stringTc(0x7FFFFFFF), 4, false, true}},
                              DDS_MUTABLE_EXTENSIBILITY)));
    ASSERT_TRUE(p.ok());
    DDS_Long maybe = 11;
    Point where{1, 2.0};
    char *text = DDS_String_dup("text");
    Optionals source{&maybe, &where, 6, &text};
    // Serialized before a failure is armed, so the input of each attempt is complete.
    std::vector<unsigned char> bytes = serialize(p, &source, OVX_CDR_ENCAPSULATION_PL_CDR2_LE);
    bool succeeded = false;
    // The loop moves the failure one allocation further each round and stops at the first n that
    // neither call reaches. The limit of 100 merely keeps a fault in the calls from looping
    // without end.
    for (long n = 1; n < 100 && !succeeded; ++n) {
        // Counted before both samples are set up, so the comparison at the end of the round
        // includes what their initialization allocates.
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        // A plain struct instead of the Sample helper: the finalization has to happen before the
        // count is compared, whereas a destructor would run after it.
        Optionals out;
        ASSERT_TRUE(OVXXCdrSample_initialize(p.get(), &out));
        Optionals copy;
        ASSERT_TRUE(OVXXCdrSample_initialize(p.get(), &copy));
        // Armed after both initializations, so that n counts allocations of the two calls under
        // test.
        OVXOsapiHeap_failAfter(n);
        const bool read = OVXXCdrSample_deserialize(p.get(), &out, bytes.data(), bytes.size(), false);
        // Runs even if the read failed. The countdown is shared: low values of n strike the read,
        // higher ones get through it and reach the copy.
        const bool copied = OVXXCdrSample_copy(p.get(), &copy, &source);
        // Zero switches the failures off before the comparison and the clean-up, which must work
        // normally.
        OVXOsapiHeap_failAfter(0);
        succeeded = read && copied;
        if (succeeded) {
            EXPECT_TRUE(OVXXCdrSample_equals(p.get(), &out, &source));
        }
        // Finalized whether or not the calls succeeded. A half-filled sample has to be in a state
        // that finalization can take apart, and the block count shows if something was missed.
        OVXXCdrSample_finalize(p.get(), &out);
        OVXXCdrSample_finalize(p.get(), &copy);
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before) << "failing allocation " << n;
    }
    // Makes sure that the loop ended because an attempt got through, not because it ran out of
    // tries.
    EXPECT_TRUE(succeeded);
    DDS_String_free(text);
}

}  // namespace
