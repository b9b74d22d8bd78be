// Which thread runs: the configurators' receive threads (one per receive
// socket or shared-memory queue) mark themselves, so that a transport can
// behave differently on them.
#pragma once

// Whether the calling thread is a receive thread of some configurator.
bool OVXNetioConfigurator_onReceiveThread();
