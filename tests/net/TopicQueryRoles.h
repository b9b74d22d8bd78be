// The peer roles of the cross-process topic-query tests: DDS participants
// of their own processes that find each other by discovery on the wire
// (UDPv4 over loopback) and share the keyed-string topic "QueriedSquares".
// They wait for each other through files in a directory DIR they share.
//
//   tq-writer DIR DOMAIN NAME READERS
//
// A volatile, reliable writer that answers topic queries writes 100 samples
// over the instances k0 to k9 ("NAME-v<i>") before its participant knows of
// any other (it starts without peers and refuses unknown ones), prints
// "WRITTEN", adds the loopback peer, and once READERS readers matched
// prints "MATCHED" and makes the file DIR/NAME-matched. When the file
// DIR/done exists (or 60 s passed) it prints "REQUESTS n zero", the service
// requests its application's reader of "DDSServiceRequest" holds under
// another participant's channel writer and under a zero GUID, and ends.
//
//   tq-reader DIR DOMAIN
//
// Four readers on one subscriber: "k3" and "all" with topic queries
// (selecting key = 'k3', and the whole history), "none" without, and
// "gone" whose query (the whole history) is deleted as soon as it is made.
// Once the readers matched and DIR/first-matched exists it creates the
// queries and prints "QUERIED", then, when the replies came (or 15 s
// passed) and a second more, one line per reader: "K3 total flagged keys
// [k3]", "ALL total flagged keys", "NONE total" and "GONE total" (flagged:
// samples marked as replies to that reader's own query; keys: how many
// distinct keys, and "k3" when that was among them). It then deletes the
// k3 query, makes DIR/deleted, prints "DELETED", and once its readers
// matched a second writer (DIR/late-matched exists) and that writer's
// replies came (or 15 s passed) and a second more, prints what came since:
// "LATE_K3 n", "LATE_ALL n flagged" and "LATE_NONE n" (none and gone
// together). It ends when DIR/done exists (or 60 s passed).
//
//   tq-plain DIR DOMAIN
//
// A reader without a query in a participant of its own, of index 4 and
// without builtin channels: prints "PLAIN n", the samples it received, once
// DIR/done exists (or 60 s passed).
#pragma once

#include <string>

#include <functional>

#include "dds_c/dds_c.h"

namespace nettest {

// A role's participant on UDPv4 over loopback with the keyed-string topic
// topicName, deleted with it. isolated: without peers, refusing the
// participants it does not know; plain: of index 4, without builtin
// channels; leaseMs (when positive): its participant lease.
struct ChannelSide {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    ChannelSide(DDS_DomainId_t domain, const char *topicName, bool isolated, bool plain = false, int leaseMs = 0);
    ChannelSide(const ChannelSide &) = delete;
    ChannelSide &operator=(const ChannelSide &) = delete;
    ~ChannelSide();
    // A reliable writer or reader of the topic in a group of its own, with
    // the changes tweak makes to the group's default QoS.
    DDS_KeyedStringDataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &tweak) const;
    DDS_DataReader *makeReader(const std::function<void(DDS_DataReaderQos &)> &tweak) const;
};

// Runs a role of the list above; -1 when role is none of them.
int topicQueryRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
