/* Transport policies: which transports an entity uses (selection, the
 * builtin transports of a participant, transport priority), on which
 * unicast and multicast addresses and ports it receives, which
 * encapsulations each transport carries, how readers obtain a multicast
 * address for their topic, and how a writer splits its data into channels
 * and locator filters.
 *
 * Several operations turn a policy into the core's locator lists; they take
 * the participant's network configurator and the calling thread's worker,
 * which applications never see. */
#ifndef dds_c_qos_transport_h
#define dds_c_qos_transport_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_xml_helper.h"

/* Declares the policies that settle which transports, addresses and ports an entity uses, and the
   calls that turn them into the core's locator lists. Policies with sequences or strings own
   memory and go through initialize, copy and finalize, while the builtin mask and the priority are
   single numbers. The multicast parts build on each other: a mapping fills the receive address of
   a DDS_TransportMulticastSettings_t, and a sequence of those settings serves both the multicast
   policy and each channel. The locator conversions take the enabled transports as one string, not
   as a sequence. */
DDS_C_BEGIN_DECLS

struct OVXNetioConfigurator;
/* These core types appear below only behind pointers, so naming them is enough and their headers
   stay out of application code. The names must come before the prototypes: in C, a struct first
   named inside a parameter list is a separate type that ends with that prototype, and callers'
   pointers would not match it. */
struct REDAWorker;
struct PRESLocatorQosPolicy;
struct PRESTransportEncapsulationQosPolicy;
struct PRESLocatorFilterProperty;
struct DDS_RtpsWellKnownPorts_t;

/* Templates of the transport policies. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_IMMUTABLE_POLICY_s;
/* The templates are declared extern and const, so each needs one definition in a source file, and
   all users of this header share that object. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ENABLED_TRANSPORT_ALIASES;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNICAST_TRANSPORT_LOCATORS;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_MULTICAST_TRANSPORT_LOCATORS_sss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCESS_MULTICAST_TRANSPORT_LOCATORS_dsss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_NO_MULTICAST_TRANSPORT_LOCATORS_sss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_PRECONDITION_NOT_MET;

/* ---- Transport selection, builtin transports, transport priority ------- */

/* Aliases joined by ',': at most 127 characters and the terminator. */
#define DDS_TRANSPORT_ALIAS_LIST_SIZE 129
/* An array type, which cannot be assigned and turns into a plain char pointer when passed on.
   DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq therefore cannot see how large its
   buffer is, and the caller has to declare it with this type. */
typedef char DDS_TransportSelectionQosPolicy_AliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE];

typedef struct DDS_TransportSelectionQosPolicy {
    /* The aliases together are limited by the joined text: their lengths plus one comma between
       neighbours may reach 127. Three aliases of 42 characters need 126 + 2 = 128 and are refused,
       while two of them need 85 and fit. */
    DDS_StringSeq enabled_transports;
} DDS_TransportSelectionQosPolicy;

DDS_C_API void DDS_TransportSelectionQosPolicy_initialize(DDS_TransportSelectionQosPolicy *self);
DDS_C_API void DDS_TransportSelectionQosPolicy_finalize(DDS_TransportSelectionQosPolicy *self);
/* Copies through the sequence and not by struct assignment, which would make two policies share
   one set of alias strings. */
DDS_C_API DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(
    DDS_TransportSelectionQosPolicy *self, const DDS_TransportSelectionQosPolicy *from);
DDS_C_API DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const DDS_TransportSelectionQosPolicy *left,
                                                             const DDS_TransportSelectionQosPolicy *right);
DDS_C_API void DDS_TransportSelectionQosPolicy_save(const DDS_TransportSelectionQosPolicy *self,
                                                    const DDS_TransportSelectionQosPolicy *base,
                                                    OVXXMLSaveContext *context);
/* Joins aliases into alias_list. DDS_RETCODE_OUT_OF_RESOURCES when the text
 * would exceed 127 characters, DDS_RETCODE_BAD_PARAMETER for a NULL alias;
 * alias_list is then empty. */
DDS_C_API DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(char *alias_list,
                                                                                    const DDS_StringSeq *aliases);

typedef DDS_UnsignedLong DDS_TransportBuiltinKindMask;
/* One bit for each builtin transport, combined with OR.
   DDS_TransportBuiltinQosPolicy_fromStringSeq builds such a mask from names, so a new bit also
   needs an alias that the call recognizes. */
#define DDS_TRANSPORTBUILTIN_UDPv4 0x01u
#define DDS_TRANSPORTBUILTIN_SHMEM 0x02u
#define DDS_TRANSPORTBUILTIN_INTRA 0x04u
#define DDS_TRANSPORTBUILTIN_UDPv6 0x08u
#define DDS_TRANSPORTBUILTIN_UDPv4_WAN 0x10u
#define DDS_TRANSPORTBUILTIN_MASK_NONE 0u
/* UDPv4 and shared memory: 0x01 | 0x02 = 0x03. The other three transports have to be asked for. */
#define DDS_TRANSPORTBUILTIN_MASK_DEFAULT 0x03u
/* Sets all 32 bits and not just the five defined ones, whose union is 0x1f. Test single bits with
   AND, because comparing a mask with this value fails even when every defined transport is
   selected. */
#define DDS_TRANSPORTBUILTIN_MASK_ALL 0xffffffffu

/* The alias constants are const pointers to const text, shared by all users, so a string that will
   be freed or edited has to be a copy. */
extern DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv4_ALIAS;
extern DDS_C_API const char *const DDS_TRANSPORTBUILTIN_SHMEM_ALIAS;
extern DDS_C_API const char *const DDS_TRANSPORTBUILTIN_INTRA_ALIAS;
extern DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv6_ALIAS;
extern DDS_C_API const char *const DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS;

typedef struct DDS_TransportBuiltinQosPolicy {
    /* A plain number with no memory behind it, which is why this policy has neither initialize nor
       finalize nor copy. */
    DDS_TransportBuiltinKindMask mask;
} DDS_TransportBuiltinQosPolicy;

DDS_C_API DDS_Boolean DDS_TransportBuiltinQosPolicy_equals(const DDS_TransportBuiltinQosPolicy *left,
                                                           const DDS_TransportBuiltinQosPolicy *right);
DDS_C_API void DDS_TransportBuiltinQosPolicy_save(const DDS_TransportBuiltinQosPolicy *self,
                                                  const DDS_TransportBuiltinQosPolicy *base,
                                                  OVXXMLSaveContext *context);
/* The mask of the builtin transports named (full alias or short name, any
 * case). FALSE at the first unknown alias, with the bits found before. */
DDS_C_API DDS_Boolean DDS_TransportBuiltinQosPolicy_fromStringSeq(DDS_TransportBuiltinKindMask *mask,
                                                                  const DDS_StringSeq *aliases);

typedef struct DDS_TransportPriorityQosPolicy {
    /* A single number as well, copied by plain assignment. */
    DDS_Long value;
} DDS_TransportPriorityQosPolicy;

DDS_C_API DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const DDS_TransportPriorityQosPolicy *left,
                                                            const DDS_TransportPriorityQosPolicy *right);
DDS_C_API void DDS_TransportPriorityQosPolicy_save(const DDS_TransportPriorityQosPolicy *self,
                                                   const DDS_TransportPriorityQosPolicy *base,
                                                   OVXXMLSaveContext *context);

/* ---- Transport unicast --------------------------------------------------- */

typedef struct DDS_TransportUnicastSettings_t {
    /* Names the transports this one setting applies to. The strings belong to the setting, so each
       element of the sequence has to be finalized for them to be released. */
    DDS_StringSeq transports;
    /* One port for all the transports of this setting; a different port for another transport
       takes a second setting in the sequence. */
    DDS_Long receive_port;
} DDS_TransportUnicastSettings_t;

DDS_SEQUENCE_DECLARE(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t, DDS_C_API)

typedef struct DDS_TransportUnicastQosPolicy {
    /* Empty is a meaningful state and does not stand for having no locators: it selects the
       default locators of the enabled transports. Equality follows the same view by treating a
       NULL policy as an empty one. */
    DDS_TransportUnicastSettingsSeq value;
} DDS_TransportUnicastQosPolicy;

/* Reports failure through its result, unlike the policy's own initialize, which returns nothing. */
DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_initialize(DDS_TransportUnicastSettings_t *self);
DDS_C_API void DDS_TransportUnicastSettings_t_finalize(DDS_TransportUnicastSettings_t *self);
/* The element copies return a DDS_Boolean while the policy copies return a pointer, so a failure
   reads as FALSE here and as NULL there. */
DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_copy(DDS_TransportUnicastSettings_t *self,
                                                          const DDS_TransportUnicastSettings_t *from);
DDS_C_API DDS_Boolean DDS_TransportUnicastSettings_t_equals(const DDS_TransportUnicastSettings_t *left,
                                                            const DDS_TransportUnicastSettings_t *right);

DDS_C_API void DDS_TransportUnicastQosPolicy_initialize(DDS_TransportUnicastQosPolicy *self);
DDS_C_API void DDS_TransportUnicastQosPolicy_finalize(DDS_TransportUnicastQosPolicy *self);
/* self, or NULL when an argument is NULL or the copy fails. */
DDS_C_API DDS_TransportUnicastQosPolicy *DDS_TransportUnicastQosPolicy_copy(DDS_TransportUnicastQosPolicy *self,
                                                                            const DDS_TransportUnicastQosPolicy *src);
/* A NULL policy counts as an empty one. */
DDS_C_API DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const DDS_TransportUnicastQosPolicy *left,
                                                           const DDS_TransportUnicastQosPolicy *right);
/* Takes its tag from the caller, as the multicast policy does; the selection, builtin and priority
   policies have no such parameter. */
DDS_C_API void DDS_TransportUnicastQosPolicy_save(const char *tag, const DDS_TransportUnicastQosPolicy *self,
                                                  const DDS_TransportUnicastQosPolicy *base,
                                                  OVXXMLSaveContext *context);
/* Fills the core locator list (count reset first) with the entity's unicast
 * locators: the enabled transports' default locators on the computed port
 * for an empty policy, else each setting's transports on its port. */
DDS_C_API DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
    const DDS_TransportUnicastQosPolicy *self, struct PRESLocatorQosPolicy *locators, DDS_Long max_locators,
    DDS_Long domain_id, DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *well_known_ports,
    const char *enabled_transports, struct OVXNetioConfigurator *configurator, DDS_Boolean meta_entity,
    struct REDAWorker *worker);

/* ---- Transport multicast ------------------------------------------------ */

typedef struct DDS_TransportMulticastSettings_t {
    DDS_StringSeq transports;
    /* A string owned by the setting.
       DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings also stores its chosen
       address here, so the setting must be initialized before that call. */
    char *receive_address;
    DDS_Long receive_port;
} DDS_TransportMulticastSettings_t;

/* This sequence type is shared: it is the value of the multicast policy and also the
   multicast_settings of each channel. A change to the element therefore affects both. */
DDS_SEQUENCE_DECLARE(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t, DDS_C_API)

typedef DDS_Long DDS_TransportMulticastQosPolicyKind;
/* As the kind is a plain DDS_Long, the compiler does not stop other numbers from being stored in
   it. */
enum { DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS = 0, DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS = 1 };

typedef struct DDS_TransportMulticastQosPolicy {
    DDS_TransportMulticastSettingsSeq value;
    /* Stands beside the settings and is not part of the sequence, so code that is handed only the
       sequence cannot see it. */
    DDS_TransportMulticastQosPolicyKind kind;
} DDS_TransportMulticastQosPolicy;

DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_t_initialize(DDS_TransportMulticastSettings_t *self);
/* Releases what the setting owns and not the record itself, which may be an element inside a
   sequence buffer. */
DDS_C_API void DDS_TransportMulticastSettings_t_finalize(DDS_TransportMulticastSettings_t *self);
/* FALSE when an argument is NULL or a part cannot be copied. */
DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_t_copy(DDS_TransportMulticastSettings_t *self,
                                                            const DDS_TransportMulticastSettings_t *src);
DDS_C_API DDS_Boolean DDS_TransportMulticastSettings_equals(const DDS_TransportMulticastSettings_t *left,
                                                            const DDS_TransportMulticastSettings_t *right);

/* Works on the bare sequence with a tag from the caller, so settings held by a channel can be
   written as well as those of the policy. */
DDS_C_API void DDS_TransportMulticastSettingsSeq_save(const char *tag, const DDS_TransportMulticastSettingsSeq *self,
                                                      const DDS_TransportMulticastSettingsSeq *base,
                                                      OVXXMLSaveContext *context);
/* Takes the sequence and not the policy, so it fits a channel's settings too. The policy's kind
   does not reach it, and a caller that starts from a policy has to act on the kind itself. It
   needs the domain but no participant index, unlike the unicast conversion: RTPS multicast ports
   depend on the domain alone, so that all its participants listen on the same one. */
DDS_C_API DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locators(
    const DDS_TransportMulticastSettingsSeq *self, struct PRESLocatorQosPolicy *locators, DDS_Long max_locators,
    DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *well_known_ports, const char *enabled_transports,
    struct OVXNetioConfigurator *configurator, DDS_Boolean is_reader, struct REDAWorker *worker,
    const char *caller_name);

DDS_C_API void DDS_TransportMulticastQosPolicy_initialize(DDS_TransportMulticastQosPolicy *self);
DDS_C_API void DDS_TransportMulticastQosPolicy_finalize(DDS_TransportMulticastQosPolicy *self);
/* self, or NULL when an argument is NULL or the copy fails. */
DDS_C_API DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(
    DDS_TransportMulticastQosPolicy *self, const DDS_TransportMulticastQosPolicy *src);
/* Two policies can hold the same settings and still differ in kind, so comparing the sequences
   alone does not replace this call. */
DDS_C_API DDS_Boolean DDS_TransportMulticastQosPolicy_equals(const DDS_TransportMulticastQosPolicy *left,
                                                             const DDS_TransportMulticastQosPolicy *right);
DDS_C_API void DDS_TransportMulticastQosPolicy_save(const char *tag, const DDS_TransportMulticastQosPolicy *self,
                                                    const DDS_TransportMulticastQosPolicy *base,
                                                    OVXXMLSaveContext *context);

/* ---- Transport multicast mapping --------------------------------------- */

/* The signature of a user mapping function: the index of the address to use
 * among address_count addresses. */
typedef DDS_Long (*DDS_TransportMulticastMappingFunction)(const char *topic_name, DDS_Long address_count);

/* Holds the names by which a user function is found, and not the function. The type without _t is
   the pointer to the function itself, so the two are easily confused. */
typedef struct DDS_TransportMulticastMappingFunction_t {
    /* Both strings belong to the record. Copying it can fail on either one, in which case the copy
       returns NULL and the target should not be used as a complete function reference. */
    char *dll;
    char *function_name;
} DDS_TransportMulticastMappingFunction_t;

typedef struct DDS_TransportMulticastMapping_t {
    /* One string for all the addresses of this mapping, not a sequence; the mapping function sees
       only how many there are, together with the topic name. */
    char *addresses;
    char *topic_expression;
    /* Embedded by value, so its two strings share the lifetime of the mapping: initializing,
       copying or finalizing a mapping has to include this part. */
    DDS_TransportMulticastMappingFunction_t mapping_function;
} DDS_TransportMulticastMapping_t;

DDS_SEQUENCE_DECLARE(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t, DDS_C_API)

typedef struct DDS_TransportMulticastMappingQosPolicy {
    /* The mappings are an ordered sequence, each with its own topic expression, so more than one
       of them may fit the same topic. */
    DDS_TransportMulticastMappingSeq value;
} DDS_TransportMulticastMappingQosPolicy;

DDS_C_API void DDS_TransportMulticastMappingFunction_t_initialize(DDS_TransportMulticastMappingFunction_t *self);
DDS_C_API void DDS_TransportMulticastMappingFunction_t_finalize(DDS_TransportMulticastMappingFunction_t *self);
/* self, or NULL when an argument is NULL or a string cannot be copied. */
DDS_C_API DDS_TransportMulticastMappingFunction_t *DDS_TransportMulticastMappingFunction_t_copy(
    DDS_TransportMulticastMappingFunction_t *self, const DDS_TransportMulticastMappingFunction_t *src);
DDS_C_API DDS_Boolean DDS_TransportMulticastMappingFunction_t_is_equal(
    const DDS_TransportMulticastMappingFunction_t *left, const DDS_TransportMulticastMappingFunction_t *right);
/* Returns a result where the embedded function record's initialize returns none, so callers have
   something to check here. */
DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_initialize(DDS_TransportMulticastMapping_t *self);
DDS_C_API void DDS_TransportMulticastMapping_t_finalize(DDS_TransportMulticastMapping_t *self);
/* FALSE when an argument is NULL or a string cannot be copied. */
DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_copy(DDS_TransportMulticastMapping_t *self,
                                                           const DDS_TransportMulticastMapping_t *src);
/* Covers three things that can differ: the addresses, the topic expression and the function
   reference, which has its own DDS_TransportMulticastMappingFunction_t_is_equal. */
DDS_C_API DDS_Boolean DDS_TransportMulticastMapping_t_is_equal(const DDS_TransportMulticastMapping_t *left,
                                                               const DDS_TransportMulticastMapping_t *right);

DDS_C_API void DDS_TransportMulticastMappingQosPolicy_initialize(DDS_TransportMulticastMappingQosPolicy *self);
DDS_C_API void DDS_TransportMulticastMappingQosPolicy_finalize(DDS_TransportMulticastMappingQosPolicy *self);
/* self, or NULL when an argument is NULL or the copy fails. */
DDS_C_API DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
    DDS_TransportMulticastMappingQosPolicy *self, const DDS_TransportMulticastMappingQosPolicy *src);
/* Compares the policies as configured. Two that are unequal may still choose the same address for
   a given topic. */
DDS_C_API DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(
    const DDS_TransportMulticastMappingQosPolicy *left, const DDS_TransportMulticastMappingQosPolicy *right);
DDS_C_API void DDS_TransportMulticastMappingQosPolicy_save(const DDS_TransportMulticastMappingQosPolicy *self,
                                                           const DDS_TransportMulticastMappingQosPolicy *base,
                                                           OVXXMLSaveContext *context);
/* Sets settings->receive_address to the address chosen for topic_name. */
DDS_C_API DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
    const DDS_TransportMulticastMappingQosPolicy *self, const char *topic_name,
    DDS_TransportMulticastSettings_t *settings);

/* ---- Transport encapsulation ------------------------------------------- */

typedef struct DDS_TransportEncapsulationSettings_t {
    /* Pairs a set of transports with a set of encapsulations. Both are sequences with buffers of
       their own, so a copy can fail after the first has succeeded, and FALSE from the copy call
       does not mean that the target is unchanged. */
    DDS_StringSeq transports;
    DDS_EncapsulationIdSeq encapsulations;
} DDS_TransportEncapsulationSettings_t;

DDS_SEQUENCE_DECLARE(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t, DDS_C_API)

typedef struct DDS_TransportEncapsulationQosPolicy {
    /* Each element ties its own transports to its own encapsulations, so transports that need
       different encapsulations go into separate elements. */
    DDS_TransportEncapsulationSettingsSeq value;
} DDS_TransportEncapsulationQosPolicy;

/* Sets up both sequences before anything is stored in them. A raw record must not go to copy or
   finalize, which would take stray bytes for buffers. */
DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(DDS_TransportEncapsulationSettings_t *self);
DDS_C_API void DDS_TransportEncapsulationSettings_t_finalize(DDS_TransportEncapsulationSettings_t *self);
DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(DDS_TransportEncapsulationSettings_t *self,
                                                                const DDS_TransportEncapsulationSettings_t *from);
DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_is_equal(const DDS_TransportEncapsulationSettings_t *left,
                                                                  const DDS_TransportEncapsulationSettings_t *right);
/* Whether the locator's address lies in the network of a transport with
 * that network address and address bit count. */
DDS_C_API DDS_Boolean DDS_TransportEncapsulationSettings_is_network_address_equal(const DDS_Octet *network_address,
                                                                                  DDS_Long address_bit_count,
                                                                                  const void *locator);

DDS_C_API void DDS_TransportEncapsulationQosPolicy_initialize(DDS_TransportEncapsulationQosPolicy *self);
DDS_C_API void DDS_TransportEncapsulationQosPolicy_finalize(DDS_TransportEncapsulationQosPolicy *self);
/* self, or NULL when an argument is NULL or the copy fails. */
DDS_C_API DDS_TransportEncapsulationQosPolicy *DDS_TransportEncapsulationQosPolicy_copy(
    DDS_TransportEncapsulationQosPolicy *self, const DDS_TransportEncapsulationQosPolicy *src);
DDS_C_API DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(const DDS_TransportEncapsulationQosPolicy *left,
                                                                 const DDS_TransportEncapsulationQosPolicy *right);
DDS_C_API void DDS_TransportEncapsulationQosPolicy_save(const DDS_TransportEncapsulationQosPolicy *self,
                                                        const DDS_TransportEncapsulationQosPolicy *base,
                                                        OVXXMLSaveContext *context);
/* The side flag has the opposite sense to is_reader of
   DDS_TransportMulticastSettingsSeq_to_locators: a writer passes TRUE here and FALSE there. Both
   are DDS_Boolean, so a mix-up compiles. */
DDS_C_API DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
    const DDS_TransportEncapsulationQosPolicy *self, struct PRESTransportEncapsulationQosPolicy *core_policy,
    DDS_Boolean writer_side, struct OVXNetioConfigurator *configurator, struct REDAWorker *worker);
/* Works on both of the entity's locator lists in one call and takes the same domain, participant
   index and port inputs as the unicast conversion. Those must have the same values in both calls,
   or the computed ports will not agree. */
DDS_C_API DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
    const DDS_TransportEncapsulationQosPolicy *self, struct PRESLocatorQosPolicy *unicast_locators,
    DDS_Long max_unicast_locators, struct PRESLocatorQosPolicy *multicast_locators, DDS_Long domain_id,
    DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *well_known_ports, const char *enabled_transports,
    struct OVXNetioConfigurator *configurator, struct REDAWorker *worker);

/* ---- Locator filters ---------------------------------------------------- */

typedef struct DDS_LocatorFilter_t {
    /* The addresses to which this filter's expression applies; several locators can share one
       expression. */
    DDS_LocatorSeq locators;
    /* Owned by the filter unless the sequence was loaned:
       DDS_LocatorFilterQosPolicy_from_presentation_qos_property then places the text inside the
       sequence's own buffer, and freeing it separately would corrupt the heap. */
    char *filter_expression;
} DDS_LocatorFilter_t;

DDS_SEQUENCE_DECLARE(DDS_LocatorFilterSeq, DDS_LocatorFilter_t, DDS_C_API)

typedef struct DDS_LocatorFilterQosPolicy {
    /* One filter name serves all the filters, while each filter has its own expression. Changing
       the name therefore changes how every expression is read. */
    DDS_LocatorFilterSeq locator_filters;
    /* May be one of the shared builtin names below, which must not be freed. As with the
       flow-controller names, the pointer tells them apart, since an owned copy can have the same
       text. */
    char *filter_name;
} DDS_LocatorFilterQosPolicy;

/* The builtin content-filter names, shared and never freed. */
extern DDS_C_API const char *const DDS_SQLFILTER_NAME;
extern DDS_C_API const char *const DDS_STRINGMATCHFILTER_NAME;
extern DDS_C_API const char *const DDS_PRIFILTER_NAME;

DDS_C_API DDS_Boolean DDS_LocatorFilter_t_initialize(DDS_LocatorFilter_t *self);
DDS_C_API void DDS_LocatorFilter_t_finalize(DDS_LocatorFilter_t *self);
/* Both the locator sequence and the expression need copying, so check the result before using
   self. */
DDS_C_API DDS_Boolean DDS_LocatorFilter_t_copy(DDS_LocatorFilter_t *self, const DDS_LocatorFilter_t *from);
DDS_C_API DDS_Boolean DDS_LocatorFilter_t_equals(const DDS_LocatorFilter_t *left, const DDS_LocatorFilter_t *right);

/* Prepares the policy to be filled, including from the core's form. This policy has no save call
   in this header, unlike the multi-channel policy, which has the same shape. */
DDS_C_API void DDS_LocatorFilterQosPolicy_initialize(DDS_LocatorFilterQosPolicy *self);
DDS_C_API void DDS_LocatorFilterQosPolicy_finalize(DDS_LocatorFilterQosPolicy *self);
DDS_C_API DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(DDS_LocatorFilterQosPolicy *self,
                                                                      const DDS_LocatorFilterQosPolicy *from);
DDS_C_API DDS_Boolean DDS_LocatorFilterQosPolicy_equals(const DDS_LocatorFilterQosPolicy *left,
                                                        const DDS_LocatorFilterQosPolicy *right);
/* Fills the policy from the core's form. A loaned sequence receives the
 * expressions in its buffer behind the filters; that buffer is taken to
 * hold maximum filters' worth of bytes. */
DDS_C_API DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(
    DDS_LocatorFilterQosPolicy *self, const struct PRESLocatorFilterProperty *src);

/* ---- Multi-channel -------------------------------------------------------- */

#ifndef DDS_PUBLICATION_PRIORITY_UNDEFINED
#define DDS_PUBLICATION_PRIORITY_UNDEFINED 0
#endif
#ifndef DDS_PUBLICATION_PRIORITY_AUTOMATIC
/* The #ifndef guards let this header follow dds_c_qos_publication.h, which defines the same names
   without guards. In the reverse order the repeated definitions must match token for token, down
   to the parentheses. */
#define DDS_PUBLICATION_PRIORITY_AUTOMATIC (-1)
#endif

/* One channel: the multicast destinations, the expression that picks its data and the priority of
   that data. The first two own memory, so a channel is copied and released through its own calls. */
typedef struct DDS_ChannelSettings_t {
    /* A whole sequence, so a single channel can send to several multicast destinations. */
    DDS_TransportMulticastSettingsSeq multicast_settings;
    char *filter_expression;
    /* Uses the same scale as DDS_PublishModeQosPolicy, with 0 for undefined and -1 for automatic.
       Neither is an ordinary priority, so handle both before comparing or sorting channels. */
    DDS_Long priority;
} DDS_ChannelSettings_t;

DDS_SEQUENCE_DECLARE(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t, DDS_C_API)

typedef struct DDS_MultiChannelQosPolicy {
    /* An empty sequence holds no channels, and then filter_name has no expression to apply to. */
    DDS_ChannelSettingsSeq channels;
    /* Names the one filter that interprets the expressions of all channels, and may be a builtin
       name that the policy does not own. */
    char *filter_name;
} DDS_MultiChannelQosPolicy;

DDS_C_API DDS_Boolean DDS_ChannelSettings_t_initialize(DDS_ChannelSettings_t *self);
DDS_C_API void DDS_ChannelSettings_t_finalize(DDS_ChannelSettings_t *self);
/* Three levels have to be copied: the channel, its multicast settings, and the strings and
   transports inside each setting. A struct assignment would share the lower two. */
DDS_C_API DDS_Boolean DDS_ChannelSettings_t_copy(DDS_ChannelSettings_t *self, const DDS_ChannelSettings_t *from);
DDS_C_API DDS_Boolean DDS_ChannelSettings_t_equals(const DDS_ChannelSettings_t *left,
                                                   const DDS_ChannelSettings_t *right);
/* Takes a tag from the caller, whereas DDS_MultiChannelQosPolicy_save, which covers the filter
   name as well, takes none. */
DDS_C_API void DDS_ChannelSettingsSeq_save(const char *tag, const DDS_ChannelSettingsSeq *self,
                                           const DDS_ChannelSettingsSeq *base, OVXXMLSaveContext *context);

DDS_C_API void DDS_MultiChannelQosPolicy_initialize(DDS_MultiChannelQosPolicy *self);
DDS_C_API void DDS_MultiChannelQosPolicy_finalize(DDS_MultiChannelQosPolicy *self);
/* Returns a pointer, so the result has to be tested before use. Copying channel by channel instead
   would leave out filter_name. */
DDS_C_API DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(DDS_MultiChannelQosPolicy *self,
                                                                    const DDS_MultiChannelQosPolicy *src);
DDS_C_API DDS_Boolean DDS_MultiChannelQosPolicy_equals(const DDS_MultiChannelQosPolicy *left,
                                                       const DDS_MultiChannelQosPolicy *right);
DDS_C_API void DDS_MultiChannelQosPolicy_save(const DDS_MultiChannelQosPolicy *self,
                                              const DDS_MultiChannelQosPolicy *base, OVXXMLSaveContext *context);

/* Closes the block opened by DDS_C_BEGIN_DECLS; new prototypes belong above this line so that they
   are declared like the rest. */
DDS_C_END_DECLS

#endif
