#pragma once
// Connects the page to the core: the "velmora" message handler carries {cmd, args} to the command
// dispatcher, the "velmoraShell" handler carries {op, args} to the shell's operations and the
// "velmoraGathered" handler carries several commands at once (core/commands/gathered.h), answered
// a few at a time as they end. Every message is answered exactly once, on the main thread.

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace velmora::commands {
class Dispatcher;
}

namespace velmora::platform {

class ShellOperations;

// Both objects must outlive the content manager.
void install_web_bridge(WebKitUserContentManager* manager, commands::Dispatcher& dispatcher,
                        ShellOperations& shell);

}  // namespace velmora::platform
