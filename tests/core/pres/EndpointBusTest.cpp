// The endpoint bus's lookups by topic: the endpoints of one topic, kind and
// domain, in the order they were announced, and none once unannounced; a
// topic's name is the bus's own, whichever endpoint goes first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pres/match/EndpointBus.h"

namespace {

// A domain no other test of the process uses: the bus is process-wide.
constexpr DDS_Long kDomain = 231;

void pairNothing(void *, void *, bool) {}

struct Endpoint {
    std::string name;
    std::string topic;  // the entry's name is the endpoint's own
    PRESEndpointBusEntry entry{};

    Endpoint(const char *n, const char *t, bool isWriter, DDS_Long domain = kDomain) : name(n), topic(t) {
        entry.domainId = domain;
        entry.isWriter = isWriter;
        entry.endpoint = this;
        entry.pair = pairNothing;
        entry.owner = nullptr;
        entry.refresh = nullptr;
        entry.topicName = topic.c_str();
    }
};

std::vector<std::string> ofTopic(const char *topic, bool writers, DDS_Long domain = kDomain) {
    std::vector<std::string> names;
    PRESEndpointBus_forEachOfTopic(domain, writers, topic, [&](void *e) {
        names.push_back(static_cast<Endpoint *>(e)->name);
        return true;
    });
    return names;
}

TEST(EndpointBus, TheEndpointsOfATopicAreFoundInTheOrderAnnounced) {
    Endpoint w1("w1", "A", true), r1("r1", "A", false), wb("wb", "B", true), w2("w2", "A", true),
        other("other", "A", true, kDomain + 1);
    for (Endpoint *e : {&w1, &r1, &wb, &w2, &other}) {
        ASSERT_TRUE(PRESEndpointBus_announce(&e->entry));
    }
    EXPECT_EQ(ofTopic("A", true), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_EQ(ofTopic("A", false), std::vector<std::string>{"r1"});
    EXPECT_EQ(ofTopic("B", true), std::vector<std::string>{"wb"});
    EXPECT_TRUE(ofTopic("C", true).empty());
    EXPECT_EQ(ofTopic("A", true, kDomain + 1), std::vector<std::string>{"other"});
    // A visit that answers false ends the walk.
    int visited = 0;
    PRESEndpointBus_forEachOfTopic(kDomain, true, "A", [&](void *) { return ++visited < 1; });
    EXPECT_EQ(visited, 1);

    EXPECT_TRUE(PRESEndpointBus_unannounce(&w1.entry));
    EXPECT_EQ(ofTopic("A", true), std::vector<std::string>{"w2"});
    EXPECT_TRUE(PRESEndpointBus_unannounce(&wb.entry));
    EXPECT_TRUE(ofTopic("B", true).empty());
    // Announced again, it comes last.
    ASSERT_TRUE(PRESEndpointBus_announce(&w1.entry));
    EXPECT_EQ(ofTopic("A", true), (std::vector<std::string>{"w2", "w1"}));
    for (Endpoint *e : {&w1, &r1, &w2, &other}) {
        EXPECT_TRUE(PRESEndpointBus_unannounce(&e->entry));
    }
    EXPECT_TRUE(ofTopic("A", true).empty());
}

TEST(EndpointBus, ATopicOutlivesTheEndpointThatFirstNamedIt) {
    const char *topic = "a topic name too long to be kept in place";
    auto first = std::make_unique<Endpoint>("first", topic, true);
    Endpoint second("second", topic, true);
    ASSERT_TRUE(PRESEndpointBus_announce(&first->entry));
    ASSERT_TRUE(PRESEndpointBus_announce(&second.entry));
    EXPECT_TRUE(PRESEndpointBus_unannounce(&first->entry));
    first.reset();
    EXPECT_EQ(ofTopic(topic, true), std::vector<std::string>{"second"});
    EXPECT_TRUE(PRESEndpointBus_unannounce(&second.entry));
}

}  // namespace
