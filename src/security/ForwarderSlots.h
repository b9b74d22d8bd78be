// The forwarders with logic of their own: authentication and handshakes,
// access control and endpoint attributes, interceptor state and key
// revisions. Arguments after the core participant follow the core's slot
// order; the worker comes last.
#pragma once

#include "src/security/TrustPlugins.h"

// Declares the entry points through which a core participant reaches its trust plug-ins for
// authentication, access control and cryptographic state. Plug-in handles and messages travel as
// untyped pointers, so the compiler cannot tell an identity from a handshake or a message, and
// argument order has to be checked by hand. A handle passed as void ** can be written by the call,
// while one passed as void * is only used. Result types differ between the groups: int for the
// first three, void * for registrations, and mostly a boolean elsewhere, so callers cannot treat
// them all alike.
int DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **remoteIdentity, void **handshake, void **requestMessage,
    void *handshakeMessageOut, void *receivedRequest, void *localIdentity, const void *remoteIdentityToken,
    const MIGRtpsGuidPrefix *remote, const void *localData, const void *remoteVendor, REDAWorker *worker);
// The reply message comes before the received one, and the initiator's identity before the
// replier's. Each of these pairs has the same type, so a swap compiles silently. The handshake is
// passed by address here so that the call can set the caller's handle.
int DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(PRESParticipant *participant, void **handshake,
                                                                 void *messageOut, void *messageIn,
                                                                 void *initiatorIdentity, void *replierIdentity,
                                                                 const MIGRtpsGuidPrefix *remote, const void *localData,
                                                                 REDAWorker *worker);
// The handshake is now a plain handle placed after both messages, not first and by address as in
// forwardBeginHandshakeReply. This call can work on the handshake but cannot replace the caller's
// pointer to it.
int DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(PRESParticipant *participant, void *messageOut,
                                                              void *messageIn, void *handshake,
                                                              const MIGRtpsGuidPrefix *remote, REDAWorker *worker);
// The four void ** arguments come first and can be written, and the handles they are derived from
// follow. The remote crypto handle is among the first group and the local one among the second, so
// their differing pointer levels let the compiler catch a mix-up between those two.
bool DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, void **permissions, void **sharedSecret, void **remoteCrypto, void **cryptoTokensOut,
    void *handshake, void *remoteIdentity, void *localIdentity, const void *remoteData, void *a9, void *localCrypto,
    const PRESParticipantSecurityAttributes *local, const void *remotePermissionsToken, const MIGRtpsGuidPrefix *remote,
    REDAWorker *worker);
// The flag and the kind sit side by side and convert implicitly to each other, so exchanging them
// compiles without an error. Check their order at every call.
bool DDS_DomainParticipantTrustPlugins_forwardPopulateTrustedToken(PRESParticipant *participant, void *message,
                                                                   REDAFastBufferPool *tokenPool, bool fillHeader,
                                                                   DDS_Long kind, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteTrustedToken(PRESParticipant *participant, void *remote,
                                                                    void *message, DDS_Long kind, REDAWorker *worker);

bool DDS_DomainParticipantTrustPlugins_forwardCheckUpdatedRemoteParticipantAccess(
    PRESParticipant *participant, void *remotePermissions, const MIGRtpsGuidPrefix *remote,
    const PRESParticipantSecurityAttributes *local, const void *remoteData, REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(PRESParticipant *participant,
                                                                 DDS_UnsignedLong *attributes, void *permissions,
                                                                 const char *topicName,
                                                                 const PRESSequenceString *alternatives,
                                                                 REDAWorker *worker);
// An array parameter decays to a pointer, so the length of four is not enforced: the caller must
// really supply four values. The result goes into a structure, unlike forwardGetTopicAttributes,
// which writes a single unsigned word.
bool DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(PRESParticipant *participant,
                                                                    PRESEndpointSecurityAttributes *attributes,
                                                                    const DDS_UnsignedLong algorithms[4],
                                                                    void *permissions, const char *topicName,
                                                                    const PRESSequenceString *alternatives,
                                                                    DDS_UnsignedLong entityId, REDAWorker *worker);
// Counterpart of forwardGetEndpointAttributes. It takes the same structure without const, so the
// caller must keep that structure unchanged until it is given back here.
bool DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(PRESParticipant *participant,
                                                                       PRESEndpointSecurityAttributes *attributes,
                                                                       DDS_Long kind, REDAWorker *worker);
// The signature is identical to that of forwardCheckRemoteDataReader, so the compiler will not
// notice when the writer and reader checks are exchanged in a slot.
bool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(PRESParticipant *participant,
                                                                    void *remotePermissions,
                                                                    const PRESSecurityRemoteEndpoint *remote,
                                                                    REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(PRESParticipant *participant,
                                                                    void *remotePermissions,
                                                                    const PRESSecurityRemoteEndpoint *remote,
                                                                    REDAWorker *worker);
// Takes the same arguments as the two registrations below plus a kind just before the worker. The
// result is a handle, not a success flag, and the out argument must point to a 64-bit value.
void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalEndpoint(PRESParticipant *participant,
                                                                     DDS_UnsignedLongLong *out, void *localCrypto,
                                                                     const PRESSecurityPropertyList *properties,
                                                                     const PRESEndpointSecurityAttributes *attributes,
                                                                     const MIGRtpsGuid *guid, DDS_Long kind,
                                                                     REDAWorker *worker);
void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(PRESParticipant *participant,
                                                                       DDS_UnsignedLongLong *out, void *localCrypto,
                                                                       const PRESSecurityPropertyList *properties,
                                                                       const PRESEndpointSecurityAttributes *attributes,
                                                                       const MIGRtpsGuid *guid, REDAWorker *worker);
void *DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(PRESParticipant *participant,
                                                                       DDS_UnsignedLongLong *out, void *localCrypto,
                                                                       const PRESSecurityPropertyList *properties,
                                                                       const PRESEndpointSecurityAttributes *attributes,
                                                                       const MIGRtpsGuid *guid, REDAWorker *worker);

// Local comes before remote in both pairs, first the crypto handles and then the GUIDs. Each pair
// shares one type, so only this order keeps the two sides apart.
bool DDS_DomainParticipantTrustPlugins_forwardAssertLocalEntityInterceptorState(
    PRESParticipant *participant, void *message, void *localCrypto, void *remoteCrypto, const MIGRtpsGuid *local,
    const MIGRtpsGuid *remote, DDS_UnsignedLong option, REDAWorker *worker);
// Signing with the local identity's private key: the largest signature,
// and a signature of data (both the caller's octet sequences); without the
// plug-ins' operations the size is 0 and the signature empty.
DDS_Long DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(PRESParticipant *participant,
                                                                             REDAWorker *worker);
// The output sequence precedes the input one, and both are untyped. The result is a DDS_Boolean,
// unlike the C++ bool used by most functions here.
DDS_Boolean DDS_DomainParticipantTrustPlugins_forwardPrivateSign(PRESParticipant *participant, void *signature,
                                                                 void *data, REDAWorker *worker);
// The first three arguments after the participant are written by the call: a revision number and
// two pointers. The handle comes after the option, whereas forwardActivateLocalKeyRevision takes
// its handle first and the number second.
bool DDS_DomainParticipantTrustPlugins_forwardCreateLocalKeyRevision(PRESParticipant *participant,
                                                                     DDS_UnsignedLong *revision, void **latest,
                                                                     void **all, DDS_UnsignedLong option, void *handle,
                                                                     REDAWorker *worker);
bool DDS_DomainParticipantTrustPlugins_forwardActivateLocalKeyRevision(PRESParticipant *participant, void *handle,
                                                                       DDS_UnsignedLong value, REDAWorker *worker);
// The handle precedes the message, and both are void *, so the compiler accepts them in either
// order.
bool DDS_DomainParticipantTrustPlugins_forwardSetRemoteKeyRevisionTokens(PRESParticipant *participant, void *handle,
                                                                         void *message, REDAWorker *worker);
