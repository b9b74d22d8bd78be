// The one send of the builtin engines between processes: a datagram goes
// to the peer the engine names, or to every peer when it names none. The
// channels and the participant-message service keep different peer
// records, so the record and the way to reach one are the caller's.
#pragma once

// proxy: the engine's cookie of one peer (a Peer), NULL for every peer of
// peers (a range of pointers to Peer); sendTo sends to one peer.
template <class Peer, class Peers, class SendTo>
void PRESBuiltinWire_sendToPeers(const Peers &peers, void *proxy, SendTo sendTo) {
    if (proxy != nullptr) {
        sendTo(*static_cast<const Peer *>(proxy));
        return;
    }
    for (const auto &peer : peers) {
        sendTo(*peer);
    }
}
