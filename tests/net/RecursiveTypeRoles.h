// The peer role of the recursive-type test (RecursiveTypeNetTest.cpp):
//
//   rec-peer DOMAIN SIDE
//
// A participant (UDPv4 only, the loopback peer only) with a writer (SIDE
// "writer") or a reader ("reader") of the topic "Forest" of a type that
// reaches itself, struct Node { long value; sequence<Node> children; }.
// Once matched it prints "MATCHED"; the reader then prints "TYPE t", t
// being "local" when the discovered writer's type object is the type
// registered here and converts to a type code, "none" when the writer's
// announcement named no type this process knows, "other" otherwise, and
// ends. The writer ends once the reader has gone (or 20 s passed).
#pragma once

#include <string>

namespace nettest {

// Runs the role above; -1 for a role it does not know.
int recursiveTypeRole(const std::string &role, int argc, char **argv);

}  // namespace nettest
