#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"

namespace vuzavo {

// What a module model offers to Full Care's combined scan and run. For now the module it stands
// for; the scan, review and run members come with Full Care itself.
class FullCareContributor {
public:
    virtual ~FullCareContributor() = default;
    virtual AppModule fullCareModule() const = 0;
};

} // namespace vuzavo
