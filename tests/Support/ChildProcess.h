#pragma once

#include <functional>
#include <string>

namespace daziru::test {

// Runs the body in a forked child and returns what it returned: empty for success, otherwise a
// description of what went wrong (assertions in the child cannot reach the test). A child
// that crashes or exits otherwise yields a description of that.
std::string runInChild(const std::function<std::string()>& body);

// In a child: becomes the unprivileged user nobody (65534), so permission checks apply.
// Returns an error text, empty on success.
std::string becomeNobody();

} // namespace daziru::test
