// The participant's property: the defaults, the copies the participant
// keeps of what it was given (the changeable values owned, so that the
// caller's buffers are free once a call returns), and the ways back out,
// into the caller's buffers and into what discovery announces. Its own
// file because copying the variable parts in and out is a job of its own.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/log/AdvLogger.h"
#include "core/pres/FailReason.h"
#include "core/pres/participant/ParticipantImpl.h"

namespace {

// Fills the participant's default property and moves the variable-length parts between callers'
// buffers and storage the participant owns. PRESParticipant_storePropertyI splits an incoming
// record in two: fixed values go to self->property with its borrowed pointers cleared, while
// strings and octets go to self->changeable. PRESParticipant_setProperty later replaces the
// changeable half and calls the discovery hook if announced values differ.
// PRESParticipant_getProperty and PRESParticipant_getAnnouncedData read both halves back under the
// same mutex, the first into lent buffers, the second into a record with copies of its own.
constexpr PRESAllocationSettings allocation(DDS_Long initial, DDS_Long max, DDS_Long incremental) {
    return {initial, max, incremental};
}
constexpr OVXNtpTime seconds(DDS_LongLong s) { return {s, 0}; }

}  // namespace

// Built by a lambda that runs during static initialization, so a static initializer in another
// source file must not count on these values. p{} zeroes whatever is not assigned below, which
// leaves the borrowed pointers null.
const PRESParticipantProperty PRES_PARTICIPANT_PROPERTY_DEFAULT = [] {
    PRESParticipantProperty p{};
    p.autoenableCreatedEntities = 1;
    p.matchingPairTable = {64, -1, 64, 64};
    p.remoteParticipantInitialSizes[0] = 32;
    p.remoteParticipantInitialSizes[1] = 64;
    p.remoteParticipantInitialSizes[2] = 256;
    // The arguments run initial, max, incremental: here 128 to start with and -1 for the other
    // two.
    p.outstandingAsynchronousSampleAllocation = allocation(128, -1, -1);
    p.localWriterAllocation = allocation(64, -1, -1);
    p.localPublisherAllocation = allocation(4, -1, -1);
    p.flowControllerAllocation = allocation(4, -1, -1);
    p.matchingWriterReaderPairAllocation = allocation(160, -1, -1);
    p.outstandingSamplesPerMatchingPair = allocation(128, -1, -1);
    p.remoteEndpointTable = {64, -1, -1, 64};
    p.flowControllerHashBuckets = 1;
    p.localTopicAllocation = allocation(16, -1, -1);
    p.localTopicHashBuckets = 4;
    p.topicDataMaxLength = 256;
    p.remoteParticipantAllocation = allocation(16, -1, -1);
    p.remoteParticipantHashBuckets = 4;
    p.remoteParticipantRecordTable = {48, -1, 2, 4};
    p.ignoredEntityAllocation = allocation(8, -1, -1);
    p.ignoredEntityHashBuckets = 1;
    p.contentFilteredTopicAllocation = allocation(4, -1, -1);
    p.contentFilteredTopicHashBuckets = 1;
    p.contentFilterAllocation = allocation(4, -1, -1);
    p.contentFilterHashBuckets = 1;
    p.participantUserDataMaxLength = 256;
    p.typeCodeMaxSerializedLength = 0;
    p.typeObjectMaxSerializedLength = 8192;
    p.typeObjectMaxDeserializedLength = -1;
    p.serializedTypeObjectDynamicAllocationThreshold = 8192;
    p.deserializedTypeObjectDynamicAllocationThreshold = 4096;
    p.contentfilterPropertyMaxLength = 256;
    p.channelSeqMaxLength = 32;
    p.channelFilterExpressionMaxLength = 256;
    p.participantPropertyListMaxLength = 32;
    p.participantPropertyStringMaxLength = 4096;
    p.transportInfoListMaxLength = 12;
    p.shmemRefTransferModeMaxSegments = 500;
    p.maxPartitionCumulativeCharacters = 256;
    p.eventThreads = {{0, -9999999, -1, {}}, 256, -1, -1};
    p.receiveThreads = {{0, -9999999, -1, {}}, 4, -1, -1};
    p.receiveBufferSize = -1;
    p.receiveBufferAlignment = 16;
    p.receiveFlags = PRES_PARTICIPANT_RECEIVE_FLAG_RESOURCE_BINDING;
    p.shutdownCleanupPeriod = seconds(1);
    p.participantLivelinessLeaseDuration = seconds(100);
    p.purgeRemoteParticipantOnLivelinessLoss = 1;
    p.maxLivelinessLossDetectionPeriod = seconds(60);
    p.enabledBuiltinChannels = 0;
    // Each pair is size, then alignment: no extra bytes after the record, aligned to 8.
    p.userObject = {{0, 8}, {0, 8}, {0, 8}, {0, 8}};
    p.serviceKind = 0;
    p.cdrPaddingKind = 2;
    p.aliasListMaxLength = PRES_ALIAS_LIST_MAX_LENGTH;
    // Six bytes are the five '#' characters plus the terminator; a longer suffix needs a larger
    // count here.
    std::memcpy(p.eventThreadNameSuffix, "#####", 6);
    std::memcpy(p.receiveThreadNameSuffix, "#####", 6);
    std::memcpy(p.asynchronousThreadNameSuffix, "#####", 6);
    p.asynchronousPublisherThreadDestructionTimeout = 10;
    p.locatorReachabilityLeaseDuration = OVX_NTP_TIME_INFINITE;
    p.compatibilityLevel = 0;
    return p;
}();

// Lends the property a buffer for PRESParticipant_getProperty to write the partition into. The
// buffer stays the caller's and must outlive its use through the property.
void PRESParticipantProperty_setPartitionBuffer(PRESParticipantProperty *self, char *buffer, DDS_Long size) {
    if (self == nullptr) {
        return;
    }
    self->partition = buffer;
    // A null buffer forces the size to 0, so pointer and size cannot disagree.
    self->partitionBufferSize = buffer != nullptr ? size : 0;
    // Starts the buffer as an empty string, so the property can be read before anything has been
    // copied in; with size 0 there is no byte to write.
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
}

// Decides whether a new set of values is worth announcing. autoenableCreatedEntities is left out,
// so changing it alone causes no announcement. Properties are compared in order, and those with
// propagate 0 count too, although PRESParticipant_getAnnouncedData drops them.
bool PRESParticipantChangeable::announcedEquals(const PRESParticipantChangeable &o) const {
    return userData == o.userData && hasName == o.hasName && name == o.name && hasRoleName == o.hasRoleName &&
           roleName == o.roleName && partition == o.partition && properties.size() == o.properties.size() &&
           std::equal(properties.begin(), properties.end(), o.properties.begin(),
                      [](const PRESParticipantOwnedProperty &a, const PRESParticipantOwnedProperty &b) {
                          return a.name == b.name && a.value == b.value && a.propagate == b.propagate;
                      });
}

namespace {

// Copies the variable parts of a property into the participant's own
// storage.
// Throws bad_alloc.
void storeChangeable(PRESParticipantChangeable *self, const PRESParticipantProperty &p) {
    self->autoenableCreatedEntities = p.autoenableCreatedEntities;
    // A null buffer gives an empty range, and a negative length is raised to 0 so that the end
    // never lies before the start.
    self->userData.assign(
        p.userData.buffer != nullptr ? p.userData.buffer : nullptr,
        p.userData.buffer != nullptr ? p.userData.buffer + std::max<DDS_Long>(p.userData.length, 0) : nullptr);
    self->properties.clear();
    // A null element array counts as an empty list, whatever its length says.
    for (DDS_Long i = 0; p.properties.elements != nullptr && i < p.properties.length; ++i) {
        const PRESProperty &e = p.properties.elements[i];
        // Null names and values are stored as "", because std::string cannot be built from a null
        // pointer; they read back as empty strings.
        self->properties.push_back({e.name != nullptr ? e.name : "", e.value != nullptr ? e.value : "", e.propagate});
    }
    // The flag keeps "no name" apart from an empty name, which the string alone cannot do. The
    // partition has no such flag: null and "" are the same there.
    self->hasName = p.entityName.name != nullptr;
    self->name = self->hasName ? p.entityName.name : "";
    self->hasRoleName = p.entityName.role_name != nullptr;
    self->roleName = self->hasRoleName ? p.entityName.role_name : "";
    self->partition = p.partition != nullptr ? p.partition : "";
}

}  // namespace

// Takes the whole property, fixed values included. It takes no lock itself and lets bad_alloc from
// the string copies through to its caller.
void PRESParticipant_storePropertyI(PRESParticipant *self, const PRESParticipantProperty &p) {
    self->property = p;
    storeChangeable(&self->changeable, p);
    // The domain tag and the tracked ports are stored here and not in storeChangeable, so
    // PRESParticipant_setProperty leaves them as they are.
    self->hasDomainTag = p.domainTag != nullptr;
    self->domainTag = self->hasDomainTag ? p.domainTag : "";
    self->hasTrackedPorts = p.processReceivedMessageTrackedPorts != nullptr;
    self->trackedPorts = self->hasTrackedPorts ? p.processReceivedMessageTrackedPorts : "";
    // The stored record refers to nothing of the caller's.
    self->property.userData = {};
    // A pointer field added to the property must be cleared here as well, or the stored record
    // would keep pointing into the caller's memory.
    self->property.properties = {};
    self->property.entityName = {};
    self->property.partition = nullptr;
    self->property.partitionBufferSize = 0;
    self->property.domainTag = nullptr;
    self->property.processReceivedMessageTrackedPorts = nullptr;
}

namespace {

// Whether a string fits a caller's buffer of size bytes (terminator
// included); copies it when it does.
bool copyInto(char *buffer, std::size_t size, const std::string &text) {
    // The terminator needs its own byte: 255 characters fit a buffer of 256, while 256 characters
    // need 257 and are refused. Nothing is written on refusal.
    if (buffer == nullptr || text.size() + 1 > size) {
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// The caller sets up the buffers in property beforehand. A part without a buffer is skipped and is
// no failure; a part too large for its buffer makes the result false, while the remaining parts
// are still copied.
bool PRESParticipant_getProperty(const PRESParticipant *self, PRESParticipantProperty *property, REDAWorker *) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    // The caller's buffers survive the copy of the fixed values.
    const PRESSequenceOctet userData = property->userData;
    const PRESSequenceProperty properties = property->properties;
    const PRESEntityNameQosPolicy entityName = property->entityName;
    char *const partition = property->partition;
    const DDS_Long partitionSize = property->partitionBufferSize;

    // Held to the end, so that the fixed and the changeable values come from the same moment.
    REDALeafLock lock(self->mutex);
    *property = self->property;
    // The assignment above replaced the caller's pointers with the cleared ones of the stored
    // record; these lines put them back.
    property->userData = userData;
    property->properties = properties;
    property->entityName = entityName;
    property->partition = partition;
    property->partitionBufferSize = partitionSize;
    // These two come back as pointers into the participant's own strings, not as copies. The
    // caller must not free them or use them after the participant is gone.
    property->domainTag = self->hasDomainTag ? self->domainTag.c_str() : nullptr;
    property->processReceivedMessageTrackedPorts =
        self->hasTrackedPorts ? const_cast<char *>(self->trackedPorts.c_str()) : nullptr;

    bool ok = true;
    // Zero until the copy succeeds, so a failed or skipped copy never reports old buffer content
    // as data.
    property->userData.length = 0;
    if (!self->changeable.userData.empty() && userData.buffer != nullptr) {
        if (static_cast<std::size_t>(userData.maximum) < self->changeable.userData.size()) {
            ok = false;
        } else {
            std::memcpy(userData.buffer, self->changeable.userData.data(), self->changeable.userData.size());
            property->userData.length = static_cast<DDS_Long>(self->changeable.userData.size());
        }
    }
    property->properties.length = 0;
    if (!self->changeable.properties.empty() && properties.elements != nullptr) {
        if (properties.maximum < static_cast<DDS_Long>(self->changeable.properties.size())) {
            ok = false;
        } else {
            // Strings go into the list's string space, one after the other.
            std::size_t used = 0;
            for (std::size_t i = 0; i < self->changeable.properties.size(); ++i) {
                const PRESParticipantOwnedProperty &src = self->changeable.properties[i];
                PRESProperty &dst = properties.elements[i];
                // used is the fill offset shared by all names and values of the list, so each
                // string lands behind the one before it.
                if (!PRESSequenceProperty_placeString(&dst.name, src.name.c_str(), properties.stringBuffer,
                                                      properties.stringBufferSize, &used) ||
                    !PRESSequenceProperty_placeString(&dst.value, src.value.c_str(), properties.stringBuffer,
                                                      properties.stringBufferSize, &used)) {
                    ok = false;
                    break;
                }
                dst.propagate = src.propagate;
                // Raised only after both strings are placed: if the third entry runs out of space,
                // length stays 2 and covers complete entries alone.
                property->properties.length = static_cast<DDS_Long>(i + 1);
            }
        }
    }
    if (self->changeable.hasName && entityName.name != nullptr) {
        // copyInto stands before ok on purpose: with ok first, an earlier failure would
        // short-circuit and this name would not be copied.
        ok = copyInto(entityName.name, PRES_ENTITY_NAME_MAX_LENGTH, self->changeable.name) && ok;
    } else if (!self->changeable.hasName) {
        // Null tells the caller that no name is set. It replaces the lent pointer in the record,
        // so the caller must keep its own copy of that pointer to reuse or free the buffer.
        property->entityName.name = nullptr;
    }
    if (self->changeable.hasRoleName && entityName.role_name != nullptr) {
        ok = copyInto(entityName.role_name, PRES_ENTITY_NAME_MAX_LENGTH, self->changeable.roleName) && ok;
    } else if (!self->changeable.hasRoleName) {
        property->entityName.role_name = nullptr;
    }
    if (partition != nullptr && partitionSize > 0) {
        ok = copyInto(partition, static_cast<std::size_t>(partitionSize), self->changeable.partition) && ok;
    }
    if (!ok) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESParticipant_getProperty",
                             OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 0, 0);
    }
    return ok;
}

// Only the changeable values of property take effect; a different lease duration or allocation
// setting in it is ignored. The reason for a false result goes to failReason.
bool PRESParticipant_setProperty(PRESParticipant *self, const PRESParticipantProperty *property,
                                 std::uint32_t *failReason, REDAWorker *worker) {
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr || property == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // Decided under the lock but acted on after it is released.
    bool announce = false;
    {
        REDALeafLock lock(self->mutex);
        // Built aside first: a failure leaves the participant as it was.
        PRESParticipantChangeable next;
        try {
            storeChangeable(&next, *property);
        } catch (const std::bad_alloc &) {
            PRESFailReason_set(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
        // Has to come before the move below, which overwrites the old values and empties next.
        const bool changed = !next.announcedEquals(self->changeable);
        // This value is held in both records; PRESParticipant_getProperty reports the one in
        // self->property, so the two must change together.
        self->property.autoenableCreatedEntities = next.autoenableCreatedEntities;
        self->changeable = std::move(next);
        announce = changed && self->enabled && self->hasHook && self->hook.onChanged != nullptr;
    }
    if (announce) {
        // Called without the mutex, because a hook that fetches the new values through
        // PRESParticipant_getAnnouncedData takes that same mutex.
        PRESParticipant_callHookI<&PRESParticipantDiscoveryHook::onChanged>(self, worker);
    }
    return true;
}

// Copies everything, the domain tag included, so out stays usable after the lock is released. On
// false from a failed allocation, out may be partly filled.
bool PRESParticipant_getAnnouncedData(const PRESParticipant *self, PRESParticipantAnnouncedData *out) {
    if (self == nullptr || out == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    try {
        const PRESParticipantChangeable &c = self->changeable;
        out->domainId = self->property.domainId;
        out->hasDomainTag = self->hasDomainTag;
        out->domainTag = self->domainTag;
        out->userData = c.userData;
        out->properties.clear();
        for (const PRESParticipantOwnedProperty &p : c.properties) {
            // Properties not marked for propagation stay local and are left out of the
            // announcement.
            if (p.propagate != 0) {
                out->properties.push_back({p.name, p.value, p.propagate});
            }
        }
        out->hasName = c.hasName;
        out->name = c.name;
        out->hasRoleName = c.hasRoleName;
        out->roleName = c.roleName;
        out->partition = c.partition;
        // The durations and the service kind come from the fixed record, which
        // PRESParticipant_setProperty does not alter in these fields.
        out->leaseDuration = self->property.participantLivelinessLeaseDuration;
        out->reachabilityLeaseDuration = self->property.locatorReachabilityLeaseDuration;
        out->serviceKind = self->property.serviceKind;
        out->defaultUnicast = self->defaultUnicast;
        out->metatrafficUnicast = self->metatrafficUnicast;
        out->metatrafficMulticast = self->metatrafficMulticast;
        out->transportInfo = self->transportInfo;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
