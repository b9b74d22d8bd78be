// The serialized form of a type code is read in place wherever it is copied
// to: what it cannot carry (string annotation values, resource class and
// owner) is refused, never dropped with a success.
#include <gtest/gtest.h>

#include <vector>

#include "core/cdr/TypeCode.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

void setMemberDefault(DDS_TypeCode *tc, DDS_UnsignedLong index, const DDS_AnnotationParameterValue &value) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    OVXXCdrTypeCodeAnnotations *target = DDS_TypeCode_member_annotations(tc, index, &ex);
    ASSERT_NE(target, nullptr);
    OVXXCdrTypeCodeAnnotations source = *target;
    source._owns_strings = DDS_BOOLEAN_FALSE;
    source.default_value = value;
    OVXXCdrTypeCodeAnnotations_finalize(target);
    ASSERT_TRUE(OVXXCdrTypeCodeAnnotations_copy(target, &source));
}

TEST(SerializedFormTest, StringAnnotationsAreRefusedNotDropped) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex));
    DDS_TypeCode *withNumber = own(makeStruct("N", {{"n", &DDS_g_tc_long, 0}}));
    DDS_TypeCode *withText = own(makeStruct("T", {{"s", str, 0}}));
    DDS_AnnotationParameterValue number{};
    number.kind = DDS_TK_LONG;
    number.value.long_value = 42;
    setMemberDefault(withNumber, 0, number);
    DDS_AnnotationParameterValue text{};
    text.kind = DDS_TK_STRING;
    text.value.string_value = const_cast<char *>("eight");
    setMemberDefault(withText, 0, text);

    std::vector<unsigned long long> storage(512);  // 8-aligned
    DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(storage.data());
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), withNumber, DDS_BOOLEAN_FALSE, &out,
                                        static_cast<DDS_UnsignedLong>(storage.size() * 8), &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    const DDS_AnnotationParameterValue *kept = DDS_TypeCode_member_default_value(out, 0, &ex);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value.long_value, 42);

    LogCapture log;
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), withText, DDS_BOOLEAN_FALSE, &out,
                                        static_cast<DDS_UnsignedLong>(storage.size() * 8), &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    EXPECT_EQ(DDS_TypeCode_get_serialized_size(withText, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
}

}  // namespace
