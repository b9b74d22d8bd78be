// An endpoint discovery plug-in for the tests: it keeps its handle and
// records, in order, the events the participant raises to it ("writer+
// TOPIC" for a local writer enabled, "reader~ TOPIC" for a reader changed,
// "writer-" for one deleted, "remote+ NAME", "remote-"), with the last
// local endpoint key and the keys of the remote participants it heard of.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_discovery_plugin.h"
#include "support/Fixture.h"

namespace testplugin {

// Turns the participant's C callbacks into a list of strings a test can search. slots() builds a
// table of captureless lambdas that the constructor stores in record; when one is called it gets
// the address of record, and self() leads from there back to this object. Nearly all of them end
// in add(), which appends under mutex, and has() and waitFor() read under the same mutex, so a
// test may poll while another thread records. The object must stay at its address for as long as
// callbacks can arrive.
struct RecordingEndpointPlugin {
    KLUV_Discovery_EndpointPlugin record;  // first: the participant passes its address
    KLUV_Discovery_PluginHandle handle = nullptr;
    int registered = 0;
    mutable std::mutex mutex;
    std::vector<std::string> events;
    // Overwritten by local writer and reader events only; participant events pass no key and leave
    // it as it was.
    DDS_BuiltinTopicKey_t lastLocalKey{};
    // One entry for each remote participant enabled, in order. Deletion removes nothing, so a
    // participant that comes back appears twice.
    std::vector<DDS_BuiltinTopicKey_t> remoteParticipants;

    RecordingEndpointPlugin() : record(slots()) {}
    // A copy would have its own record at another address, while callbacks would go on reaching
    // the original.
    RecordingEndpointPlugin(const RecordingEndpointPlugin &) = delete;
    RecordingEndpointPlugin &operator=(const RecordingEndpointPlugin &) = delete;

    // Compares whole strings: "writer+" does not match "writer+ Square". Events from before the
    // call count too.
    bool has(const std::string &event) const {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string &e : events) {
            if (e == event) {
                return true;
            }
        }
        return false;
    }
    // Waits (bounded) until event was recorded.
    bool waitFor(const std::string &event, int timeoutMs = 10000) {
        // has() takes and drops the mutex at each check, so callbacks can record between checks.
        return ddstest::waitFor([&] { return has(event); }, std::chrono::milliseconds(timeoutMs));
    }

private:
    // Works only while record sits at offset 0; a member or a virtual function placed ahead of it
    // would break the cast.
    static RecordingEndpointPlugin *self(KLUV_Discovery_EndpointPlugin *r) {
        return reinterpret_cast<RecordingEndpointPlugin *>(r);
    }
    // Event and key change under one lock, so whoever sees the event finds a key at least as new.
    // The key is copied, so the caller's pointer need not outlive the callback.
    void add(std::string event, const DDS_BuiltinTopicKey_t *key = nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
        if (key != nullptr) {
            lastLocalKey = *key;
        }
    }
    // A null name becomes empty text, which gives an event such as "writer+ " with its trailing
    // blank.
    static std::string text(const char *s) { return s != nullptr ? s : ""; }

    static KLUV_Discovery_EndpointPlugin slots() {
        KLUV_Discovery_EndpointPlugin r{};
        // Cookies are equal only when they are the same pointer; 1 means different and gives no
        // ordering.
        r.compare_cookies = [](const void *a, const void *b) -> DDS_Long { return a == b ? 0 : 1; };
        r.on_registered = [](KLUV_Discovery_EndpointPlugin *p, KLUV_Discovery_PluginHandle h) {
            self(p)->handle = h;
            ++self(p)->registered;
        };
        r.on_after_remote_participant_enabled = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                                   const DDS_ParticipantBuiltinTopicData *d) {
            {
                // The key goes in before the event, so a test that waited for "remote+ NAME" finds
                // it. The inner block must end before add(), which locks the same non-recursive
                // mutex and would otherwise deadlock.
                std::lock_guard<std::mutex> lock(self(p)->mutex);
                self(p)->remoteParticipants.push_back(d->key);
            }
            self(p)->add("remote+ " + text(d->participant_name.name));
        };
        r.on_before_remote_participant_unregistered = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                                         const DDS_BuiltinTopicKey_t *, void *,
                                                         void *) { self(p)->add("remote~"); };
        r.on_before_remote_participant_deleted = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                                    const DDS_BuiltinTopicKey_t *, void *) { self(p)->add("remote-"); };
        r.get_plugin_information = [](KLUV_Discovery_EndpointPlugin *, void *, void *) -> DDS_Long { return 0; };
        r.on_after_local_participant_enabled = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                                  const DDS_ParticipantBuiltinTopicData *) { self(p)->add("local+"); };
        r.on_before_local_participant_deleted = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                                   const DDS_BuiltinTopicKey_t *) { self(p)->add("local-"); };
        r.on_after_local_writer_enabled = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_PublicationBuiltinTopicData *d) {
            self(p)->add("writer+ " + text(d->topic_name), &d->key);
        };
        r.on_after_local_writer_changed = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_PublicationBuiltinTopicData *d) {
            self(p)->add("writer~ " + text(d->topic_name), &d->key);
        };
        // Only the key arrives on deletion, so the event carries no topic and lastLocalKey tells
        // which writer it was.
        r.on_after_local_writer_deleted = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_BuiltinTopicKey_t *key) { self(p)->add("writer-", key); };
        r.on_after_local_reader_enabled = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_SubscriptionBuiltinTopicData *d) {
            self(p)->add("reader+ " + text(d->topic_name), &d->key);
        };
        r.on_after_local_reader_changed = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_SubscriptionBuiltinTopicData *d) {
            self(p)->add("reader~ " + text(d->topic_name), &d->key);
        };
        r.on_after_local_reader_deleted = [](KLUV_Discovery_EndpointPlugin *p, void *,
                                             const DDS_BuiltinTopicKey_t *key) { self(p)->add("reader-", key); };
        r.delete_plugin = nullptr;
        return r;
    }
};

// A change info (its stamp is not read by this library's discovery).
inline KLUV_Discovery_ChangeInfo aChange() {
    KLUV_Discovery_ChangeInfo c{};
    // One second plus 500000000 nanoseconds, that is 1.5 s.
    c.timestamp = DDS_Time_t{1, 500000000};
    return c;
}

}  // namespace testplugin
