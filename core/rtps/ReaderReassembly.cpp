// Reassembly of fragmented changes: where the octets of a half-received
// change are kept, how many changes are reassembled at once, per writer and
// for the whole reader, and which one is given up for a new one. A peer may
// announce any size for a change and send a single fragment of it: what is
// held follows what arrived, within those bounds, and goes with the writer.
#include <algorithm>
#include <atomic>
#include <new>

#include "core/rtps/ReaderProtocolRecord.h"

namespace {

using namespace migreader;

// A piece holds whole fragments up to this many octets (one fragment at
// least): a change's table of pieces stays small, and a piece costs about
// what one datagram can bring.
constexpr std::uint64_t kPieceOctets = 64u * 1024u;

std::atomic<std::uint64_t> g_processOctets{0};

void charge(Reader *r, std::size_t octets) {
    r->counters.reassemblyOctets += octets;
    g_processOctets.fetch_add(octets, std::memory_order_relaxed);
}

void credit(Reader *r, std::size_t octets) {
    OVX_ASSERT(r->counters.reassemblyOctets >= octets);
    r->counters.reassemblyOctets -= octets;
    g_processOctets.fetch_sub(octets, std::memory_order_relaxed);
}

// Octets of a piece's fragment bits, and of its fragments' data.
std::size_t bitOctets(const Assembly &a) { return (a.fragmentsPerPiece + 7) / 8; }

std::size_t pieceDataOctets(const Assembly &a, std::uint32_t piece) {
    const std::uint64_t span = static_cast<std::uint64_t>(a.fragmentsPerPiece) * a.fragmentSize;
    const std::uint64_t start = piece * span;
    return static_cast<std::size_t>(std::min<std::uint64_t>(span, a.sampleSize - start));
}

std::uint8_t *allocate(Reader *r, Assembly *a, std::size_t octets, const char *typeName) {
    auto *block = OVXOsapiHeap_allocateArray<std::uint8_t>(octets, typeName);
    if (block != nullptr) {
        a->octets += octets;
        charge(r, octets);
    }
    return block;
}

void freeAssembly(Reader *r, Assembly *a) {
    for (std::uint32_t i = 0; a->pieces != nullptr && i < a->pieceCount; ++i) {
        if (a->pieces[i] != nullptr) {
            OVXOsapiHeap_freeArray(a->pieces[i]);
        }
    }
    if (a->pieces != nullptr) {
        OVXOsapiHeap_freeArray(a->pieces);
    }
    if (a->qos != nullptr) {
        OVXOsapiHeap_freeArray(a->qos);
    }
    credit(r, a->octets);
    OVXOsapiHeap_delete(a);
    --r->assembliesInUse;
}

// The one of p's reassemblies least likely to be needed: for a reliable
// writer the furthest ahead, for best effort the oldest.
Assembly *leastNeeded(const WriterProxy *p) {
    Assembly *victim = nullptr;
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        Assembly *c = p->assemblies[i];
        if (victim == nullptr || (p->reliable ? c->sn > victim->sn : c->sn < victim->sn)) {
            victim = c;
        }
    }
    return victim;
}

// The reader's reassembly that waited longest for a fragment, and its writer.
Assembly *stalest(const Reader *r, WriterProxy **owner) {
    Assembly *victim = nullptr;
    for (std::size_t i = 0; i < r->proxyCount; ++i) {
        WriterProxy *p = r->proxies[i];
        for (std::size_t j = 0; j < p->assemblyCount; ++j) {
            if (victim == nullptr || p->assemblies[j]->touched < victim->touched) {
                victim = p->assemblies[j];
                *owner = p;
            }
        }
    }
    return victim;
}

// A fresh reassembly of change sn in its place in p's list; NULL when out
// of memory.
Assembly *newAssembly(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn) {
    if (!MIGRtpsProtocol_roomForOneMore(p->assemblies, p->assemblyCount, p->assemblyCapacity,
                                        "MIGRtpsReaderAssembly*")) {
        return nullptr;
    }
    auto *a = OVXOsapiHeap_new<Assembly>("MIGRtpsReaderAssembly");
    if (a == nullptr) {
        return nullptr;
    }
    a->sn = sn;
    Assembly **end = p->assemblies + p->assemblyCount;
    Assembly **at =
        std::upper_bound(p->assemblies, end, sn, [](MIGRtpsSequenceNumber n, const Assembly *b) { return n < b->sn; });
    std::move_backward(at, end, end + 1);
    *at = a;
    ++p->assemblyCount;
    ++r->assembliesInUse;
    a->octets = sizeof(Assembly);
    charge(r, a->octets);
    return a;
}

void noMemory() {
    OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, MIG_LOG_PROTOCOL_FAILURE_ss, "reader",
                         "no memory to reassemble a sample");
}

}  // namespace

namespace migreader {

Assembly *findAssembly(const WriterProxy *p, MIGRtpsSequenceNumber sn) {
    for (std::size_t i = 0; i < p->assemblyCount; ++i) {
        if (p->assemblies[i]->sn == sn) {
            return p->assemblies[i];
        }
    }
    return nullptr;
}

bool fragmentReceived(const Assembly &a, std::uint32_t index) {
    const std::uint8_t *piece = a.pieces[index / a.fragmentsPerPiece];
    const std::uint32_t bit = index % a.fragmentsPerPiece;
    return piece != nullptr && (piece[bit / 8] & (1u << (bit % 8))) != 0;
}

Assembly *startAssembly(Reader *r, WriterProxy *p, MIGRtpsSequenceNumber sn, const MIGRtpsSubmessage &s,
                        std::uint32_t fragmentCount, const ChangeInfo &info, bool *accepted) {
    const MIGRtpsData &d = s.u.data;
    const std::size_t readerMax = static_cast<std::size_t>(std::max(r->property.maxFragmentedSamples, 0));
    const std::size_t writerMax = std::min<std::size_t>(
        readerMax, static_cast<std::size_t>(std::max(r->property.maxFragmentedSamplesPerWriter, 0)));
    *accepted = false;
    if (writerMax == 0) {
        refuse(r, s.id, "fragmented samples not taken");
        return nullptr;
    }
    if (r->property.maxFragmentsPerSample > 0 &&
        fragmentCount > static_cast<std::uint32_t>(r->property.maxFragmentsPerSample)) {
        refuse(r, s.id, "more fragments than a sample may have");
        return nullptr;
    }
    *accepted = true;
    if (p->assemblyCount >= writerMax || (r->assembliesInUse >= readerMax && p->assemblyCount > 0)) {
        Assembly *victim = leastNeeded(p);
        if (p->reliable && victim->sn < sn) {
            ++r->counters.outOfWindow;
            return nullptr;
        }
        dropAssembly(r, p, victim, true);
    } else if (r->assembliesInUse >= readerMax) {
        // Another writer's change that got no fragment for the longest
        // time: a writer that sends more of it asks for the rest again.
        WriterProxy *owner = nullptr;
        Assembly *victim = stalest(r, &owner);
        dropAssembly(r, owner, victim, true);
    }
    Assembly *a = newAssembly(r, p, sn);
    if (a == nullptr) {
        noMemory();
        return nullptr;
    }
    a->sampleSize = d.sampleSize;
    a->fragmentSize = d.fragmentSize;
    a->fragmentCount = fragmentCount;
    a->fragmentsPerPiece = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kPieceOctets / d.fragmentSize));
    a->pieceCount = (fragmentCount + a->fragmentsPerPiece - 1) / a->fragmentsPerPiece;
    a->info = info;
    a->info.payloadLength = d.sampleSize;
    // The pieces' pointers, then when each piece was last asked for.
    static_assert(sizeof(std::uint8_t *) % alignof(Asked) == 0);
    const std::size_t table = a->pieceCount * sizeof(std::uint8_t *);
    a->pieces =
        reinterpret_cast<std::uint8_t **>(allocate(r, a, table + a->pieceCount * sizeof(Asked), "MIGRtpsReaderPieces"));
    if (a->pieces != nullptr) {
        std::memset(a->pieces, 0, table);
        a->asked = reinterpret_cast<Asked *>(reinterpret_cast<std::uint8_t *>(a->pieces) + table);
        for (std::uint32_t i = 0; i < a->pieceCount; ++i) {
            new (&a->asked[i]) Asked{};
        }
    }
    if (info.qosLength > 0) {
        a->qos = allocate(r, a, info.qosLength, "MIGRtpsReaderQos");
        if (a->qos != nullptr) {
            std::memcpy(a->qos, d.inlineQos, info.qosLength);
        }
    }
    if (a->pieces == nullptr || (info.qosLength > 0 && a->qos == nullptr)) {
        noMemory();
        dropAssembly(r, p, a, false);
        return nullptr;
    }
    return a;
}

std::uint32_t announcedFragments(const WriterProxy *p, const Assembly &a) {
    if (p->synchronized && p->highestKnown >= a.sn) {
        return a.fragmentCount;
    }
    return std::max(a.highestReceived, std::min(a.announced, a.fragmentCount));
}

bool storeFragments(Reader *r, Assembly *a, const MIGRtpsData &d, std::uint32_t first, std::uint32_t last,
                    std::uint64_t offset) {
    a->touched = ++r->fragmentOrder;
    a->highestReceived = std::max(a->highestReceived, last);
    for (std::uint32_t f = first; f < last; ++f) {
        const std::uint32_t pieceIndex = f / a->fragmentsPerPiece;
        std::uint8_t *&piece = a->pieces[pieceIndex];
        if (piece == nullptr) {
            const std::size_t octets = bitOctets(*a) + pieceDataOctets(*a, pieceIndex);
            piece = allocate(r, a, octets, "MIGRtpsReaderPiece");
            if (piece == nullptr) {
                noMemory();
                return false;
            }
            std::memset(piece, 0, bitOctets(*a));
        }
        const std::uint32_t bit = f % a->fragmentsPerPiece;
        if ((piece[bit / 8] & (1u << (bit % 8))) != 0) {
            continue;
        }
        const std::uint64_t at = static_cast<std::uint64_t>(f) * a->fragmentSize;
        const std::uint64_t n = std::min<std::uint64_t>(a->fragmentSize, a->sampleSize - at);
        std::memcpy(piece + bitOctets(*a) + static_cast<std::size_t>(bit) * a->fragmentSize, d.payload + (at - offset),
                    n);
        piece[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        ++a->received;
    }
    return true;
}

bool gatherAssembly(const Assembly &a, MIGRtpsByteBuffer &out) {
    if (!out.reserve(a.info.qosLength + a.sampleSize, false)) {
        noMemory();
        return false;
    }
    if (a.info.qosLength > 0) {
        std::memcpy(out.data(), a.qos, a.info.qosLength);
    }
    std::uint8_t *sample = out.data() + a.info.qosLength;
    const std::uint64_t span = static_cast<std::uint64_t>(a.fragmentsPerPiece) * a.fragmentSize;
    for (std::uint32_t i = 0; i < a.pieceCount; ++i) {
        std::memcpy(sample + i * span, a.pieces[i] + bitOctets(a), pieceDataOctets(a, i));
    }
    return true;
}

void dropAssembly(Reader *r, WriterProxy *p, Assembly *a, bool givenUp) {
    Assembly **end = p->assemblies + p->assemblyCount;
    Assembly **at = std::find(p->assemblies, end, a);
    if (at != end) {
        std::move(at + 1, end, at);
        --p->assemblyCount;
    }
    if (givenUp) {
        ++r->counters.fragmentsDropped;
    }
    freeAssembly(r, a);
}

void dropAssemblies(Reader *r, WriterProxy *p) {
    while (p->assemblyCount > 0) {
        freeAssembly(r, p->assemblies[--p->assemblyCount]);
    }
}

}  // namespace migreader

MIGRtpsReaderProtocol::~MIGRtpsReaderProtocol() {
    for (std::size_t i = 0; i < proxyCount; ++i) {
        migreader::dropAssemblies(this, proxies[i]);
        OVXOsapiHeap_delete(proxies[i]);
    }
    if (proxies != nullptr) {
        OVXOsapiHeap_freeArray(proxies);
    }
}

std::uint64_t MIGRtpsReaderProtocol_getReassemblyOctetsInProcess() {
    return g_processOctets.load(std::memory_order_relaxed);
}
