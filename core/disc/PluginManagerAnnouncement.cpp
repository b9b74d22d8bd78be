// The participant announcements discovery keeps: built from the local
// participant, copied from a remote one's record.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace {

// Points the announcement's parameter block at its own data.
void linkParameter(Announcement &a, DDS_UnsignedLong builtinEndpoints) {
    // The parameter block holds pointers and lengths taken from d, so d must be complete before
    // this runs and its strings and vectors must not change afterwards. Copying the Announcement
    // would leave the copy's pointers leading into the old one.
    PRESParticipantAnnouncedData &d = a.data;
    a.properties.clear();
    a.properties.reserve(d.properties.size());
    for (auto &p : d.properties) {
        a.properties.push_back({p.name.data(), p.value.data(), p.propagate});
    }
    DISCParticipantParameter &m = a.parameter;
    m.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    m.vendorId = MIG_RTPS_VENDOR_ID;
    m.leaseDuration = d.leaseDuration;
    m.productVersion = PRES_PRODUCT_VERSION;
    m.builtinEndpointMask = builtinEndpoints;
    m.domainId = d.domainId;
    // Null stands for no tag at all, which keeps that case apart from an empty tag.
    m.domainTag = d.hasDomainTag ? d.domainTag.c_str() : nullptr;
    m.transportInfo = {static_cast<DDS_Long>(d.transportInfo.size()), static_cast<DDS_Long>(d.transportInfo.size()),
                       d.transportInfo.empty() ? nullptr : d.transportInfo.data()};
    m.reachabilityLeaseDuration = d.reachabilityLeaseDuration;
    m.serviceKind = d.serviceKind;
    m.metatrafficUnicastLocators = d.metatrafficUnicast;
    m.metatrafficMulticastLocators = d.metatrafficMulticast;
    // At most 4 multicast locators go into the parameter: a count of 6 becomes 4, a count of 2
    // stays 2. The count in a.data is left as it was.
    m.metatrafficMulticastLocators.count = std::min<DDS_Long>(m.metatrafficMulticastLocators.count, 4);
    m.defaultUnicastLocators = d.defaultUnicast;
    m.userData = {static_cast<DDS_Long>(d.userData.size()), static_cast<DDS_Long>(d.userData.size()),
                  d.userData.empty() ? nullptr : d.userData.data()};
    m.properties = {static_cast<DDS_Long>(a.properties.size()), static_cast<DDS_Long>(a.properties.size()),
                    a.properties.empty() ? nullptr : a.properties.data(), nullptr, 0};
    m.entityName = {d.hasName ? d.name.data() : nullptr, d.hasRoleName ? d.roleName.data() : nullptr};
    // The first figure includes the terminating null that the string keeps after its characters,
    // the second does not: two characters give 3 and 2. An empty partition gives 1 and 0 with a
    // pointer that is still valid, so no null case is needed.
    m.partition = {static_cast<DDS_Long>(d.partition.size() + 1), static_cast<DDS_Long>(d.partition.size()),
                   d.partition.data()};
    a.record.parameter = &a.parameter;
    a.record.partialConfiguration = 0;
}

}  // namespace

namespace discpluginmanager {

// Fills the data from the participant first and links the parameter to it second. The announcement
// is created in place behind a shared_ptr, so the inner pointers hold for as long as someone keeps
// it.
std::shared_ptr<Announcement> buildAnnouncement(PRESParticipant *participant, DDS_UnsignedLong builtinEndpoints,
                                                std::uint64_t revision) {
    auto a = std::make_shared<Announcement>();
    if (!PRESParticipant_getAnnouncedData(participant, &a->data)) {
        // Failure to read the participant's data leaves as the same exception a failed allocation
        // throws, so a caller has one case to handle.
        throw std::bad_alloc();
    }
    a->revision = revision;
    linkParameter(*a, builtinEndpoints);
    a->record.key = *PRESParticipant_getGuidRef(participant);
    return a;
}

}  // namespace discpluginmanager

namespace {

// A std::string must not be built from a null pointer. The result no longer tells null from empty,
// which is why copyAnnouncement sets hasDomainTag, hasName and hasRoleName from the pointers
// themselves.
std::string textOf(const char *s) { return s != nullptr ? std::string(s) : std::string(); }

}  // namespace

namespace discpluginmanager {

// Copies texts and buffers into the announcement's own storage, so the caller may release the
// record's afterwards. record.parameter must not be null; it is dereferenced without a test.
std::shared_ptr<Announcement> copyAnnouncement(const DISCParticipantRecord &record, std::uint64_t revision) {
    auto a = std::make_shared<Announcement>();
    const DISCParticipantParameter &m = *record.parameter;
    PRESParticipantAnnouncedData &d = a->data;
    d.domainId = m.domainId;
    d.hasDomainTag = m.domainTag != nullptr;
    d.domainTag = textOf(m.domainTag);
    if (m.userData.length > 0 && m.userData.buffer != nullptr) {
        d.userData.assign(m.userData.buffer, m.userData.buffer + m.userData.length);
    }
    for (DDS_Long i = 0; i < m.properties.length && m.properties.elements != nullptr; ++i) {
        const PRESProperty &p = m.properties.elements[i];
        d.properties.push_back({textOf(p.name), textOf(p.value), p.propagate});
    }
    d.hasName = m.entityName.name != nullptr;
    d.name = textOf(m.entityName.name);
    d.hasRoleName = m.entityName.role_name != nullptr;
    d.roleName = textOf(m.entityName.role_name);
    // Copied by length and not up to a null, so bytes after an embedded null are kept.
    if (m.partition.buffer != nullptr && m.partition.length > 0) {
        d.partition.assign(m.partition.buffer, static_cast<std::size_t>(m.partition.length));
    }
    d.leaseDuration = m.leaseDuration;
    d.reachabilityLeaseDuration = m.reachabilityLeaseDuration;
    d.serviceKind = m.serviceKind;
    d.defaultUnicast = m.defaultUnicastLocators;
    d.metatrafficUnicast = m.metatrafficUnicastLocators;
    d.metatrafficMulticast = m.metatrafficMulticastLocators;
    for (DDS_Long i = 0; i < m.transportInfo.length && m.transportInfo.buffer != nullptr; ++i) {
        d.transportInfo.push_back(m.transportInfo.buffer[i]);
    }
    // Must come after the last change to d and before the assignments below: it writes this
    // product's own protocol version, vendor and product version, which the remote participant's
    // values then replace. The same goes for partialConfiguration, which it sets to 0.
    linkParameter(*a, m.builtinEndpointMask);
    DISCParticipantParameter &own = a->parameter;
    own.protocolVersion = m.protocolVersion;
    own.vendorId = m.vendorId;
    own.productVersion = m.productVersion;
    own.extendedBuiltinEndpointMask = m.extendedBuiltinEndpointMask;
    own.vendorBuiltinEndpointMask = m.vendorBuiltinEndpointMask;
    a->record.key = record.key;
    a->record.partialConfiguration = record.partialConfiguration;
    // Heard again and again: its order among the bus's announcements does
    // not apply.
    a->sequence = UINT64_MAX;
    a->revision = revision;
    return a;
}

}  // namespace discpluginmanager
