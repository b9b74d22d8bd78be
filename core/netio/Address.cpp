// Parsing and printing of 16-byte addresses and of address lists; a list
// is walked by one visitor, so that counting, expanding and checking a
// list read it the same way.
#include "core/netio/Address.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::string_view trim(std::string_view text) {
    const char *space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    // Blank text has to leave here: substr with npos as its start would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Works on a local array and writes out only after success, so a failed parse leaves the caller's
// bytes alone.
bool parse(std::string_view text, DDS_Octet out[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    // Longer than any address text, so a longer text is no address.
    char copy[INET6_ADDRSTRLEN + 1];
    // The comparison with >= keeps one byte free for the terminator.
    if (text.size() >= sizeof copy) {
        return false;
    }
    // inet_pton needs a zero-terminated string, which a view into a longer list is not.
    text.copy(copy, text.size());
    copy[text.size()] = '\0';
    // The zeros provide the twelve leading bytes of the IPv4 form; an IPv6 parse overwrites all
    // sixteen.
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};
    if (text == "localhost") {
        address[12] = 127;
        address[15] = 1;
    } else if (inet_pton(AF_INET, copy, &address[12]) != 1 && inet_pton(AF_INET6, copy, address) != 1) {
        return false;
    }
    std::memcpy(out, address, sizeof(address));
    return true;
}

std::uint32_t ipv4Value(const DDS_Octet a[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    return (std::uint32_t{a[12]} << 24) | (std::uint32_t{a[13]} << 16) | (std::uint32_t{a[14]} << 8) | a[15];
}

// One entry of an address list: its first address and how many follow.
struct Entry {
    DDS_Octet first[KLUV_TRANSPORT_ADDRESS_LENGTH];
    std::uint64_t count;
};

bool parseEntry(std::string_view text, Entry *entry) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = trim(text.substr(1, text.size() - 2));
    }
    // No accepted address text contains '-', so the first one always separates the ends of a
    // range.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        entry->count = 1;
        return parse(text, entry->first);
    }
    DDS_Octet last[KLUV_TRANSPORT_ADDRESS_LENGTH];
    // The order of the tests matters: both ends must have parsed before their bytes are examined.
    if (!parse(trim(text.substr(0, dash)), entry->first) || !parse(trim(text.substr(dash + 1)), last) ||
        !KLUV_Transport_Address_is_ipv4(entry->first) || !KLUV_Transport_Address_is_ipv4(last) ||
        ipv4Value(last) < ipv4Value(entry->first)) {
        return false;
    }
    entry->count = std::uint64_t{ipv4Value(last)} - ipv4Value(entry->first) + 1;
    return true;
}

// Calls visit(entry) for every entry of the list; false when one is
// malformed or visit asks to stop with false.
template <typename F>
bool forEachEntry(const char *text, F &&visit) {
    if (text == nullptr) {
        return false;
    }
    std::string_view rest(text);
    // A wholly blank list is valid and has no entries, but a blank entry beside a comma, as in
    // "a,,b" or a trailing comma, fails in parseEntry.
    if (trim(rest).empty()) {
        return true;
    }
    while (true) {
        const auto comma = rest.find(',');
        Entry entry;
        // Without a comma the length is npos, and substr then takes all that is left.
        if (!parseEntry(rest.substr(0, comma), &entry)) {
            return false;
        }
        if (!visit(entry)) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        rest = rest.substr(comma + 1);
    }
}

}  // namespace

bool KLUV_Transport_Address_from_string(DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *text) {
    return address != nullptr && text != nullptr && parse(trim(text), address);
}

bool KLUV_Transport_Address_to_string(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], char *buffer,
                                      std::size_t size) {
    char text[INET6_ADDRSTRLEN];
    const bool ok = KLUV_Transport_Address_is_ipv4(address)
                        ? inet_ntop(AF_INET, &address[12], text, sizeof(text)) != nullptr
                        : inet_ntop(AF_INET6, address, text, sizeof(text)) != nullptr;
    // The + 1 counts the terminator; when the text does not fit, buffer is left untouched.
    if (!ok || std::strlen(text) + 1 > size) {
        return false;
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return true;
}

bool KLUV_Transport_Address_is_ipv4(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    for (int i = 0; i < 12; ++i) {
        if (address[i] != 0) {
            return false;
        }
    }
    return true;
}

bool KLUV_Transport_Address_is_multicast(const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    // The mask keeps the high four bits of the first IPv4 byte, so 224 to 239 match.
    return address[0] == 0xff || (KLUV_Transport_Address_is_ipv4(address) && (address[12] & 0xf0) == 0xe0);
}

bool KLUV_Transport_get_number_of_addresses_in_string(DDS_UnsignedLong *count, const char *text) {
    std::uint64_t total = 0;
    const bool ok = forEachEntry(text, [&](const Entry &entry) {
        total += entry.count;
        // Stopping as soon as 32 bits are exceeded also keeps the 64-bit sum from overflowing, as
        // one entry adds at most 2^32.
        return total <= 0xffffffffu;
    });
    if (!ok || count == nullptr) {
        return false;
    }
    *count = static_cast<DDS_UnsignedLong>(total);
    return true;
}

bool KLUV_Transport_get_address(char *buffer, std::size_t size, const char *text, DDS_UnsignedLong index) {
    std::uint64_t remaining = index;
    bool found = false;
    bool written = false;
    forEachEntry(text, [&](const Entry &entry) {
        if (remaining >= entry.count) {
            remaining -= entry.count;
            return true;
        }
        DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH];
        std::memcpy(address, entry.first, sizeof(address));
        const std::uint32_t value = ipv4Value(address) + static_cast<std::uint32_t>(remaining);
        // A single address may be IPv6 and is kept as it is; only IPv4 ranges have a count above
        // 1.
        if (entry.count > 1) {
            address[12] = static_cast<DDS_Octet>(value >> 24);
            address[13] = static_cast<DDS_Octet>(value >> 16);
            address[14] = static_cast<DDS_Octet>(value >> 8);
            address[15] = static_cast<DDS_Octet>(value);
        }
        found = true;
        written = KLUV_Transport_Address_to_string(address, buffer, size);
        // Ending the walk makes forEachEntry return false even on success, so the outcome is
        // carried by found and written.
        return false;
    });
    return found && written;
}

bool KLUV_Transport_Address_isInNetwork(const DDS_Octet network[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bitCount,
                                        const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    // Negated in 64 bits, because the smallest DDS_Long has no positive counterpart in 32.
    const std::int64_t own = bitCount < 0 ? -std::int64_t{bitCount} : bitCount;
    // No network bits remain to compare, so every address belongs.
    if (own >= 128) {
        return true;
    }
    const int networkBits = static_cast<int>(128 - own);
    const int wholeBytes = networkBits / 8;
    const int restBits = networkBits % 8;
    // For bitCount 100, 28 leading bits are compared: three whole bytes, then byte 3 under mask
    // 0xf0.
    if (bitCount > 0) {
        if (std::memcmp(network, address, static_cast<std::size_t>(wholeBytes)) != 0) {
            return false;
        }
        const auto mask = static_cast<DDS_Octet>(0xff << (8 - restBits));
        return restBits == 0 || (network[wholeBytes] & mask) == (address[wholeBytes] & mask);
    }
    // Zero also comes here and compares all 16 bytes. For -100, bytes 13 to 15 are compared whole,
    // then byte 12 under mask 0x0f.
    const int from = KLUV_TRANSPORT_ADDRESS_LENGTH - wholeBytes;
    if (std::memcmp(network + from, address + from, static_cast<std::size_t>(wholeBytes)) != 0) {
        return false;
    }
    const auto mask = static_cast<DDS_Octet>((1u << restBits) - 1u);
    const int partial = KLUV_TRANSPORT_ADDRESS_LENGTH - 1 - wholeBytes;
    // The restBits test must come first: with 128 network bits, partial is -1 and must not be used
    // as an index.
    return restBits == 0 || (network[partial] & mask) == (address[partial] & mask);
}
