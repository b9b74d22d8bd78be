// One interface list read from properties: its entries trimmed, the two
// property names, and the count and allocation flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_transport.h"

namespace {

struct Properties {
    DDS_PropertyQosPolicy policy;
    Properties(std::initializer_list<std::pair<const char *, const char *>> entries) {
        DDS_PropertyQosPolicy_initialize(&policy);
        for (const auto &[name, value] : entries) {
            // The last argument marks the property as not propagated to other participants; it is
            // meant for local lookup.
            DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE);
        }
    }
    ~Properties() { DDS_PropertyQosPolicy_finalize(&policy); }
};

// Copies the C strings so they can be compared by content. The list must hold at least length
// non-null entries.
std::vector<std::string> entries(char **list, DDS_Long length) { return std::vector<std::string>(list, list + length); }

TEST(InterfaceList, EntriesAreTrimmedAndTheShortNameWins) {
    // Both names are present, so the result shows which one is read. The spaces around lo and eth0
    // must go, and the last entry has none to trim.
    Properties p{{"udp.parent.allow_interfaces", " lo , eth0,10.0.0.*"},
                 {"udp.parent.allow_interfaces_list", "ignored"}};
    char **list = nullptr;
    DDS_Long length = -1;
    // Starts at 2 to show that the count is overwritten: adding the three entries would give 5.
    DDS_Long count = 2;
    DDS_Boolean allocated = DDS_BOOLEAN_FALSE;
    // The prefix is joined to either name with a dot, so udp and parent.allow_interfaces find
    // udp.parent.allow_interfaces.
    ASSERT_TRUE(KLUV_Transport_Support_parse_interface_list(&length, &list, &count, &allocated, &p.policy, "udp",
                                                            "parent.allow_interfaces", "parent.allow_interfaces_list"));
    EXPECT_EQ(entries(list, length), (std::vector<std::string>{"lo", "eth0", "10.0.0.*"}));
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(allocated);
    // Takes the addresses of both variables so it can reset them, which leaves them ready for the
    // second parse below.
    KLUV_Transport_Support_finalize_interface_list(&list, &length);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(length, 0);

    // The list name alone, without a prefix; count and flag may be NULL.
    Properties q{{"parent.deny_interfaces_list", "wlan0"}};
    ASSERT_TRUE(KLUV_Transport_Support_parse_interface_list(&length, &list, nullptr, nullptr, &q.policy, nullptr,
                                                            "parent.deny_interfaces", "parent.deny_interfaces_list"));
    EXPECT_EQ(entries(list, length), (std::vector<std::string>{"wlan0"}));
    KLUV_Transport_Support_finalize_interface_list(&list, &length);
}

TEST(InterfaceList, AbsentPropertiesChangeNothing) {
    Properties p{{"other", "x"}};
    char *kept[] = {nullptr};
    char **list = kept;
    DDS_Long length = 1;
    DDS_Long count = 0;
    // Finding neither property counts as success; the caller sees it from the untouched outputs.
    ASSERT_TRUE(KLUV_Transport_Support_parse_interface_list(&length, &list, &count, nullptr, &p.policy, nullptr,
                                                            "parent.allow_interfaces", "parent.allow_interfaces_list"));
    EXPECT_EQ(list, kept);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(count, 0);
    // Unlike count and the flag, the length output is required, and a null one is refused.
    EXPECT_FALSE(
        KLUV_Transport_Support_parse_interface_list(nullptr, &list, &count, nullptr, &p.policy, nullptr, "a", "b"));
}

}  // namespace
