/*
 * Checks the exact text that the print functions of QoS policies and builtin topic value types
 * write. One parameterized test runs a table of cases: each row holds a call and its expected
 * text, and printed() runs the call and hands back what it wrote. Values that hold sequences get
 * tests of their own, because they must be built before the call and finalized or unloaned after
 * it. In the expected texts each level is three spaces, starting from the level given as the last
 * argument, and nested members stand under a heading line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "builtin/PrintLines.h"
#include "dds_c/dds_c_builtin.h"

namespace {

// One row of the table. The pointers refer to string literals, so a row can be copied freely into
// the generator that GoogleTest keeps.
struct PrintCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // Called with no arguments when the test runs. A row therefore uses namespace-scope constants
    // or builds its value inside the lambda.
    std::function<void()> print;
    // The whole output, line ends and trailing blanks included; a partial match is not enough.
    const char *expected;
};

// Values shared by the cases below.
DDS_Locator_t makeLocator() {
    DDS_Locator_t locator;
    // Gives the fields defined values before the kind, port and address are set.
    DDS_Locator_t_initialize(&locator);
    locator.kind = DDS_LOCATOR_KIND_UDPv4;
    locator.port = 7400;
    // Each byte holds its own index, so a skipped or reordered byte shows up in the printed row 00
    // 01 02 ... 0f.
    for (int i = 0; i < DDS_LOCATOR_ADDRESS_LENGTH_MAX; ++i) {
        locator.address[i] = static_cast<DDS_Octet>(i);
    }
    return locator;
}

// Has no state of its own; it ties the parameter type to the suite name that TEST_P and the
// instantiation share.
class BuiltinQosPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(BuiltinQosPrint, WritesTheLinesInOrderAndAtTheirLevels) {
    EXPECT_EQ(GetParam().expected, printed(GetParam().print));
}

// Seconds and nanoseconds. The fraction is padded to nine digits, so 500 ns after 1 s reads
// 1.000000500 s and not 1.500 s.
const DDS_Duration_t kPeriod = {1, 500};
// The expected text shows just the kind, as its number 1. TRUE and 5 differ from zero on purpose
// for this check: they would be noticed if they were printed.
const DDS_DurabilityQosPolicy kDurability = {DDS_TRANSIENT_LOCAL_DURABILITY_QOS, DDS_BOOLEAN_TRUE, 5, {}};
// The history depth and the three limits are 1, -1, 2 and 3, all different, so two swapped members
// change the output. The -1 is expected as a plain signed number, not as a word.
const DDS_DurabilityServiceQosPolicy kDurabilityService = {{0, 0}, DDS_KEEP_ALL_HISTORY_QOS, 1, -1, 2, 3};
// The {9, 9} tolerance does not occur in the expected text; kind and scope both print as 1, each
// under its own enum name.
const DDS_DestinationOrderQosPolicy kOrder = {
    DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, {9, 9}};
// Coherent access is TRUE and ordered access FALSE, which tells the two lines apart. The last TRUE
// has no line in the expected text.
const DDS_PresentationQosPolicy kPresentation = {DDS_GROUP_PRESENTATION_QOS, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                                                 DDS_BOOLEAN_TRUE};
const DDS_ProductVersion_t kVersion = {7, 6, 0, 0};
// Protocol versions print as two-digit hex, 0x02 and 0x05, whereas the product version above
// prints in decimal.
const DDS_ProtocolVersion_t kProtocol = {2, 5};
// The second octet, 0xab, shows that hex digits come out in lower case, and 1 that a short value
// is padded to 0x01.
const DDS_VendorId_t kVendor = {{1, 0xab}};
// Arrays rather than literals, because the policy's members are plain char pointers and a literal
// does not convert to one in C++.
char kName[] = "reader";
char kRole[] = "role";
// Points at the two static arrays instead of heap strings, so this policy must not be passed to a
// call that frees its names.
const DDS_EntityNameQosPolicy kEntityName = {kName, kRole};

// The closing lambda turns each row's name into the test name, for example
// Printers/BuiltinQosPrint.WritesTheLinesInOrderAndAtTheirLevels/Duration. A new row needs nothing
// but an entry in this list.
INSTANTIATE_TEST_SUITE_P(
    Printers, BuiltinQosPrint,
    ::testing::Values(
        PrintCase{"Duration", [] { DDS_Duration_tPlugin_print(&kPeriod, "period", 1); },
                  "   period:\n"
                  "      1.000000500 s\n"},
        PrintCase{"Durability", [] { DDS_DurabilityQosPolicyPlugin_print(&kDurability, 0); },
                  "durability:\n"
                  "   kind:\n"
                  "      DDS_DurabilityQosPolicyKind: 1\n"},
        PrintCase{"DurabilityService",
                  [] { DDS_DurabilityServiceQosPolicyPlugin_print(&kDurabilityService, "durability_service", 0); },
                  "durability_service:\n"
                  "   service_cleanup_delay:\n"
                  "      0.000000000 s\n"
                  "   history_kind:\n"
                  "      DDS_HistoryQosPolicyKind: 1\n"
                  "   history_depth: 1\n"
                  "   max_samples: -1\n"
                  "   max_instances: 2\n"
                  "   max_samples_per_instance: 3\n"},
        PrintCase{"DestinationOrder", [] { DDS_DestinationOrderQosPolicyPlugin_print(&kOrder, 0); },
                  "destination_order:\n"
                  "   kind:\n"
                  "      DDS_DestinationOrderQosPolicyKind: 1\n"
                  "   scope:\n"
                  "      DDS_DestinationOrderQosPolicyScopeKind: 1\n"},
        PrintCase{"Presentation", [] { DDS_PresentationQosPolicyPlugin_print(&kPresentation, 0); },
                  "presentation:\n"
                  "   access_scope:\n"
                  "      DDS_PresentationQosPolicyAccessScopeKind: 2\n"
                  "   coherent_access: true\n"
                  "   ordered_access: false\n"},
        PrintCase{"EntityName", [] { DDS_EntityNameQosPolicyPlugin_print(&kEntityName, "subscription_name", 0); },
                  "subscription_name:\n"
                  "   name: \"reader\"\n"
                  "   role_name: \"role\"\n"},
        PrintCase{"Locator",
                  [] {
                      // Built when the case runs and kept alive until the printer has returned,
                      // since the printer gets a pointer to it.
                      DDS_Locator_t locator = makeLocator();
                      // The label is printed as given, index included. In the address line every
                      // byte is followed by a blank, which is why the expected text has two blanks
                      // after the colon and one before the line end.
                      DDS_Locator_tPlugin_print(&locator, "locator[0]", 0);
                  },
                  "locator[0]:\n"
                  "   kind: 1\n"
                  "   port: 7400\n"
                  "   address:  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n"},
        PrintCase{"ProductVersion", [] { DDS_ProductVersion_tPlugin_print(&kVersion, 0); },
                  "product_version:\n"
                  "   major: 7\n"
                  "   minor: 6\n"
                  "   release: 0\n"
                  "   revision: 0\n"},
        PrintCase{"ProtocolVersion", [] { DDS_ProtocolVersion_tPlugin_print(&kProtocol, 0); },
                  "rtps_protocol_version:\n"
                  "   major: 0x02\n"
                  "   minor: 0x05\n"},
        PrintCase{"VendorId", [] { DDS_VendorId_tPlugin_print(&kVendor, 0); },
                  "rtps_vendor_id:\n"
                  "   vendorId:\n"
                  "      [0]: 0x01\n"
                  "      [1]: 0xab\n"},
        // A NULL value: the heading, then NULL one level deeper.
        PrintCase{"NullDurability", [] { DDS_DurabilityQosPolicyPlugin_print(nullptr, 1); },
                  "   durability:\n      NULL\n"},
        PrintCase{"NullDuration", [] { DDS_Duration_tPlugin_print(nullptr, "lease_duration", 0); },
                  "lease_duration:\n   NULL\n"},
        PrintCase{"NullDestinationOrder", [] { DDS_DestinationOrderQosPolicyPlugin_print(nullptr, 0); },
                  "destination_order:\n   NULL\n"},
        PrintCase{"NullPresentation", [] { DDS_PresentationQosPolicyPlugin_print(nullptr, 0); },
                  "presentation:\n   NULL\n"},
        PrintCase{"NullDurabilityService",
                  [] { DDS_DurabilityServiceQosPolicyPlugin_print(nullptr, "durability_service", 0); },
                  "durability_service:\n   NULL\n"},
        PrintCase{"NullEntityName", [] { DDS_EntityNameQosPolicyPlugin_print(nullptr, "publication_name", 0); },
                  "publication_name:\n   NULL\n"},
        PrintCase{"NullLocatorWithoutLabel", [] { DDS_Locator_tPlugin_print(nullptr, nullptr, 0); }, "   NULL\n"},
        PrintCase{"NullProductVersion", [] { DDS_ProductVersion_tPlugin_print(nullptr, 0); },
                  "product_version:\n   NULL\n"},
        PrintCase{"NullProtocolVersion", [] { DDS_ProtocolVersion_tPlugin_print(nullptr, 0); },
                  "rtps_protocol_version:\n   NULL\n"},
        PrintCase{"NullVendorId", [] { DDS_VendorId_tPlugin_print(nullptr, 0); }, "rtps_vendor_id:\n   NULL\n"},
        PrintCase{"NullContentFilterProperty", [] { DDS_ContentFilterProperty_tPlugin_print(nullptr, 0); },
                  "content_filter_property:\n   NULL\n"},
        // A required label that is missing does not crash the printer.
        PrintCase{"EntityNameWithoutLabel", [] { DDS_EntityNameQosPolicyPlugin_print(&kEntityName, nullptr, 0); },
                  ":\n   name: \"reader\"\n   role_name: \"role\"\n"},
        PrintCase{"NullPropertyPrintsNothing", [] { DDS_PropertyQosPolicyPlugin_print(nullptr, 0); }, ""},
        PrintCase{"NullDataTagsPrintNothing", [] { DDS_DataTagQosPolicyPlugin_print(nullptr, 0); }, ""}),
    [](const ::testing::TestParamInfo<PrintCase> &info) { return std::string(info.param.name); });

TEST(BuiltinQosPrintSequences, PartitionNamesQuoteEachNameAndShowNullEntries) {
    // The entry in the middle is a NULL name within a valid array, a different case from the NULL
    // pointer to a name passed after the loop.
    const char *names[] = {"a*", nullptr, "b"};
    const std::string text = printed([&] {
        // Only the first name gets a label, so one run covers both forms: [0]: "a*" with a label
        // and a bare "b" without. Level 1 puts three blanks before each.
        for (int i = 0; i < 3; ++i) {
            DDS_PartitionQosPolicyPlugin_printPartitionName(&names[i], i == 0 ? "[0]" : nullptr, 1);
        }
        // Here the pointer to the name is itself NULL. It also prints NULL, at level 0 and hence
        // without indentation.
        DDS_PartitionQosPolicyPlugin_printPartitionName(nullptr, nullptr, 0);
    });
    // Four calls give four lines; the two NULL lines differ just in their indentation, 1 level
    // against 0.
    EXPECT_EQ("   [0]: \"a*\"\n   NULL\n   \"b\"\nNULL\n", text);
}

TEST(BuiltinQosPrintSequences, PropertiesListMaximumLengthAndEveryElement) {
    DDS_PropertyQosPolicy policy;
    // The sequence inside the policy must be in a valid state before its length can be changed.
    DDS_PropertyQosPolicy_initialize(&policy);
    // Length 2 and maximum 3 differ, so the two lines of the output cannot be confused. The second
    // element is left as the sequence made it and shows the initial values: NULL, NULL and false.
    ASSERT_TRUE(DDS_PropertySeq_ensure_length(&policy.value, 2, 3));
    DDS_Property_t *first = DDS_PropertySeq_get_reference(&policy.value, 0);
    // A heap copy, because the finalize call below frees the names the policy owns.
    first->name = DDS_String_dup("dds.a");
    first->value = nullptr;  // an empty slot still prints
    first->propagate = DDS_BOOLEAN_TRUE;
    // The text is taken as a string before the policy is finalized, so the comparison afterwards
    // does not touch released memory.
    const std::string text = printed([&] { DDS_PropertyQosPolicyPlugin_print(&policy, 0); });
    DDS_PropertyQosPolicy_finalize(&policy);
    EXPECT_EQ(
        "property:\n"
        "   maximum: 3\n"
        "   length: 2\n"
        "   name[0]: \"dds.a\"\n"
        "   value[0]: NULL\n"
        "   propagate[0]: true\n"
        "   name[1]: NULL\n"
        "   value[1]: NULL\n"
        "   propagate[1]: false\n",
        text);
}

TEST(BuiltinQosPrintSequences, DataTagsListNamesAndValues) {
    DDS_DataTags tags;
    DDS_DataTags_initialize(&tags);
    ASSERT_TRUE(DDS_TagSeq_ensure_length(&tags.tags, 1, 1));
    // Name and value are heap strings owned by the element; finalizing the tags releases them.
    DDS_TagSeq_get_reference(&tags.tags, 0)->name = DDS_String_dup("t");
    DDS_TagSeq_get_reference(&tags.tags, 0)->value = DDS_String_dup("v");
    // Starting at level 2 moves everything in by six blanks: the heading has six and the members
    // nine.
    const std::string text = printed([&] { DDS_DataTagQosPolicyPlugin_print(&tags, 2); });
    DDS_DataTags_finalize(&tags);
    EXPECT_EQ(
        "      data_tags:\n"
        "         maximum: 1\n"
        "         length: 1\n"
        "         name[0]: \"t\"\n"
        "         value[0]: \"v\"\n",
        text);
}

TEST(BuiltinQosPrintSequences, CompressionSettingsSitAtTheLevelOfRepresentation) {
    DDS_DataRepresentationQosPolicy policy;
    DDS_DataRepresentationQosPolicy_initialize(&policy);
    const DDS_DataRepresentationId_t ids[] = {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION};
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_from_array(&policy.value, ids, 2));
    // These print as the numbers 4, 5 and -1 under a heading of their own.
    policy.compression_settings = {DDS_COMPRESSION_ID_LZ4, 5, -1};
    // Shared by both ways of filling the sequence. The compression_settings heading has three
    // blanks like representation, so it is a sibling and not a member of it.
    const char *expected =
        "   representation:\n"
        "      value:\n"
        "         [0]: 0\n"
        "         [1]: 2\n"
        "   compression_settings:\n"
        "      compression_ids: 4\n"
        "      writer_compression_level: 5\n"
        "      writer_compression_threshold: -1\n";
    EXPECT_EQ(expected, printed([&] { DDS_DataRepresentationQosPolicyPlugin_print(&policy, 1); }));
    // Releases the copied ids, so that the same sequence can take a lent buffer next.
    DDS_DataRepresentationQosPolicy_finalize(&policy);
    // A lent list of element pointers prints the same, without a contiguous buffer.
    DDS_DataRepresentationId_t lent[] = {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION};
    // One pointer per element. The sequence then has no single array to walk, and a printer that
    // relied on one would fail here. Both arrays must outlive the loan.
    DDS_DataRepresentationId_t *pointers[] = {&lent[0], &lent[1]};
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_loan_discontiguous(&policy.value, pointers, 2, 2));
    EXPECT_EQ(expected, printed([&] { DDS_DataRepresentationQosPolicyPlugin_print(&policy, 1); }));
    // Ends the loan instead of finalizing: the elements are on the stack and do not belong to the
    // sequence.
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_unloan(&policy.value));
    EXPECT_EQ("representation:\n   NULL\n", printed([] { DDS_DataRepresentationQosPolicyPlugin_print(nullptr, 0); }));
}

TEST(BuiltinQosPrintSequences, ContentFilterPropertyPrintsParametersFromEitherBuffer) {
    DDS_ContentFilterProperty_t property;
    DDS_ContentFilterProperty_t_initialize(&property);
    // Owned by the property and freed by finalize at the end. The other three strings stay at
    // their initial NULL and print as such.
    property.filter_expression = DDS_String_dup("x > %0");
    char first[] = "1";
    char *parameters[] = {first};
    // A discontiguous loan takes the address of each element. As an element is itself a char
    // pointer, that makes a char ** here.
    char **pointers[] = {&parameters[0]};
    const char *expected =
        "content_filter_property:\n"
        "   content_filter_topic_name: NULL\n"
        "   related_topic_name: NULL\n"
        "   filter_class_name: NULL\n"
        "   filter_expression: \"x > %0\"\n"
        "   expression_parameters:\n"
        "      [0]: \"1\"\n";
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&property.expression_parameters, parameters, 1, 1));
    EXPECT_EQ(expected, printed([&] { DDS_ContentFilterProperty_tPlugin_print(&property, 0); }));
    // A sequence holds one loan at a time, so the first must be given back before the second is
    // taken.
    ASSERT_TRUE(DDS_StringSeq_unloan(&property.expression_parameters));
    ASSERT_TRUE(DDS_StringSeq_loan_discontiguous(&property.expression_parameters, pointers, 1, 1));
    EXPECT_EQ(expected, printed([&] { DDS_ContentFilterProperty_tPlugin_print(&property, 0); }));
    // Must come before finalize, because the parameter lives on the stack and is not the
    // property's to free.
    ASSERT_TRUE(DDS_StringSeq_unloan(&property.expression_parameters));
    DDS_ContentFilterProperty_t_finalize(&property);
}

}  // namespace
