#pragma once

#include "DaziruContacts/ContactSnapshot.h"

#include <vector>

namespace vuzavo {

// The invented address book of the contacts fixture: 48 cards, "c01" to "c48", each there to
// exercise one rule of the phone and e-mail keys, the duplicate finder, the merge planner or the
// issue finder. National numbers are Austrian (the fixture reads numbers for Austria).
struct FixtureContacts {
    // Built once, safely for concurrent first use.
    static const std::vector<daziru::contacts::ContactSnapshot>& all();
};

} // namespace vuzavo
