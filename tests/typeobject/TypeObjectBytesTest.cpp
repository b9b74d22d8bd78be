// Type objects pinned by their hashes: every object of a set of types that
// uses each construct the encoding knows (annotation values of each width
// included, 8-octet ones at a 4-octet boundary), MINIMAL and COMPLETE, and
// the sequence of objects a type object serializes to. The hashes name
// types to peers: one moved octet changes them.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "src/typeobject/TypeObjectCodec.h"
#include "support/GoldenBytes.h"
#include "support/LogCapture.h"
#include "typeobject/TypeObjectFixture.h"

using namespace tctest;

namespace {

using golden::hexOf;

// Only the kind is set and the rest is value-initialized, so the caller must fill in the value
// member that matches the kind. A value left at kind 0 means that the member has no such
// annotation.
DDS_AnnotationParameterValue valueOf(DDS_TCKind kind) {
    DDS_AnnotationParameterValue v{};
    v.kind = static_cast<DDS_UnsignedLong>(kind);
    return v;
}

std::string md5Of(const std::vector<unsigned char> &bytes) {
    unsigned char digest[16];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    return hexOf(digest, size);
}

class TypeObjectBytesTest : public TypeObjectFixture {
protected:
    // Top with members whose annotation values take each width.
    DDS_TypeCode *top() {
        // makeTop declares its own members with ids 0 to 8 in order, so these four land at indexes
        // 9 to 12, and the index given to setMemberValues below equals the id.
        DDS_TypeCode *tc = makeTop({{"ratio", &DDS_g_tc_double, 9},
                                    {"big", &DDS_g_tc_longlong, 10},
                                    {"flag", &DDS_g_tc_boolean, 11},
                                    {"small", &DDS_g_tc_short, 12}});
        const DDS_AnnotationParameterValue none{};
        DDS_AnnotationParameterValue wide = valueOf(DDS_TK_WSTRING);
        // 0x263a does not fit in one octet, so the text covers a character that needs the full
        // wide width. The array is static and zero-terminated, so the pointer stays valid after
        // this method returns.
        static DDS_Wchar wideText[] = {'w', 0x263a, 0};
        wide.value.wstring_value = wideText;
        setMemberValues(tc, 7, wide, none, none);
        DDS_AnnotationParameterValue ratio = valueOf(DDS_TK_DOUBLE), low = valueOf(DDS_TK_DOUBLE),
                                     high = valueOf(DDS_TK_DOUBLE);
        // 0.5 and -1.25 have exact binary forms, and 1e300 is beyond the range of a float, so a
        // double narrowed on the way could not keep it.
        ratio.value.double_value = 0.5;
        low.value.double_value = -1.25;
        high.value.double_value = 1e300;
        setMemberValues(tc, 9, ratio, low, high);
        DDS_AnnotationParameterValue bigLow = valueOf(DDS_TK_LONGLONG), bigHigh = valueOf(DDS_TK_LONGLONG);
        // Both bounds need more than 32 bits. The + 3 also puts set bits in the low half of the
        // upper bound, so both of its 4-octet halves are nonzero.
        bigLow.value.longlong_value = -(1LL << 40);
        bigHigh.value.longlong_value = (1LL << 50) + 3;
        // The three calls from here leave out different parts: big has no default, flag has only a
        // default, and small has no minimum. A value that is absent next to one that is present is
        // thus encoded too.
        setMemberValues(tc, 10, none, bigLow, bigHigh);
        DDS_AnnotationParameterValue flag = valueOf(DDS_TK_BOOLEAN);
        flag.value.boolean_value = DDS_BOOLEAN_TRUE;
        setMemberValues(tc, 11, flag, none, none);
        DDS_AnnotationParameterValue small = valueOf(DDS_TK_SHORT), smallMax = valueOf(DDS_TK_SHORT);
        small.value.short_value = -3;
        smallMax.value.short_value = 300;
        setMemberValues(tc, 12, small, none, smallMax);
        return tc;
    }
};

// The hashes of each object, in the order they are built, one line each.
std::string hashesOf(const DDS_TypeCode *tc, OVXCdrEquivalenceKind kind) {
    std::vector<OVXCdrTypeObjectBlob> objects;
    // A method that returns a value cannot use ASSERT_TRUE, so a failed build is recorded here and
    // the lines gathered so far are still compared by the caller.
    EXPECT_TRUE(OVXCdrTypeObject_buildObjects(tc, kind, objects));
    std::string lines;
    for (const OVXCdrTypeObjectBlob &blob : objects) {
        // Each hash is 14 octets, so a line holds 28 hex digits. Because the lines follow the
        // build order, a changed order fails the comparison even if every hash is right.
        lines += hexOf(OVXCdrTypeObject_hash(blob)) + "\n";
    }
    return lines;
}

TEST_F(TypeObjectBytesTest, ObjectsOfEveryConstructKeepTheirHashes) {
    DDS_TypeCode *node = own(makeRecursiveNode());
    struct Case {
        const char *what;
        const DDS_TypeCode *tc;
        OVXCdrEquivalenceKind kind;
        const char *hashes;
    };
    // Top gives six lines, as many as its named types: Color, Point, Choice, Points, Inner and Top
    // itself. The recursive Node gives a single line in either kind.
    const Case cases[] = {
        {"minimal Top", top(), OVXCdrEquivalenceKind::MINIMAL,
         "7a77343bc2fbc82d911818018392\n"
         "1b7ebe33bed4d1ae51e62c71a5f4\n"
         "65efdcb956be295791ff66c8bc2b\n"
         "eaebffeba577e613f97b2084b26c\n"
         "16b2c4991f161eef1e6fd9f4cc5b\n"
         "b0c627a03eed5f9f156830e804e0\n"},
        {"complete Top", top(), OVXCdrEquivalenceKind::COMPLETE,
         "75ffb3dfb80482678d99db29d46d\n"
         "f27a1ea363980701b65dd7dec560\n"
         "02f9dac425cf99958200eda21b46\n"
         "8df42c28a5ad1ba289a3e091105e\n"
         "3af568cd660a2a322bcc77a16e2d\n"
         "08c74aaff963d0890e8cc8e38ec8\n"},
        {"minimal Node", node, OVXCdrEquivalenceKind::MINIMAL, "f7842704d72d0da008f78247d402\n"},
        {"complete Node", node, OVXCdrEquivalenceKind::COMPLETE, "07e1f3519e4ac06b276fdcf92276\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hashesOf(c.tc, c.kind), c.hashes) << c.what;
    }
}

TEST_F(TypeObjectBytesTest, TheSequenceOfObjectsKeepsItsBytesAndRefusesEveryTruncation) {
    DDS_TypeObject object;
    ASSERT_TRUE(OVXCdrTypeObject_build(top(), object));
    const OVXCdrTypeObjectBlob bytes = OVXCdrTypeObject_serializeSeq(object);
    // The length is checked apart from the digest, so a failure shows whether octets were added or
    // lost or only changed.
    EXPECT_EQ(bytes.size(), 1156u);
    EXPECT_EQ(md5Of(bytes), "f7c9bdbebb2692047acd1bd41358c4e7");
    DDS_TypeObject back;
    ASSERT_TRUE(OVXCdrTypeObject_deserializeSeq(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.objects, object.objects);
    LogCapture log;
    std::string accepted;
    // Every proper prefix is tried, from 0 to 1155 octets, each into a fresh object. The lengths
    // wrongly accepted are collected in one string, so a failure lists them all at once.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        DDS_TypeObject cut;
        if (OVXCdrTypeObject_deserializeSeq(bytes.data(), n, cut)) {
            accepted += std::to_string(n) + " ";
        }
    }
    EXPECT_EQ(accepted, "");
}

}  // namespace
