// The size limits a discovery reader applies to what it is given: type
// information above its limit is left out of the sample while the endpoint
// is still shown; strings above theirs keep the endpoint out, and a reader
// of the simple plug-in takes everything.
#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"
#include "src/builtin/DiscoveryEndpointLimits.h"
#include "support/LogCapture.h"

namespace {

// Builds a struct type with a single long member. The caller owns the result and has to delete it
// through the factory.
DDS_TypeCode *shape() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory_get_instance(), "Shape", nullptr, &ex);
    DDS_TypeCode_add_member(tc, "size", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 0, &ex);
    return tc;
}

// Limits that let everything through but what a case lowers.
DDS_DiscoveryEndpointLimits generous() {
    DDS_DiscoveryEndpointLimits limits;
    for (DDS_Long &v : limits.value) {
        // 1 << 20 is 1048576, far above the few bytes that the samples in these tests hold.
        v = 1 << 20;
    }
    return limits;
}

TEST(DiscoveryEndpointLimits, TypeInformationAboveItsLimitIsLeftOut) {
    DDS_TypeCode *tc = shape();
    ASSERT_NE(tc, nullptr);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The sizes are measured instead of written down, so the rows can sit exactly on the limit and
    // one byte below it whatever the encoding takes.
    const auto codeSize = static_cast<DDS_Long>(DDS_TypeCode_get_serialized_size(tc, &ex));
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(tc);
    ASSERT_NE(object, nullptr);
    const auto objectSize = static_cast<DDS_Long>(DDS_TypeObject_get_serialized_size(object));
    // Served only for measuring; each row makes a type object of its own.
    DDS_TypeObject_delete(object);
    // Sizes above zero are a precondition of the table: a limit of 0 must be too small for the
    // type code, and objectSize - 1 must not become negative.
    ASSERT_GT(codeSize, 0);
    ASSERT_GT(objectSize, 0);

    const struct {
        const char *what;
        DDS_Long codeLimit;
        DDS_Long objectLimit;
        // False stands for the simple plug-in, whose row sets both limits to 0 and still keeps
        // both members.
        bool pooled;
        // Depends on both limits. With a code limit of 0 the type code stays when the type object
        // fits, and goes when the object is one byte too large.
        bool keepsCode;
        bool keepsObject;
    } cases[] = {
        {"both fit exactly", codeSize, objectSize, true, true, true},
        // The type code is made from the type object the sample keeps.
        {"no type codes carried (the default)", 0, objectSize, true, true, true},
        {"type object one byte too large", codeSize, objectSize - 1, true, true, false},
        {"neither fits", 0, objectSize - 1, true, false, false},
        {"the simple plug-in takes any size", 0, 0, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DiscoveryEndpointLimits limits = generous();
        limits.isPooled = c.pooled;
        limits.value[DDS_DISCOVERY_LIMIT_TYPE_CODE] = c.codeLimit;
        limits.value[DDS_DISCOVERY_LIMIT_TYPE_OBJECT_SERIALIZED] = c.objectLimit;
        DDS_SubscriptionBuiltinTopicData d;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&d));
        // A clone, since finalize at the end of the round frees the sample's type code while tc is
        // needed for the next row.
        d.type_code = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
        d.type_object = DDS_TypeObject_create_from_typecode(tc);
        // True in every row: leaving out type information changes the sample but does not reject
        // the endpoint.
        EXPECT_TRUE(DDS_DiscoveryEndpointLimits_admit(limits, &d, "test"));
        EXPECT_EQ(d.type_code != nullptr, c.keepsCode);
        EXPECT_EQ(d.type_object != nullptr, c.keepsObject);
        // Runs on samples from which admit may have removed one or both type members, so finalize
        // has to accept NULL there.
        DDS_SubscriptionBuiltinTopicData_finalize(&d);
    }
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

TEST(DiscoveryEndpointLimits, StringsAboveTheirLimitKeepTheEndpointOut) {
    // "k"/"value" is 2 + 6 characters with the terminators.
    const struct {
        const char *what;
        // Picks the one limit this row lowers, as an index into limits.value.
        DDS_DiscoveryLimit limit;
        DDS_Long value;
        bool admitted;
        // A fragment expected in the log when the endpoint is refused; NULL in the rows that are
        // admitted, where the log is not examined.
        const char *message;
    } cases[] = {
        {"property strings fit", DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS, 8, true, nullptr},
        {"property strings", DDS_DISCOVERY_LIMIT_PROPERTY_STRINGS, 7, false, "property strings"},
        {"data tag strings fit", DDS_DISCOVERY_LIMIT_DATA_TAG_STRINGS, 8, true, nullptr},
        {"data tag strings", DDS_DISCOVERY_LIMIT_DATA_TAG_STRINGS, 7, false, "data_tags strings"},
        // "T", "R", "F", "x > %0" and "5" with their terminators: 15.
        {"content filter fits", DDS_DISCOVERY_LIMIT_CONTENT_FILTER_PROPERTY, 15, true, nullptr},
        {"content filter", DDS_DISCOVERY_LIMIT_CONTENT_FILTER_PROPERTY, 14, false, "content filter property"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DiscoveryEndpointLimits limits = generous();
        // All the other limits stay generous while the sample always carries properties, tags and
        // a filter, so a refusal can come only from the limit under test.
        limits.value[c.limit] = c.value;
        DDS_SubscriptionBuiltinTopicData d;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&d));
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&d.property, "k", "value", DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(DDS_TagSeq_ensure_length(&d.data_tags.tags, 1, 1));
        DDS_TagSeq_get_reference(&d.data_tags.tags, 0)->name = DDS_String_dup("k");
        DDS_TagSeq_get_reference(&d.data_tags.tags, 0)->value = DDS_String_dup("value");
        DDS_ContentFilterProperty_t &f = d.content_filter_property;
        for (auto [slot, text] : {std::pair{&f.content_filter_topic_name, "T"},
                                  {&f.related_topic_name, "R"},
                                  {&f.filter_class_name, "F"},
                                  {&f.filter_expression, "x > %0"}}) {
            // Drops what the slot held before a new string goes in, so nothing leaks. The sum is 2
            // + 2 + 2 + 7 = 13 for these four, and the parameter "5" adds 2 to reach 15.
            DDS_String_free(*slot);
            *slot = DDS_String_dup(text);
        }
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&f.expression_parameters, 1, 1));
        *DDS_StringSeq_get_reference(&f.expression_parameters, 0) = DDS_String_dup("5");
        // Created after the sample is filled, so the messages it holds come from admit.
        LogCapture log;
        EXPECT_EQ(DDS_DiscoveryEndpointLimits_admit(limits, &d, "test"), c.admitted);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        // A refused sample still belongs to the caller and must be finalized like an admitted one.
        DDS_SubscriptionBuiltinTopicData_finalize(&d);
    }
}

}  // namespace
