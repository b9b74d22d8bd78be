// A reader's remote-writer queues: writers that exist only for this
// reader. The library puts samples, disposes and unregisters into the
// reader's cache as if the writer of the queue's GUID had sent them, and
// the reader's ordinary machinery (instances, history, listeners, read and
// take) treats them as received data.
//
// Locks: the reader's own leaf mutex guards its set of queues, which go
// with the reader; adding a change takes the reader's locks and may call
// its listeners, never under that mutex.
#pragma once

#include "core/pres/PsBuiltinFeed.h"

// PRES_RETCODE_OK, or PRES_RETCODE_PRECONDITION_NOT_MET when the queue
// exists already (create) or does not exist (delete).
std::uint32_t PRESPsReader_addRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer);
bool PRESPsReader_remoteWriterQueueExists(PRESPsReader *reader, const MIGRtpsGuid *writer);
std::uint32_t PRESPsReader_deleteRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer);
// False when the reader had none.
bool PRESPsReader_deleteAllRemoteWriterQueues(PRESPsReader *reader);

// One change for the queue of writer: sample is the reader's type (copied;
// NULL for a dispose or unregister), its instance the key hash of handle
// when given, else the sample's key. False when the queue does not exist,
// the sample cannot be copied or keyed, or the reader refused it.
bool PRESPsReader_addChangeToRemoteWriterQueue(PRESPsReader *reader, const MIGRtpsGuid *writer, PRESPsChangeKind kind,
                                               const void *sample, const unsigned char *handleKey,
                                               const PRESPsFeedInfo *info, REDAWorker *worker);
