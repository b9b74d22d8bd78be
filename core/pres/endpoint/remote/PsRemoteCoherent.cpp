// Coherent sets from writers of other processes: a reader whose subscriber
// asks for coherent access keeps a set's changes aside until the whole set
// has come, then files it at once, so that no take sees part of it. A set
// whose writer goes before it is whole is dropped (or, when the subscriber
// keeps incomplete sets, filed as it is).
//
// A set of one of our writers tells where it ends (core/rtps/CoherentSet.h):
// a writer's part is whole once the reader's engine has passed its last
// change, which also covers the changes a GAP skipped. Another vendor's set
// ends when that writer's next change outside it arrives.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

using namespace prespsremote;

namespace {

const PRESPresentationQosPolicy &presentationOf(const PRESPsRemoteLinks *links) {
    return static_cast<const PRESPsReader *>(links->endpoint)->group->qos.presentation;
}

bool sameSet(const PendingSet &s, const MIGRtpsGuid &origin, std::int64_t number) {
    return s.number == number && OVXOsapiGuid_equals(s.origin, origin);
}

PendingSet::Part *partOf(PendingSet &s, const MIGRtpsGuid &writer) {
    auto it = std::find_if(s.parts.begin(), s.parts.end(),
                           [&writer](const PendingSet::Part &p) { return OVXOsapiGuid_equals(p.writer, writer); });
    return it != s.parts.end() ? &*it : nullptr;
}

// The links mutex held: whether every part of the set has come. A part of
// one of our writers is whole once the engine passed its last change; a
// writer of a group's set that the reader does not match has nothing for it.
bool wholeLocked(PRESPsRemoteLinks *links, PendingSet &s) {
    OVX_ASSERT_HELD(links->mutex);
    for (PendingSet::Part &p : s.parts) {
        if (p.whole || p.last == 0) {
            continue;  // another vendor's part ends with its writer's next change
        }
        Link *l = findLink(links, p.writer);
        MIGRtpsSequenceNumber next = 0;
        p.whole = l == nullptr || (links->readerEngine != nullptr &&
                                   MIGRtpsReaderProtocol_nextExpected(links->readerEngine, l, &next) && next > p.last);
    }
    return std::all_of(s.parts.begin(), s.parts.end(), [](const PendingSet::Part &p) { return p.whole; });
}

void releaseChanges(PendingSet &s) {
    for (PRESPsChange *c : s.changes) {
        PRESPsChange_release(c);
    }
    s.changes.clear();
}

// The links mutex held: files the set into the cache as one step, after
// what the datagram gathered before it; false when a reliable KEEP_ALL
// cache refused it for want of room (it stays, and is tried again).
bool fileLocked(PRESPsRemoteLinks *links, PendingSet &s) {
    OVX_ASSERT_HELD(links->mutex);
    auto *r = static_cast<PRESPsReader *>(links->endpoint);
    if (links->gathering) {
        fileGatheredLocked(links, true);
        links->gathering = true;
    }
    if (!s.changes.empty()) {
        std::uint64_t roomEpoch = 0;
        if (!PRESPsReader_deliverSet(r, s.changes.data(), s.changes.size(), !gathers(r), &roomEpoch, nullptr,
                                     links->table->worker())) {
            s.refused = true;
            retryRefusedLocked(links);
            return false;
        }
    }
    releaseChanges(s);
    return true;
}

// The links mutex held: files the sets that are whole, oldest first.
void fileWholeLocked(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    auto &sets = links->pendingSets;
    for (std::size_t i = 0; i < sets.size();) {
        if ((sets[i].refused || wholeLocked(links, sets[i])) && fileLocked(links, sets[i])) {
            sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

namespace prespsremote {

bool wantsCoherentSets(const PRESPsRemoteLinks *links) {
    const PRESPresentationQosPolicy &p = presentationOf(links);
    return p.coherent_access != 0 && p.access_scope >= 1;
}

CoherentOutcome holdCoherentLocked(PRESPsRemoteLinks *links, Link *link, const MIGRtpsReceivedChange &rc,
                                   PRESPsChange *c) {
    OVX_ASSERT_HELD(links->mutex);
    const MIGRtpsGuid &writer = rc.writer;
    auto &sets = links->pendingSets;
    // A set of this writer refused for want of room goes first: what the
    // writer sent after it waits in the engine.
    for (PendingSet &s : sets) {
        if (s.refused && partOf(s, writer) != nullptr) {
            retryRefusedLocked(links);
            return CoherentOutcome::REFUSED;
        }
    }
    MIGRtpsCoherentMark mark;
    MIGRtpsCoherentMark_read(rc.inlineQos, rc.inlineQosLength, rc.inlineQosLittleEndian,
                             link->remote->record->vendorId == MIG_RTPS_VENDOR_ID, &mark);
    // Another vendor's open set of this writer ends with a change outside it.
    bool ended = false;
    for (PendingSet &s : sets) {
        PendingSet::Part *p = partOf(s, writer);
        if (p != nullptr && p->last == 0 && !p->whole && (mark.first == 0 || s.number != mark.first)) {
            p->whole = true;
            ended = true;
        }
    }
    if (ended) {
        fileWholeLocked(links);
    }
    if (mark.first == 0) {
        return CoherentOutcome::NOT_IN_SET;
    }
    const bool group = mark.groupSet != 0 && presentationOf(links).access_scope >= 2;
    const MIGRtpsGuid origin = group ? MIGRtpsGuid_make(MIGRtpsGuid_prefix(writer), 0) : writer;
    const std::int64_t number = group ? static_cast<std::int64_t>(mark.groupSet) : mark.first;
    try {
        auto it =
            std::find_if(sets.begin(), sets.end(), [&](const PendingSet &s) { return sameSet(s, origin, number); });
        if (it == sets.end()) {
            PendingSet s;
            s.origin = origin;
            s.number = number;
            if (group) {
                for (std::uint32_t i = 0; i < mark.memberCount; ++i) {
                    s.parts.push_back(
                        {MIGRtpsGuid_make(MIGRtpsGuid_prefix(writer), mark.members[i].writer), mark.members[i].last});
                }
            }
            sets.push_back(std::move(s));
            it = sets.end() - 1;
        }
        PendingSet::Part *p = partOf(*it, writer);
        if (p == nullptr) {
            it->parts.push_back({writer, mark.last});
            p = &it->parts.back();
        }
        it->changes.push_back(c);
        p->whole = p->whole || (p->last != 0 && rc.sn >= p->last);
    } catch (const std::bad_alloc &) {
        return CoherentOutcome::NOT_IN_SET;  // filed as a change of its own rather than lost
    }
    PRESPsChange_addRef(c);
    fileWholeLocked(links);
    return CoherentOutcome::HELD;
}

void settleCoherentSetsLocked(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    if (!links->pendingSets.empty()) {
        fileWholeLocked(links);
    }
}

void loseCoherentWriterLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer) {
    OVX_ASSERT_HELD(links->mutex);
    const bool keepIncomplete = presentationOf(links).drop_incomplete_coherent_set == 0;
    auto &sets = links->pendingSets;
    for (std::size_t i = 0; i < sets.size();) {
        PendingSet &s = sets[i];
        const PendingSet::Part *p = partOf(s, writer);
        // The writer's part of it had come whole: the set may still be.
        if (p == nullptr || (p->whole && !s.refused)) {
            ++i;
            continue;
        }
        if (!keepIncomplete || !fileLocked(links, s)) {
            releaseChanges(s);
        }
        sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(i));
    }
    fileWholeLocked(links);
}

bool holdsCoherentWriterLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer) {
    OVX_ASSERT_HELD(links->mutex);
    return std::any_of(links->pendingSets.begin(), links->pendingSets.end(),
                       [&writer](PendingSet &s) { return partOf(s, writer) != nullptr; });
}

void releaseCoherentSets(PRESPsRemoteLinks *links) {
    for (PendingSet &s : links->pendingSets) {
        releaseChanges(s);
    }
    links->pendingSets.clear();
}

}  // namespace prespsremote
