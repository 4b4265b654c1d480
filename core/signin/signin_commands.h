#pragma once
// The sign-in commands: the three connects and three connection checks, the stored-credential
// tests and removals, and the client configurations (Google import, Microsoft and Zoho saves,
// removals and availability reports).

#include "core/commands/dispatcher.h"

namespace velmora::signin {

// A connect without `configurationSource` uses the built-in client ("velmora").
inline constexpr const char* kDefaultConfigurationSource = "velmora";

// Adds the 22 sign-in commands with their argument keys, modes and task names.
void register_signin_commands(commands::CommandTable& table);

}  // namespace velmora::signin
