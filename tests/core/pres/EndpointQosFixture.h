// The reliable endpoint QoS the core data-path tests start from: KEEP_LAST 1
// writers whose full history blocks up to maxBlocking, readers of the given
// history kind, both with room for four instances and infinite deadlines,
// leases and lifespans.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"

inline PRESPsWriterQos testWriterQos(const OVXNtpTime &maxBlocking) {
    PRESPsWriterQos q{};
    q.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
    q.reliability.max_blocking_time = maxBlocking;
    q.history = {0, 1};
    q.resource_limits = {-1, -1, -1, 4, 4, 1};
    q.deadline = {0x7fffffff, 0xffffffffu};
    q.latency_budget = {0, 0};
    q.liveliness.lease_duration = {0x7fffffff, 0xffffffffu};
    q.lifespan = {0x7fffffff, 0xffffffffu};
    // As the library's default writer QoS: the writer forgets no instance.
    q.writer_data_lifecycle.autopurge_unregistered_instances_delay = {0x7fffffff, 0xffffffffu};
    q.writer_data_lifecycle.autopurge_disposed_instances_delay = {0x7fffffff, 0xffffffffu};
    return q;
}

inline PRESPsReaderQos testReaderQos(DDS_Long historyKind) {
    PRESPsReaderQos q{};
    PRESPsReaderQos_initialize(&q);
    q.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
    q.history = {historyKind, 1};
    q.resource_limits = {-1, -1, -1, 4, 4, 1};
    q.deadline = {0x7fffffff, 0xffffffffu};
    q.latency_budget = {0, 0};
    q.liveliness.lease_duration = {0x7fffffff, 0xffffffffu};
    return q;
}
