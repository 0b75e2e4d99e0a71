#include "model/tstyle.h"

namespace Tavrin {

ResolvedStyle resolve_style(const Wendra::WLayer*, const std::vector<std::string>&)
{
    return ResolvedStyle{};
}

void apply_mobile_scale(ResolvedStyle&, const Wendra::WLayer*, const std::vector<std::string>&, bool, double, double,
                        double)
{
}

} // namespace Tavrin
