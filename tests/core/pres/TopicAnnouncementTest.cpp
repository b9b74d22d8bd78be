// The process's topic announcements weighed against each other and against
// endpoints of other processes: each topic hears of the types its own name
// cannot take, once per other topic or remote endpoint, and of nothing
// announced under another topic name.
#include <gtest/gtest.h>

#include <string>

#include "core/pres/match/TopicAnnouncement.h"
#include "core/pres/service/PsService.h"

namespace {

// A domain no other test announces in: the bus is process-wide.
constexpr DDS_Long kDomain = 217;

struct Topic {
    int told = 0;
    PRESTopicAnnouncement *announcement = nullptr;

    static void onInconsistent(void *data, REDAWorker *) { ++static_cast<Topic *>(data)->told; }

    Topic(const void *owner, const char *name, const char *type) {
        const PRESTopicAnnouncementListener listener{this, onInconsistent};
        announcement = PRESTopicAnnouncement_announce(kDomain, nullptr, owner, name, type, &listener, nullptr);
    }
    ~Topic() { PRESTopicAnnouncement_withdraw(announcement); }
    Topic(const Topic &) = delete;
    Topic &operator=(const Topic &) = delete;
};

void noteRemote(std::uint32_t objectId, const char *topic, const char *type) {
    PRESPsRemoteEndpointRecord r;
    r.isWriter = true;
    r.guid = MIGRtpsGuid{0x0a0b0c0d, 1, 2, objectId};
    r.topicName = topic;
    r.typeName = type;
    PRESTopicAnnouncement_noteRemoteEndpoint(kDomain, nullptr, r, nullptr);
}

TEST(TopicAnnouncement, EachTopicHearsOnlyOfItsOwnName) {
    const int ownerA = 0, ownerB = 0;
    Topic squares(&ownerA, "Squares", "Shape");
    Topic circles(&ownerA, "Circles", "Shape");
    Topic squaresToo(&ownerB, "Squares", "Shape");
    ASSERT_NE(squares.announcement, nullptr);
    EXPECT_EQ(squares.told + circles.told + squaresToo.told, 0);

    // Another process's writer of Squares with another type: both Squares
    // topics hear of it, once, however often it is announced again.
    noteRemote(0x102, "Squares", "Triangle");
    noteRemote(0x102, "Squares", "Triangle");
    EXPECT_EQ(squares.told, 1);
    EXPECT_EQ(squaresToo.told, 1);
    EXPECT_EQ(circles.told, 0);
    // Consistent, or of a name no topic has: nothing.
    noteRemote(0x202, "Circles", "Shape");
    noteRemote(0x302, "Lines", "Triangle");
    EXPECT_EQ(circles.told, 0);

    {
        // A topic of a third participant with another type meets the two
        // of its name, not the one of another name.
        const int ownerC = 0;
        Topic squaresOther(&ownerC, "Squares", "Triangle");
        EXPECT_EQ(squaresOther.told, 2);
        EXPECT_EQ(squares.told, 2);
        EXPECT_EQ(squaresToo.told, 2);
        EXPECT_EQ(circles.told, 0);
    }
    // Withdrawn, it is weighed no more; the others of its name still are.
    noteRemote(0x402, "Squares", "Circle");
    EXPECT_EQ(squares.told, 3);
    EXPECT_EQ(squaresToo.told, 3);
}

}  // namespace
