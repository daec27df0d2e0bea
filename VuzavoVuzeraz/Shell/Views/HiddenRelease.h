#pragma once

class QObject;

namespace vuzavo {

// A part of a screen (a view, or an object a view owns) that keeps pictures or buffers it can
// make again from its own state. When its module's screen is left, the main view asks it to give
// them back, so a hidden screen costs its widgets and models only; the part makes them again the
// next time it is drawn.
class HiddenRelease {
public:
    // Gives back what is made again when next drawn; called while the screen is hidden.
    virtual void releaseHidden() = 0;

    // Asks the screen and every part within it to give back what they keep, then hands the freed
    // memory back to the system.
    static void releaseScreen(QObject* screen);

protected:
    ~HiddenRelease() = default;
};

} // namespace vuzavo
