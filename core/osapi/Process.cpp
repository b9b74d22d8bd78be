// Process and host identification. The process id is cached and forgotten
// after a fork, so that a child reports its own.
#include "core/osapi/Process.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers questions about the running process, its user and its host, mostly from system calls and
// /proc, and lends out spare file descriptors. The text getters build their value locally or
// straight in the caller's buffer and report failure rather than hand back a shortened value. The
// process id and the memory domain are cached, the rest is read on each call. The spares follow a
// cycle: keep opens them, retry closes one for the length of an attempt and reopens it, retake
// replaces a lost one, and release ends it, all under g_spareMutex.
std::atomic<std::uint32_t> g_processId{0};

// The spare descriptors, one for each use, and the lock that lends them to
// one attempt at a time. Another thread may take a number while it is
// lent: the spare is then taken again at the next attempt of its use that
// finds a descriptor free.
std::mutex g_spareMutex;
// -1 marks a spare that is not held. A new use needs its own -1 here, since an element left out
// would be 0, which is a valid descriptor number.
int g_spares[OVX_OSAPI_SPARE_USES] = {-1, -1};
// Tells a spare that was lost from one that was released: only while this is true may a missing
// spare be opened again.
bool g_sparesWanted = false;

// Close-on-exec keeps the spares out of programs this process starts. A failed open gives -1, the
// same value that marks a missing spare.
int openSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Whole-second UTC time as text; 0 when it does not fit.
int formatUtc(std::time_t t, char *buffer, std::size_t size) {
    std::tm tm{};
    if (buffer == nullptr || gmtime_r(&t, &tm) == nullptr) {
        return 0;
    }
    // A four-digit year makes 20 characters, so the buffer needs at least 21 bytes; strftime
    // answers 0 when the text and its terminator do not fit.
    return std::strftime(buffer, size, "%Y-%m-%d %H:%M:%SZ", &tm) != 0 ? 1 : 0;
}

int copyOut(const char *text, char *buffer, std::size_t size) {
    if (text == nullptr || buffer == nullptr) {
        return 0;
    }
    const std::size_t n = std::strlen(text);
    // All or nothing: "x64Linuxgcc" has 11 characters and needs 12 bytes, and with 11 the buffer
    // is left untouched.
    if (n + 1 > size) {
        return 0;
    }
    std::memcpy(buffer, text, n + 1);
    return 1;
}

// Seconds since the epoch at which the system booted, from /proc/stat.
bool bootTime(long long *seconds) {
    std::FILE *f = std::fopen("/proc/stat", "r");
    if (f == nullptr) {
        return false;
    }
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        // Lines longer than the buffer arrive in pieces, which is harmless because only a piece
        // beginning with "btime" and a number matches. The output is written only on a match.
        found = std::sscanf(line, "btime %lld", seconds) == 1;
    }
    std::fclose(f);
    return found;
}

}  // namespace

std::uint32_t OVXOsapiProcess_getId() {
    std::uint32_t id = g_processId.load(std::memory_order_relaxed);
    // 0 means not read yet. Threads that get here together store the same id, so relaxed order is
    // enough.
    if (id == 0) {
        id = static_cast<std::uint32_t>(getpid());
        g_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

void OVXOsapiProcess_resetId() { g_processId.store(0, std::memory_order_relaxed); }

void OVXOsapiUtility_srand(unsigned int seed) { std::srand(seed); }

std::uint32_t OVXOsapiHost_getId() { return static_cast<std::uint32_t>(gethostid()); }

namespace {

std::uint64_t fnv1a(const void *data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The multiplication wraps modulo 2^64. Passing an earlier result as hash continues from
        // it, and empty input returns hash unchanged.
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

// The first line of the first readable file of paths; empty when none is.
std::string firstLine(std::initializer_list<const char *> paths) {
    for (const char *path : paths) {
        if (FILE *f = std::fopen(path, "re")) {
            char line[128] = {};
            const bool read = std::fgets(line, sizeof line, f) != nullptr;
            std::fclose(f);
            std::string text = read ? line : "";
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
                text.pop_back();
            }
            // A file that opens but has an empty first line does not end the search; the next path
            // is tried.
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

}  // namespace

void OVXOsapiHost_getMemoryDomain(std::uint8_t domain[12]) {
    // The boot id changes with each boot, as the content of /dev/shm does;
    // the machine id and the host id stand in where it cannot be read.
    static const std::array<std::uint8_t, 12> kept = [] {
        std::array<std::uint8_t, 12> out{};
        std::string machine = firstLine({"/proc/sys/kernel/random/boot_id", "/etc/machine-id"});
        if (machine.empty()) {
            machine = std::to_string(gethostid());
        }
        const std::uint64_t m = fnv1a(machine.data(), machine.size());
        struct stat shm {};
        std::uint64_t files = 0;
        if (stat("/dev/shm", &shm) == 0) {
            const std::uint64_t ids[2] = {static_cast<std::uint64_t>(shm.st_dev),
                                          static_cast<std::uint64_t>(shm.st_ino)};
            // Starting from m mixes the machine into the file system's hash, as device and inode
            // numbers alone can be equal on different machines. If stat fails, files stays 0 and
            // so do the last four bytes.
            files = fnv1a(ids, sizeof ids, m);
        }
        for (int i = 0; i < 8; ++i) {
            // Highest byte first, whatever the host's byte order: 0x0102030405060708 is stored as
            // 01 02 up to 08.
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m >> (56 - 8 * i));
        }
        for (int i = 0; i < 4; ++i) {
            // The upper and lower halves are folded together with XOR, so all 64 bits of the hash
            // affect the four bytes kept.
            out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>((files ^ (files >> 32)) >> (24 - 8 * i));
        }
        return out;
    }();
    std::memcpy(domain, kept.data(), kept.size());
}

bool OVXOsapiHost_getHWAddress(std::uint8_t address[8]) {
    std::memset(address, 0, 8);
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs *i = list; i != nullptr && !found; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read. Only AF_PACKET entries carry a link-layer address.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET || (i->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto *link = reinterpret_cast<const sockaddr_ll *>(i->ifa_addr);
        if (link->sll_halen != 6) {
            continue;
        }
        bool allZero = true;
        for (int b = 0; b < 6; ++b) {
            allZero = allZero && link->sll_addr[b] == 0;
        }
        if (!allZero) {
            std::memcpy(address, link->sll_addr, 6);
            found = true;
        }
    }
    freeifaddrs(list);
    return found;
}

int OVXOsapiHost_getHostName(char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0 || gethostname(buffer, size) != 0) {
        return -1;
    }
    // POSIX lets gethostname cut a long name without terminating it, and strlen below needs the
    // terminator.
    buffer[size - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

int OVXOsapiUtility_getSelfFullpath(char *buffer, std::size_t size) {
    if (buffer == nullptr || size < 2) {
        return 0;
    }
    const ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    // readlink adds no terminator and cuts silently, so a result that fills the space counts as
    // cut. An 8-character path therefore needs 10 bytes: with 9, n is 8 and equals size - 1.
    if (n <= 0 || static_cast<std::size_t>(n) >= size - 1) {
        return 0;
    }
    buffer[n] = '\0';
    return 1;
}

int OVXOsapiUtility_getTarget(char *buffer, std::size_t size) {
#if defined(__x86_64__)
    const char *arch = "x64";
#elif defined(__aarch64__)
    const char *arch = "armv8";
#elif defined(__i386__)
    const char *arch = "i86";
#else
    const char *arch = "unknown";
#endif
#if defined(__clang__)
    const char *compiler = "clang";
#else
    const char *compiler = "gcc";
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%sLinux%s", arch, compiler);
    return copyOut(text, buffer, size);
}

int OVXOsapiUtility_getCreationTimestamp(char *buffer, std::size_t size) {
    struct stat st {};
    if (stat("/proc/self/exe", &st) != 0) {
        return 0;
    }
    return formatUtc(st.st_mtime, buffer, size);
}

int OVXOsapiUtility_getExecutionTimestamp(char *buffer, std::size_t size) {
    std::FILE *f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) {
        return 0;
    }
    // The command name may hold spaces and parentheses: fields are counted
    // from the last ')'; the start time is field 22 (the 20th after it).
    const char *p = std::strrchr(line, ')');
    if (p == nullptr) {
        return 0;
    }
    unsigned long long startTicks = 0;
    int field = 2;
    // Counting starts at 2, the command name. The space right after ')' moves it to 3, and the
    // space that makes it 22 stands just before the start time.
    for (const char *q = p + 1; *q != '\0' && field < 22; ++q) {
        if (*q == ' ') {
            ++field;
            if (field == 22) {
                startTicks = std::strtoull(q + 1, nullptr, 10);
            }
        }
    }
    long long boot = 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (field != 22 || ticksPerSecond <= 0 || !bootTime(&boot)) {
        return 0;
    }
    // The start time counts clock ticks since boot. At 100 ticks per second, 12345 ticks add 123
    // whole seconds to the boot time.
    return formatUtc(static_cast<std::time_t>(boot + static_cast<long long>(startTicks / ticksPerSecond)), buffer,
                     size);
}

int OVXOsapiUtility_getUsername(char *buffer, std::size_t size) {
    passwd entry{};
    passwd *found = nullptr;
    char storage[1024];
    // The effective user is looked up. A return of 0 with found still null means that the user has
    // no entry. The name points into storage, so it has to be copied out before returning.
    if (getpwuid_r(geteuid(), &entry, storage, sizeof storage, &found) != 0 || found == nullptr) {
        return 0;
    }
    return copyOut(found->pw_name, buffer, size);
}

const char *OVXOsapiUtility_getErrorString(int error, char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    // The GNU strerror_r answers a pointer that need not be buffer.
    const char *text = strerror_r(error, buffer, size);
    if (text != buffer) {
        std::snprintf(buffer, size, "%s", text);
    }
    return buffer;
}

void OVXOsapiProcess_keepSpareDescriptors() {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    g_sparesWanted = true;
    for (int &spare : g_spares) {
        // A repeated call opens only the spares that are missing. One that cannot be opened stays
        // -1 for a later retake.
        if (spare < 0) {
            spare = openSpare();
        }
    }
}

void OVXOsapiProcess_releaseSpareDescriptors() {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    g_sparesWanted = false;
    for (int &spare : g_spares) {
        if (spare >= 0) {
            close(spare);
            spare = -1;
        }
    }
}

void OVXOsapiProcess_retakeSpareDescriptor(OVXOsapiSpareUse use) {
    std::lock_guard<std::mutex> lock(g_spareMutex);
    if (g_sparesWanted && g_spares[use] < 0) {
        // This runs after an attempt that succeeded, so a failed open here must not change the
        // errno its caller sees.
        const int error = errno;
        g_spares[use] = openSpare();
        errno = error;
    }
}

bool OVXOsapiProcess_retryWithSpareDescriptor(OVXOsapiSpareUse use, bool (*attempt)(void *), void *data) {
    // Held while attempt runs. The mutex is not recursive, so attempt must not call back into any
    // of the spare descriptor functions.
    std::lock_guard<std::mutex> lock(g_spareMutex);
    int &spare = g_spares[use];
    if (spare < 0) {
        return false;
    }
    close(spare);
    const bool done = attempt(data);
    // Reopening the spare may overwrite errno, which the caller may need to learn why the attempt
    // failed.
    const int error = errno;
    spare = openSpare();
    errno = error;
    return done;
}
