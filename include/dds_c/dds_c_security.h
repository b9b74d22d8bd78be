/* Security plug-ins: the records a security plug-in library fills and
 * reads (the plug-in suite with its four blocks, the security exception,
 * tokens as data holders, participant generic messages, topic, endpoint and
 * participant security attributes), its create function, and the functions
 * this library exports for the plug-in library to call back.
 *
 * A participant whose property QoS holds "com.ovx.serv.load_plugin" (P)
 * loads the suite from the library named by P.library through the symbol
 * named by P.create_function, or from the address written in
 * P.create_function_ptr. Every block operation receives its own block
 * first and, as a rule, a DDS_SecurityException last. Handles are opaque
 * pointer-sized values owned by the plug-in that issued them (NULL: none). */
#ifndef dds_c_security_h
#define dds_c_security_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

/* Fixes the binary contract between this library and a security plug-in: plain C records whose
   layout both sides share, and tables of function pointers that the plug-in fills. Control follows
   the handles: authentication issues an identity handle, access control turns that identity into a
   permissions handle, and the interceptor takes both, with the attributes access control supplied,
   to issue the crypto handles the transformations need. A remote participant takes a similar path
   once a handshake has yielded a shared secret. Tokens and attributes a plug-in filled go back to
   it through return operations. The functions at the end run the other way, from the plug-in into
   this library. */
DDS_C_BEGIN_DECLS

/* ---- Common records ----------------------------------------------------- */

/* Filled by a failing plug-in operation; the caller zero-fills it and never
 * frees the message. */
typedef struct DDS_SecurityException {
    /* Still NULL after the zero-fill when the plug-in gives no text, so test it before printing.
       The storage stays the plug-in's, which lets it point at a string constant. */
    const char *message;
    /* 0 is also what the zero-fill leaves, so the codes cannot show by themselves that an
       operation succeeded; the operation's own result does that. */
    DDS_Long code;
    DDS_Long minor_code;
} DDS_SecurityException;

/* Being an untyped pointer, an identity handle is accepted by the compiler where a permissions or
   crypto handle is due. Only the argument order in the calls below keeps them apart, so check it
   when changing a call. */
typedef void *DDS_SecurityHandle;

/* A token or handshake message: a class id and two property lists. */
typedef struct DDS_DataHolder {
    /* Names the kind of token, and so how the two property lists are to be read; equal properties
       under another class id make a different token. */
    char *class_id;
    DDS_PropertySeq properties;
    DDS_BinaryPropertySeq binary_properties;
} DDS_DataHolder;

/* The list form used wherever several tokens travel together: interceptor state, key revisions and
   the data of a generic message. */
DDS_SEQUENCE_DECLARE(DDS_DataHolderSeq, DDS_DataHolder, DDS_C_API)

DDS_C_API DDS_Boolean DDS_DataHolder_initialize(DDS_DataHolder *self);
/* A holder contains a pointer and two sequences, so plain struct assignment would leave two
   holders sharing the same storage. Duplicate one with DDS_DataHolder_copy instead, and initialize
   a holder before its first use. */
DDS_C_API void DDS_DataHolder_finalize(DDS_DataHolder *self);
DDS_C_API DDS_DataHolder *DDS_DataHolder_copy(DDS_DataHolder *self, const DDS_DataHolder *source);

/* A sender and that sender's number for the message: 16 + 8 = 24 bytes without padding. The number
   is one 64-bit integer, not the DDS_SequenceNumber_t that the sample information uses. */
typedef struct DDS_MessageIdentity {
    DDS_GUID_t source_guid;
    DDS_LongLong sequence_number;
} DDS_MessageIdentity;

/* A sample of the secure channel (160 bytes). */
typedef struct DDS_ParticipantGenericMessage {
    /* With 64-bit pointers the 160 bytes add up as two identities (48), three GUIDs (48), the
       class id pointer (8) and the sequence (56). A change to any of these types changes the size. */
    DDS_MessageIdentity message_identity;
    /* In a reply this carries the identity of the message being answered, which is how a receiver
       pairs the messages of one handshake. */
    DDS_MessageIdentity related_message_identity;
    DDS_GUID_t destination_participant_key;
    DDS_GUID_t destination_endpoint_key;
    DDS_GUID_t source_endpoint_key;
    /* Tells what message_data holds. It is a const pointer and so not released through this
       record, while message_data is a sequence embedded by value. */
    const char *message_class_id;
    DDS_DataHolderSeq message_data;
} DDS_ParticipantGenericMessage;

/* The pseudo-topic through which the core asks for secure channel samples. */
#define DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME "[ParticipantGenericMessage]"

/* Validation results of the authentication plug-in. */
typedef enum DDS_ValidationResult_t {
    /* Success is 0 here, while the DDS_Boolean operations of the same block report success with a
       nonzero value. Compare results by name: a bare truth test would take DDS_VALIDATION_OK for a
       failure. */
    DDS_VALIDATION_OK = 0,
    DDS_VALIDATION_FAILED = 1,
    /* The values 2 to 4 are neither success nor failure; the exchange is still open. A retry means
       calling the same operation again later, and the other two tell whether this side sends a
       request next or waits for a handshake message. */
    DDS_VALIDATION_PENDING_RETRY = 2,
    DDS_VALIDATION_PENDING_HANDSHAKE_REQUEST = 3,
    DDS_VALIDATION_PENDING_HANDSHAKE_MESSAGE = 4,
    /* Also a success, but with a last message still to be sent. A test for DDS_VALIDATION_OK alone
       would drop that message, and the peer could not finish its side of the handshake. */
    DDS_VALIDATION_OK_FINAL_MESSAGE = 5
} DDS_ValidationResult_t;

/* A span of octets the transformations read or write. */
typedef struct DDS_SecurityBuffer {
    /* Signed, whereas the counts passed to the transformations are unsigned. In a mixed comparison
       a negative length turns into a large number: -1 becomes 4294967295. */
    DDS_Long length;
    /* The record tells how many octets there are, not how large the storage behind them is, so the
       capacity of an output buffer has to be known by other means. */
    DDS_Octet *pointer;
} DDS_SecurityBuffer;

/* ---- Security attributes ------------------------------------------------ */

/* Byte 0: remote readers are checked; byte 1: remote writers are checked;
 * both: creating the topic is checked. */
typedef struct DDS_TopicSecurityAttributes {
    /* The two bytes are read separately for matching and together for creation: {1, 0} checks
       remote readers only, while {1, 1} checks remote readers, remote writers and the creation of
       the topic. */
    DDS_Boolean flags[4];
} DDS_TopicSecurityAttributes;

/* Passes from access control, whose get operations fill it, to the interceptor, which reads it
   when the local endpoint is registered. It then goes back through
   return_datawriter_sec_attributes or return_datareader_sec_attributes. */
typedef struct DDS_EndpointTrustAttributes {
    DDS_Boolean flags[7];
    /* Seven flag bytes and one byte of padding put this at offset 8. Padding then aligns the
       sequence to 16, and with its 56 bytes the two algorithm words fall at 72 and 76, for 80
       bytes in all. */
    DDS_UnsignedLong plugin_endpoint_attributes;
    /* The one member with storage behind it, and the reason a filled record must be returned to
       the plug-in rather than simply dropped. */
    DDS_PropertySeq properties;
    DDS_UnsignedLong algorithm;
    DDS_UnsignedLong algorithm_mask;
} DDS_EndpointTrustAttributes;

/* Two 32-bit words, 8 bytes, so that an array of pairs has no padding and has the same layout as
   pairs declared one after another. */
typedef struct DDS_TrustAlgorithmPair {
    DDS_UnsignedLong supported_mask;
    DDS_UnsignedLong second;
} DDS_TrustAlgorithmPair;

/* The participant's security attributes (128 bytes). */
typedef struct DDS_ParticipantTrustAttributes {
    DDS_Boolean allow_unauthenticated_participants;
    DDS_Boolean is_access_protected;
    DDS_Boolean is_rtps_protected;
    DDS_Boolean is_rtps_psk_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
    DDS_Boolean further_protection;
    /* At offset 8, after seven one-byte flags and one byte of padding. The flags rely on
       DDS_Boolean being a single byte; a wider type would shift every member from here on. */
    DDS_UnsignedLong plugin_participant_attributes;
    DDS_PropertySeq properties;
    /* The pairs start at 72, after the sequence that takes 56 bytes from offset 16. Five pairs of
       8 bytes then reach 72 + 40 = 112. */
    DDS_TrustAlgorithmPair trust_chain;
    DDS_TrustAlgorithmPair message_auth;
    DDS_TrustAlgorithmPair key_establishment;
    DDS_TrustAlgorithmPair symmetric_cipher;
    DDS_TrustAlgorithmPair fifth;
    /* The number in this name and in the two that follow is the member's byte offset: 112, 120 and
       124, with the record ending at 128. Inserting or widening an earlier member breaks that
       agreement. */
    DDS_UnsignedLongLong value_112;
    DDS_UnsignedLong value_120;
    DDS_UnsignedLong value_124;
} DDS_ParticipantTrustAttributes;

/* Given to the interceptor when the participant registers (40 bytes). */
typedef struct DDS_TrustAlgorithmRecord {
    /* 5 x 8 = 40 bytes, the same number and type of pairs as the participant attributes hold. The
       interceptor receives the record through a pointer that is not const, so its contents may
       differ after the call. */
    DDS_TrustAlgorithmPair pairs[5];
} DDS_TrustAlgorithmRecord;

/* ---- The plug-in suite -------------------------------------------------- */

struct DDS_DomainParticipantImpl;
/* Shared by the logging, authentication and access control blocks. The interceptor block has no
   such slot, so code that walks all four blocks must leave it out. */
typedef DDS_Boolean (*DDS_TrustSetParticipantFunction)(void *block, struct DDS_DomainParticipantImpl *participant,
                                                       void *worker);
/* Found in the authentication and access control blocks, the two that can report status changes to
   this library. It leads from a block alone back to the participant. */
typedef struct DDS_DomainParticipantImpl *(*DDS_TrustGetParticipantFunction)(void *block);
/* An operation this library never calls, or calls with the core's own
 * arguments unchanged; the block documents what it is. */
typedef void (*DDS_TrustPluginOperation)(void);

/* Six pointer-sized slots, 48 bytes. As in the other blocks, a slot is found by its position and
   not by its name: adding, dropping or moving a member makes the two sides call each other's wrong
   functions. */
typedef struct DDS_TrustLoggingPlugin {
    /* These are slots 0 and 1, which puts log in slot 2 and reserved3 in slot 3. The reserved
       members must stay even though nothing here uses them, because they hold the later offsets in
       place. */
    void *reserved0[2];
    DDS_Boolean (*log)(void *block, DDS_UnsignedLong level, void *a2, void *a3, void *a4, DDS_SecurityException *ex);
    void *reserved3;
    DDS_TrustSetParticipantFunction set_domain_participant;
    /* Has no exception argument, so its flag is all the caller learns. The block lies inside the
       suite, so this has to run before delete_suite releases the memory it is part of. */
    DDS_Boolean (*delete_function)(void *block);
} DDS_TrustLoggingPlugin;

/* 45 slots, 360 bytes. An entity is registered first, then interceptor state is exchanged as
   tokens, then data is transformed with the handles, and unregistering comes last. The table
   enforces none of this order; the caller has to. */
typedef struct DDS_TrustInterceptorPlugin {
    void *reserved0[2];
    /* Needs the results of both other blocks: the identity handle from authentication and the
       permissions handle from access control. It can therefore run only after the local identity
       and permissions have been validated. */
    DDS_SecurityHandle (*register_local_participant)(void *block, DDS_TrustAlgorithmRecord *algorithms,
                                                     DDS_SecurityHandle identity, DDS_SecurityHandle permissions,
                                                     const DDS_PropertyQosPolicy *properties,
                                                     const DDS_ParticipantTrustAttributes *attributes,
                                                     DDS_SecurityException *ex);
    /* Joins the local crypto handle with three results about the peer: its identity, its
       permissions and the shared secret. The handshake and validate_remote_permissions must both
       be done before this call. */
    DDS_SecurityHandle (*register_matched_remote_participant)(void *block, DDS_SecurityHandle local_crypto,
                                                              DDS_SecurityHandle remote_identity,
                                                              DDS_SecurityHandle remote_permissions,
                                                              DDS_SecurityHandle shared_secret,
                                                              DDS_SecurityException *ex);
    /* participant is the crypto handle from register_local_participant, not an identity or
       permissions handle, so the participant has to be registered before its endpoints. The new
       handle is the return value; out is a separate result. */
    DDS_SecurityHandle (*register_local_datawriter)(void *block, DDS_UnsignedLongLong *out,
                                                    DDS_SecurityHandle participant, const DDS_PropertySeq *properties,
                                                    const DDS_EndpointTrustAttributes *attributes,
                                                    const DDS_GUID_t *guid, DDS_SecurityException *ex);
    /* Matching crosses over: a remote reader is registered against a local writer, and a remote
       writer against a local reader. The three middle arguments are untyped, so the compiler will
       not notice them being exchanged. */
    DDS_SecurityHandle (*register_matched_remote_datareader)(void *block, void *a1, void *a2, void *a3,
                                                             DDS_SecurityException *ex);
    /* Has exactly the signature of register_local_datawriter. A plug-in table with the two entries
       exchanged still compiles and goes wrong only at run time. */
    DDS_SecurityHandle (*register_local_datareader)(void *block, DDS_UnsignedLongLong *out,
                                                    DDS_SecurityHandle participant, const DDS_PropertySeq *properties,
                                                    const DDS_EndpointTrustAttributes *attributes,
                                                    const DDS_GUID_t *guid, DDS_SecurityException *ex);
    DDS_SecurityHandle (*register_matched_remote_datawriter)(void *block, void *a1, void *a2, void *a3,
                                                             DDS_SecurityException *ex);
    /* Comes before the matching unregister call, while the handle is still valid. Only endpoints
       have this early step; participants are unregistered directly. */
    DDS_Boolean (*preunregister_datawriter)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*preunregister_datareader)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    /* Endpoints were registered with this participant handle, so unregister them first and the
       participant last. */
    DDS_Boolean (*unregister_participant)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*unregister_datawriter)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*unregister_datareader)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    /* Fills a token list that is meant for the other side, which passes it to
       set_remote_participant_interceptor_state. The writer and reader pairs below work the same
       way. The list goes back through return_interceptor_state once it has been sent. */
    DDS_Boolean (*create_local_participant_interceptor_state)(void *block, DDS_DataHolderSeq *tokens, void *local,
                                                              void *remote, DDS_UnsignedLong option,
                                                              DDS_SecurityException *ex);
    /* The argument order differs from the create call: the two handles come before the tokens, and
       their names run a2, then a1. Both are void pointers, so handles passed the wrong way round
       compile without a warning. */
    DDS_Boolean (*set_remote_participant_interceptor_state)(void *block, void *a2, void *a1, DDS_DataHolderSeq *tokens,
                                                            DDS_SecurityException *ex);
    DDS_Boolean (*create_local_datawriter_interceptor_state)(void *block, DDS_DataHolderSeq *tokens, void *local,
                                                             void *remote, DDS_UnsignedLong option,
                                                             DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_datawriter_interceptor_state)(void *block, void *a2, void *a1, DDS_DataHolderSeq *tokens,
                                                           DDS_SecurityException *ex);
    DDS_Boolean (*create_local_datareader_interceptor_state)(void *block, DDS_DataHolderSeq *tokens, void *local,
                                                             void *remote, DDS_UnsignedLong option,
                                                             DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_datareader_interceptor_state)(void *block, void *a2, void *a1, DDS_DataHolderSeq *tokens,
                                                           DDS_SecurityException *ex);
    /* Takes a single handle instead of a local and remote pair, and exists for writers only;
       participants and readers have no counterpart. */
    DDS_Boolean (*set_local_datawriter_interceptor_state)(void *block, void *a1, DDS_DataHolderSeq *tokens,
                                                          DDS_SecurityException *ex);
    /* One return operation serves the participant, writer and reader token lists alike. Key
       revision tokens have their own, return_local_key_revision_tokens. */
    DDS_Boolean (*return_interceptor_state)(void *block, DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    /* Works on a token list instead of message buffers. The incoming counterpart has the same
       signature, so exchanging the two entries goes unnoticed at compile time. */
    DDS_Boolean (*transform_outgoing_local_datawriter_interceptor_state)(void *block, void *a1,
                                                                         DDS_DataHolderSeq *tokens, void *a3,
                                                                         void *worker, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_local_datawriter_interceptor_state)(void *block, void *a1,
                                                                         DDS_DataHolderSeq *tokens, void *a3,
                                                                         void *worker, DDS_SecurityException *ex);
    /* (out buffer, in buffer, count, sending crypto handle) */
    DDS_Boolean (*transform_outgoing_serialized_data)(void *block, void *a1, void *a2, DDS_UnsignedLong a3, void *a4,
                                                      void *worker, DDS_SecurityException *ex);
    /* Takes one pointer more than transform_outgoing_serialized_data, a5 before the worker, so the
       two cannot stand in for each other although their first arguments agree. */
    DDS_Boolean (*transform_outgoing_datawriter_submessage)(void *block, void *a1, void *a2, DDS_UnsignedLong a3,
                                                            void *a4, void *a5, void *worker,
                                                            DDS_SecurityException *ex);
    DDS_Boolean (*transform_outgoing_datareader_submessage)(void *block, void *a1, void *a2, DDS_UnsignedLong a3,
                                                            void *a4, void *a5, void *worker,
                                                            DDS_SecurityException *ex);
    /* The flag a6 sits between a5 and the worker and appears in no other transformation. A call
       copied from the submessage variants is one argument short. */
    DDS_Boolean (*transform_outgoing_rtps_message)(void *block, void *a1, void *a2, DDS_UnsignedLong a3, void *a4,
                                                   void *a5, DDS_Boolean a6, void *worker, DDS_SecurityException *ex);
    /* category is written by the plug-in and tells what the received submessage is. It therefore
       runs before the incoming transformations, to show which of them applies. */
    DDS_Boolean (*preprocess_interceptor_submsg)(void *block, DDS_UnsignedLong *category, void *a2, void *a3, void *a4,
                                                 void *a5, void *a6, void *worker, DDS_SecurityException *ex);
    /* The incoming transformations have no count argument where the outgoing ones pass a3, so
       their argument lists do not mirror each other. */
    DDS_Boolean (*transform_incoming_rtps_message)(void *block, void *a1, void *a2, void *a3, void *a4, void *worker,
                                                   DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_datawriter_submessage)(void *block, void *a1, void *a2, void *a3, void *a4,
                                                            void *worker, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_datareader_submessage)(void *block, void *a1, void *a2, void *a3, void *a4,
                                                            void *worker, DDS_SecurityException *ex);
    /* (out buffer, in buffer, receiving crypto handle, sending crypto handle) */
    DDS_Boolean (*transform_incoming_serialized_data)(void *block, void *a1, void *a2, void *a3, void *a4, void *worker,
                                                      DDS_SecurityException *ex);
    /* The size goes in unsigned but the result is signed, so nothing above 2147483647 can come
       back as a positive size. The maximum size operations below return unsigned values. */
    DDS_Long (*get_transformed_outgoing_serialized_sample_size)(void *block, DDS_UnsignedLong size,
                                                                DDS_SecurityException *ex);
    /* Receives no message size, so the answer is an upper bound that does not depend on a
       particular submessage and suits reserving buffer space in advance. The unused argument only
       keeps its place in the signature. */
    DDS_UnsignedLong (*get_transformed_datawriter_submessage_max_serialized_size)(void *block, void *unused,
                                                                                  DDS_SecurityException *ex);
    DDS_UnsignedLong (*get_transformed_datareader_submessage_max_serialized_size)(void *block, void *unused,
                                                                                  DDS_SecurityException *ex);
    DDS_UnsignedLong (*get_transformed_rtps_message_max_serialized_size)(void *block, void *unused,
                                                                         DDS_SecurityException *ex);
    DDS_UnsignedLong (*get_transformed_rtps_message_with_preshared_secret_max_serialized_size)(
        void *block, void *unused, DDS_SecurityException *ex);
    /* First step of a key revision. The new revision is then turned into tokens, passed to the
       remote side and set there, and finally made current with activate_key_revision. The result
       is a DDS_Long, not a flag like that of the steps after it. */
    DDS_Long (*revise_local_entity_keys)(void *block, void *handle, DDS_SecurityException *ex);
    /* Fills two lists in one call, the latest revision separately from all of them, so both need
       an initialized sequence and both need returning afterwards. */
    DDS_Boolean (*create_local_key_revision_tokens)(void *block, DDS_DataHolderSeq *latest, DDS_DataHolderSeq *all,
                                                    DDS_UnsignedLong option, void *handle, DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_key_revision_tokens)(void *block, void *unused, void *handle, DDS_DataHolderSeq *tokens,
                                                  DDS_SecurityException *ex);
    DDS_Boolean (*return_local_key_revision_tokens)(void *block, DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    /* Separate from creating the tokens, so that peers can receive the new keys before anything is
       protected with them. Activating too early would produce data that a peer cannot yet decode. */
    DDS_Boolean (*activate_key_revision)(void *block, void *handle, DDS_UnsignedLong value, DDS_SecurityException *ex);
    DDS_Boolean (*retransform_outgoing_serialized_data)(void *block, void *a1, void *a2, void *a3, void *worker,
                                                        DDS_SecurityException *ex);
    /* Differs from the plain retransform call by a token list and a flag, which supply key
       material for samples coming out of a stored history. */
    DDS_Boolean (*retransform_outgoing_serialized_data_from_durable_writer_history)(void *block, void *a1, void *a2,
                                                                                    void *a3, DDS_DataHolderSeq *tokens,
                                                                                    DDS_Boolean a5, void *worker,
                                                                                    DDS_SecurityException *ex);
    /* The authentication and access control blocks have an operation of the same name and type. A
       block sees only its own call, so a change of properties must be given to each of the three. */
    DDS_Boolean (*set_property_qos)(void *block, const DDS_PropertyQosPolicy *properties, DDS_SecurityException *ex);
} DDS_TrustInterceptorPlugin;

/* 39 slots, 312 bytes. The result types are mixed: DDS_Boolean for plain operations, handles with
   NULL for none, and DDS_Long for the validation and handshake steps, which return
   DDS_ValidationResult_t values. */
typedef struct DDS_TrustAuthenticationPlugin {
    void *reserved0[2];
    /* candidate is the GUID proposed for the participant and adjusted the one the plug-in settles
       on. The participant has to go on with adjusted, because its identity is bound to that value. */
    DDS_Long (*validate_local_identity)(void *block, DDS_SecurityHandle *identity, DDS_GUID_t *adjusted,
                                        DDS_UnsignedLong domain_id, const void *participant_qos,
                                        const DDS_GUID_t *candidate, DDS_SecurityException *ex);
    DDS_Boolean (*get_identity_token)(void *block, DDS_DataHolder *token, DDS_SecurityHandle identity,
                                      DDS_SecurityException *ex);
    /* Takes one holder, the credential, although the name speaks of a token as well. */
    DDS_Boolean (*set_permissions_credential_and_token)(void *block, DDS_SecurityHandle identity,
                                                        DDS_DataHolder *credential, DDS_SecurityException *ex);
    /* The result decides the next step: 3 leads to begin_handshake_request, while 4 means waiting
       for the peer's message and answering it with begin_handshake_reply. Both sides must not
       start, so the handle alone is not enough to go on. */
    DDS_Long (*validate_remote_identity)(void *block, DDS_SecurityHandle *remote_identity,
                                         DDS_DataHolder *local_request, DDS_DataHolder *remote_request,
                                         DDS_SecurityHandle local_identity, const DDS_DataHolder *remote_token,
                                         const DDS_GUID_t *remote_guid, DDS_SecurityException *ex);
    DDS_Long (*validate_status)(void *block, DDS_Time_t *next, void *a2, DDS_UnsignedLong a3,
                                DDS_SecurityException *ex);
    /* Creates the handshake handle that process_handshake continues with. message_out is to be
       sent to the peer and then given back with return_handshake_message_token. */
    DDS_Long (*begin_handshake_request)(void *block, DDS_SecurityHandle *handshake, DDS_DataHolder *message_out,
                                        DDS_SecurityHandle initiator, DDS_SecurityHandle replier,
                                        const void *participant_data, DDS_SecurityException *ex);
    /* The identities are ordered by role and not by location. The local identity is the initiator
       in a request but the replier here, so copying the request's argument order by "local,
       remote" would exchange them. */
    DDS_Long (*begin_handshake_reply)(void *block, DDS_SecurityHandle *handshake, DDS_DataHolder *message_out,
                                      DDS_DataHolder *message_in, DDS_SecurityHandle initiator,
                                      DDS_SecurityHandle replier, const void *participant_data,
                                      DDS_SecurityException *ex);
    /* Called once for each further message until the result is no longer pending. It takes the
       handshake handle by value and continues the handshake in place. */
    DDS_Long (*process_handshake)(void *block, DDS_DataHolder *message_out, DDS_DataHolder *message_in,
                                  DDS_SecurityHandle handshake, DDS_SecurityException *ex);
    DDS_Boolean (*return_handshake_message_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Boolean (*get_authenticated_peer_credential_token)(void *block, DDS_DataHolder *token,
                                                           DDS_SecurityHandle handshake, DDS_SecurityException *ex);
    DDS_Boolean (*get_identity_credential_token)(void *block, DDS_DataHolder *token, DDS_SecurityHandle identity,
                                                 DDS_SecurityException *ex);
    DDS_Boolean (*get_identity_status_token)(void *block, DDS_DataHolder *token, DDS_SecurityHandle identity,
                                             DDS_SecurityException *ex);
    /* Meaningful only after the handshake has succeeded. The handle goes on to
       register_matched_remote_participant and is finally released with return_sharedsecret_handle. */
    DDS_SecurityHandle (*get_shared_secret)(void *block, DDS_SecurityHandle handshake, DDS_SecurityException *ex);
    DDS_Boolean (*return_sharedsecret_handle)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*return_authenticated_peer_credential_token)(void *block, DDS_DataHolder *token,
                                                              DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_credential_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_status_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    /* Release the handshake only after the shared secret and the peer's credential token have been
       fetched, since both are looked up through this handle. */
    DDS_Boolean (*return_handshake_handle)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_handle)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    /* Optional. */
    DDS_Boolean (*set_local_trusted_state)(void *block, void *a1, void *a2, DDS_SecurityException *ex);
    DDS_Boolean (*verify_remote_trusted_state)(void *block, void *a1, void *a2, void *a3, DDS_SecurityException *ex);
    /* Ask for this size before signing: private_sign has no separate argument for the room
       available behind signature. */
    DDS_Long (*get_max_private_signature_size)(void *block, DDS_SecurityException *ex);
    DDS_Boolean (*private_sign)(void *block, void *signature, void *data, DDS_SecurityException *ex);
    DDS_Boolean (*verify_private_signature)(void *block, void *a1, void *a2, void *a3, DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_vendor_info)(void *block, DDS_SecurityHandle identity, const void *vendor,
                                          DDS_SecurityException *ex);
    DDS_Boolean (*set_property_qos)(void *block, const DDS_PropertyQosPolicy *properties, DDS_SecurityException *ex);
    /* The attributes are not const, so the plug-in may change them; read them again after the call
       instead of using an earlier copy. */
    DDS_Boolean (*set_participant_sec_attributes)(void *block, DDS_ParticipantTrustAttributes *attributes,
                                                  DDS_SecurityException *ex);
    DDS_Long (*get_subject_name_string_from_subject_name_handle)(void *block, char *buffer, DDS_UnsignedLong *size,
                                                                 void *subject, DDS_SecurityException *ex);
    /* The declared type has no parameters and serves only to fill the slot. Converting the pointer
       to the function's real type is required before a call, as calling it through this type is
       undefined in C. */
    DDS_TrustPluginOperation get_subject_name_handle_from_subject_name_string;
    DDS_TrustPluginOperation return_subject_name_handle;
    void *(*get_subject_name_handle_from_identity_handle)(void *block, DDS_SecurityHandle identity,
                                                          DDS_SecurityException *ex);
    DDS_TrustPluginOperation check_identity_matches_subject_name;
    DDS_TrustSetParticipantFunction set_domain_participant;
    DDS_TrustGetParticipantFunction get_domain_participant;
    DDS_Boolean (*set_remote_identity_credential_token)(void *block, DDS_SecurityHandle remote,
                                                        const DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_identity_status_token)(void *block, DDS_SecurityHandle remote, const DDS_DataHolder *token,
                                                    DDS_SecurityException *ex);
} DDS_TrustAuthenticationPlugin;

/* 31 slots, 248 bytes. Most operations start from a permissions handle, so
   validate_local_permissions or validate_remote_permissions comes first for the participant
   concerned. */
typedef struct DDS_TrustAccessControlPlugin {
    void *reserved0[2];
    /* Takes the identity handle from validate_local_identity, which ties the order of the two
       blocks. NULL is the only failure value; the exception holds the details. */
    DDS_SecurityHandle (*validate_local_permissions)(void *block, DDS_SecurityHandle identity,
                                                     DDS_UnsignedLong domain_id, const void *participant_qos,
                                                     DDS_SecurityException *ex);
    DDS_Boolean (*return_permission_handle)(void *block, DDS_SecurityHandle handle, DDS_SecurityException *ex);
    DDS_Boolean (*check_create_participant)(void *block, DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                            const void *participant_qos, DDS_SecurityException *ex);
    DDS_Boolean (*get_permissions_token)(void *block, DDS_DataHolder *token, DDS_SecurityHandle permissions,
                                         DDS_SecurityException *ex);
    DDS_Boolean (*get_permissions_credential_token)(void *block, DDS_DataHolder *token, DDS_SecurityHandle permissions,
                                                    DDS_SecurityException *ex);
    DDS_Boolean (*return_permissions_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Boolean (*return_permissions_credential_token)(void *block, DDS_DataHolder *token, DDS_SecurityException *ex);
    /* Needs both identities and the tokens received from the peer, so it follows the handshake
       that delivers the credential. Its result is the permissions handle for the check_remote
       operations, not the local participant's handle. */
    DDS_SecurityHandle (*validate_remote_permissions)(void *block, DDS_SecurityHandle local_identity,
                                                      DDS_SecurityHandle remote_identity,
                                                      const DDS_DataHolder *remote_permissions_token,
                                                      const DDS_DataHolder *credential, DDS_SecurityException *ex);
    DDS_Boolean (*check_remote_participant)(void *block, DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                            const void *participant_data, DDS_SecurityException *ex);
    /* Creating an endpoint has only an untyped slot here, unlike check_create_topic with its full
       signature. A direct call would first need the real function type. */
    DDS_TrustPluginOperation check_create_datawriter;
    DDS_TrustPluginOperation check_create_datareader;
    DDS_Boolean (*check_create_topic)(void *block, DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                      const char *topic_name, const void *topic_qos, DDS_Boolean final_attempt,
                                      DDS_SecurityException *ex);
    /* The remote endpoint's data: a DDS_PublicationBuiltinTopicData or a
     * DDS_SubscriptionBuiltinTopicData. */
    DDS_Boolean (*check_remote_datawriter)(void *block, DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                           const void *publication_data, DDS_Boolean final_attempt,
                                           DDS_SecurityException *ex);
    /* Has one result more than the writer check: relay_only is set by the plug-in and can limit a
       reader that was accepted. A true return alone is therefore not the whole answer. */
    DDS_Boolean (*check_remote_datareader)(void *block, DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                           const void *subscription_data, DDS_Boolean *relay_only,
                                           DDS_Boolean final_attempt, DDS_SecurityException *ex);
    DDS_Boolean (*check_local_datawriter_match)(void *block, void *a1, void *a2, void *a3, void *a4,
                                                DDS_SecurityException *ex);
    DDS_Boolean (*check_local_datareader_match)(void *block, void *a1, void *a2, void *a3, void *a4,
                                                DDS_SecurityException *ex);
    /* Attributes come before the permissions handle here, while the topic and endpoint variants
       take the handle first and the attributes after the topic name. */
    DDS_Boolean (*get_participant_sec_attributes)(void *block, DDS_ParticipantTrustAttributes *attributes,
                                                  DDS_SecurityHandle permissions, DDS_UnsignedLong domain_id,
                                                  DDS_SecurityException *ex);
    /* Optional. */
    DDS_Boolean (*get_topic_sec_attributes)(void *block, DDS_SecurityHandle permissions, const char *topic_name,
                                            DDS_TopicSecurityAttributes *attributes, DDS_Boolean final_attempt,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*get_datawriter_sec_attributes)(void *block, DDS_SecurityHandle permissions, const char *topic_name,
                                                 DDS_EndpointTrustAttributes *attributes, DDS_Boolean final_attempt,
                                                 DDS_SecurityException *ex);
    DDS_Boolean (*get_datareader_sec_attributes)(void *block, DDS_SecurityHandle permissions, const char *topic_name,
                                                 DDS_EndpointTrustAttributes *attributes, DDS_Boolean final_attempt,
                                                 DDS_SecurityException *ex);
    /* The participant and endpoint records embed a property sequence and so have return
       operations. DDS_TopicSecurityAttributes is four plain flags with nothing to release and has
       none. */
    DDS_Boolean (*return_participant_sec_attributes)(void *block, DDS_ParticipantTrustAttributes *attributes,
                                                     DDS_SecurityException *ex);
    DDS_Boolean (*return_datawriter_sec_attributes)(void *block, DDS_EndpointTrustAttributes *attributes,
                                                    DDS_SecurityException *ex);
    DDS_Boolean (*return_datareader_sec_attributes)(void *block, DDS_EndpointTrustAttributes *attributes,
                                                    DDS_SecurityException *ex);
    DDS_Boolean (*set_property_qos)(void *block, const DDS_PropertyQosPolicy *properties, DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_permissions_credential_token)(void *block, DDS_SecurityHandle remote,
                                                           const DDS_DataHolder *token, DDS_SecurityException *ex);
    DDS_Long (*validate_status)(void *block, DDS_Time_t *next, void *a2, DDS_UnsignedLong a3,
                                DDS_SecurityException *ex);
    DDS_TrustSetParticipantFunction set_domain_participant;
    DDS_TrustGetParticipantFunction get_domain_participant;
    /* Slot 30 counted from 0, as the name says. It completes the block's 31 slots and keeps
       delete_suite at its offset in the suite. */
    void *reserved30;
} DDS_TrustAccessControlPlugin;

/* What the create function fills (984 bytes). */
typedef struct DDS_TrustPluginSuite {
    /* Holds the first 8 bytes, which puts the blocks at offsets 8, 56, 416 and 728 and
       delete_suite at 976: 8 + 48 + 360 + 312 + 248 + 8 = 984. The sum is a quick check after any
       change to a block. */
    void *reserved0;
    /* The blocks are embedded by value, so the block argument of an operation points into the
       suite. It becomes invalid together with the suite. */
    DDS_TrustLoggingPlugin logging;
    DDS_TrustInterceptorPlugin interceptor;
    DDS_TrustAuthenticationPlugin authentication;
    DDS_TrustAccessControlPlugin access_control;
    /* Takes the suite itself and no exception. All handles, tokens and attributes must be returned
       before this call, because the functions that take them back go away with the suite. */
    DDS_Boolean (*delete_suite)(struct DDS_TrustPluginSuite *suite);
} DDS_TrustPluginSuite;

/* The create function stores the suite's address in *suite; properties are
 * valid only during the call. Its result is not examined. */
typedef DDS_Long (*DDS_TrustPluginSuiteCreateFunction)(DDS_TrustPluginSuite **suite,
                                                       const DDS_PropertyQosPolicy *properties);

/* ---- Exported for the plug-in library ------------------------------------ */

/* The endpoint classification of the plug-ins: 0 to 10. */
DDS_C_API DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromName(const char *topic_name);
/* Classifies by the numeric entity id on the same scale as the name lookup, for callers that hold
   a GUID but no topic name. */
DDS_C_API DDS_Long DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(DDS_UnsignedLong entity_id);
/* The name a plug-in knows a builtin topic by; any other name unchanged. */
DDS_C_API const char *DDS_DomainParticipantTrustPlugins_getExternalTopicName(const char *topic_name);

/* Called by the plug-in with the block it was given in the suite, since the typed pointer must
   lead to a real access control block. The authentication variant below takes its own block type,
   and the two are not interchangeable. */
DDS_C_API void DDS_DomainParticipantTrustPlugins_access_control_on_status_changed(DDS_TrustAccessControlPlugin *block,
                                                                                  DDS_SecurityHandle handle,
                                                                                  DDS_UnsignedLong status_kind);
DDS_C_API void DDS_DomainParticipantTrustPlugins_auth_on_status_changed(DDS_TrustAuthenticationPlugin *block,
                                                                        DDS_SecurityHandle handle,
                                                                        DDS_UnsignedLong status_kind);

/* ---- Secure submessages, for the plug-in library ----------------------------
 * A plug-in that protects submessages or whole messages reads and writes the
 * secure submessages (SEC_PREFIX 0x31, SEC_BODY 0x30, SEC_POSTFIX 0x32,
 * SRTPS_PREFIX 0x33, SRTPS_POSTFIX 0x34) and the INFO_SRC that repeats a
 * message's header at a cursor in a buffer of its own. A submessage is
 * refused, and the cursor left where it was, when its header or declared
 * length runs past the buffer or it is not of the kind asked for. Bodies are
 * written padded to four octets and read back with their padding, so what a
 * plug-in puts in a body must delimit itself. */

/* A buffer of length octets and the position of the next one. */
typedef struct DDS_TrustSubmessageStream {
    /* Belongs to the caller. Submessages read from the stream point into it, so it must outlive
       them and stay unchanged while they are in use. */
    DDS_Octet *buffer;
    DDS_UnsignedLong length;
    /* Must lie between 0 and length; the octets left are length - position. As both are unsigned,
       a position past the end would give a huge remainder instead of a negative one. */
    DDS_UnsignedLong position;
} DDS_TrustSubmessageStream;

/* A submessage: id, flags (0x01: little-endian length), the length as on
 * the wire, and its body. When read, body points into the stream's buffer
 * and length is the body's (the rest of the buffer when the wire says 0). */
typedef struct DDS_TrustSubmessage {
    DDS_Octet id;
    DDS_Octet flags;
    /* The wire value, kept apart from length because 0 is special. With a 100-octet buffer, the
       cursor at 40 and a 4-octet header, a wire value of 0 gives length 100 - 40 - 4 = 56. */
    DDS_UnsignedShort octets_to_next_header;
    /* Borrowed in both directions: after a read it is a view into the stream's buffer, and for a
       write it is the caller's data. Nothing here needs freeing. */
    const DDS_Octet *body;
    /* Includes the padding after a read: a body of 10 octets is written as 12 and comes back with
       length 12. */
    DDS_UnsignedLong length;
} DDS_TrustSubmessage;

/* Checks that the INFO_SRC at the cursor repeats the RTPS message header at
 * rtps_header (version, vendor, GUID prefix) and moves past it. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_validate_infosrc(DDS_TrustSubmessageStream *stream,
                                                                         const DDS_Octet *rtps_header,
                                                                         DDS_UnsignedLong rtps_header_length);
/* Writes at the cursor the INFO_SRC that repeats the RTPS message header. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(
    DDS_TrustSubmessageStream *stream, const DDS_Octet *rtps_header, DDS_UnsignedLong rtps_header_length);
/* Reads the header of the submessage at the cursor, which stays. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(DDS_TrustSubmessageStream *stream,
                                                                                  DDS_TrustSubmessage *submessage);
/* Moves the cursor over whole submessages to the first of the given id. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_skip_to_submsg(DDS_TrustSubmessageStream *stream,
                                                                       DDS_Octet submessage_id);
/* Read the submessage at the cursor and move past it: a SEC_BODY; a
 * SEC_PREFIX or SRTPS_PREFIX; a SEC_POSTFIX or SRTPS_POSTFIX. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_body(DDS_TrustSubmessageStream *stream,
                                                                         DDS_TrustSubmessage *submessage);
/* Accepts either prefix kind, so look at the id afterwards to know whether a submessage or a whole
   message is protected, and expect the postfix of the same kind. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                  DDS_TrustSubmessage *submessage);
/* Reads at the cursor without searching. When other submessages may lie between, call
   skip_to_submsg with the postfix id first. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                   DDS_TrustSubmessage *submessage);
/* Write the submessage (its id of the kind) at the cursor and move past it;
 * false when it does not fit or is of another kind. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_body_submsg(DDS_TrustSubmessageStream *stream,
                                                                              const DDS_TrustSubmessage *submessage);
/* Call the three write functions in wire order, prefix, body, postfix, because each one starts
   where the previous one left the cursor. The position then gives the number of octets used. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                const DDS_TrustSubmessage *submessage);
/* When this fails for lack of room, the prefix and body already written are still in the buffer.
   Save the position before the prefix to be able to drop all of them. */
DDS_C_API DDS_Boolean DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(DDS_TrustSubmessageStream *stream,
                                                                                 const DDS_TrustSubmessage *submessage);

DDS_C_END_DECLS

#endif /* dds_c_security_h */
