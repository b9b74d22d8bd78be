// What the services above the domain (monitoring, the builtin channels and
// the network capture) may read of a participant beyond its head. They are
// built on the domain and see it through these accessors only: the
// participant's own declaration stays private to the domain.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"

// ---- Monitoring and the network capture ----------------------------------------------------------

// ---- The builtin channels and the builtin subscriber ---------------------------------------------
