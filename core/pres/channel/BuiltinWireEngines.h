// What the builtin channels that travel between processes share: their
// reliable engines' tuning, the datagrams to a peer's builtin locators and
// the thread that runs the engines' timers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

inline constexpr std::int64_t PRES_BUILTIN_WIRE_NS_PER_MS = 1000000;

std::int64_t PRESBuiltinWire_now();

// A channel writer (reader) of the participant of prefix local: quick to
// repair, and one whose peer stops answering holds nothing back for long.
MIGRtpsWriterProtocol *PRESBuiltinWire_newWriter(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks);
MIGRtpsReaderProtocol *PRESBuiltinWire_newReader(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 std::uint32_t maxSampleSize,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks);

// A datagram to every locator of a peer.
void PRESBuiltinWire_sendTo(OVXNetioConfigurator *transports, const std::vector<OVXNetioLocator> &locators,
                            const std::uint8_t *datagram, std::size_t length);

// Runs the engines' timers until *stopping (read under mutex); wake
// interrupts the wait when something changed.
void PRESBuiltinWire_runTimers(std::mutex &mutex, std::condition_variable &wake, const bool &stopping,
                               std::initializer_list<MIGRtpsWriterProtocol *> writers,
                               std::initializer_list<MIGRtpsReaderProtocol *> readers);
