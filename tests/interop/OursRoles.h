// Our side of the interoperability runs, started as a child process of
// test_interop (see OursRoles.cpp for its arguments and lines).
#pragma once

namespace interop {

int oursRole(int argc, char **argv);

}  // namespace interop
