#include "language/wengine.h"

namespace Wendra {

// Placeholder until the object model lands; the full engine follows.
struct WEngine::Impl {};

WEngine::WEngine() : impl(std::make_unique<Impl>()) {}
WEngine::~WEngine() = default;

void WEngine::load_files(const std::string&, const std::string&) {}
void WEngine::resolve_links() {}
WLayer* WEngine::root() { return nullptr; }
const WLayer* WEngine::root() const { return nullptr; }
WLayer* WEngine::find_layer(const std::string&) const { return nullptr; }
WLayer* WEngine::find_layer(const std::deque<std::string>&) const { return nullptr; }
std::vector<WUnresolvedLink> WEngine::unresolved_links() const { return {}; }

} // namespace Wendra
