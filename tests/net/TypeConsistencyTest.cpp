// Two processes of ours give the topic "Shapes" types that may not agree
// (TypeConsistencyRoles.h): the reader's type-consistency policy decides
// whether the pair matches, a refused pair is told to both endpoints as an
// incompatible QoS, and a type the topic cannot take to both topics as an
// inconsistent topic, counted once per remote endpoint. Nothing refused is
// reported delivered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

TEST(TypeConsistencyNet, ReaderPolicyDecidesAndRefusalsAreTold) {
    struct Case {
        const char *name;
        const char *writerShape;
        const char *writerType;
        const char *readerShape;
        const char *readerType;
        const char *consistency;
        bool matched;
        bool refused;       // incompatible, with the type-consistency policy
        bool inconsistent;  // on both topics
    };
    const Case cases[] = {
        {"same type", "long", "Shape", "long", "Shape", "disallow", true, false, false},
        {"long written, double read", "long", "Shape", "double", "Shape", "allow", false, true, true},
        {"optional member added, allowed", "optional", "Shape", "long", "Shape", "allow", true, false, false},
        {"optional member added, disallowed", "optional", "Shape", "long", "Shape", "disallow", false, true, false},
        {"other type name", "long", "Shape", "double", "Figure", "allow", false, true, true},
        {"keyed, built member by member: long written, double read", "sensor-long", "SensorReading", "sensor-double",
         "SensorReading", "allow", false, true, true},
        {"keyed, built member by member: the same", "sensor-double", "SensorReading", "sensor-double", "SensorReading",
         "disallow", true, false, false},
        {"keyed, built member by member: value optional on one side", "sensor-optional", "SensorReading",
         "sensor-double", "SensorReading", "allow", false, true, true},
    };
    // Every case in a domain of its own, all at once.
    const int base = 1 + getpid() % 150;
    struct Pair {
        std::unique_ptr<Child> writer;
        std::unique_ptr<Child> reader;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const std::string domain = std::to_string(base + static_cast<int>(i));
        // Built in place: a copied Child would end its process.
        pairs.push_back(
            Pair{std::unique_ptr<Child>(new Child(spawnChild("tc-writer", {domain, c.writerShape, c.writerType}))),
                 std::unique_ptr<Child>(
                     new Child(spawnChild("tc-reader", {domain, c.readerShape, c.readerType, c.consistency})))});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string status =
            std::string("STATUS ") + (c.matched ? "1" : "0") + " " +
            (c.refused ? "1 " + std::to_string(DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID) : std::string("0 0")) +
            " " + (c.inconsistent ? "1" : "0");
        Child &writer = *pairs[i].writer;
        Child &reader = *pairs[i].reader;
        if (c.matched) {
            EXPECT_EQ(lineStarting(writer, "ACKED", 25000), "ACKED 0");
            EXPECT_EQ(lineStarting(reader, "GOT", 25000), "GOT 3 6");
        }
        // A refused writer was never matched: it wrote nothing, so nothing
        // was reported delivered.
        EXPECT_EQ(lineStarting(writer, "STATUS", 25000), status);
        EXPECT_EQ(lineStarting(reader, "STATUS", 25000), status);
        EXPECT_EQ(reader.wait(10000), 0);
        EXPECT_EQ(writer.wait(10000), 0);
    }
}

}  // namespace
