// The requested/offered rules, one row per policy.
#include <fnmatch.h>
#include <cstring>

#include <string>
#include <vector>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "dds_c/dds_c_infrastructure.h"

namespace {

// a <= b, infinity included.
bool notLonger(const OVXNtpTime &a, const OVXNtpTime &b) {
    // The second value is tested first, so that infinite against infinite passes. A finite limit
    // then refuses an infinite value before the fields are compared.
    if (PRESPsDuration_isInfinite(b)) {
        return true;
    }
    if (PRESPsDuration_isInfinite(a)) {
        return false;
    }
    // The fraction counts only when the seconds are equal: 1 s with a large fraction is still
    // shorter than 2 s with none.
    return a.sec < b.sec || (a.sec == b.sec && a.frac <= b.frac);
}

// Gathers both sides for the rules. It owns nothing and lives for one check; the rules follow the
// pointers without testing them, because the check has refused null ones before.
struct Offer {
    const PRESPsWriterQos *w;
    const PRESPsGroupQos *pub;
    const PRESPsReaderQos *r;
    const PRESPsSubscriberGroupQos *sub;
};

std::vector<std::string> split(const PRESPartitionQosPolicy &p) {
    std::vector<std::string> out;
    // No names at all gives an empty list, which PRESPsPartition_match takes as the default
    // partition.
    if (p.buffer == nullptr || p.length <= 0) {
        return out;
    }
    std::string s(p.buffer, static_cast<std::size_t>(p.length));
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = s.find(',', start);
        // Empty pieces are kept as names: "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
        // Such a writer is in the default partition as well.
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return out;
        }
        start = comma + 1;
    }
}

bool partitionsMatch(const Offer &o) {
    // The publisher's names come as one comma-separated text, the subscriber's as an array. The
    // pointers collected below refer into these strings, so the vector must stay unchanged until
    // the match is done.
    const std::vector<std::string> names = split(o.pub->partition);
    std::vector<const char *> a;
    for (const std::string &n : names) {
        a.push_back(n.c_str());
    }
    return PRESPsPartition_match(a.data(), static_cast<DDS_Long>(a.size()),
                                 const_cast<const char *const *>(o.sub->partition.names), o.sub->partition.length);
}

bool representationMatch(const Offer &o) {
    // Only the writer's first representation is offered, and an empty list offers 0. A writer
    // listing 2 and then 0 does not match a reader that accepts just 0.
    const DDS_Short offered = o.w->representation.length > 0 ? o.w->representation.value[0] : 0;
    if (o.r->representation.length <= 0) {
        return offered == 0;
    }
    // The second bound keeps the loop within the limit on ids even if the length claims more.
    for (DDS_Long i = 0; i < o.r->representation.length && i < PRES_DATA_REPRESENTATION_MAX_IDS; ++i) {
        if (o.r->representation.value[i] == offered) {
            return true;
        }
    }
    return false;
}

bool presentationMatch(const Offer &o) {
    const PRESPresentationQosPolicy &p = o.pub->presentation;
    const PRESPresentationQosPolicy &s = o.sub->presentation;
    // The offered scope may be wider than the requested one. Coherent and ordered access fail only
    // when the subscriber asks for them and the publisher does not offer them.
    return p.access_scope >= s.access_scope && (p.coherent_access != 0 || s.coherent_access == 0) &&
           (p.ordered_access != 0 || s.ordered_access == 0);
}

// A plain function pointer is enough because the lambdas in the table capture nothing.
struct Rule {
    DDS_Long policyId;
    bool (*compatible)(const Offer &);
};

// In the order the first failing policy is reported; the ids are the core's,
// as every status and list that keeps them expects.
const Rule kRules[] = {
    {PRES_RELIABILITY_QOS_POLICY_ID, [](const Offer &o) { return o.w->reliability.kind >= o.r->reliability.kind; }},
    {PRES_DURABILITY_QOS_POLICY_ID, [](const Offer &o) { return o.w->durability.kind >= o.r->durability.kind; }},
    {PRES_DEADLINE_QOS_POLICY_ID, [](const Offer &o) { return notLonger(o.w->deadline, o.r->deadline); }},
    {PRES_LATENCYBUDGET_QOS_POLICY_ID,
     [](const Offer &o) { return notLonger(o.w->latency_budget, o.r->latency_budget); }},
    {PRES_LIVELINESS_QOS_POLICY_ID,
     [](const Offer &o) {
         // Both parts must hold: a strong enough kind with a lease longer than the reader's is
         // still incompatible.
         return o.w->liveliness.kind >= o.r->liveliness.kind &&
                notLonger(o.w->liveliness.lease_duration, o.r->liveliness.lease_duration);
     }},
    {PRES_OWNERSHIP_QOS_POLICY_ID, [](const Offer &o) { return o.w->ownership.kind == o.r->ownership.kind; }},
    {PRES_DESTINATIONORDER_QOS_POLICY_ID,
     [](const Offer &o) { return o.w->destination_order.kind >= o.r->destination_order.kind; }},
    {PRES_PRESENTATION_QOS_POLICY_ID, presentationMatch},
    {PRES_DATA_REPRESENTATION_QOS_POLICY_ID, representationMatch},
    {PRES_PARTITION_QOS_POLICY_ID, partitionsMatch},
};

bool hasWildcard(const char *name) { return std::strpbrk(name, "*?[") != nullptr; }

// A pattern matches plain names only: two patterns never match each other,
// whatever names they might share.
bool namesMatch(const char *x, const char *y) {
    // "sens*" matches "sensor" from either side, while "a*" against an identical "a*" does not
    // match.
    const bool xPattern = hasWildcard(x);
    const bool yPattern = hasWildcard(y);
    if (xPattern && yPattern) {
        return false;
    }
    if (xPattern) {
        // The pattern must be the first argument. With no flags set, an asterisk also spans
        // slashes and leading dots, and an error from fnmatch counts as no match.
        return fnmatch(x, y, 0) == 0;
    }
    return yPattern ? fnmatch(y, x, 0) == 0 : std::strcmp(x, y) == 0;
}

}  // namespace

DDS_Long PRESPsQos_checkCompatibility(const PRESPsWriterQos *writer, const PRESPsGroupQos *publisher,
                                      const PRESPsReaderQos *reader, const PRESPsSubscriberGroupQos *subscriber) {
    if (writer == nullptr || publisher == nullptr || reader == nullptr || subscriber == nullptr) {
        return DDS_INVALID_QOS_POLICY_ID;
    }
    const Offer offer{writer, publisher, reader, subscriber};
    // Stops at the first failure, so when several policies clash the table order decides which is
    // reported.
    for (const Rule &rule : kRules) {
        if (!rule.compatible(offer)) {
            return rule.policyId;
        }
    }
    // Full compatibility gives the same value as a missing argument above, so the result alone
    // does not tell them apart.
    return DDS_INVALID_QOS_POLICY_ID;
}

bool PRESPsPartition_match(const char *const *a, DDS_Long aCount, const char *const *b, DDS_Long bCount) {
    // An empty list is the default partition, the empty name.
    static const char *const kDefaultPartition[] = {""};
    // The default is a real entry with an empty name, so it takes part in matching: a lone "*" on
    // the other side matches it, while "a" does not.
    if (aCount <= 0 || a == nullptr) {
        a = kDefaultPartition;
        aCount = 1;
    }
    if (bCount <= 0 || b == nullptr) {
        b = kDefaultPartition;
        bCount = 1;
    }
    for (DDS_Long i = 0; i < aCount; ++i) {
        for (DDS_Long j = 0; j < bCount; ++j) {
            // A null entry counts as the empty name, just as a missing list does. One matching
            // pair is enough.
            const char *x = a[i] != nullptr ? a[i] : "";
            const char *y = b[j] != nullptr ? b[j] : "";
            if (namesMatch(x, y)) {
                return true;
            }
        }
    }
    return false;
}
