// The library's own feeding of a reader through a remote-writer queue.
#pragma once

#include "dds_c/dds_c_subscription.h"

struct REDAWorker;

// Asserts the queue of writer and adds one change to it (kind 0 a sample,
// 1 a dispose, 2 an unregister), as the public operations do but without
// the callback guard: the builtin channels feed readers from the listeners
// of their own readers. False when the reader is not enabled or refuses.
bool DDS_DataReader_feed_remote_writer_queueI(DDS_DataReader *self, const DDS_GUID_t *writer, const void *sample,
                                              const DDS_WriteParams_t *params, DDS_Long kind, REDAWorker *worker);
