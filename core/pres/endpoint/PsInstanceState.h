// What a writer tells a reader that asks for the state of its instances:
// the last change of every instance its history holds.
//
// Locks: takes the writer's history snapshot as a late joiner does; none
// of its own.
#pragma once

#include <vector>

#include "core/pres/endpoint/PsEndpoint.h"

struct PRESInstanceStateEntry {
    unsigned char keyHash[16];
    PRESPsChangeKind state;  // write: alive
    OVXNtpTime timestamp;
    DDS_SequenceNumber_t sn;
};

// The instances of service's writer of GUID writer in domainId, in the order
// of their last changes. False when the participant has no such writer or
// the heap runs out.
bool PRESPsService_collectInstanceStates(PRESPsService *service, DDS_Long domainId, const MIGRtpsGuid *writer,
                                         std::vector<PRESInstanceStateEntry> *out);

// What a writer answered a recovering reader: the last state of each
// instance it holds (state: write for alive, dispose, unregister). With a
// complete snapshot, an instance it does not list is one it forgot.
struct PRESInstanceStateResponse {
    MIGRtpsGuid writer;
    bool completeSnapshot;
    const PRESInstanceStateEntry *entries;
    std::size_t count;
};

// Applies response to reader: every instance the reader believes writer
// keeps alive and that writer reports disposed is disposed by writer, and
// every one it reports unregistered (or, in a complete snapshot, does not
// list) is unregistered by writer, as if the changes had not been lost.
// An instance writer reports alive that the loss left without writers is
// alive again, with writer among its writers; the others keep their state:
// their data comes from the writer itself. False when a change could not
// be filed.
bool PRESPsReader_applyInstanceStates(PRESPsReader *reader, const PRESInstanceStateResponse *response,
                                      REDAWorker *worker);
// Whether writer kept some instance of reader (which recovers its instance
// states) alive when contact with it was lost, and no answer of it came
// since.
bool PRESPsReader_hasLostWriter(PRESPsReader *reader, const MIGRtpsGuid *writer);
// Who asks writer for the state of its instances for reader (the library,
// which installs it; NULL: nobody). Called with no lock held.
typedef void (*PRESPsReaderRecoveryListener)(PRESPsReader *reader, const MIGRtpsGuid *writer, REDAWorker *worker);
void PRESPsReader_setRecoveryListener(PRESPsReaderRecoveryListener listener);
// reader regains contact with writer (matched again, or alive again): when
// it lost instances of writer's with the contact, the listener asks writer.
void PRESPsReader_onWriterRegained(PRESPsReader *reader, const MIGRtpsGuid *writer, REDAWorker *worker);
// The response for service's reader of GUID reader in domainId, which must
// recover its instance states; false when there is no such reader (or it
// does not recover) or applying failed.
bool PRESPsService_dispatchInstanceStateResponse(PRESPsService *service, DDS_Long domainId,
                                                 const PRESInstanceStateResponse *response, const MIGRtpsGuid *reader,
                                                 REDAWorker *worker);
