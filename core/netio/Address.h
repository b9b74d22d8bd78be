// Network addresses in their 16-byte form: IPv6 addresses as they are,
// IPv4 addresses as twelve zero bytes followed by the four bytes of the
// address. Address lists ("addresses" texts) are entries separated by ','
// with optional blanks around them; an entry is one address or an IPv4
// range "first-last" (brackets around the range are allowed), which stands
// for every address from first to last.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

#define KLUV_TRANSPORT_ADDRESS_LENGTH 16

// Parses a textual IPv4 or IPv6 address ("localhost" stands for 127.0.0.1)
// into address. False, address untouched, for anything else (the empty
// text included).
bool KLUV_Transport_Address_from_string(DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *text);

// The text of an address: dotted IPv4 form when the first twelve bytes are
// zero, IPv6 form otherwise. False when it does not fit in size bytes.
bool KLUV_Transport_Address_to_string(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], char *buffer,
                                      std::size_t size);

// IPv4 addresses have their first twelve bytes zero.
bool KLUV_Transport_Address_is_ipv4(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);

// IPv6 multicast (first byte 0xff) or IPv4 multicast (224.0.0.0/4).
bool KLUV_Transport_Address_is_multicast(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);

// The number of addresses of an address list (0 for an empty or blank
// text). False when an entry is malformed, a range runs backwards or the
// count does not fit in 32 bits.
bool KLUV_Transport_get_number_of_addresses_in_string(DDS_UnsignedLong *count, const char *text);

// Writes the text of the index-th address of an address list (counting
// from 0) into buffer. False when the list is malformed, the index is out of
// range or the text does not fit.
bool KLUV_Transport_get_address(char *buffer, std::size_t size, const char *text, DDS_UnsignedLong index);

// Whether address lies in the network of a transport that uses |bitCount|
// bits of the 128 for its own addresses: the other bits (leading ones for a
// positive count, trailing ones otherwise) must equal those of network.
bool KLUV_Transport_Address_isInNetwork(const DDS_Octet network[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bitCount,
                                        const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);
