// The list-valued policies of an endpoint's QoS, held by the endpoint.
//
// The library hands the core a QoS record whose lists view storage of its
// own (its QoS copy) or storage made for the call (property arrays); both
// go after the call, or at the next QoS change. The endpoint announces
// these lists again whenever it re-announces, so it keeps its own copy and
// points its QoS at it.
//
// Locks: none of its own. Called where the endpoint's QoS is written (at
// creation, or in a QoS change under the bus's and the endpoint's mutex),
// which is also where the announcement reads it.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

struct PRESPsEndpointLists {
    std::vector<DDS_Octet> userData;
    std::vector<PRESProperty> properties;
    std::vector<PRESProperty> dataTags;
    // Every string the lists point at, reserved to their number before the
    // first is kept: the vector never moves them, and one small endpoint
    // pays for its few strings rather than for a deque's blocks.
    std::vector<std::string> strings;
    // The endpoint's own locators: unicast, then a reader's multicast.
    std::vector<OVXNetioLocator> locators[2];
};

namespace {

char *keep(PRESPsEndpointLists &lists, const char *text) {
    if (text == nullptr) {
        return nullptr;
    }
    lists.strings.emplace_back(text);
    return lists.strings.back().data();
}

void ownOctets(PRESPsEndpointLists &lists, PRESSequenceOctet *seq) {
    if (seq->buffer != nullptr && seq->length > 0) {
        lists.userData.assign(seq->buffer, seq->buffer + seq->length);
    }
    const DDS_Long length = static_cast<DDS_Long>(lists.userData.size());
    *seq = {length, length, lists.userData.empty() ? nullptr : lists.userData.data()};
}

void ownProperties(PRESPsEndpointLists &lists, std::vector<PRESProperty> &out, PRESSequenceProperty *seq) {
    for (DDS_Long i = 0; seq->elements != nullptr && i < seq->length; ++i) {
        const PRESProperty &p = seq->elements[i];
        out.push_back({keep(lists, p.name), keep(lists, p.value), p.propagate});
    }
    const DDS_Long length = static_cast<DDS_Long>(out.size());
    *seq = {length, length, out.empty() ? nullptr : out.data(), nullptr, 0};
}

void ownName(PRESPsEndpointLists &lists, PRESEntityNameQosPolicy *name) {
    name->name = keep(lists, name->name);
    name->role_name = keep(lists, name->role_name);
}

bool noProperties(const PRESSequenceProperty &seq) { return seq.elements == nullptr || seq.length <= 0; }

// The QoS's locator lists: unicast, and a reader's multicast (else NULL).
template <typename Qos>
std::array<PRESLocatorList *, 2> locatorLists(Qos *qos) {
    if constexpr (requires { qos->multicast_locators; }) {
        return {&qos->unicast_locators, &qos->multicast_locators};
    } else {
        return {&qos->unicast_locators, nullptr};
    }
}

template <typename Qos>
bool noLocators(Qos *qos) {
    const auto lists = locatorLists(qos);
    return std::all_of(lists.begin(), lists.end(),
                       [](const PRESLocatorList *l) { return l == nullptr || PRESLocatorList_span(*l).empty(); });
}

// Points the QoS's lists at storage (empty vectors: no locators); a
// negative count (none at all) is kept.
template <typename Qos>
void pointLocators(Qos *qos, std::vector<OVXNetioLocator> (&storage)[2]) {
    const auto lists = locatorLists(qos);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i] != nullptr) {
            const DDS_Long count = static_cast<DDS_Long>(storage[i].size());
            *lists[i] = {lists[i]->count < 0 && count == 0 ? lists[i]->count : count,
                         storage[i].empty() ? nullptr : storage[i].data()};
        }
    }
}

template <typename Qos>
void own(PRESPsEndpointBase *self, Qos *qos, PRESEntityNameQosPolicy *name) {
    std::shared_ptr<PRESPsEndpointLists> lists;
    Qos owned = *qos;
    std::vector<OVXNetioLocator> noStorage[2];
    // Most endpoints have none of these lists: they keep no storage.
    if ((owned.user_data.buffer == nullptr || owned.user_data.length <= 0) && noProperties(owned.property) &&
        noProperties(owned.data_tags) && name->name == nullptr && name->role_name == nullptr && noLocators(&owned)) {
        qos->user_data = {};
        qos->property = {};
        qos->data_tags = {};
        pointLocators(qos, noStorage);
        self->lists.reset();
        return;
    }
    try {
        lists = std::make_shared<PRESPsEndpointLists>();
        lists->strings.reserve(2 * (static_cast<std::size_t>(std::max<DDS_Long>(owned.property.length, 0)) +
                                    static_cast<std::size_t>(std::max<DDS_Long>(owned.data_tags.length, 0)) + 1));
        ownOctets(*lists, &owned.user_data);
        ownProperties(*lists, lists->properties, &owned.property);
        ownProperties(*lists, lists->dataTags, &owned.data_tags);
        PRESEntityNameQosPolicy ownedName = *name;
        ownName(*lists, &ownedName);
        *name = ownedName;
        const auto from = locatorLists(&owned);
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (from[i] != nullptr) {
                const std::span<const OVXNetioLocator> list = PRESLocatorList_span(*from[i]);
                lists->locators[i].assign(list.begin(), list.end());
            }
        }
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsEndpoint_ownQosLists",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "endpoint QoS lists");
        lists.reset();
        owned.user_data = {};
        owned.property = {};
        owned.data_tags = {};
        *name = {};
    }
    qos->user_data = owned.user_data;
    qos->property = owned.property;
    qos->data_tags = owned.data_tags;
    pointLocators(qos, lists != nullptr ? lists->locators : noStorage);
    self->lists = std::move(lists);
}

}  // namespace

void PRESPsWriter_ownQosLists(PRESPsWriter *self, PRESPsWriterQos *qos) { own(self, qos, &qos->publication_name); }

void PRESPsReader_ownQosLists(PRESPsReader *self, PRESPsReaderQos *qos) { own(self, qos, &qos->entity_name); }
