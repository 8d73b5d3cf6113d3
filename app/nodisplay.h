#pragma once

namespace licht {

// Bringing up the toolkit without a reachable display makes Qt print its plugin
// diagnostics and abort. Between these two calls such a failure is reported in one plain
// line instead and the process exits with status 1; other toolkit messages are held back
// and passed on unchanged once the toolkit is up.
void beginDisplayGuard();
void endDisplayGuard();

} // namespace licht
