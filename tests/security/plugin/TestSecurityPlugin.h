/* A security plug-in suite for the tests of this library. It is test code,
 * not a security product: its "authentication" trusts everyone, its
 * "cryptography" is an XOR with a one-octet key behind a length prefix, and
 * it exists only so that the tests can watch what the library asks of a
 * suite. It records every call, can be told to fail any operation or to
 * leave any slot unset, hands out handles and tokens that it counts, runs a
 * two-message handshake, and refuses the topics it is told to refuse. */
#ifndef TestSecurityPlugin_h
#define TestSecurityPlugin_h

#include <stddef.h>
#include <string.h>

#include "dds_c/dds_c_security.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_SECURITY_PLUGIN_MAX_CALLS 2048
#define TEST_SECURITY_PLUGIN_NAME_MAX 96

typedef struct TestSecurityPluginControl {
    /* Operations (by slot name) that refuse, and slots left unset; each a
     * list of names separated by spaces. */
    char fail[512];
    char omit[1024];
    /* Strings of the tokens come from the library's heap through these. */
    char *(*string_dup)(const char *);
    void (*string_free)(char *);
    /* Topics whose remote endpoints, or whose creation, access control
     * refuses. */
    char deny_remote_topic[128];
    char deny_create_topic[128];
    /* Topic whose endpoints' attributes protect their submessages. */
    char protect_submessages_topic[128];
    /* set_participant_sec_attributes claims every trust-chain algorithm. */
    int widen_authentication;
    /* validate_local_identity adjusts the key to all zeros. */
    int zero_adjusted_key;
    /* The access control's participant attributes. */
    DDS_ParticipantTrustAttributes attributes;
    int attributes_set;
    /* What happened. */
    char calls[TEST_SECURITY_PLUGIN_MAX_CALLS][TEST_SECURITY_PLUGIN_NAME_MAX];
    int call_count;
    /* The registrations, unregistrations and interceptor states alone, in
     * order: calls[] may fill up with transformations long before a
     * participant is deleted. */
    char registrations[256][48];
    int registration_count;
    int handles_out;
    int tokens_out;
    int suites_out;
    /* The properties the last create function call received, "name=value". */
    char properties[48][160];
    int property_count;
} TestSecurityPluginControl;

/* Participant attributes whose algorithm sets agree with what the suite's
 * authentication and cryptography claim; the flags are the caller's. */
static inline DDS_ParticipantTrustAttributes TestSecurityPlugin_attributes(void) {
    DDS_ParticipantTrustAttributes a;
    memset(&a, 0, sizeof a);
    a.trust_chain.supported_mask = 7;
    a.trust_chain.second = 4;
    a.message_auth.supported_mask = 5;
    a.message_auth.second = 4;
    a.key_establishment.supported_mask = 3;
    a.key_establishment.second = 2;
    a.symmetric_cipher.supported_mask = 3;
    a.symmetric_cipher.second = 2;
    a.fifth.supported_mask = 2;
    a.fifth.second = 2;
    return a;
}

TestSecurityPluginControl *TestSecurityPlugin_control(void);
void TestSecurityPlugin_reset(void);
/* How many calls of the operation were recorded; safe while the suite is in
 * use (the control block's record is not). */
int TestSecurityPlugin_callCount(const char *name);
/* The same for registrations, unregistrations and interceptor states,
 * which are kept whatever the number of other calls. */
int TestSecurityPlugin_registrationCount(const char *name);
DDS_Long TestSecurityPlugin_create(DDS_TrustPluginSuite **suite, const DDS_PropertyQosPolicy *properties);

#ifdef __cplusplus
}
#endif

#endif
