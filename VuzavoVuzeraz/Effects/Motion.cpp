#include "VuzavoVuzeraz/Effects/Motion.h"

#include "DaziruPlatform/Environment.h"

#include <atomic>

namespace vuzavo {

namespace {

// 0 not read yet, 1 absent, 2 present.
std::atomic<int> variableState{0};

} // namespace

bool Motion::reduced() {
    int state = variableState.load();
    if (state == 0) {
        state = daziru::platform::envValue("DAZIRU_REDUCE_MOTION") ? 2 : 1;
        variableState.store(state);
    }
    return state == 2;
}

void Motion::resetForTesting() { variableState.store(0); }

} // namespace vuzavo
