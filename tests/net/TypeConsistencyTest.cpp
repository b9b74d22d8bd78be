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
        // Both participants' kind (TypeConsistencyRoles.h).
        const char *participants;
        bool matched;
        bool refused;       // incompatible, with the type-consistency policy
        bool inconsistent;  // on both topics
    };
    const Case cases[] = {
        {"same type", "long", "Shape", "long", "Shape", "disallow", "default", true, false, false},
        {"long written, double read", "long", "Shape", "double", "Shape", "allow", "default", false, true, true},
        {"optional member added, allowed", "optional", "Shape", "long", "Shape", "allow", "default", true, false,
         false},
        {"optional member added, disallowed", "optional", "Shape", "long", "Shape", "disallow", "default", false, true,
         false},
        {"other type name", "long", "Shape", "double", "Figure", "allow", "default", false, true, true},
        {"keyed, built member by member: long written, double read", "sensor-long", "SensorReading", "sensor-double",
         "SensorReading", "allow", "default", false, true, true},
        {"keyed, built member by member: the same", "sensor-double", "SensorReading", "sensor-double", "SensorReading",
         "disallow", "default", true, false, false},
        {"keyed, built member by member: value optional on one side", "sensor-optional", "SensorReading",
         "sensor-double", "SensorReading", "allow", "default", false, true, true},
        // A string member may make the minimal identifier a hash that only
        // the full type object explains: the types are still weighed.
        {"keyed, with a string: long written, double read", "sensor-long-unit", "SensorReading", "sensor-double-unit",
         "SensorReading", "allow", "default", false, true, true},
        {"keyed, with a string: double written, long read", "sensor-double-unit", "SensorReading", "sensor-long-unit",
         "SensorReading", "allow", "default", false, true, true},
        {"keyed, with a long long: long written, double read", "sensor-long-ll", "SensorReading", "sensor-double-ll",
         "SensorReading", "allow", "default", false, true, true},
        {"keyed, with a string: members optional on one side", "sensor-optional-unit", "SensorReading",
         "sensor-double-unit", "SensorReading", "allow", "default", false, true, true},
        {"keyed, with a string: the same", "sensor-double-unit", "SensorReading", "sensor-double-unit", "SensorReading",
         "disallow", "default", true, false, false},
        // Types named by identifiers alone: never matched on the name; once
        // learned through type lookup, weighed.
        {"types not announced, not looked up", "sensor-long-unit", "SensorReading", "sensor-double-unit",
         "SensorReading", "allow", "silent", false, false, false},
        {"types not announced, looked up: refused", "sensor-long-unit", "SensorReading", "sensor-double-unit",
         "SensorReading", "allow", "silent-lookup", false, true, true},
        {"types not announced, looked up: an optional member added", "optional", "Shape", "long", "Shape", "allow",
         "silent-lookup", true, false, false},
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
        pairs.push_back(Pair{std::unique_ptr<Child>(new Child(
                                 spawnChild("tc-writer", {domain, c.writerShape, c.writerType, c.participants}))),
                             std::unique_ptr<Child>(new Child(spawnChild(
                                 "tc-reader", {domain, c.readerShape, c.readerType, c.consistency, c.participants})))});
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

// A recorder or a bridge of another process, which knows a topic only from
// discovery, builds its reader or writer from the type the other side's
// DCPSPublication or DCPSSubscription sample carries, under the default
// resource limits: the type object and a type code made from it.
TEST(TypeConsistencyNet, ARecorderBuildsItsEndpointFromTheDiscoveredType) {
    const struct {
        const char *name;
        const char *role;  // of the other side
        const char *shape;
        const char *mode;
    } cases[] = {
        {"writer's type from XML", "tc-writer", "xml-unit", "pub"},
        {"writer's type from the type-code factory", "tc-writer", "sensor-double-unit", "pub"},
        {"reader's type from XML", "tc-reader", "xml-unit", "sub"},
        {"reader's type from the type-code factory", "tc-reader", "sensor-double-unit", "sub"},
    };
    const int base = 151 + getpid() % 70;
    struct Pair {
        std::unique_ptr<Child> other;
        std::unique_ptr<Child> recorder;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string domain = std::to_string(base + static_cast<int>(i));
        std::vector<std::string> args = {domain, cases[i].shape, "SensorReading"};
        if (std::string(cases[i].role) == "tc-reader") {
            args.push_back("allow");
        }
        pairs.push_back(Pair{std::unique_ptr<Child>(new Child(spawnChild(cases[i].role, args))),
                             std::unique_ptr<Child>(new Child(spawnChild("tc-recorder", {domain, cases[i].mode})))});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Child &other = *pairs[i].other;
        Child &recorder = *pairs[i].recorder;
        EXPECT_EQ(lineStarting(recorder, "TYPE", 25000), "TYPE SensorReading id,value,unit 1");
        Child &reader = std::string(cases[i].mode) == "pub" ? recorder : other;
        Child &writer = std::string(cases[i].mode) == "pub" ? other : recorder;
        EXPECT_EQ(lineStarting(writer, "ACKED", 25000), "ACKED 0");
        EXPECT_EQ(lineStarting(reader, "GOT", 25000), "GOT 3 6");
        EXPECT_EQ(recorder.wait(20000), 0);
        EXPECT_EQ(other.wait(20000), 0);
    }
}

}  // namespace
