#pragma once

#include <QString>

namespace platform {

enum class Pointer { Default, Hourglass };

// The small desktop services: the state of Ctrl and Alt at the moment of the call, the system
// beep and the mouse pointer's shape.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool ctrlDown() = 0;
    virtual bool altDown() = 0;
    virtual void beep() = 0;
    virtual Pointer pointer() = 0;
    virtual void setPointer(Pointer pointer) = 0;
    // Opens a document or a web address with the system's handler for it. False when no handler
    // could be started (the system has no program that opens documents or web pages); what the
    // handler then does is not known here.
    virtual bool openDocument(const QString& target)
    {
        (void)target;
        return false;
    }
};

// No keyboard, silent beep, remembered pointer: the headless default.
class NullDesktop : public Desktop {
public:
    bool ctrlDown() override { return false; }
    bool altDown() override { return false; }
    void beep() override {}
    Pointer pointer() override { return pointer_; }
    void setPointer(Pointer pointer) override { pointer_ = pointer; }

private:
    Pointer pointer_ = Pointer::Default;
};

}  // namespace platform
