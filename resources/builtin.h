#pragma once

namespace licht {
// Registers the built-in data (initial picture, icon). The data lives in a static library,
// so its registration has to be asked for before first use; asking twice does no harm.
void registerBuiltInData();
} // namespace licht
