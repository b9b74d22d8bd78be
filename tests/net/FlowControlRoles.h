// The peer roles of the flow-control tests: keyed-string writers and one
// reader, each a participant of its own process found by discovery, over
// the default transports ("default": shared memory between processes of
// the host), UDPv4 alone ("udpv4") or shared memory alone ("shmem").
//
//   fc-writer DOMAIN MODE INDEX INSTANCES ROUNDS PACE_MS REPS
//
// For each repetition r (topic "Flow<r>") a reliable, transient-local
// KEEP_LAST 5 writer waits for the reader, writes ROUNDS rounds over
// INSTANCES instances (keys "w<INDEX>-<i>", values the round's number),
// waiting for the first round's acknowledgment (then it prints
// "STREAMING r"), sleeping PACE_MS between rounds, prints "ACKED r rc" with the result of
// waiting for the acknowledgments (10 s at most), and waits for the reader
// to go before the next repetition.
//
//   fc-reader DOMAIN MODE INSTANCES,... ROUNDS REPS
//
// For each repetition a reliable, transient-local reader keeping all of the
// topic, taking every 10 ms. It prints "READY r" once it matched every
// writer (one per entry of the list, writer i with that many instances),
// then, once every instance's last round arrived and every sample written
// arrived or was counted lost (or 30 s passed), "REP r LAST l SAMPLES s
// LOST n REASON k": the instances whose last value arrived, the samples
// taken, and the reader's sample-lost count and last reason.
//
//   fc-paced-writer DOMAIN MODE SAMPLES SIZE MAX ADDED PERIOD_MS BYTES_PER_TOKEN HOLD_MS [MAX_SAMPLES]
//
// Makes the flow controller "paced" (MAX tokens, ADDED per period of
// PERIOD_MS, unused ones leaking; PERIOD_MS 0: on demand) and a reliable
// KEEP_ALL asynchronous writer on it of topic "Paced", waits for the
// reader and for its acknowledgment of a first sample (key "warm"; on
// demand, triggered), writes SAMPLES samples of SIZE characters (key "k", the value
// starting with the sample's number) and prints "TIMEOUTS n" and "WRITTEN
// t". With MAX_SAMPLES the history holds that many and a write blocks
// 100 ms at most: one that times out is counted and tried again. On demand, it
// waits HOLD_MS, prints "TRIGGER t" and triggers the controller once. Then
// "ACKED rc" (acknowledgments waited for up to 60 s). Times t are the
// steady clock's nanoseconds, which every process of the host shares.
//
//   fc-paced-reader DOMAIN MODE SAMPLES SIZE
//
// A reliable KEEP_ALL reader of "Paced": "READY" once matched, then, once
// SAMPLES of key "k" arrived (60 s at most), "ARRIVED n FIRST t LAST t INTACT k": the
// first and last arrival and the samples that came whole and in order.
//
//   fc-async-writer DOMAIN SAMPLES SIZE
//
// Prints "REFUSED 1" when a publisher that disables asynchronous writing
// refuses an asynchronous writer, then "THREADS n" (the process's
// asynchronous publisher threads) before and after it makes a reliable
// KEEP_ALL asynchronous writer of "Paced" on the on-demand controller
// "held". A second such writer, once matched, writes three samples of key
// "dropped" and is deleted untriggered: "DROPPED rc". Once the reader
// acknowledged a first sample (key "warm",
// triggered), it writes SAMPLES samples as fc-paced-writer does and prints
// "HELD w p": what the writer's and the publisher's waits for asynchronous
// publishing answer within 300 ms, untriggered; then triggers once and
// prints "PUBLISHED w p" (60 s at most) and "ACKED rc". Once the reader
// went, it deletes the writer and its publisher: "GONE ok THREADS n".
//
//   fc-repair-writer DOMAIN
//
// Over UDPv4, a reliable asynchronous writer of "Paced" (heartbeats every
// 100 ms) on the controller "gate", one token a trigger in a bucket of one.
// Once the reader acknowledged a first sample (key "warm", triggered), it
// drops every datagram of the domain's ports, writes sample 0 as
// fc-paced-writer does and triggers (the send is lost), lets datagrams
// through again 300 ms later, waits 1.5 s, prints "TRIGGER t" and triggers
// once more, then "ACKED rc". Exits 77 without nftables.
//
//   fc-sched-writer DOMAIN POLICY     (POLICY: rr, edf, hpf or hpf-params)
//
// Two reliable asynchronous writers of topic "Sched" on one on-demand
// controller "sched" of POLICY: A (priority 1, latency budget 5 s) and B
// (priority 5, no budget). Once both matched and a first sample of each
// (key "warm") was acknowledged, A writes "A0".."A3", then B "B0".."B3",
// all to key "k" (with hpf-params, A's with a priority of 9 in their
// write parameters); one trigger, "TRIGGERED", then "ACKED a b".
//
//   fc-sched-reader DOMAIN
//
// A reliable reader of "Sched": "ORDER v..." with the values of key "k" in
// the order they arrived, once all eight did (60 s at most).
//
//   fc-disc-writer DOMAIN MODE HOLD_MS     (MODE: sync or async)
//
// A participant whose builtin writer of publications is synchronous, or
// asynchronous on the on-demand controller, with a reliable writer of
// "DiscPaced": "MATCHED" once it matched the reader; asynchronous, it
// waits HOLD_MS, prints "TRIGGER at t" and triggers the controller once.
// Then it writes a sample and prints "DONE rc" with the result of waiting
// for its acknowledgment (60 s at most).
//
//   fc-disc-reader DOMAIN
//
// A reliable reader of "DiscPaced": "MATCHED at t" once it matched the writer
// (t -1: not within 60 s), then it goes once the writer went.
#pragma once

#include <string>

#include "dds_c/dds_c.h"

namespace nettest {

// A participant of the mode with the keyed-string type registered: "default"
// (the default transports), "udpv4" or "shmem" (that transport alone);
// NULL when it cannot be made.
DDS_DomainParticipant *openKeyedStringParticipant(DDS_DomainId_t domain, const std::string &mode);
// Deletes the participant, its entities and the factory.
void closeKeyedStringParticipant(DDS_DomainParticipant *participant);

// Runs a role of the list above; -1 when role is none of them.
int flowControlRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
