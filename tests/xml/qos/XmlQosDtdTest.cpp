// The builtin document type declares every element a QoS profile may hold,
// so that a document the library saves validates when it is read back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/xml/qos/XmlQos.h"

namespace {

void collect(const ddsqos::Policy &table, std::set<std::string> &names) {
    for (std::size_t i = 0; i < table.count; ++i) {
        const ddsqos::Field &f = table.fields[i];
        names.insert(f.tag);
        if (f.kind == ddsqos::Kind::Struct) {
            collect(*f.nested, names);
        }
    }
}

TEST(XmlQosDtd, DeclaresEveryPolicyElement) {
    std::set<std::string> names = {"sec", "nanosec", "element", "initial_count", "max_count", "incremental_count",
                                   "high", "low", "base_name"};
    std::size_t count = 0;
    const ddsxmlqos::PolicyRow *rows = ddsxmlqos::policyRows(&count);
    for (std::size_t i = 0; i < count; ++i) {
        names.insert(rows[i].tag);
        collect(*rows[i].table(), names);
    }
    const std::string dtd = DDS_XML_DTD[0];
    std::string missing;
    for (const std::string &name : names) {
        if (dtd.find("<!ELEMENT " + name + " ") == std::string::npos) {
            missing += name + " ";
        }
    }
    EXPECT_EQ(missing, "");
}

}  // namespace
