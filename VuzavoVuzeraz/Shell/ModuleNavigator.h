#pragma once

#include "VuzavoVuzeraz/Shell/AppModule.h"

namespace vuzavo {

// What a module may do with the navigation it lives in: see which module is on screen and switch
// to another. The frame's navigation state implements it; modules never see the frame itself.
class ModuleNavigator {
public:
    virtual ~ModuleNavigator() = default;
    virtual AppModule module() const = 0;
    virtual void show(AppModule module) = 0;
};

} // namespace vuzavo
