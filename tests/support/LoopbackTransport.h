/* A custom transport in a shared library of its own, loaded by the tests
 * like any application's transport: it moves datagrams between the
 * participants of one process, through an in-memory queue per receive port,
 * and counts what it moved. */
#ifndef LoopbackTransport_h
#define LoopbackTransport_h

#ifdef __cplusplus
extern "C" {
#endif

/* The class id of its locators. */
#define LOOPBACK_TRANSPORT_CLASSID 0x70001000

typedef struct LoopbackTransportCounts {
    unsigned long long sent;
    unsigned long long received;
    unsigned long long created;
    unsigned long long deleted;
} LoopbackTransportCounts;

/* A snapshot of what every plug-in of the library did. */
typedef LoopbackTransportCounts (*LoopbackTransport_countsFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
