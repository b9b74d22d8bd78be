/*
 * Checks name resolution, both as a direct call and through a tracker that polls its names on a
 * thread of its own and reports changed addresses to a listener. The listener stores the reports
 * as text under a mutex, and the test thread waits until enough have arrived. Polls are asked for
 * explicitly, with a period too long to matter, so the number of reports can be predicted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/netio/DnsTracker.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// Shared between the tracker's thread, which adds reports, and the test thread, which reads them;
// the mutex guards reports.
struct Heard {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::string>>> reports;

    // Turns the addresses into text of its own during the call, so nothing points into the
    // tracker's array later. This happens before the lock is taken, which keeps the lock short.
    static void onChanged(void *data, const char *name, const DDS_Octet (*addresses)[16], DDS_Long count) {
        auto *self = static_cast<Heard *>(data);
        std::vector<std::string> texts;
        for (DDS_Long i = 0; i < count; ++i) {
            texts.push_back(addressText(addresses[i]));
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->reports.emplace_back(name, texts);
    }
    bool waitFor(std::size_t n) {
        // The lock is taken anew for each check and dropped in between, or onChanged could not add
        // the report that is awaited.
        return ddstest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return reports.size() >= n;
            },
            std::chrono::seconds(30));
    }
};

bool holds(const std::vector<std::string> &list, const std::string &item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(DnsTracker, ResolvesNumericNamesAndLocalhost) {
    DDS_Octet addresses[4][16];
    DDS_Long count = 0;
    ASSERT_TRUE(OVXNetioDnsTracker_resolve("10.0.0.1", addresses, 4, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(addressText(addresses[0]), "10.0.0.1");
    // localhost may have several addresses, so the count is left open and only the first one is
    // checked, which must be the IPv4 one.
    ASSERT_TRUE(OVXNetioDnsTracker_resolve("localhost", addresses, 4, &count));
    EXPECT_EQ(addressText(addresses[0]), "127.0.0.1");
    EXPECT_FALSE(OVXNetioDnsTracker_resolve("", addresses, 4, &count));
}

TEST(DnsTracker, ReportsTheAddressesOfATrackedNameOnItsThreadAndStops) {
    Heard heard;
    const OVXNetioDnsTrackerListener listener{&heard, Heard::onChanged};
    // An hour between polls means that no timed poll falls into the test; pollNow decides when
    // names are looked up.
    const OVXNtpTime hour{3600, 0};
    OVXNetioDnsTracker *tracker = OVXNetioDnsTracker_new(&hour, &listener, nullptr, nullptr);
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(OVXNetioDnsTracker_addName(tracker, "localhost"));
    ASSERT_TRUE(OVXNetioDnsTracker_addName(tracker, "2001:db8::1"));
    OVXNetioDnsTracker_pollNow(tracker);
    ASSERT_TRUE(heard.waitFor(2));
    {
        std::lock_guard<std::mutex> lock(heard.mutex);
        // The two reports may come in either order, so each is matched to its expected address by
        // its name.
        for (const auto &report : heard.reports) {
            EXPECT_TRUE(holds(report.second, report.first == "localhost" ? "127.0.0.1" : "2001:db8::1"))
                << report.first;
        }
    }
    DDS_Octet addresses[4][16];
    DDS_Long count = 0;
    ASSERT_TRUE(OVXNetioDnsTracker_getAddresses(tracker, "2001:db8::1", addresses, 4, &count));
    EXPECT_EQ(count, 1);

    // Unchanged addresses are not reported again.
    OVXNetioDnsTracker_pollNow(tracker);
    ASSERT_TRUE(OVXNetioDnsTracker_removeName(tracker, "2001:db8::1"));
    EXPECT_FALSE(OVXNetioDnsTracker_removeName(tracker, "2001:db8::1"));
    EXPECT_FALSE(OVXNetioDnsTracker_getAddresses(tracker, "2001:db8::1", addresses, 4, &count));
    OVXNetioDnsTracker_delete(tracker);
    // Two names were reported once each. A third report would mean that the second poll had
    // repeated addresses that did not change.
    EXPECT_EQ(heard.reports.size(), 2u);
}

// A period of zero is refused both at creation and later. The refused change must leave the period
// of one second in place, which the last reads confirm, and an infinite period is allowed.
TEST(DnsTracker, ThePeriodIsSettableAndMustBePositive) {
    LogCapture log;
    const OVXNtpTime zero{0, 0};
    EXPECT_EQ(OVXNetioDnsTracker_new(&zero, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("positive"));

    OVXNetioDnsTracker *tracker = OVXNetioDnsTracker_new(&OVX_NTP_TIME_INFINITE, nullptr, nullptr, "rDnsT");
    ASSERT_NE(tracker, nullptr);
    OVXNtpTime period{};
    ASSERT_TRUE(OVXNetioDnsTracker_getPeriod(tracker, &period));
    EXPECT_EQ(period.sec, OVX_NTP_TIME_INFINITE.sec);
    const OVXNtpTime second{1, 0};
    ASSERT_TRUE(OVXNetioDnsTracker_setPeriod(tracker, &second));
    EXPECT_FALSE(OVXNetioDnsTracker_setPeriod(tracker, &zero));
    ASSERT_TRUE(OVXNetioDnsTracker_getPeriod(tracker, &period));
    EXPECT_EQ(period.sec, 1);
    EXPECT_EQ(period.frac, 0u);
    OVXNetioDnsTracker_delete(tracker);
}

}  // namespace
