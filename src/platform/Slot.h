#pragma once

// The one shape of every registry in the program: "the installed object, else a stand-in".
// Seams (serial line, clock, prompts ...), hooks and services each keep one Slot. Installing
// nullptr puts the stand-in back. The stand-in is made on first use, so a slot costs nothing at
// start-up and a stand-in that needs a running application is not made before one exists.

template <typename T, typename StandIn = T>
class Slot {
public:
    T& get() { return installed_ ? *installed_ : standIn(); }
    void set(T* value) { installed_ = value; }
    bool installed() const { return installed_ != nullptr; }

private:
    static T& standIn()
    {
        static StandIn object;
        return object;
    }
    T* installed_ = nullptr;
};
