// tshark for the tests that check our packets with an independent
// dissector: a bounded capture on the namespace's loopback, and bounded
// commands to read it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

inline bool haveTshark() { return std::system("command -v tshark >/dev/null 2>&1") == 0; }

// A capture of the packets on an interface (lo unless told) that filter (a
// capture filter) selects, bounded by tshark's own autostop; launcher (a
// command and its arguments that end by running the one after them, such
// as a host's of TwoHosts.h) runs tshark where the interface is.
class Capture {
public:
    Capture(const std::string &file, const std::string &filter, const std::vector<std::string> &launcher = {},
            const std::string &interface = "lo") {
        std::vector<std::string> words = launcher;
        for (const char *w :
             {"tshark", "-q", "-i", interface.c_str(), "-f", filter.c_str(), "-a", "duration:30", "-w", file.c_str()}) {
            words.emplace_back(w);
        }
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        int err[2];
        if (pipe(err) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(err[0]);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(err[1]);
        stderr_ = err[0];
    }
    // Whether tshark said it is capturing within the deadline ("Capturing
    // on" comes before the capture has started).
    bool waitUntilCapturing(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{stderr_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char chunk[256];
                const ssize_t n = read(stderr_, chunk, sizeof(chunk));
                if (n <= 0) {
                    return false;
                }
                log_.append(chunk, static_cast<std::size_t>(n));
                if (log_.find("Capture started") != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }
    // Stops the capture (SIGINT flushes the file); SIGKILL after 10 s.
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        // Packets sent just before may still wait in the capture buffer:
        // give them time to reach the file before tshark is told to stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid_, SIGINT);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string &log() const { return log_; }
    ~Capture() {
        stop();
        if (stderr_ >= 0) {
            close(stderr_);
        }
    }

private:
    pid_t pid_ = -1;
    int stderr_ = -1;
    std::string log_;
};

// The start of a tshark command that reads file as RTPS whatever the ports.
// By port alone tshark gives some ports to other protocols, trying the
// lower of the two first: a sender's ephemeral port below the domain's
// (34980, say, which it takes for EtherCAT) would hide our packets behind
// that protocol. The RTPS heuristic, which knows the protocol by its own
// header, is tried before any port's dissector.
inline std::string tsharkReading(const std::string &file) {
    return "tshark -r " + file + " -o udp.try_heuristic_first:TRUE --enable-heuristic rtps_udp ";
}

// The ports of an RTPS domain, by the well-known port rules.
inline unsigned firstPortOfDomain(unsigned domain) { return 7400u + 250u * domain; }
inline unsigned lastPortOfDomain(unsigned domain) { return firstPortOfDomain(domain) + 249u; }

// The output of a bounded command; its exit status goes to *status.
inline std::string run(const std::string &command, int *status = nullptr) {
    std::string out;
    // Standard error (tshark warns when run as root) is not part of the answer.
    FILE *f = popen(("timeout 60 " + command + " 2>/dev/null").c_str(), "r");
    if (f == nullptr) {
        return "cannot run " + command;
    }
    char chunk[512];
    std::size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        out.append(chunk, n);
    }
    const int rc = pclose(f);
    if (status != nullptr) {
        *status = rc;
    }
    return out;
}

// One submessage of a captured frame: its id as tshark prints it ("0x15")
// and the sequence numbers tshark read in it.
struct CapturedSubmessage {
    std::string id;
    std::vector<std::string> sequenceNumbers;
};

// A captured frame's submessages in order, as tshark's one line for it.
struct CapturedFrame {
    std::string line;
    std::vector<CapturedSubmessage> submessages;
    // Sequence numbers no submessage of the frame accounts for: tshark read
    // more than the kinds' layouts hold, so the pairing below went wrong.
    std::vector<std::string> unclaimed;

    std::size_t count(const std::string &id) const {
        std::size_t n = 0;
        for (const CapturedSubmessage &s : submessages) {
            n += s.id == id ? 1 : 0;
        }
        return n;
    }
};

// What tshark, reading through decode (see tsharkReading), calls malformed
// or an error: each finding's frame and message; empty when there is none
// and tshark ran to its end.
inline std::string tsharkFindings(const std::string &decode) {
    int status = -1;
    const std::string findings = run(
        decode + "-Y '_ws.malformed || _ws.expert.severity >= error' -T fields -e frame.number -e _ws.expert.message",
        &status);
    return status == 0 ? findings : "tshark ended with " + std::to_string(status) + ": " + findings;
}

// How many sequence numbers tshark reads as rtps.sm.seqNumber in a
// submessage of kind id: one for DATA, DATA_FRAG and HEARTBEAT_FRAG, two for
// HEARTBEAT (its first and last), none for the others.
inline int sequenceNumbersIn(const std::string &id) {
    return id == "0x15" || id == "0x16" || id == "0x13" ? 1 : id == "0x07" ? 2 : 0;
}

// The frames of the capture file that displayFilter keeps, each with its
// submessages. tshark gives a frame's ids and its sequence numbers as two
// separate comma lists; the kinds' layouts pair them up again.
inline std::vector<CapturedFrame> capturedFrames(const std::string &file, const std::string &displayFilter) {
    const std::string out = run(tsharkReading(file) + "-Y '" + displayFilter +
                                "' -T fields -E occurrence=a -e rtps.sm.id -e rtps.sm.seqNumber");
    std::vector<CapturedFrame> frames;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        CapturedFrame frame;
        frame.line = line;
        const std::size_t tab = line.find('\t');
        std::istringstream ids(line.substr(0, tab));
        std::istringstream numbers(tab == std::string::npos ? std::string() : line.substr(tab + 1));
        for (std::string id; std::getline(ids, id, ',');) {
            CapturedSubmessage submessage{id, {}};
            std::string sn;
            for (int i = sequenceNumbersIn(id); i > 0 && std::getline(numbers, sn, ','); --i) {
                submessage.sequenceNumbers.push_back(sn);
            }
            frame.submessages.push_back(std::move(submessage));
        }
        for (std::string sn; std::getline(numbers, sn, ',');) {
            frame.unclaimed.push_back(sn);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace nettest
