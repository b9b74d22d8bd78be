// Which thread runs: the configurators' receive threads (one per receive
// socket or shared-memory queue) mark themselves, so that a transport can
// behave differently on them.
#pragma once

// Whether the calling thread is a receive thread of some configurator.
bool OVXNetioConfigurator_onReceiveThread();

// Whether a send of the calling thread may wait for room in a full
// shared-memory queue: not on a receive thread, nor while a
// OVXNetioNoWaitSends lives on it.
bool OVXNetioConfigurator_sendsMayWait();
// Sets whether the calling thread's sends never wait; the previous setting.
bool OVXNetioConfigurator_setNoWaitSends(bool noWait);

// For a sender holding a lock that receive threads need, or whose protocol
// repeats what is lost: a queue that stays full costs it a message, not the
// writer's allowed time per message.
class OVXNetioNoWaitSends {
public:
    OVXNetioNoWaitSends() : previous_(OVXNetioConfigurator_setNoWaitSends(true)) {}
    ~OVXNetioNoWaitSends() { OVXNetioConfigurator_setNoWaitSends(previous_); }
    OVXNetioNoWaitSends(const OVXNetioNoWaitSends &) = delete;
    OVXNetioNoWaitSends &operator=(const OVXNetioNoWaitSends &) = delete;

private:
    bool previous_;
};
