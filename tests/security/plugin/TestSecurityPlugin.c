/* The tests' security plug-in suite: test code, not a security product (see
 * the header). It links to nothing; the strings of its tokens come from the
 * library's heap through the functions the tests give it. */
#include "TestSecurityPlugin.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dds_c/dds_c_builtin_topic_data.h"

#if defined(__GNUC__)
#define TEST_EXPORT __attribute__((visibility("default")))
#else
#define TEST_EXPORT
#endif

/* The one block through which a test and the plug-in talk, shared by the suites this library
   creates. Tests write the knobs (which operations to refuse or leave out, which topics to deny,
   which attributes to hand out), and the operations write the call lists and the tallies of
   handles, tokens and suites still out. A tally that is not back at 0 after teardown points to
   something the library did not return. */
static TestSecurityPluginControl g_control;
/* Guards the call lists, the property snapshot and the tallies. It is a plain mutex that must not
   be locked twice by one thread, so record and count are called with it free. */
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

/* Hands out the live block and not a copy: a knob set through the pointer takes effect at the next
   operation that reads it. */
TEST_EXPORT TestSecurityPluginControl *TestSecurityPlugin_control(void) { return &g_control; }

/* Clears knobs, lists and tallies but keeps the two string functions, because a string made with
   one heap has to be freed by the same one. Call it when no handle, token or suite is out: a later
   release would take its tally from 0 to -1. */
TEST_EXPORT void TestSecurityPlugin_reset(void) {
    /* Saved first, since the memset below wipes them along with the rest. */
    char *(*dup)(const char *) = g_control.string_dup;
    void (*fr)(char *) = g_control.string_free;
    pthread_mutex_lock(&g_mutex);
    memset(&g_control, 0, sizeof g_control);
    g_control.string_dup = dup;
    g_control.string_free = fr;
    pthread_mutex_unlock(&g_mutex);
}

/* ---- Recording and refusing ------------------------------------------------ */

static void record(const char *name) {
    /* Notes a call in up to two lists, both under the lock because the library may call from
       several threads. The full list takes every name that comes here; the shorter one keeps the
       registration and key exchange steps in their order. */
    pthread_mutex_lock(&g_mutex);
    /* Once the list is full, further calls are dropped and the count stays at the maximum, so a
       count taken after that point is a lower bound. */
    if (g_control.call_count < TEST_SECURITY_PLUGIN_MAX_CALLS) {
        snprintf(g_control.calls[g_control.call_count], TEST_SECURITY_PLUGIN_NAME_MAX, "%s", name);
        ++g_control.call_count;
    }
    /* The prefix test catches register_local_participant. The search for unregister_ anywhere in
       the name also catches preunregister_datawriter. The last test takes the calls that create,
       set, transform or return interceptor state. */
    if ((strncmp(name, "register_", 9) == 0 || strstr(name, "unregister_") != NULL ||
         strstr(name, "_interceptor_state") != NULL) &&
        g_control.registration_count < 256) {
        /* Names are cut to 47 characters here, so a longer one is stored in shortened form. */
        snprintf(g_control.registrations[g_control.registration_count], 48, "%s", name);
        ++g_control.registration_count;
    }
    pthread_mutex_unlock(&g_mutex);
}

/* How many of the count rows, each width octets, hold name. */
static int countRows(const char *rows, size_t width, const int *count, const char *name) {
    /* Works on either list by taking it as flat memory: row i starts i * width octets after rows.
       The count comes as a pointer so that it is read under the lock, together with the rows it
       covers. */
    int n = 0;
    int i;
    pthread_mutex_lock(&g_mutex);
    for (i = 0; i < *count; ++i) {
        n += strcmp(rows + (size_t)i * width, name) == 0 ? 1 : 0;
    }
    pthread_mutex_unlock(&g_mutex);
    return n;
}

/* Matches whole names, so unregister_datawriter does not count preunregister_datawriter. Refused
   calls are included, because an operation is recorded before the refusal is decided. */
TEST_EXPORT int TestSecurityPlugin_callCount(const char *name) {
    return countRows(&g_control.calls[0][0], sizeof g_control.calls[0], &g_control.call_count, name);
}

/* The same count over the registration list, which has its own row width and its own limit of 256
   entries. */
TEST_EXPORT int TestSecurityPlugin_registrationCount(const char *name) {
    return countRows(&g_control.registrations[0][0], sizeof g_control.registrations[0], &g_control.registration_count,
                     name);
}

/* Tells whether name stands as a whole word in a list separated by single spaces. Looking for
   create in "create_topic create", the first hit is followed by an underscore and skipped, and the
   second ends the string and counts. The name must not be empty, since the search moves on by its
   length. */
static int inList(const char *list, const char *name) {
    const size_t n = strlen(name);
    const char *p = list;
    while ((p = strstr(p, name)) != NULL) {
        /* The order of the two tests matters: at the start of the list there is no character
           before p to look at. */
        const int startOk = p == list || p[-1] == ' ';
        const int endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) {
            return 1;
        }
        p += n;
    }
    return 0;
}

/* The common entry of the refusable operations: records the call, then returns 1 if the fail knob
   names it. The knob takes the name passed here, such as register_local_participant, whereas the
   omit knob takes the slot name with its block, such as interceptor.register_local_participant. */
static int failing(const char *name, DDS_SecurityException *ex) {
    record(name);
    if (inList(g_control.fail, name)) {
        if (ex != NULL) {
            /* A string literal, so the receiver can keep the pointer and must not free it. */
            ex->message = "refused by the test";
            ex->code = 1;
        }
        return 1;
    }
    return 0;
}

/* Moves one of the tallies under the lock; delta is 1 when something goes out and -1 when it comes
   back. */
static void count(int *counter, int delta) {
    pthread_mutex_lock(&g_mutex);
    *counter += delta;
    pthread_mutex_unlock(&g_mutex);
}

/* ---- Handles and tokens ------------------------------------------------------ */

enum { HANDLE_MAGIC = 0x5ec0de };

/* What stands behind the opaque handles this suite makes: identities, permissions, handshakes,
   secrets, participants and endpoints share this one type. The kind text tells them apart, and the
   key fields carry what the XOR transformations need. A handle belongs to the library until it
   passes it to the matching return or unregister operation. */
typedef struct Handle {
    /* Checked before a handle is used or freed, so that a pointer to something else is turned
       down. */
    unsigned magic;
    /* Holds 23 characters; longer kinds are cut. The code looks at the prefix remote_ and at
       remote_writer and remote_reader, which fit. */
    char kind[24];
    /* The key this side protects with. In a shared_secret handle it holds the peer's key instead. */
    DDS_Octet key;
    /* The other side's key, learned from a handshake token or from crypto tokens; 0 until then. */
    DDS_Octet peer_key;
    /* A local participant's next key revision, made by revise_local_entity_keys
     * and in use once activated. */
    DDS_Octet pending_key;
    /* Set by a revision and cleared by its activation, so activating twice changes the key once. */
    int has_pending_key;
    /* Filled in for remote identities; other kinds leave it zero. */
    DDS_GUID_t guid;
} Handle;

/* Allocates a zeroed handle, so the peer key and the pending revision start out empty. The tally
   goes up after a successful allocation, which keeps it equal to the number of handles freeHandle
   has yet to see. Returns null when memory runs out. */
static Handle *newHandle(const char *kind, DDS_Octet key) {
    Handle *h = (Handle *)calloc(1, sizeof *h);
    if (h != NULL) {
        h->magic = HANDLE_MAGIC;
        snprintf(h->kind, sizeof h->kind, "%s", kind);
        h->key = key;
        count(&g_control.handles_out, 1);
    }
    return h;
}

/* Frees a handle and lowers the tally. Null or a pointer without the magic is refused without
   touching the tally, so an operation that passes null here still leaves the count right. */
static DDS_Boolean freeHandle(void *handle) {
    Handle *h = (Handle *)handle;
    if (h == NULL || h->magic != HANDLE_MAGIC) {
        return DDS_BOOLEAN_FALSE;
    }
    h->magic = 0;
    free(h);
    count(&g_control.handles_out, -1);
    return DDS_BOOLEAN_TRUE;
}

/* Turns an opaque handle into a Handle, or into null if it is not one of this suite's. Callers
   choose their own fallback for null: sendingKey takes the pre-shared key, while process_handshake
   fails. */
static Handle *asHandle(void *handle) {
    Handle *h = (Handle *)handle;
    return h != NULL && h->magic == HANDLE_MAGIC ? h : NULL;
}

/* Token strings end up in holders that the library may free or replace, so they come from its heap
   once a test has supplied the functions. The two functions have to be set together and before the
   first token is made. */
static char *dupString(const char *s) { return g_control.string_dup != NULL ? g_control.string_dup(s) : strdup(s); }
/* Must mirror dupString: a string from the library's heap goes back there, one from strdup goes to
   free. */
static void freeString(char *s) {
    if (s == NULL) {
        return;
    }
    if (g_control.string_free != NULL) {
        g_control.string_free(s);
    } else {
        free(s);
    }
}

/* Decides by the prefix "test." which tokens the tally covers. The token credential.permissions
   lacks it and is therefore left out, both when it is made and when it is returned. */
static int isOurs(const DDS_DataHolder *h) {
    return h != NULL && h->class_id != NULL && strncmp(h->class_id, "test.", 5) == 0;
}

/* Replaces the holder's string and keeps the tally in step: an old token of ours is taken off, the
   new one added. Overwriting test.identity with test.permissions thus leaves the tally as it was.
   The result is false if there is no holder or the copy failed. */
static DDS_Boolean setToken(DDS_DataHolder *h, const char *text) {
    if (h == NULL) {
        return DDS_BOOLEAN_FALSE;
    }
    if (isOurs(h)) {
        count(&g_control.tokens_out, -1);
    }
    /* The old string goes after it has been looked at for the tally, because isOurs reads it. */
    freeString(h->class_id);
    h->class_id = dupString(text);
    /* Asked again for the new string, so neither a failed copy, which leaves null, nor a text
       without the prefix is counted. */
    if (isOurs(h)) {
        count(&g_control.tokens_out, 1);
    }
    return h->class_id != NULL;
}

/* Empties a holder without freeing the holder itself. The string becomes null, so returning the
   same holder again succeeds and does not lower the tally a second time. */
static DDS_Boolean returnToken(DDS_DataHolder *h) {
    if (h == NULL) {
        return DDS_BOOLEAN_FALSE;
    }
    if (isOurs(h)) {
        count(&g_control.tokens_out, -1);
    }
    freeString(h->class_id);
    h->class_id = NULL;
    return DDS_BOOLEAN_TRUE;
}

/* ---- The suite ----------------------------------------------------------------- */

typedef struct TestSuite {
    /* Has to stay the first member: deleteSuite gets the address of this field and passes it to
       free as the start of the whole block. */
    DDS_TrustPluginSuite suite;
    /* Borrowed from the library. The logging, authentication and access control setters all write
       this one field, so the getters return whatever was set last. */
    struct DDS_DomainParticipantImpl *participant;
    /* The adjusted GUID from validate_local_identity; comparing it with a remote one decides who
       begins the handshake. */
    DDS_GUID_t guid;
    /* Derived from guid. It is 0 until the local identity has been validated, so that step has to
       come before a handshake or the registration of the local participant. */
    DDS_Octet key;
} TestSuite;

/* Finds the suite from the block pointer an operation receives, by going back first over the
   member's offset in the plug-in suite and then over the suite's offset in TestSuite. The member
   named must be the block the operation belongs to: an authentication operation that named
   interceptor would land on a wrong address. */
#define SUITE_OF(block, member) \
    ((TestSuite *)((char *)(block)-offsetof(TestSuite, suite) - offsetof(DDS_TrustPluginSuite, member)))

/* Submessages carry payloads, whole messages carry submessages: each
 * level goes under a key of its own, or two XORs would cancel out. */
#define SUBMESSAGE_KEY_MASK 0x69
/* With a participant key of 0x20, a submessage goes under 0x20 ^ 0x69 = 0x49 and a whole message
   under 0x20 ^ 0x3c = 0x1c. */
#define MESSAGE_KEY_MASK 0x3c
/* An endpoint's key is its participant's under this mask. */
#define ENDPOINT_KEY_MASK 0x11

/* A participant key that no level turns into 0: XOR with 0 would send the
 * plain bytes. */
static DDS_Octet usableKey(unsigned key) {
    /* Keeps one octet, so a sum that ran past 255 wraps: 0x11b becomes 0x1b. */
    key &= 0xffu;
    /* Each value listed would cancel against a mask. The last is 0x11 ^ 0x69 = 0x78: its endpoint
       key would be 0x69, and the submessage key of that endpoint 0. A new mask or level needs its
       own entry here. */
    while (key == 0 || key == SUBMESSAGE_KEY_MASK || key == MESSAGE_KEY_MASK || key == ENDPOINT_KEY_MASK ||
           key == (ENDPOINT_KEY_MASK ^ SUBMESSAGE_KEY_MASK)) {
        /* Steps to the next value. No two excluded values are neighbours, so one step is enough:
           0x3c becomes 0x3d. */
        key = (key + 1u) & 0xffu;
    }
    return (DDS_Octet)key;
}

/* Folds the sixteen octets of a GUID into a key. The same GUID gives the same key on every run,
   and two participants usually, though not necessarily, get different ones. */
static DDS_Octet keyOf(const DDS_GUID_t *guid) {
    unsigned sum = 0x3b;
    int i;
    /* The sum may wrap, which is well defined for unsigned numbers. With a first octet of 1 it
       goes from 59 to 59 * 31 + 1 = 1830. */
    for (i = 0; i < 16; ++i) {
        sum = sum * 31u + guid->value[i];
    }
    /* The remainder plus 3 lies between 3 and 252; usableKey then moves it off the excluded
       values, for example from 60 to 61. */
    return usableKey(sum % 250u + 3u);
}

/* Logging. */
static DDS_Boolean logLog(void *b, DDS_UnsignedLong level, void *a2, void *a3, void *a4, DDS_SecurityException *ex) {
    (void)b;
    (void)level;
    (void)a2;
    (void)a3;
    (void)a4;
    /* The message is not kept, just the fact of the call. The fail knob knows this operation as
       log, without the block prefix that the other two logging operations carry. */
    return failing("log", ex) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
static DDS_Boolean logSetParticipant(void *b, struct DDS_DomainParticipantImpl *p, void *w) {
    (void)w;
    /* Stored before the refusal is decided, so the participant is remembered even when the call
       answers false. */
    SUITE_OF(b, logging)->participant = p;
    return failing("logging.set_domain_participant", NULL) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}
static DDS_Boolean logDelete(void *b) {
    (void)b;
    return failing("logging.delete_function", NULL) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

/* The many operations that only answer. */
/* A remote handle learns the key its tokens name ("test.crypto:KEY"). */
static void takeKey(Handle *h, const DDS_DataHolderSeq *t) {
    /* Reads just the first holder of the sequence. A missing handle, an empty sequence or a text
       of another form leaves the peer key as it was, and the caller is not told. */
    unsigned key = 0;
    if (h != NULL && t != NULL && t->length > 0 && t->contiguous_buffer != NULL &&
        t->contiguous_buffer[0].class_id != NULL &&
        sscanf(t->contiguous_buffer[0].class_id, "test.crypto:%u", &key) == 1) {
        /* A token "test.crypto:77" sets the peer key to 77. The same form carries participant
           keys, endpoint keys and revised keys. */
        h->peer_key = (DDS_Octet)key;
    }
}
/* The participant protects its messages with the revised key from now on;
 * a peer that did not take the revision's tokens cannot restore them. */
static void activateKey(Handle *h) {
    /* Without a pending revision this does nothing, so activating before revising is harmless to
       the current key. */
    if (h != NULL && h->has_pending_key) {
        h->key = h->pending_key;
        /* Cleared so that a second activation does not count as another revision. */
        h->has_pending_key = 0;
    }
}

/* Builds an operation that refuses when told to and otherwise runs uses and answers true. The
   parameter list comes with its own parentheses and has to name its exception ex, because the body
   passes that on. The statements in uses run after the refusal test, so a refused unregister or
   return leaves its handle or token, and the tally, as they were. */
#define ANSWER(fn, name, params, uses) \
    static DDS_Boolean fn params {     \
        if (failing(name, ex)) {       \
            return DDS_BOOLEAN_FALSE;  \
        }                              \
        uses;                          \
        return DDS_BOOLEAN_TRUE;       \
    }

/* In the run of operations from here on, the unregister and return ones free the handle or empty
   the token they are given, while the two preunregister ones leave the handle alive for the
   unregister that follows. The get ones write a fixed token text. Two do more:
   preprocess_interceptor_submsg reports the word a2 points to, or 2 if there is none, and
   set_participant_sec_attributes widens the supported trust chain mask to 0xff when the knob asks
   for it. */
ANSWER(icUnregisterParticipant, "unregister_participant", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       freeHandle(h))
ANSWER(icUnregisterWriter, "unregister_datawriter", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       freeHandle(h))
ANSWER(icUnregisterReader, "unregister_datareader", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       freeHandle(h))
ANSWER(icPreunregisterWriter, "preunregister_datawriter", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       (void)h)
ANSWER(icPreunregisterReader, "preunregister_datareader", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       (void)h)
ANSWER(icSetLocalWriterState, "set_local_datawriter_interceptor_state",
       (void *b, void *a1, DDS_DataHolderSeq *t, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)t)
ANSWER(icOutLocalWriterState, "transform_outgoing_local_datawriter_interceptor_state",
       (void *b, void *a1, DDS_DataHolderSeq *t, void *a3, void *w, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)t; (void)a3; (void)w)
ANSWER(icInLocalWriterState, "transform_incoming_local_datawriter_interceptor_state",
       (void *b, void *a1, DDS_DataHolderSeq *t, void *a3, void *w, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)t; (void)a3; (void)w)
ANSWER(icPreprocess, "preprocess_interceptor_submsg",
       (void *b, DDS_UnsignedLong *c, void *a2, void *a3, void *a4, void *a5, void *a6, void *w,
        DDS_SecurityException *ex),
       (void)b;
       *c = a2 != NULL ? *(DDS_UnsignedLong *)a2 : 2; (void)a3; (void)a4; (void)a5; (void)a6; (void)w)
ANSWER(icRetransform, "retransform_outgoing_serialized_data",
       (void *b, void *a1, void *a2, void *a3, void *w, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)a2; (void)a3; (void)w)
ANSWER(icSetRemoteKeyRevision, "set_remote_key_revision_tokens",
       (void *b, void *u, void *h, DDS_DataHolderSeq *t, DDS_SecurityException *ex), (void)b;
       (void)u; takeKey(asHandle(h), t))
ANSWER(icActivateKeyRevision, "activate_key_revision",
       (void *b, void *h, DDS_UnsignedLong v, DDS_SecurityException *ex), (void)b;
       (void)v; activateKey(asHandle(h)))
ANSWER(auPrivateSign, "private_sign", (void *b, void *s, void *d, DDS_SecurityException *ex), (void)b; (void)s; (void)d)
ANSWER(auVerifySignature, "verify_private_signature",
       (void *b, void *a1, void *a2, void *a3, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)a2; (void)a3)
ANSWER(icSetPropertyQos, "interceptor.set_property_qos",
       (void *b, const DDS_PropertyQosPolicy *p, DDS_SecurityException *ex), (void)b;
       (void)p)
ANSWER(auSetPropertyQos, "authentication.set_property_qos",
       (void *b, const DDS_PropertyQosPolicy *p, DDS_SecurityException *ex), (void)b;
       (void)p)
ANSWER(acSetPropertyQos, "access_control.set_property_qos",
       (void *b, const DDS_PropertyQosPolicy *p, DDS_SecurityException *ex), (void)b;
       (void)p)
ANSWER(auSetPermissionsCredential, "set_permissions_credential_and_token",
       (void *b, DDS_SecurityHandle id, DDS_DataHolder *c, DDS_SecurityException *ex), (void)b;
       (void)id; (void)c)
ANSWER(auSetParticipantAttributes, "set_participant_sec_attributes",
       (void *b, DDS_ParticipantTrustAttributes *a, DDS_SecurityException *ex), (void)b;
       if (g_control.widen_authentication) a->trust_chain.supported_mask = 0xff)
ANSWER(auReturnHandshakeHandle, "return_handshake_handle", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       freeHandle(h))
ANSWER(auReturnIdentityHandle, "return_identity_handle", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       freeHandle(h))
ANSWER(auReturnSharedSecret, "return_sharedsecret_handle", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       freeHandle(h))
ANSWER(auReturnHandshakeToken, "return_handshake_message_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       returnToken(t))
ANSWER(auReturnPeerCredential, "return_authenticated_peer_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       returnToken(t))
ANSWER(auReturnIdentityCredential, "return_identity_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       returnToken(t))
ANSWER(auReturnIdentityStatus, "return_identity_status_token", (void *b, DDS_DataHolder *t, DDS_SecurityException *ex),
       (void)b;
       returnToken(t))
ANSWER(auReturnIdentityToken, "return_identity_token", (void *b, DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       returnToken(t))
ANSWER(auGetPeerCredential, "get_authenticated_peer_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       (void)h; setToken(t, "test.peer_credential"))
ANSWER(auGetIdentityCredential, "get_identity_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       (void)h; setToken(t, "test.identity_credential"))
ANSWER(auGetIdentityStatus, "get_identity_status_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       (void)h; setToken(t, "test.identity_status"))
ANSWER(auGetIdentityToken, "get_identity_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle h, DDS_SecurityException *ex), (void)b;
       (void)h; setToken(t, "test.identity"))
ANSWER(auSetRemoteIdentityCredential, "set_remote_identity_credential_token",
       (void *b, DDS_SecurityHandle r, const DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       (void)r; (void)t)
ANSWER(auSetRemoteIdentityStatus, "set_remote_identity_status_token",
       (void *b, DDS_SecurityHandle r, const DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       (void)r; (void)t)
ANSWER(acReturnPermissionHandle, "return_permission_handle", (void *b, DDS_SecurityHandle h, DDS_SecurityException *ex),
       (void)b;
       freeHandle(h))
ANSWER(acCheckCreateParticipant, "check_create_participant",
       (void *b, DDS_SecurityHandle p, DDS_UnsignedLong d, const void *q, DDS_SecurityException *ex), (void)b;
       (void)p; (void)d; (void)q)
ANSWER(acGetPermissionsToken, "get_permissions_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle p, DDS_SecurityException *ex), (void)b;
       (void)p; setToken(t, "test.permissions"))
ANSWER(acGetPermissionsCredential, "get_permissions_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityHandle p, DDS_SecurityException *ex), (void)b;
       (void)p; setToken(t, "credential.permissions"))
ANSWER(acReturnPermissionsToken, "return_permissions_token", (void *b, DDS_DataHolder *t, DDS_SecurityException *ex),
       (void)b;
       returnToken(t))
ANSWER(acReturnPermissionsCredential, "return_permissions_credential_token",
       (void *b, DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       returnToken(t))
ANSWER(acCheckRemoteParticipant, "check_remote_participant",
       (void *b, DDS_SecurityHandle p, DDS_UnsignedLong d, const void *data, DDS_SecurityException *ex), (void)b;
       (void)p; (void)d; (void)data)
ANSWER(acCheckWriterMatch, "check_local_datawriter_match",
       (void *b, void *a1, void *a2, void *a3, void *a4, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)a2; (void)a3; (void)a4)
ANSWER(acCheckReaderMatch, "check_local_datareader_match",
       (void *b, void *a1, void *a2, void *a3, void *a4, DDS_SecurityException *ex), (void)b;
       (void)a1; (void)a2; (void)a3; (void)a4)
ANSWER(acReturnParticipantAttributes, "return_participant_sec_attributes",
       (void *b, DDS_ParticipantTrustAttributes *a, DDS_SecurityException *ex), (void)b;
       (void)a)
ANSWER(acReturnWriterAttributes, "return_datawriter_sec_attributes",
       (void *b, DDS_EndpointTrustAttributes *a, DDS_SecurityException *ex), (void)b;
       (void)a)
ANSWER(acReturnReaderAttributes, "return_datareader_sec_attributes",
       (void *b, DDS_EndpointTrustAttributes *a, DDS_SecurityException *ex), (void)b;
       (void)a)
ANSWER(acSetRemotePermissionsCredential, "set_remote_permissions_credential_token",
       (void *b, DDS_SecurityHandle r, const DDS_DataHolder *t, DDS_SecurityException *ex), (void)b;
       (void)r; (void)t)
/* Index 4 of the endpoint flags: submessages protected. */
static void protectSubmessagesOf(const char *topic, DDS_EndpointTrustAttributes *a) {
    /* The test for an unset knob comes before the comparison; otherwise a topic with an empty name
       would match a knob that nobody has set. */
    if (topic != NULL && a != NULL && g_control.protect_submessages_topic[0] != '\0' &&
        strcmp(topic, g_control.protect_submessages_topic) == 0) {
        /* Just this flag is raised. The others keep what the caller put there, and a topic that
           does not match is left alone entirely. */
        a->flags[4] = DDS_BOOLEAN_TRUE;
    }
}
/* Writers and readers go through the same helper, so naming a topic in the knob protects
   submessages on both its ends. */
ANSWER(acGetWriterAttributes, "get_datawriter_sec_attributes",
       (void *b, DDS_SecurityHandle p, const char *n, DDS_EndpointTrustAttributes *a, DDS_Boolean f,
        DDS_SecurityException *ex),
       (void)b;
       (void)p; protectSubmessagesOf(n, a); (void)f)
ANSWER(acGetReaderAttributes, "get_datareader_sec_attributes",
       (void *b, DDS_SecurityHandle p, const char *n, DDS_EndpointTrustAttributes *a, DDS_Boolean f,
        DDS_SecurityException *ex),
       (void)b;
       (void)p; protectSubmessagesOf(n, a); (void)f)

static void placeholder(void) { record("placeholder"); }

/* Serves both the authentication and the access control block under one name, so putting
   validate_status in the fail knob refuses both, and the call count adds them up. */
static DDS_Long validateStatus(void *b, DDS_Time_t *next, void *a2, DDS_UnsignedLong a3, DDS_SecurityException *ex) {
    (void)b;
    (void)a2;
    (void)a3;
    if (failing("validate_status", ex)) {
        return DDS_VALIDATION_FAILED;
    }
    /* One second and 500000000 nanoseconds make 1.5 seconds. On refusal next is left unwritten. */
    next->sec = 1;
    next->nanosec = 500000000u;
    return DDS_VALIDATION_OK;
}

/* ---- Identity, permissions, handshake -------------------------------------------- */

static DDS_Long auValidateLocalIdentity(void *b, DDS_SecurityHandle *id, DDS_GUID_t *adjusted, DDS_UnsignedLong domain,
                                        const void *qos, const DDS_GUID_t *candidate, DDS_SecurityException *ex) {
    /* Accepts the candidate GUID and makes it the suite's identity. Later steps read the GUID and
       key stored here: the choice of who begins, the handshake tokens and the participant's crypto
       handle. */
    TestSuite *s = SUITE_OF(b, authentication);
    (void)domain;
    (void)qos;
    if (failing("validate_local_identity", ex)) {
        return DDS_VALIDATION_FAILED;
    }
    /* Lets a test hand the library an adjusted GUID of zeros, which a working plug-in would not
       normally produce. */
    if (g_control.zero_adjusted_key) {
        memset(adjusted, 0, sizeof *adjusted);
    } else {
        *adjusted = *candidate;
    }
    /* Taken from the adjusted GUID, not from the candidate, since peers see the adjusted one and
       both sides must order the same two values. */
    s->guid = *adjusted;
    s->key = keyOf(adjusted);
    *id = newHandle("identity", s->key);
    return DDS_VALIDATION_OK;
}

static DDS_Long auValidateRemoteIdentity(void *b, DDS_SecurityHandle *remote, DDS_DataHolder *localRequest,
                                         DDS_DataHolder *remoteRequest, DDS_SecurityHandle local,
                                         const DDS_DataHolder *remoteToken, const DDS_GUID_t *remoteGuid,
                                         DDS_SecurityException *ex) {
    /* Accepts a peer by its token text and then decides the roles. The GUIDs are compared octet by
       octet, so of two participants starting with 0x05 and 0x03 the first gets HANDSHAKE_REQUEST
       and begins, and the other waits for its message. The two sides reach opposite answers as
       long as their GUIDs differ. */
    TestSuite *s = SUITE_OF(b, authentication);
    Handle *h;
    (void)localRequest;
    (void)remoteRequest;
    (void)local;
    /* The text has to be exactly what get_identity_token writes on the other side; a missing token
       or a token without a string fails as well. */
    if (failing("validate_remote_identity", ex) || remoteToken == NULL || remoteToken->class_id == NULL ||
        strcmp(remoteToken->class_id, "test.identity") != 0) {
        return DDS_VALIDATION_FAILED;
    }
    /* The peer's key is not known yet, hence 0; it arrives with the handshake. */
    h = newHandle("remote_identity", 0);
    h->guid = *remoteGuid;
    *remote = h;
    /* The larger key begins, as the standard's handshake has it. */
    return memcmp(&s->guid, remoteGuid, sizeof s->guid) > 0 ? DDS_VALIDATION_PENDING_HANDSHAKE_REQUEST
                                                            : DDS_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

static DDS_Long auBeginRequest(void *b, DDS_SecurityHandle *hs, DDS_DataHolder *out, DDS_SecurityHandle initiator,
                               DDS_SecurityHandle replier, const void *data, DDS_SecurityException *ex) {
    /* First step of the handshake, taken by the side with the larger GUID. The suite's key travels
       in plain digits in the token, as this suite needs agreement between the sides and not
       secrecy. */
    TestSuite *s = SUITE_OF(b, authentication);
    char text[64];
    (void)initiator;
    (void)replier;
    (void)data;
    if (failing("begin_handshake_request", ex)) {
        return DDS_VALIDATION_FAILED;
    }
    *hs = newHandle("handshake", s->key);
    /* A key of 40 gives "test.handshake.request:40". Even with three digits the text takes 27
       octets with its terminator, well within the buffer. */
    snprintf(text, sizeof text, "test.handshake.request:%u", (unsigned)s->key);
    setToken(out, text);
    return DDS_VALIDATION_PENDING_HANDSHAKE_MESSAGE;
}

static DDS_Long auBeginReply(void *b, DDS_SecurityHandle *hs, DDS_DataHolder *out, DDS_DataHolder *in,
                             DDS_SecurityHandle initiator, DDS_SecurityHandle replier, const void *data,
                             DDS_SecurityException *ex) {
    /* Second step, on the waiting side. It learns the beginner's key from the request and sends
       its own in the reply, after which this side needs nothing more. */
    TestSuite *s = SUITE_OF(b, authentication);
    unsigned peer = 0;
    char text[64];
    Handle *h;
    (void)initiator;
    (void)replier;
    (void)data;
    /* The name is tested first, so the call is recorded even if the token is then turned down. A
       reply token arriving here does not match the pattern and fails. */
    if (failing("begin_handshake_reply", ex) || in->class_id == NULL ||
        sscanf(in->class_id, "test.handshake.request:%u", &peer) != 1) {
        return DDS_VALIDATION_FAILED;
    }
    h = newHandle("handshake", s->key);
    /* After "test.handshake.request:40" this handle holds 40, and get_shared_secret takes it from
       here. */
    h->peer_key = (DDS_Octet)peer;
    *hs = h;
    snprintf(text, sizeof text, "test.handshake.reply:%u", (unsigned)s->key);
    setToken(out, text);
    /* Final message: the reply still has to be sent, but no answer to it is awaited. */
    return DDS_VALIDATION_OK_FINAL_MESSAGE;
}

static DDS_Long auProcessHandshake(void *b, DDS_DataHolder *out, DDS_DataHolder *in, DDS_SecurityHandle hs,
                                   DDS_SecurityException *ex) {
    /* Last step, on the side that began: it reads the replier's key from the reply. No further
       token is produced, so out stays untouched. */
    unsigned peer = 0;
    Handle *h = asHandle(hs);
    (void)b;
    (void)out;
    if (failing("process_handshake", ex) || h == NULL || in->class_id == NULL ||
        sscanf(in->class_id, "test.handshake.reply:%u", &peer) != 1) {
        return DDS_VALIDATION_FAILED;
    }
    /* Both handshake handles now hold the other side's key: with keys 40 and 77, the beginner has
       77 and the replier 40. */
    h->peer_key = (DDS_Octet)peer;
    return DDS_VALIDATION_OK;
}

/* Makes a separate handle that the library returns on its own through return_sharedsecret_handle;
   the handshake handle stays valid beside it. */
static DDS_SecurityHandle auGetSharedSecret(void *b, DDS_SecurityHandle hs, DDS_SecurityException *ex) {
    Handle *h = asHandle(hs);
    Handle *secret;
    (void)b;
    if (failing("get_shared_secret", ex) || h == NULL) {
        return NULL;
    }
    /* The secret carries the peer's key, so the two sides do not hold the same value. Registering
       the remote participant turns it into the key for reading that peer's data. */
    secret = newHandle("shared_secret", h->peer_key);
    return secret;
}

static DDS_Long auSubjectString(void *b, char *buffer, DDS_UnsignedLong *size, void *subject,
                                DDS_SecurityException *ex) {
    (void)b;
    (void)subject;
    /* Results are 0 for success, 1 for a refusal and 3 for a buffer that is too small, in which
       case size tells how much to bring. */
    if (failing("get_subject_name_string_from_subject_name_handle", ex)) {
        return 1;
    }
    /* "CN=test" has 7 characters and takes 8 octets with its terminator. This check is what bounds
       the strcpy below. */
    if (*size < 8) {
        *size = 8;
        return 3;
    }
    strcpy(buffer, "CN=test");
    return 0;
}

static void *auSubjectFromIdentity(void *b, DDS_SecurityHandle id, DDS_SecurityException *ex) {
    (void)b;
    if (failing("get_subject_name_handle_from_identity_handle", ex)) {
        /* Replaces the code 1 that failing has just stored. A caller for whom this operation is
           refused has to pass an exception. */
        ex->code = 24;
        return NULL;
    }
    /* The identity handle doubles as the subject handle. Nothing new is allocated, so it does not
       count as a handle out and must not be freed as a second one. */
    return id;
}

static struct DDS_DomainParticipantImpl *auGetParticipant(void *b) { return SUITE_OF(b, authentication)->participant; }
static DDS_Boolean auSetParticipant(void *b, struct DDS_DomainParticipantImpl *p, void *w) {
    (void)w;
    SUITE_OF(b, authentication)->participant = p;
    /* Recorded directly and not through failing, so the fail knob has no effect on this operation
       or on its access control twin. */
    record("authentication.set_domain_participant");
    return DDS_BOOLEAN_TRUE;
}
static struct DDS_DomainParticipantImpl *acGetParticipant(void *b) { return SUITE_OF(b, access_control)->participant; }
/* Writes the same field as the authentication setter, so the last of the setters wins for both
   getters. */
static DDS_Boolean acSetParticipant(void *b, struct DDS_DomainParticipantImpl *p, void *w) {
    (void)w;
    SUITE_OF(b, access_control)->participant = p;
    record("access_control.set_domain_participant");
    return DDS_BOOLEAN_TRUE;
}

static DDS_SecurityHandle acValidateLocalPermissions(void *b, DDS_SecurityHandle id, DDS_UnsignedLong domain,
                                                     const void *qos, DDS_SecurityException *ex) {
    (void)b;
    (void)id;
    (void)domain;
    (void)qos;
    /* Permission handles carry key 0 because no transformation uses them. They exist to be
       counted, and return_permission_handle has to bring them back. */
    return failing("validate_local_permissions", ex) ? NULL : newHandle("permissions", 0);
}

static DDS_SecurityHandle acValidateRemotePermissions(void *b, DDS_SecurityHandle local, DDS_SecurityHandle remote,
                                                      const DDS_DataHolder *token, const DDS_DataHolder *credential,
                                                      DDS_SecurityException *ex) {
    (void)b;
    (void)local;
    (void)remote;
    (void)token;
    (void)credential;
    /* Does not look at the peer's token or credential; a test that wants a peer rejected names the
       operation in the fail knob. */
    return failing("validate_remote_permissions", ex) ? NULL : newHandle("remote_permissions", 0);
}

static DDS_Boolean acGetParticipantAttributes(void *b, DDS_ParticipantTrustAttributes *a, DDS_SecurityHandle p,
                                              DDS_UnsignedLong domain, DDS_SecurityException *ex) {
    (void)b;
    (void)p;
    (void)domain;
    if (failing("get_participant_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Without this knob the attributes stay as the library passed them in. */
    if (g_control.attributes_set) {
        /* The assignment below copies the whole record, including the sequence of the control
           block. Saving the caller's sequence and putting it back keeps its memory with its owner
           and out of the shared block. */
        DDS_PropertySeq keep = a->properties;
        *a = g_control.attributes;
        a->properties = keep;
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean acGetTopicAttributes(void *b, DDS_SecurityHandle p, const char *topic,
                                        DDS_TopicSecurityAttributes *a, DDS_Boolean final, DDS_SecurityException *ex) {
    (void)b;
    (void)p;
    (void)topic;
    (void) final;
    if (failing("get_topic_sec_attributes", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Unlike the participant's attributes, these are reset first, so the result does not depend on
       what the caller left in the record. */
    memset(a, 0, sizeof *a);
    a->flags[0] = DDS_BOOLEAN_TRUE;
    a->flags[1] = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean acCheckCreateTopic(void *b, DDS_SecurityHandle p, DDS_UnsignedLong d, const char *topic,
                                      const void *qos, DDS_Boolean final, DDS_SecurityException *ex) {
    (void)b;
    (void)p;
    (void)d;
    (void)qos;
    (void) final;
    if (failing("check_create_topic", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* One exact topic name, not a list of words as in the fail knob. The call still counts as
       made, since it was recorded above. */
    if (topic != NULL && strcmp(topic, g_control.deny_create_topic) == 0) {
        ex->message = "topic not permitted";
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* Answers true when the endpoint is to be refused, the reverse of the operations around it; both
   callers turn the result round. */
static DDS_Boolean refusesRemote(const char *topic, DDS_SecurityException *ex) {
    if (topic != NULL && strcmp(topic, g_control.deny_remote_topic) == 0) {
        ex->message = "remote endpoint not permitted";
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

static DDS_Boolean acCheckRemoteWriter(void *b, DDS_SecurityHandle p, DDS_UnsignedLong d, const void *data,
                                       DDS_Boolean final, DDS_SecurityException *ex) {
    (void)b;
    (void)p;
    (void)d;
    (void) final;
    if (failing("check_remote_datawriter", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The data must be a publication's builtin topic data here and a subscription's in the reader
       check. The topic name is read through that type. */
    return refusesRemote(((const DDS_PublicationBuiltinTopicData *)data)->topic_name, ex) ? DDS_BOOLEAN_FALSE
                                                                                          : DDS_BOOLEAN_TRUE;
}

static DDS_Boolean acCheckRemoteReader(void *b, DDS_SecurityHandle p, DDS_UnsignedLong d, const void *data,
                                       DDS_Boolean *relay, DDS_Boolean final, DDS_SecurityException *ex) {
    (void)b;
    (void)p;
    (void)d;
    (void)relay;
    (void) final;
    if (failing("check_remote_datareader", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The relay output is left as the caller set it. */
    return refusesRemote(((const DDS_SubscriptionBuiltinTopicData *)data)->topic_name, ex) ? DDS_BOOLEAN_FALSE
                                                                                           : DDS_BOOLEAN_TRUE;
}

/* ---- Cryptography ---------------------------------------------------------------- */

static DDS_SecurityHandle icRegisterLocalParticipant(void *b, DDS_TrustAlgorithmRecord *alg, DDS_SecurityHandle id,
                                                     DDS_SecurityHandle perm, const DDS_PropertyQosPolicy *props,
                                                     const DDS_ParticipantTrustAttributes *a,
                                                     DDS_SecurityException *ex) {
    TestSuite *s = SUITE_OF(b, interceptor);
    (void)alg;
    (void)id;
    (void)perm;
    (void)props;
    (void)a;
    /* The key comes from validate_local_identity, so the identity has to be validated before this.
       The kind crypto lacks the prefix remote_, which makes sendingKey use the handle's own key. */
    return failing("register_local_participant", ex) ? NULL : newHandle("crypto", s->key);
}

static DDS_SecurityHandle icRegisterRemoteParticipant(void *b, DDS_SecurityHandle local, DDS_SecurityHandle identity,
                                                      DDS_SecurityHandle perm, DDS_SecurityHandle secret,
                                                      DDS_SecurityException *ex) {
    Handle *sh = asHandle(secret);
    Handle *h;
    (void)b;
    (void)local;
    (void)identity;
    (void)perm;
    if (failing("register_matched_remote_participant", ex)) {
        return NULL;
    }
    /* The secret's key is the peer's key from the handshake. Without a usable secret the handle
       starts with 0 and depends on the peer's tokens. */
    h = newHandle("remote_crypto", sh != NULL ? sh->key : 0);
    if (h != NULL) {
        /* Copied because remote handles are read through peer_key. The peer's messages can then be
           restored even before its tokens arrive, and set_remote_participant_interceptor_state
           overwrites the value later. */
        h->peer_key = h->key;
    }
    return h;
}

static DDS_SecurityHandle icRegisterLocalEndpoint(const char *name, DDS_UnsignedLongLong *out, DDS_SecurityHandle p,
                                                  DDS_SecurityException *ex) {
    /* Shared by writers and readers. The endpoint's key is the participant's XOR 0x11, so 0x20
       gives 0x31; without a usable participant handle it is 0x11. The name serves as record, as
       refusal word and, cut to 23 characters, as the handle's kind. */
    Handle *ph = asHandle(p);
    if (failing(name, ex)) {
        return NULL;
    }
    *out = 7;
    /* An endpoint's key is not its participant's: a transformation made
     * with the wrong handle cannot be undone. */
    return newHandle(name, (DDS_Octet)((ph != NULL ? ph->key : 0) ^ ENDPOINT_KEY_MASK));
}
static DDS_SecurityHandle icRegisterLocalWriter(void *b, DDS_UnsignedLongLong *out, DDS_SecurityHandle p,
                                                const DDS_PropertySeq *props, const DDS_EndpointTrustAttributes *a,
                                                const DDS_GUID_t *g, DDS_SecurityException *ex) {
    (void)b;
    (void)props;
    (void)a;
    (void)g;
    /* The fixed name is what tests look for in the registration list, and what separates a writer
       from a reader there. */
    return icRegisterLocalEndpoint("register_local_datawriter", out, p, ex);
}
static DDS_SecurityHandle icRegisterLocalReader(void *b, DDS_UnsignedLongLong *out, DDS_SecurityHandle p,
                                                const DDS_PropertySeq *props, const DDS_EndpointTrustAttributes *a,
                                                const DDS_GUID_t *g, DDS_SecurityException *ex) {
    (void)b;
    (void)props;
    (void)a;
    (void)g;
    return icRegisterLocalEndpoint("register_local_datareader", out, p, ex);
}
static DDS_SecurityHandle icRegisterRemoteWriter(void *b, void *a1, void *a2, void *a3, DDS_SecurityException *ex) {
    (void)b;
    (void)a1;
    (void)a2;
    (void)a3;
    /* Starts without the peer's key. Until set_remote_datawriter_interceptor_state brings the
       token, data from that writer cannot be restored with this handle. The kind is what remoteOf
       later looks for. */
    return failing("register_matched_remote_datawriter", ex) ? NULL : newHandle("remote_writer", 0);
}
static DDS_SecurityHandle icRegisterRemoteReader(void *b, void *a1, void *a2, void *a3, DDS_SecurityException *ex) {
    (void)b;
    (void)a1;
    (void)a2;
    (void)a3;
    /* The same for a remote reader: its key arrives through
       set_remote_datareader_interceptor_state. */
    return failing("register_matched_remote_datareader", ex) ? NULL : newHandle("remote_reader", 0);
}

/* Crypto tokens: one holder the plug-in lends into the sequence, naming key. */
static DDS_Boolean lendKey(const char *name, DDS_DataHolderSeq *tokens, unsigned key, DDS_SecurityException *ex) {
    /* Builds a one-element sequence around memory of the plug-in's own. The sequence's earlier
       fields are overwritten, so it has to come in without a buffer of its own. The loan ends with
       icReturnState, which frees both the string and the holder. */
    DDS_DataHolder *holder;
    char text[48];
    if (failing(name, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    holder = (DDS_DataHolder *)calloc(1, sizeof *holder);
    if (holder == NULL) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Key 77 becomes "test.crypto:77", the form takeKey reads on the other side. The two formats
       have to change together. */
    snprintf(text, sizeof text, "test.crypto:%u", key);
    setToken(holder, text);
    tokens->contiguous_buffer = holder;
    tokens->maximum = 1;
    tokens->length = 1;
    /* Marks the buffer as borrowed: the library must not free or grow it, and icReturnState
       recognises its own loans by this flag. */
    tokens->owned = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}
static DDS_Boolean lendToken(const char *name, DDS_DataHolderSeq *tokens, void *local, DDS_SecurityException *ex) {
    /* An unusable handle gives a token for key 0 and not a refusal. */
    Handle *h = asHandle(local);
    return lendKey(name, tokens, h != NULL ? (unsigned)h->key : 0u, ex);
}
static DDS_Boolean icCreateParticipantState(void *b, DDS_DataHolderSeq *t, void *local, void *remote,
                                            DDS_UnsignedLong o, DDS_SecurityException *ex) {
    (void)b;
    (void)remote;
    (void)o;
    /* The remote handle plays no part, so each peer is sent the same participant key. */
    return lendToken("create_local_participant_interceptor_state", t, local, ex);
}
static DDS_Boolean icCreateWriterState(void *b, DDS_DataHolderSeq *t, void *local, void *remote, DDS_UnsignedLong o,
                                       DDS_SecurityException *ex) {
    (void)b;
    (void)remote;
    (void)o;
    /* The local handle is the writer's, so the token names the endpoint key, already under its
       mask, and not the participant's. */
    return lendToken("create_local_datawriter_interceptor_state", t, local, ex);
}
static DDS_Boolean icCreateReaderState(void *b, DDS_DataHolderSeq *t, void *local, void *remote, DDS_UnsignedLong o,
                                       DDS_SecurityException *ex) {
    (void)b;
    (void)remote;
    (void)o;
    return lendToken("create_local_datareader_interceptor_state", t, local, ex);
}
static DDS_Boolean icReturnState(void *b, DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
    (void)b;
    /* A refused return leaves the loan in place, and the token tally then shows it as still out. */
    if (failing("return_interceptor_state", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Sequences that own their buffer are skipped, since that memory belongs to the library. A
       loan already returned has a null buffer and is skipped too. */
    if (!t->owned && t->contiguous_buffer != NULL) {
        /* One holder is enough, because lendKey lends exactly one. Its string has to go before the
           holder that points to it. */
        returnToken(t->contiguous_buffer);
        free(t->contiguous_buffer);
        t->contiguous_buffer = NULL;
        t->maximum = 0;
        t->length = 0;
        /* Leaves an ordinary empty sequence that the library can reuse or finalize. */
        t->owned = DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_TRUE;
}
static DDS_Boolean setRemoteState(const char *name, Handle *h, const DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
    if (failing(name, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The result is true even if no key could be read from the tokens; the handle then keeps its
       former peer key. */
    takeKey(h, t);
    return DDS_BOOLEAN_TRUE;
}
static DDS_Boolean icSetRemoteParticipantState(void *b, void *remote, void *local, DDS_DataHolderSeq *t,
                                               DDS_SecurityException *ex) {
    (void)b;
    (void)local;
    return setRemoteState("set_remote_participant_interceptor_state", asHandle(remote), t, ex);
}
/* Of the two handles, the remote endpoint's. */
static Handle *remoteOf(void *a, void *b, const char *kind) {
    /* The two handles may come in either order, so the kind decides. If the first is not of the
       wanted kind, the second is taken without looking at its kind, and null results if it is no
       handle of ours. */
    Handle *h = asHandle(a);
    return h != NULL && strcmp(h->kind, kind) == 0 ? h : asHandle(b);
}
static DDS_Boolean icSetRemoteWriterState(void *b, void *a1, void *a2, DDS_DataHolderSeq *t,
                                          DDS_SecurityException *ex) {
    (void)b;
    return setRemoteState("set_remote_datawriter_interceptor_state", remoteOf(a1, a2, "remote_writer"), t, ex);
}
static DDS_Boolean icSetRemoteReaderState(void *b, void *a1, void *a2, DDS_DataHolderSeq *t,
                                          DDS_SecurityException *ex) {
    (void)b;
    return setRemoteState("set_remote_datareader_interceptor_state", remoteOf(a1, a2, "remote_reader"), t, ex);
}

/* The reversible transformation: a four-octet length, then every octet
 * XOR the key; the length makes it self-delimiting. */
static DDS_Boolean encode(const char *name, void *out, void *in, DDS_Octet key, DDS_SecurityException *ex) {
    /* Five octets under key 0x20 become nine: 00 00 00 05, then the five data octets, an octet
       0x41 turning into 0x61. The length of out is its capacity on entry and the number of octets
       written on return. */
    DDS_SecurityBuffer *o = (DDS_SecurityBuffer *)out;
    const DDS_SecurityBuffer *i = (const DDS_SecurityBuffer *)in;
    DDS_Long n;
    /* Room for the data and its four length octets is demanded before anything is written, so a
       refusal leaves the output untouched. */
    if (failing(name, ex) || o == NULL || i == NULL || i->length < 0 || o->length < i->length + 4) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Most significant octet first, whatever the machine's byte order, and not under the key, so
       that decode can find the end of the data. */
    o->pointer[0] = (DDS_Octet)(i->length >> 24);
    o->pointer[1] = (DDS_Octet)(i->length >> 16);
    o->pointer[2] = (DDS_Octet)(i->length >> 8);
    o->pointer[3] = (DDS_Octet)i->length;
    for (n = 0; n < i->length; ++n) {
        o->pointer[4 + n] = (DDS_Octet)(i->pointer[n] ^ key);
    }
    o->length = i->length + 4;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean decode(const char *name, void *out, void *in, DDS_Octet key, DDS_SecurityException *ex) {
    /* Undoes encode with the same key, XOR being its own inverse: 0x61 ^ 0x20 is 0x41 again. Just
       the lengths are verified, so a wrong key yields other octets and no error; tests notice it
       from the damaged data. */
    DDS_SecurityBuffer *o = (DDS_SecurityBuffer *)out;
    const DDS_SecurityBuffer *i = (const DDS_SecurityBuffer *)in;
    DDS_Long n;
    DDS_Long length;
    if (failing(name, ex) || o == NULL || i == NULL || i->length < 4) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The cast makes a length with its top bit set negative, which the check below refuses. Nine
       encoded octets padded to twelve give length 5 and 12 - 4 - 5 = 3 left over, which is
       accepted; a thirteenth octet would not be. */
    length = (DDS_Long)(((unsigned)i->pointer[0] << 24) | ((unsigned)i->pointer[1] << 16) |
                        ((unsigned)i->pointer[2] << 8) | i->pointer[3]);
    /* What follows the data is the padding of the submessage that carried
     * it (at most three octets). */
    if (length < 0 || length > i->length - 4 || i->length - 4 - length > 3 || o->length < length) {
        ex->message = "malformed transformed data";
        return DDS_BOOLEAN_FALSE;
    }
    for (n = 0; n < length; ++n) {
        o->pointer[n] = (DDS_Octet)(i->pointer[4 + n] ^ key);
    }
    /* Reports the data alone, without length octets and padding. */
    o->length = length;
    return DDS_BOOLEAN_TRUE;
}

/* Picks the key for both directions. The sender passes a local handle and gets its own key; the
   receiver passes the handle of the remote entity and gets the peer key learned from tokens, which
   is the same value. No usable handle means the key both sides share beforehand. */
static DDS_Octet sendingKey(void *handle) {
    Handle *h = asHandle(handle);
    if (h == NULL) {
        return 0x5a; /* the pre-shared secret */
    }
    return strncmp(h->kind, "remote_", 7) == 0 ? h->peer_key : h->key;
}

static DDS_Boolean icOutSerialized(void *b, void *a1, void *a2, DDS_UnsignedLong a3, void *a4, void *w,
                                   DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)w;
    /* The payload level goes under the key as it is, without a mask. */
    return encode("transform_outgoing_serialized_data", a1, a2, sendingKey(a4), ex);
}
static DDS_Boolean icInSerialized(void *b, void *a1, void *a2, void *a3, void *a4, void *w, DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)w;
    /* The same key choice as on the way out. What differs is the handle passed in a4: here it
       should stand for the sender. */
    return decode("transform_incoming_serialized_data", a1, a2, sendingKey(a4), ex);
}
/* Used by all four submessage operations, so the two directions cannot drift apart in their mask. */
static DDS_Octet submessageKey(void *handle) { return (DDS_Octet)(sendingKey(handle) ^ SUBMESSAGE_KEY_MASK); }
static DDS_Boolean icOutWriterSubmessage(void *b, void *a1, void *a2, DDS_UnsignedLong a3, void *a4, void *a5, void *w,
                                         DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)a5;
    (void)w;
    return encode("transform_outgoing_datawriter_submessage", a1, a2, submessageKey(a4), ex);
}
static DDS_Boolean icOutReaderSubmessage(void *b, void *a1, void *a2, DDS_UnsignedLong a3, void *a4, void *a5, void *w,
                                         DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)a5;
    (void)w;
    /* The key is that of the handle in a4; a5 is ignored, so protection is the same whoever the
       receivers are. */
    return encode("transform_outgoing_datareader_submessage", a1, a2, submessageKey(a4), ex);
}
static DDS_Boolean icInWriterSubmessage(void *b, void *a1, void *a2, void *a3, void *a4, void *w,
                                        DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)w;
    /* The writer's remote handle has to hold its key by now, that is, its crypto tokens must have
       been taken. */
    return decode("transform_incoming_datawriter_submessage", a1, a2, submessageKey(a4), ex);
}
static DDS_Boolean icInReaderSubmessage(void *b, void *a1, void *a2, void *a3, void *a4, void *w,
                                        DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)w;
    return decode("transform_incoming_datareader_submessage", a1, a2, submessageKey(a4), ex);
}
static DDS_Boolean icOutRtps(void *b, void *a1, void *a2, DDS_UnsignedLong a3, void *a4, void *a5, DDS_Boolean a6,
                             void *w, DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)a5;
    (void)a6;
    (void)w;
    /* Without a handle the pre-shared key applies, under the mask like the others: 0x5a ^ 0x3c =
       0x66. The receiver reaches the same value by also passing no usable handle. */
    return encode("transform_outgoing_rtps_message", a1, a2, (DDS_Octet)(sendingKey(a4) ^ MESSAGE_KEY_MASK), ex);
}
static DDS_Boolean icInRtps(void *b, void *a1, void *a2, void *a3, void *a4, void *w, DDS_SecurityException *ex) {
    (void)b;
    (void)a3;
    (void)w;
    return decode("transform_incoming_rtps_message", a1, a2, (DDS_Octet)(sendingKey(a4) ^ MESSAGE_KEY_MASK), ex);
}
static DDS_Long icSampleSize(void *b, DDS_UnsignedLong size, DDS_SecurityException *ex) {
    (void)b;
    /* The 4 has to match the length octets encode puts in front: a sample of 100 octets needs 104.
       A smaller answer would make encode refuse the buffer. Refusal is reported as -1. */
    return failing("get_transformed_outgoing_serialized_sample_size", ex) ? -1 : (DDS_Long)size + 4;
}
static DDS_UnsignedLong icPskSize(void *b, void *u, DDS_SecurityException *ex) {
    (void)b;
    (void)u;
    /* Recorded without asking the fail knob, so this size cannot be refused. */
    record("get_transformed_rtps_message_with_preshared_secret_max_serialized_size");
    (void)ex;
    return 64;
}
static DDS_Long auMaxSignature(void *b, DDS_SecurityException *ex) {
    (void)b;
    /* A fixed maximum of 64, with -1 for a refusal; private_sign itself writes no signature. */
    return failing("get_max_private_signature_size", ex) ? -1 : 64;
}
static DDS_Long icReviseKeys(void *b, void *h, DDS_SecurityException *ex) {
    /* First step of a key change. The new key is set aside while the old one stays in use, which
       gives time to create the tokens and send them to the peers before activate_key_revision
       switches over. */
    Handle *ph = asHandle(h);
    (void)b;
    if (failing("revise_local_entity_keys", ex)) {
        return -1;
    }
    if (ph != NULL) {
        /* From 0x20 the next key is 0x4b. From 0x3e the sum is 0x69, which is excluded, so 0x6a is
           taken. It starts from the key in use, so revising twice without activating gives the
           same pending key. */
        ph->pending_key = usableKey(ph->key + 0x2bu);
        ph->has_pending_key = 1;
    }
    return 1;
}
static DDS_Boolean icCreateKeyRevisionTokens(void *b, DDS_DataHolderSeq *latest, DDS_DataHolderSeq *all,
                                             DDS_UnsignedLong o, void *h, DDS_SecurityException *ex) {
    /* Has to follow revise_local_entity_keys, because the token names the pending key. The holder
       is lent into latest; all is left as it came. */
    Handle *ph = asHandle(h);
    (void)b;
    (void)all;
    (void)o;
    if (failing("create_local_key_revision_tokens", ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The helper records the call a second time as key_revision_token, and naming either of the
       two in the fail knob refuses it. */
    return lendKey("key_revision_token", latest, ph != NULL ? (unsigned)ph->pending_key : 0u, ex);
}
static DDS_Boolean icReturnKeyRevisionTokens(void *b, DDS_DataHolderSeq *t, DDS_SecurityException *ex) {
    (void)ex;
    record("return_local_key_revision_tokens");
    /* Frees the loan in the same way as other crypto tokens, which also records
       return_interceptor_state. The result of that is set aside and the answer is true. */
    return icReturnState(b, t, NULL) || 1;
}
static DDS_Boolean icRetransformDurable(void *b, void *a1, void *a2, void *a3, DDS_DataHolderSeq *t, DDS_Boolean a5,
                                        void *w, DDS_SecurityException *ex) {
    (void)b;
    (void)a1;
    (void)a2;
    (void)a3;
    (void)t;
    (void)a5;
    (void)w;
    /* The stored sample is left unchanged; the operation exists to be counted and refused. */
    return failing("retransform_outgoing_serialized_data_from_durable_writer_history", ex) ? DDS_BOOLEAN_FALSE
                                                                                           : DDS_BOOLEAN_TRUE;
}

/* Releases the suite's block and nothing else: handles and tokens still out are separate
   allocations and stay on their tallies. It cannot be refused. */
static DDS_Boolean deleteSuite(DDS_TrustPluginSuite *suite) {
    record("delete");
    /* The address is also the start of the TestSuite, as suite is its first member. */
    free(suite);
    count(&g_control.suites_out, -1);
    return DDS_BOOLEAN_TRUE;
}

/* ---- Filling the suite ------------------------------------------------------------ */

typedef void (*Word)(void);
/* One row per function pointer of the suite: where it goes and what to put there. Creation is then
   a plain loop, and a test can leave out a single operation by name. */
typedef struct Slot {
    /* Carries the block as a prefix because some members, such as set_property_qos and
       validate_status, exist in more than one block and have to be left out separately. */
    const char *name;
    size_t offset;
    /* Every function is cast to this one type, which hides its signature from the compiler. The
       parameters must therefore be compared by hand with those of the member the row fills. */
    Word fn;
} Slot;

/* Takes name and offset from the same member, so the two cannot disagree: LG(log, logLog) gives
   "logging.log" and the offset of logging.log. The macros for the other blocks work alike. */
#define LG(m, f) \
    { "logging." #m, offsetof(DDS_TrustPluginSuite, logging.m), (Word)(f) }
#define IC(m, f) \
    { "interceptor." #m, offsetof(DDS_TrustPluginSuite, interceptor.m), (Word)(f) }
#define AU(m, f) \
    { "authentication." #m, offsetof(DDS_TrustPluginSuite, authentication.m), (Word)(f) }
#define AC(m, f) \
    { "access_control." #m, offsetof(DDS_TrustPluginSuite, access_control.m), (Word)(f) }

/* The operations a new suite offers. A function written above has no effect until it has a row
   here, and a member without a row stays null like an omitted one. Rows with placeholder fill
   members that should merely be present. */
static const Slot kSlots[] = {
    LG(log, logLog),
    LG(set_domain_participant, logSetParticipant),
    LG(delete_function, logDelete),
    IC(register_local_participant, icRegisterLocalParticipant),
    IC(register_matched_remote_participant, icRegisterRemoteParticipant),
    IC(register_local_datawriter, icRegisterLocalWriter),
    IC(register_matched_remote_datareader, icRegisterRemoteReader),
    IC(register_local_datareader, icRegisterLocalReader),
    IC(register_matched_remote_datawriter, icRegisterRemoteWriter),
    IC(preunregister_datawriter, icPreunregisterWriter),
    IC(preunregister_datareader, icPreunregisterReader),
    IC(unregister_participant, icUnregisterParticipant),
    IC(unregister_datawriter, icUnregisterWriter),
    IC(unregister_datareader, icUnregisterReader),
    IC(create_local_participant_interceptor_state, icCreateParticipantState),
    IC(set_remote_participant_interceptor_state, icSetRemoteParticipantState),
    IC(create_local_datawriter_interceptor_state, icCreateWriterState),
    IC(set_remote_datawriter_interceptor_state, icSetRemoteWriterState),
    IC(create_local_datareader_interceptor_state, icCreateReaderState),
    IC(set_remote_datareader_interceptor_state, icSetRemoteReaderState),
    IC(set_local_datawriter_interceptor_state, icSetLocalWriterState),
    IC(return_interceptor_state, icReturnState),
    IC(transform_outgoing_local_datawriter_interceptor_state, icOutLocalWriterState),
    IC(transform_incoming_local_datawriter_interceptor_state, icInLocalWriterState),
    IC(transform_outgoing_serialized_data, icOutSerialized),
    IC(transform_outgoing_datawriter_submessage, icOutWriterSubmessage),
    IC(transform_outgoing_datareader_submessage, icOutReaderSubmessage),
    IC(transform_outgoing_rtps_message, icOutRtps),
    IC(preprocess_interceptor_submsg, icPreprocess),
    IC(transform_incoming_rtps_message, icInRtps),
    IC(transform_incoming_datawriter_submessage, icInWriterSubmessage),
    IC(transform_incoming_datareader_submessage, icInReaderSubmessage),
    IC(transform_incoming_serialized_data, icInSerialized),
    IC(get_transformed_outgoing_serialized_sample_size, icSampleSize),
    IC(get_transformed_rtps_message_with_preshared_secret_max_serialized_size, icPskSize),
    IC(revise_local_entity_keys, icReviseKeys),
    IC(create_local_key_revision_tokens, icCreateKeyRevisionTokens),
    IC(set_remote_key_revision_tokens, icSetRemoteKeyRevision),
    IC(return_local_key_revision_tokens, icReturnKeyRevisionTokens),
    IC(activate_key_revision, icActivateKeyRevision),
    IC(retransform_outgoing_serialized_data, icRetransform),
    IC(retransform_outgoing_serialized_data_from_durable_writer_history, icRetransformDurable),
    IC(set_property_qos, icSetPropertyQos),
    AU(validate_local_identity, auValidateLocalIdentity),
    AU(get_identity_token, auGetIdentityToken),
    AU(set_permissions_credential_and_token, auSetPermissionsCredential),
    AU(validate_remote_identity, auValidateRemoteIdentity),
    AU(validate_status, validateStatus),
    AU(begin_handshake_request, auBeginRequest),
    AU(begin_handshake_reply, auBeginReply),
    AU(process_handshake, auProcessHandshake),
    AU(return_handshake_message_token, auReturnHandshakeToken),
    AU(get_authenticated_peer_credential_token, auGetPeerCredential),
    AU(get_identity_credential_token, auGetIdentityCredential),
    AU(get_identity_status_token, auGetIdentityStatus),
    AU(get_shared_secret, auGetSharedSecret),
    AU(return_sharedsecret_handle, auReturnSharedSecret),
    AU(return_authenticated_peer_credential_token, auReturnPeerCredential),
    AU(return_identity_credential_token, auReturnIdentityCredential),
    AU(return_identity_status_token, auReturnIdentityStatus),
    AU(return_identity_token, auReturnIdentityToken),
    AU(return_handshake_handle, auReturnHandshakeHandle),
    AU(return_identity_handle, auReturnIdentityHandle),
    AU(set_property_qos, auSetPropertyQos),
    AU(set_participant_sec_attributes, auSetParticipantAttributes),
    AU(get_subject_name_string_from_subject_name_handle, auSubjectString),
    AU(get_subject_name_handle_from_subject_name_string, placeholder),
    AU(return_subject_name_handle, placeholder),
    AU(get_subject_name_handle_from_identity_handle, auSubjectFromIdentity),
    AU(check_identity_matches_subject_name, placeholder),
    AU(set_domain_participant, auSetParticipant),
    AU(get_domain_participant, auGetParticipant),
    AU(set_remote_identity_credential_token, auSetRemoteIdentityCredential),
    AU(set_remote_identity_status_token, auSetRemoteIdentityStatus),
    AU(get_max_private_signature_size, auMaxSignature),
    AU(private_sign, auPrivateSign),
    AU(verify_private_signature, auVerifySignature),
    AC(validate_local_permissions, acValidateLocalPermissions),
    AC(return_permission_handle, acReturnPermissionHandle),
    AC(check_create_participant, acCheckCreateParticipant),
    AC(get_permissions_token, acGetPermissionsToken),
    AC(get_permissions_credential_token, acGetPermissionsCredential),
    AC(return_permissions_token, acReturnPermissionsToken),
    AC(return_permissions_credential_token, acReturnPermissionsCredential),
    AC(validate_remote_permissions, acValidateRemotePermissions),
    AC(check_remote_participant, acCheckRemoteParticipant),
    AC(check_create_datawriter, placeholder),
    AC(check_create_datareader, placeholder),
    AC(check_create_topic, acCheckCreateTopic),
    AC(check_remote_datawriter, acCheckRemoteWriter),
    AC(check_remote_datareader, acCheckRemoteReader),
    AC(check_local_datawriter_match, acCheckWriterMatch),
    AC(check_local_datareader_match, acCheckReaderMatch),
    AC(get_participant_sec_attributes, acGetParticipantAttributes),
    AC(get_topic_sec_attributes, acGetTopicAttributes),
    AC(get_datawriter_sec_attributes, acGetWriterAttributes),
    AC(get_datareader_sec_attributes, acGetReaderAttributes),
    AC(return_participant_sec_attributes, acReturnParticipantAttributes),
    AC(return_datawriter_sec_attributes, acReturnWriterAttributes),
    AC(return_datareader_sec_attributes, acReturnReaderAttributes),
    AC(set_property_qos, acSetPropertyQos),
    AC(set_remote_permissions_credential_token, acSetRemotePermissionsCredential),
    AC(validate_status, validateStatus),
    AC(set_domain_participant, acSetParticipant),
    AC(get_domain_participant, acGetParticipant),
    {"delete", offsetof(DDS_TrustPluginSuite, delete_suite), (Word)deleteSuite},
};

/* Entry point by which the library obtains a suite. It records the call, takes a snapshot of the
   properties, and then refuses or builds. The result is 0 on success and 1 otherwise, with out
   written on success alone. The caller owns the suite and gives it back through delete_suite. */
TEST_EXPORT DDS_Long TestSecurityPlugin_create(DDS_TrustPluginSuite **out, const DDS_PropertyQosPolicy *properties) {
    TestSuite *s;
    size_t i;
    DDS_Long n;
    record("create");
    pthread_mutex_lock(&g_mutex);
    /* Starts over, so the snapshot shows the properties of the latest creation alone. */
    g_control.property_count = 0;
    /* Null properties give an empty snapshot, and entries beyond the first 48 are not kept. */
    for (n = 0; properties != NULL && n < properties->value.length && g_control.property_count < 48; ++n) {
        /* A sequence stores its elements either in one array or as an array of pointers; a null
           contiguous buffer means the second form. */
        const DDS_Property_t *p = properties->value.contiguous_buffer != NULL
                                      ? &properties->value.contiguous_buffer[n]
                                      : properties->value.discontiguous_buffer[n];
        /* Stored as name=value in at most 159 characters, with a missing name or value written as
           empty. */
        snprintf(g_control.properties[g_control.property_count++], 160, "%s=%s", p->name != NULL ? p->name : "",
                 p->value != NULL ? p->value : "");
    }
    pthread_mutex_unlock(&g_mutex);
    /* Asked after the recording, so a test can still inspect the call and its properties when
       creation was refused. */
    if (inList(g_control.fail, "create")) {
        return 1;
    }
    /* The zeroed block is what makes an omitted operation a null pointer. */
    s = (TestSuite *)calloc(1, sizeof *s);
    if (s == NULL) {
        return 1;
    }
    for (i = 0; i < sizeof kSlots / sizeof kSlots[0]; ++i) {
        /* The omit knob is read here once; changing it later does not affect a suite that already
           exists. */
        if (!inList(g_control.omit, kSlots[i].name)) {
            /* Copies the pointer's octets to the member's place, since the table knows the member
               by offset and not by type. */
            memcpy((char *)&s->suite + kSlots[i].offset, &kSlots[i].fn, sizeof(Word));
        }
    }
    /* Balanced by deleteSuite; a refused or failed creation does not get this far. */
    count(&g_control.suites_out, 1);
    *out = &s->suite;
    return 0;
}
