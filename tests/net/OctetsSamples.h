// Roles that exchange octets samples carrying their index: the topic, the
// sample of each index, writing a run of them and taking them back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dds_c/dds_c.h"

namespace nettest {

// The octets type registered with participant and a topic of it named
// name; NULL when either fails (or participant is NULL).
DDS_Topic *octetsTopic(DDS_DomainParticipant *participant, const char *name);

// An octets writer (reader) of topic in a publisher (subscriber) of its
// own, with the default QoS as tweak changes it, its untyped form into
// *untyped; NULL when participant or topic is NULL or a creation fails.
DDS_OctetsDataWriter *octetsWriter(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                   const std::function<void(DDS_DataWriterQos &)> &tweak, DDS_DataWriter **untyped);
DDS_OctetsDataReader *octetsReader(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                   const std::function<void(DDS_DataReaderQos &)> &tweak, DDS_DataReader **untyped);
// Reliable, KEEP_ALL history; a writer blocks up to maxBlockingSeconds
// while its history is full.
void reliableKeepAll(DDS_DataWriterQos &qos, DDS_Long maxBlockingSeconds);
void reliableKeepAll(DDS_DataReaderQos &qos);

// Sample index of size octets (at least 4): its index, then a pattern of
// its own, so that a sample mixed with another's octets shows.
std::vector<DDS_Octet> indexedSample(std::uint32_t index, std::size_t size);

// Writes samples first .. first + count - 1, each of sizeOf(index) octets;
// at the first refused write says "WRITE FAILED index" and stops. Whether
// all were written.
bool writeIndexedSamples(DDS_OctetsDataWriter *writer, int first, int count,
                         const std::function<std::size_t(std::uint32_t)> &sizeOf);

// Takes what the reader holds and hands each valid sample to each; how
// many valid samples were taken.
int takeOctets(DDS_OctetsDataReader *reader, const std::function<void(const DDS_Octets &)> &each);
// The same for samples that carry an index (4 octets or more), with it.
int takeIndexed(DDS_OctetsDataReader *reader, const std::function<void(std::uint32_t index, const DDS_Octets &)> &each);

// How many indexed samples arrived and how many of them were whole.
struct IntactCount {
    int got = 0;
    int intact = 0;
};
// Takes indexed samples until count arrived or within passed, checking
// each against indexedSample(index, sizeOf(index)) and telling taken (when
// given) the index of each.
IntactCount takeIntact(DDS_OctetsDataReader *reader, int count, const std::function<std::size_t(std::uint32_t)> &sizeOf,
                       std::chrono::milliseconds within, const std::function<void(std::uint32_t)> &taken = {});

}  // namespace nettest
