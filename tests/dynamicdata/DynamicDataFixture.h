// The test type family of the dynamic-data tests, the same sample as a C
// struct laid out as generated code lays it out, and helpers.
//
//   enum Color { RED = 0, GREEN = 1, BLUE = 2 };
//   @final struct Inner { long x; string<8> label; };
//   union Choice switch (long) { case 1: long num; case 2: case 3: string text; case 9: default: Inner inner; };
//   struct Sample {  // extensible
//     @key long id; boolean flag; char ch; wchar wc; octet oct; int8 i8; uint8 u8; short s;
//     unsigned short us; unsigned long ul; long long ll; unsigned long long ull; float f; double d;
//     string name; wstring wname; Color color; Inner inner; long arr[3]; sequence<short, 4> shorts;
//     sequence<Inner> inners; Choice choice; @optional double maybe; @optional Inner maybeInner;
//   };
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_string.h"
#include "typecode/TypeCodeFixture.h"

namespace ddtest {

using namespace tctest;

// Provides one broad sample type in two forms, as type codes and as C structs, and fills both with
// the same values so that tests can compare them. Types creates the codes, Data holds a dynamic
// object of one of them, and fillSample sets its members through the dynamic-data calls.
// fillCSample writes the matching values straight into a CSample, which must have been initialized
// beforehand because existing strings are freed or written into. render turns a dynamic object
// into text for comparison.
struct Types {
    Owned own;
    DDS_TypeCode *color = nullptr;
    DDS_TypeCode *label = nullptr;
    DDS_TypeCode *inner = nullptr;
    DDS_TypeCode *text = nullptr;
    DDS_TypeCode *choice = nullptr;
    DDS_TypeCode *string = nullptr;
    DDS_TypeCode *wstring = nullptr;
    DDS_TypeCode *arr = nullptr;
    DDS_TypeCode *shorts = nullptr;
    DDS_TypeCode *inners = nullptr;
    DDS_TypeCode *sample = nullptr;

    // Creates parts before the types that contain them: label before inner, inner before choice,
    // inners and sample. The codes are handed to own, and the pointers are there to reach them.
    Types() {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        color = own(makeEnum("Color", {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}));
        label = own(DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex));
        inner = own(makeStruct("Inner", {{"x", &DDS_g_tc_long}, {"label", label}}, DDS_FINAL_EXTENSIBILITY));
        text = own(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex));
        // The 2 is the zero-based index of the default member, inner. A discriminator of 9 selects
        // it, and so does one without a label, such as 5.
        choice = own(makeUnion("Choice", &DDS_g_tc_long, 2,
                               {{"num", &DDS_g_tc_long, {1}}, {"text", text, {2, 3}}, {"inner", inner, {9}}}));
        string = own(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex));
        wstring = own(DDS_TypeCodeFactory_create_wstring_tc(factory(), 0x7FFFFFFF, &ex));
        arr = own(makeArray({3}, &DDS_g_tc_long));
        // The bound of 4 is larger than the two elements the fill functions store, so length and
        // maximum differ.
        shorts = own(makeSequence(4, &DDS_g_tc_short));
        inners = own(makeSequence(0x7FFFFFFF, inner));
        // Member ids are left to be assigned by position from 1, which makes oct, the fifth
        // member, id 5. The two flags at the end of an entry mean key and optional.
        sample = own(makeStruct("Sample", {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_ID_INVALID, true},
                                           {"flag", &DDS_g_tc_boolean},
                                           {"ch", &DDS_g_tc_char},
                                           {"wc", &DDS_g_tc_wchar},
                                           {"oct", &DDS_g_tc_octet},
                                           {"i8", &DDS_g_tc_int8},
                                           {"u8", &DDS_g_tc_uint8},
                                           {"s", &DDS_g_tc_short},
                                           {"us", &DDS_g_tc_ushort},
                                           {"ul", &DDS_g_tc_ulong},
                                           {"ll", &DDS_g_tc_longlong},
                                           {"ull", &DDS_g_tc_ulonglong},
                                           {"f", &DDS_g_tc_float},
                                           {"d", &DDS_g_tc_double},
                                           {"name", string},
                                           {"wname", wstring},
                                           {"color", color},
                                           {"inner", inner},
                                           {"arr", arr},
                                           {"shorts", shorts},
                                           {"inners", inners},
                                           {"choice", choice},
                                           {"maybe", &DDS_g_tc_double, DDS_TYPECODE_MEMBER_ID_INVALID, false, true},
                                           {"maybeInner", inner, DDS_TYPECODE_MEMBER_ID_INVALID, false, true}}));
    }
};

// The generated-code layout of the family.
struct CInner {
    DDS_Long x;
    // Points to a separate buffer with room for 8 characters and the terminator, not to an array
    // inside the struct.
    char *label;
};
// The discriminator decides which arm is live: 1 for num, 2 or 3 for text, other values for inner.
// Reading another arm would take its bytes for the wrong type.
struct CChoice {
    DDS_Long _d;
    union {
        DDS_Long num;
        char *text;
        CInner inner;
    } _u;
};
// The order and types of the fields mirror the member list of the sample type code, so a change to
// one needs the same change to the other.
struct CSample {
    DDS_Long id;
    DDS_Boolean flag;
    DDS_Char ch;
    DDS_Wchar wc;
    DDS_Octet oct;
    DDS_Int8 i8;
    DDS_UInt8 u8;
    DDS_Short s;
    DDS_UnsignedShort us;
    DDS_UnsignedLong ul;
    DDS_LongLong ll;
    DDS_UnsignedLongLong ull;
    DDS_Float f;
    DDS_Double d;
    char *name;
    DDS_Wchar *wname;
    DDS_Long color;
    CInner inner;
    DDS_Long arr[3];
    DDS_ShortSeq shorts;
    DDS_ShortSeq inners;  // elements are CInner
    CChoice choice;
    // Optional members are pointers, and null means absent.
    DDS_Double *maybe;
    CInner *maybeInner;
};

// Returns a new allocation that the caller owns and releases with DDS_Wstring_free.
inline DDS_Wchar *widen(const char *s) { return DDS_Wstring_dup_and_widen(s); }

// Owns a handle for the length of a test.
class Data {
public:
    explicit Data(const DDS_TypeCode *type) : handle_(DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)) {
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_NE(handle_, nullptr);
    }
    ~Data() { DDS_DynamicData_delete(handle_); }
    // Copying is ruled out because two objects with one handle would delete it twice.
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    DDS_DynamicData *get() const { return handle_; }
    // Lets a Data be passed directly to the C functions; ownership stays here.
    operator DDS_DynamicData *() const { return handle_; }

private:
    DDS_DynamicData *handle_;
};

// Fills every member of a Sample object with the canonical values, by name,
// by id, by path and by binding.
inline void fillSample(DDS_DynamicData *dd) {
    // Id 0 next to a name means the member is found by its name. The ASSERTs end this function but
    // not the calling test.
    ASSERT_EQ(DDS_DynamicData_set_long(dd, "id", 0, 42), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_boolean(dd, "flag", 0, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_char(dd, "ch", 0, 'q'), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_wchar(dd, "wc", 0, 0x00E9), DDS_RETCODE_OK);
    // Without a name the id decides, and 5 is oct, the fifth member.
    ASSERT_EQ(DDS_DynamicData_set_octet(dd, nullptr, 5, 200), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_int8(dd, "i8", 0, -5), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_uint8(dd, "u8", 0, 250), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_short(dd, "s", 0, -1234), DDS_RETCODE_OK);
    // Too large for a signed short, whose maximum is 32767, so a mix-up of signed and unsigned
    // would show. The u8, ul and ull values work the same way.
    ASSERT_EQ(DDS_DynamicData_set_ushort(dd, "us", 0, 60000), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_ulong(dd, "ul", 0, 4000000000u), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_longlong(dd, "ll", 0, -9000000000LL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_ulonglong(dd, "ull", 0, 18000000000000000000ULL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_float(dd, "f", 0, 1.5f), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_double(dd, "d", 0, 0.25), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_string(dd, "name", 0, "hello \"dds\""), DDS_RETCODE_OK);
    DDS_Wchar *w = widen("wide");
    ASSERT_EQ(DDS_DynamicData_set_wstring(dd, "wname", 0, w), DDS_RETCODE_OK);
    DDS_Wstring_free(w);
    // An enum member is set as a long; 2 is BLUE.
    ASSERT_EQ(DDS_DynamicData_set_long(dd, "color", 0, 2), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_long(dd, "inner.x", 0, 7), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_string(dd, "inner.label", 0, "in"), DDS_RETCODE_OK);
    const DDS_Long arr[3] = {1, 2, 3};
    ASSERT_EQ(DDS_DynamicData_set_long_array(dd, "arr", 0, 3, arr), DDS_RETCODE_OK);
    const DDS_Short shorts[2] = {-1, 9};
    ASSERT_EQ(DDS_DynamicData_set_short_array(dd, "shorts", 0, 2, shorts), DDS_RETCODE_OK);
    // Writing to the second element first makes the sequence grow to two. Its label is left
    // untouched and stays empty, which fillCSample reproduces.
    ASSERT_EQ(DDS_DynamicData_set_long(dd, "inners[1].x", 0, 11), DDS_RETCODE_OK);
    DDS_DynamicData element = {nullptr};
    // Binding makes element a view of inners[0], so the two sets below write into dd. It has to be
    // unbound before dd is used again.
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd, &element, "inners[0]", 0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_long(&element, "x", 0, 10), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_string(&element, "label", 0, "zero"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd, &element), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&element);
    // Setting a member of the union also selects it; the C sample holds discriminator 2, the first
    // of text's labels.
    ASSERT_EQ(DDS_DynamicData_set_string(dd, "choice.text", 0, "two"), DDS_RETCODE_OK);
    // Sets one optional member and leaves maybeInner absent, so both situations occur in the
    // sample.
    ASSERT_EQ(DDS_DynamicData_set_double(dd, "maybe", 0, -2.5), DDS_RETCODE_OK);
}

// The same values in a C sample (initialized by the interpreter first).
inline void fillCSample(CSample *c) {
    // Frees the old string before storing a copy, so the slot must hold null or a string from the
    // DDS heap, not uninitialized memory.
    auto setString = [](char **slot, const char *value) {
        DDS_String_free(*slot);
        *slot = DDS_String_dup(value);
    };
    c->id = 42;
    c->flag = DDS_BOOLEAN_TRUE;
    c->ch = 'q';
    c->wc = 0x00E9;
    c->oct = 200;
    c->i8 = -5;
    c->u8 = 250;
    c->s = -1234;
    c->us = 60000;
    c->ul = 4000000000u;
    c->ll = -9000000000LL;
    c->ull = 18000000000000000000ULL;
    c->f = 1.5f;
    c->d = 0.25;
    setString(&c->name, "hello \"dds\"");
    DDS_Wstring_free(c->wname);
    c->wname = widen("wide");
    c->color = 2;
    c->inner.x = 7;
    // Writes into the buffer the initialization provided, so label must not be null here.
    std::strcpy(c->inner.label, "in");
    c->arr[0] = 1;
    c->arr[1] = 2;
    c->arr[2] = 3;
    // Length 2 with a maximum of 4, the bound of the sequence type.
    ASSERT_TRUE(DDS_ShortSeq_ensure_length(&c->shorts, 2, 4));
    *DDS_ShortSeq_get_reference(&c->shorts, 0) = -1;
    *DDS_ShortSeq_get_reference(&c->shorts, 1) = 9;
    // Allocated as bytes because the sequence is declared with another element type. With 8-byte
    // pointers a CInner takes 16 bytes, 32 for the two. The sequence takes the buffer over, so it
    // is not freed here.
    auto *buffer = OVXOsapiHeap_allocateArray<unsigned char>(2 * sizeof(CInner), "unsigned char");
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0, 2 * sizeof(CInner));
    auto *elements = reinterpret_cast<CInner *>(buffer);
    elements[0].x = 10;
    // Reserves the full bound of 8 characters plus the terminator, though "zero" needs just 5
    // bytes.
    elements[0].label = DDS_String_alloc(8);
    std::strcpy(elements[0].label, "zero");
    elements[1].x = 11;
    elements[1].label = DDS_String_alloc(8);
    elements[1].label[0] = '\0';
    c->inners.contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    c->inners.maximum = 2;
    c->inners.length = 2;
    // The union starts at its first labelled case (num); switch to text.
    c->choice._d = 2;
    // Assigned without freeing first: the union held num until now, so its bytes are not a string
    // pointer.
    c->choice._u.text = DDS_String_dup("two");
    c->maybe = OVXOsapiHeap_allocateStructure<DDS_Double>("DDS_Double");
    ASSERT_NE(c->maybe, nullptr);
    *c->maybe = -2.5;
}

inline std::string render(DDS_ReturnCode_t (*fn)(const DDS_DynamicData *, char *, DDS_UnsignedLong *, DDS_Long),
                          const DDS_DynamicData *dd, DDS_Long indent = 0) {
    // The first call has no buffer and just reports the size needed; the second fills a string of
    // that size.
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(fn(dd, nullptr, &size, indent), DDS_RETCODE_OK);
    std::string text(size, '\0');
    EXPECT_EQ(fn(dd, text.data(), &size, indent), DDS_RETCODE_OK);
    // The size includes the terminating null, which a std::string must not carry: a size of 4
    // leaves 3 characters. The test for 0 keeps the unsigned subtraction from wrapping.
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

}  // namespace ddtest
