// The core participant's life and state: creation with its user-object
// area, enable and shutdown, its listener, locators and liveliness, the
// remote entities it ignores and the children that keep it alive. Its
// property and entry ports are kept in files of their own.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/FailReason.h"
#include "core/pres/participant/ParticipantImpl.h"
#include "core/rtps/WireIds.h"

// The slot is part of the participant, so the pointer is good only until the participant is
// deleted. No lock is taken here.
PRESParticipantChannelSlot *PRESParticipant_getChannelSlot(PRESParticipant *self) {
    return self != nullptr ? &self->channels : nullptr;
}

namespace {

// Tells a participant's user-object area from any other pointer.
constexpr std::uint64_t kUserObjectMagic = 0x5052455355534f42ull;
// The largest alignment a user-object area may ask for (a page).
constexpr DDS_Long kMaxUserObjectAlignment = 4096;
// The block holding the header and the area is aligned at least this much.
constexpr DDS_Long kMinBlockAlignment = 16;

// Lies right before the user-object area.
struct UserObjectHeader {
    // Written by PRESParticipant_new after the block is zeroed, and compared before the
    // participant pointer beside it is followed.
    std::uint64_t magic;
    // Points back to the participant that holds the block. It owns nothing: the participant frees
    // the block, not the other way round.
    PRESParticipant *participant;
};

void logError(const char *method, const OVXLogMessageTemplate &tmpl, const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, tmpl, what);
}

// A power of two has a single bit set, so clearing its lowest set bit leaves 0: 16 & 15 is 0,
// while 24 & 23 is 16. The test for v > 0 comes first because 0 & -1 is also 0, and because
// subtracting 1 from the smallest value would overflow.
bool isPowerOfTwo(DDS_Long v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

PRESParticipant *PRESParticipant_new(const MIGRtpsGuid *guid, OVXNetioConfigurator *netioConfigurator,
                                     REDAWorkerFactory *workerFactory, OVXEventActiveDatabase *database,
                                     OVXClock *internalClock, OVXClock *externalClock, REDAExclusiveArea *tableEA,
                                     REDAExclusiveArea *recordEA, REDAExclusiveArea *remoteEA,
                                     const PRESThreadListener *threadListener,
                                     const PRESParticipantFinalizerTable *finalizers,
                                     const PRESParticipantProperty *property, const PRESParticipantListener *listener,
                                     std::uint32_t statusMask, const void *trustForwarder,
                                     OVXOsapiThreadFactory *threadFactory1, OVXOsapiThreadFactory *threadFactory2,
                                     OVXOsapiThreadFactory *threadFactory3, REDAWorker *worker) {
    static const char *const METHOD_NAME = "PRESParticipant_new";
    // Just these four are required. The configurator, clocks, exclusive areas and thread factories
    // are stored as given, NULL included. When several of the four are missing, the log names the
    // first one in the order tested.
    if (guid == nullptr || workerFactory == nullptr || database == nullptr || property == nullptr) {
        logError(METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                 guid == nullptr            ? "guid"
                 : workerFactory == nullptr ? "workerFactory"
                 : database == nullptr      ? "database"
                                            : "property");
        return nullptr;
    }
    const PRESUserObjectSize area = property->userObject.participant;
    // A size of 0 is accepted and gives a block with a header and an empty area. The alignment
    // must be a power of two in 1 to 4096; the header size below is divided by it, so 0 must not
    // get past this point.
    if (area.size < 0 || !isPowerOfTwo(area.alignment) || area.alignment > kMaxUserObjectAlignment) {
        logError(METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "property.userObject.participant");
        return nullptr;
    }
    // Declared outside the try block so that the handler can delete an object whose property copy
    // ran out of memory.
    PRESParticipant *self = nullptr;
    try {
        self = OVXOsapiHeap_new<PRESParticipant>("PRESParticipant");
        if (self != nullptr) {
            PRESParticipant_storePropertyI(self, *property);
        }
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(self);
        self = nullptr;
    }
    if (self == nullptr) {
        logError(METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    // One block: the header, padded to the alignment, then the area.
    const std::size_t headerSize = (sizeof(UserObjectHeader) + static_cast<std::size_t>(area.alignment) - 1) /
                                   static_cast<std::size_t>(area.alignment) * static_cast<std::size_t>(area.alignment);
    // headerSize is the header rounded up to a multiple of the alignment. With a 16-byte header,
    // alignment 64 and size 100, it is (16 + 63) / 64 * 64 = 64, so the block takes 164 bytes, the
    // area starts at offset 64 and the header fills offsets 48 to 63.
    const std::size_t blockSize = headerSize + static_cast<std::size_t>(area.size);
    // Small alignments are raised to 16 for the block, so the header is aligned too: with
    // alignment 1 a 16-byte header sits at offset 0 and the area at 16.
    if (!OVXOsapiHeap_reallocateMemoryInternal(&self->block, blockSize, std::max(area.alignment, kMinBlockAlignment), 0,
                                               0, METHOD_NAME, OVX_OSAPI_HEAP_KIND_BLOCK,
                                               "PRESParticipantUserObject")) {
        logError(METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant user object");
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // This gives the library a zero-filled area. It must come before the header is written, or it
    // would wipe the magic and the back pointer.
    std::memset(self->block, 0, blockSize);
    // The block is requested at the area's alignment or more, and headerSize is a multiple of that
    // alignment, so the sum is aligned as the property asked. The header is then placed by
    // stepping back from the area, which is also how it is found again.
    self->userObject = static_cast<char *>(self->block) + headerSize;
    auto *header =
        reinterpret_cast<UserObjectHeader *>(static_cast<char *>(self->userObject) - sizeof(UserObjectHeader));
    header->magic = kUserObjectMagic;
    header->participant = self;

    // This is the last step with a failure path. The undo frees the block before the participant,
    // because the participant holds the only pointer to it. No finalizer runs then, since the
    // finalizers have not been copied yet.
    self->statusCondition = PRESStatusCondition_new(nullptr, tableEA, worker);
    if (self->statusCondition == nullptr) {
        logError(METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "status condition");
        OVXOsapiHeap_freeMemoryInternal(self->block, 0, METHOD_NAME, OVX_OSAPI_HEAP_KIND_BLOCK, -1);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    self->guid = *guid;
    self->netioConfigurator = netioConfigurator;
    self->workerFactory = workerFactory;
    self->database = database;
    self->internalClock = internalClock;
    self->externalClock = externalClock;
    self->tableEA = tableEA;
    self->recordEA = recordEA;
    self->remoteEA = remoteEA;
    // The listener tables and finalizers are copied, so the caller's structures may go away after
    // this call. The context and data pointers inside them are copied as pointers and must stay
    // valid for as long as they are used.
    if (threadListener != nullptr) {
        self->threadListener = *threadListener;
    }
    if (finalizers != nullptr) {
        self->finalizers = *finalizers;
    }
    if (listener != nullptr) {
        self->listener = *listener;
        // The mask is taken only along with a listener; a statusMask passed without one is
        // dropped.
        self->listenerMask = statusMask;
    }
    self->trustForwarder = trustForwarder;
    self->threadFactories[0] = threadFactory1;
    self->threadFactories[1] = threadFactory2;
    self->threadFactories[2] = threadFactory3;
    PRESParticipant_initializeFacadeI(self);
    return self;
}

bool PRESParticipant_delete(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *worker) {
    static const char *const METHOD_NAME = "PRESParticipant_delete";
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        // A single kind with a count above 0 is enough to refuse. The check comes before the
        // teardown, so a refused delete can be tried again once the children are gone.
        for (DDS_Long count : self->children) {
            if (count > 0) {
                PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
                OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                                     "participant (outstanding children)");
                return false;
            }
        }
    }
    // The hook and the finalizer run after the mutex is released and while the participant is
    // still whole, so both can still call its getters.
    PRESParticipant_callHookI<&PRESParticipantDiscoveryHook::onDeleted>(self);
    // The finalizer must run before the block is freed, because the user object it receives lies
    // inside that block.
    if (self->finalizers.participant.finalize != nullptr) {
        self->finalizers.participant.finalize(self->finalizers.participant.context, self->userObject, worker);
    }
    // Deleted after the finalizer, which may still reach the condition through the participant.
    // The block goes next, and the participant last because it holds the pointers to both. The
    // mutex goes with it, so no other call on this participant may still be running.
    PRESStatusCondition_delete(self->statusCondition, worker);
    OVXOsapiHeap_freeMemoryInternal(self->block, 0, METHOD_NAME, OVX_OSAPI_HEAP_KIND_BLOCK, -1);
    OVXOsapiHeap_delete(self);
    return true;
}

bool PRESParticipant_preShutdown(PRESParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // From here on enable and setLocators refuse, and nothing here clears the flag. The
    // participant still counts as enabled until shutdown, so liveliness can still be asserted in
    // between.
    self->preShutdown = true;
    return true;
}

bool PRESParticipant_preShutdownWakeup(PRESParticipant *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->preShutdown = true;
    return true;
}

bool PRESParticipant_shutdown(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *) {
    PRESFailReason_set(failReason, self != nullptr ? PRES_RETCODE_OK : PRES_RETCODE_BAD_PARAMETER);
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Set again here so that a shutdown without a preShutdown before it also blocks a later
    // enable. Clearing enabled makes assertLiveliness, postEnable and setLocators return false.
    // Repeating the call changes nothing, and children are not looked at: only delete refuses
    // because of them.
    self->preShutdown = true;
    self->shutdown = true;
    self->enabled = false;
    return true;
}

void PRESParticipant_cleanup(PRESParticipant *, REDAWorker *) {}

void *PRESParticipant_getUserObject(const PRESParticipant *self) {
    return self != nullptr ? self->userObject : nullptr;
}

PRESParticipant *PRESParticipant_getParticipantFromUserObject(const void *userObject) {
    if (userObject == nullptr) {
        return nullptr;
    }
    const auto *header =
        reinterpret_cast<const UserObjectHeader *>(static_cast<const char *>(userObject) - sizeof(UserObjectHeader));
    // Three tests in order: the magic, a participant pointer that is set, and that participant
    // naming this same address as its user object. The last one turns down a copy of a header and
    // area made elsewhere, whose magic and back pointer would both match.
    if (header->magic != kUserObjectMagic || header->participant == nullptr ||
        header->participant->userObject != userObject) {
        return nullptr;
    }
    return header->participant;
}

// Returns the address of the participant's own GUID, so it must not be used after delete.
// PRESParticipant_getGuid copies the value instead.
const MIGRtpsGuid *PRESParticipant_getGuidRef(const PRESParticipant *self) {
    return self != nullptr ? &self->guid : nullptr;
}

void PRESParticipant_getGuid(const PRESParticipant *self, MIGRtpsGuid *guid) {
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

DDS_UnsignedLong PRESParticipant_getHostId(const PRESParticipant *self) {
    return self != nullptr ? self->guid.hostId : 0;
}
DDS_UnsignedLong PRESParticipant_getAppId(const PRESParticipant *self) {
    return self != nullptr ? self->guid.appId : 0;
}
DDS_UnsignedLong PRESParticipant_getInstanceId(const PRESParticipant *self) {
    return self != nullptr ? self->guid.instanceId : 0;
}

void PRESParticipant_getInstanceHandle(const PRESParticipant *self, DDS_InstanceHandle_t *handle) {
    if (self == nullptr || handle == nullptr) {
        return;
    }
    // Clearing the whole handle first keeps leftover bytes of the caller's memory out of the parts
    // not set below.
    std::memset(handle, 0, sizeof *handle);
    OVXOsapiGuid_toOctets(&self->guid, handle->key_hash.value);
    // An RTPS GUID is 16 octets: a 12-octet prefix and a 4-octet entity id.
    handle->key_hash.length = 16;
    handle->kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
}

PRESParticipantFacade *PRESParticipant_getFacade(PRESParticipant *self) {
    return self != nullptr ? &self->facade : nullptr;
}
OVXEventActiveDatabase *PRESParticipant_getActiveDatabase(const PRESParticipant *self) {
    return self != nullptr ? self->database : nullptr;
}
OVXNetioConfigurator *PRESParticipant_getNetioConfigurator(const PRESParticipant *self) {
    return self != nullptr ? self->netioConfigurator : nullptr;
}
REDAWorkerFactory *PRESParticipant_getWorkerFactory(const PRESParticipant *self) {
    return self != nullptr ? self->workerFactory : nullptr;
}
OVXClock *PRESParticipant_getInternalClock(const PRESParticipant *self) {
    return self != nullptr ? self->internalClock : nullptr;
}
OVXClock *PRESParticipant_getExternalClock(const PRESParticipant *self) {
    return self != nullptr ? self->externalClock : nullptr;
}
REDAExclusiveArea *PRESParticipant_getTableEA(const PRESParticipant *self) {
    return self != nullptr ? self->tableEA : nullptr;
}
DDS_Long PRESParticipant_getTypeObjectMaxSerializedLength(const PRESParticipant *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->property.typeObjectMaxSerializedLength;
}

DDS_Long PRESParticipant_getDomainId(const PRESParticipant *self) {
    if (self == nullptr) {
        // 0 is a valid DDS domain, so a missing participant is reported as -1.
        return -1;
    }
    REDALeafLock lock(self->mutex);
    return self->property.domainId;
}

const char *PRESParticipant_getDomainTag(const PRESParticipant *self) {
    // The flag decides whether there is a tag, not the text. The pointer leads into the
    // participant's own string, so the caller must not free it.
    return self != nullptr && self->hasDomainTag ? self->domainTag.c_str() : nullptr;
}

PRESStatusCondition *PRESParticipant_getStatusCondition(const PRESParticipant *self) {
    return self != nullptr ? self->statusCondition : nullptr;
}

std::uint32_t PRESParticipant_getStatusChanges(const PRESParticipant *self) {
    if (self == nullptr || self->statusCondition == nullptr) {
        return 0;
    }
    // The changes are guarded by the condition's own mutex, not by the participant's, which is not
    // taken here.
    REDALeafLock lock(self->statusCondition->mutex);
    return self->statusCondition->statusChanges;
}

bool PRESParticipant_setListener(PRESParticipant *self, const PRESParticipantListener *listener, std::uint32_t mask,
                                 REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Table and mask change under one lock, so PRESParticipant_getListener cannot return the table
    // of one call with the mask of another. A NULL listener clears the table and forces the mask
    // to 0, whatever mask was passed.
    self->listener = listener != nullptr ? *listener : PRESParticipantListener{};
    self->listenerMask = listener != nullptr ? mask : 0;
    return true;
}

void PRESParticipant_getListener(const PRESParticipant *self, PRESParticipantListener *listener, std::uint32_t *mask) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    if (listener != nullptr) {
        *listener = self->listener;
    }
    if (mask != nullptr) {
        *mask = self->listenerMask;
    }
}

bool PRESParticipant_setRemoteEndpointConfigListener(PRESParticipant *self, const void *listener, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Just the pointer is stored, so the caller keeps ownership and must keep the object alive
    // while it is set. NULL clears it.
    self->remoteEndpointConfigListener = listener;
    return true;
}

void PRESParticipant_setHasRtpsInitialPeer(PRESParticipant *self, bool hasRtpsPeer) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        self->hasRtpsInitialPeer = hasRtpsPeer;
    }
}

bool PRESParticipant_hasRtpsInitialPeer(const PRESParticipant *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->hasRtpsInitialPeer;
}

bool PRESParticipant_enable(PRESParticipant *self, DDS_Long *enableContained,
                            const PRESLocatorQosPolicy *defaultUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                            const PRESLocatorQosPolicy *metatrafficMulticastLocators, DDS_Long transportInfoCount,
                            const PRESTransportInfo *transportInfo, REDAWorker *) {
    // A NULL transportInfo is fine as long as the count is 0.
    if (self == nullptr || transportInfoCount < 0 || (transportInfoCount > 0 && transportInfo == nullptr)) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_enable",
                             OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, self == nullptr ? "self" : "transportInfo");
        return false;
    }
    // A missing list becomes a value-initialized one here, whereas PRESParticipant_setLocators
    // keeps the old list. The count is forced into 0 to PRES_LOCATOR_LIST_MAX_LENGTH: -1 becomes
    // 0, and one above the limit becomes the limit.
    auto clip = [](const PRESLocatorQosPolicy *in) {
        PRESLocatorQosPolicy out{};
        if (in != nullptr) {
            out = *in;
            out.count = std::clamp<DDS_Long>(out.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH);
        }
        return out;
    };
    REDALeafLock lock(self->mutex);
    if (self->preShutdown) {
        return false;
    }
    try {
        // The one step that can run out of memory comes first, so a failure leaves the locator
        // lists and the enabled flag as they were.
        self->transportInfo.assign(transportInfo, transportInfo + transportInfoCount);
    } catch (const std::bad_alloc &) {
        return false;
    }
    self->defaultUnicast = clip(defaultUnicastLocators);
    self->metatrafficUnicast = clip(metatrafficUnicastLocators);
    self->metatrafficMulticast = clip(metatrafficMulticastLocators);
    // There is no test for an earlier enable: a second call replaces the lists and transport
    // information and returns true.
    self->enabled = true;
    // The setting is reduced to 0 or 1, so a stored 5 is reported as 1. On the failure paths
    // above, the output is not written.
    if (enableContained != nullptr) {
        *enableContained = self->property.autoenableCreatedEntities != 0 ? 1 : 0;
    }
    return true;
}

bool PRESParticipant_setLocators(PRESParticipant *self, const PRESLocatorQosPolicy *defaultUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                                 const PRESLocatorQosPolicy *metatrafficMulticastLocators, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    // Starts from the current list, so a NULL argument leaves that list alone and the three can be
    // replaced one at a time.
    auto clip = [](const PRESLocatorQosPolicy *in, const PRESLocatorQosPolicy &old) {
        PRESLocatorQosPolicy out = old;
        if (in != nullptr) {
            out = *in;
            out.count = std::clamp<DDS_Long>(out.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH);
        }
        return out;
    };
    bool announce = false;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled || self->preShutdown) {
            return false;
        }
        self->defaultUnicast = clip(defaultUnicastLocators, self->defaultUnicast);
        self->metatrafficUnicast = clip(metatrafficUnicastLocators, self->metatrafficUnicast);
        self->metatrafficMulticast = clip(metatrafficMulticastLocators, self->metatrafficMulticast);
        // Decided under the lock but acted on after it, because the hook may call back into the
        // participant and must not find its mutex held.
        announce = self->hasHook && self->hook.onChanged != nullptr;
    }
    if (announce) {
        // Locator changes share the callback that announces property changes. New lists are not
        // compared with old ones, so passing the same lists again, or three NULLs, still triggers
        // it.
        PRESParticipant_callHookI<&PRESParticipantDiscoveryHook::onChanged>(self, worker);
    }
    return true;
}

bool PRESParticipant_postEnable(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            return false;
        }
    }
    // Each successful call runs the hook again, as nothing records that it has run. True means
    // that the participant was enabled, not that a hook was installed.
    PRESParticipant_callHookI<&PRESParticipantDiscoveryHook::onEnabled>(self, worker);
    return true;
}

bool PRESParticipant_enableAllEntities(PRESParticipant *self, DDS_Long, REDAWorker *) {
    return self != nullptr && PRESParticipant_isEnabled(self);
}

bool PRESParticipant_isEnabled(const PRESParticipant *self) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->enabled;
}

void PRESParticipant_getLocators(const PRESParticipant *self, PRESLocatorQosPolicy *defaultUnicast,
                                 PRESLocatorQosPolicy *metatrafficUnicast, PRESLocatorQosPolicy *metatrafficMulticast) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    if (defaultUnicast != nullptr) {
        *defaultUnicast = self->defaultUnicast;
    }
    if (metatrafficUnicast != nullptr) {
        *metatrafficUnicast = self->metatrafficUnicast;
    }
    if (metatrafficMulticast != nullptr) {
        *metatrafficMulticast = self->metatrafficMulticast;
    }
}

void PRESParticipant_getTransportInfo(const PRESParticipant *self, PRESTransportInfo *array, DDS_Long capacity,
                                      DDS_Long *count) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    const DDS_Long n = static_cast<DDS_Long>(self->transportInfo.size());
    // At most capacity entries are copied, while the count is the full number: with 3 entries and
    // capacity 2, two are copied and 3 is reported, so the caller can tell that the array was too
    // small. A NULL array with a count pointer just asks for the size.
    for (DDS_Long i = 0; array != nullptr && i < n && i < capacity; ++i) {
        array[i] = self->transportInfo[static_cast<std::size_t>(i)];
    }
    if (count != nullptr) {
        *count = n;
    }
}

bool PRESParticipant_assertLiveliness(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    PRESParticipant_AssertLivelinessFunction asserter = nullptr;
    void *data = nullptr;
    {
        REDALeafLock lock(self->mutex);
        if (!self->enabled) {
            return false;
        }
        // Function and data are read under one lock so that they belong to the same
        // PRESParticipant_setLivelinessAsserter call. The function itself is called after the lock
        // is released.
        asserter = self->asserter;
        data = self->asserterData;
    }
    // The asserter runs before the time is noted, so when it fails the last manual assertion keeps
    // its old time.
    if (asserter != nullptr && !asserter(data, worker)) {
        return false;
    }
    // On the monotonic clock, as the endpoints' liveliness checks read it.
    PRESParticipant_noteManualLiveliness(self, OVXOsapi_monotonicNs());
    // Discovery is told directly only when no asserter is installed; with one, this function sends
    // no notification of its own.
    if (asserter == nullptr) {
        PRESParticipant_notifyLivelinessAsserted(self, worker);
    }
    return true;
}

void PRESParticipant_setAutomaticLivelinessAsserted(PRESParticipant *self, bool asserted) {
    if (self != nullptr) {
        // Relaxed order is enough because the flag stands alone: no reader relies on it to see
        // other data.
        self->assertsAutomatically.store(asserted, std::memory_order_relaxed);
    }
}

bool PRESParticipant_assertsAutomaticLiveliness(const PRESParticipant *self) {
    return self != nullptr && self->assertsAutomatically.load(std::memory_order_relaxed);
}

void PRESParticipant_noteManualLiveliness(PRESParticipant *self, std::int64_t nowNs) {
    // Moves of less than a millisecond are dropped: with 5,000,000 stored, 5,600,000 is ignored
    // and 6,000,000 is stored. A time earlier than the stored one gives a negative difference and
    // is ignored too. A NULL participant gives a NULL word, which is skipped.
    PRESParticipant_noteManualLivelinessIn(PRESParticipant_manualLivelinessWord(self), nowNs);
}

std::atomic<std::int64_t> *PRESParticipant_manualLivelinessWord(PRESParticipant *self) {
    return self != nullptr ? &self->manualAssertNs : nullptr;
}

std::int64_t PRESParticipant_getManualLivelinessNanos(const PRESParticipant *self) {
    // A NULL participant gives 0, the same answer as for one that has had no manual assertion.
    return self != nullptr ? self->manualAssertNs.load(std::memory_order_relaxed) : 0;
}

namespace {

// Adds guid to one of the participant's ignored sets, then tells
// discovery through the hook's callback (outside the mutex: discovery
// unmatches what it had matched on this thread).
template <auto Callback>
bool ignore(PRESParticipant *self, std::set<MIGRtpsGuid, OVXOsapiGuidLess> PRESParticipant::*ignored,
            const MIGRtpsGuid *guid, REDAWorker *worker) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    {
        // The GUID is in the set before discovery hears of it, so an ignore check made from the
        // callback already answers true. If the insert runs out of memory, discovery is not told.
        REDALeafLock lock(self->mutex);
        try {
            (self->*ignored).insert(*guid);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    // Inserting a GUID that is already in the set changes nothing, yet the callback runs on each
    // successful call, so it must cope with repeats.
    PRESParticipant_callHookI<Callback>(self, guid, worker);
    return true;
}

}  // namespace

// The callback and the set are chosen separately and nothing ties them together, so a new variant
// must pair the two for the same kind of entity.
bool PRESParticipant_ignoreRemoteParticipant(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return ignore<&PRESParticipantDiscoveryHook::onRemoteParticipantIgnored>(
        self, &PRESParticipant::ignoredParticipants, guid, worker);
}

bool PRESParticipant_ignoreRemoteEndpoint(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    return ignore<&PRESParticipantDiscoveryHook::onRemoteEndpointIgnored>(self, &PRESParticipant::ignoredEndpoints,
                                                                          guid, worker);
}

bool PRESParticipant_ignoreTopicByHandle(PRESParticipant *self, DDS_Long, const DDS_InstanceHandle_t *handle,
                                         REDAWorker *) {
    if (self == nullptr || handle == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Ignoring the same topic twice succeeds without a second entry. Unlike the two calls above,
    // this one runs no discovery callback.
    if (PRESParticipant_isTopicIgnored(self, handle)) {
        return true;
    }
    try {
        self->ignoredTopics.push_back(*handle);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool PRESParticipant_isRemoteParticipantIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->ignoredParticipants.count(*guid) != 0;
}

bool PRESParticipant_isRemoteEndpointIgnored(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // An endpoint is also ignored through its participant: after a participant is ignored, its
    // endpoints answer true here with no entry of their own. Both sets are read under one lock.
    return self->ignoredEndpoints.count(*guid) != 0 ||
           self->ignoredParticipants.count(MIGRtpsGuid_participantOf(*guid)) != 0;
}

// Caller may hold self->mutex: reads the list only.
bool PRESParticipant_isTopicIgnored(const PRESParticipant *self, const DDS_InstanceHandle_t *handle) {
    if (self == nullptr || handle == nullptr) {
        return false;
    }
    // A linear search that compares the key bytes alone; the key length and the kind of the handle
    // play no part.
    return std::any_of(self->ignoredTopics.begin(), self->ignoredTopics.end(), [handle](const DDS_InstanceHandle_t &h) {
        return std::memcmp(h.key_hash.value, handle->key_hash.value, sizeof h.key_hash.value) == 0;
    });
}

namespace {
const PRESParticipantSecurityQueries &securityQueries() {
    // The table is looked up again on each call, so a replaced one takes effect at the next
    // question. Acquire order lets a table published with a release store be seen fully filled in.
    // The pointer is followed without a test, so a table must always be installed.
    return *PRESParticipantSecurityQueries_current.load(std::memory_order_acquire);
}
}  // namespace

bool PRESParticipant_isAuthenticationEnabled(const PRESParticipant *self) {
    // The NULL test comes first, so without a participant the answer is false and the table is not
    // consulted.
    return self != nullptr && securityQueries().isAuthenticationEnabled(self);
}

bool PRESParticipant_isRemoteParticipantAuthenticated(const PRESParticipant *self, const MIGRtpsGuid *guid) {
    return self != nullptr && guid != nullptr && securityQueries().isRemoteParticipantAuthenticated(self, guid);
}

bool PRESParticipant_isKeyRegenerationEnabled(const PRESParticipant *self) {
    return self != nullptr && securityQueries().isKeyRegenerationEnabled(self);
}

bool PRESParticipant_triggerKeyRegeneration(PRESParticipant *self, REDAWorker *worker) {
    return self != nullptr && securityQueries().triggerKeyRegeneration(self, worker);
}

bool PRESParticipant_verifyRemoteParticipantSignedDataI(PRESParticipant *self, const MIGRtpsGuid *remote,
                                                        const void *data, const void *signature, REDAWorker *worker) {
    // Only the participant and the GUID are tested; data and signature are passed on as given,
    // NULL included.
    return self != nullptr && remote != nullptr &&
           securityQueries().verifyRemoteParticipantSignedData(self, remote, data, signature, worker);
}

bool PRESParticipant_unignoreLocator(PRESParticipant *self, const OVXNetioLocator *locator, REDAWorker *) {
    return self != nullptr && locator != nullptr;
}

bool PRESParticipant_removeRemoteParticipantFromLocator(PRESParticipant *self, const OVXNetioLocator *locator,
                                                        const void *, REDAWorker *) {
    return self != nullptr && locator != nullptr;
}

void PRESParticipant_addChild(PRESParticipant *self, PRESParticipantChildKind kind) {
    // The kind is an index into the counters, so PRES_PARTICIPANT_CHILD_KIND_COUNT itself is out
    // of range. Each add needs one matching remove, or delete keeps refusing.
    if (self != nullptr && kind >= 0 && kind < PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        REDALeafLock lock(self->mutex);
        ++self->children[kind];
    }
}

void PRESParticipant_removeChild(PRESParticipant *self, PRESParticipantChildKind kind) {
    if (self != nullptr && kind >= 0 && kind < PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        REDALeafLock lock(self->mutex);
        // The count stops at 0, so an extra remove cannot push it below zero and hide a child
        // added later.
        if (self->children[kind] > 0) {
            --self->children[kind];
        }
    }
}

DDS_Long PRESParticipant_getChildCount(const PRESParticipant *self, PRESParticipantChildKind kind) {
    if (self == nullptr || kind < 0 || kind >= PRES_PARTICIPANT_CHILD_KIND_COUNT) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->children[kind];
}

bool PRESParticipant_hasTopic(const PRESParticipant *self) {
    // Flow controllers and services do not count as topics. Each count is read under its own lock,
    // so the two are not one snapshot.
    return PRESParticipant_getChildCount(self, PRES_PARTICIPANT_CHILD_TOPIC) > 0 ||
           PRESParticipant_getChildCount(self, PRES_PARTICIPANT_CHILD_CONTENT_FILTERED_TOPIC) > 0;
}

bool PRESParticipant_destroyCustomFlowControllers(PRESParticipant *self, std::uint32_t *failReason, REDAWorker *) {
    PRESFailReason_set(failReason, self != nullptr ? PRES_RETCODE_OK : PRES_RETCODE_BAD_PARAMETER);
    return self != nullptr;
}

const PRESParticipantFinalizerTable *PRESParticipant_getFinalizers(const PRESParticipant *self) {
    // The table is the participant's own copy made at creation, and the pointer is good until
    // delete.
    return self != nullptr ? &self->finalizers : nullptr;
}

bool PRESParticipant_setDiscoveryHook(PRESParticipant *self, const PRESParticipantDiscoveryHook *hook) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (hook == nullptr) {
        self->hasHook = false;
        self->hook = {};
        return true;
    }
    // A second hook is refused and the first stays in place. To change hooks, remove the old one
    // with NULL first; removing when none is set also succeeds.
    if (self->hasHook) {
        return false;
    }
    self->hook = *hook;
    self->hasHook = true;
    return true;
}

void PRESParticipant_setLivelinessAsserter(PRESParticipant *self, PRESParticipant_AssertLivelinessFunction assert,
                                           void *data) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        // Both values change under one lock so that a function is not paired with another's data.
        // A NULL function removes the asserter, after which PRESParticipant_assertLiveliness
        // notifies discovery itself.
        self->asserter = assert;
        self->asserterData = data;
    }
}

void PRESParticipant_notifyLivelinessAsserted(PRESParticipant *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    // Whether the participant is enabled is not tested here; the caller answers for that. It must
    // not hold the participant's mutex, since this runs a hook.
    PRESParticipant_callHookI<&PRESParticipantDiscoveryHook::onLivelinessAsserted>(self, worker);
}
